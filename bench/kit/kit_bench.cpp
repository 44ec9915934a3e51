// A pick in a scene of 200 devices (each a body and four wheels of sphere meshes): the kit's cached mesh
// trees against testing every triangle of every mesh.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/meshpick.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"

using namespace eng;
using namespace eng::kit;

namespace {

// Builds 1000 renderers that share one sphere mesh and one material. The kit and renderers
// pointers refer to components made in world, so they are only good while this Scene lives.
struct Scene {
    World world;
    EditKit* kit;
    std::vector<MeshRenderer*> renderers;
    Scene() {
        world.service<RenderSystem>();
        kit = world.create("Kit")->add<EditKit>();
        auto sphere = Mesh::primitive(PrimitiveType::Sphere);
        auto mat = std::make_shared<Material>();
        for (int i = 0; i < 200; ++i) {
            Object* dev = world.create("Device" + std::to_string(i));
            // Lays the devices out 20 to a row, 3 units apart: device 47 has column 7 and row 2,
            // so it sits at x 21, z 6.
            dev->transform().setPosition({float(i % 20) * 3, 0, float(i / 20) * 3});
            for (int p = 0; p < 5; ++p) {
                Object* part = world.create("Part", dev);
                // Part 0 is the body, raised to y 0.5. Parts 1 to 4 are the wheels: odd ones at x
                // 0.8, even ones at x -0.8, with 1 and 2 at z 0.8 and 3 and 4 at z -0.8. The body
                // also gets z 0.8, since p < 3 holds for it.
                part->transform().setLocalPosition({p == 0 ? 0.0f : (p % 2 ? 0.8f : -0.8f), p == 0 ? 0.5f : 0.0f, p < 3 ? 0.8f : -0.8f});
                part->add<MeshFilter>()->setSharedMesh(sphere);
                renderers.push_back(part->add<MeshRenderer>());
                renderers.back()->setSharedMaterial(mat);
            }
            kit->registerObject(*dev);
        }
    }
};

// Both benchmarks use this same ray. It starts midway between the columns at x 27 and x 30 and
// runs along z while sloping down.
Ray probe() { return Ray{{28.5f, 10, -5}, glm::normalize(glm::vec3(0, -0.6f, 1))}; }

void BM_Pick_Kit(benchmark::State& state) {
    Scene s;
    s.kit->pick(probe());  // trees built once
    for (auto _ : state) benchmark::DoNotOptimize(s.kit->pick(probe()));
}
BENCHMARK(BM_Pick_Kit)->Unit(benchmark::kMicrosecond);

void BM_Pick_EveryTriangle(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        // Stands for no hit: it stays at 1e30 if the ray misses every mesh.
        float best = 1e30f;
        Ray r = probe();
        for (MeshRenderer* mr : s.renderers) {
            glm::mat4 inv = mr->transform().worldToLocalMatrix();
            // The w of 1 applies the translation to the origin, and the w of 0 keeps it off the
            // direction. The direction is not normalised again, so distances found in different
            // local spaces stay comparable.
            glm::vec3 o = glm::vec3(inv * glm::vec4(r.origin, 1)), d = glm::vec3(inv * glm::vec4(r.direction, 0));
            float t;
            // t has no value until a hit is reported, so the call must stay on the left of the &&.
            if (raycastTriangles(*mr->object().get<MeshFilter>()->sharedMesh(), o, d, t) && t < best) best = t;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_Pick_EveryTriangle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
