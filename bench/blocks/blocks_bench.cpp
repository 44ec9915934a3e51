// Block VM cycle cost: a repeat loop whose body sets a variable to (x + 1), one loop turn per cycle, as
// the physics step runs it. Items per second = loop turns per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "blocks/blockcatalogue.h"
#include "blocks/blockdevice.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

_iSi make(std::uint32_t id, std::vector<std::string> values, const char* name = nullptr) {
    _iSi b;
    std::int32_t j = zeravura::findpaletteblock(id);
    if (j >= 0) b = zeravura::iSis[std::size_t(j)];
    b.id = id;
    if (name) b.name = name;
    b.values = std::move(values);
    b.valuesblock.assign(b.values.size(), -1);
    return b;
}

// start; repeat 1e9 { set x to (x + 1) }; the program as a ZERAVURA text, so the bench also reads it.
std::string loopprogram() {
    _iS s;
    s._iVis.push_back({"x", 0, "", 1});
    s._iSis.push_back(make(blockid::start, {""}));
    s._iSis.push_back(make(blockid::repeatn, {"", "1000000000", "", ""}));
    s._iSis.push_back(make(blockid::setvariable, {"", "x", "", "0"}, "Mettre {V[x]:x} à {V:0}"));
    s._iSis.push_back(make(blockid::add, {"", "", "1"}));
    _iSi var = make(blockid::variable0, {""}, "x");
    var.type = zeravura::bt::value;
    s._iSis.push_back(var);
    s._iSis[0].after = 1;
    s._iSis[1].before = 0;
    s._iSis[1].beforearea = 1;
    s._iSis[1].after2 = 2;
    s._iSis[2].before = 1;
    s._iSis[2].beforearea = 2;
    s._iSis[2].valuesblock[3] = 3;
    s._iSis[3].valueof = 2;
    s._iSis[3].posvalueof = 3;
    s._iSis[3].valuesblock[0] = 4;
    s._iSis[4].valueof = 3;
    s._iSis[4].posvalueof = 0;
    std::string t;
    zeravuratext::iS_save(s, t);
    return t;
}

// A bare device running the loop program, warmed up and past its first turn.
struct loopdevice {
    eng::World world;
    interpretor* vm = nullptr;
    bool ok = false;
    loopdevice() {
        eng::Log::setPrintLevel(eng::LogLevel::Error);
        world.makeCurrent();
        eng::Object* o = world.create("Robot");
        o->add<blockhost>();
        vm = o->add<interpretor>();
        blockcatalogue::initblockandcats(o);
        if (zeravuratext::iS_load(o, vm->myiS, loopprogram(), 0) != 0) return;
        vm->run();
        vm->warmup();
        vm->is_cycle();  // start and the first turn
        ok = true;
    }
};

void BM_RepeatSetVariableTurn(benchmark::State& state) {
    loopdevice d;
    if (!d.ok) {
        state.SkipWithError("program did not load");
        return;
    }
    interpretor* vm = d.vm;
    for (auto _ : state) {
        vm->is_cycle();
        benchmark::DoNotOptimize(vm->myiS._iVis[0].value);
    }
    if (vm->myiS._iVis[0].value < double(state.iterations())) state.SkipWithError("the loop did not turn");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatSetVariableTurn);

// The same loop run by scratch-vm under node in the same run, when it is installed (see
// setup-scratchvm.sh): one timed run of 2,000,000 turns, reported as nanoseconds per turn, beside the same
// number of turns of our VM timed right after it, and how many times faster ours is.
void BM_ScratchVmRepeatTurn(benchmark::State& state) {
    constexpr int turns = 2000000;
    const char* env = std::getenv("VANTOR_SCRATCHVM");
    std::string dir = env ? env : VANTOR_SCRATCHVM_DIR;
    std::string cmd = "NODE_PATH='" + dir + "/node_modules' node '" VANTOR_SOURCE_DIR
                      "/bench/blocks/scratchvm_repeat.js' " + std::to_string(turns) + " 2>/dev/null";
    double ns = -1;
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) break;
        char buf[64] = {0};
        if (std::fgets(buf, sizeof buf, p)) ns = std::atof(buf);
        pclose(p);
    }
    if (ns <= 0) {
        state.SkipWithError("scratch-vm is not installed (bench/blocks/setup-scratchvm.sh)");
        return;
    }
    state.counters["ns_per_turn"] = ns;
    loopdevice d;
    if (!d.ok) return;
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < turns; ++k) d.vm->is_cycle();
    double ours = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / turns;
    state.counters["vantor_ns_per_turn"] = ours;
    state.counters["times_faster"] = ns / ours;
}
BENCHMARK(BM_ScratchVmRepeatTurn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
