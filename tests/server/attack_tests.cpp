// A running vantor-server under the attacks a client on this machine can make: memory, time, descriptors,
// sessions, guessing and cross-site requests. Raw sockets, so each request is exactly what an attacker sends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "raw_client.h"

namespace {

struct Attack : testing::Test {
    LiveServer server;
    bool up(const std::string& tag, std::vector<std::string> args = {}, int nofile = 0) {
        server.args = std::move(args);
        server.nofile = nofile;
        return server.start(tag) && server.createAccount("teacher", "pw1") && server.createAccount("other", "pw2") &&
               server.createAccount("third", "pw3");
    }
    int port() const { return server.port; }
};

}  // namespace

TEST_F(Attack, UnfinishedUploadsStayUnderTheMemoryCap) {
    ASSERT_TRUE(up("mem"));
    Who t = signIn(port(), "teacher", "pw1");
    ASSERT_FALSE(t.id.empty());
    // 50 uploads that each announce 60 MiB: what fits in the 256 MiB budget is read, the rest refused.
    constexpr std::size_t announced = std::size_t(60) << 20, sent = std::size_t(58) << 20;
    std::vector<int> fds;
    std::vector<std::size_t> done(50, 0);
    std::string chunk(1 << 20, 'a');
    for (int i = 0; i < 50; ++i) {
        int fd = connectTo(port());
        ASSERT_GE(fd, 0);
        std::string head = "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + t.cookie +
                           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(announced) + "\r\n\r\n";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        fds.push_back(fd);
    }
    auto until = Clock::now() + std::chrono::seconds(20);
    bool progress = true;
    while (progress && Clock::now() < until) {
        progress = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] < 0 || done[i] >= sent) continue;
            ssize_t w = ::send(fds[i], chunk.data(), std::min(chunk.size(), sent - done[i]), MSG_NOSIGNAL);
            if (w > 0) done[i] += std::size_t(w), progress = true;
            else if (w < 0 && errno != EAGAIN) ::close(fds[i]), fds[i] = -1;
            else progress = true;
        }
        if (!progress) break;
        usleep(200);
        std::size_t still = 0;
        for (std::size_t i = 0; i < fds.size(); ++i) still += fds[i] >= 0 && done[i] < sent;
        if (still == 0) break;
    }
    // Once the server has read what the sockets hold, at most four uploads of 58 MiB fit in 256 MiB: the
    // others were refused (a 413, or reset while sending).
    usleep(300000);
    std::size_t refused = 0;
    for (int& fd : fds) {
        char head[16] = {};
        ssize_t r = fd < 0 ? -1 : ::recv(fd, head, sizeof head - 1, 0);
        if (fd < 0 || r == 0 || (r < 0 && errno != EAGAIN) || std::string(head).rfind("HTTP/1.1 413", 0) == 0) ++refused;
    }
    EXPECT_GE(refused, 46u);
    long rssKiB = procField(server.pid, "VmRSS:");
    EXPECT_GT(rssKiB, 0);
    EXPECT_LT(rssKiB, (256 + 48) * 1024) << "server RSS " << rssKiB << " KiB";
    // And the others are still served.
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

TEST_F(Attack, LimitsThatAreStatedAndTrue) {
    ASSERT_TRUE(up("limits", {"--quota", "1"}));
    // A header block of 70 KiB that ends in the second read: refused, as the 64 KiB bound says.
    std::string big = "GET /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(70 << 10, 'x') + "\r\n\r\n";
    EXPECT_EQ(rawExchange(port(), big).status, 431);
    std::string fits = "GET /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(60 << 10, 'x') + "\r\n\r\n";
    EXPECT_EQ(rawExchange(port(), fits).status, 200);
    // Without a session a body past what a sign-in needs is refused from its length, before it is sent.
    EXPECT_EQ(rawExchange(port(), "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4194304\r\n\r\n").status, 413);
    // Thousands of separators: refused, quickly, before any split (a signed-in client's form, and a request
    // without a session as long as one may be).
    Who t = signIn(port(), "teacher", "pw1");
    ASSERT_FALSE(t.id.empty());
    std::string seps(4 << 20, '&');
    std::string stars = xyzcrypt::CryptString("R*" + std::string(9000, '*'));
    // The best of three tries: a busy machine may stall one exchange, a split on every separator stalls all.
    auto best = Clock::duration::max();
    for (int attempt = 0; attempt < 3 && best >= std::chrono::seconds(2); ++attempt) {
        auto t0 = Clock::now();
        Answer a = rawExchange(port(), "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + t.cookie +
                                           "\r\nContent-Length: " + std::to_string(seps.size()) + "\r\n\r\n" + seps);
        EXPECT_EQ(a.text(), "*NO7*");
        a = rawExchange(port(), "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                 std::to_string(stars.size() + 6) + "\r\n\r\ndatas=" + stars);
        EXPECT_EQ(a.text(), "*NO3*");
        best = std::min(best, Clock::now() - t0);
    }
    EXPECT_LT(best, std::chrono::seconds(2));

    // The storage quota: a 2 MiB scene does not fit in 1 MiB.
    EXPECT_EQ(text(port(), {"X*small*" + std::string(2000, 'A') + "*" + t.id, "xyz2", t.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"X*big*" + std::string(4 << 20, 'A') + "*" + t.id, "xyz2", t.cookie}), "*NO10*");

    // A share ends when its owner revokes it, and when the item is deleted.
    Who o = signIn(port(), "other", "pw2");
    std::string sid = text(port(), {"7*" + t.id + "*small", "xyz7", t.cookie}).substr(5);
    std::string token = text(port(), {"S*s*" + sid + "*r", "xyz7", t.cookie}).substr(5);
    EXPECT_EQ(text(port(), {"T*" + token, "xyz7", o.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"X*" + sid, "xyz7", o.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"V*s*" + sid, "xyz7", o.cookie}), "*NO5*");  // not the owner
    EXPECT_EQ(text(port(), {"V*s*" + sid, "xyz7", t.cookie}), "*OKI*");
    EXPECT_EQ(text(port(), {"X*" + sid, "xyz7", o.cookie}), "*NO1*");
    EXPECT_EQ(text(port(), {"T*" + token, "xyz7", o.cookie}), "*NO1*");  // the token ended too
    token = text(port(), {"S*s*" + sid + "*r", "xyz7", t.cookie}).substr(5);
    EXPECT_EQ(text(port(), {"T*" + token, "xyz7", o.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"D*small*" + t.id, "xyz2", t.cookie}), "*OKI");
    EXPECT_EQ(text(port(), {"X*small*00*" + t.id, "xyz2", t.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"X*" + sid, "xyz7", o.cookie}), "*NO1*");

    // Bad settings are errors, and a second server on the same folder refuses to start.
    std::string bin = LiveServer::binary();
    EXPECT_NE(std::system(("'" + bin + "' --port abc --data-dir '" + server.dir + "' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("'" + bin + "' --port 0 --data-dir '" + server.dir + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("'" + bin + "' --help >/dev/null").c_str()), 0);
    EXPECT_TRUE(server.alive());
}

TEST_F(Attack, WrongPasswordLoopsDelayNobodyElse) {
    ASSERT_TRUE(up("pw"));
    Who t = signIn(port(), "teacher", "pw1");
    ASSERT_FALSE(t.id.empty());
    // A missing account takes as long as a wrong password: the answer's timing tells no names.
    auto timed = [&](const std::string& name) {
        auto t0 = Clock::now();
        EXPECT_EQ(text(port(), {"u*" + name + "**nope"}), "*NO2*");
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    // Two pairs at most (under the free failures of one name and of this peer): a stalled first exchange
    // is noise, an answer without a hash is fast every time.
    double wrong = timed("other"), missing = timed("nobody");
    if (missing <= wrong / 3) wrong = timed("other"), missing = std::max(missing, timed("nobody2"));
    EXPECT_GT(missing, wrong / 3) << wrong << " ms against " << missing << " ms";

    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, other{0};
    std::mutex oddLock;
    std::string odd;  // the first answer that was not a refusal
    std::vector<std::thread> loops;
    for (int i = 0; i < 8; ++i)
        loops.emplace_back([&, i] {
            while (!stop) {
                Answer ans = call(port(), {"u*" + std::string(i % 2 ? "third" : "guess" + std::to_string(i)) + "**x"});
                std::string a = ans.text();
                if (a == "*NO2*" || a == "*NO9*") {
                    ++refused;
                } else if (ans.status == 0) {
                    // No answer within the client's 5 s: on a loaded machine the guessers queue for the
                    // hashing threads, which is the point; only what is answered must be a refusal.
                } else {
                    ++other;
                    std::lock_guard<std::mutex> g(oddLock);
                    if (odd.empty()) odd = "[" + a + "]";
                }
            }
        });
    usleep(200000);
    // The median of 21 requests: on a loaded machine single requests stall for scheduling, whereas hashing on
    // the serving thread delays every request behind the queue of eight loops (hundreds of ms each).
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        auto t0 = Clock::now();
        EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        usleep(20000);
    }
    // A loaded machine hashes slowly: the loops go on until their refusals show (or 20 s pass).
    for (auto until = Clock::now() + std::chrono::seconds(20); refused <= 8 && Clock::now() < until;) usleep(50000);
    stop = true;
    for (auto& l : loops) l.join();
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[times.size() / 2], 50.0) << "slowest " << times.back() << " ms";
    EXPECT_GT(refused.load(), 8);
    EXPECT_EQ(other.load(), 0) << odd;
    // The attempts are held back: answered at once as "too many", without a password check.
    EXPECT_EQ(text(port(), {"u*third**x"}), "*NO9*");
}

TEST_F(Attack, HalfOpenConnectionsAtTheFileLimit) {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_max < 1200) GTEST_SKIP() << "this test needs 1,200 descriptors of its own";
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    ASSERT_TRUE(up("fds", {}, 1024));
    Who t = signIn(port(), "teacher", "pw1");
    ASSERT_FALSE(t.id.empty());
    // Half-open: connected and silent. Connecting without waiting, so a full backlog costs no retries here.
    std::vector<int> idle;
    for (int i = 0; i < 1030; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        idle.push_back(fd);
    }
    usleep(500000);
    long before = cpuTicks(server.pid);
    auto t0 = Clock::now();
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));  // a dropped SYN is retried after 1 s
    // Under 20 % of one core over a quiet second; the least of three seconds, so that a burst the machine
    // caused (a late accept, a page-in) is not taken for spinning, which shows in every second.
    long used = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        usleep(1000000);
        long now = cpuTicks(server.pid);
        used = now - before;
        before = now;
        if (used < sysconf(_SC_CLK_TCK) / 5) break;
    }
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "ticks " << used;
    // The cap sits below the file limit: the oldest silent connections were closed to make room.
    int closed = 0;
    char byte;
    for (int fd : idle) closed += ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    EXPECT_GE(closed, 1030 - 1024 + 64);
    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(server.alive());
}

TEST_F(Attack, CredentialsOnlyByPostAndOnlyFromOurOwnPages) {
    ASSERT_TRUE(up("origin"));
    struct Row {
        Req r;
        int status;
        std::string answer;
    } rows[] = {
        {{"u*teacher**pw1", "xyz2", "", "127.0.0.1", "", false}, 200, "*NO5*"},  // GET sign-in
        {{"u*teacher**pw1", "xyz2", "", "evil.example:80"}, 403, ""},           // DNS rebinding
        {{"u*teacher**pw1", "xyz2", "", "127.0.0.1", "http://evil.example"}, 403, ""},
        {{"u*teacher**pw1", "xyz2", "", "127.0.0.1", "null"}, 403, ""},
        {{"u*teacher**pw1", "xyz2", "", "localhost:8080", "http://127.0.0.1:8080"}, 200, "*OKI*"},
        {{"u*teacher**pw1", "xyz2", "", ""}, 200, "*OKI*"},
    };
    for (const Row& row : rows) {
        Answer a = call(port(), row.r);
        EXPECT_EQ(a.status, row.status) << row.r.host << " " << row.r.origin;
        if (!row.answer.empty()) {
            EXPECT_EQ(a.text().substr(0, row.answer.size()), row.answer) << row.r.host;
        }
    }
}

TEST_F(Attack, ClassCodeGuessingLocksTheGroup) {
    ASSERT_TRUE(up("codes"));
    Who t = signIn(port(), "teacher", "pw1");
    ASSERT_EQ(text(port(), {"t*" + t.id + "*g:ann*ann-code", "xyz2", t.cookie}), "*OKI");
    ASSERT_EQ(text(port(), {"t*" + t.id + "*g:bob*bob-code", "xyz2", t.cookie}), "*OKI");
    std::string code = text(port(), {"e*" + t.id, "xyz2", t.cookie}).substr(5);
    auto codeSession = [&] { return call(port(), {"E*" + code}).cookie(); };
    std::string pupil = codeSession();
    // Per session: five wrong codes, then refused whatever it tries.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(text(port(), {"O*" + t.id + "*g:bob*guess" + std::to_string(i), "xyz2", pupil}), "*NO2*");
    EXPECT_EQ(text(port(), {"O*" + t.id + "*g:bob*bob-code", "xyz2", pupil}), "*NO9*");
    // Per group: new sessions do not help; ten wrong codes lock the group for every session that gave one,
    // right codes included.
    std::vector<std::string> guessers;
    for (int i = 0; i < 5; ++i) {
        guessers.push_back(codeSession());
        EXPECT_EQ(text(port(), {"O*" + t.id + "*g:bob*again" + std::to_string(i), "xyz2", guessers.back()}), "*NO2*");
    }
    EXPECT_EQ(text(port(), {"O*" + t.id + "*g:ann*ann-code", "xyz2", guessers[0]}), "*NO9*");
    // The teacher sees the lock and clears it.
    EXPECT_EQ(text(port(), {"N*" + t.id, "xyz2", t.cookie}), "*OKI*g;");
    EXPECT_EQ(text(port(), {"n*" + t.id + "*g", "xyz2", pupil}), "*NO5*");
    EXPECT_EQ(text(port(), {"n*" + t.id + "*g", "xyz2", t.cookie}), "*OKI");
    EXPECT_EQ(text(port(), {"O*" + t.id + "*g:ann*ann-code", "xyz2", guessers[0]}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"N*" + t.id, "xyz2", t.cookie}), "*OKI*");
}

TEST_F(Attack, CodeSignInFloodSignsNoTeacherOut) {
    ASSERT_TRUE(up("flood", {"--max-sessions", "50"}));
    Who t = signIn(port(), "teacher", "pw1");
    Who o = signIn(port(), "other", "pw2");
    std::string code = text(port(), {"e*" + t.id, "xyz2", t.cookie}).substr(5);
    std::string firstPupil = call(port(), {"E*" + code}).cookie();
    // Sign-ins past the 50 sessions kept (the code's allowance of a minute is more than that).
    for (int i = 0; i < 55; ++i) ASSERT_FALSE(call(port(), {"E*" + code}).cookie().empty()) << i;
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
    EXPECT_EQ(text(port(), {"R*" + o.id, "xyz2", o.cookie}), "*OKI*");
    // Code sessions made room among themselves, the least recently used first.
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", firstPupil}), "*NO3*");
}

TEST_F(Attack, MultiUserSessionsAreNotOpenToStrangers) {
    ASSERT_TRUE(up("multi"));
    Who t = signIn(port(), "teacher", "pw1"), o = signIn(port(), "other", "pw2"), x = signIn(port(), "third", "pw3");
    std::string session = text(port(), {"0*" + t.id + "*srv*00", "xyz5", t.cookie}).substr(5);
    ASSERT_EQ(text(port(), {"1*" + session + "*ann", "xyz5", o.cookie}).substr(0, 7), "*OKI*1*");
    // The slot is written by the account that joined into it, never by another.
    EXPECT_EQ(text(port(), {"4*" + session + "*1*5", "xyz5", o.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"4*" + session + "*1*6", "xyz5", x.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"3*" + session + "*1*6", "xyz5", x.cookie}), "*NO5*");
    // Signalling: the peer's holder and the master write, nobody else.
    std::string peer = text(port(), {"B*" + session, "xyz5", o.cookie}).substr(5);
    std::string p1 = std::to_string(std::stoi(peer) + 1);
    EXPECT_EQ(text(port(), {"9*" + session + "*" + p1 + "*2", "xyz5", o.cookie}), "*OKI*");
    EXPECT_EQ(text(port(), {"9*" + session + "*" + p1 + "*1", "xyz5", t.cookie}), "*OKI*");
    EXPECT_EQ(text(port(), {"9*" + session + "*" + p1 + "*2", "xyz5", x.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"8*" + session + "*" + p1 + "*3", "xyz5", x.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"C*" + session + "*" + p1, "xyz5", x.cookie}), "*NO5*");
    // The master sees who joined and drops a slot.
    EXPECT_EQ(text(port(), {"E*" + session, "xyz5", t.cookie}), "*OKI*1^ann^other");
    EXPECT_EQ(text(port(), {"E*" + session, "xyz5", o.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"D*" + session + "*1", "xyz5", o.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"D*" + session + "*1", "xyz5", t.cookie}).substr(0, 7), "*OKI*0*");
    // Sweeping session numbers: ten misses, then refused, the real number included.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(text(port(), {"1*" + std::to_string(1000 + i) + "*eve", "xyz5", x.cookie}), "*NO1*");
    EXPECT_EQ(text(port(), {"1*" + session + "*eve", "xyz5", x.cookie}), "*NO9*");
}

TEST_F(Attack, APupilsPeerIsTheOneTheMasterOpenedForItsSlot) {
    ASSERT_TRUE(up("peers"));
    Who t = signIn(port(), "teacher", "pw1"), a = signIn(port(), "other", "pw2"), b = signIn(port(), "third", "pw3");
    Who x = signIn(port(), "other", "pw2");  // the same account, another sign-in session: holds no slot
    std::string s = text(port(), {"0*" + t.id + "*$webrtc$*00", "xyz5", t.cookie}).substr(5);
    // The master's peers write their first phase before anybody joined.
    for (const char* p : {"1", "2"}) ASSERT_EQ(text(port(), {"8*" + s + "*" + p + "*1", "xyz5", t.cookie}), "*OKI*");
    ASSERT_EQ(text(port(), {"1*" + s + "*ann", "xyz5", a.cookie}).substr(0, 7), "*OKI*1*");
    ASSERT_EQ(text(port(), {"1*" + s + "*bob", "xyz5", b.cookie}).substr(0, 7), "*OKI*2*");
    EXPECT_EQ(text(port(), {"B*" + s, "xyz5", b.cookie}), "*OKI*1");
    EXPECT_EQ(text(port(), {"B*" + s, "xyz5", a.cookie}), "*OKI*0");
    EXPECT_EQ(text(port(), {"7*" + s + "*2", "xyz5", b.cookie}), "*OKI*1");  // the master's phase kept
    EXPECT_EQ(text(port(), {"8*" + s + "*2*2", "xyz5", b.cookie}), "*OKI*");
    EXPECT_EQ(text(port(), {"8*" + s + "*2*2", "xyz5", a.cookie}), "*NO5*");
    EXPECT_EQ(text(port(), {"B*" + s, "xyz5", x.cookie}), "*NO5*");  // holds no slot
}

TEST_F(Attack, SessionsSurviveARestartAndEndWhenIdle) {
    ASSERT_TRUE(up("restart", {"--session-idle", "2"}));
    Who t = signIn(port(), "teacher", "pw1");
    ASSERT_FALSE(t.id.empty());
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
    // The database keeps a hash of the cookie, never the cookie.
    std::ifstream db(server.dir + "/vantor.db", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find(t.cookie.substr(5)), std::string::npos);
    usleep(2300000);
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*NO3*");
    // Signing out ends a session across restarts too.
    Who u = signIn(port(), "teacher", "pw1");
    EXPECT_EQ(text(port(), {"Y*" + u.id, "xyz2", u.cookie}), "*OKI*");
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(text(port(), {"R*" + u.id, "xyz2", u.cookie}), "*NO3*");
}

TEST_F(Attack, ATrickleDoesNotKeepAConnection) {
    ASSERT_TRUE(up("trickle", {"--progress-window", "1"}));
    Who t = signIn(port(), "teacher", "pw1");  // a body this long needs a session
    ASSERT_FALSE(t.id.empty());
    int fd = connectTo(port());
    ASSERT_GE(fd, 0);
    std::string head = "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + t.cookie + "\r\nContent-Length: 100000\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // A byte every 100 ms: the connection is active all the time, but moves far less than a window needs.
    auto t0 = Clock::now();
    bool dropped = false;
    while (!dropped && Clock::now() - t0 < std::chrono::seconds(10)) {
        dropped = ::send(fd, "a", 1, MSG_NOSIGNAL) < 0;
        char b;
        ssize_t r = ::recv(fd, &b, 1, MSG_DONTWAIT);
        dropped = dropped || r == 0 || (r < 0 && errno != EAGAIN);
        usleep(100000);
    }
    ::close(fd);
    EXPECT_TRUE(dropped);
    // A 1 s window drops it after about 2 s; the bound leaves room for a loaded machine, and the trickle
    // itself would take hours to finish the body.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(8));
}
