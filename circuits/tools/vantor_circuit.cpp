// vantor-circuit FILE [--ticks N] [--every K]: runs a netlist and prints the time and the chosen values
// every K ticks, so a circuit can be compared with another simulator.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "circuits/netlist/netlist.h"
#include "engine/core/text.h"

namespace {

// Prints the help and hands back the exit code that goes with it, so `main` can return the call
// directly: 0 when --help sent it to stdout, 2 when a bad argument sent it to stderr.
int usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: vantor-circuit FILE [--ticks N] [--every K]\n"
                 "  FILE   a netlist (see circuits/README.md); - reads standard input\n"
                 "  --ticks N   ticks to run (overrides .tran)\n"
                 "  --every K   print every K ticks (overrides .tran)\n");
    return to == stderr ? 2 : 0;
}

// Accepts whole numbers from 0 to 1e12. The range is tested before the cast, so a huge value never
// reaches it, and the round trip through long long refuses fractions: 2.5 becomes 2, which no
// longer equals it. `out` keeps its old value on failure.
bool parseCount(const char* s, long long& out) {
    auto v = eng::text::parseDouble(s);
    if (!v || *v < 0 || *v > 1e12 || *v != static_cast<double>(static_cast<long long>(*v))) return false;
    out = static_cast<long long>(*v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    long long ticks = -1, every = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return usage(stdout);
        // A trailing --ticks with no value fails this test and ends in the branch for unknown
        // options, which prints the usage.
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            if (!parseCount(argv[++i], ticks)) return usage();
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            // Zero is refused here because the count is the divisor in the tick loop.
            if (!parseCount(argv[++i], every) || every < 1) return usage();
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            return usage();
        } else if (!file) {
            file = argv[i];
        } else {
            return usage();
        }
    }
    if (!file) return usage();
    std::stringstream buf;
    if (std::strcmp(file, "-") == 0) {
        buf << std::cin.rdbuf();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vantor-circuit: cannot read %s\n", file);
            return 1;
        }
        buf << in.rdbuf();
    }
    Voltaris::Netlist net;
    std::string error;
    if (!Voltaris::readNetlist(buf.str(), net, error)) {
        std::fprintf(stderr, "vantor-circuit: %s: %s\n", file, error.c_str());
        return 1;
    }
    // -1 stands for "not given", so --ticks 0 is a real override: no tick runs and only the header
    // and the final status line are printed.
    if (ticks >= 0) net.ticks = ticks;
    if (every >= 1) net.every = every;

    Voltaris::Circuit& c = *net.circuit;
    std::string header = "time";
    for (auto& p : net.prints) header += " " + p.label;
    std::printf("%s\n", header.c_str());
    auto row = [&]() {
        std::string line = eng::text::general(c.time);
        for (auto& p : net.prints) {
            double v = 0;
            switch (p.what) {
                case Voltaris::NetlistPrint::What::NetVoltage: v = p.elem->getLeadVoltage(p.lead); break;
                case Voltaris::NetlistPrint::What::Current: v = p.elem->getCurrent(); break;
                case Voltaris::NetlistPrint::What::VoltageDelta: v = p.elem->getVoltageDelta(); break;
            }
            line += " " + eng::text::general(v);
        }
        std::printf("%s\n", line.c_str());
    };
    Voltaris::CircuitStatus last = Voltaris::CircuitStatus::NotAnalyzed;
    c.doTicks(0);  // analysis
    for (long long t = 1; t <= net.ticks; ++t) {
        c.doTick();
        // The status is printed only when it changes, and before the row of the same tick.
        if (c.status() != last) {
            last = c.status();
            std::printf("# status: %s at tick %lld\n", Voltaris::statusName(last), t);
        }
        // The last tick gets a row even off the interval: 10 ticks with K = 4 print rows at 4, 8
        // and 10.
        if (t % net.every == 0 || t == net.ticks) row();
    }
    std::printf("# status: %s\n", Voltaris::statusName(c.status()));
    return c.status() == Voltaris::CircuitStatus::Solved ? 0 : 3;
}
