// Requests per second and latency of a running vantor-server under 50 concurrent clients, each sending
// signed-in list requests one after another (a new connection each, as the client does), alone and while
// attackers run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "server_fixture.h"
#include "storage/framing.h"
#include "storage/scrambler.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends one request on its own connection and returns the raw answer, headers included, or an
// empty string if the connection fails. It reads until the server closes or the socket fails, so
// the time a caller measures includes connecting and closing.
std::string post(int port, const std::string& text, const std::string& cookie, const std::string& script = "xyz2") {
    int fd = connectLoopback(port);
    if (fd < 0) return "";
    // The length header counts the scrambled body, so the body has to be complete before the
    // request is put together.
    std::string body = "datas=" + xyzcrypt::CryptString(text);
    std::string req = "POST /xyz/" + script + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                      "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string all;
    char buf[16384];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, std::size_t(n));
    ::close(fd);
    return all;
}

struct Load {
    // Both stay 0 when no request succeeded; p99 is in milliseconds.
    double perSecond = 0, p99 = 0;
};

// 50 clients sending signed-in list requests for `seconds`.
Load measure(int port, const std::string& id, const std::string& cookie, double seconds) {
    std::atomic<bool> stop{false};
    // One list per client, all created before the threads start. Each thread appends only to its
    // own, so no lock is needed, and the lists are merged after the joins.
    std::vector<std::vector<double>> lat(50);
    std::vector<std::thread> clients;
    auto t0 = Clock::now();
    for (int k = 0; k < 50; ++k)
        clients.emplace_back([&, k] {
            // A client sends its next request only after the last one is answered, so a slower
            // server also receives fewer requests.
            while (!stop) {
                auto a = Clock::now();
                std::string r = post(port, "R*" + id, cookie);
                // An answer without the success mark adds neither a count nor a latency, and the
                // client tries again at once. Both results therefore describe successful requests
                // only.
                if (r.find("*OKI*") == std::string::npos) continue;
                lat[std::size_t(k)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : clients) t.join();
    // Taken after the joins, because requests still under way when stop was set are counted as
    // well and their time belongs in the divisor.
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // With 1000 samples the index is 990, the 991st smallest latency. The empty case is tested
    // first, as size() - 1 would wrap around.
    return {double(all.size()) / elapsed, all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)]};
}

struct Signed {
    std::string cookie, id;
};
// Signs in and takes the two things later requests need from the raw answer: the cookie from the
// headers and the id from the unframed body.
Signed signIn(int port, const std::string& name, const std::string& pw) {
    std::string answer = post(port, "u*" + name + "**" + pw, "");
    auto c = answer.find("Set-Cookie: ");
    Signed s;
    // Keeps the name=value pair and drops the attributes after it. For "Set-Cookie: k=7; Path=/"
    // the value starts at 12 and the semicolon is at 15, so three characters remain: "k=7".
    s.cookie = c == std::string::npos ? "" : answer.substr(c + 12, answer.find(';', c) - c - 12);
    std::string body = answer.substr(answer.find("\r\n\r\n") + 4), text;
    xyzframe::unframe(body, text);
    // Skips a five-character status such as "*OKI*" and reads up to the next star: "*OKI*17*x"
    // gives "17". If no star follows, the rest of the text is taken.
    s.id = text.substr(5, text.find('*', 5) - 5);
    return s;
}

void BM_ServerListRequests50Clients(benchmark::State& state) {
    LiveServer server;
    if (!server.start("bench") || !server.createAccount("teacher", "pw")) {
        state.SkipWithError("vantor-server did not start");
        return;
    }
    Signed t = signIn(server.port, "teacher", "pw");
    // Stores twenty small scenes before the timing, so the list requests have entries to return.
    for (int i = 0; i < 20; ++i) post(server.port, "X*scene " + std::to_string(i) + "*00*" + t.id, t.cookie);

    for (auto _ : state) {
        auto t0 = Clock::now();
        Load l = measure(server.port, t.id, t.cookie, 2);
        // The wall time is reported by hand because the work happens in the client threads while
        // this one mostly sleeps.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["req_per_s"] = l.perSecond;
        state.counters["p99_ms"] = l.p99;
        std::printf("server: %.0f requests/s, p99 %.1f ms (50 clients)\n", l.perSecond, l.p99);
    }
}
BENCHMARK(BM_ServerListRequests50Clients)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same 50 clients while one attacker of each kind runs: mistyped session numbers, unfinished uploads
// holding the memory budget, missing names from rotating sources, code sign-ins and wrong class codes.
// The counters are the ratios to the same load without attackers.
void BM_ServerUnderAttackers(benchmark::State& state) {
    LiveServer server;
    server.args = {"--max-memory", "64"};
    // The second account gives the attackers a valid session of their own, apart from the
    // teacher's that is being measured.
    if (!server.start("bench_attack") || !server.createAccount("teacher", "pw") || !server.createAccount("eve", "pw2")) {
        state.SkipWithError("vantor-server did not start");
        return;
    }
    const int port = server.port;
    Signed t = signIn(port, "teacher", "pw"), eve = signIn(port, "eve", "pw2");
    for (int i = 0; i < 20; ++i) post(port, "X*scene " + std::to_string(i) + "*00*" + t.id, t.cookie);
    post(port, "t*" + t.id + "*g:ann*ann-code", t.cookie);
    std::string code = post(port, "e*" + t.id, t.cookie), codeText;
    xyzframe::unframe(code.substr(code.find("\r\n\r\n") + 4), codeText);
    // Drops the same five-character status as signIn; the remainder is what the code sign-ins send
    // back.
    codeText = codeText.substr(5);

    for (auto _ : state) {
        auto t0 = Clock::now();
        // The baseline is taken against the same server just before the attackers start, so both
        // loads meet the same stored data.
        Load quiet = measure(port, t.id, t.cookie, 2);
        // Ends the attackers only; measure has its own flag for its clients.
        std::atomic<bool> stop{false};
        std::vector<std::thread> attackers;
        const int only = int(state.range(0));  // one kind, or every kind at once (-1)
        // A kind that is not selected never gets a thread. The loops capture locals by reference,
        // so all of them must be joined before this iteration ends.
        auto attack = [&](int kind, std::function<void()> loop) {
            if (only < 0 || only == kind) attackers.emplace_back(std::move(loop));
        };
        attack(0, [&] {  // session numbers nobody holds
            // The number rises with every request, so no guess is repeated within a run.
            for (int i = 0; !stop; ++i) post(port, "1*" + std::to_string(500000 + i) + "*eve", eve.cookie, "xyz5");
        });
        attack(1, [&] {  // four unfinished 16 MiB uploads, refreshed as they are closed
            // -1 marks a free slot to be filled on the next pass.
            std::vector<int> held(4, -1);
            std::string chunk(1 << 20, 'a');
            while (!stop) {
                for (int& fd : held) {
                    char b;
                    // A non-blocking read that returns 0 means the server closed the connection,
                    // which frees the slot. An open connection with nothing to read returns -1 and
                    // stays held.
                    if (fd >= 0 && ::recv(fd, &b, 1, MSG_DONTWAIT) == 0) ::close(fd), fd = -1;
                    if (fd >= 0) continue;
                    fd = connectLoopback(port);
                    if (fd < 0) continue;
                    std::string head = "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + eve.cookie +
                                       "\r\nContent-Length: " + std::to_string(16 << 20) + "\r\n\r\n";
                    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    // At most 15 of the 16 MiB announced are sent, so the upload can never
                    // complete. Non-blocking sends may deliver less, but they keep a full socket
                    // from stalling the loop and hiding stop.
                    for (int k = 0; k < 15; ++k) ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (int fd : held)
                if (fd >= 0) ::close(fd);
        });
        attack(2, [&] {  // missing names
            for (int i = 0; !stop; ++i) post(port, "u*nobody" + std::to_string(i) + "**x", "");
        });
        attack(3, [&] {  // code sign-ins, each trying a wrong class code
            // Each round signs in afresh and uses the new cookie for one wrong code, so the
            // attempts are spread over many sessions. An answer without a cookie starts the next
            // round at once.
            while (!stop) {
                std::string a = post(port, "E*" + codeText, "");
                auto c = a.find("Set-Cookie: ");
                if (c == std::string::npos) continue;
                std::string pupil = a.substr(c + 12, a.find(';', c) - c - 12);
                post(port, "O*" + t.id + "*g:ann*wrong", pupil);
            }
        });
        // Gives the attackers time to get going and the uploads time to be held before the
        // measurement begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Load attacked = measure(port, t.id, t.cookie, 2);
        stop = true;
        // Joined only after the attacked load is measured, so the pressure lasts through all of
        // it.
        for (auto& a : attackers) a.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["req_per_s_ratio"] = quiet.perSecond > 0 ? attacked.perSecond / quiet.perSecond : 0;
        // A p99 going from 4 ms to 6 ms gives 1.5. For latency higher is worse, while for the
        // request ratio lower is worse; 0 means there was no baseline.
        state.counters["p99_ratio"] = quiet.p99 > 0 ? attacked.p99 / quiet.p99 : 0;
        // The order must match the numbers passed to attack, since the selected kind is the index;
        // -1 is handled before the lookup.
        static const char* kinds[] = {"session numbers", "unfinished uploads", "missing names", "code sign-ins"};
        std::printf("server: %.0f -> %.0f requests/s, p99 %.1f -> %.1f ms under %s (p99 ratio %.2f, goal <= 1.5)\n",
                    quiet.perSecond, attacked.perSecond, quiet.p99, attacked.p99, only < 0 ? "every attacker" : kinds[only],
                    quiet.p99 > 0 ? attacked.p99 / quiet.p99 : 0);
    }
}
// Five runs, each with its own server: -1 for all attackers together, then 0 to 3 for each kind
// alone, which shows which one costs the most.
BENCHMARK(BM_ServerUnderAttackers)->DenseRange(-1, 3)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
