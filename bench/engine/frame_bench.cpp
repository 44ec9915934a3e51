// Cost of the frame loop itself: many objects, a few with per-frame work, and routines waiting a frame.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"

namespace {

// Overrides both callbacks, so a 0.02 s frame in BM_Frame reaches each Spinner twice: once through
// fixedUpdate and once through update.
struct Spinner : eng::Component {
    float angle = 0;
    void update() override { angle += 1.0f; }
    void fixedUpdate() override { angle += 0.5f; }
};

// Returns false for both callbacks, so an object holding only this stands for the idle bulk of a
// scene.
struct Quiet : eng::Component {
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

// Never finishes: each resume runs from one co_await to the next, adding one to n. The counter is
// held by reference, so it must outlive every resume.
eng::Routine ticker(int& n) {
    while (true) {
        ++n;
        co_await eng::NextFrame{};
    }
}

void BM_Frame(benchmark::State& state) {
    eng::World w;
    const int objects = int(state.range(0));
    int ticks = 0;
    for (int i = 0; i < objects; ++i) {
        auto* o = w.create("o");
        o->add<Quiet>();
        // With 1000 objects this gives 100 Spinners and 10 tickers.
        if (i % 10 == 0) o->add<Spinner>();
        if (i % 100 == 0) w.routines().start(o, ticker(ticks));
    }
    // Run once untimed, so first-frame work stays out of the measurement.
    w.frame(0.02);
    for (auto _ : state) w.frame(0.02);  // one fixed step and one update per frame
    state.SetItemsProcessed(state.iterations() * objects);
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000);

void BM_CreateAndDestroy(benchmark::State& state) {
    eng::World w;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) w.create("tmp")->add<Spinner>();
        for (auto* r : w.roots()) r->destroy();
        // Inside the timed loop, so frame work that follows the destroy calls is counted too.
        w.frame(0.0);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CreateAndDestroy);

}  // namespace

BENCHMARK_MAIN();
