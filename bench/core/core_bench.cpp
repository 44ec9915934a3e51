// The main controller's cost in a running scene: the frame of 100 cubes and 10 finishing lines under
// physics with the controller against the same scene without it (counter "ratio", goal <= 1.05), and
// Run + Stop of 100 devices as a share of a 60 Hz frame (counter "frame_share", goal <= 0.25).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "core/colourbody.h"
#include "core/finishingline.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"

namespace {

// Each call makes a new material, so no two bodies share one. With a parent given, position and
// scale are local to it.
eng::Object* body(eng::World& w, const std::string& name, eng::vec3 at, eng::vec3 scale, eng::Object* parent = nullptr) {
    eng::Object* o = w.create(name, parent);
    o->transform().setLocalPosition(at);
    o->transform().setLocalScale(scale);
    o->add<eng::MeshFilter>()->setSharedMesh(eng::Mesh::primitive(eng::PrimitiveType::Cube));
    o->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
    o->add<eng::BoxCollider>();
    return o;
}

// The destructor's body runs before the members go, so stopsim still finds the world w alive.
struct Scene {
    eng::World w;
    vantormain* vm = nullptr;
    Scene(bool controller, int cubes, int lines) {
        w.makeCurrent();
        body(w, "Ground", {0, -0.05f, 0}, {40, 0.1f, 40});
        for (int i = 0; i < cubes; ++i) {
            // Ten columns of cubes, one layer for each ten: cube 23 is at x = 3 - 5 = -2 and y =
            // 0.5 + 2 * 0.6 = 1.7. The layers are 0.6 apart for cubes of 0.5, so they start with
            // gaps and the physics has falls and contacts to work out.
            eng::Object* o = body(w, "Cube", {float(i % 10) - 5, 0.5f + float(i / 10) * 0.6f, 3}, eng::vec3(0.5f));
            auto* m = o->add<msystem>();
            m->internalname = "[FR]Cube[EN]Cube";
            m->displayname = m->internalname + "#" + std::to_string(i + 1);
            m->cansetmass = true;
            o->add<eng::RigidBody>();
            o->add<cube>();
        }
        for (int i = 0; i < lines; ++i) {
            eng::Object* o = body(w, "Line", {float(i) - 5, 0.005f, -3}, {2, 0.01f, 0.2f});
            auto* m = o->add<msystem>();
            m->internalname = "[FR]Ligne d'arrivée[EN]Finishing line";
            m->displayname = m->internalname + "#" + std::to_string(i + 1);
            auto* fl = o->add<finishingline>();
            // Card positions and sizes are in the line's scaled space: x of 0.45 becomes 0.9 from
            // the centre, and a height of 15 becomes 15 * 0.01 = 0.15. The lower edge, 8 - 7.5 =
            // 0.5, rests on the line's top face.
            for (int c = 0; c < 2; ++c) fl->cards.push_back(body(w, "card", {c ? 0.45f : -0.45f, 8, 0}, {0.1f, 15, 0.5f}, o)->ref());
        }
        if (controller) vm = w.create("main")->add<vantormain>();
        w.frame(1.0 / 60);
        if (vm) {
            vantormain::firstloadcount = 0;  // no hold-back: physics comes on with the run
            vm->runsim();
        }
        // Set with or without a controller, so that both scenes simulate physics and the ratio
        // shows the controller's cost alone. The 30 frames after it, half a simulated second, stay
        // outside the timing.
        w.setAutoSimulation(true);
        for (int i = 0; i < 30; ++i) w.frame(1.0 / 60);
    }
    ~Scene() {
        if (vm) vm->stopsim();
        // The flag is static and so shared by all scenes; clearing it keeps a run from carrying
        // over into the next benchmark.
        vantormain::globalrun = false;
    }
};

double frameseconds(Scene& s, int frames) {
    // Two worlds take turns in one benchmark, so each must be made current again before its
    // frames. The switch is left out of the measured time.
    s.w.makeCurrent();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) s.w.frame(1.0 / 60);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void BM_RunningSceneFrame(benchmark::State& st) {
    Scene with(true, 100, 10), without(false, 100, 10);
    double a = 0, b = 0;
    // The scenes alternate in short bursts of five frames, so that a slow spell of the machine
    // falls on both sides of the ratio. Each burst adds its mean frame time, which is why a is
    // divided by the iterations and not by the frames.
    for (auto _ : st) {
        a += frameseconds(with, 5);
        b += frameseconds(without, 5);
    }
    st.counters["ratio"] = b > 0 ? a / b : 0;
    st.counters["frame_ms"] = a / double(st.iterations()) * 1000;
}
BENCHMARK(BM_RunningSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_RunStop100Devices(benchmark::State& st) {
    Scene s(true, 100, 0);
    // The constructor leaves the scene running; this stop makes the first timed runsim start from
    // the stopped state, like all the later ones.
    s.vm->stopsim();
    double total = 0;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        s.vm->runsim();
        s.vm->stopsim();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Mean seconds for one run and stop, over the length of a frame: 2 ms gives 0.002 * 60 = 0.12.
    st.counters["frame_share"] = total / double(st.iterations()) / (1.0 / 60);
}
BENCHMARK(BM_RunStop100Devices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
