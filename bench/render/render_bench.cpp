// Frame rendering through the headless backend (Mesa's software renderer without a GPU), the 16x16 sensor
// camera read back every frame, and the CPU-side mesh work done per frame by ropes and texts.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/render/effects.h"
#include "engine/render/rendersystem.h"

using namespace eng;

namespace {

// Fills a world with a tagged camera looking at the origin, a light and a grid of cubes. The cubes
// share one mesh and one material, so their number alone sets the load.
void scene(World& w, int cubes) {
    Object* co = w.create("cam");
    co->setTag("MainCamera");
    co->add<Camera>()->clearFlags = CameraClearFlags::SolidColor;
    co->transform().setPosition({0, 5, -20});
    co->transform().lookAt({0, 0, 0});
    w.create("sun")->add<Light>();
    auto mesh = Mesh::primitive(PrimitiveType::Cube);
    auto mat = std::make_shared<Material>();
    for (int i = 0; i < cubes; ++i) {
        Object* o = w.create("cube");
        // Ten cubes to a row, 1.5 apart: cube 23 lands at x -2.5, z -4.
        o->transform().setPosition({float(i % 10) * 1.5f - 7, 0, float(i / 10) * 1.5f - 7});
        o->add<MeshFilter>()->setSharedMesh(mesh);
        o->add<MeshRenderer>()->setSharedMaterial(mat);
    }
}

void BM_HeadlessFrame(benchmark::State& st) {
    World w;
    // Starting can fail where no headless rendering exists; the benchmark is then reported as
    // skipped, and the scene is never built.
    if (!w.service<RenderSystem>().start(RenderBackendKind::Headless, 640, 480)) {
        st.SkipWithError("no headless rendering");
        return;
    }
    scene(w, int(st.range(0)));
    for (auto _ : st) w.frame(1.0 / 60);
    // Counts cubes drawn, so the 10 and 100 cases can be compared per cube.
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_HeadlessFrame)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SensorCameraReadBack(benchmark::State& st) {
    World w;
    auto& rs = w.service<RenderSystem>();
    if (!rs.start(RenderBackendKind::Headless, 64, 64)) {
        st.SkipWithError("no headless rendering");
        return;
    }
    scene(w, 20);
    Object* so = w.create("sensor");
    auto* sensor = so->add<Camera>();
    // The sensor draws into its own 16x16 texture, apart from the 64x64 size the backend was
    // started with.
    sensor->targetTexture = std::make_shared<RenderTexture>(16, 16);
    sensor->setEnabled(false);  // drawn on demand, as sensors do
    for (auto _ : st) {
        // No world frame runs in this loop, so the timing covers this one camera and not the main
        // one.
        sensor->render();
        // Asking for a pixel makes the pass include fetching the image, not just issuing the draw.
        benchmark::DoNotOptimize(sensor->targetTexture->texture()->getPixel32(8, 8));
    }
}
BENCHMARK(BM_SensorCameraReadBack)->Unit(benchmark::kMicrosecond);

void BM_RecalculateNormalsAndBounds(benchmark::State& st) {
    auto m = Mesh::primitive(PrimitiveType::Sphere);
    for (auto _ : st) {
        // Works in place on one mesh whose vertices don't change, so every pass repeats the same
        // work. No world or render backend is needed.
        m->recalculateNormals();
        m->recalculateBounds();
    }
    st.SetItemsProcessed(st.iterations() * m->vertexCount());
}
BENCHMARK(BM_RecalculateNormalsAndBounds);

void BM_TextMesh(benchmark::State& st) {
    // The string mixes Latin, digits, Cyrillic and Chinese, so glyphs beyond ASCII are part of the
    // cost. Nothing is built beforehand, so any first-use work falls inside the timing.
    for (auto _ : st) benchmark::DoNotOptimize(buildTextMesh("Vantor 1234 Привет 你好", 1, TextAnchor::MiddleCenter, TextAlignment::Center));
}
BENCHMARK(BM_TextMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
