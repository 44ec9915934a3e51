// Time per circuit tick for ladders of 10 to 2,500 nodes (linear, and with a diode on every second node),
// and in the same run ngspice's time per transient time point on the same netlists (goal: no slower; the
// diode ladder of 1,000 nodes at least twice as fast, and growing no more than 12x from 100 nodes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

#include "circuits/netlist/netlist.h"

namespace {

// Ours: a ladder of `nodes` nodes fed by 5 V, series 1k, 10k to ground (and a LED with 220 ohm when
// `diodes`). Returns the netlist text in our form or in ngspice's form.
std::string ladder(int nodes, bool diodes, bool spice) {
    std::string s;
    auto net = [&](int i) { return i == 0 ? std::string(spice ? "0" : "gnd") : "n" + std::to_string(i); };
    if (spice) {
        s += "ladder\nV1 n1 0 DC 5\n";
    } else {
        // No ground element: ground is lead 0 of the battery, as in the circuits schematics make.
        s += "dcvoltage V1 gnd n1 5\n";
    }
    for (int i = 1; i < nodes; ++i) {
        std::string id = std::to_string(i);
        s += spice ? "RS" + id + " " + net(i) + " " + net(i + 1) + " 1k\n"
                   : "resistor RS" + id + " " + net(i) + " " + net(i + 1) + " 1k\n";
    }
    for (int i = 2; i <= nodes; ++i) {
        std::string id = std::to_string(i);
        if (diodes && i % 2 == 0) {
            s += spice ? "RD" + id + " " + net(i) + " d" + id + " 220\nD" + id + " d" + id + " 0 DM\n"
                       : "resistor RD" + id + " " + net(i) + " d" + id + " 220\nled D" + id + " d" + id + " gnd\n";
        } else {
            s += spice ? "RG" + id + " " + net(i) + " 0 10k\n" : "resistor RG" + id + " " + net(i) + " gnd 10k\n";
        }
    }
    if (spice && diodes) s += ".model DM D(IS=1e-14 N=2.5215)\n";
    return s;
}

void tick(benchmark::State& state, bool diodes) {
    int nodes = static_cast<int>(state.range(0));
    Voltaris::Netlist n;
    std::string err;
    if (!Voltaris::readNetlist(ladder(nodes, diodes, false), n, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    n.circuit->doTicks(10);  // analysis and the first settling
    // Under valgrind --tool=callgrind --collect-atstart=no, 16 ticks after the settling are counted.
    if (RUNNING_ON_VALGRIND) {
        CALLGRIND_TOGGLE_COLLECT;
        n.circuit->doTicks(16);
        CALLGRIND_TOGGLE_COLLECT;
    }
    const auto before = n.circuit->factorCounts();
    for (auto _ : state) n.circuit->doTick();
    state.counters["unknowns"] = n.circuit->matrixSize();
    state.counters["iterations"] = n.circuit->lastIterationCount();
    // Factorisations per tick of a non-linear circuit: sparse ones reuse the structure, dense ones do not.
    const auto& after = n.circuit->factorCounts();
    state.counters["sparse"] = benchmark::Counter(static_cast<double>(after.sparse - before.sparse),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["dense"] = benchmark::Counter(static_cast<double>(after.dense - before.dense),
                                                 benchmark::Counter::kAvgIterations);
    // Rows of the factors worked out again per tick (a row with the same inputs keeps its factors).
    state.counters["rows"] = benchmark::Counter(static_cast<double>(after.rows - before.rows),
                                                benchmark::Counter::kAvgIterations);
}

void BM_CircuitTickLinear(benchmark::State& state) { tick(state, false); }
void BM_CircuitTickDiodes(benchmark::State& state) { tick(state, true); }
BENCHMARK(BM_CircuitTickLinear)->Arg(10)->Arg(100)->Arg(2500);
BENCHMARK(BM_CircuitTickDiodes)->Arg(10)->Arg(100)->Arg(1000);

// The first tick (analysis included) of 1,000 op-amps with random inputs and 1,000 capacitors on random
// nets: a large non-linear system that keeps moving, held sparsely and stopped by the work limit of a tick
// (goal: well under a second).
void BM_CircuitFirstTickOpampSwarm(benchmark::State& state) {
    std::string t = "ground G gnd\ndcvoltage V1 gnd n0 5\n";
    unsigned seed = 11;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 1; i < 1000; ++i)
        t += "opamp U" + std::to_string(i) + " n" + std::to_string(next() % 1000) + " n" + std::to_string(next() % 1000) +
             " n" + std::to_string(i) + "\n";
    for (int i = 0; i < 1000; ++i)
        t += "capacitor C" + std::to_string(i) + " n" + std::to_string(next() % 1000) + " n" + std::to_string(next() % 1000) +
             " 1u\n";
    for (auto _ : state) {
        Voltaris::Netlist n;
        std::string err;
        if (!Voltaris::readNetlist(t, n, err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        n.circuit->doTick();
        state.counters["iterations"] = n.circuit->lastIterationCount();
        state.counters["work"] = static_cast<double>(n.circuit->lastTickWork());
    }
}
BENCHMARK(BM_CircuitFirstTickOpampSwarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// Wall time of one ngspice batch run of a transient with `stop` seconds at 5 us steps; `points` receives
// the number of time points it wrote.
double runSpice(const std::filesystem::path& dir, const std::string& deck, double stop, long& points) {
    {
        std::ofstream f(dir / "deck.cir");
        f << deck << ".options method=trap\n.control\ntran 5u " << stop << " 0 5u uic\nprint length(time)\n.endc\n.end\n";
    }
    std::string cmd = "cd '" + dir.string() + "' && ngspice -b deck.cir > log.txt 2>&1";
    auto t0 = std::chrono::steady_clock::now();
    (void)std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    points = 0;
    std::ifstream log(dir / "log.txt");
    std::string line;
    while (std::getline(log, line)) {
        auto p = line.find("length(time) = ");
        if (p != std::string::npos) points = static_cast<long>(std::atof(line.c_str() + p + 15));
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

// ngspice's time per time point: the difference of a long and a short run over the difference of their
// point counts, so that start-up and parsing cancel out.
void spicePoint(benchmark::State& state, bool diodes) {
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0) {
        state.SkipWithError("ngspice is not installed");
        return;
    }
    char tmpl[] = "/tmp/vantor-bench-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::path dir(d);
    std::string deck = ladder(static_cast<int>(state.range(0)), diodes, true);
    for (auto _ : state) {
        long p1 = 0, p2 = 0;
        double t1 = runSpice(dir, deck, 0.01, p1);
        double t2 = runSpice(dir, deck, 0.1, p2);
        if (p2 <= p1) {
            state.SkipWithError("ngspice gave no time points");
            break;
        }
        state.SetIterationTime(std::max(0.0, t2 - t1) / static_cast<double>(p2 - p1));
        state.counters["points"] = static_cast<double>(p2 - p1);
    }
    std::filesystem::remove_all(dir);
}

void BM_NgspiceTimePointLinear(benchmark::State& state) { spicePoint(state, false); }
void BM_NgspiceTimePointDiodes(benchmark::State& state) { spicePoint(state, true); }
BENCHMARK(BM_NgspiceTimePointLinear)->Arg(10)->Arg(100)->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_NgspiceTimePointDiodes)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
