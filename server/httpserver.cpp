/*
 * Runs a small HTTP server on the loopback address from a single poll loop, and decodes query
 * strings and form bodies. listen must succeed before run, which accepts connections, collects
 * bytes until parse has a whole request, passes it to the handler and sends one response before
 * closing. A handler may return nothing and have finish answer later by ticket. Every buffered
 * byte is booked by account against a common budget, and makeRoom refuses other requests when a
 * share of it is full. The code takes no locks around its connection list and counters.
 */
#include "server/httpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vsrv {

namespace {

// Our forms carry a handful of fields; a request of thousands of separators is refused, not split.
constexpr std::size_t kMaxFormFields = 64;

// The steady clock does not jump when the system time is set, so differences between these values
// are true durations; they mean nothing as dates.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for negative char values, which bytes above 127 can
    // be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int hexv(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "%41+b" into "A b". A % without two hex digits after it fails the whole string, and out
// then holds only the part decoded so far.
bool urlDecode(const std::string& s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            if (i + 2 >= s.size()) return false;
            int h = hexv(s[i + 1]), l = hexv(s[i + 2]);
            if (h < 0 || l < 0) return false;
            out += char(h * 16 + l);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

// The value of a parameter (boundary=, name=, filename=) in a header value.
std::optional<std::string> param(const std::string& value, const std::string& name) {
    // The search runs on a lowercased copy, but the value is cut from the original so its case
    // survives. name itself must be given in lower case.
    std::string lv = lower(value);
    std::size_t pos = 0;
    while ((pos = lv.find(name + "=", pos)) != std::string::npos) {
        // The match must begin a parameter: looking up name in 'filename="a"; name="b"' first hits
        // the tail of filename, is skipped because an "e" precedes it, and then finds "b".
        bool start = pos == 0 || lv[pos - 1] == ';' || lv[pos - 1] == ' ' || lv[pos - 1] == '\t';
        std::size_t v = pos + name.size() + 1;
        if (!start) {
            pos = v;
            continue;
        }
        // A quoted value runs to the next quote and so may contain a semicolon; without a closing
        // quote there is no value.
        if (v < value.size() && value[v] == '"') {
            std::size_t end = value.find('"', v + 1);
            if (end == std::string::npos) return std::nullopt;
            return value.substr(v + 1, end - v - 1);
        }
        std::size_t end = value.find(';', v);
        return trim(value.substr(v, end == std::string::npos ? std::string::npos : end - v));
    }
    return std::nullopt;
}

}  // namespace

// parse stores names in lower case and comparison is exact, so the argument must be lower case
// too. Of repeated headers the first wins.
std::optional<std::string> HttpRequest::header(const std::string& lowerName) const {
    for (const auto& [k, v] : headers)
        if (k == lowerName) return v;
    return std::nullopt;
}

// "a=1&&b" gives a = "1" and b = "": empty pairs store nothing but count toward the limit, and a
// key without = gets an empty value. A repeated key keeps its last value. On failure the pairs
// already stored stay in out.
bool parseUrlEncoded(const std::string& s, std::map<std::string, std::string>& out) {
    std::size_t pos = 0, pairs = 0;
    while (pos <= s.size()) {
        if (++pairs > kMaxFormFields) return false;
        std::size_t amp = s.find('&', pos);
        std::string pair = s.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            std::string k, v;
            // Decoding comes after splitting, so an encoded & or = inside a value stays data.
            if (!urlDecode(pair.substr(0, eq), k)) return false;
            if (eq != std::string::npos && !urlDecode(pair.substr(eq + 1), v)) return false;
            out[k] = v;
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return true;
}

// At the top of each round pos stands on a delimiter. What follows decides: "--" ends the body
// with success, a line break opens another part, and anything else fails. Text before the first
// delimiter is skipped.
bool parseMultipart(const std::string& contentType, const std::string& body, Form& out) {
    auto boundary = param(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) return false;
    const std::string delim = "--" + *boundary;
    std::size_t pos = body.find(delim);
    if (pos == std::string::npos) return false;
    for (std::size_t parts = 0;; ++parts) {
        if (parts >= kMaxFormFields) return false;
        pos += delim.size();
        if (body.compare(pos, 2, "--") == 0) return true;  // closing delimiter
        if (body.compare(pos, 2, "\r\n") != 0) return false;
        pos += 2;
        std::size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) return false;
        std::string name, fileName, type;
        bool isFile = false;
        std::size_t lp = pos;
        while (lp < headEnd) {
            std::size_t le = body.find("\r\n", lp);
            if (le == std::string::npos || le > headEnd) le = headEnd;
            std::string line = body.substr(lp, le - lp);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string k = lower(trim(line.substr(0, colon))), v = trim(line.substr(colon + 1));
                if (k == "content-disposition") {
                    name = param(v, "name").value_or("");
                    // The mere presence of a filename makes the part a file, even when it is
                    // empty, as for a file field left blank.
                    if (auto f = param(v, "filename")) isFile = true, fileName = *f;
                } else if (k == "content-type") {
                    type = v;
                }
            }
            lp = le + 2;
        }
        std::size_t dataStart = headEnd + 4;
        // The line break before the delimiter belongs to the delimiter, not to the data, so
        // content ending in its own line break keeps it.
        std::size_t next = body.find("\r\n" + delim, dataStart);
        if (next == std::string::npos) return false;
        std::string data = body.substr(dataStart, next - dataStart);
        if (isFile) out.files[name] = Form::File{fileName, type, Bytes(data.begin(), data.end())};
        else out.fields[name] = data;
        // Skips that line break so pos is on the dashes again for the next round.
        pos = next + 2;
    }
}

// The query is read first, so a body field of the same name replaces it. Bodies are decoded for
// POST only; with another content type the call still succeeds and the body stays raw in the
// request.
bool parseForm(const HttpRequest& r, Form& out) {
    if (!r.query.empty() && !parseUrlEncoded(r.query, out.fields)) return false;
    if (r.method != "POST") return true;
    std::string type = lower(r.header("content-type").value_or(""));
    // The lowercased type serves only for the comparison: a boundary is case sensitive, so the
    // header is passed on as it came.
    if (type.rfind("multipart/form-data", 0) == 0) return parseMultipart(r.header("content-type").value_or(""), r.body, out);
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0 || type.empty())
        return parseUrlEncoded(r.body, out.fields);
    return true;
}

HttpServer::~HttpServer() {
    for (Conn& c : conns_)
        if (c.fd >= 0) ::close(c.fd);
    if (listenFd_ >= 0) ::close(listenFd_);
}

// Returns the port actually bound, or -1. After a failure an opened socket stays in listenFd_ for
// the destructor to close.
int HttpServer::listen(int port) {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        if (rl.rlim_cur < rl.rlim_max) {
            // Raises the soft descriptor limit to the hard one, then reads it back because the
            // raise may have been denied.
            rl.rlim_cur = rl.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &rl);
            ::getrlimit(RLIMIT_NOFILE, &rl);
        }
        // A reserve for the database, the listener and the standard streams.
        std::size_t files = rl.rlim_cur == RLIM_INFINITY ? 65536 : std::size_t(rl.rlim_cur);
        // A limit of 1024 gives 960 connections and 97 gives 33; 96 or less gives 16, and the
        // result never exceeds 65536.
        maxConns_ = files > 96 ? std::min<std::size_t>(files - 64, 65536) : 16;
    }
    if (limits_.maxConnections) maxConns_ = std::min(maxConns_, limits_.maxConnections);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return -1;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    if (::listen(listenFd_, SOMAXCONN) != 0) return -1;
    ::fcntl(listenFd_, F_SETFL, O_NONBLOCK);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // addr was refilled from the socket, so with port 0 this is the port the system picked.
    return ntohs(addr.sin_port);
}

// Runs again from the start of the buffer after each read. True means a whole request; false with
// bad unset means more bytes are needed; false with bad set means badStatus is to be sent. req may
// be partly filled when it returns false.
bool HttpServer::parse(Conn& c, HttpRequest& req, bool& bad, int& badStatus) {
    bad = false;
    std::size_t headEnd = c.in.find("\r\n\r\n");
    if (headEnd == std::string::npos || headEnd + 4 > limits_.maxHeader) {
        // Either the end of the head has arrived too late, or more than maxHeader bytes came
        // without one.
        if (c.in.size() > limits_.maxHeader || headEnd != std::string::npos) bad = true, badStatus = 431;
        return false;
    }
    std::size_t lineEnd = c.in.find("\r\n");
    std::string line = c.in.substr(0, lineEnd);
    // The target lies between the first and the last space, so "GET /a?b=1 HTTP/1.1" gives path
    // "/a" and query "b=1". A line with a single space, or none, is refused.
    std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) {
        bad = true, badStatus = 400;
        return false;
    }
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    std::size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    req.peer = c.peer;
    req.headers.clear();
    std::size_t pos = lineEnd + 2;
    while (pos < headEnd) {
        std::size_t le = c.in.find("\r\n", pos);
        std::string h = c.in.substr(pos, le - pos);
        std::size_t colon = h.find(':');
        // At most 100 headers are stored: the next one gives 431, a line without a colon 400.
        if (colon == std::string::npos || req.headers.size() >= 100) {
            bad = true, badStatus = colon == std::string::npos ? 400 : 431;
            return false;
        }
        req.headers.emplace_back(lower(trim(h.substr(0, colon))), trim(h.substr(colon + 1)));
        pos = le + 2;
    }
    if (req.header("transfer-encoding")) {
        bad = true, badStatus = 400;  // the client always sends a length
        return false;
    }
    std::size_t length = 0;
    if (auto cl = req.header("content-length")) {
        // Twelve digits always fit 64 bits, so stoull cannot throw, and the digit test shuts out
        // the signs and blanks it would accept.
        if (cl->empty() || cl->size() > 12 || cl->find_first_not_of("0123456789") != std::string::npos) {
            bad = true, badStatus = 400;
            return false;
        }
        length = std::stoull(*cl);
        if (length > limits_.maxBody) {
            bad = true, badStatus = 413;
            return false;
        }
    }
    // need is at least 4 once set, so this block passes once per request and admit_ is not asked
    // again as the body trickles in.
    if (c.need == 0) {
        // A client without a session may only sign in, which needs well under a kilobyte: a larger body is
        // refused from its length, before any of it is read or decoded.
        c.trusted = !admit_ || admit_(req);
        if (!c.trusted && length > limits_.maxUnsignedBody) {
            bad = true, badStatus = 413;
            return false;
        }
        // Only what has arrived is counted and touched (the reservation is address space, not memory), so
        // a slow client announcing a large body holds no more than it has sent.
        std::size_t need = headEnd + 4 + length;
        // A request larger than the whole budget could never fit, whatever makeRoom displaced.
        if (need > limits_.maxHeld) {
            bad = true, badStatus = 413;
            return false;
        }
        c.need = need;
        c.in.reserve(need);
    }
    if (c.in.size() < headEnd + 4 + length) return false;
    req.body = c.in.substr(headEnd + 4, length);
    return true;
}

// Replaces what c has booked rather than adding to it. The old amount is taken out under the flags
// stored at the last booking, since c may by now fall into other shares; using fresh flags there
// would unbalance the totals.
void HttpServer::account(Conn& c, std::size_t bytes) {
    held_ -= c.reserved;
    if (c.countedLarge) heldLarge_ -= c.reserved;
    if (c.countedUnsigned) heldUnsigned_ -= c.reserved;
    if (c.reserved) {
        auto it = heldBy_.find(c.peer);
        // Dropping an address at zero keeps the map limited to peers that hold something.
        if (it != heldBy_.end() && (it->second -= c.reserved) == 0) heldBy_.erase(it);
    }
    c.reserved = bytes;
    c.countedLarge = large(c);
    c.countedUnsigned = !c.trusted && !c.responding;
    held_ += bytes;
    if (c.countedLarge) heldLarge_ += bytes;
    if (c.countedUnsigned) heldUnsigned_ += bytes;
    if (bytes) heldBy_[c.peer] += bytes;
}

// Tells which limit c would break by growing. With a budget of 800, large requests may hold 700
// together, those without a session 200, and one address 400. Nothing is changed here; makeRoom
// acts on the answer.
HttpServer::Full HttpServer::wouldOverflow(const Conn& c, std::size_t more) const {
    // A share is full only with others in it: one request alone may always grow to the whole budget.
    const std::size_t total = limits_.maxHeld, own = c.reserved;
    if (held_ + more > total) return Full::Total;
    if (large(c) && heldLarge_ + more > total - total / 8 && heldLarge_ > (c.countedLarge ? own : 0)) return Full::Large;
    if (!c.trusted && heldUnsigned_ + more > total / 4 && heldUnsigned_ > (c.countedUnsigned ? own : 0))
        return Full::Unsigned;
    auto it = heldBy_.find(c.peer);
    const std::size_t byPeer = it == heldBy_.end() ? 0 : it->second;
    if (byPeer + more > total / 2 && byPeer > own) return Full::Address;
    return Full::None;
}

// Displaces one request per round until c fits. False means c itself must give way: if neither has
// a session, c holds 100 and 50 more arrive, a largest candidate of 120 stays and c is refused.
bool HttpServer::makeRoom(Conn& c, std::size_t more) {
    for (int round = 0; round < 64; ++round) {
        Full full = wouldOverflow(c, more);
        if (full == Full::None) return true;
        // Of the share that is full, the largest unfinished request, one without a session first.
        Conn* victim = nullptr;
        for (Conn& o : conns_) {
            // Requests being answered or in the handler's hands are left alone, and one holding
            // nothing would free nothing.
            if (&o == &c || o.fd < 0 || o.responding || o.waiting || o.reserved == 0) continue;
            if ((full == Full::Large && !large(o)) || (full == Full::Unsigned && o.trusted) ||
                (full == Full::Address && o.peer != c.peer))
                continue;
            if (!victim || (!o.trusted && victim->trusted) ||
                (o.trusted == victim->trusted && o.reserved > victim->reserved))
                victim = &o;
        }
        // A signed-in request displaces any request without a session; otherwise the larger one goes.
        if (!victim || ((victim->trusted || !c.trusted) && victim->reserved < c.reserved + more)) return false;
        // The victim gets a response instead of a bare close. That frees its input and marks it as
        // responding, so the next round cannot pick it again; no entry leaves conns_, so c stays
        // valid.
        refuse(*victim, 413);
    }
    return false;
}

// Only queues the response; run sends it when the socket is writable. With headOnly the length
// still states the body's size although the body is left out.
void HttpServer::respond(Conn& c, const HttpResponse& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    if (!r.headOnly) out += r.body;
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::string().swap(c.in);
    c.out = std::move(out);
    account(c, c.out.size());
    c.sent = 0;
    c.responding = true;
    c.waiting = false;
}

void HttpServer::refuse(Conn& c, int status) {
    HttpResponse r;
    r.status = status;
    r.body = reason(status);
    respond(c, r);
}

namespace {
// The whole header value must be the one word, in any case; a list of protocols does not match.
bool upgradeAsked(const HttpRequest& r) {
    auto u = r.header("upgrade");
    if (!u) return false;
    std::string v = *u;
    for (char& ch : v) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return v == "websocket";
}
}  // namespace

// The entry stays in conns_ with fd -1 until the end of the pass in run, so indices and references
// held by the loops remain good. Calling it twice does no harm.
void HttpServer::closeConn(Conn& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    account(c, 0);
    std::string().swap(c.in);
    std::string().swap(c.out);
}

// The ticket is the connection id that run puts in current_ around the handler call. If that
// connection has gone or is already answered, the response is dropped.
void HttpServer::finish(std::uint64_t ticket, const HttpResponse& r) {
    for (Conn& c : conns_)
        if (c.id == ticket && c.fd >= 0 && c.waiting) {
            respond(c, r);
            return;
        }
}

// Frees one place for run's accept loop; false means every open connection is waiting or being
// answered.
bool HttpServer::evictIdle() {
    // The connection that has gone longest without progress and is not being answered.
    Conn* oldest = nullptr;
    for (Conn& c : conns_)
        if (c.fd >= 0 && !c.waiting && !c.responding && (!oldest || c.lastProgress < oldest->lastProgress)) oldest = &c;
    if (!oldest) return false;
    closeConn(*oldest);
    return true;
}

// Each pass ticks, polls, accepts, serves the polled connections, drops the slow ones and finally
// removes closed entries. It ends when stopping_ is set or poll fails for a reason other than a
// signal.
void HttpServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        bool busy = tick_ && tick_();
        std::int64_t before = nowMs();
        bool listening = before >= listenPausedUntil_;
        fds.clear();
        // poll ignores negative descriptors, so a paused listener or waiting connection keeps its
        // slot and conns_[i] always matches fds[i + 1].
        fds.push_back({listening ? listenFd_ : -1, POLLIN, 0});
        for (Conn& c : conns_)
            fds.push_back({c.waiting ? -1 : c.fd, short(c.responding ? POLLOUT : POLLIN), 0});
        // A busy tick shortens the wait to 2 ms. With accepting paused, the wait ends with the
        // pause: 100 ms left waits 100, and never less than 1 or more than 200.
        int timeout = busy ? 2 : listening ? 200 : int(std::clamp<std::int64_t>(listenPausedUntil_ - before, 1, 200));
        int n = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        if (n < 0 && errno != EINTR) break;
        std::int64_t now = nowMs();
        // Connections accepted below are appended without a slot in fds, so the serving loop must
        // stop at this count.
        std::size_t polled = conns_.size();
        if (listening && (fds[0].revents & POLLIN)) {
            for (int accepted = 0; accepted < 64; ++accepted) {
                // Closed entries remain in the list until the end of the pass, so its size would
                // count too many.
                std::size_t open = 0;
                for (const Conn& c : conns_) open += c.fd >= 0;
                if (open >= maxConns_ && !evictIdle()) {
                    listenPausedUntil_ = now + 100;  // every connection is busy: let them finish
                    break;
                }
                sockaddr_in peer{};
                socklen_t plen = sizeof peer;
                int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    // Out of descriptors the listener stays readable: stop polling it until one frees
                    // (or a moment has passed), so the loop never spins.
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        evictIdle();
                        listenPausedUntil_ = now + 100;
                    }
                    break;
                }
                char ip[INET_ADDRSTRLEN] = "";
                ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
                Conn c;
                c.fd = fd, c.id = nextId_++, c.peer = ip, c.windowStart = now, c.lastProgress = now;
                conns_.push_back(std::move(c));
            }
        }
        for (std::size_t i = 0; i < polled; ++i) {
            Conn& c = conns_[i];
            short ev = fds[i + 1].revents;
            if (ev == 0 || c.fd < 0) continue;
            if (!c.responding && !c.waiting && (ev & (POLLIN | POLLHUP | POLLERR))) {
                char buf[65536];
                std::size_t room = sizeof buf;
                // Once the head is known, only the rest of the request is read: need 5000 with
                // 4200 held reads at most 800. Before that, one byte past maxHeader is allowed so
                // that parse can see the limit exceeded.
                if (c.need) room = std::min(room, c.need - std::min(c.need, c.in.size()));
                else room = std::min(room, limits_.maxHeader + 1 - std::min(limits_.maxHeader, c.in.size()));
                // recv with a length of 0 returns 0, which would be taken for the peer closing.
                if (room == 0) room = 1;
                ssize_t got = ::recv(c.fd, buf, room, 0);
                if (got <= 0) {
                    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                    closeConn(c);
                    continue;
                }
                // Room is made before the bytes are stored, so growing input is checked against
                // the budget first.
                if (!makeRoom(c, std::size_t(got))) {
                    refuse(c, 413);  // the budget is full and this request is the one that holds most
                    continue;
                }
                c.in.append(buf, std::size_t(got));
                account(c, c.in.size());
                c.moved += std::size_t(got);
                c.lastProgress = now;
                HttpRequest req;
                bool bad = false;
                int badStatus = 400;
                const bool known = c.need != 0;
                const bool whole = parse(c, req, bad, badStatus);
                if (!known && c.need) account(c, c.in.size());  // now counted in its request's shares
                if (whole && upgrade_ && req.method == "GET" && upgradeAsked(req)) {
                    // 0 means the socket was taken over, a positive value is the status to refuse
                    // with, and a negative one lets the request go on to the ordinary handler.
                    int taken = upgrade_(req, c.fd);
                    if (taken == 0) {
                        c.fd = -1;  // the socket is the taker's now
                        closeConn(c);
                        continue;
                    }
                    if (taken > 0) {
                        refuse(c, taken);
                        continue;
                    }
                }
                if (whole) {
                    std::optional<HttpResponse> r;
                    // Ticket and waiting flag are set before the call, so finish works even from
                    // inside the handler.
                    current_ = c.id;
                    c.waiting = true;
                    try {
                        r = handler_(req);
                    } catch (...) {
                        r = HttpResponse{};
                        r->status = 500;
                        r->body = "internal error";
                    }
                    current_ = 0;
                    // Without a response the answer comes through finish. If it has not come yet,
                    // the input is released while the connection waits; if it came during the
                    // call, waiting is already false and the queued response is left alone.
                    if (r) respond(conns_[i], *r);
                    else if (conns_[i].waiting) std::string().swap(conns_[i].in), account(conns_[i], 0);
                } else if (bad) {
                    refuse(c, badStatus);
                }
            } else if (c.responding && (ev & POLLOUT)) {
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal
                // that would end the process. A partial send resumes at c.sent when the socket is
                // next writable.
                ssize_t w = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (w > 0) c.sent += std::size_t(w), c.moved += std::size_t(w), c.lastProgress = now;
                // A hard error counts as all sent, so the block below closes the connection.
                if (w < 0 && errno != EAGAIN && errno != EINTR) c.sent = c.out.size();
                if (c.sent >= c.out.size()) {
                    ::shutdown(c.fd, SHUT_WR);
                    closeConn(c);
                }
            } else if (ev & (POLLHUP | POLLERR)) {
                closeConn(c);
            }
        }
        // Progress, not the last byte: a request that moves less than the minimum in a window is dropped,
        // so a client sending a byte now and then cannot hold a connection and its buffer for ever.
        for (Conn& c : conns_) {
            // Waiting connections are exempt, since there the handler and not the client is the
            // one taking time.
            if (c.fd < 0 || c.waiting || now - c.windowStart < limits_.windowMs) continue;
            if (c.moved < limits_.minBytesPerWindow) closeConn(c);
            else c.windowStart = now, c.moved = 0;
        }
        std::size_t before2 = conns_.size();
        conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](const Conn& c) { return c.fd < 0; }), conns_.end());
        // An entry removed means a place is free, so a paused listener is polled again at once.
        if (conns_.size() < before2) listenPausedUntil_ = 0;
    }
}

}  // namespace vsrv
