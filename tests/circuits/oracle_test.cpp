// The solver against ngspice in batch mode, on the same models and the same fixed step. Each comparison
// states its tolerance. Skipped when ngspice is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "circuits/netlist/netlist.h"
#include "circuits/solver/elements.h"

using namespace Voltaris;

namespace {

bool haveNgspice() {
    static const bool have = std::system("command -v ngspice >/dev/null 2>&1") == 0;
    return have;
}

#define REQUIRE_NGSPICE()                                               \
    do {                                                                \
        if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed"; \
    } while (0)

// Runs `deck` (elements and options, no title, no control block) with `analysis` and returns the rows of
// `wrdata` for `vectors`: column 0 is the scale (time), then one column per vector.
std::vector<std::vector<double>> spice(const std::string& deck, const std::string& analysis,
                                       const std::vector<std::string>& vectors) {
    char tmpl[] = "/tmp/vantor-ngspice-XXXXXX";
    char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    if (!dir) return {};
    std::filesystem::path d(dir);
    std::string out = (d / "out.txt").string();
    {
        std::ofstream f(d / "deck.cir");
        f << "vantor oracle\n" << deck << "\n.control\nset wr_singlescale\nset wr_vecnames\nset numdgt=15\n"
          << analysis << "\nwrdata " << out;
        for (auto& v : vectors) f << " " << v;
        f << "\n.endc\n.end\n";
    }
    std::string cmd = "cd '" + d.string() + "' && ngspice -b deck.cir > log.txt 2>&1";
    // ngspice -b exits with 1 after a control block even when all went well: the output file decides.
    (void)std::system(cmd.c_str());
    std::vector<std::vector<double>> rows;
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);  // vector names
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> row;
        double x;
        while (ls >> x) row.push_back(x);
        if (!row.empty()) rows.push_back(row);
    }
    if (rows.empty()) {
        std::ifstream log(d / "log.txt");
        std::stringstream text;
        text << log.rdbuf();
        ADD_FAILURE() << "no ngspice output for:\n" << deck << "\nlog:\n" << text.str();
    }
    std::filesystem::remove_all(d);
    return rows;
}

Netlist ours(const std::string& text) {
    Netlist n;
    std::string err;
    EXPECT_TRUE(readNetlist(text, n, err)) << err << "\n" << text;
    return n;
}

// Diode emission coefficient for ngspice so that N*Vt(27 C) equals the model's vt.
double emission(double vt) {
    const double k = 1.38064852e-23, q = 1.6021766208e-19;
    return vt / (k * 300.15 / q);
}

std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

// Relative comparison with an absolute floor.
void expectClose(double got, double want, double rel, double abs, const std::string& what) {
    EXPECT_LE(std::fabs(got - want), std::max(abs, rel * std::fabs(want))) << what << ": ours " << got << ", ngspice " << want;
}

}  // namespace

// Linear DC: 1e-6 relative (1e-9 V floor). A bridge with a floating source and a wire.
TEST(CircuitOracle, ResistorBridgeOperatingPoint) {
    REQUIRE_NGSPICE();
    auto n = ours(
        "ground G gnd\ndcvoltage V1 gnd top 12\nresistor R1 top a 1k\nresistor R2 top b 2.2k\nresistor R3 a gnd 3.3k\n"
        "resistor R4 b gnd 4.7k\nresistor R5 a b 680\nwire W1 b c\nresistor R6 c gnd 10k\ndcvoltage V2 a d 1.5\n"
        "resistor R7 d gnd 820\n");
    n.circuit->doTick();
    ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved);
    auto rows = spice(
        "V1 top 0 DC 12\nR1 top a 1k\nR2 top b 2.2k\nR3 a 0 3.3k\nR4 b 0 4.7k\nR5 a b 680\nVW1 b c DC 0\nR6 c 0 10k\n"
        "V2 d a DC 1.5\nR7 d 0 820\n",
        "op", {"v(top)", "v(a)", "v(b)", "v(c)", "v(d)", "i(V1)", "i(VW1)", "i(V2)"});
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    const char* nets[] = {"top", "a", "b", "c", "d"};
    for (int i = 0; i < 5; ++i) expectClose(n.netVoltage(nets[i]), r[static_cast<std::size_t>(i + 1)], 1e-6, 1e-9, nets[i]);
    expectClose(n.element("V1")->getCurrent(), -r[6], 1e-6, 1e-12, "i(V1)");
    expectClose(n.element("W1")->getCurrent(), r[7], 1e-6, 1e-12, "i(W1)");
    expectClose(n.element("V2")->getCurrent(), -r[8], 1e-6, 1e-12, "i(V2)");
}

// Random connected resistor networks with sources to ground, one floating source and wires: 1e-6 relative
// on every node voltage and source current (1e-9 V / 1e-12 A floors).
TEST(CircuitOracle, RandomResistorNetworks) {
    REQUIRE_NGSPICE();
    for (int seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto ohms = [&]() { return std::pow(10.0, std::uniform_real_distribution<double>(1, 5)(rng)); };
        int nodes = pick(4, 14);
        std::string a = "ground G gnd\n", s;
        auto name = [](int i) { return i == 0 ? std::string("gnd") : "n" + std::to_string(i); };
        auto sname = [](int i) { return i == 0 ? std::string("0") : "n" + std::to_string(i); };
        int rcount = 0;
        auto addR = [&](int x, int y) {
            double r = ohms();
            std::string id = "R" + std::to_string(++rcount);
            a += "resistor " + id + " " + name(x) + " " + name(y) + " " + num(r) + "\n";
            s += id + " " + sname(x) + " " + sname(y) + " " + num(r) + "\n";
        };
        for (int i = 1; i < nodes; ++i) addR(i, pick(0, i - 1));  // spanning tree
        for (int k = pick(0, nodes); k > 0; --k) {
            int x = pick(0, nodes - 1), y = pick(0, nodes - 1);
            if (x != y) addR(x, y);
        }
        // Sources from ground to distinct nodes, some reversed: no loop of sources.
        std::vector<int> order;
        for (int i = 1; i < nodes; ++i) order.push_back(i);
        std::shuffle(order.begin(), order.end(), rng);
        int sources = std::min<int>(pick(1, 3), static_cast<int>(order.size()) - 2);
        std::vector<std::string> probes;
        for (int k = 0; k < sources; ++k) {
            double v = std::uniform_real_distribution<double>(-10, 10)(rng);
            std::string id = "V" + std::to_string(k);
            int x = order[static_cast<std::size_t>(k)];
            if (k % 2 == 0) {
                a += "dcvoltage " + id + " gnd " + name(x) + " " + num(v) + "\n";
                s += id + " " + sname(x) + " 0 DC " + num(v) + "\n";
            } else {
                a += "dcvoltage " + id + " " + name(x) + " gnd " + num(v) + "\n";
                s += id + " 0 " + sname(x) + " DC " + num(v) + "\n";
            }
            probes.push_back(id);
        }
        // One source between two nodes not held by a source.
        int fx = order[static_cast<std::size_t>(sources)], fy = order[static_cast<std::size_t>(sources + 1)];
        a += "dcvoltage VF " + name(fx) + " " + name(fy) + " 2.5\n";
        s += "VF " + sname(fy) + " " + sname(fx) + " DC 2.5\n";
        // A wire to a new net that carries a load.
        int wx = pick(1, nodes - 1);
        std::string rw = num(ohms());
        a += "wire W1 " + name(wx) + " w\nresistor RW w gnd " + rw + "\n";
        s += "VW1 " + sname(wx) + " w DC 0\nRW w 0 " + rw + "\n";
        auto n = ours(a);
        n.circuit->doTick();
        ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved) << a;
        std::vector<std::string> vecs;
        for (int i = 1; i < nodes; ++i) vecs.push_back("v(" + sname(i) + ")");
        vecs.push_back("v(w)");
        for (auto& p : probes) vecs.push_back("i(" + p + ")");
        vecs.push_back("i(VF)");
        vecs.push_back("i(VW1)");
        auto rows = spice(s, "op", vecs);
        ASSERT_EQ(rows.size(), 1u);
        const auto& r = rows[0];
        std::size_t c = 1;
        for (int i = 1; i < nodes; ++i, ++c)
            expectClose(n.netVoltage(name(i)), r[c], 1e-6, 1e-9, "seed " + std::to_string(seed) + " " + name(i));
        expectClose(n.netVoltage("w"), r[c++], 1e-6, 1e-9, "w");
        for (auto& p : probes) expectClose(n.element(p)->getCurrent(), -r[c++], 1e-6, 1e-12, p);
        expectClose(n.element("VF")->getCurrent(), -r[c++], 1e-6, 1e-12, "VF");
        expectClose(n.element("W1")->getCurrent(), r[c++], 1e-6, 1e-12, "W1");
    }
}

// RC charge, trapezoidal on both sides, capacitor starting at 1 mV: within 0.3 % of the 5 V source at
// every millisecond up to 10 ms.
TEST(CircuitOracle, RcTransientTrapezoidal) {
    REQUIRE_NGSPICE();
    // The capacitor's low lead reaches ground through a wire, so no lead of it sits on ground during
    // numbering and it keeps its 1 mV start.
    auto n = ours("ground G gnd\ndcvoltage V1 gnd vcc 5\nresistor R1 vcc c 1k\ncapacitor C1 c m 10u\nwire W1 m gnd\n");
    auto rows = spice("V1 vcc 0 DC 5\nR1 vcc c 1k\nC1 c 0 10u IC=0.001\n.options method=trap\n",
                      "tran 5u 10m 0 5u uic\nlinearize v(c)", {"v(c)"});
    ASSERT_GT(rows.size(), 1000u);
    n.circuit->doTicks(0);
    EXPECT_NEAR(dynamic_cast<CircuitElement*>(n.element("C1"))->getVoltageDelta(), 0, 0.01);
    int tick = 0;
    for (int ms = 1; ms <= 10; ++ms) {
        while (tick < ms * 200) {
            n.circuit->doTick();
            ++tick;
        }
        double t = n.circuit->time;
        // Row with the same time.
        const std::vector<double>* best = nullptr;
        for (auto& row : rows)
            if (!best || std::fabs(row[0] - t) < std::fabs((*best)[0] - t)) best = &row;
        ASSERT_NEAR((*best)[0], t, 1e-9);
        EXPECT_NEAR(n.netVoltage("c"), (*best)[1], 0.003 * 5) << "t = " << t;
    }
    EXPECT_NEAR(n.netVoltage("c"), 3.1606, 0.003 * 5);
}

// RL rise, backward Euler on both sides (gear order 1): within 1 % of the final current at each
// millisecond up to 5 ms.
TEST(CircuitOracle, RlTransientBackwardEuler) {
    REQUIRE_NGSPICE();
    auto n = ours("ground G gnd\ndcvoltage V1 gnd vcc 5\nresistor R1 vcc m 10\ninductor L1 m gnd 10m\n");
    auto rows = spice("V1 vcc 0 DC 5\nR1 vcc m 10\nL1 m 0 10m\n.options method=gear maxord=1\n",
                      "tran 5u 5m 0 5u uic\nlinearize v(m)", {"v(m)"});
    ASSERT_GT(rows.size(), 500u);
    int tick = 0;
    for (int ms = 1; ms <= 5; ++ms) {
        while (tick < ms * 200) {
            n.circuit->doTick();
            ++tick;
        }
        double t = n.circuit->time;
        const std::vector<double>* best = nullptr;
        for (auto& row : rows)
            if (!best || std::fabs(row[0] - t) < std::fabs((*best)[0] - t)) best = &row;
        double spiceCurrent = (5 - (*best)[1]) / 10;
        EXPECT_NEAR(n.element("L1")->getCurrent(), spiceCurrent, 0.01 * 0.5) << "t = " << t;
        EXPECT_NEAR(n.netVoltage("m"), (*best)[1], 0.01 * 5) << "t = " << t;
    }
}

// Diode and LED with a resistor at the operating point: 1e-5 relative on voltage and current (ngspice
// runs with reltol 1e-7). IS 1e-14 with N chosen so that N*Vt = the model's vt.
TEST(CircuitOracle, DiodeAndLedWithResistor) {
    REQUIRE_NGSPICE();
    struct Case {
        const char* kind;
        double drop;
        double supply, r;
    };
    for (Case c : {Case{"diode", DiodeElm::defaultdrop, 5, 100}, Case{"diode", DiodeElm::defaultdrop, 2, 1},
                   Case{"led", 2.1024259, 5, 220}, Case{"led", 2.1024259, 12, 47}}) {
        auto n = ours("ground G gnd\ndcvoltage V1 gnd a " + num(c.supply) + "\nresistor R1 a k " + num(c.r) + "\n" +
                      c.kind + " D1 k gnd\n");
        n.circuit->doTicks(200);
        ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved);
        double vt = c.drop / std::log(1 / 1e-14 + 1);
        auto rows = spice("V1 a 0 DC " + num(c.supply) + "\nR1 a k " + num(c.r) + "\nD1 k 0 DM\n.model DM D(IS=1e-14 N=" +
                              num(emission(vt)) + ")\n.options reltol=1e-7\n",
                          "op", {"v(k)", "i(V1)"});
        ASSERT_EQ(rows.size(), 1u);
        std::string what = std::string(c.kind) + " " + num(c.supply) + " V";
        expectClose(n.netVoltage("k"), rows[0][1], 1e-5, 1e-9, what + " v");
        expectClose(n.element("D1")->getCurrent(), -rows[0][2], 1e-5, 1e-12, what + " i");
    }
}

// The check value of the model itself: 1 A at 0.805904783 V.
TEST(CircuitOracle, DiodeOneAmpereAtDefaultDrop) {
    REQUIRE_NGSPICE();
    double vt = DiodeElm::defaultdrop / std::log(1 / 1e-14 + 1);
    auto rows = spice("V1 a 0 DC 0.805904783\nD1 a 0 DM\n.model DM D(IS=1e-14 N=" + num(emission(vt)) + ")\n", "op",
                      {"i(V1)"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(-rows[0][1], 1.0, 1e-3);
    DiodeElm d;
    EXPECT_NEAR(d.diode.calculateCurrent(DiodeElm::defaultdrop), 1.0, 1e-9);
}

// BJT switch (IS 1e-13, BF 100, BR 1, i.e. rgain 0.5): the model's Ebers-Moll equations as behavioural
// current sources in ngspice. Off, active and saturated: 1e-5 relative on both node voltages.
TEST(CircuitOracle, BjtSwitch) {
    REQUIRE_NGSPICE();
    struct Case {
        double vin, rb;
    };
    for (Case c : {Case{0, 10e3}, Case{1.0, 100e3}, Case{5, 10e3}, Case{5, 1e3}}) {
        auto n = ours("ground G gnd\ndcvoltage VCC gnd vcc 5\ndcvoltage VIN gnd in " + num(c.vin) +
                      "\nresistor RC vcc c 1k\nresistor RB in b " + num(c.rb) + "\nnpn Q1 b c gnd\n");
        n.circuit->doTicks(200);
        ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved);
        const std::string ebe = "max(exp(V(b)/0.025),1)", ebc = "exp((V(b)-V(c))/0.025)";
        const std::string ic = "1e-13*((100/101)*(" + ebe + "-1) - (" + ebc + "-1))";
        const std::string ie = "1e-13*(-(" + ebe + "-1) + 0.5*(" + ebc + "-1))";
        auto rows = spice("VCC vcc 0 DC 5\nVIN in 0 DC " + num(c.vin) + "\nRC vcc c 1k\nRB in b " + num(c.rb) +
                              "\nBc c 0 I = " + ic + "\nBb b 0 I = -(" + ic + " + " + ie + ")\n.options reltol=1e-7\n",
                          "op", {"v(c)", "v(b)"});
        ASSERT_EQ(rows.size(), 1u);
        std::string what = "vin " + num(c.vin) + " rb " + num(c.rb);
        expectClose(n.netVoltage("c"), rows[0][1], 1e-5, 1e-7, what + " v(c)");
        expectClose(n.netVoltage("b"), rows[0][2], 1e-5, 1e-7, what + " v(b)");
    }
}

// Inverting amplifier, gain -10, with the op-amp as a gain-1e5 controlled source in ngspice: 1e-6 relative
// on the output and the virtual ground, away from the rails.
TEST(CircuitOracle, OpAmpInvertingAmplifier) {
    REQUIRE_NGSPICE();
    for (double vin : {-1.2, 0.1, 0.5, 1.3}) {
        auto n = ours("ground G gnd\ndcvoltage VI gnd in " + num(vin) +
                      "\nresistor RI in n 1k\nresistor RF n o 10k\nopamp A1 n gnd o\nresistor RL o gnd 2k\n");
        n.circuit->doTicks(20);
        ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved);
        auto rows = spice("VI in 0 DC " + num(vin) + "\nRI in n 1k\nRF n o 10k\nE1 o 0 0 n 1e5\nRL o 0 2k\n", "op",
                          {"v(o)", "v(n)"});
        ASSERT_EQ(rows.size(), 1u);
        expectClose(n.netVoltage("o"), rows[0][1], 1e-6, 1e-9, "v(o) at " + num(vin));
        expectClose(n.netVoltage("n"), rows[0][2], 1e-6, 1e-11, "v(n) at " + num(vin));
    }
}

// Gates as behavioural sources in ngspice driving an LED through 220 ohm: the gate levels exactly, the LED
// voltage and current 1e-5 relative, in the steady state.
TEST(CircuitOracle, LogicGatesDrivingAnLed) {
    REQUIRE_NGSPICE();
    struct Case {
        const char* kind;
        const char* expr;
        double a, b;
    };
    for (Case c : {Case{"and", "(V(a)>2.5 && V(b)>2.5)", 5, 5}, Case{"and", "(V(a)>2.5 && V(b)>2.5)", 5, 0},
                   Case{"or", "(V(a)>2.5 || V(b)>2.5)", 0, 5}, Case{"nand", "!(V(a)>2.5 && V(b)>2.5)", 0, 5},
                   Case{"xor", "((V(a)>2.5) != (V(b)>2.5))", 5, 0}, Case{"nor", "!(V(a)>2.5 || V(b)>2.5)", 5, 0}}) {
        auto n = ours("ground G gnd\nvoltageinput VA a " + num(c.a) + "\nvoltageinput VB b " + num(c.b) + "\n" + c.kind +
                      " X1 a b o\nresistor R1 o k 220\nled D1 k gnd\n");
        n.circuit->doTicks(100);
        ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved);
        double vt = 2.1024259 / std::log(1 / 1e-14 + 1);
        auto rows = spice("VA a 0 DC " + num(c.a) + "\nVB b 0 DC " + num(c.b) + "\nBX o 0 V = " + c.expr +
                              " ? 5 : 0\nR1 o k 220\nD1 k 0 DM\n.model DM D(IS=1e-14 N=" + num(emission(vt)) +
                              ")\n.options reltol=1e-7\n",
                          "op", {"v(o)", "v(k)"});
        ASSERT_EQ(rows.size(), 1u);
        std::string what = std::string(c.kind) + " " + num(c.a) + " " + num(c.b);
        EXPECT_EQ(n.netVoltage("o"), rows[0][1]) << what;
        expectClose(n.netVoltage("k"), rows[0][2], 1e-5, 1e-9, what + " v(k)");
        expectClose(n.element("D1")->getCurrent(), (rows[0][1] - rows[0][2]) / 220, 1e-5, 1e-12, what + " i(D1)");
    }
}

// Square-law field-effect transistors against ngspice's level-1 MOSFET (KP 0.02, VTO +-1.5, W = L, no
// channel-length modulation, 1e8 ohm from drain to source for the model's off and saturation conductance)
// and its JFET (VTO -4, BETA = beta / 2): linear and saturated, 1e-5 relative on the drain voltage.
TEST(CircuitOracle, FieldEffectTransistors) {
    REQUIRE_NGSPICE();
    struct Case {
        const char* kind;
        double vg, rd;
        const char* model;
    };
    const Case cases[] = {
        {"nmos", 2.0, 1e3, "NMOS(LEVEL=1 KP=0.02 VTO=1.5 LAMBDA=0)"},   // saturation
        {"nmos", 4.0, 1e3, "NMOS(LEVEL=1 KP=0.02 VTO=1.5 LAMBDA=0)"},   // linear
        {"njfet", -2.0, 1e3, "NJF(VTO=-4 BETA=0.000625 LAMBDA=0)"},     // saturation
        {"njfet", -0.5, 10e3, "NJF(VTO=-4 BETA=0.000625 LAMBDA=0)"},    // linear
    };
    for (const Case& c : cases) {
        bool jfet = std::string(c.kind) == "njfet";
        // Gate source: VG holds the gate at vg (lead 1 of a dcvoltage is its high side).
        std::string gate = c.vg >= 0 ? "dcvoltage VG gnd g " + num(c.vg) + "\n" : "dcvoltage VG g gnd " + num(-c.vg) + "\n";
        auto n = ours("ground G gnd\ndcvoltage VDD gnd vdd 5\nresistor RD vdd d " + num(c.rd) + "\n" + gate + c.kind +
                      " M1 g gnd d\n");
        n.circuit->doTicks(400);
        ASSERT_EQ(n.circuit->status(), CircuitStatus::Solved) << c.kind;
        std::string dev = jfet ? "J1 d g 0 JM\n.model JM " + std::string(c.model) + "\n"
                               : "M1 d g 0 0 MM L=1 W=1\n.model MM " + std::string(c.model) + "\nRDS d 0 1e8\n";
        auto rows = spice("VDD vdd 0 DC 5\nRD vdd d " + num(c.rd) + "\nVG g 0 DC " + num(c.vg) + "\n" + dev +
                              ".options reltol=1e-7\n",
                          "op", {"v(d)"});
        ASSERT_EQ(rows.size(), 1u);
        std::string what = std::string(c.kind) + " vg " + num(c.vg);
        expectClose(n.netVoltage("d"), rows[0][1], 1e-5, 1e-7, what);
        expectClose(n.element("M1")->getCurrent(), (5 - rows[0][1]) / c.rd, 1e-5, 1e-10, what + " ids");
    }
}

// A transformer (4 H primary, ratio 2, coupling 0.999, trapezoidal) driven by a 50 Hz sine of 10 V into
// 10 kohm, against two coupled inductors in ngspice: within 0.1 % of the secondary's peak over 40 ms. Our
// source reads the time before each tick's increment, so tick n compares with ngspice one step earlier.
TEST(CircuitOracle, TransformerSine) {
    REQUIRE_NGSPICE();
    auto n = ours("ground G gnd\nacvoltage V1 gnd p freq=50 voltage=10\ntransformer T1 p s gnd gnd ratio=2\n"
                  "resistor RL s gnd 10k\n");
    auto rows = spice("V1 p 0 SIN(0 10 50)\nL1 p 0 4\nL2 s 0 16\nK1 L1 L2 0.999\nRL s 0 10k\n.options method=trap\n",
                      "tran 5u 40m 0 5u uic\nlinearize v(s)", {"v(s)"});
    ASSERT_GT(rows.size(), 7000u);
    double worst = 0;
    for (int tick = 1; tick <= 8000; ++tick) {
        n.circuit->doTick();
        if (tick % 50 != 0) continue;
        double t = n.circuit->time - 5e-6;
        std::size_t k = static_cast<std::size_t>(std::lround(t / 5e-6));
        ASSERT_LT(k, rows.size());
        ASSERT_NEAR(rows[k][0], t, 1e-9);
        worst = std::max(worst, std::fabs(n.netVoltage("s") - rows[k][1]));
    }
    EXPECT_LE(worst, 0.001 * 20);
    RecordProperty("worst_volts", std::to_string(worst));
}
