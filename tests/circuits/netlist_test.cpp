// The harness's netlist reader: values, directives and the errors of bad input.
#include <gtest/gtest.h>

#include "circuits/netlist/netlist.h"

using namespace Voltaris;

// Checks the text form of circuits from single numbers up to whole netlists. Values go straight
// through parseValue, while the other tests pass text to readNetlist, which fills a Netlist or
// returns false with a message that names the line. Accepted netlists are also ticked, so wiring
// and values are checked through the solver and not just as parsed data.
TEST(Netlist, ValuesWithSuffixes) {
    struct Row {
        const char* text;
        double v;
    };
    // Case matters for one suffix: 3M is mega but 5m is milli, whereas SPICE reads both as milli
    // and needs meg.
    for (Row r : {Row{"1k", 1e3}, Row{"4.7u", 4.7e-6}, Row{"2meg", 2e6}, Row{"3M", 3e6}, Row{"5m", 5e-3},
                  Row{"10n", 1e-8}, Row{"-2.5", -2.5}, Row{"1e3", 1e3}, Row{"7p", 7e-12}}) {
        double v = 0;
        ASSERT_TRUE(parseValue(r.text, v)) << r.text;
        EXPECT_DOUBLE_EQ(v, r.v) << r.text;
    }
    double v;
    // strtod would take nan, inf and 0x10, so these rows pin a stricter grammar; 1e999 is well
    // formed but overflows a double.
    for (const char* bad : {"", "k", "nan", "inf", "1x", "1e999", "--1", "0x10"}) EXPECT_FALSE(parseValue(bad, v)) << bad;
}

TEST(Netlist, DirectivesAndPrints) {
    Netlist n;
    std::string err;
    ASSERT_TRUE(readNetlist("# a divider\nV V1 a b 5\nR R1 b a 1k # load\n.tran 10 5\n.step 1u\n.print v(b) i(R1) vd(V1)\n",
                            n, err))
        << err;
    EXPECT_EQ(n.ticks, 10);
    EXPECT_EQ(n.every, 5);
    EXPECT_EQ(n.circuit->getTimeStep(), 1e-6);
    ASSERT_EQ(n.prints.size(), 3u);
    // Prints keep the order of the text, so index 1 is i(R1).
    EXPECT_EQ(n.prints[1].what, NetlistPrint::What::Current);
    EXPECT_EQ(n.nets.size(), 2u);
    n.circuit->doTick();
    // The lower-case name must find R1. V1 holds b 5 V above a, so 5 V across 1k gives 5 mA.
    EXPECT_NEAR(n.element("r1")->getCurrent(), 5e-3, 1e-12);
}

TEST(Netlist, BadInputGivesLineAndReason) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"frob X a b\n", "line 1: unknown element kind frob"},
        {"R R1 a\n", "line 1: resistor needs 2 nets"},
        {"R R1 a b 1 2\n", "line 1: too many values"},
        {"R R1 a b\nR R1 b c\n", "line 2: duplicate element name R1"},
        {"R R1 a b zz\n", "line 1: bad value zz"},
        {"R R1 a b q=1\n", "line 1: unknown parameter q for resistor"},
        {"wire W1 a b 3\n", "line 1: wire takes no value"},
        {".tran -1\n", "line 1: bad tick count"},
        {".step 0\n", "line 1: bad time step"},
        {".frob\n", "line 1: unknown directive .frob"},
        {"R R1 a b\n.print v(zz)\n", "line 2: unknown net zz"},
        {"R\n", "line 1: element without a name"},
    };
    for (const auto& r : rows) {
        Netlist n;
        std::string err;
        EXPECT_FALSE(readNetlist(r.text, n, err)) << r.text;
        EXPECT_EQ(err, r.error) << r.text;
        EXPECT_TRUE(n.circuit->elements().empty());
    }
    Netlist n;
    std::string err;
    NetlistLimits small;
    small.maxElements = 2;
    EXPECT_FALSE(readNetlist("R a x y\nR b x y\nR c x y\n", n, err, small));
    EXPECT_EQ(err, "line 3: too many elements");
}

TEST(Netlist, EveryKindBuilds) {
    for (const auto& k : netlistKinds()) {
        Netlist probe;
        std::string err;
        // Find the lead count by asking for too few nets.
        ASSERT_FALSE(readNetlist(k + " X\n", probe, err));
        int leads = 0;
        auto pos = err.find("needs ");
        ASSERT_NE(pos, std::string::npos) << k << ": " << err;
        // Skips the six characters of "needs "; stoi then stops at the space, so "needs 2 nets"
        // gives 2.
        leads = std::stoi(err.substr(pos + 6));
        std::string line = k + " X";
        // Nets repeat after three, so four leads become n0 n1 n2 n0, and lead 0 sits on the
        // grounded net.
        for (int i = 0; i < leads; ++i) line += " n" + std::to_string(i % 3);
        Netlist n;
        ASSERT_TRUE(readNetlist("ground G n0\n" + line + "\n", n, err)) << k << ": " << err;
        n.circuit->doTicks(3);  // must neither crash nor hang
    }
}
