// Wheeled devices run headless: 50 two-wheel robots whose Python programs drive both wheels (changing
// power every 0.5 s), and 20 cars driven by Python on one ground. The counter "realtime_ratio" is
// simulated seconds per second of wall time (the goal is at least 10).
#include <string>

#include "bench/components/realtime.h"

namespace {

// Half a second straight ahead with both wheels at 50, then half a second with the wheels opposed
// at -30 and 30, for ever. The names are the lower-case forms of the devicename and subdevicename
// values in robot(), so both places must change together.
const char* robotprog =
    "import time\nimport bench\nwhile True:\n"
    "    bench.gauche.setpower(50)\n    bench.droite.setpower(50)\n    time.sleep(0.5)\n"
    "    bench.gauche.setpower(-30)\n    bench.droite.setpower(30)\n    time.sleep(0.5)\n";
// The steering flips between 0.3 and -0.3 every half second. The speed is read once a loop and
// dropped, so that the getter's cost is part of the measure.
const char* carprog =
    "import time\nimport car\nwhile True:\n"
    "    car.setthrottle(60)\n    car.setsw(0.3)\n    time.sleep(0.5)\n"
    "    car.setsw(-0.3)\n    x = car.getspeed()\n    time.sleep(0.5)\n";

std::string robot(int i) {
    // Ten robots to a row, 1.5 apart: robot 23 stands at x = 3 * 1.5 = 4.5 and z = 2 * 1.5 = 3.
    // The division i / 10 must stay an integer one, or the rows would slant.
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
    // Five cars to a row: car 13 gets x = 3 * 6 = 18 and z = 2 * 10 = 20.
    const std::string x = std::to_string((i % 5) * 6.0), z = std::to_string((i / 5) * 10.0);
    return R"({"name": "car)" + std::to_string(i) + R"(", "part": "vehicle.car", "position": [)" + x + ", 1.0, " + z + "]}";
}

// The ground goes first and is followed by a comma, so objects must hold at least one JSON object,
// comma-separated with none at the end. The ground's entry has no msystem, and runrealtime gives a
// program only to roots that have one.
void runbench(benchmark::State& state, const std::string& objects, const char* program) {
    runrealtime(state, R"({"objects": [{"name": "ground", "position": [0, -0.5, 0], "scale": [400, 1, 400],
      "components": [{"type": "eng.BoxCollider"}]},)" + objects + "]}", program);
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
