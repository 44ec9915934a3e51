/*
 * Supplies voltage and current sources, a ground and passive measuring points as circuit elements.
 * The single-lead sources tie their lead to node 0 through a voltage source row: stamp enters the
 * row, and step then gives the changing value, both through the same voltSource index.
 * CurrentSource needs only its stamp, as its value is constant there. Output and Probe add no
 * stamp of their own.
 */
#pragma once
// Sources, rails, ground and probes for circuits built by code.
#include "circuits/solver/elements.h"

namespace Voltaris {

class ACVoltageSource : public Voltage {
public:
    ACVoltageSource() : Voltage(WaveType::AC) {}
    static constexpr int leadPos = 0, leadNeg = 1;
};

// A source between ground and its one lead.
class VoltageInput : public Voltage {
public:
    // Inside this body a virtual call to getLeadCount reaches the override below and gives 1; from
    // the base constructor it could not.
    explicit VoltageInput(WaveType wf = WaveType::DC) : Voltage(wf) { allocLeads(); }
    static constexpr int leadPos = 0;
    int getLeadCount() override { return 1; }
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    bool leadIsGround(int) override { return true; }
    double getVoltageDelta() override { return V(0); }
};

class ClockInput : public VoltageInput {
public:
    ClockInput() : VoltageInput(WaveType::SQUARE) {
        // Set in the body because inherited fields cannot appear in this class's initialiser list.
        bias = 2.5;
        frequency = 100;
        maxVoltage = 2.5;
    }
};

class AntennaInput : public VoltageInput {
public:
    AntennaInput() : VoltageInput(WaveType::DC) {}
    double fmphase = 0;
    // The element is built as DC, for which the inherited stamp would enter one fixed value.
    // Leaving the value out lets step change it.
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(0), voltSource); }
    void step(Circuit& sim) override;
};

class VarRailElm : public VoltageInput {
public:
    // frequency mirrors the rail voltage: this start value matches output = 1, and getVoltage
    // overwrites it at each call.
    VarRailElm() : VoltageInput(WaveType::VAR) { frequency = maxVoltage; }
    // 0 gives bias and 1 gives maxVoltage; with bias 0 and maxVoltage 5, 0.5 gives 2.5. Nothing
    // here clamps it.
    double output = 1;  // fraction from 0 to 1
    double getVoltage(Circuit& sim) override;
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(0), voltSource); }
    void step(Circuit& sim) override { sim.updateVoltageSource(0, N(0), voltSource, getVoltage(sim)); }
};

class AMSource : public CircuitElement {
public:
    AMSource() { allocLeads(); }
    static constexpr int leadOut = 0;
    double carrierfreq = 1000, signalfreq = 40, maxVoltage = 5, freqTimeZero = 0;
    int getLeadCount() override { return 1; }
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(0), voltSource); }
    void step(Circuit& sim) override;
    void reset() override { freqTimeZero = 0; }
    bool leadIsGround(int) override { return true; }
    double getVoltageDelta() override { return V(0); }
};

class FMSource : public CircuitElement {
public:
    FMSource() { allocLeads(); }
    static constexpr int leadOut = 0;
    double carrierfreq = 800, signalfreq = 40, maxVoltage = 5, deviation = 200;
    double freqTimeZero = 0, lasttime = 0, funcx = 0;
    int getLeadCount() override { return 1; }
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(0), voltSource); }
    void step(Circuit& sim) override;
    void reset() override { freqTimeZero = 0; }
    bool leadIsGround(int) override { return true; }
    double getVoltageDelta() override { return V(0); }
};

// The current enters at lead 0 and leaves at lead 1 into the circuit; its current field stays 0.
class CurrentSource : public CircuitElement {
public:
    CurrentSource() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    double sourceCurrent = 0.01;
    void stamp(Circuit& sim) override { sim.stampCurrentSource(N(0), N(1), sourceCurrent); }
    double getVoltageDelta() override { return V(1) - V(0); }
};

class Output : public CircuitElement {
public:
    Output() { allocLeads(); }
    static constexpr int leadIn = 0;
    int getLeadCount() override { return 1; }
    double getVoltageDelta() override { return V(0); }
};

// Holds its lead at node 0 through a 0 V source, so unlike Output it needs a voltage source row.
class Ground : public Output {
public:
    Ground() = default;
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override { sim.stampVoltageSource(0, N(0), voltSource, 0); }
    void setCurrent(int, double c) override { current = -c; }
    double getVoltageDelta() override { return 0; }
    bool leadIsGround(int) override { return true; }
};

class Probe : public CircuitElement {
public:
    Probe() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    bool leadsAreConnected(int, int) override { return false; }
};

}  // namespace Voltaris
