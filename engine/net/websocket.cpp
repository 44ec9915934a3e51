/*
 * Speaks the client side of the WebSocket protocol over a non-blocking TCP socket, driven by the
 * caller's poll(). connect() starts the attempt; poll() then sends the upgrade request, checks the
 * reply and cuts incoming bytes into frames and messages. Outgoing frames gather in out_ until
 * flush() gets them into the socket, incoming bytes in in_ until readFrames() takes them. Each end
 * of a connection goes through fail(), which closes the socket, empties the buffers and calls
 * onClose, so code that may have reached it must check fd_ or state_ before going on.
 */
#include "engine/net/websocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "engine/core/text.h"

namespace eng::net {

namespace {

// Limit for a handshake reply whose closing blank line has not arrived.
constexpr std::size_t maxHeader = 16 * 1024;
constexpr double closeWait = 2.0;  // seconds the server has to answer our close
// One poll's share of the work, so a flooding server cannot hold up the frame loop: bytes taken from the
// socket while earlier ones wait (more when one frame needs them) and frames handled.
constexpr std::size_t readAhead = 64 * 1024;
constexpr int framesPerPoll = 512;
// Bytes queued for a server that does not read: pongs past this are dropped (one answers many pings),
// and a message that would pass maxOut ends the connection.
constexpr std::size_t pongRoom = 64 * 1024;
constexpr std::size_t maxOut = 4 * 1024 * 1024;

// The steady clock keeps the closing wait right when the system time is changed.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seeded on first use and shared by all sockets, for frame masks and handshake keys alike.
std::mt19937& rng() {
    static std::mt19937 g{std::random_device{}()};
    return g;
}

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for this type.
std::uint32_t rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// SHA-1 of a short text: only the handshake needs it.
std::string sha1(const std::string& s) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = s;
    // The length in bits is taken before padding, since the hash covers the original length.
    const std::uint64_t bits = std::uint64_t(s.size()) * 8;
    // Padding is one 0x80 byte, zeros up to 56 modulo 64, then eight length bytes. The handshake's
    // 60 characters (24 of key, 36 of fixed text) grow to 61, then 120, then 128: two blocks.
    m += char(0x80);
    while (m.size() % 64 != 56) m += char(0);
    for (int i = 7; i >= 0; --i) m += char((bits >> (i * 8)) & 0xFF);
    for (std::size_t off = 0; off < m.size(); off += 64) {
        std::uint32_t w[80];
        // Words are read big-endian. The cast to uint8_t comes first because a negative char would
        // spread its sign over the upper bits.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(std::uint8_t(m[off + i * 4])) << 24 | std::uint32_t(std::uint8_t(m[off + i * 4 + 1])) << 16 |
                   std::uint32_t(std::uint8_t(m[off + i * 4 + 2])) << 8 | std::uint32_t(std::uint8_t(m[off + i * 4 + 3]));
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            const std::uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::string out;
    for (std::uint32_t x : h)
        for (int i = 3; i >= 0; --i) out += char((x >> (i * 8)) & 0xFF);
    return out;
}

// Three bytes become four characters, and "=" fills up a short last group. The 20-byte digest
// gives six full groups and two bytes over: 24 + 3 characters and one "=", 28 in all.
std::string base64(const std::string& s) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(s[i])) << 16 | std::uint32_t(std::uint8_t(s[i + 1])) << 8 |
                                std::uint8_t(s[i + 2]);
        out += t[v >> 18], out += t[(v >> 12) & 63], out += t[(v >> 6) & 63], out += t[v & 63];
    }
    if (i + 1 == s.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(s[i])) << 16;
        out += t[v >> 18], out += t[(v >> 12) & 63], out += "==";
    } else if (i + 2 == s.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(s[i])) << 16 | std::uint32_t(std::uint8_t(s[i + 1])) << 8;
        out += t[v >> 18], out += t[(v >> 12) & 63], out += t[(v >> 6) & 63], out += '=';
    }
    return out;
}

}  // namespace

// The answer the server must give to our key, which proves that it understood the upgrade. The
// appended text is fixed by the WebSocket standard.
std::string WebSocket::acceptKey(const std::string& key) {
    return base64(sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

// Drops the socket without a close frame and without calling onClose.
WebSocket::~WebSocket() {
    if (fd_ >= 0) ::close(fd_);
}

// True means only that an attempt has begun; onOpen or onClose tells how it went, from a later
// poll(). False leaves the state Closed and the reason in error. The name lookup is the part that
// blocks.
bool WebSocket::connect(const std::string& url, std::string& error) {
    if (state_ != State::Closed) {
        error = "already connected";
        return false;
    }
    if (url.rfind("ws://", 0) != 0) {
        error = "not a ws:// address";
        return false;
    }
    std::string rest = url.substr(5);
    const auto slash = rest.find('/');
    path_ = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string authority = rest.substr(0, slash);
    std::string host = authority, port = "80";
    // The last colon splits host and port: "game:9000" gives "game" and "9000", while "game" alone
    // keeps port 80.
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // A space or line break in the path would break up the request line it is written into.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        path_.find_first_of("\r\n ") != std::string::npos) {
        error = "bad address " + url;
        return false;
    }
    // Keeps the port as well, since the Host header is built from it.
    host_ = authority;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        error = "unknown host " + host;
        return false;
    }
    fd_ = ::socket(found->ai_family, SOCK_STREAM, 0);
    if (fd_ < 0) {
        freeaddrinfo(found);
        error = std::strerror(errno);
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Each message goes out whole at once: otherwise the tail of one longer than a TCP segment waits for
    // the peer's delayed acknowledgement (tens of ms), which a frame loop paced at 50 ms cannot afford.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int rc = ::connect(fd_, found->ai_addr, found->ai_addrlen);
    // Saved at once, because freeaddrinfo may change errno. EINPROGRESS is the usual result for a
    // non-blocking socket.
    const int err = errno;
    freeaddrinfo(found);
    state_ = State::Connecting;
    in_.clear(), out_.clear(), message_.clear();
    messageOpcode_ = 0;
    // A refusal seen at once is still reported from poll(), as every other end is.
    if (rc != 0 && err != EINPROGRESS) {
        ::close(fd_);
        // No socket while the state is Connecting is the sign by which poll() reports the refusal.
        fd_ = -1;
    }
    return true;
}

// The state is Closed before onClose runs, so the handler may call connect() again, and a repeated
// fail() stays silent. The handler comes last because it may change the members used above.
void WebSocket::fail(const std::string& reason) {
    const bool was = state_ != State::Closed;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
    in_.clear(), out_.clear(), message_.clear();
    if (was && onClose) onClose(reason);
}

// An open connection sends its close frame and waits in Closing for the server's answer. Before
// the handshake is done there is nobody to send a frame to, so it ends at once; when closed or
// closing already, nothing happens.
void WebSocket::close() {
    if (state_ == State::Open) {
        const std::uint8_t normal[2] = {0x03, 0xE8};  // 1000
        queueFrame(8, normal, 2);
        state_ = State::Closing;
        closingSince_ = now();
        flush();
    } else if (state_ != State::Closed && state_ != State::Closing) {
        fail("closed");
    }
}

// True means that the frame was queued, not that the server has it. Passing maxOut ends the
// connection, so onClose can run inside this call.
bool WebSocket::send(const Bytes& data, bool text) {
    if (state_ != State::Open) return false;
    if (out_.size() + data.size() > maxOut) {
        fail("the server does not read");
        return false;
    }
    queueFrame(text ? 1 : 2, data.data(), data.size());
    flush();
    return true;
}

// Writes one complete, unfragmented frame. Lengths below 126 fit the second byte, up to 65535 take
// two more bytes, larger ones eight: 300 (0x012C) gives 0xFE, 0x01, 0x2C. data must not point into
// out_, which grows here.
void WebSocket::queueFrame(std::uint8_t opcode, const std::uint8_t* data, std::size_t n) {
    out_.push_back(std::uint8_t(0x80 | opcode));
    if (n < 126) {
        out_.push_back(std::uint8_t(0x80 | n));
    } else if (n <= 0xFFFF) {
        out_.push_back(0x80 | 126);
        out_.push_back(std::uint8_t(n >> 8)), out_.push_back(std::uint8_t(n));
    } else {
        out_.push_back(0x80 | 127);
        for (int i = 7; i >= 0; --i) out_.push_back(std::uint8_t(std::uint64_t(n) >> (i * 8)));
    }
    std::uint8_t mask[4];
    // A client must mask what it sends, with a new mask for each frame.
    const std::uint32_t m = rng()();
    std::memcpy(mask, &m, 4);
    out_.insert(out_.end(), mask, mask + 4);
    for (std::size_t i = 0; i < n; ++i) out_.push_back(std::uint8_t(data[i] ^ mask[i % 4]));
}

void WebSocket::flush() {
    while (fd_ >= 0 && !out_.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. What the socket does not take stays in out_ for the next
        // poll().
        const ssize_t k = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (k > 0) {
            out_.erase(out_.begin(), out_.begin() + k);
            continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        fail("connection lost");
        return;
    }
}

void WebSocket::poll() {
    if (state_ == State::Closed) return;
    if (fd_ < 0) {
        fail("connection refused");
        return;
    }
    if (state_ == State::Connecting) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        // A socket turns writable when connecting fails too, so SO_ERROR decides.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            fail(std::strerror(err));
            return;
        }
        std::string raw(16, '\0');
        // Sixteen random bytes, 24 characters once encoded, as the standard asks of the key.
        for (char& c : raw) c = char(rng()() & 0xFF);
        key_ = base64(raw);
        // A header line containing a line break is left out, since it would turn into further
        // headers.
        std::string extras;
        for (const auto& line : extraHeaders_)
            if (line.find_first_of("\r\n") == std::string::npos) extras += line + "\r\n";
        const std::string req = "GET " + path_ + " HTTP/1.1\r\nHost: " + host_ +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                                "\r\nSec-WebSocket-Version: 13\r\n" + extras + "\r\n";
        out_.assign(req.begin(), req.end());
        state_ = State::Handshake;
    }
    flush();
    if (fd_ < 0) return;
    std::uint8_t buf[16384];
    // The limit is tested before each read of up to 16384 bytes, so in_ can pass it by less than
    // one such read.
    for (;;) {
        // Frames already here are handled first: what waits stays bounded.
        if (in_.size() >= std::max(readAhead, need_)) break;
        const ssize_t k = ::recv(fd_, buf, sizeof buf, 0);
        if (k > 0) {
            in_.insert(in_.end(), buf, buf + k);
            continue;
        }
        if (k == 0) {
            // Does nothing during the handshake. It may itself end the connection, hence the fd_
            // test after it.
            readFrames();  // what came before the end still counts
            if (fd_ >= 0) fail(state_ == State::Closing ? "closed" : "closed by the server");
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR) continue;
        fail("connection lost");
        return;
    }
    if (state_ == State::Handshake) {
        const std::string text(in_.begin(), in_.end());
        const auto end = text.find("\r\n\r\n");
        // The reply may come in pieces; it stays in in_ and is searched again at the next poll().
        if (end == std::string::npos) {
            if (in_.size() > maxHeader) fail("handshake too long");
            return;
        }
        bool upgrade = false, accepted = false;
        // Splitting at '\n' leaves a '\r' on the lines before the last, so the trims below have to
        // remove it for the values to match.
        const auto lines = eng::text::split(text.substr(0, end), '\n');
        const bool switching = !lines.empty() && lines[0].rfind("HTTP/1.1 101", 0) == 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].find(':');
            if (colon == std::string::npos) continue;
            const std::string name(eng::text::trim(lines[i].substr(0, colon)));
            const std::string value(eng::text::trim(lines[i].substr(colon + 1)));
            if (eng::text::equalsIgnoreCase(name, "Upgrade")) upgrade = eng::text::equalsIgnoreCase(value, "websocket");
            if (eng::text::equalsIgnoreCase(name, "Sec-WebSocket-Accept")) accepted = value == acceptKey(key_);
        }
        if (!switching || !upgrade || !accepted) {
            fail("handshake refused");
            return;
        }
        // Bytes behind the blank line are kept: the server may send its first frames together with
        // the reply.
        in_.erase(in_.begin(), in_.begin() + std::ptrdiff_t(end + 4));
        state_ = State::Open;
        if (onOpen) onOpen();
        // The handler may have closed the connection.
        if (state_ != State::Open) return;
    }
    readFrames();
    // Tested after reading, so a close answer that has already arrived is taken before the wait is
    // given up.
    if (state_ == State::Closing && now() - closingSince_ > closeWait) fail("closed");
}

// Handles the complete frames in in_ and joins fragments: a text frame "Hel" without the final bit
// and a continuation "lo" with it arrive as one message "Hello". A frame cut short stays in in_
// and is read again from its first byte.
void WebSocket::readFrames() {
    // Frames are taken from the front by an offset and the bytes dropped once at the end: erasing each frame
    // would copy what follows it every time.
    std::size_t pos = 0;
    need_ = 0;
    auto done = [&] {
        if (fd_ >= 0) in_.erase(in_.begin(), in_.begin() + std::ptrdiff_t(std::min(pos, in_.size())));
    };
    for (int frames = 0; fd_ >= 0 && (state_ == State::Open || state_ == State::Closing); ++frames) {
        if (frames == framesPerPoll) break;  // the rest in the next poll
        const std::size_t have = in_.size() - pos;
        if (have < 2) break;
        const std::uint8_t* at = in_.data() + pos;
        const std::uint8_t b0 = at[0], b1 = at[1];
        const int opcode = b0 & 0x0F;
        const bool fin = (b0 & 0x80) != 0;
        std::size_t head = 2;
        std::uint64_t n = b1 & 0x7F;
        if ((b0 & 0x70) || (b1 & 0x80)) {  // no extensions; a server never masks
            fail("protocol error");
            return;
        }
        if (n == 126) {
            if (have < 4) break;
            n = std::uint64_t(at[2]) << 8 | at[3];
            head = 4;
        } else if (n == 127) {
            if (have < 10) break;
            n = 0;
            for (int i = 0; i < 8; ++i) n = n << 8 | at[2 + i];
            head = 10;
        }
        const bool control = opcode >= 8;
        // Judged from the header alone, before the payload is waited for. n is compared by itself
        // first, so a huge 64-bit length cannot wrap the sum after it.
        if ((control && (!fin || n > 125)) || n > maxMessage_ || message_.size() + n > maxMessage_) {
            fail(control ? "protocol error" : "message too big");
            return;
        }
        if (have < head + n) {
            // Tells poll() how much to gather. A 200000-byte payload has a 10-byte header, so
            // need_ is 200010 and reading goes on past readAhead.
            need_ = head + std::size_t(n);
            break;
        }
        // A copy, because a failing flush() or a handler may empty in_ while the payload is still
        // in use.
        Bytes payload(at + head, at + head + n);
        pos += head + std::size_t(n);
        if (opcode == 8) {
            if (state_ == State::Open) {
                // Only the status code is sent back, not the reason text behind it. In Closing our
                // own close is already out, and this frame is the answer to it.
                queueFrame(8, payload.data(), std::min<std::size_t>(payload.size(), 2));
                flush();
            }
            fail(state_ == State::Closing ? "closed" : "closed by the server");
            return;
        }
        if (opcode == 9) {
            if (out_.size() < pongRoom) {
                queueFrame(10, payload.data(), payload.size());
                flush();
            }
            // Control frames may come between the fragments of a message, so message_ and
            // messageOpcode_ stay untouched.
            continue;
        }
        if (opcode == 10) continue;
        if (opcode == 1 || opcode == 2) {
            // A new message may not start before the last one is finished, and a continuation
            // below needs one that has started.
            if (messageOpcode_ != 0) {
                fail("protocol error");
                return;
            }
            messageOpcode_ = opcode;
            message_ = std::move(payload);
        } else if (opcode == 0) {
            if (messageOpcode_ == 0) {
                fail("protocol error");
                return;
            }
            message_.insert(message_.end(), payload.begin(), payload.end());
        } else {
            fail("protocol error");
            return;
        }
        if (!fin) continue;
        // Moved out and reset before the handler runs, so the next message starts from a clean
        // state.
        Bytes whole = std::move(message_);
        const bool text = messageOpcode_ == 1;
        message_.clear();
        messageOpcode_ = 0;
        // While closing, messages are still read, to get to the server's close frame, but no
        // longer delivered.
        if (state_ == State::Open && onMessage) {
            onMessage(whole, text);
            if (fd_ < 0) return;  // the handler closed the connection (its buffers are gone)
        }
    }
    done();
}

}  // namespace eng::net
