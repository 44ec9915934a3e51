// The Python editor's pass with colouring over a 2,000-line program, and the re-translation of 2,000
// labels, each against a 60 Hz frame (goals: a quarter of a frame, and one frame).
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/widgets/codeeditor.h"
#include "localisation/language.h"
#include "python/completion.h"

namespace {

constexpr double frame60 = 1.0 / 60.0;

void BM_CompletionPass2000Lines(benchmark::State& st) {
    eng::World w;
    w.makeCurrent();
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto& ed = eng::widgets::CodeEditor::make(&canvas.object(), "code", {600, 400});
    auto* c = w.create("c")->add<completion>();
    c->prog = ed.object().ref();
    completion::words = completion::basewords();
    std::string text;
    // Two lines a turn, 2,000 in all. Each pair has keywords, numbers, a string, and quotes inside
    // a comment, so the colouring meets several kinds of token.
    for (int i = 0; i < 1000; ++i)
        text += "for i in range(" + std::to_string(i) + "): # loop \"" + std::to_string(i) + "\"\n    print(\"hi\")\n";
    ed.setText(text);
    // The caret stands right after the first word, "for".
    ed.setCaretPosition(3);
    c->inittime = 0;
    for (auto _ : st) {
        // Set before every pass, so that each iteration starts from the same value whatever the
        // last pass left there.
        completion::progchanged = 2;
        c->pass(ed, {});
    }
    // The rate is iterations * frame60 / time, and the inversion turns it into time per iteration
    // over a frame: 100 passes in 0.4 s give 0.004 / 0.01667 = 0.24.
    st.counters["share_of_60Hz_frame"] =
        benchmark::Counter(double(st.iterations()) * frame60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompletionPass2000Lines)->Unit(benchmark::kMillisecond);

void BM_LanguageInit2000Labels(benchmark::State& st) {
    eng::World w;
    w.makeCurrent();
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    for (int i = 0; i < 2000; ++i)
        eng::ui::makeText(&canvas.object(), "l", i % 2 ? "Annuler" : "Chargement de la scène", {100, 20});
    bool en = false;
    for (auto _ : st) {
        // init takes no arguments and the languages are handed over in these statics, so they are
        // set first. The first pass goes from French, the language the labels are made in, to
        // English; the direction then flips, so each pass finds labels in its source language.
        language::oldlang = en ? "en" : "fr";
        language::newlang = en ? "fr" : "en";
        language::init();
        en = !en;
    }
    st.counters["share_of_60Hz_frame"] =
        benchmark::Counter(double(st.iterations()) * frame60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LanguageInit2000Labels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
