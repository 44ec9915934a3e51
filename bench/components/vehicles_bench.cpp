// Wheeled devices run headless: 50 two-wheel robots whose Python programs drive both wheels (changing
// power every 0.5 s), and 20 cars driven by Python on one ground. The counter "realtime_ratio" is
// simulated seconds per second of wall time (the goal is at least 10).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "components/components.h"
#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "python/ipython.h"

namespace {

const char* robotprog =
    "import time\nimport bench\nwhile True:\n"
    "    bench.gauche.setpower(50)\n    bench.droite.setpower(50)\n    time.sleep(0.5)\n"
    "    bench.gauche.setpower(-30)\n    bench.droite.setpower(30)\n    time.sleep(0.5)\n";
const char* carprog =
    "import time\nimport car\nwhile True:\n"
    "    car.setthrottle(60)\n    car.setsw(0.3)\n    time.sleep(0.5)\n"
    "    car.setsw(-0.3)\n    x = car.getspeed()\n    time.sleep(0.5)\n";

std::string robot(int i) {
    const std::string x = std::to_string((i % 10) * 1.5), z = std::to_string((i / 10) * 1.5);
    return R"({"name": "dev)" + std::to_string(i) + R"(", "part": "body.root", "position": [)" + x + ", 0.1, " + z + R"(],
      "components": [{"type": "midevice", "devicename": "Bench"}],
      "children": [
        {"name": "l", "part": "wheel.wheel", "position": [0.28, -0.05, 0.1],
         "components": [{"type": "misubdevice", "subdevicename": "Gauche"}]},
        {"name": "r", "part": "wheel.wheel", "position": [-0.28, -0.05, 0.1],
         "components": [{"type": "misubdevice", "subdevicename": "Droite"}]},
        {"name": "skid", "position": [0, -0.07, -0.15], "components": [{"type": "eng.SphereCollider", "radius": 0.03}]}]})";
}

std::string car(int i) {
    const std::string x = std::to_string((i % 5) * 6.0), z = std::to_string((i / 5) * 10.0);
    return R"({"name": "car)" + std::to_string(i) + R"(", "part": "vehicle.car", "position": [)" + x + ", 1.0, " + z + "]}";
}

void runbench(benchmark::State& state, const std::string& objects, const char* program) {
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    const std::string json = R"({"objects": [{"name": "ground", "position": [0, -0.5, 0], "scale": [400, 1, 400],
      "components": [{"type": "eng.BoxCollider"}]},)" + objects + "]}";
    auto r = eng::prefab::build(w, json, nullptr, partlibrary::options());
    if (!r) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    std::vector<eng::Object*> roots;
    for (eng::Object* root : r.roots)
        if (root->get<msystem>()) roots.push_back(root);
    for (eng::Object* root : roots) {
        auto* s = root->add<substub>();
        root->walk([&](eng::Object& o) {
            s->gs.push_back(&o);
            return true;
        });
    }
    w.runFrames(5, 0.02);
    for (eng::Object* root : roots) {
        root->get<msystem>()->saveinitial();
        root->get<ipython>()->prog = program;
    }
    simroad::runsim(w);
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < 50; ++f) simroad::frame(w, 0.02);  // one simulated second
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += 1.0;
    }
    state.counters["realtime_ratio"] = wall > 0 ? simulated / wall : 0;
}

void BM_FiftyTwoWheelRobots(benchmark::State& state) {
    std::string objs;
    for (int i = 0; i < 50; ++i) objs += (i ? "," : "") + robot(i);
    runbench(state, objs, robotprog);
}
BENCHMARK(BM_FiftyTwoWheelRobots)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TwentyCars(benchmark::State& state) {
    std::string objs;
    for (int i = 0; i < 20; ++i) objs += (i ? "," : "") + car(i);
    runbench(state, objs, carprog);
}
BENCHMARK(BM_TwentyCars)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
