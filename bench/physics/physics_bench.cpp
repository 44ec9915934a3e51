// Physics steps per second for scenes of many jointed bodies (devices of hinged and welded parts).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"

using namespace eng;

namespace {

// n bodies in chains of 5: each chain's first part welded to the world, the next ones hinged to the one
// before (a motor turns every second hinge); a ground under them.
std::unique_ptr<World> build(int n) {
    auto w = std::make_unique<World>();
    w->service<PhysicsWorld>();
    Object* ground = w->create("ground");
    ground->transform().setPosition({0, -0.5f, 0});
    // A collider without a RigidBody. It is 1 high and centred at y -0.5, so its top lies at y 0.
    ground->add<BoxCollider>()->setSize({200, 1, 200});
    RigidBody* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        int chain = i / 5, link = i % 5;
        Object* o = w->create("part");
        // Part 57 is link 2 of chain 11, which puts it at x 3, y 4.2, z 3. Links are 1.1 apart and
        // the boxes 1.0 high, leaving a gap of 0.1 between neighbours.
        o->transform().setPosition({float(chain % 10) * 3.0f, 2.0f + float(link) * 1.1f, float(chain / 10) * 3.0f});
        o->add<BoxCollider>()->setSize({0.5f, 1.0f, 0.5f});
        auto* rb = o->add<RigidBody>();
        if (link == 0) {
            o->add<FixedJoint>();
        } else {
            auto* h = o->add<HingeJoint>();
            // prev is null only for part 0, which is link 0 and takes the other branch, so a hinge
            // always gets the body below it in its own chain.
            h->setConnectedBody(prev);
            // Half the 1.1 spacing, so the hinge sits in the middle of the gap: for link 1 at y
            // 3.1 that is y 2.55, between box faces at 2.5 and 2.6.
            h->setAnchor({0, -0.55f, 0});
            h->setAxis({1, 0, 0});
            // Links 1 and 3 get a motor, links 2 and 4 a spring.
            if (link % 2) {
                h->setUseMotor(true);
                h->setMotor({45, 20, 0});
            } else {
                h->setUseSpring(true);
                h->setSpring({50, 5, 10});
            }
        }
        prev = rb;
    }
    // Steps once before handing the world over, which keeps first-frame work out of the callers'
    // timed loops.
    w->frame(0.02);
    return w;
}

void stepJointedBodies(benchmark::State& state) {
    auto w = build(int(state.range(0)));
    for (auto _ : state) w->frame(0.02);  // one fixed step per frame
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the elapsed time, and each iteration is one step, so this reads
    // as steps per second.
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(stepJointedBodies)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same with a camera-like object moved every frame: every step re-checks the colliders' poses.
void stepWithTransformWrites(benchmark::State& state) {
    auto w = build(int(state.range(0)));
    Object* cam = w->create("camera");
    float x = 0;
    for (auto _ : state) {
        // x keeps growing, so every frame writes a position that differs from the last.
        cam->transform().setPosition({x += 0.01f, 5, -10});
        w->frame(0.02);
    }
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(stepWithTransformWrites)->Arg(200)->Unit(benchmark::kMicrosecond);

// Tyres as concave mesh colliders (GImpact) on motorised hinges, rolling on the ground.
void stepMeshWheels(benchmark::State& state) {
    World w;
    w.service<PhysicsWorld>();
    Object* ground = w.create("ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->add<BoxCollider>()->setSize({400, 1, 400});
    auto tyre = std::make_shared<PhysicsMesh>();
    const int seg = 48;
    for (int i = 0; i < seg; ++i) {
        float a = 6.2831853f * float(i) / seg;
        // Each segment adds two vertices: 2i on the rim at x -0.1 and 2i + 1 on the rim at x 0.1.
        for (float x : {-0.1f, 0.1f}) tyre->vertices.push_back({x, 0.3f * std::cos(a), 0.3f * std::sin(a)});
    }
    for (int i = 0; i < seg; ++i) {
        // The modulo closes the ring: for i = 47, a and b are 94 and 95 while c and d wrap to 0
        // and 1.
        std::uint32_t a = std::uint32_t(2 * i), b = a + 1, c = std::uint32_t(2 * ((i + 1) % seg)), d = c + 1;
        // Two triangles for each segment, 96 in all. They form the tread alone, as the sides stay
        // open.
        tyre->indices.insert(tyre->indices.end(), {a, c, b, b, c, d});
    }
    for (int i = 0; i < int(state.range(0)); ++i) {
        Object* axle = w.create("axle");
        // The height equals the tyre radius of 0.3, so the wheels start touching the ground at y
        // 0.
        axle->transform().setPosition({float(i) * 2.0f, 0.3f, 0});
        axle->add<BoxCollider>()->setSize({0.1f, 0.1f, 0.1f});
        auto* body = axle->add<RigidBody>();
        // Keeps the axle from spinning, so the motor's torque turns the wheel instead. Its
        // position stays free, which lets it travel with the wheel.
        body->setConstraints(FreezeRotation);
        Object* wheel = w.create("wheel");
        // Set 0.2 to the side: the tyre spans 0.1 to 0.3 from the axle's centre and the axle box
        // ends at 0.05, so they don't overlap.
        wheel->transform().setPosition({float(i) * 2.0f + 0.2f, 0.3f, 0});
        wheel->add<MeshCollider>()->setSharedMesh(tyre);
        wheel->add<RigidBody>();
        auto* h = wheel->add<HingeJoint>();
        h->setConnectedBody(body);
        h->setAxis({1, 0, 0});
        h->setUseMotor(true);
        h->setMotor({180, 5, 0});
    }
    w.frame(0.02);
    for (auto _ : state) w.frame(0.02);
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(stepMeshWheels)->Arg(20)->Unit(benchmark::kMicrosecond);

void raycastAmongBodies(benchmark::State& state) {
    auto w = build(int(state.range(0)));
    auto& pw = w->service<PhysicsWorld>();
    RaycastHit hit;
    // No frame runs in this loop, so every cast meets the bodies as build left them.
    for (auto _ : state) benchmark::DoNotOptimize(pw.raycast({{0, 10, 0}, {0.1f, -1, 0.05f}}, hit));
}
BENCHMARK(raycastAmongBodies)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
