// Arbitrary bytes on a relay connection, after its upgrade: the WebSocket frame reader and the relay's
// frame handler, through Relay::adopt on one end of a socket pair. Each input runs beside a well-formed
// session (a master and a pupil in slot 1 of a two-slot session); then that session must still work
// end to end, the bytes may have sent its master nothing but key frames of the slot their sign-in holds,
// and every connection must be gone once closed.
//
// Input: byte 0 picks who sends the bytes: 0 a stranger, 1 the pupil holding slot 2, 2 the teacher, 3 the
// pupil holding slot 1 (who may take the slot over), 4 the teacher once it has opened a session of its own
// that a pupil joined (that pupil may get data frames only, and its connection ends with the teacher's).
// The rest goes on the wire as it stands, with every "RLID" replaced by the session's relay id (seeds
// mask with key 0 so their payloads can carry it). Seeds: tests/fuzz/seeds/relay, written by
// tests/server/relay_seeds.py.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classroom/session/remoteframes.h"
#include "server/relay.h"

namespace rf = remoteframes;

namespace {

using Bytes = rf::Bytes;
using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 4000;  // far above a loopback round trip; a relay that takes longer is stuck
constexpr std::int64_t kSession = 1, kOwnSession = 2;  // the latter for a session the bytes' sender opened

[[noreturn]] void fail(const char* why, const std::string& who = "") {
    std::fprintf(stderr, "relay fuzz: %s%s%s\n", why, who.empty() ? "" : ": ", who.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

struct Setup {
    vsrv::RelayGrants grants;
    vsrv::Relay relay{grants};
    Setup() {
        grants.addMaster("teacher");
        grants.setHolder(kSession, 1, "pupil1");
        grants.setHolder(kSession, 2, "pupil2");
        grants.setHolder(kOwnSession, 1, "pupil3");
        relay.start();
    }
};

Setup& setup() {
    static Setup* s = new Setup;  // never destroyed: the relay's thread runs until the process ends
    return *s;
}

int msLeft(Clock::time_point end) {
    return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

// poll() that goes on through signals (libFuzzer's timer interrupts it every second).
int pollFor(pollfd& p, Clock::time_point deadline) {
    for (;;) {
        int n = ::poll(&p, 1, msLeft(deadline));
        if (n >= 0 || errno != EINTR) return n;
    }
}
int waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    return pollFor(p, deadline);
}

// Our end of one relay connection: WebSocket frames out (masked, as a client's must be), messages in.
struct Peer {
    int fd = -1;
    Bytes in;
    bool eof = false;
    const char* why = "";  // why the last message() gave nothing
    std::int32_t number = 0;

    Peer(const std::string& sid, bool password) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) fail("no socket pair");
        fd = sv[0];
        vsrv::HttpRequest head;
        head.method = "GET";
        head.target = head.path = "/relay";
        head.headers = {{"host", "127.0.0.1"},
                        {"upgrade", "websocket"},
                        {"connection", "Upgrade"},
                        {"sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ=="},
                        {"sec-websocket-version", "13"}};
        if (!setup().relay.adopt(sv[1], head, sid, password)) {
            ::close(sv[1]);
            fail("relay full: connections of earlier inputs were not released");
        }
        // The relay's answer to the upgrade.
        const std::string end = "\r\n\r\n";
        auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            auto p = std::search(in.begin(), in.end(), end.begin(), end.end());
            if (p != in.end()) {
                if (std::string(in.begin(), p).rfind("HTTP/1.1 101", 0) != 0) fail("upgrade not answered with 101", sid);
                in.erase(in.begin(), p + 4);
                return;
            }
            if (!fill(deadline)) fail(eof ? "closed before answering the upgrade" : "no answer to the upgrade", sid);
        }
    }
    ~Peer() { ::close(fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // More bytes in; false at the end of the stream or the deadline.
    bool fill(Clock::time_point deadline) {
        if (eof) return false;
        if (waitFor(fd, POLLIN, deadline) <= 0) return false;
        std::uint8_t buf[8192];
        ssize_t n;
        do n = ::recv(fd, buf, sizeof buf, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            eof = true;
            return false;
        }
        in.insert(in.end(), buf, buf + n);
        return true;
    }

    static Bytes wire(const Bytes& payload) {
        Bytes w{0x82};
        const std::uint8_t key[4] = {0x5a, 0x13, 0xc7, 0x01};
        if (payload.size() < 126) {
            w.push_back(std::uint8_t(0x80 | payload.size()));
        } else {
            w.push_back(0x80 | 126);
            w.push_back(std::uint8_t(payload.size() >> 8));
            w.push_back(std::uint8_t(payload.size()));
        }
        w.insert(w.end(), key, key + 4);
        for (std::size_t i = 0; i < payload.size(); ++i) w.push_back(payload[i] ^ key[i % 4]);
        return w;
    }
    // False when the relay has closed the connection.
    bool trySend(const Bytes& f) {
        const Bytes b = wire(f);
        std::size_t off = 0;
        while (off < b.size()) {
            ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            off += std::size_t(n);
        }
        return true;
    }
    Bytes send(const Bytes& payload) {
        Bytes f = rf::frame(number++, payload);
        if (!trySend(f)) fail("a well-formed peer's connection was closed");
        return f;
    }

    // The next whole binary message; nothing when the connection closes or the deadline passes.
    std::optional<Bytes> message(Clock::time_point deadline) {
        Bytes msg;
        for (;;) {
            while (in.size() >= 2) {
                const std::uint8_t op = in[0] & 0x0f;
                const bool fin = in[0] & 0x80;
                std::size_t len = in[1] & 0x7f, at = 2;
                if (len == 126) {
                    if (in.size() < 4) break;
                    len = std::size_t(in[2]) << 8 | in[3], at = 4;
                } else if (len == 127) {
                    if (in.size() < 10) break;
                    len = 0;
                    for (int i = 0; i < 8; ++i) len = len << 8 | in[2 + i];
                    at = 10;
                    if (len > (std::size_t(1) << 24)) fail("the relay announced an absurd frame");
                }
                if (in[1] & 0x80) fail("the relay masked a frame");
                if (in.size() < at + len) break;
                Bytes body(in.begin() + long(at), in.begin() + long(at + len));
                in.erase(in.begin(), in.begin() + long(at + len));
                if (op == 0x8) return why = "closed", std::nullopt;
                if (op == 0x9 || op == 0xa) continue;
                msg.insert(msg.end(), body.begin(), body.end());
                if (fin) return msg;
            }
            if (!fill(deadline)) return why = eof ? "ended" : "timed out", std::nullopt;
        }
    }
    Bytes expect(const char* what) {
        auto m = message(Clock::now() + std::chrono::milliseconds(kWaitMs));
        if (!m) fail(what);
        return *m;
    }
    // The relay's answer: length 8, the kind, one value.
    std::uint32_t reply(std::uint32_t kind, const char* what) {
        Bytes m = expect(what);
        if (m.size() != 16 || rf::u32At(m, 0) != 8u || rf::kindOf(m) != kind) fail(what);
        return *rf::u32At(m, 12);
    }
    // Everything the relay sent before the echo of a probe sent now.
    std::optional<std::vector<Bytes>> drain() {
        Bytes probe = rf::frame(number++, rf::probePayload(424242));
        if (!trySend(probe)) return std::nullopt;
        std::vector<Bytes> before;
        auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            auto m = message(deadline);
            if (!m) return std::nullopt;
            if (*m == probe) return before;
            before.push_back(*m);
        }
    }
};

struct Role {
    const char* sid;
    bool password;
    int slot;    // the slot this sign-in session holds, 0 none
    bool hosts;  // opens a session of its own first, which a pupil joins, then sends the bytes
};
constexpr Role kRoles[5] = {{"stranger", false, 0, false},
                            {"pupil2", false, 2, false},
                            {"teacher", true, 0, false},
                            {"pupil1", false, 1, false},
                            {"teacher", true, 0, true}};

// Writes the bytes and reads whatever comes back until the relay ends the connection.
void pour(Peer& f, Bytes bytes) {
    std::size_t off = 0;
    bool closedWrite = false;
    auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!f.eof) {
        if (!closedWrite && off == bytes.size()) {
            ::shutdown(f.fd, SHUT_WR);
            closedWrite = true;
        }
        pollfd p{f.fd, short(POLLIN | (closedWrite ? 0 : POLLOUT)), 0};
        if (pollFor(p, deadline) <= 0) fail("the relay neither read the bytes to their end nor closed");
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t buf[8192];
            ssize_t n = ::recv(f.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) f.in.insert(f.in.end(), buf, buf + n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) f.eof = true;
        }
        if (!closedWrite && (p.revents & POLLOUT)) {
            ssize_t n = ::send(f.fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) off += std::size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) closedWrite = true;  // the relay hung up
        }
    }
}

}  // namespace

namespace relayfuzz {

int run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Setup& s = setup();
    const Role role = kRoles[data[0] % 5];

    // The well-formed session the bytes run beside.
    auto master = std::make_unique<Peer>("teacher", true);
    Peer& m = *master;
    m.send(rf::openPayload(2));
    const std::uint32_t relay = m.reply(rf::Open, "the master's open was not answered");
    if (relay == 0 || relay == rf::kRefused) fail("the master's open was refused");
    s.grants.bind(relay, kSession);
    auto p = std::make_unique<Peer>("pupil1", false);
    p->send(rf::joinPayload(std::int32_t(relay), 1));
    if (p->reply(rf::Join, "the pupil's join was not answered") != 0) fail("the pupil's join was refused");

    Bytes bytes(data + 1, data + size);
    const std::uint8_t id[4] = {std::uint8_t(relay), std::uint8_t(relay >> 8), std::uint8_t(relay >> 16),
                                std::uint8_t(relay >> 24)};
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "RLID", 4) == 0) std::memcpy(&bytes[i], id, 4), i += 3;
    std::vector<std::uint32_t> opened;
    {
        Peer f(role.sid, role.password);
        std::unique_ptr<Peer> own;  // the pupil of the session f opened
        if (role.hosts) {
            f.send(rf::openPayload(2));
            const std::uint32_t r = f.reply(rf::Open, "the second open was not answered");
            if (r == 0 || r == rf::kRefused || r == relay) fail("the second open got no relay id of its own");
            opened.push_back(r);
            s.grants.bind(r, kOwnSession);
            own = std::make_unique<Peer>("pupil3", false);
            own->send(rf::joinPayload(std::int32_t(r), 1));
            if (own->reply(rf::Join, "the join of the second session was not answered") != 0)
                fail("the join of the second session was refused");
        }
        pour(f, std::move(bytes));
        // What the relay answered, for the relay sessions those bytes opened.
        while (auto msg = f.message(Clock::now()))
            if (msg->size() >= 16 && rf::kindOf(*msg) == rf::Open && rf::u32At(*msg, 12) != rf::kRefused)
                opened.push_back(*rf::u32At(*msg, 12));
        // Its pupil got data frames only, and then, its master gone, the end of its connection.
        if (own) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
            while (auto msg = own->message(deadline))
                if (msg->size() < 12 || rf::kindOf(*msg) != rf::Data) fail("a pupil got a frame its master may not send it");
            if (!own->eof && std::string(own->why) == "timed out") fail("a pupil of a session whose master is gone is still connected");
        }
    }

    // The master got nothing but key frames for the sender's own slot (its keys and their release).
    auto toMaster = m.drain();
    if (!toMaster) fail("the master's connection ended", m.why);
    for (const Bytes& k : *toMaster)
        if (role.slot == 0 || k.size() < 24 || rf::kindOf(k) != rf::Keys || rf::u32At(k, 12) != relay ||
            rf::i32At(k, 16) != role.slot)
            fail("the master got a frame the bytes' sender may not send it");
    // The pupil got nothing; only its own sign-in session, joining its slot again, may take the slot.
    auto toPupil = p->drain();
    if (toPupil && !toPupil->empty()) fail("the pupil got a frame from the bytes' sender");
    if (!toPupil) {
        if (role.slot != 1) fail("the pupil's connection ended", p->why);
        p = std::make_unique<Peer>("pupil1", false);
        p->send(rf::joinPayload(std::int32_t(relay), 1));
        if (p->reply(rf::Join, "the pupil's join again was not answered") != 0) fail("the pupil's join again was refused");
    }

    // The session still works: data to the pupil, its keys to the master, leave releases them, close.
    rf::DataPayload d(7);
    d.add(0, Bytes{1, 2, 3, 4});
    d.add(1, Bytes(300, 9));
    Bytes sent = m.send(d.bytes());
    if (p->expect("the data frame did not reach the pupil") != sent) fail("the pupil's data frame differs");
    rf::KeyRow up{};
    up[1] = 1;
    Bytes keys = p->send(rf::keysPayload(std::int32_t(relay), 1, up));
    if (m.expect("the key frame did not reach the master") != keys) fail("the master's key frame differs");
    p->send(rf::leavePayload(std::int32_t(relay), 1));
    if (p->reply(rf::Leave, "the leave was not answered") != 0) fail("the leave was refused");
    Bytes released = m.expect("the master got no released keys");
    Bytes want = rf::frame(0, rf::keysPayload(std::int32_t(relay), 1, rf::KeyRow{}));
    if (released.size() != want.size() || !std::equal(want.begin() + 8, want.end(), released.begin() + 8))
        fail("the released key frame is wrong");
    m.send(rf::closePayload());
    if (m.reply(rf::Close, "the close was not answered") != 0) fail("the close was refused");
    if (s.grants.inUse(relay)) fail("a closed relay session is still granted");

    for (std::uint32_t o : opened)
        if (s.grants.inUse(o)) fail("a relay session whose master is gone is still granted");

    // Every connection closed here is forgotten by the relay.
    p.reset();
    master.reset();
    auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (s.relay.connections() != 0) {
        if (Clock::now() > deadline) fail("closed connections are still counted");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}

}  // namespace relayfuzz

#ifndef RELAY_FUZZ_IN_TESTS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return relayfuzz::run(data, size); }
#endif
