// Schematics converted to circuits against ngspice: each deck is written from the case's description
// (which symbols, which values, which terminals joined), never from the converted circuit. Skipped when
// ngspice is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "circuits/diagram/diagparts.h"
#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_battery.h"
#include "circuits/schematic/asi_contact.h"
#include "circuits/schematic/asi_led.h"
#include "circuits/schematic/asi_light.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "circuits/solver/elements.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "helpers.h"

using namespace asics;

namespace {

bool haveNgspice() { return std::system("command -v ngspice >/dev/null 2>&1") == 0; }

// Operating point of the deck; answers each printed vector by its name in lower case.
std::map<std::string, double> spiceop(const std::string& deck, const std::string& vectors) {
    std::string dir = "/tmp/vantor-schematic-oracle-" + std::to_string(::getpid());
    std::system(("mkdir -p " + dir).c_str());
    std::ofstream(dir + "/deck.cir") << "schematic oracle\n" << deck << "\n.control\nset numdgt=15\nop\nprint " << vectors
                                     << "\n.endc\n.end\n";
    std::system(("cd " + dir + " && ngspice -b deck.cir > out.txt 2>&1").c_str());
    std::ifstream in(dir + "/out.txt");
    std::map<std::string, double> out;
    std::string name, eq;
    double v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        if (ls >> name >> eq >> v && eq == "=") out[name] = v;
    }
    std::system(("rm -rf " + dir).c_str());
    return out;
}

void close(double ours, double theirs, double rel, const std::string& what) {
    EXPECT_NEAR(ours, theirs, std::fabs(theirs) * rel + 1e-15) << what;
}

// A schematic built in place: symbols at cells, a virtual link on each terminal named, cables between links.
struct Board {
    eng::World world;
    asi e;
    std::vector<asicable> cables;
    std::map<std::string, int> links;
    Board() {
        asi::cables = [this] { return cables; };
    }
    ~Board() { asi::cables = nullptr; }
    template <class T>
    T& add(std::int32_t x, std::int32_t y) {
        return schematictest::place<T>(e, x, y, 0);
    }
    // A link whose point falls in the cell of point p of object o.
    void link(const std::string& name, int o, int p) {
        std::int32_t xs[128], ys[128], ks[128];
        int n = 0;
        e.getmatrixconnexions(o, n, xs, ys, ks);
        auto& l = add<asi_virtuallink>(xs[p] - 1, ys[p] - 1);
        l.linkedconnection = world.create(name)->ref();
        links[name] = e.nobjects - 1;
    }
    void cable(const std::string& a, const std::string& b) {
        auto* la = dynamic_cast<asi_virtuallink*>(e.object(links.at(a)));
        auto* lb = dynamic_cast<asi_virtuallink*>(e.object(links.at(b)));
        cables.push_back({la->linkedconnection, lb->linkedconnection, 0xFF000000});
    }
    Voltaris::ICircuitElement& first(int o) { return *e.asiobjs[std::size_t(o)]->voltaris.front(); }
};

const double coldlamp = 7.200027025595602;  // 100 W, 120 V at 300 K

}  // namespace

TEST(SchematicOracle, BatteryAndLampAtTheFirstTick) {
    if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed";
    Board b;
    b.add<asi_battery>(0, 0);                        // 0: points (0, 2), (8, 2)
    b.add<asi_light>(20, 0);                         // 1: lamp
    b.link("b0", 0, 0), b.link("b1", 0, 1), b.link("l0", 1, 0), b.link("l1", 1, 1);
    b.cable("b1", "l0"), b.cable("l1", "b0");
    b.e.tovoltaris();
    ASSERT_EQ(b.e.sim->elements().size(), 5u);
    b.e.runsc();
    char lamp[64];
    std::snprintf(lamp, sizeof lamp, "RL a 0 %.17g\n", coldlamp);
    auto ref = spiceop(std::string("V1 p 0 DC 4.5\nRS p a 1e-4\n") + lamp, "i(V1) v(a)");
    ASSERT_EQ(ref.size(), 2u);
    close(std::fabs(b.first(1).getCurrent()), std::fabs(ref["i(v1)"]), 1e-9, "lamp current");
    close(std::fabs(b.first(1).getVoltageDelta()), ref["v(a)"], 1e-9, "lamp voltage");
    close(std::fabs(b.first(1).getCurrent()), 0.6249889736671355, 1e-9, "lamp current, the circuit's own figure");
}

TEST(SchematicOracle, DividerWithAVoltmeterAndAnAmmeter) {
    if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed";
    Board b;
    auto& bat = b.add<asi_battery>(0, 0);  // 0
    bat.tension___ = 9;
    b.add<asi_light>(20, 0).model___ = 6;  // 1: ammeter
    auto& r1 = b.add<asi_light>(40, 0);    // 2: 1 kohm
    r1.model___ = 7, r1.resistance___ = 1000;
    auto& r2 = b.add<asi_light>(60, 0);    // 3: 2 kohm
    r2.model___ = 7, r2.resistance___ = 2000;
    b.add<asi_light>(60, 0).model___ = 3;  // 4: voltmeter on r2's cells
    b.link("b0", 0, 0), b.link("b1", 0, 1), b.link("a0", 1, 0), b.link("a1", 1, 1);
    b.link("r10", 2, 0), b.link("r11", 2, 1), b.link("m0", 3, 0), b.link("m1", 3, 1);
    b.cable("b1", "a0"), b.cable("a1", "r10"), b.cable("r11", "m0"), b.cable("m1", "b0");
    b.e.tovoltaris();
    // Source and series, four resistors, six wires (two cables each reach two symbols).
    ASSERT_EQ(b.e.sim->elements().size(), 2u + 4u + 6u);
    b.e.runsc();
    auto ref = spiceop("V1 p 0 DC 9\nRS p a 1e-4\nRA a b 1e-7\nR1 b m 1000\nR2 m 0 2000\nRV m 0 1e6\n",
                       "i(V1) v(m) v(b)");
    ASSERT_EQ(ref.size(), 3u);
    // The ammeter's 1e-7 ohm beside kilo-ohms conditions the system to about 1e13: both solvers keep some
    // six digits of the branch current (ngspice's own source current is 3e-6 off its node voltages).
    close(std::fabs(b.first(1).getCurrent()), (ref["v(b)"] - ref["v(m)"]) / 1000, 1e-6, "ammeter current");
    close(std::fabs(b.first(4).getVoltageDelta()), ref["v(m)"], 1e-6, "voltmeter voltage");
    close(std::fabs(b.first(2).getVoltageDelta()), ref["v(b)"] - ref["v(m)"], 1e-6, "r1 voltage");
}

TEST(SchematicOracle, LedWithResistorAndASwitch) {
    if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed";
    for (int open = 0; open <= 1; ++open) {
        Board b;
        b.add<asi_battery>(0, 0);  // 0
        auto& r = b.add<asi_light>(20, 0);  // 1
        r.model___ = 7, r.resistance___ = 100;
        b.add<asi_led>(40, 0).model___ = 2;  // 2: anode at point 0
        b.add<asi_contact>(60, 0);           // 3: a plain contact
        b.link("b0", 0, 0), b.link("b1", 0, 1), b.link("r0", 1, 0), b.link("r1", 1, 1);
        b.link("d0", 2, 0), b.link("d1", 2, 1), b.link("s0", 3, 0), b.link("s1", 3, 1);
        b.cable("b1", "r0"), b.cable("r1", "d0"), b.cable("d1", "s0"), b.cable("s1", "b0");
        b.e.tovoltaris();
        ASSERT_EQ(b.e.sim->elements().size(), 9u);
        // What the switch part does each frame of a run: position 1 is open.
        auto* sw = dynamic_cast<Voltaris::SwitchSPST*>(&b.first(3));
        ASSERT_NE(sw, nullptr);
        sw->setPosition(open);
        b.e.sim->needAnalyze();
        for (int t = 0; t < 20; ++t) b.e.runsc();
        if (open) {
            EXPECT_NEAR(b.first(2).getCurrent(), 0, 1e-9);
            continue;
        }
        const double k = 1.38064852e-23, q = 1.6021766208e-19;
        double vt = 2.1024259 / std::log(1e14 + 1);
        char model[128];
        std::snprintf(model, sizeof model, ".model DM D(IS=1e-14 N=%.15g)\n", vt / (k * 300.15 / q));
        auto ref = spiceop(std::string("V1 p 0 DC 4.5\nRS p a 1e-4\nR1 a d 100\nD1 d k DM\nVS k 0 DC 0\n") + model +
                               ".options reltol=1e-7\n",
                           "i(V1) v(d) v(k)");
        ASSERT_EQ(ref.size(), 3u);
        close(std::fabs(b.first(2).getCurrent()), std::fabs(ref["i(v1)"]), 1e-5, "led current");
        close(std::fabs(b.first(2).getVoltageDelta()), ref["v(d)"] - ref["v(k)"], 1e-5, "led voltage");
    }
}

TEST(SchematicOracle, TheSwitchPartOpensAndClosesTheCircuit) {
    // Battery, resistor and a contact whose device carries the switch part; the part alone moves the
    // circuit's switch, a run at a time.
    if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed";
    Board b;
    b.add<asi_battery>(0, 0);
    auto& r = b.add<asi_light>(20, 0);
    r.model___ = 7, r.resistance___ = 100;
    auto& c = b.add<asi_contact>(40, 0);
    b.link("b0", 0, 0), b.link("b1", 0, 1), b.link("r0", 1, 0), b.link("r1", 1, 1), b.link("s0", 2, 0), b.link("s1", 2, 1);
    b.cable("b1", "r0"), b.cable("r1", "s0"), b.cable("s1", "b0");
    eng::Object* device = b.world.create("switch");
    c.linkedo = device->ref();
    auto* sw = device->add<diag_switch>();
    asi* engine = &b.e;
    asi::enginediagrams = [engine] { return std::vector<asi*>{engine}; };
    vantormain::globalrun = true;
    b.e.tovoltaris();
    b.e.gotorunmode();
    auto current = [&] {
        sw->update();
        for (int t = 0; t < 5; ++t) b.e.runsc();
        return b.first(1).getCurrent();
    };
    EXPECT_NEAR(current(), 0, 1e-12);  // off: open
    sw->toggle();
    auto ref = spiceop("V1 p 0 DC 4.5\nRS p a 1e-4\nR1 a 0 100\n", "i(V1)");
    ASSERT_EQ(ref.size(), 1u);
    close(std::fabs(current()), std::fabs(ref["i(v1)"]), 1e-9, "closed");
    asivalue v;
    ASSERT_TRUE(b.e.getprop(2, 0x10000006, v));
    EXPECT_EQ(v.i, 1);
    sw->toggle();
    EXPECT_NEAR(current(), 0, 1e-12);
    vantormain::globalrun = false;
    asi::enginediagrams = nullptr;
}

TEST(SchematicOracle, ThreeDevicesInACableTriangle) {
    // A battery and two lamps, each its own fragment, joined in a ring by three cables: the lamps in series.
    if (!haveNgspice()) GTEST_SKIP() << "ngspice is not installed";
    Board b;
    b.add<asi_battery>(0, 0).tension___ = 12;  // 0
    b.add<asi_light>(20, 0);                   // 1
    b.add<asi_light>(40, 0);                   // 2
    b.link("b0", 0, 0), b.link("b1", 0, 1), b.link("p0", 1, 0), b.link("p1", 1, 1), b.link("q0", 2, 0),
        b.link("q1", 2, 1);
    b.cable("b1", "p0"), b.cable("p1", "q0"), b.cable("q1", "b0");
    b.e.tovoltaris();
    ASSERT_EQ(b.e.sim->elements().size(), 2u + 2u + 3u);
    b.e.runsc();
    char lamps[128];
    std::snprintf(lamps, sizeof lamps, "RP a m %.17g\nRQ m 0 %.17g\n", coldlamp, coldlamp);
    auto ref = spiceop(std::string("V1 p 0 DC 12\nRS p a 1e-4\n") + lamps, "i(V1) v(a) v(m)");
    ASSERT_EQ(ref.size(), 3u);
    close(std::fabs(b.first(1).getCurrent()), std::fabs(ref["i(v1)"]), 1e-9, "first lamp current");
    close(std::fabs(b.first(2).getCurrent()), std::fabs(ref["i(v1)"]), 1e-9, "second lamp current");
    close(std::fabs(b.first(1).getVoltageDelta()), ref["v(a)"] - ref["v(m)"], 1e-9, "first lamp voltage");
    close(std::fabs(b.first(2).getVoltageDelta()), ref["v(m)"], 1e-9, "second lamp voltage");
}
