// Requests per second and latency of a running vantor-server under 50 concurrent clients, each sending
// signed-in list requests one after another (a new connection each, as the client does).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "server_fixture.h"
#include "storage/framing.h"
#include "storage/scrambler.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string post(int port, const std::string& text, const std::string& cookie) {
    int fd = connectLoopback(port);
    if (fd < 0) return "";
    std::string body = "datas=" + xyzcrypt::CryptString(text);
    std::string req = "POST /xyz/xyz2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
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

void BM_ServerListRequests50Clients(benchmark::State& state) {
    LiveServer server;
    if (!server.start("bench") || !server.createAccount("teacher", "pw")) {
        state.SkipWithError("vantor-server did not start");
        return;
    }
    std::string answer = post(server.port, "u*teacher**pw", "");
    auto c = answer.find("Set-Cookie: ");
    std::string cookie = c == std::string::npos ? "" : answer.substr(c + 12, answer.find(';', c) - c - 12);
    std::string body = answer.substr(answer.find("\r\n\r\n") + 4), text;
    xyzframe::unframe(body, text);
    std::string id = text.substr(5, text.find('*', 5) - 5);
    for (int i = 0; i < 20; ++i) post(server.port, "X*scene " + std::to_string(i) + "*00*" + id, cookie);

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::vector<double>> lat(50);
        std::vector<std::thread> clients;
        auto t0 = Clock::now();
        for (int k = 0; k < 50; ++k)
            clients.emplace_back([&, k] {
                while (!stop) {
                    auto a = Clock::now();
                    std::string r = post(server.port, "R*" + id, cookie);
                    if (r.find("*OKI*") == std::string::npos) continue;
                    lat[std::size_t(k)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stop = true;
        for (auto& t : clients) t.join();
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::vector<double> all;
        for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        state.SetIterationTime(seconds);
        double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["req_per_s"] = double(all.size()) / seconds;
        state.counters["p99_ms"] = p99;
        std::printf("server: %.0f requests/s, p99 %.1f ms (50 clients)\n", double(all.size()) / seconds, p99);
    }
}
BENCHMARK(BM_ServerListRequests50Clients)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
