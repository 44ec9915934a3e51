// Costs of the sensors, each as a ratio measured in one run (counter "ratio"):
// - 20 devices with the four trigger sensors, three systems inside each, against the same scene with the
//   sensors disabled (goal: at most 1.3);
// - four light sensors rendering a 200-object scene off screen against none (goal: at most 1.5; skipped
//   without off-screen rendering), with the draws of a frame with and without them;
// - a brick call from a Python loop run in step mode against len() (goal: at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "components/components.h"
#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/render/rendersystem.h"
#include "python/ipython.h"
#include "sensors/scenesensors.h"

namespace {

using clk = std::chrono::steady_clock;

// Returns a comma-separated run of four JSON objects with no comma at either end: the device, then
// its three targets as siblings rather than children. Devices stand on a grid five to a row, 6
// units apart, so i = 7 gives x = 12 and z = 6, and its targets stand at x = 12.3, 12.5 and 12.7.
std::string triggerdevice(int i) {
    const std::string x = std::to_string((i % 5) * 6.0), z = std::to_string((i / 5) * 6.0);
    std::string s = R"({"name": "dev)" + std::to_string(i) + R"(", "part": "body.root", "position": [)" + x + ", 0.5, " + z +
                    R"(], "components": [{"type": "eng.RigidBody", "isKinematic": true}], "children": [
        {"name": "d", "part": "sensor.distance"}, {"name": "p", "part": "sensor.proximity", "position": [0, 0.05, 0]},
        {"name": "l", "part": "sensor.line", "position": [0, -0.05, 0]}, {"name": "c", "part": "sensor.color", "position": [0, 0, 0.05]}]})";
    // Three systems inside every trigger's reach.
    for (int k = 0; k < 3; ++k)
        s += R"(, {"name": "t)" + std::to_string(i) + "_" + std::to_string(k) + R"(", "position": [)" +
             std::to_string((i % 5) * 6.0 + 0.3 + 0.2 * k) + ", 0.5, " + z +
             R"(], "components": [{"type": "msystem"}, {"type": "eng.BoxCollider", "size": [0.05, 0.3, 0.3]}]})";
    return s;
}

// Hands every object the walk visits to a new substub on the root as raw pointers, so the objects
// must stay alive as long as the stub uses them. Returning the root lets the brick benchmark wrap
// the call around a lookup.
eng::Object* stubbed(eng::Object* root) {
    auto* s = root->add<substub>();
    root->walk([&](eng::Object& o) {
        s->gs.push_back(&o);
        return true;
    });
    return root;
}

// Seconds per frame of `frames` frames.
double perframe(eng::World& w, int frames) {
    // One clock span covers all the frames, which gives a mean and keeps the cost of reading the
    // clock out of it. frames is the divisor and must not be zero.
    const auto t0 = clk::now();
    for (int i = 0; i < frames; ++i) w.frame(0.02);
    return std::chrono::duration<double>(clk::now() - t0).count() / frames;
}

void BM_TriggerSensors(benchmark::State& state) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    // Both scenes come from the same JSON and differ only in the enabled flag, so the ratio
    // isolates the work of the sensors. The caller owns the returned world.
    auto scene = [](bool enabled) {
        auto w = std::make_unique<eng::World>();
        w->makeCurrent();
        w->setAutoSimulation(true);
        std::string json = R"({"objects": [)";
        // The separator goes before every device but the first, because triggerdevice already puts
        // the commas between its own objects.
        for (int i = 0; i < 20; ++i) json += (i ? "," : "") + triggerdevice(i);
        json += "]}";
        auto r = eng::prefab::build(*w, json, nullptr, partlibrary::options());
        // The targets carry an msystem too, so the name prefix is what keeps the stubs to the
        // devices.
        for (eng::Object* o : w->roots())
            if (o->get<msystem>() && o->name().rfind("dev", 0) == 0) stubbed(o);
        // Sensors are switched off after the build instead of being left out, so both worlds hold
        // the same objects and components.
        if (!enabled)
            for (eng::Object* o : w->roots())
                o->walk([](eng::Object& x) {
                    for (auto* c : x.components())
                        if (dynamic_cast<sensorreadings*>(c)) c->setEnabled(false);
                    return true;
                });
        // Frames run here fall outside the measurement, so first-frame work does not count against
        // either scene.
        w->runFrames(5, 0.02);
        return w;
    };
    // Both worlds live side by side and the one built last is current, so the loop must call
    // makeCurrent before each timed stretch.
    auto on = scene(true);
    auto off = scene(false);
    // Sums over all iterations. Timing the two worlds in turn spreads a slow spell of the machine
    // over both, and dividing the sums weights every frame equally.
    double a = 0, b = 0;
    for (auto _ : state) {
        on->makeCurrent();
        a += perframe(*on, 50);
        off->makeCurrent();
        b += perframe(*off, 50);
    }
    state.counters["ratio"] = b > 0 ? a / b : 0;
}
// The time reported per iteration covers both worlds together; only the ratio counter compares
// them.
BENCHMARK(BM_TriggerSensors)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LightSensors(benchmark::State& state) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    // ok reports whether the headless renderer started. The scene is built either way, and the
    // caller decides what to do with a failure.
    auto scene = [](int sensors, bool& ok) {
        auto w = std::make_unique<eng::World>();
        w->makeCurrent();
        ok = w->service<eng::RenderSystem>().start(eng::RenderBackendKind::Headless, 320, 200);
        std::string json = R"({"objects": [{"name": "sun", "components": [{"type": "eng.Light"}]})";
        // Twenty columns by ten rows. i / 20 is an integer division done before the
        // multiplication, so i = 45 gives x = 7 and y = 1.0, not 1.125.
        for (int i = 0; i < 200; ++i)
            json += R"(, {"name": "o)" + std::to_string(i) + R"(", "position": [)" + std::to_string(2 + i % 20) + ", " +
                    std::to_string(i / 20 * 0.5) + R"(, 0], "scale": [0.3, 0.3, 0.3], "components": [{"type": "eng.MeshFilter",
                    "sharedMesh": "sphere"}, {"type": "eng.MeshRenderer", "sharedMaterial": {"color": [0.8, 0.3, 0.2, 1]}}]})";
        // The camera is in both worlds, so the baseline also pays for an ordinary view and the
        // ratio shows what the sensors add to it.
        json += R"(, {"name": "cam", "position": [0, 2, -10], "components": [{"type": "eng.Camera"}]})";
        json += R"(, {"name": "rig", "part": "body.root", "components": [{"type": "eng.RigidBody", "isKinematic": true}], "children": [)";
        // With sensors = 0 the children array stays empty, which is still valid JSON, so the
        // baseline keeps the same rig. Four sensors sit at heights 0, 0.5, 1 and 1.5.
        for (int k = 0; k < sensors; ++k)
            json += std::string(k ? "," : "") + R"({"name": "l)" + std::to_string(k) + R"(", "part": "sensor.light", "position": [0, )" +
                    std::to_string(0.5 * k) + ", 0]}";
        json += "]}]}";
        eng::prefab::build(*w, json, nullptr, partlibrary::options());
        w->runFrames(5, 0.02);
        return w;
    };
    bool ok1 = false, ok2 = false;
    auto with = scene(4, ok1);
    auto without = scene(0, ok2);
    // One failed start is enough to skip, since a ratio needs both worlds rendering.
    if (!ok1 || !ok2) {
        state.SkipWithError("no off-screen rendering");
        // After SkipWithError this loop runs no iterations; it only completes the benchmark's
        // protocol before the return.
        for (auto _ : state) {
        }
        return;
    }
    double a = 0, b = 0;
    for (auto _ : state) {
        with->makeCurrent();
        a += perframe(*with, 20);
        without->makeCurrent();
        b += perframe(*without, 20);
    }
    state.counters["ratio"] = b > 0 ? a / b : 0;
    // What bounds it: the draws of a frame with the probes (each probe draws what it sees) and without.
    state.counters["draws"] = with->service<eng::RenderSystem>().lastDrawCount();
    // Read once after the loop, so both draw counters describe a single frame and are not
    // averages.
    state.counters["draws0"] = without->service<eng::RenderSystem>().lastDrawCount();
}
BENCHMARK(BM_LightSensors)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BrickCall(benchmark::State& state) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    auto r = eng::prefab::build(w, R"({"name": "ev3", "part": "lego.ev3brick", "children": [
        {"name": "a", "part": "lego.ev3motor", "components": [{"type": "sublegoev3motor", "port": 1}]}]})",
                                nullptr, partlibrary::options());
    eng::Object* root = stubbed(r.root());
    w.runFrames(5, 0.02);
    auto* py = root->get<ipython>();
    // Frames until the loop's program ends.
    auto timed = [&](const std::string& body) {
        // The body is indented by four spaces to sit inside the loop, so it must be a single line.
        // Both programs import ev3 and loop 20000 times, so those costs appear on both sides of
        // the ratio.
        py->prog = "import ev3\nfor i in range(20000):\n    " + body + "\n";
        // The run is started before the clock, which keeps its start-up out of the result.
        simroad::runsim(w);
        const auto t0 = clk::now();
        simroad::frame(w, 0.02);
        int frames = 1;
        // One frame has already run before isrunning is first asked. The cap of 5000 frames, 100
        // simulated seconds, ends the wait for a program that does not finish; the time then
        // covers those frames and not the full loop.
        for (; frames < 5000 && py->isrunning(); ++frames) simroad::frame(w, 0.02);
        if (!py->lasterror.empty()) std::fprintf(stderr, "%s\n", py->lasterror.c_str());
        const double t = std::chrono::duration<double>(clk::now() - t0).count();
        // The time is already taken, so stopping and the extra frame are not measured. They come
        // before the next call replaces the program.
        simroad::stopsim(w);
        w.frame(0.02);
        return t;
    };
    double a = 0, b = 0;
    for (auto _ : state) {
        a += timed("ev3.motorA.position()");
        b += timed("len('abc')");
    }
    state.counters["ratio"] = b > 0 ? a / b : 0;
}
BENCHMARK(BM_BrickCall)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
