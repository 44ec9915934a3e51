// Element kinds: the behaviours their rules promise, in small circuits.
#include <gtest/gtest.h>

#include <cmath>

#include "circuits/solver/elements.h"
#include "circuits/solver/reactive.h"
#include "circuits/solver/semis.h"
#include "circuits/solver/sources.h"
#include "helpers.h"

using namespace Voltaris;
using circuits_test::load;

// Gives null when the named element is not a T, and callers dereference the result unchecked, so T
// has to match the netlist's kind. A base class works too: the led is fetched as a DiodeElm.
template <class T>
T* as(Netlist& n, const char* name) {
    return dynamic_cast<T*>(n.element(name));
}

TEST(Elements, WireVoltageDeltaIsLeadZeroVoltage) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nwire W1 a b\nresistor R1 b g 100\n");
    n.circuit->doTick();
    // A wire has no drop between its leads, so the 5 here is the voltage of its lead 0, net a. The
    // current is 5 V / 100 ohm.
    EXPECT_NEAR(n.element("W1")->getVoltageDelta(), 5, 1e-12);
    EXPECT_NEAR(n.element("W1")->getCurrent(), 0.05, 1e-12);
}

TEST(Elements, SwitchPositions) {
    SwitchSPST s;
    EXPECT_TRUE(s.setPosition(1));
    EXPECT_TRUE(s.IsOpen());
    EXPECT_EQ(s.getVoltageSourceCount(), 0);
    EXPECT_TRUE(s.setPosition(5));  // out of range closes it
    EXPECT_EQ(s.position, 0);
    EXPECT_FALSE(s.setPosition(0));
    s.toggle();
    EXPECT_EQ(s.position, 1);
    s.toggle();
    EXPECT_EQ(s.position, 0);
}

TEST(Elements, OpenSwitchStopsTheCurrent) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nswitch S1 a b\nresistor R1 b g 100\n");
    n.circuit->doTick();
    EXPECT_NEAR(n.element("R1")->getCurrent(), 0.05, 1e-12);
    ASSERT_TRUE(as<SwitchSPST>(n, "S1")->setPosition(1));
    // An open switch has no voltage source, so moving it changes the set of equations; needAnalyze
    // has them rebuilt before the next tick.
    n.circuit->needAnalyze();
    n.circuit->doTick();
    EXPECT_NEAR(n.element("R1")->getCurrent(), 0, 1e-6);
    EXPECT_EQ(n.element("S1")->getCurrent(), 0);
}

TEST(Elements, LampResistanceFollowsTemperature) {
    struct Row {
        double temp, ohms, tol;
    };
    // beginStep derives the resistance from temp alone. The last two rows expect the same 181.1
    // ohms, so more heat above 5390 no longer raises it.
    for (Row r : {Row{300, 7.2, 0.01}, Row{2800, 142.8, 0.1}, Row{5390, 181.1, 0.1}, Row{9000, 181.1, 0.1}}) {
        Circuit c;
        Lamp l;
        l.temp = r.temp;
        l.beginStep(c);
        EXPECT_NEAR(l.resistance, r.ohms, r.tol) << r.temp;
    }
    auto n = load("dcvoltage V1 a b 120\nlamp L1 b a\n");
    n.circuit->doTick();
    double r1 = as<Lamp>(n, "L1")->resistance;
    n.circuit->doTicks(100);
    EXPECT_GT(as<Lamp>(n, "L1")->resistance, r1);
    EXPECT_GT(as<Lamp>(n, "L1")->temp, 300);
}

TEST(Elements, DiodeConductsOneAmpereAtItsDrop) {
    DiodeElm d;
    // A diode's drop is defined as the voltage at which it passes 1 A; the LED check below uses
    // the same rule at 2.1024259 V.
    EXPECT_NEAR(d.diode.calculateCurrent(DiodeElm::defaultdrop), 1.0, 1e-9);
    EXPECT_NEAR(d.diode.vt, 0.025, 1e-6);
    LEDElm led;
    EXPECT_NEAR(led.diode.calculateCurrent(2.1024259), 1.0, 1e-6);
    ZenerElm z;
    EXPECT_NEAR(z.diode.calculateCurrent(-5.6), -0.005, 1e-6);  // 5 mA of reverse current at its voltage
}

TEST(Elements, LargeDiodeJumpIsLimitedAndIterates) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nresistor R1 a b 100\ndiode D1 b g\n");
    n.circuit->doTick();
    EXPECT_GT(n.circuit->lastIterationCount(), 2);
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
    n.circuit->doTicks(20);  // each tick makes at least one more linearisation
    double i = n.element("D1")->getCurrent();
    // D1 and R1 are in series, so the diode's own current must equal what the solved net voltage
    // pushes through R1. With b at 0.7 V, for example, both are 43 mA.
    EXPECT_NEAR(i, (5 - n.netVoltage("b")) / 100, 1e-6);
}

TEST(Elements, LedWithHugeDropStopsConducting) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nresistor R1 a b 100\nled D1 b g\n");
    as<DiodeElm>(n, "D1")->setForwardDrop(100000);
    n.circuit->needAnalyze();
    n.circuit->doTicks(5);
    EXPECT_LT(std::fabs(n.element("D1")->getCurrent()), 1e-9);
}

TEST(Elements, VoltageWaves) {
    Circuit c;
    Voltage v(Voltage::WaveType::SQUARE);
    v.maxVoltage = 2;
    v.frequency = 1000;
    EXPECT_EQ(v.getVoltage(c), 2);  // first evaluation sets the time origin
    c.time = 0.0006;
    EXPECT_EQ(v.getVoltage(c), -2);
    Voltage tri(Voltage::WaveType::TRIANGLE);
    EXPECT_NEAR(Voltage::triangleFunc(0), -1, 1e-15);
    EXPECT_NEAR(Voltage::triangleFunc(CircuitElement::pi), 1, 1e-15);
    v.setWaveform(Voltage::WaveType::AC);
    v.bias = 1;
    v.setWaveform(Voltage::WaveType::DC);
    EXPECT_EQ(v.bias, 0);  // DC over another type clears the bias
    v.setPhaseShift(90);
    EXPECT_NEAR(v.phaseShift(), 90, 1e-12);
    v.setDutyCycle(25);
    EXPECT_NEAR(v.dutyCycle(), 25, 1e-12);
}

TEST(Elements, FrequencyChangeKeepsTheWaveContinuous) {
    Circuit c;
    Voltage v(Voltage::WaveType::AC);
    v.frequency = 100;
    v.getVoltage(c);
    c.time = 0.0013;
    double before = v.getVoltage(c);
    // At 0.0013 s the 100 Hz wave is 0.13 of a cycle in. Counted from the same origin, 250 Hz
    // would be 0.325 in and the voltage would jump from 0.73 to 0.89 of the peak, so the phase
    // must be carried over.
    v.frequency = 250;
    double after = v.getVoltage(c);
    EXPECT_NEAR(before, after, 1e-9);
}

TEST(Sources, RailsAndCurrentSources) {
    auto n = load("varrail VR a output=0.5\nresistor R1 a b 1k\nground G b\n");
    n.circuit->doTick();
    EXPECT_NEAR(n.netVoltage("a"), 2.5, 1e-12);
    auto m = load("ground G g\ncurrentsource I1 g a 0.01\nresistor R1 a g 100\nprobe P1 a g\n");
    m.circuit->doTick();
    // 0.01 A through 100 ohm gives 1 V. The source reports that voltage as its delta but 0 as its
    // current, although 10 mA flows through R1.
    EXPECT_NEAR(m.netVoltage("a"), 1, 1e-9);
    EXPECT_NEAR(m.element("I1")->getVoltageDelta(), 1, 1e-9);
    EXPECT_EQ(m.element("I1")->getCurrent(), 0);
    EXPECT_NEAR(m.element("P1")->getVoltageDelta(), 1, 1e-9);
}

TEST(Sources, ClockInputIsASquareBetweenZeroAndFive) {
    auto n = load("clock CK a\nresistor R1 a b 1k\nground G b\n");
    n.circuit->doTick();
    EXPECT_NEAR(n.netVoltage("a"), 5, 1e-12);
    // At the default step of 5 us, 1100 ticks are 5.5 ms, half a millisecond into the low half.
    n.circuit->doTicks(1100);  // past half of the 10 ms period
    EXPECT_NEAR(n.netVoltage("a"), 0, 1e-12);
}

TEST(Reactive, CapacitorChargesToSixtyThreePercent) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nresistor R1 a b 1k\ncapacitor C1 b g 10u\n");
    // R times C is 1k x 10u = 10 ms, which is 2000 ticks of 5 us: one time constant, when b should
    // be at about 3.16 V.
    n.circuit->doTicks(2000);
    EXPECT_NEAR(n.netVoltage("b") / 5, 1 - std::exp(-1.0), 0.001);
}

TEST(Reactive, CapacitorResetAndValueGuard) {
    CapacitorElm c;
    EXPECT_EQ(c.voltdiff, 0.001);
    c.voltdiff = 2;
    c.reset();
    EXPECT_EQ(c.voltdiff, 0.001);
    c.setCapacitance(0);
    c.setCapacitance(-1);
    EXPECT_EQ(c.capacitance(), 1e-5);
    CapacitorElm d(-3);
    EXPECT_EQ(d.capacitance(), 1e-5);
}

TEST(Reactive, MemristorWidthIsPinned) {
    // The large mobility drives the width to its limit within the run; it is clamped there, so
    // exact equality holds.
    auto n = load("ground G g\ndcvoltage V1 g a 5\nmemristor M1 a g mobility=1e6\n");
    n.circuit->doTicks(2000);
    auto* m = as<Memristor>(n, "M1");
    EXPECT_EQ(m->dopeWidth, m->totalWidth);
    EXPECT_NEAR(m->resistance, m->r_on, 1e-9);
    auto k = load("ground G g\ndcvoltage V1 a g 5\nmemristor M1 a g mobility=1e6\n");
    k.circuit->doTicks(200);
    EXPECT_EQ(as<Memristor>(k, "M1")->dopeWidth, 0);
}

TEST(Reactive, SparkGapBreaksDownAndHolds) {
    auto n = load("ground G g\ndcvoltage V1 g a 500\nresistor R1 a b 10\nsparkgap S1 b g\n");
    n.circuit->doTicks(3);
    EXPECT_FALSE(as<SparkGap>(n, "S1")->state);
    EXPECT_NEAR(n.element("S1")->getCurrent(), 500 / 1e9, 1e-9);
    // The same gap is carried through all four voltages, as its state depends on what came before:
    // 500 V does not strike it, 1500 V does, and 5 V then keeps it conducting.
    as<DCVoltageSource>(n, "V1")->maxVoltage = 1500;
    n.circuit->needAnalyze();
    n.circuit->doTicks(3);
    EXPECT_TRUE(as<SparkGap>(n, "S1")->state);
    as<DCVoltageSource>(n, "V1")->maxVoltage = 5;  // 5 mA through 1 kohm: above the hold current
    n.circuit->needAnalyze();
    n.circuit->doTicks(3);
    EXPECT_TRUE(as<SparkGap>(n, "S1")->state);
    // 0.5 V across 10 ohm plus the 1 kohm gap is about 0.5 mA, below the hold current, so the gap
    // goes out.
    as<DCVoltageSource>(n, "V1")->maxVoltage = 0.5;
    n.circuit->needAnalyze();
    n.circuit->doTicks(3);
    EXPECT_FALSE(as<SparkGap>(n, "S1")->state);
}

TEST(Reactive, AnalogSwitchClosesAtExactlyTwoPointFive) {
    // to_string writes six decimals, so 2.4999 reaches the netlist as 2.499900 and is still below
    // the threshold.
    for (double ctl : {2.4999, 2.5}) {
        auto n = load("ground G g\ndcvoltage V1 g a 5\nanalogswitch S1 a b c\nresistor R1 b g 1k\nvoltageinput VC c " +
                      std::to_string(ctl) + "\n");
        n.circuit->doTicks(3);
        bool closed = n.element("R1")->getCurrent() > 1e-3;
        EXPECT_EQ(closed, ctl >= 2.5) << ctl;
    }
}

TEST(Reactive, SpdtRoutesTheCommonLead) {
    auto n = load("ground G g\ndcvoltage V1 g a 5\nspdt S1 a b c\nresistor R1 b g 100\nresistor R2 c g 100\n");
    n.circuit->doTick();
    EXPECT_NEAR(n.element("R1")->getCurrent(), 0.05, 1e-12);
    as<SwitchSPDT>(n, "S1")->setPosition(1);
    n.circuit->needAnalyze();
    n.circuit->doTick();
    EXPECT_NEAR(n.element("R2")->getCurrent(), 0.05, 1e-12);
    EXPECT_NEAR(n.element("R1")->getCurrent(), 0, 1e-6);
}

TEST(Reactive, PotentiometerDividesAtItsPosition) {
    auto n = load("ground G g\ndcvoltage V1 g a 10\npot P1 a g w 1k position=0.25\nresistor RL w g 1meg\n");
    n.circuit->doTick();
    // The position counts from the a end, so w sits at 10 x (1 - 0.25) = 7.5 V. The 1 megohm load
    // pulls it down by about 1.4 mV, within the tolerance.
    EXPECT_NEAR(n.netVoltage("w"), 7.5, 0.01);
}

TEST(Reactive, TransformerSteadySineRatio) {
    auto n = load("ground G g\nacvoltage V1 g p freq=50 voltage=10\ntransformer T1 p s g g ratio=2\nresistor RL s g 10k\n");
    double peak = 0;
    // One 50 Hz period is 20 ms, or 4000 ticks. The first period takes the start-up transient and
    // is left out of the peak; the second is a full cycle, so it must contain the crest of 10 V x
    // 2.
    n.circuit->doTicks(4000);
    for (int i = 0; i < 4000; ++i) {
        n.circuit->doTick();
        peak = std::max(peak, std::fabs(n.netVoltage("s")));
    }
    EXPECT_NEAR(peak, 20, 1.0);
}

TEST(Semis, GminRampValues) {
    struct Row {
        int iter;
        double gmin, tol;
    };
    // The rows follow 10^(-9 (1 - n/3000)): n = 2000 gives 10^-3. At 100 iterations the value is
    // still 0, and it is capped at 0.1, reached at about 2667.
    for (Row r : {Row{100, 0, 0}, Row{101, 2.0e-9, 0.05e-9}, Row{2000, 1e-3, 1e-9}, Row{2667, 0.1, 1e-3}, Row{4000, 0.1, 0}}) {
        Circuit c;
        Transistor t;
        c.subIterations = r.iter;
        t.step(c);
        EXPECT_NEAR(t.gmin, r.gmin, r.tol) << r.iter;
    }
}

TEST(Semis, ReverseBiasedJfetStampsNothing) {
    Circuit c;
    NJfetElm j;
    j.lead_volt = {1.0, 0.0, 0.2};
    j.lastv1 = 0;
    j.lastv2 = 0.2;
    j.step(c);
    EXPECT_EQ(j.ids, 0);
    EXPECT_EQ(j.gm, 0);
}

TEST(Semis, MosfetSwapsRolesWhenSourceAndDrainCross) {
    auto n = load("ground G g\ndcvoltage VG g gate 5\ndcvoltage VD g d 1\nresistor R1 d x 100\nnmos M1 gate g x\n");
    n.circuit->doTicks(20);
    double fwd = n.element("M1")->getCurrent();
    EXPECT_GT(fwd, 0);
    EXPECT_EQ(as<Mosfet>(n, "M1")->getState(), "linear");
    auto m = load("ground G g\ndcvoltage VG g gate 5\ndcvoltage VD g d 1\nresistor R1 d x 100\nnmos M1 gate x g\n");
    m.circuit->doTicks(20);
    // Lead 2 now sits below lead 1: the roles swap and the current is reported negated.
    EXPECT_NEAR(m.element("M1")->getCurrent(), -fwd, 1e-9);
    PMosfet p;
    EXPECT_EQ(p.threshold(), -1.5);
}

TEST(Semis, OpAmpClampsAtItsRail) {
    // Lead 0 is grounded and lead 1 is at 1 V, which drives the output to its 15 V rail. The slope
    // term adds 1e-4, so net o ends near 15.0001 V.
    auto n = load("ground G g\nvoltageinput VP p 1\nopamp A1 g p o\nresistor RL o g 1k\n");
    n.circuit->doTicks(3);
    // The output row holds V2 + 1e-4 (V0 - V1) at 15 - 1.5e-8.
    EXPECT_NEAR(n.netVoltage("o") + 1e-4 * (0 - n.netVoltage("p")), 15 - 1.5e-8, 1e-9);
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
}

TEST(Semis, OpAmpRandomSourceIsInjectable) {
    OpAmp a;
    int calls = 0;
    a.random = [&]() { return ++calls == 1 ? -5 : 8; };
    // The sign is dropped before the remainder: -5 gives 5 mod 4 = 1, then 8 gives 0. A modulus of
    // 0 cannot divide, so the 8 comes back unreduced.
    EXPECT_EQ(a.getRand(4), 1);
    EXPECT_EQ(a.getRand(4), 0);
    EXPECT_EQ(a.getRand(0), 8);
    OpAmp b, c;
    b.seed(42);
    c.seed(42);
    EXPECT_EQ(b.getRand(0), c.getRand(0));
}

TEST(Semis, ThyristorWithoutGateCurrentStaysOff) {
    auto n = load("ground G g\ndcvoltage V1 g a 10\nresistor R1 a an 100\nscr S1 an g gate\nresistor RG gate g 1k\n");
    n.circuit->doTicks(10);
    EXPECT_EQ(as<SiliconRectifier>(n, "S1")->aresistance, 1e6);
    EXPECT_EQ(as<SiliconRectifier>(n, "S1")->getInfo().size(), 6u);
    auto m = load("ground G g\ndcvoltage V1 g a 10\nresistor R1 a an 100\nscr S1 an g gate\nresistor RG a gate 100\n");
    m.circuit->doTicks(10);
    EXPECT_EQ(as<SiliconRectifier>(m, "S1")->aresistance, 0.0105);
}

TEST(Semis, TunnelDiodeAndTriodeSettle) {
    auto n = load("ground G g\ndcvoltage V1 g a 0.05\nresistor R1 a b 1\ntunnel T1 b g\n");
    n.circuit->doTicks(3);
    EXPECT_EQ(n.circuit->status(), CircuitStatus::Solved);
    // The solved current has to lie on the static curve at the solved voltage, which shows that
    // the iteration converged rather than merely stopped.
    EXPECT_NEAR(n.element("T1")->getCurrent(), TunnelDiode::currentAt(n.netVoltage("b")), 1e-9);
    auto m = load("ground G g\ndcvoltage VP g hv 250\nresistor RP hv p 100k\ntriode T1 p grid g\ndcvoltage VG grid g 1\n");
    m.circuit->doTicks(5);
    EXPECT_EQ(m.circuit->status(), CircuitStatus::Solved);
    double vpk = m.netVoltage("p"), vgk = m.netVoltage("grid");
    EXPECT_LT(vgk, 0);
    // The grid is at -1 V, as VG has its positive lead on g. The plate settles near 160 V: (-1 +
    // 160/93)^1.5 / 680 is about 0.9 mA, which drops 90 V across the 100 kohm.
    EXPECT_NEAR(m.element("T1")->getCurrent(), std::pow(vgk + vpk / 93, 1.5) / 680, 1e-6);
}

TEST(Sources, AmAndFmFollowTheirFormulas) {
    auto n = load("am A1 a\nresistor R1 a b 1k\nground G b\nfm F1 c\nresistor R2 c b 1k\n");
    const double pi = CircuitElement::pi;
    double fmPhase = 0, last = 0;
    for (int i = 0; i < 300; ++i) {
        double t = n.circuit->time;  // the sources read the time before the tick's increment
        n.circuit->doTick();
        double am = 5 * (std::sin(2 * pi * 40 * t) + 1) * 0.5 * std::sin(2 * pi * 1000 * t);
        EXPECT_NEAR(n.netVoltage("a"), am, 1e-9) << i;
        // The phase is summed tick by tick because the frequency swings between 600 and 1000 Hz;
        // multiplying the present frequency by the whole time would make the phase jump.
        fmPhase += (t - last) * (800 + std::sin(2 * pi * 40 * t) * 200);
        last = t;
        EXPECT_NEAR(n.netVoltage("c"), 5 * std::sin(2 * pi * fmPhase), 1e-9) << i;
    }
}
