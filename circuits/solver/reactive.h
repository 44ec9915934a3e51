/*
 * Declares elements whose behaviour depends on stored charge, flux or a switching state, each
 * reduced to conductances and sources the solver can stamp. Values computed by stamp, such as
 * compResistance and the transformer coefficients, are shared by beginStep and calculateCurrent,
 * so stamp comes first. The current found after one step is the history for the next. Elements
 * whose resistance varies mark their nodes in stamp and place the resistor itself in step.
 */
#pragma once
// Capacitors, inductors and transformers (companion models over the fixed step), the potentiometer,
// memristor, spark gap, double-throw switch and the analog switches.
#include "circuits/solver/elements.h"

namespace Voltaris {

// Trapezoidal companion model by default.
class CapacitorElm : public CircuitElement {
public:
    CapacitorElm() { reset(); allocLeads(); }
    explicit CapacitorElm(double c) {
        // A zero or negative value is ignored and the default of 1e-5 F stays, because
        // capacitance_ is a divisor in stamp.
        if (c > 0) capacitance_ = c;
        reset();
        allocLeads();
    }
    static constexpr int leadIn = 0, leadOut = 1;
    bool isTrapezoidal = true;
    double compResistance = 0, voltdiff = 0, curSourceValue = 0;
    double capacitance() const { return capacitance_; }
    // Non-positive values leave the old capacitance in place. An accepted one takes effect when
    // stamp next computes compResistance.
    void setCapacitance(double c) {
        if (c > 0) capacitance_ = c;
    }
    void stamp(Circuit& sim) override;
    void beginStep(Circuit&) override;
    void step(Circuit& sim) override { sim.stampCurrentSource(N(0), N(1), curSourceValue); }
    void setLeadVoltage(int lead, double volts) override {
        CircuitElement::setLeadVoltage(lead, volts);
        // voltdiff follows every lead update, because beginStep builds the history source from it
        // and not from the lead voltages.
        voltdiff = V(0) - V(1);
    }
    // Refreshes both values that the next beginStep reads, the current and the voltage difference,
    // from the lead voltages as they stand.
    void leadVoltagesStored() override {
        calculateCurrent();
        voltdiff = V(0) - V(1);
    }
    void calculateCurrent() override {
        // Before the first stamp compResistance is 0; the test then keeps the old current instead
        // of dividing by zero.
        if (compResistance > 0) current = curSourceValue + (V(0) - V(1)) / compResistance;
    }
    void reset() override {
        current = 0;
        // The 1 mV start value makes the first history source nonzero: with 0.25 ohm it is -4 mA.
        // A circuit that is otherwise perfectly balanced thus gets a small push.
        voltdiff = 0.001;
    }

private:
    double capacitance_ = 1e-5;
};

// Backward Euler by default.
class InductorElm : public CircuitElement {
public:
    InductorElm() { allocLeads(); }
    explicit InductorElm(double l) : inductance(l) { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    double inductance = 1;
    bool isTrapezoidal = false;
    int nodes[2] = {0, 0};
    double compResistance = 0, curSourceValue = 0;
    void stamp(Circuit& sim) override;
    void beginStep(Circuit&) override;
    // Uses the node numbers saved by stamp, which therefore has to run before the first step.
    void step(Circuit& sim) override { sim.stampCurrentSource(nodes[0], nodes[1], curSourceValue); }
    void calculateCurrent() override {
        if (compResistance > 0) current = curSourceValue + (V(0) - V(1)) / compResistance;
    }
    void reset() override;
    bool nonLinear() override { return true; }
};

// Stand-alone inductor model with the element's mathematics; no element uses it.
class Inductor {
public:
    double inductance = 1;
    int nodes[2] = {0, 0};
    double current = 0, compResistance = 0, curSourceValue = 0;
    bool isTrapezoidal = false;
    void setup(double ic, double cur, bool trapezoid) {
        inductance = ic;
        current = cur;
        isTrapezoidal = trapezoid;
    }
    void reset() { current = 0; }
    // Must run before startIteration in trapezoidal mode, where compResistance is a divisor, and
    // before doStep, which relies on the saved nodes.
    void stamp(Circuit& sim, double timeStep, int n0, int n1);
    void startIteration(double voltdiff) {
        curSourceValue = isTrapezoidal ? voltdiff / compResistance + current : current;
    }
    double calculateCurrent(double voltdiff) {
        // Adds the present voltage's share to the history source. Without an earlier stamp the
        // stored current is returned unchanged.
        if (compResistance > 0) current = voltdiff / compResistance + curSourceValue;
        return current;
    }
    void doStep(Circuit& sim, double) { sim.stampCurrentSource(nodes[0], nodes[1], curSourceValue); }
};

// Two coupled windings: primary between leads 0 and 2, secondary between 1 and 3.
class Transformer : public CircuitElement {
public:
    Transformer() { allocLeads(); }
    // The secondary inductance is inductance * ratio * ratio, so a ratio of 2 turns 4 H into 16 H.
    // Neither inductance nor ratio may be zero, since their product forms the determinant that
    // stamp divides by.
    double inductance = 4, ratio = 1, couplingCoef = 0.999;
    bool isTrapezoidal = true;
    // The winding currents are the state carried between steps; reset clears them so that no
    // stored flux survives.
    double currents[2] = {0, 0};
    double a1 = 0, a2 = 0, a3 = 0, a4 = 0, curSourceValue1 = 0, curSourceValue2 = 0;
    int getLeadCount() override { return 4; }
    void stamp(Circuit& sim) override;
    void beginStep(Circuit&) override;
    void step(Circuit& sim) override;
    void calculateCurrent() override;
    // The windings are coupled magnetically alone, so primary and secondary leads do not count as
    // connected.
    bool leadsAreConnected(int a, int b) override { return comparePair(a, b, 0, 2) || comparePair(a, b, 1, 3); }
    void reset() override;
    double getCurrent() override { return currents[0]; }
};

// Three windings (0-1, 2-3, 3-4; 3 is the centre tap), always trapezoidal, coupling 0.99.
class TappedTransformer : public CircuitElement {
public:
    TappedTransformer() { allocLeads(); }
    double inductance = 4, ratio = 1;
    double currents[3] = {0, 0, 0};
    double a[9] = {};
    double curSourceValue[3] = {0, 0, 0};
    double voltdiff[3] = {0, 0, 0};
    int getLeadCount() override { return 5; }
    void stamp(Circuit& sim) override;
    void beginStep(Circuit&) override;
    void step(Circuit& sim) override;
    void calculateCurrent() override;
    bool leadsAreConnected(int x, int y) override {
        // Leads 2 and 4 are joined through the centre tap, so that pair is listed besides the
        // three windings.
        return comparePair(x, y, 0, 1) || comparePair(x, y, 2, 3) || comparePair(x, y, 3, 4) || comparePair(x, y, 2, 4);
    }
    void reset() override;
    double getCurrent() override { return currents[0]; }
};

class Potentiometer : public CircuitElement {
public:
    Potentiometer() { allocLeads(); }
    static constexpr int leadOut = 0, leadIn = 1, leadVoltage = 2;
    // position is the share of maxResistance between leads 0 and 2: 0.25 of 1000 ohm gives 250 ohm
    // there and 750 ohm between leads 2 and 1. It belongs in the range 0 to 1, as values outside
    // make one part negative.
    double position = 0.5, maxResistance = 1000;
    double resistance1 = 0, resistance2 = 0, current1 = 0, current2 = 0, current3 = 0;
    int getLeadCount() override { return 3; }
    void stamp(Circuit& sim) override;
    void calculateCurrent() override;
};

class Memristor : public CircuitElement {
public:
    Memristor() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    // Widths are in metres. dopeWidth moves between 0 and totalWidth and is the element's memory:
    // at 0 the resistance tends to r_off, at full width to r_on.
    double r_on = 100, r_off = 16000, dopeWidth = 0, totalWidth = 1e-8, mobility = 1e-10, resistance = 100;
    // Property units: widths in nanometres, mobility scaled by 1e12.
    double dopeWidthNm() const { return dopeWidth * 1e9; }
    void setDopeWidthNm(double v) { dopeWidth = v * 1e-9; }
    double totalWidthNm() const { return totalWidth * 1e9; }
    void setTotalWidthNm(double v) { totalWidth = v * 1e-9; }
    double mobilityScaled() const { return mobility * 1e12; }
    void setMobilityScaled(double v) { mobility = v * 1e-12; }
    void beginStep(Circuit& sim) override;
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
    }
    // The resistance was settled in beginStep and stays constant over the iterations of one step.
    void step(Circuit& sim) override { sim.stampResistor(N(0), N(1), resistance); }
    void calculateCurrent() override { current = (V(0) - V(1)) / Circuit::safeResistance(resistance); }
    // Clears the width alone; resistance follows at the next beginStep.
    void reset() override { dopeWidth = 0; }
    bool nonLinear() override { return true; }
};

class SparkGap : public CircuitElement {
public:
    SparkGap() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    // With these values the gap fires above 1000 V, conducts through 1000 ohm, and goes out once
    // the current drops below 1 mA, which corresponds to less than 1 V across it.
    double onresistance = 1000, offresistance = 1e9, breakdown = 1000, holdcurrent = 0.001;
    double resistance = 1e9;
    bool state = false;
    void beginStep(Circuit& sim) override;
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
    }
    void step(Circuit& sim) override {
        // state changes in beginStep and not here, so the gap cannot flip between iterations of
        // the same step.
        resistance = state ? onresistance : offresistance;
        sim.stampResistor(N(0), N(1), resistance);
    }
    void calculateCurrent() override { current = (V(0) - V(1)) / Circuit::safeResistance(resistance); }
    void reset() override {
        CircuitElement::reset();
        state = false;
    }
    bool nonLinear() override { return true; }
};

// Position 0 joins the common lead to lead 1, position 1 to lead 2, position 2 leaves it open.
class SwitchSPDT : public SwitchSPST {
public:
    SwitchSPDT() {
        posCount = 3;
        // A virtual call made in a base constructor does not reach this class, so the leads are
        // allocated again once the count of 3 applies.
        allocLeads();
    }
    Circuit::Lead leadC() { return {this, 1}; }
    int getLeadCount() override { return 3; }
    // The open position has no source. This count and stamp depend on position in the same way and
    // must be kept in agreement; a new position needs a new stamp.
    int getVoltageSourceCount() override { return position == 2 ? 0 : 1; }
    void stamp(Circuit& sim) override {
        if (position != 2) sim.stampVoltageSource(N(0), N(position + 1), voltSource, 0);
    }
    void calculateCurrent() override {
        // Just the open position forces the current to zero; in the others the value already
        // stored is kept.
        if (position == 2) current = 0;
    }
    bool leadsAreConnected(int a, int b) override { return position != 2 && comparePair(a, b, 0, position + 1); }
};

class AnalogSwitch : public CircuitElement {
public:
    AnalogSwitch() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1, leadSwitch = 2;
    // Without invert, a control voltage of 2.5 V or more closes the switch; with invert the same
    // voltage opens it.
    bool invert = false;
    double r_on = 20, r_off = 1e10, resistance = 1e10;
    bool open = true;
    int getLeadCount() override { return 3; }
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
    }
    void step(Circuit& sim) override;
    void calculateCurrent() override { current = (V(0) - V(1)) / Circuit::safeResistance(resistance); }
    // The control lead is sensed without drawing current, so it is not connected to the switched
    // path.
    bool leadsAreConnected(int a, int b) override { return a != 2 && b != 2; }
    bool nonLinear() override { return true; }
};

class AnalogSwitch2 : public AnalogSwitch {
public:
    AnalogSwitch2() { allocLeads(); }
    // Lead 0 is common, 1 and 2 are the throws and 3 is the control, which moves here from index
    // 2.
    int getLeadCount() override { return 4; }
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
        sim.stampNonLinear(N(2));
    }
    void step(Circuit& sim) override;
    void calculateCurrent() override {
        // Takes the current through the throw that is switched on; open selects lead 2. The
        // leakage through r_off is left out.
        current = (V(0) - V(open ? 2 : 1)) / Circuit::safeResistance(r_on);
    }
    bool leadsAreConnected(int a, int b) override { return a != 3 && b != 3; }
};

}  // namespace Voltaris
