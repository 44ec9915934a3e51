// 50 assembled devices (root body, two hinges driven by a Python program that changes their angles every
// 0.5 s, a slider, a conveyor) run headless; the counter "realtime_ratio" is simulated seconds per second
// of wall time (the goal is at least 10).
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

const char* program =
    "import time\nimport bench\nwhile True:\n"
    "    bench.h1.setangle(30)\n    bench.h2.setangle(-30)\n    time.sleep(0.5)\n"
    "    bench.h1.setangle(-30)\n    bench.h2.setangle(30)\n    time.sleep(0.5)\n";

std::string device(int i, bool belt) {
    const std::string x = std::to_string((i % 10) * 2.0), z = std::to_string((i / 10) * 2.0);
    return R"({"name": "dev)" + std::to_string(i) + R"(", "part": "body.root", "position": [)" + x + ", 0.5, " + z + R"(],
      "components": [{"type": "midevice", "devicename": "Bench"}, {"type": "eng.RigidBody", "isKinematic": true}],
      "children": [
        {"name": "a", "part": "joint.hinge", "position": [0.4, 0, 0],
         "components": [{"type": "misubdevice", "subdevicename": "H1"}, {"type": "eng.HingeJoint", "useSpring": true}]},
        {"name": "b", "part": "joint.hinge", "position": [-0.4, 0, 0],
         "components": [{"type": "misubdevice", "subdevicename": "H2"}, {"type": "eng.HingeJoint", "useSpring": true}]},
        {"name": "s", "part": "joint.slider", "position": [0, 0.2, 0.4],
         "components": [{"type": "misubdevice", "subdevicename": "S"}, {"type": "subbasictranslationex", "usespring": true}]})" +
           std::string(belt ? R"(,
        {"name": "belt", "position": [0, 0, -0.5],
         "components": [{"type": "eng.RigidBody", "mass": 1}, {"type": "eng.BoxCollider", "size": [0.5, 0.05, 0.2]},
                        {"type": "eng.FixedJoint"}],
         "children": [{"name": "c", "part": "motion.conveyor"}]})" : "") + "]}";
}

void BM_FiftyDevices(benchmark::State& state) {
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    std::string json = R"({"objects": [)";
    for (int i = 0; i < 50; ++i) json += (i ? "," : "") + device(i, state.range(0) == 0);
    json += "]}";
    auto r = eng::prefab::build(w, json, nullptr, partlibrary::options());
    if (!r) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    for (eng::Object* root : r.roots) {
        auto* s = root->add<substub>();
        root->walk([&](eng::Object& o) {
            s->gs.push_back(&o);
            return true;
        });
    }
    w.runFrames(5, 0.02);
    for (eng::Object* root : r.roots) {
        root->get<msystem>()->saveinitial();  // the parts' poses that Run puts back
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
BENCHMARK(BM_FiftyDevices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);  // 1: without the belts

}  // namespace

BENCHMARK_MAIN();
