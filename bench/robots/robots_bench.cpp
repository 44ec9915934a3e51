// 20 ready mBots, each driven by a Python program that reads its sensors and sets its motors and LEDs every
// step (and, in the second case, 4 drones flying), against the same robots idle (no program): the counter "ratio" is the time a simulated second
// takes with the programs over the time without (the goal is at most 1.5); "realtime_ratio" is simulated
// seconds per second of wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "components/components.h"
#include "components/partlibrary.h"
#include "blocks/interpretor.h"
#include "core/contactmanager.h"
#include "core/msystem.h"
#include "robots/manager/manager.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "python/ipython.h"
#include "robots/robots.h"

namespace {

const char* program =
    "import mbot\nwhile True:\n"
    "    d = mbot.usdist()\n"
    "    if d < 30 or mbot.rightlinesensor() == False:\n        mbot.mot(-40, 40)\n        mbot.rightled(100, 0, 0)\n"
    "    else:\n        mbot.mot(60, 60)\n        mbot.rightled(0, 100, 0)\n";

const char* droneprogram = "import tello\ntello.takeoff()\nwhile True:\n    pass\n";

// Drones above 1 m at the end of the last measured second with programs: the load really flew.
int flying = 0;

// Seconds of wall time for one simulated second of 20 mBots and `drones` drones (with or without their
// programs: the drones take off and hover).
double second(bool programs, int drones = 0) {
    robots::registertypes();
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    std::string json = R"({"objects": [{"name": "floor", "position": [0, -0.05, 0], "scale": [200, 0.1, 200],
      "components": [{"type": "eng.BoxCollider"}]})";
    for (int i = 0; i < 20; ++i)
        json += R"(, {"name": "m)" + std::to_string(i) + R"(", "part": "mbot.mbot", "position": [)" +
                std::to_string((i % 5) * 4.0) + ", 0.43, " + std::to_string((i / 5) * 4.0) + "]}";
    for (int i = 0; i < drones; ++i)
        json += R"(, {"name": "t)" + std::to_string(i) + R"(", "part": "robot.tello", "position": [)" +
                std::to_string(i * 4.0) + ", 0.3, -8]}";
    auto r = eng::prefab::build(w, json + "]}", nullptr, partlibrary::options());
    if (!r) return -1;
    w.runFrames(5, 0.02);
    for (eng::Object* root : r.roots)
        if (auto* m = root->get<msystem>()) {
            m->saveinitial();
            if (programs) root->get<ipython>()->prog = m->internalname == "robot.tello" ? droneprogram : program;
        }
    simroad::runsim(w);
    for (int f = 0; f < 50; ++f) simroad::frame(w, 0.02);  // programs compiled and going
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < 250; ++f) simroad::frame(w, 0.02);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 5.0;
    if (programs) {
        flying = 0;
        for (eng::Object* root : r.roots)
            if (auto* m = root->get<msystem>(); m && m->internalname == "robot.tello")
                flying += root->transform().position().y > 1.0f ? 1 : 0;
    }
    return took;
}

void BM_TwentyMbots(benchmark::State& state) {
    double busy = 0, idle = 0;
    int n = 0;
    for (auto _ : state) {
        busy += second(true);
        idle += second(false);
        ++n;
    }
    state.counters["ratio"] = idle > 0 ? busy / idle : 0;
    state.counters["realtime_ratio"] = busy > 0 ? n / busy : 0;
}
BENCHMARK(BM_TwentyMbots)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 20 programmed mBots with 4 drones flying (taken off and hovering) against the same scene idle.
void BM_TwentyMbotsFourDrones(benchmark::State& state) {
    double busy = 0, idle = 0;
    int n = 0;
    for (auto _ : state) {
        busy += second(true, 4);
        idle += second(false, 4);
        ++n;
    }
    state.counters["ratio"] = idle > 0 ? busy / idle : 0;
    state.counters["realtime_ratio"] = busy > 0 ? n / busy : 0;
    state.counters["drones_flying"] = flying;
}
BENCHMARK(BM_TwentyMbotsFourDrones)->Unit(benchmark::kMillisecond)->Iterations(3);

// A running scene of the same 20 programmed mBots and two zones, with a Manager whose program polls the 20
// systems and both zones every step, against the scene without it: "ratio" is the frame time with the
// Manager over the time without (the goal is at most 1.05). The two run in turn, each pair in the other
// order than the last, and each keeps its fastest second: on a shared machine a load spike lands on one
// run, not on a scene. Wall time stays noisy there: under valgrind --tool=callgrind --collect-atstart=no
// the two BM_ManagerPollingFrames runs count the instructions of their 250 timed frames alone.
const char* managerprogram =
    "import manager\nwhile True:\n"
    "    n = manager.startedsystems('m')\n"
    "    a = manager.numberofobjectscomeintocontact('m', 'Zone1')\n"
    "    b = manager.numberofobjectsincontact('m', 'Zone2')\n";

double managedsecond(bool withmanager) {
    robots::registertypes();
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    std::string json = R"({"objects": [{"name": "floor", "position": [0, -0.05, 0], "scale": [200, 0.1, 200],
      "components": [{"type": "eng.BoxCollider"}]})";
    for (int i = 0; i < 20; ++i)
        json += R"(, {"name": "m)" + std::to_string(i) + R"(", "part": "mbot.mbot", "position": [)" +
                std::to_string((i % 5) * 4.0) + ", 0.43, " + std::to_string((i / 5) * 4.0) + "]}";
    auto r = eng::prefab::build(w, json + "]}", nullptr, partlibrary::options());
    if (!r) return -1;
    std::int32_t k = 0;
    for (eng::Object* root : r.roots)
        if (auto* m = root->get<msystem>()) m->displayname = "m" + std::to_string(k++);
    for (const char* zone : {"Zone1", "Zone2"}) {
        eng::Object* z = w.create(zone);
        z->add<msystem>()->displayname = zone;
        z->add<contactmanager>();
    }
    if (withmanager) {
        eng::Object* o = w.create("Manager");
        o->add<msystem>()->displayname = "Manager#1";
        o->add<interpretor>();
        o->add<ipython>()->prog = managerprogram;
        o->add<manager>();
    }
    w.runFrames(5, 0.02);
    for (eng::Object* root : r.roots)
        if (auto* m = root->get<msystem>()) {
            m->saveinitial();
            root->get<ipython>()->prog = program;
        }
    simroad::runsim(w);
    for (int f = 0; f < 50; ++f) simroad::frame(w, 0.02);
    auto t0 = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    for (int f = 0; f < 250; ++f) simroad::frame(w, 0.02);
    CALLGRIND_TOGGLE_COLLECT;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 5.0;
}

void BM_ManagerPolling(benchmark::State& state) {
    double with = 1e9, without = 1e9;
    int n = 0;
    for (auto _ : state) {
        const bool withfirst = n++ % 2 == 0;
        for (bool m : {withfirst, !withfirst}) {
            double& best = m ? with : without;
            best = std::min(best, managedsecond(m));
        }
    }
    state.counters["ratio"] = without > 0 ? with / without : 0;
    state.counters["with_ms"] = with * 1000;
    state.counters["without_ms"] = without * 1000;
}
BENCHMARK(BM_ManagerPolling)->Unit(benchmark::kMillisecond)->Iterations(6);

// The timed frames of one scene, with the Manager (1) or without (0): for instruction counts.
void BM_ManagerPollingFrames(benchmark::State& state) {
    for (auto _ : state) managedsecond(state.range(0) != 0);
}
BENCHMARK(BM_ManagerPollingFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
