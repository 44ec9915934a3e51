// Logic gates, logic I/O and chips on the 5 V convention.
#include <gtest/gtest.h>

#include "circuits/solver/chips.h"
#include "circuits/solver/logic.h"

#include <cmath>
#include "helpers.h"

using namespace Voltaris;
using circuits_test::load;

namespace {

// Inputs driven by voltage inputs i0..in; one tick; returns the output level of `name`'s lead `out`.
double gateOut(const std::string& kind, const std::vector<double>& inputs, const std::string& extra = "") {
    // For an and gate with inputs {5, 0} this writes the element line "and X i0 i1 out", with any
    // options from extra at its end, and then one voltageinput per input net.
    std::string text = "ground G g\n" + kind + " X";
    for (std::size_t i = 0; i < inputs.size(); ++i) text += " i" + std::to_string(i);
    text += " out " + extra + "\nresistor RL out g 1k\n";
    for (std::size_t i = 0; i < inputs.size(); ++i)
        text += "voltageinput VI" + std::to_string(i) + " i" + std::to_string(i) + " " + std::to_string(inputs[i]) + "\n";
    auto n = load(text);
    n.circuit->doTicks(2);
    return n.netVoltage("out");
}

}  // namespace

TEST(Logic, GateTruthTables) {
    struct Row {
        const char* kind;
        double a, b, out;
    };
    const Row rows[] = {{"and", 5, 5, 5}, {"and", 5, 0, 0}, {"or", 0, 0, 0},  {"or", 0, 5, 5},
                        {"xor", 5, 5, 0}, {"xor", 5, 0, 5}, {"nand", 5, 5, 0}, {"nand", 0, 5, 5},
                        {"nor", 0, 0, 5}, {"nor", 5, 0, 0}, {"and", 2.5, 5, 0}};  // 2.5 V is low
    // Exact comparison works because the gate's output is set to 0 or 5 V and the load does not
    // pull it down.
    for (const auto& r : rows) EXPECT_EQ(gateOut(r.kind, {r.a, r.b}), r.out) << r.kind << " " << r.a << " " << r.b;
    // With three highs the result is high: xor follows the odd count of high inputs, not whether
    // they differ.
    EXPECT_EQ(gateOut("xor", {5, 5, 5}, "inputs=3"), 5);
}

TEST(Logic, InverterAndSlew) {
    EXPECT_EQ(gateOut("inverter", {2.5}), 5);
    EXPECT_EQ(gateOut("inverter", {2.6}), 0);
    Inverter inv;
    // 0.5 V/ns over 5 us: 2500 V per tick, never limiting at the default step.
    EXPECT_EQ(inv.slewRate * 5e-6 * 1e9, 2500);
}

TEST(Logic, SchmittTriggerKeepsItsStateBetweenThresholds) {
    auto n = load("ground G g\nschmitt S1 in out\nresistor RL out g 1k\nvoltageinput VI in 5\n");
    auto* vi = dynamic_cast<VoltageInput*>(n.element("VI"));
    n.circuit->doTicks(2);
    EXPECT_EQ(n.netVoltage("out"), 5);
    vi->maxVoltage = 2.0;  // between the thresholds
    n.circuit->needAnalyze();
    n.circuit->doTicks(2);
    EXPECT_EQ(n.netVoltage("out"), 5);
    vi->maxVoltage = 1.0;
    n.circuit->needAnalyze();
    n.circuit->doTicks(2);
    EXPECT_EQ(n.netVoltage("out"), 0);
    // 3.0 V is above the 2.0 V that kept the output high, yet the output now stays low: between
    // the thresholds the state decides and not the input. The order of the four inputs therefore
    // matters.
    vi->maxVoltage = 3.0;
    n.circuit->needAnalyze();
    n.circuit->doTicks(2);
    EXPECT_EQ(n.netVoltage("out"), 0);
}

TEST(Logic, TriStateBufferFloatsWhenGateLow) {
    auto n = load("ground G g\ntristate T1 in out gate\nresistor RL out g 1k\nvoltageinput VI in 5\nvoltageinput VG gate 5\n");
    n.circuit->doTicks(3);
    // The buffer drives through 0.1 ohm into the 1 kohm load, so out is about 4.9995 V.
    EXPECT_NEAR(n.netVoltage("out"), 5 * 1000 / 1000.1, 1e-6);
    dynamic_cast<VoltageInput*>(n.element("VI"))->maxVoltage = 2.5;  // data at exactly 2.5 V is low
    n.circuit->needAnalyze();
    n.circuit->doTicks(3);
    EXPECT_NEAR(n.netVoltage("out"), 0, 1e-9);
    // Data goes back to 5 V before the gate is dropped, so a low output can only come from the
    // gate. RL then pulls the floating net to ground; the looser tolerance leaves room for a small
    // leakage.
    dynamic_cast<VoltageInput*>(n.element("VI"))->maxVoltage = 5;
    dynamic_cast<VoltageInput*>(n.element("VG"))->maxVoltage = 0;
    n.circuit->needAnalyze();
    n.circuit->doTicks(3);
    EXPECT_NEAR(n.netVoltage("out"), 0, 1e-5);
}

TEST(Logic, LogicInputAndOutput) {
    auto n = load("logicin LI a position=1\nlogicout LO a\n");
    n.circuit->doTick();
    EXPECT_EQ(n.netVoltage("a"), 5);
    auto* out = dynamic_cast<LogicOutput*>(n.element("LO"));
    EXPECT_TRUE(out->isHigh());
    out->lead_volt[0] = 2.5;
    EXPECT_TRUE(out->isHigh());  // 2.5 V counts as high here
    auto* in = dynamic_cast<LogicInput*>(n.element("LI"));
    in->setPosition(0);
    n.circuit->needAnalyze();
    n.circuit->doTick();
    EXPECT_EQ(n.netVoltage("a"), 0);
}

// --- Chips -----------------------------------------------------------------------------------------------

namespace {

// Drives a chip's input pins directly through its lead voltages and runs its step in a bare circuit.
struct Bench {
    Circuit sim;
    void set(Chip& c, int pin, bool high) { c.lead_volt[static_cast<std::size_t>(pin)] = high ? 5 : 0; }
    // One whole pulse with a step at each level, because the chips detect an edge by comparing
    // with the previous step. It ends low; with falling set it goes low first and ends high.
    void clock(Chip& c, int pin, bool falling = false) {
        set(c, pin, !falling);
        c.step(sim);
        set(c, pin, falling);
        c.step(sim);
    }
};

}  // namespace

TEST(Chips, CounterWrapsAfterSixteen) {
    Bench b;
    CounterElm c;
    // The outputs are pins 2 to 5 with the highest bit first, so Q0 is the last pin.
    ASSERT_EQ(c.getLeadCount(), 6);
    EXPECT_EQ(c.pins[5].name, "Q0");
    int toggles = 0;
    bool last = false;
    // Q0 flips on each count, so 16 pulses give 16 changes and bring the four bits back to 0.
    for (int i = 0; i < 16; ++i) {
        b.clock(c, 0);
        if (c.pins[5].value != last) ++toggles;
        last = c.pins[5].value;
    }
    EXPECT_EQ(toggles, 16);
    for (int i = 2; i < 6; ++i) EXPECT_FALSE(c.pins[static_cast<std::size_t>(i)].value);
    b.clock(c, 0);
    b.clock(c, 0);
    b.clock(c, 0);  // 3 = Q1 and Q0
    EXPECT_TRUE(c.pins[5].value);
    EXPECT_TRUE(c.pins[4].value);
    EXPECT_FALSE(c.pins[3].value);
}

TEST(Chips, DecadeHoldsQ0WhileResetLow) {
    Bench b;
    DecadeElm d;
    ASSERT_EQ(d.getLeadCount(), 12);
    // With pin 1 left low the five pulses do not move the count: pin 2 stays high. Once pin 1 is
    // raised, a single pulse moves the high output to pin 3.
    for (int i = 0; i < 5; ++i) b.clock(d, 0);
    EXPECT_TRUE(d.pins[2].value);
    for (int i = 3; i < 12; ++i) EXPECT_FALSE(d.pins[static_cast<std::size_t>(i)].value);
    b.set(d, 1, true);
    b.clock(d, 0);
    EXPECT_TRUE(d.pins[3].value);
}

TEST(Chips, JKToggleOnFallingEdgesOnly) {
    Bench b;
    JKFlipFlopElm jk;
    b.set(jk, 0, true);
    b.set(jk, 2, true);
    b.set(jk, 1, true);
    jk.step(b.sim);  // rising: nothing
    EXPECT_FALSE(jk.pins[3].value);
    b.set(jk, 1, false);
    jk.step(b.sim);
    EXPECT_TRUE(jk.pins[3].value);
    EXPECT_FALSE(jk.pins[4].value);
    // A full pulse holds one rising and one falling edge, so Q toggles once, back to low.
    b.clock(jk, 1);
    EXPECT_FALSE(jk.pins[3].value);
    EXPECT_EQ(jk.pins[3].name, " Q");
    EXPECT_EQ(jk.pins[4].name, "|Q");
}

TEST(Chips, TFlipFlopSetPinWithoutResetKeepsLeadsInRange) {
    TFlipFlopElm t;
    // The set pin adds a lead, and lead_volt must grow with the lead count or the new pin would be
    // read past the end.
    t.setHasSetPin(true);
    EXPECT_EQ(t.getLeadCount(), 6);
    EXPECT_EQ(t.lead_volt.size(), 6u);
    Bench b;
    b.set(t, 0, true);
    b.clock(t, 3);
    EXPECT_TRUE(t.pins[1].value);
    b.clock(t, 3);
    EXPECT_FALSE(t.pins[1].value);
    t.reset();
    // After reset the second output is high and its lead already carries 5 V without a step.
    EXPECT_TRUE(t.pins[2].value);
    EXPECT_EQ(t.lead_volt[2], 5);
}

TEST(Chips, AdcAndDac) {
    Bench b;
    ADCElm adc;
    // Half of the 5 V reference scales to 0.5 x 15 = 7.5, cut to 7, or binary 0111: the first
    // three outputs high and the fourth low.
    adc.lead_volt[4] = 2.5;
    adc.lead_volt[5] = 5;
    adc.step(b.sim);
    EXPECT_TRUE(adc.pins[0].value);
    EXPECT_TRUE(adc.pins[1].value);
    EXPECT_TRUE(adc.pins[2].value);
    EXPECT_FALSE(adc.pins[3].value);
    adc.lead_volt[5] = 0;  // no reference: reads 0
    adc.step(b.sim);
    EXPECT_FALSE(adc.pins[0].value);
    auto n = load("dac D1 d0 d1 d2 d3 o vp\nvoltageinput V0 d0 5\nvoltageinput V3 d3 5\nvoltageinput VP vp 5\n"
                  "voltageinput V1 d1 0\nvoltageinput V2 d2 0\nresistor RL o vp 1k\n");
    n.circuit->doTicks(2);
    // d3 and d0 high make 8 + 1 = 9 of 15 steps, so 3 V.
    EXPECT_NEAR(n.netVoltage("o"), 5.0 * 9 / 15, 1e-9);
}

TEST(Chips, SevenSegmentDecoderAllHigh) {
    Bench b;
    SevenSegDecoderElm d;
    for (int i = 7; i <= 10; ++i) b.set(d, i, true);
    d.step(b.sim);
    // All four inputs high is 15, drawn as the hexadecimal letter F.
    const bool lit[7] = {true, false, false, false, true, true, true};  // a, e, f, g
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d.pins[static_cast<std::size_t>(i)].value, lit[i]) << i;
}

TEST(Chips, SelectorsAddersAndShifters) {
    Bench b;
    MultiplexerElm mux;
    b.set(mux, 2, true);
    b.set(mux, 5, true);  // S1: select I2
    mux.step(b.sim);
    EXPECT_TRUE(mux.pins[6].value);
    FullAdder fa;
    // 1 + 1 + 1 = 3, binary 11, so both outputs are high.
    b.set(fa, 2, true);
    b.set(fa, 3, true);
    b.set(fa, 4, true);
    fa.step(b.sim);
    EXPECT_TRUE(fa.pins[0].value);
    EXPECT_TRUE(fa.pins[1].value);
    SipoShiftElm sipo;
    b.set(sipo, 0, true);
    b.clock(sipo, 1);
    EXPECT_TRUE(sipo.pins[2].value);  // bit 7 shows on the first output
    SRAMElm ram;
    b.set(ram, 7, true);  // address 1
    b.set(ram, 9, true);  // write
    ram.lead_volt[17] = 5;  // D0
    // With write high, the step stores what is on the data leads: D0 alone gives the value 1 at
    // address 1.
    ram.step(b.sim);
    EXPECT_EQ(ram.data[1], 1);
    SeqGenElm seq;
    seq.data = 0b101;
    b.clock(seq, 0);
    EXPECT_TRUE(seq.pins[1].value);
    b.clock(seq, 0);
    EXPECT_FALSE(seq.pins[1].value);
}

TEST(Chips, TimerAstableOscillates) {
    // 555 astable: Vin 5 V, R1 1k, R2 10k, C 100 nF.
    auto n = load("ground G g\nvoltageinput VCC vcc 5\ntimer T1 dis thr thr vcc ctl out vcc\n"
                  "resistor R1 vcc dis 1k\nresistor R2 dis thr 10k\ncapacitor C1 thr g 100n\nresistor RL out g 10k\n");
    // The period is about 0.693 x (1k + 2 x 10k) x 100 nF = 1.46 ms, so the 20 ms run holds some
    // 13 cycles; four edges is a loose lower bound.
    int edges = 0;
    bool last = false;
    for (int i = 0; i < 4000; ++i) {
        n.circuit->doTick();
        bool high = n.netVoltage("out") > 2.5;
        if (high != last) ++edges;
        last = high;
    }
    EXPECT_GE(edges, 4);
    EXPECT_NE(n.circuit->status(), CircuitStatus::Singular);
}

TEST(Chips, PhaseComparatorDrivesAndFloats) {
    // I1 rises first: the output is held at 5 V; then I2 rises: both flip-flops clear and the output floats
    // (here pulled to 0 V by its load).
    auto n = load("ground G g\nphasecomp P1 a b o\nresistor RL o g 1k\nvoltageinput VA a 0\nvoltageinput VB b 0\n");
    // Ticks with both inputs at 0 V give the comparator a low level to compare with, so each later
    // 5 V is seen as a rising edge.
    n.circuit->doTicks(2);
    dynamic_cast<VoltageInput*>(n.element("VA"))->maxVoltage = 5;
    n.circuit->needAnalyze();
    n.circuit->doTicks(2);
    EXPECT_NEAR(n.netVoltage("o"), 5, 1e-9);
    dynamic_cast<VoltageInput*>(n.element("VB"))->maxVoltage = 5;
    n.circuit->needAnalyze();
    n.circuit->doTicks(2);
    EXPECT_NEAR(n.netVoltage("o"), 0, 1e-9);
}

TEST(Chips, CurrentConveyorFollowsY) {
    // X is held at Y's 1.5 V, which sends 1.5 mA through RX. The same current in RZ gives 1.5 V at
    // z; fabs leaves its sign open.
    auto n = load("ground G g\ncc2 K1 x y z\nvoltageinput VY y 1.5\nresistor RX x g 1k\nresistor RZ z g 1k\n");
    n.circuit->doTicks(2);
    EXPECT_NEAR(n.netVoltage("x"), 1.5, 1e-9);
    // X's source current, gain 1, leaves through Z.
    EXPECT_NEAR(std::fabs(n.netVoltage("z")), 1.5, 1e-9);
}

TEST(Chips, ParallelInSerialOut) {
    Bench b;
    PisoShiftElm p;
    const bool bits[8] = {true, false, true, true, false, false, false, true};  // I7 .. I0
    for (int i = 0; i < 8; ++i) b.set(p, 2 + i, bits[i]);
    b.set(p, 0, true);  // load
    p.step(b.sim);
    EXPECT_EQ(p.data, 0b10110001);
    // Load is released first, so that the pulses shift the stored byte.
    b.set(p, 0, false);
    std::string out;
    for (int i = 0; i < 8; ++i) {
        b.clock(p, 1);
        out += p.pins[10].value ? '1' : '0';
    }
    EXPECT_EQ(out, "10001101");  // bit 0 first
}

TEST(Chips, VcoOscillates) {
    auto n = load("ground G g\nvoltageinput VI vi 2.5\nvco V1 vi vo c1 c2 r1 r2\ncapacitor C1 c1 c2 100n\n"
                  "resistor RA r1 g 10k\nresistor RB r2 g 10k\nresistor RL vo g 100k\n");
    int edges = 0;
    bool last = false;
    // 20000 ticks cover 100 ms. The check asks only that the output switches at least twice, not
    // at which frequency.
    for (int i = 0; i < 20000; ++i) {
        n.circuit->doTick();
        bool high = n.netVoltage("vo") > 2.5;
        if (high != last) ++edges;
        last = high;
    }
    EXPECT_GE(edges, 2);
    EXPECT_NE(n.circuit->status(), CircuitStatus::Singular);
}
