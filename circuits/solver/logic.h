/*
 * Supplies the solver with gates, inverters, Schmitt triggers, a tri-state buffer and one-lead
 * logic inputs and outputs. A gate subclass provides calcFunction or isInverting, while LogicGate
 * does the stamping and puts the output lead directly after the inputs. For driven elements stamp
 * places the voltage source and step then changes its value, so stamp has to come first. The
 * Schmitt triggers reuse the inverter's leads, stamp and slew limit and replace step alone.
 */
#pragma once
// 5 V logic: an input is high above 2.5 V; a driven output is a source from ground to the output lead,
// updated in every iteration to 5 V or 0 V.
#include "circuits/solver/elements.h"
#include "circuits/solver/sources.h"

namespace Voltaris {

class LogicGate : public CircuitElement {
public:
    LogicGate() { allocLeads(); }
    int inputCount() const { return inputCount_; }
    void setInputCount(int n);
    int leadOut() const { return inputCount_; }
    virtual bool calcFunction() = 0;
    virtual bool isInverting() { return false; }
    bool getInput(int i) { return V(i) > 2.5; }
    int getLeadCount() override { return inputCount_ + 1; }
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(inputCount_), voltSource); }
    void step(Circuit& sim) override {
        // Comparing with != flips the result when isInverting is true: a NAND with both inputs
        // high gives true != true, so it drives 0 V.
        bool out = calcFunction() != isInverting();
        sim.updateVoltageSource(0, N(inputCount_), voltSource, out ? 5 : 0);
    }
    // Inputs are read but not stamped, so no current path joins two leads; the output alone
    // reaches ground, through its source.
    bool leadsAreConnected(int, int) override { return false; }
    bool leadIsGround(int lead) override { return lead == inputCount_; }

protected:
    int inputCount_ = 2;
};

class AndGate : public LogicGate {
public:
    bool calcFunction() override;
};
class OrGate : public LogicGate {
public:
    bool calcFunction() override;
};
class XorGate : public LogicGate {
public:
    bool calcFunction() override;
};
class NandGate : public AndGate {
public:
    bool isInverting() override { return true; }
};
class NorGate : public OrGate {
public:
    bool isInverting() override { return true; }
};

class Inverter : public CircuitElement {
public:
    Inverter() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    double slewRate = 0.5;  // V/ns
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(1), voltSource); }
    void step(Circuit& sim) override;
    double getVoltageDelta() override { return V(0); }
    bool leadsAreConnected(int, int) override { return false; }
    bool leadIsGround(int lead) override { return lead == 1; }

protected:
    double slew(Circuit& sim, double target) const;
};

class InvertingSchmittTrigger : public Inverter {
public:
    // lowerTrigger must stay below upperTrigger to leave a band that holds the output. With these
    // values an input of 2.5 V changes nothing, whichever state the element is in.
    double lowerTrigger = 1.66, upperTrigger = 3.33;
    bool state = false;
    void step(Circuit& sim) override;
};

class SchmittTrigger : public InvertingSchmittTrigger {
public:
    void step(Circuit& sim) override;
};

// The driven side is an internal lead (3), joined to the output through r_on or r_off.
class TriStateBuffer : public CircuitElement {
public:
    TriStateBuffer() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1, leadGate = 2;
    double r_on = 0.1, r_off = 1e10, resistance = 1e10;
    bool open = true;
    int getLeadCount() override { return 3; }
    int getInternalLeadCount() override { return 1; }
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override {
        sim.stampVoltageSource(0, N(3), voltSource);
        // step places a resistor between these two nodes whose value depends on the gate lead, so
        // their equations can change from one iteration to the next.
        sim.stampNonLinear(N(3));
        sim.stampNonLinear(N(1));
    }
    void step(Circuit& sim) override;
    void calculateCurrent() override { current = (V(0) - V(1)) / Circuit::safeResistance(resistance); }
    bool leadsAreConnected(int a, int b) override { return comparePair(a, b, 1, 3); }
    bool nonLinear() override { return true; }
};

// A switch of one lead: position 0 drives low, 1 high (position x 2.5 V when ternary).
class LogicInput : public SwitchSPST {
public:
    LogicInput() { allocLeads(); }
    static constexpr int leadOut = 0;
    double highVoltage = 5, lowVoltage = 0;
    bool isTernary = false;
    int getLeadCount() override { return 1; }
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override;
    void setCurrent(int, double c) override { current = -c; }
    double getVoltageDelta() override { return V(0); }
    bool leadIsGround(int) override { return true; }
    // The current arrives through setCurrent, and the empty body leaves that value untouched.
    void calculateCurrent() override {}
};

class LogicOutput : public Output {
public:
    double threshold = 2.5;
    bool needsPullDown = false;
    void stamp(Circuit& sim) override {
        // The 1 megohm path to node 0 gives an otherwise undriven lead a defined level of 0 V.
        if (needsPullDown) sim.stampResistor(N(0), 0, 1e6);
    }
    // A voltage exactly at the threshold counts as high here, whereas a gate input needs strictly
    // more than 2.5 V.
    bool isHigh() { return !(V(0) < threshold); }
};

}  // namespace Voltaris
