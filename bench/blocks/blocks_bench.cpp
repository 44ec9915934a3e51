// Block VM cycle cost: a repeat loop whose body sets a variable to (x + 1), one loop turn per cycle, as
// the physics step runs it. Items per second = loop turns per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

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

// One program of the world bench, built as the editor links blocks: per device, start; forever { if
// (x < 50) { set x to (x + 1) } else { set x to 0 }; set y to ((y * 3) - (x / 2)) + 0 ...; send (x + 1) to
// itself; set z to (z + message data); wait 0 s }. The sum of y is widened with "+ 0" until the program
// holds 40 blocks.
struct programbuilder {
    _iS s;
    std::int32_t add(_iSi b) {
        s._iSis.push_back(std::move(b));
        return std::int32_t(s._iSis.size()) - 1;
    }
    std::int32_t var(std::int32_t n) {
        _iSi v = make(blockid::variable0 + std::uint32_t(n), {""}, s._iVis[std::size_t(n)].name.c_str());
        v.type = zeravura::bt::value;
        return add(v);
    }
    void plug(std::int32_t h, int p, std::int32_t c) {
        s._iSis[std::size_t(h)].valuesblock[std::size_t(p)] = c;
        s._iSis[std::size_t(c)].valueof = h;
        s._iSis[std::size_t(c)].posvalueof = p;
    }
    std::int32_t op(std::uint32_t id, std::int32_t l, std::int32_t r, const char* ll = "", const char* rl = "") {
        std::int32_t o = add(make(id, {ll, "", rl}));
        if (l >= 0) plug(o, 0, l);
        if (r >= 0) plug(o, 2, r);
        return o;
    }
    std::int32_t set(std::int32_t n, std::int32_t value, const char* literal = "0") {
        const std::string& name = s._iVis[std::size_t(n)].name;
        std::string label = "Mettre {V[" + name + "]:" + name + "} à {V:0}";
        std::int32_t b = add(make(blockid::setvariable, {"", name, "", literal}, label.c_str()));
        if (value >= 0) plug(b, 3, value);
        return b;
    }
    void below(std::int32_t a, std::int32_t b) {
        s._iSis[std::size_t(a)].after = b;
        s._iSis[std::size_t(b)].before = a;
        s._iSis[std::size_t(b)].beforearea = 1;
    }
    void inside(std::int32_t owner, std::int32_t b, int area) {
        (area == 2 ? s._iSis[std::size_t(owner)].after2 : s._iSis[std::size_t(owner)].after3) = b;
        s._iSis[std::size_t(b)].before = owner;
        s._iSis[std::size_t(b)].beforearea = area;
    }
};

std::string worldprogram(const std::string& self, std::size_t blocks) {
    programbuilder p;
    for (const char* n : {"x", "y", "z"}) p.s._iVis.push_back({n, 0, "", 1});
    std::int32_t st = p.add(make(blockid::start, {""}));
    std::int32_t fe = p.add(make(blockid::forever, {""}));
    std::int32_t ie = p.add(make(blockid::ifelse, {"", ""}));
    p.plug(ie, 1, p.op(blockid::lt, p.var(0), -1, "", "50"));
    std::int32_t inc = p.set(0, p.op(blockid::add, p.var(0), -1, "", "1"));
    std::int32_t zero = p.set(0, -1, "0");
    std::int32_t y = p.op(blockid::sub, p.op(blockid::mul, p.var(1), -1, "", "3"),
                          p.op(blockid::div, p.var(0), -1, "", "2"));
    std::int32_t sety = p.set(1, -1);
    std::int32_t snd = p.add(make(blockid::send, {"", "", "", self}));
    p.plug(snd, 1, p.op(blockid::add, p.var(0), -1, "", "1"));
    std::int32_t setz = p.set(2, p.op(blockid::add, p.var(2), p.add(make(blockid::msgdata, {"", self}))));
    std::int32_t w = p.add(make(blockid::wait, {"", "0", ""}));
    while (p.s._iSis.size() < blocks) y = p.op(blockid::add, y, -1, "", "0");
    p.plug(sety, 3, y);
    p.below(st, fe);
    p.inside(fe, ie, 2);
    p.inside(ie, inc, 2);
    p.inside(ie, zero, 3);
    p.below(ie, sety);
    p.below(sety, snd);
    p.below(snd, setz);
    p.below(setz, w);
    std::string t;
    zeravuratext::iS_save(p.s, t);
    return t;
}

// 100 (or 1,000) devices in one world, each running the 40-block program; one physics step per
// iteration. The counter is the whole step's cost shared out per device (the world's own step included):
// it should not grow with the number of devices (goal at 1,000: at most 1 us, and 12x the step at 100).
void BM_WorldOf100Devices(benchmark::State& state) {
    const int devices = int(state.range(0));
    eng::Log::setPrintLevel(eng::LogLevel::Error);
    eng::World world;
    world.makeCurrent();
    std::vector<interpretor*> vms;
    for (int k = 0; k < devices; ++k) {
        // Names of one width: a target names one device (a message goes to every name it starts).
        char name[8];
        std::snprintf(name, sizeof name, "R%04d", k);
        eng::Object* o = world.create(name);
        o->add<blockhost>()->name = name;
        interpretor* vm = o->add<interpretor>();
        blockcatalogue::initblockandcats(o);
        const std::int32_t rc = zeravuratext::iS_load(o, vm->myiS, worldprogram(name, 40), 0);
        if (rc != 0 || vm->myiS._iSis.size() != 40) {
            std::string why = "program did not load: " + std::to_string(rc) + ", " +
                              std::to_string(vm->myiS._iSis.size()) + " blocks";
            state.SkipWithError(why.c_str());
            return;
        }
        vms.push_back(vm);
    }
    for (interpretor* vm : vms) vm->run();
    const double dt = world.clock().fixedDeltaTime();
    for (int k = 0; k < 4; ++k) world.frame(dt);
    // Under valgrind --tool=callgrind --collect-atstart=no, 16 steps after the warm-up are counted (the
    // same steps at every size, whatever number of iterations the run takes).
    if (RUNNING_ON_VALGRIND) {
        CALLGRIND_TOGGLE_COLLECT;
        for (int k = 0; k < 16; ++k) world.frame(dt);
        CALLGRIND_TOGGLE_COLLECT;
    }
    for (auto _ : state) world.frame(dt);
    // Each device's loop turns once per two steps (the wait of 0 s ends at the next one).
    if (vms[0]->myiS._iVis[2].value <= 0) state.SkipWithError("the messages did not arrive");
    state.counters["ns_per_device_step"] = benchmark::Counter(
        double(state.iterations()) * devices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldOf100Devices)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
