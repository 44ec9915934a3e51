// vantor-server's multi-user relay against an independent peer (python3-websockets): who may open and
// join, where data, key and probe frames go, leaving, a master or pupil that drops, foreign pages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "classroom/session/remoteframes.h"
#include "raw_client.h"

namespace rf = remoteframes;

namespace {

// The Python peers, one process; a command line in, one answer line out.
struct Peers {
    pid_t pid = -1;
    FILE* to = nullptr;
    FILE* from = nullptr;
    bool start() {
        signal(SIGPIPE, SIG_IGN);  // a peer that died is a failed answer, not the end of the test
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]), close(out[0]);
            std::string script = std::string(VANTOR_SOURCE_DIR) + "/tests/server/relay_peer.py";
            // Debian's interpreter, where python3-websockets is installed.
            execl("/usr/bin/python3", "python3", script.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(in[0]), close(out[1]);
        to = fdopen(in[1], "w");
        from = fdopen(out[0], "r");
        return pid > 0;
    }
    ~Peers() {
        if (to) fclose(to);
        if (from) fclose(from);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string operator()(const std::string& line) {
        std::fputs((line + "\n").c_str(), to);
        std::fflush(to);
        char buf[1 << 16];
        if (!std::fgets(buf, sizeof buf, from)) return "<peer gone>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // The bytes of the next frame a peer gets, or nothing.
    std::optional<rf::Bytes> next(const std::string& name, bool quiet = false) {
        std::string a = (*this)((quiet ? "quiet " : "expect ") + name);
        std::string head = "frame " + name + " ";
        if (a.rfind(head, 0) != 0) return std::nullopt;
        return rf::fromHex(a.substr(head.size()));
    }
};

std::string hex(std::int32_t number, const rf::Bytes& payload) { return rf::toHex(rf::frame(number, payload)); }

rf::KeyRow upKey() {
    rf::KeyRow k{};
    k[1] = 1;
    return k;
}

struct RelayTest : testing::Test {
    LiveServer server;
    Peers peers;
    bool up(const std::string& tag, std::vector<std::string> args = {}) {
        server.args = std::move(args);
        return server.start(tag) && server.createAccount("teacher", "pw1") && server.createAccount("other", "pw2") &&
               server.createAccount("third", "pw3") && peers.start();
    }
    int port() const { return server.port; }
    std::string connect(const std::string& name, const std::string& cookie, const std::string& origin = "") {
        return peers("connect " + name + " " + std::to_string(port()) + " " + (cookie.empty() ? "-" : cookie) +
                     (origin.empty() ? "" : " " + origin));
    }
    // Sends a frame and returns the uint32 at 12 of the answer (the relay id or result), or nothing.
    std::optional<std::uint32_t> ask(const std::string& name, const rf::Bytes& payload) {
        peers("send " + name + " " + hex(0, payload));
        auto f = peers.next(name);
        if (!f || f->size() < 16) return std::nullopt;
        return rf::u32At(*f, 12);
    }
};

}  // namespace

TEST_F(RelayTest, OpenJoinAndTheWayOfEachFrame) {
    ASSERT_TRUE(up("relay", {"--relay-max-frame", "64"}));
    Who t = signIn(port(), "teacher", "pw1"), o = signIn(port(), "other", "pw2"), x = signIn(port(), "third", "pw3");
    std::string code = text(port(), {"e*" + t.id, "xyz2", t.cookie}).substr(5);
    std::string classmate = call(port(), {"E*" + code}).cookie();  // a connection code: the teacher's account
    std::string n = text(port(), {"0*" + t.id + "*srv*00", "xyz5", t.cookie}).substr(5);

    // Who may open: a password sign-in that created a session, not a code session of the same account.
    ASSERT_EQ(connect("M", t.cookie), "open M");
    auto relay = ask("M", rf::openPayload(2));
    ASSERT_TRUE(relay);
    ASSERT_NE(*relay, rf::kRefused);
    ASSERT_NE(*relay, 0u);
    const std::string R = std::to_string(*relay);
    ASSERT_EQ(connect("K", classmate), "open K");
    EXPECT_EQ(ask("K", rf::openPayload(2)), rf::kRefused);
    ASSERT_EQ(connect("X", x.cookie), "open X");
    EXPECT_EQ(ask("X", rf::openPayload(2)), rf::kRefused);

    // The master's status binds its own relay id only.
    EXPECT_EQ(text(port(), {"2*" + n + "*1*" + std::to_string(*relay ^ 1u), "xyz5", t.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"2*" + n + "*1*" + R, "xyz5", t.cookie}).substr(0, 5), "*OKI*");

    // Joining: only the sign-in session holding that slot of this session.
    std::int32_t r = std::int32_t(*relay);
    EXPECT_EQ(ask("X", rf::joinPayload(r, 1)), 1u);
    ASSERT_EQ(text(port(), {"1*" + n + "*ann", "xyz5", o.cookie}).substr(0, 7), "*OKI*1*");
    ASSERT_EQ(text(port(), {"1*" + n + "*bob", "xyz5", x.cookie}).substr(0, 7), "*OKI*2*");
    ASSERT_EQ(connect("P", o.cookie), "open P");
    EXPECT_EQ(ask("P", rf::joinPayload(r, 2)), 1u);  // bob's slot
    EXPECT_EQ(ask("P", rf::joinPayload(r + 1, 1)), 1u);
    EXPECT_EQ(ask("P", rf::joinPayload(r, 1)), 0u);
    EXPECT_EQ(ask("X", rf::joinPayload(r, 2)), 0u);
    EXPECT_EQ(ask("K", rf::joinPayload(r, 1)), 1u);  // same account as the master, another sign-in

    // A second session by another teacher gets none of the first one's frames.
    std::string n2 = text(port(), {"0*" + o.id + "*srv*00", "xyz5", o.cookie}).substr(5);
    ASSERT_EQ(connect("M2", o.cookie), "open M2");
    auto relay2 = ask("M2", rf::openPayload(1));
    ASSERT_TRUE(relay2 && *relay2 != rf::kRefused && *relay2 != *relay);

    rf::DataPayload d(120);
    d.add(0, rf::Bytes(28, 7));
    const std::string data = hex(5, d.bytes());
    peers("send M " + data);
    EXPECT_EQ(rf::toHex(peers.next("P").value_or(rf::Bytes{})), data);
    EXPECT_EQ(rf::toHex(peers.next("X").value_or(rf::Bytes{})), data);
    EXPECT_FALSE(peers.next("M2", true));
    EXPECT_FALSE(peers.next("K", true));
    peers("send P " + data);  // data from a client goes nowhere
    EXPECT_FALSE(peers.next("X", true));
    EXPECT_FALSE(peers.next("M", true));

    // Keys: to the master, and only for the sender's own slot.
    const std::string keys = hex(3, rf::keysPayload(r, 1, upKey()));
    peers("send P " + keys);
    EXPECT_EQ(rf::toHex(peers.next("M").value_or(rf::Bytes{})), keys);
    peers("send P " + hex(4, rf::keysPayload(r, 2, upKey())));
    EXPECT_FALSE(peers.next("M", true));
    EXPECT_FALSE(peers.next("X", true));

    // Probes come back to their sender unchanged.
    const std::string probe = hex(9, rf::probePayload(4242));
    peers("send X " + probe);
    EXPECT_EQ(rf::toHex(peers.next("X").value_or(rf::Bytes{})), probe);
    EXPECT_FALSE(peers.next("M", true));

    // Short or unknown frames are ignored; the connection stays.
    peers("send P 0102030405");
    peers("send P " + hex(0, rf::replyPayload(0x12345678, 0)));
    EXPECT_FALSE(peers.next("M", true));
    EXPECT_EQ(ask("P", rf::probePayload(1)).has_value(), true);

    // Leaving: an answer, and the master sees the slot's keys released.
    EXPECT_TRUE(ask("X", rf::leavePayload(r, 2)).has_value());
    auto released = peers.next("M");
    ASSERT_TRUE(released);
    auto k = rf::readKeys(*released, 8);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->slot, 2);
    EXPECT_EQ(k->keys, rf::KeyRow{});
    peers("send M " + data);
    EXPECT_FALSE(peers.next("X", true));

    // A pupil cut off without a leave: its keys are released on the master too.
    peers("send P " + keys);
    ASSERT_TRUE(peers.next("M"));
    EXPECT_EQ(peers("drop P"), "dropped P");
    released = peers.next("M");
    ASSERT_TRUE(released);
    k = rf::readKeys(*released, 8);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->slot, 1);
    EXPECT_EQ(k->keys, rf::KeyRow{});

    // A frame past the cap ends only its own connection.
    EXPECT_EQ(ask("X", rf::joinPayload(r, 2)), 0u);
    rf::Bytes big(70 * 1024, 0);
    peers("send K " + hex(0, big));
    EXPECT_EQ(peers("ended K"), "ended K");
    EXPECT_EQ(ask("X", rf::probePayload(2)).has_value(), true);

    // The master closes its session: an answer, and the clients' connections end.
    EXPECT_EQ(ask("M2", rf::closePayload()), 0u);
    EXPECT_EQ(peers("drop M"), "dropped M");
    EXPECT_EQ(peers("ended X"), "ended X");
    (void)n2;
}

TEST_F(RelayTest, ForeignPagesAndStrangersAreNotUpgraded) {
    ASSERT_TRUE(up("relaypages"));
    Who t = signIn(port(), "teacher", "pw1");
    EXPECT_EQ(connect("A", t.cookie, "http://evil.example"), "refused A 403");
    EXPECT_EQ(connect("B", ""), "refused B 403");
    EXPECT_EQ(connect("C", "vsid=0123456789abcdef"), "refused C 403");
    EXPECT_EQ(connect("D", t.cookie, "http://127.0.0.1:" + std::to_string(port())), "open D");
    // Not an upgrade: a plain request for the relay's address.
    Answer a = rawExchange(port(), "GET /relay HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_NE(a.head.find(" 400 "), std::string::npos) << a.head;
}

TEST_F(RelayTest, ASilentPupilLeavesItsSlot) {
    ASSERT_TRUE(up("slotidle", {"--slot-idle", "1"}));
    Who t = signIn(port(), "teacher", "pw1"), o = signIn(port(), "other", "pw2"), x = signIn(port(), "third", "pw3");
    std::string n = text(port(), {"0*" + t.id + "*srv*00", "xyz5", t.cookie}).substr(5);
    ASSERT_EQ(text(port(), {"1*" + n + "*ann", "xyz5", o.cookie}).substr(0, 7), "*OKI*1*");
    ASSERT_EQ(text(port(), {"4*" + n + "*1*1", "xyz5", o.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"2*" + n + "*1*0", "xyz5", t.cookie}).substr(0, 13), "*OKI*1*0*ann$");
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_EQ(text(port(), {"2*" + n + "*1*0", "xyz5", t.cookie}).substr(0, 10), "*OKI*0*0*$");
    EXPECT_EQ(text(port(), {"1*" + n + "*bob", "xyz5", x.cookie}).substr(0, 7), "*OKI*1*");
    EXPECT_EQ(text(port(), {"4*" + n + "*1*1", "xyz5", o.cookie}), "*NO5*");  // the slot is bob's now
}
