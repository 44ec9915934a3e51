// The limits of vantor-server fall on the client that runs into them: one row per way an attacker on this
// machine could use a shared limit to shut everybody else out. Each row runs the attack against a real
// server (bounded in count and time) and checks what must still hold for the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <zlib.h>

#include "raw_client.h"
#include "storage/landscodec.h"
#include "storage/stringcompressor.h"

namespace {

struct Fairness : testing::Test {
    LiveServer server;
    bool up(const std::string& tag, std::vector<std::string> args = {},
            std::vector<std::string> accounts = {"teacher", "other", "third", "fourth", "dave"}) {
        server.args = std::move(args);
        if (!server.start(tag)) return false;
        for (const auto& a : accounts)
            if (!server.createAccount(a, a + "-pw")) return false;
        return true;
    }
    int port() const { return server.port; }
    Who in(const std::string& name) { return signIn(port(), name, name + "-pw"); }
    // A connection-code session of the teacher's account (a pupil's computer).
    std::string codeSession(const std::string& code) { return call(port(), {"E*" + code}).cookie(); }
};

// A raw Deflate stream of n zero bytes, made a megabyte at a time.
eng::Bytes deflateZeros(std::size_t n) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> zeros(1 << 20, 0), out(1 << 16);
    eng::Bytes packed;
    for (std::size_t done = 0; done <= n;) {
        const std::size_t now = std::min(zeros.size(), n - done);
        z.next_in = zeros.data();
        z.avail_in = uInt(now);
        done += now;
        const int flush = done == n ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return packed;
}

std::string hexOf(std::size_t bytes) { return std::string(bytes * 2, 'A'); }

// A request whose headers announce `length` body bytes and that sends `held` bytes in all (headers
// included), left open.
int unfinishedUpload(int port, const std::string& cookie, std::size_t length, std::size_t held) {
    int fd = connectLoopback(port);
    if (fd < 0) return -1;
    std::string head = "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                       (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n") +
                       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(length) +
                       "\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::size_t sent = held > head.size() ? held - head.size() : 0;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string chunk(1 << 20, 'a');
    std::size_t done = 0;
    for (auto until = Clock::now() + std::chrono::seconds(5); done < sent && Clock::now() < until;) {
        ssize_t w = ::send(fd, chunk.data(), std::min(chunk.size(), sent - done), MSG_NOSIGNAL);
        if (w > 0) done += std::size_t(w);
        else if (w < 0 && errno != EAGAIN) break;
        else usleep(500);
    }
    return fd;
}

// Whether the server answered (or closed) a connection within ms.
int answerStatus(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return 0;
    char head[16] = {};
    ssize_t r = ::recv(fd, head, sizeof head - 1, 0);
    if (r <= 0) return -1;
    return std::string(head).rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(head + 9) : -1;
}

}  // namespace

// Mistyped (or swept) multi-user session numbers stop the one who types them, never a live session.
TEST_F(Fairness, UnknownSessionNumbersStopNoLiveSession) {
    ASSERT_TRUE(up("join"));
    Who t = in("teacher");
    std::string session = text(port(), {"0*" + t.id + "*srv*00", "xyz5", t.cookie}).substr(5);
    ASSERT_FALSE(session.empty());
    std::string code = text(port(), {"e*" + t.id, "xyz2", t.cookie}).substr(5);
    std::string pupil = codeSession(code);
    ASSERT_FALSE(pupil.empty());
    auto miss = [&](const std::string& cookie, int i) {
        return text(port(), {"1*" + std::to_string(900000 + i) + "*eve", "xyz5", cookie});
    };
    // A pupil (on the teacher's account) mistypes ten numbers: the pupil is held back, the master is not.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(miss(pupil, i), "*NO1*") << i;
    EXPECT_EQ(miss(pupil, 10), "*NO9*");
    EXPECT_EQ(text(port(), {"2*" + session + "*1*relay", "xyz5", t.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"5*" + session + "*1", "xyz5", t.cookie}), "*NO1*");  // no slot yet: not "too many"
    // Three accounts sweep ten numbers each: this address is held back for numbers nobody here holds...
    for (const char* name : {"other", "third", "fourth"}) {
        Who w = in(name);
        for (int i = 0; i < 10; ++i) miss(w.cookie, 100 * i + int(name[0]));
    }
    Who d = in("dave");
    EXPECT_EQ(miss(d.cookie, 77), "*NO9*");
    // ...while every session someone holds goes on: the teacher's, and a new one of an account that took no part.
    EXPECT_EQ(text(port(), {"2*" + session + "*1*relay", "xyz5", t.cookie}).substr(0, 5), "*OKI*");
    std::string own = text(port(), {"0*" + d.id + "*srv*00", "xyz5", d.cookie}).substr(5);
    EXPECT_EQ(text(port(), {"2*" + own + "*1*relay", "xyz5", d.cookie}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"E*" + own, "xyz5", d.cookie}), "*OKI*");
}

// One client cannot keep the memory budget full for the others.
TEST_F(Fairness, OneClientDoesNotHoldTheMemoryBudget) {
    ASSERT_TRUE(up("budget", {"--max-memory", "64"}));
    Who t = in("teacher"), o = in("other");
    ASSERT_FALSE(t.id.empty());
    // A body without a session is refused from its length, before any of it is sent.
    int big = unfinishedUpload(port(), "", std::size_t(44) << 20, 0);
    EXPECT_EQ(answerStatus(big, 3000), 413);
    ::close(big);
    const std::string small = "X*note*" + hexOf(100) + "*" + t.id;  // about 300 bytes on the wire
    for (const std::string& attacker : {std::string(), o.cookie}) {
        // Four unfinished 16 MiB uploads fill the 64 MiB budget to its last 64 bytes; any that is closed
        // comes back at once.
        const std::size_t fill[] = {(16 << 20) - 1, (16 << 20) - 1, (16 << 20) - 1, (16 << 20) - 61};
        std::vector<int> held;
        for (std::size_t n : fill) held.push_back(unfinishedUpload(port(), attacker, 16 << 20, n));
        int served = 0, tries = 0;
        for (; tries < 20; ++tries) {
            for (std::size_t i = 0; i < held.size(); ++i)
                if (held[i] < 0 || answerStatus(held[i], 0) != 0)
                    ::close(held[i]), held[i] = unfinishedUpload(port(), attacker, 16 << 20, fill[i]);
            Answer a = call(port(), {small, "xyz2", t.cookie});
            served += a.status == 200 && a.text().rfind("*OKI*", 0) == 0;
            usleep(100000);
        }
        for (int fd : held)
            if (fd >= 0) ::close(fd);
        EXPECT_GE(served, 19) << "of " << tries << (attacker.empty() ? " (unsigned attacker)" : " (signed-in attacker)");
    }
    EXPECT_TRUE(server.alive());
}

TEST_F(Fairness, ABodyOverTheLimitIsRefusedFromItsLength) {
    ASSERT_TRUE(up("bodylimit", {"--max-body", "1", "--max-memory", "8"}, {"teacher"}));
    Who t = in("teacher");
    ASSERT_FALSE(t.id.empty());
    // Only the headers are sent: the answer cannot have come from the service, which needs the body.
    int fd = unfinishedUpload(port(), t.cookie, 4096, 0);
    EXPECT_EQ(answerStatus(fd, 3000), 413);
    ::close(fd);
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
}

// Missing names from rotating source addresses hold no password check and no lock of anyone else.
TEST_F(Fairness, MissingNamesFromManySourcesLeaveSignInOpen) {
    ASSERT_TRUE(up("signin"));
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> loops;
    for (int i = 0; i < 24; ++i)
        loops.emplace_back([&, i] {
            for (int k = 0; !stop && k < 2000; ++k) {
                Req r("u*nobody" + std::to_string(i) + "_" + std::to_string(k) + "**x");
                r.source = "127." + std::to_string(1 + i) + "." + std::to_string(k % 250) + "." + std::to_string(1 + k % 200);
                call(port(), r);
                ++sent;
            }
        });
    for (auto until = Clock::now() + std::chrono::seconds(10); sent < 400 && Clock::now() < until;) usleep(50000);
    int ok = 0;
    double slowest = 0;
    for (int k = 0; k < 5; ++k) {
        Req r("u*teacher**teacher-pw");
        r.source = "127.200.0." + std::to_string(10 + k);
        auto t0 = Clock::now();
        ok += call(port(), r).text().rfind("*OKI*", 0) == 0;
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - t0).count());
        usleep(200000);
    }
    stop = true;
    for (auto& l : loops) l.join();
    EXPECT_EQ(ok, 5) << "after " << sent << " missing names";
    EXPECT_LT(slowest, 2.0);
}

// A flood of connection-code sign-ins is held back and ends pupils who never signed in first.
TEST_F(Fairness, ACodeSignInFloodKeepsSignedInPupils) {
    ASSERT_TRUE(up("codeflood", {"--max-sessions", "20"}, {"teacher"}));
    Who t = in("teacher");
    ASSERT_EQ(text(port(), {"t*" + t.id + "*g:ann*ann-code", "xyz2", t.cookie}), "*OKI");
    std::string code = text(port(), {"e*" + t.id, "xyz2", t.cookie}).substr(5);
    std::string ann = codeSession(code);
    ASSERT_EQ(text(port(), {"O*" + t.id + "*g:ann*ann-code", "xyz2", ann}).substr(0, 5), "*OKI*");
    int signedIn = 0, held = 0;
    for (int i = 0; i < 200; ++i) {
        std::string a = call(port(), {"E*" + code}).text();
        signedIn += a.rfind("*OKI*", 0) == 0;
        held += a == "*NO9*";
    }
    EXPECT_GT(held, 0) << signedIn << " sign-ins went through";
    EXPECT_GE(signedIn, 20);  // a class's worth, and more than the sessions kept
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", ann}), "*OKI*");
    EXPECT_EQ(text(port(), {"R*" + t.id, "xyz2", t.cookie}), "*OKI*");
}

// Wrong class codes lock out whoever guesses, never the classmates.
TEST_F(Fairness, WrongClassCodesLockNoClassmate) {
    ASSERT_TRUE(up("groups", {}, {"teacher"}));
    Who t = in("teacher");
    for (const char* p : {"g:ann*ann-code", "g:bob*bob-code", "h:cat*cat-code"})
        ASSERT_EQ(text(port(), {"t*" + t.id + "*" + p, "xyz2", t.cookie}), "*OKI");
    std::string code = text(port(), {"e*" + t.id, "xyz2", t.cookie}).substr(5);
    // Twenty wrong codes over two groups, a new code session for each.
    std::vector<std::string> guessers;
    for (int i = 0; i < 20; ++i) {
        guessers.push_back(codeSession(code));
        std::string who = i % 2 ? "h:cat" : (i % 4 ? "g:bob" : "g:nobody");
        EXPECT_NE(text(port(), {"O*" + t.id + "*" + who + "*guess" + std::to_string(i), "xyz2", guessers.back()})
                      .substr(0, 5),
                  "*OKI*");
    }
    // The classmates' right codes still sign them in.
    EXPECT_EQ(text(port(), {"O*" + t.id + "*g:ann*ann-code", "xyz2", codeSession(code)}).substr(0, 5), "*OKI*");
    EXPECT_EQ(text(port(), {"O*" + t.id + "*h:cat*cat-code", "xyz2", codeSession(code)}).substr(0, 5), "*OKI*");
    // The guessers stay locked out, the right code included, and the teacher sees the locks.
    EXPECT_EQ(text(port(), {"O*" + t.id + "*g:bob*bob-code", "xyz2", guessers[2]}), "*NO9*");
    EXPECT_EQ(text(port(), {"N*" + t.id, "xyz2", t.cookie}), "*OKI*g;h;");
}

// Importing a shared scene counts against the importer's quota like any save.
TEST_F(Fairness, ImportingASharedSceneKeepsTheQuota) {
    ASSERT_TRUE(up("quota", {"--quota", "1"}, {"teacher", "other"}));
    Who t = in("teacher"), o = in("other");
    ASSERT_EQ(text(port(), {"X*big*" + hexOf(700 << 10) + "*" + t.id, "xyz2", t.cookie}).substr(0, 5), "*OKI*");
    ASSERT_EQ(text(port(), {"X*mine*" + hexOf(700 << 10) + "*" + o.id, "xyz2", o.cookie}).substr(0, 5), "*OKI*");
    std::string sid = text(port(), {"7*" + t.id + "*big", "xyz7", t.cookie}).substr(5);
    std::string token = text(port(), {"S*s*" + sid + "*r", "xyz7", t.cookie}).substr(5);
    EXPECT_EQ(text(port(), {"2*" + o.id + "*" + token, "xyz2", o.cookie}), "*NO10*");
    EXPECT_EQ(text(port(), {"R*" + o.id, "xyz2", o.cookie}).find("big%"), std::string::npos);
    // Within the quota the import goes through.
    ASSERT_EQ(text(port(), {"D*mine*" + o.id, "xyz2", o.cookie}), "*OKI");
    EXPECT_EQ(text(port(), {"2*" + o.id + "*" + token, "xyz2", o.cookie}), "*OKI*");
    EXPECT_NE(text(port(), {"R*" + o.id, "xyz2", o.cookie}).find("big%"), std::string::npos);
}

// Global device packages that the simulator could not read are refused at import, the store unchanged.
TEST_F(Fairness, GlobalImportRefusesWhatDoesNotRead) {
    ASSERT_TRUE(up("import", {}, {"teacher"}));
    server.stop();  // the import runs offline
    landscodec::streamrecord rec;
    rec.haslist = true;
    rec.objects.push_back({});
    rec.objects.back().internalname = "car";
    const eng::Bytes stream = landscodec::encodestream(rec);
    auto hex = [](const eng::Bytes& b) { return xyzcrypt::toHex(b); };
    auto package = [](const std::string& name, const std::string& category, const std::string& data) {
        return "vantor-global-device 1\nname " + name + "\ncategory " + category + "\nicon \ndata " + data + "\n";
    };
    auto import = [&](const std::string& body, std::string& out) {
        std::string file = server.dir + "/pkg.txt";
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        std::string cmd = "'" + LiveServer::binary() + "' --data-dir '" + server.dir + "' --import-global '" + file + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        out.clear();
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        return WEXITSTATUS(pclose(p));
    };
    std::string out;
    ASSERT_EQ(import(package("Car", "Robots", hex(StringCompressor::Compress(stream))), out), 0) << out;

    const eng::Bytes bomb = deflateZeros(std::size_t(1) << 30);
    eng::Bytes badTrailer = stream;
    for (char ch : std::string("\x10\0\0\0", 4)) badTrailer.push_back(std::uint8_t(ch));
    for (char ch : std::string("\0VBLKv1\0", 8)) badTrailer.push_back(std::uint8_t(ch));
    eng::Bytes notStream(stream.begin(), stream.begin() + std::ptrdiff_t(stream.size() / 2));
    std::string good = package("Bad", "Robots", hex(StringCompressor::Compress(stream)));
    struct Row {
        const char* what;
        std::string body;
    } rows[] = {
        {"a Deflate bomb", package("Bad", "Robots", hex(bomb))},
        {"garbage for Deflate", package("Bad", "Robots", "0123456789ABCDEF0123456789ABCDEF")},
        {"a stream cut short", package("Bad", "Robots", hex(StringCompressor::Compress(notStream)))},
        {"a block trailer longer than the stream", package("Bad", "Robots", hex(StringCompressor::Compress(badTrailer)))},
        {"a package cut mid-line", good.substr(0, good.size() - 7)},
        {"invalid UTF-8 in the name", package("Bad\xC3(", "Robots", hex(StringCompressor::Compress(stream)))},
        {"invalid UTF-8 in the category", package("Bad", "Rob\xFFots", hex(StringCompressor::Compress(stream)))},
        {"the global account's name", package("#global", "Robots", hex(StringCompressor::Compress(stream)))},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(import(r.body, out), 1) << r.what << ": " << out;
        EXPECT_NE(out.find("pkg.txt: "), std::string::npos) << r.what << ": " << out;
    }
    ASSERT_TRUE(server.launch());
    Who t = in("teacher");
    std::string list = text(port(), {"b*" + t.id, "xyz2", t.cookie});
    EXPECT_NE(list.find("Car%"), std::string::npos) << list;
    EXPECT_EQ(list.find("Bad"), std::string::npos) << list;
    EXPECT_EQ(list.find("#global%"), std::string::npos) << list;
}

namespace {

// Runs a program through vantor-python; its console and error lines.
std::string runPython(const std::string& dir, const std::string& program) {
    std::string file = dir + "/program.py";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs(program.c_str(), f);
    std::fclose(f);
    std::string cmd = "'" + std::string(VANTOR_BINARY_DIR) + "/bin/vantor-python' '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

}  // namespace

// A program's texts and lists: split() splits (or stops at the memory budget), and doubling a list says that
// adding lists makes a text.
TEST(PythonTexts, SplitAndListAdditionAreWhatTheyClaim) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/vantor_pytexts_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    EXPECT_EQ(runPython(dir, "print(len(' a  b\tc  '.split()))\nprint('x y'.split())\nprint(len(''.split()))\n"),
              "3\n['x', 'y']\n0\n");
    std::string big = runPython(dir, "a = ('ab ' * 20000000).split()\nprint(len(a))\n");
    EXPECT_TRUE(big == "20000000\n" || big.find("MiB it may use") != std::string::npos) << big;
    std::string doubled = runPython(dir, "a = [1, 2]\nwhile True:\n    a = a + a\n");
    EXPECT_NE(doubled.find("text too long"), std::string::npos) << doubled;
    EXPECT_NE(doubled.find("list"), std::string::npos) << doubled;
    std::filesystem::remove_all(dir);
}
