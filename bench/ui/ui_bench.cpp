// Interface costs: a screen of 500 controls (a frame without changes against a full rebuild, and its draw
// calls), and the per-character coloured text of a 1,000-line program against the plain text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/render/rendersystem.h"
#include "engine/text/layout.h"
#include "engine/ui/builders.h"
#include "engine/widgets/messagebox.h"

using namespace eng;
using namespace eng::ui;

namespace {
// gpu: an EGL context draws the batches (else the null backend: the CPU-side cost alone).
struct Screen {
    World w;
    bool ok = true;
    explicit Screen(bool gpu = false) {
        auto& rs = w.service<RenderSystem>();
        if (gpu)
            ok = rs.start(RenderBackendKind::Headless, 1024, 768, "bench");
        else
            rs.setScreenSize(1024, 768);
        auto& c = makeScreenCanvas(w, "Canvas");
        for (int i = 0; i < 500; ++i) {
            Object* o = nullptr;
            switch (i % 5) {
                case 0: o = &makeButton(&c.object(), "B", "Button " + std::to_string(i), {90, 24})->object(); break;
                case 1: o = &makeToggle(&c.object(), "T", "T" + std::to_string(i), {90, 20})->object(); break;
                case 2: o = &makeSlider(&c.object(), "S", {90, 16})->object(); break;
                case 3: o = &makeInputField(&c.object(), "F", {90, 24}, "field")->object(); break;
                default: o = &makeText(&c.object(), "L", "Label " + std::to_string(i), {90, 20})->object(); break;
            }
            rectOf(*o).setAnchoredPosition({float(i % 10) * 100 - 450, float(i / 10) * 15 - 370});
        }
        w.runFrames(2, 1.0 / 60);
    }
};

std::string program(bool tagged) {
    std::string line = "    value = compute(index, 42) # a comment\n";
    std::string out;
    for (int i = 0; i < 1000; ++i) {
        if (!tagged) {
            out += line;
            continue;
        }
        for (char ch : line) {
            if (ch == ' ' || ch == '\n' || ch == '(' || ch == ')' || ch == '=' || ch == ',') {
                out += ch;
                continue;
            }
            const char* tag = std::isdigit(static_cast<unsigned char>(ch)) ? "<color=#c06000ff>" : "<color=#8000ffff>";
            out += tag;
            out += ch;
            out += "</color>";
        }
    }
    return out;
}
}  // namespace

// A frame of the 500-control screen where nothing changed, against one where every graphic is drawn again
// (draw list, batches and, on the GPU, the buffer upload). drawCalls: the batches the screen needs.
static void frames(benchmark::State& st, bool gpu, bool rebuild) {
    Screen s(gpu);
    if (!s.ok) {
        st.SkipWithError("no EGL context");
        return;
    }
    auto& ui = s.w.service<UiSystem>();
    int reused = ui.reusedFrames();
    for (auto _ : st) {
        if (rebuild) ui.invalidate();
        s.w.frame(1.0 / 60);
    }
    st.counters["drawCalls"] = gpu ? s.w.service<RenderSystem>().lastUiDrawCalls() : ui.drawCalls();
    st.counters["reused"] = double(ui.reusedFrames() - reused) / double(st.iterations());
}
// Whole frames (input, events, the render pass's clear and cameras included).
static void BM_WorldFrameUnchanged(benchmark::State& st) { frames(st, false, false); }
static void BM_WorldFrameRebuilt(benchmark::State& st) { frames(st, false, true); }
static void BM_WorldFrameUnchangedGpu(benchmark::State& st) { frames(st, true, false); }
static void BM_WorldFrameRebuiltGpu(benchmark::State& st) { frames(st, true, true); }
BENCHMARK(BM_WorldFrameUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldFrameRebuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldFrameUnchangedGpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldFrameRebuiltGpu)->Unit(benchmark::kMicrosecond);

// The interface's own frame work (the goal: unchanged <= 5 % of rebuilt): ordering, change checks, draw
// list and batches.
static void uiWork(benchmark::State& st, bool rebuild) {
    Screen s;
    auto& ui = s.w.service<UiSystem>();
    for (auto _ : st) {
        if (rebuild) ui.invalidate();
        benchmark::DoNotOptimize(&ui.buildDrawList());
    }
    st.counters["drawCalls"] = ui.drawCalls();
}
static void BM_UnchangedFrame(benchmark::State& st) { uiWork(st, false); }
static void BM_FullRebuild(benchmark::State& st) { uiWork(st, true); }
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMicrosecond);

// The CPU compositor of the headless path: the whole screen from the draw list.
static void BM_CpuComposite(benchmark::State& st) {
    Screen s;
    std::vector<Color32> px;
    const auto& l = s.w.service<UiSystem>().buildDrawList();
    for (auto _ : st) {
        px.assign(1024 * 768, Color32{0, 0, 0, 0});
        rasterize(l, 1024, 768, px);
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_CpuComposite)->Unit(benchmark::kMillisecond);

static void BM_ProgramPlain(benchmark::State& st) {
    std::string t = program(false);
    text::TextSettings s;
    s.monospace = true;
    s.wrap = false;
    text::TextLayout warm;  // fonts found and opened once per process, not per layout
    warm.build(t, {2000, 30000}, s);
    for (auto _ : st) {
        text::TextLayout l;
        l.build(t, {2000, 30000}, s);
        benchmark::DoNotOptimize(l.glyphs().data());
    }
}
BENCHMARK(BM_ProgramPlain)->Unit(benchmark::kMillisecond);

static void BM_ProgramColoured(benchmark::State& st) {
    std::string t = program(true);
    text::TextSettings s;
    s.monospace = true;
    s.wrap = false;
    s.rich = true;
    text::TextLayout warm;  // fonts found and opened once per process, not per layout
    warm.build(t, {2000, 30000}, s);
    for (auto _ : st) {
        text::TextLayout l;
        l.build(t, {2000, 30000}, s);
        benchmark::DoNotOptimize(l.glyphs().data());
    }
    st.counters["bytes"] = double(t.size());
}
BENCHMARK(BM_ProgramColoured)->Unit(benchmark::kMillisecond);

// Opening a message box over a 5 MB text, up to its first frame drawn: what the user waits for.
static void BM_MessageBoxOpen5MB(benchmark::State& st) {
    std::string big(5 * 1024 * 1024, 'x');
    for (std::size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
    for (auto _ : st) {
        auto w = std::make_unique<World>();
        w->service<RenderSystem>().setScreenSize(1024, 768);
        widgets::MessageBox::show(*w, "Log", big, {{"OK", nullptr}});
        w->frame(1.0 / 60);
        st.PauseTiming();
        w.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_MessageBoxOpen5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
