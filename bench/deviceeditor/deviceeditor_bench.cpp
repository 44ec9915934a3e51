// The device editor with a device of 40 parts (a body and 39 LEDs under it): an undo snapshot taken and
// brought back (goal: a quarter of a 60 Hz frame at most), and an editor frame with that device against an
// empty editor's (goal: at most 1.2 times; the ratio is the "vs_empty" counter). Wall time is noisy on a
// shared machine: under valgrind --tool=callgrind --collect-atstart=no, each benchmark counts the
// instructions of its timed work alone (the push and pop; the frames).
#include <benchmark/benchmark.h>

#include <chrono>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"

namespace {

struct Editor {
    eng::World w;
    vantordeviceeditor* ed = nullptr;
    explicit Editor(int parts) {
        w.makeCurrent();
        w.registerScene(2, "menu", [](eng::World& ww) { ww.create("menu"); });
        w.registerScene(4, "deviceeditor", buildDeviceEditorScene);
        w.loadSceneNow(4);
        w.runFrames(2, 1.0 / 60);
        ed = w.allOfType<vantordeviceeditor>().front();
        auto& libs = ed->kit->libraries();
        int l = -1, item = -1;
        if (parts > 0 && deviceeditorscene::findinternal(libs, "body.body", l, item)) {
            libs.spawn(l, item);
            w.runFrames(3, 1.0 / 60);
            ed->kit->setSelection({vantordeviceeditor::mdevices.at(0).o.get()});
            deviceeditorscene::findinternal(libs, "led.onecolor", l, item);
            for (int i = 1; i < parts; ++i) {
                libs.spawn(l, item);
                w.runFrames(1, 1.0 / 60);
            }
            w.runFrames(15, 1.0 / 60);
        }
    }
    double frameseconds(int n) {
        const auto t0 = std::chrono::steady_clock::now();
        w.runFrames(n, 1.0 / 60);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
    }
};

void BM_UndoPushPop_40Parts(benchmark::State& state) {
    Editor e(40);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        e.ed->lastundotime = 0;
        CALLGRIND_TOGGLE_COLLECT;  // under callgrind --collect-atstart=no: only the undo is counted
        e.ed->pushundo();
        e.ed->popundo();
        CALLGRIND_TOGGLE_COLLECT;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        e.w.runFrames(1, 1.0 / 60);  // the destroyed device goes at the end of a frame
        state.ResumeTiming();
    }
    state.counters["parts"] = double(vantordeviceeditor::mdevices.size());
    state.counters["of_frame"] = total / double(state.iterations()) * 60;
}
BENCHMARK(BM_UndoPushPop_40Parts)->Unit(benchmark::kMillisecond);

void BM_Frame_Empty(benchmark::State& state) {
    Editor e(0);
    for (auto _ : state) {
        CALLGRIND_TOGGLE_COLLECT;
        e.w.runFrames(1, 1.0 / 60);
        CALLGRIND_TOGGLE_COLLECT;
    }
}
BENCHMARK(BM_Frame_Empty)->Unit(benchmark::kMicrosecond);

void BM_Frame_40Parts(benchmark::State& state) {
    double empty = 0;
    {
        Editor e(0);
        empty = e.frameseconds(200);
    }
    Editor e(40);
    e.frameseconds(20);
    for (auto _ : state) {
        CALLGRIND_TOGGLE_COLLECT;
        e.w.runFrames(1, 1.0 / 60);
        CALLGRIND_TOGGLE_COLLECT;
    }
    state.counters["vs_empty"] = e.frameseconds(200) / empty;
}
BENCHMARK(BM_Frame_40Parts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
