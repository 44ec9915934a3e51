// Interface costs: a screen of 500 controls (a frame without changes against a full rebuild, and its draw
// calls), and the per-character coloured text of a 1,000-line program against the plain text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/render/rendersystem.h"
#include "engine/text/layout.h"
#include "engine/ui/builders.h"

using namespace eng;
using namespace eng::ui;

namespace {
struct Screen {
    World w;
    Screen() {
        auto& rs = w.service<RenderSystem>();
        rs.setScreenSize(1024, 768);
        auto& c = makeScreenCanvas(w, "Canvas");
        w.service<UiSystem>().compositeHeadless = true;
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

static void BM_UnchangedFrame(benchmark::State& st) {
    Screen s;
    for (auto _ : st) s.w.frame(1.0 / 60);
    st.counters["drawCalls"] = s.w.service<UiSystem>().drawList().batches();
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond);

static void BM_FullRebuild(benchmark::State& st) {
    Screen s;
    std::vector<Color32> px;
    for (auto _ : st) {
        const auto& l = s.w.service<UiSystem>().buildDrawList();
        px.assign(1024 * 768, Color32{0, 0, 0, 0});
        rasterize(l, 1024, 768, px);
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond);

static void BM_ProgramPlain(benchmark::State& st) {
    std::string t = program(false);
    text::TextSettings s;
    s.monospace = true;
    s.wrap = false;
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
    for (auto _ : st) {
        text::TextLayout l;
        l.build(t, {2000, 30000}, s);
        benchmark::DoNotOptimize(l.glyphs().data());
    }
    st.counters["bytes"] = double(t.size());
}
BENCHMARK(BM_ProgramColoured)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
