// 50 assembled devices (root body, two hinges driven by a Python program that changes their angles every
// 0.5 s, a slider, a conveyor) run headless; the counter "realtime_ratio" is simulated seconds per second
// of wall time (the goal is at least 10).
#include <string>

#include "bench/components/realtime.h"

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
    std::string json = R"({"objects": [)";
    for (int i = 0; i < 50; ++i) json += (i ? "," : "") + device(i, state.range(0) == 0);
    runrealtime(state, json + "]}", program);
}
BENCHMARK(BM_FiftyDevices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);  // 1: without the belts

}  // namespace

BENCHMARK_MAIN();
