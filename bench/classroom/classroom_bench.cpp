// A multi-user session through the service's relay, in real time: a master sends the data frames of nine
// devices at its frame rate, 1 or 8 pupils receive them, replay them by the session's due rule at their
// 20 ms physics steps and send their keys while idle. The HTTP server and the relay run on their own threads
// as in vantor-server; the master's and the pupils' transports are the app's own (`remote`).
// Counters, as ratios of the master's 50 ms frame budget unless said:
//   transport_p99      send to arrival in the pupil's transport (goal <= 0.1)
//   replay_p99         send to the pupil's replay of the frame (goal <= 1.0)
//   bytes_ratio        bytes a pupil receives per second (WebSocket messages and their headers) over the
//                      budget of one frame's payload 20 times a second (goal <= 1.05)
//   idle_keys_per_s    key frames per pupil per second with no key pressed (goal <= 1)
//   goals_met          1 when all four hold; load is the machine's one-minute load average
// Each case runs 10 s, three times (the median row is the one to read on a shared machine).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "classroom/session/sessionrules.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "server/httpserver.h"
#include "server/relay.h"
#include "server/relaygrants.h"

namespace rf = remoteframes;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kFrameBudget = 50;   // remoterefresfrate
constexpr std::int32_t kStep = 20;          // the physics step
constexpr std::int32_t kReplayDelay = 20;   // remoteclientdeltatime
constexpr std::int32_t kKeyDelay = 1000;    // networkkeyframedelay
constexpr int kSystems = 9;                 // eight pupils' devices and the teacher's
constexpr int kRecord = 4 + 6 * 28;         // a device: its length, then six poses

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * q))];
}

std::size_t wireBytes(std::size_t message) { return message + (message < 126 ? 2 : message < 65536 ? 4 : 10); }

// vantor-server's HTTP server and relay on loopback; the sign-in session is the cookie's value as it stands.
struct RelayHost {
    vsrv::RelayGrants grants;
    vsrv::Relay relay{grants};
    vsrv::HttpServer http{[](const vsrv::HttpRequest&) { return std::optional<vsrv::HttpResponse>(vsrv::HttpResponse{404}); }};
    std::thread thread;
    int port = -1;
    RelayHost() {
        http.setUpgrade([this](const vsrv::HttpRequest& r, int fd) {
            if (r.path != "/relay") return -1;
            std::string sid = r.header("cookie").value_or("");
            if (sid.rfind("vsid=", 0) == 0) sid = sid.substr(5);
            return relay.adopt(fd, r, sid, true) ? 0 : 503;
        });
        port = http.listen(0);
        relay.start();
        thread = std::thread([this] { http.run(); });
    }
    ~RelayHost() {
        http.stop();
        thread.join();
        relay.stop();
    }
};

std::int32_t tick(Clock::time_point t0) { return std::int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()); }

template <class Pred>
bool pollUntil(std::vector<remote*> rs, Pred done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > end) return false;
        for (remote* r : rs) r->poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

struct Pupil {
    remote link;
    std::int32_t offset = 0, first = 0, lastKeys = 0;
    bool firstKnown = false;
    std::size_t held = 0;       // frames in the transport at the last look
    std::size_t bytes = 0;
};

void BM_RelayFanOut(benchmark::State& state) {
    const int pupils = int(state.range(0));
    const int record = int(state.range(1));
    const double seconds = 10;
    eng::Log::setPrintLevel(eng::LogLevel::Warning);
    for (auto _ : state) {
        RelayHost host;
        if (host.port < 0) return state.SkipWithError("no port");
        const std::string address = "127.0.0.1:" + std::to_string(host.port) + "/relay";
        host.grants.addMaster("master");
        remote master;
        master.handshakeheaders = {"Cookie: vsid=master"};
        master.connect(address);
        if (!pollUntil({&master}, [&] { return master.connected; })) return state.SkipWithError("master not connected");
        master.opensession(pupils);
        if (!pollUntil({&master}, [&] { return !master.sessionopening; }) || !master.sessionopened)
            return state.SkipWithError("session not opened");
        const std::uint32_t relayId = master.wssessionid;
        host.grants.bind(relayId, 1);
        std::vector<std::unique_ptr<Pupil>> ps;
        std::vector<remote*> all{&master};
        for (int k = 1; k <= pupils; ++k) {
            host.grants.setHolder(1, k, "pupil" + std::to_string(k));
            auto p = std::make_unique<Pupil>();
            p->link.handshakeheaders = {"Cookie: vsid=pupil" + std::to_string(k)};
            p->link.connect(address);
            all.push_back(&p->link);
            ps.push_back(std::move(p));
        }
        if (!pollUntil(all, [&] { return std::all_of(ps.begin(), ps.end(), [](auto& p) { return p->link.connected; }); }))
            return state.SkipWithError("pupils not connected");
        for (int k = 1; k <= pupils; ++k) ps[std::size_t(k - 1)]->link.openclientsession(std::to_string(k), std::to_string(relayId));
        if (!pollUntil(all, [&] { return std::all_of(ps.begin(), ps.end(), [](auto& p) { return !p->link.clientsessionopening; }); }) ||
            !std::all_of(ps.begin(), ps.end(), [](auto& p) { return p->link.clientsessionopened; }))
            return state.SkipWithError("pupils not joined");

        // The session: every 20 ms a step of each side; between steps the transports are polled often, so an
        // arrival is seen when it happens.
        const auto t0 = Clock::now();
        std::map<std::int32_t, Clock::time_point> sent;  // by stamp
        std::vector<double> transport, replayed;
        const std::int32_t start = tick(t0);
        std::int32_t masterLast = start, masterOffset = start;
        for (auto& p : ps) p->offset = p->lastKeys = start;
        const std::uint64_t keysBefore = master.framesreceived;
        std::size_t payloadBytes = 0;
        const rf::Bytes device(std::size_t(record), 0x5a);
        std::int32_t next = start;
        while (tick(t0) - start < std::int32_t(seconds * 1000)) {
            while (tick(t0) < next) {
                for (remote* r : all) r->poll();
                for (auto& p : ps) {
                    // Newly arrived frames, by their stamps.
                    for (std::size_t i = p->held; i < p->link.frames.size(); ++i) {
                        auto it = sent.find(p->link.stamps[i]);
                        if (it != sent.end()) transport.push_back(ms(it->second, Clock::now()));
                        p->bytes += wireBytes(p->link.frames[i].size());
                    }
                    p->held = p->link.frames.size();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            const std::int32_t now = next;
            next += kStep;
            if (sessionrules::dataframedue(eng::Clock::tickDiff(now, masterLast), kFrameBudget)) {
                masterLast = now;
                const std::int32_t stamp = eng::Clock::tickDiff(now, masterOffset);
                rf::DataPayload payload(stamp);
                for (int k = 0; k < kSystems; ++k) payload.add(k, device);
                payloadBytes = payload.bytes().size();
                sent[stamp] = Clock::now();
                master.sendtrame(payload.bytes());
            }
            for (auto& p : ps) {
                remote& l = p->link;
                if (sessionrules::keyframedue(false, eng::Clock::tickDiff(now, p->lastKeys), kKeyDelay)) {
                    rf::KeyRow keys{};
                    if (l.sendtrame(rf::keysPayload(std::int32_t(relayId), std::int32_t(&p - &ps[0]) + 1, keys)) == 0) p->lastKeys = now;
                }
                if (l.frames.empty()) continue;
                if (!p->firstKnown) p->firstKnown = true, p->first = l.stamps.front();
                const std::size_t due = sessionrules::dueframe(l.stamps, eng::Clock::tickDiff(now, p->offset), p->first, kReplayDelay);
                if (due == l.frames.size()) continue;
                auto it = sent.find(l.stamps[due]);
                if (it != sent.end()) replayed.push_back(ms(it->second, Clock::now()));
                l.frames.erase(l.frames.begin(), l.frames.begin() + long(due) + 1);
                l.stamps.erase(l.stamps.begin(), l.stamps.begin() + long(due) + 1);
                p->held = l.frames.size();
            }
        }
        const double elapsed = ms(t0, Clock::now()) / 1000.0 - double(start) / 1000.0;
        for (remote* r : all) r->poll();
        double bytes = 0;
        for (auto& p : ps) bytes += double(p->bytes);
        bytes /= double(pupils) * elapsed;
        const double budget = double(payloadBytes) * (1000.0 / kFrameBudget);
        const double keys = double(master.framesreceived - keysBefore) / double(pupils) / elapsed;
        const double tr = quantile(transport, 0.99) / kFrameBudget, rp = quantile(replayed, 0.99) / kFrameBudget, br = bytes / budget;
        state.counters["transport_p50"] = quantile(transport, 0.5) / kFrameBudget;
        state.counters["transport_p99"] = tr;
        state.counters["replay_p99"] = rp;
        state.counters["bytes_ratio"] = br;
        state.counters["idle_keys_per_s"] = keys;
        state.counters["frames_per_s"] = double(sent.size()) / elapsed;
        state.counters["payload"] = double(payloadBytes);
        state.counters["goals_met"] = tr <= 0.1 && rp <= 1.0 && br <= 1.05 && keys <= 1.0 ? 1 : 0;
        double load[1] = {0};
        if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
        master.closesession();
        for (auto& p : ps) p->link.close();
        master.close();
    }
}
// Pupils, then the bytes of each device's record. The last case's frames (81 KB) are longer than a TCP
// segment on loopback (64 KB), as a usual frame (1.6 KB) is on a classroom's network (1.4 KB): a frame's
// tail must not wait for the reader's delayed acknowledgement.
BENCHMARK(BM_RelayFanOut)->Args({1, kRecord})->Args({8, kRecord})->Args({8, 9000})->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
