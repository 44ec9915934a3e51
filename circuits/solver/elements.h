#pragma once
// The element base and the kinds the schematic conversion creates: resistor, wire, voltage sources,
// single-throw switch, lamp and motor, and the diodes on their shared diode model.
#include <vector>

#include "circuits/solver/circuit.h"

namespace Voltaris {

class CircuitElement : public ICircuitElement {
public:
    static constexpr double pi = 3.141592653589793;

    int voltSource = 0;            // circuit number of the element's (last) voltage source
    double current = 0;            // the element's current, A
    std::vector<int> lead_node;    // node of each lead: outer leads, then internal ones
    std::vector<double> lead_volt; // voltage of each lead, same order

    virtual void calculateCurrent() {}
    void beginStep(Circuit&) override {}
    void step(Circuit&) override {}
    void stamp(Circuit&) override {}
    void reset() override;
    int getLeadNode(int lead) final;
    void setLeadNode(int lead, int node) final;
    int getLeadCount() override { return 2; }
    int getInternalLeadCount() override { return 0; }
    double getLeadVoltage(int lead) override {
        return lead >= 0 && static_cast<std::size_t>(lead) < lead_volt.size() ? lead_volt[static_cast<std::size_t>(lead)] : 0.0;
    }
    void setLeadVoltage(int lead, double volts) override;
    void storeLeadVoltage(int lead, double volts) final {
        if (lead >= 0 && static_cast<std::size_t>(lead) < lead_volt.size()) lead_volt[static_cast<std::size_t>(lead)] = volts;
    }
    void leadVoltagesStored() override { calculateCurrent(); }
    double getCurrent() override { return current; }
    void setCurrent(int, double c) override { current = c; }
    double getVoltageDelta() override { return V(0) - V(1); }
    int getVoltageSourceCount() override { return 0; }
    void setVoltageSource(int, int vs) override { voltSource = vs; }
    bool leadsAreConnected(int, int) override { return true; }
    bool leadIsGround(int) override { return false; }
    bool isWire() override { return false; }
    bool nonLinear() override { return false; }

    Circuit::Lead lead0() { return {this, 0}; }
    Circuit::Lead lead1() { return {this, 1}; }
    Circuit::Lead lead(int i) { return {this, i}; }
    static bool comparePair(int a, int b, int y1, int y2) { return (a == y1 && b == y2) || (a == y2 && b == y1); }

protected:
    // Sizes the lead arrays to what the kind answers now; every constructor calls it last.
    void allocLeads();
    int N(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < lead_node.size() ? lead_node[static_cast<std::size_t>(i)] : 0;
    }
    double V(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < lead_volt.size() ? lead_volt[static_cast<std::size_t>(i)] : 0.0;
    }
};

class Resistor : public CircuitElement {
public:
    Resistor() { allocLeads(); }
    explicit Resistor(double r) : resistance(r) { allocLeads(); }
    double resistance = 100;
    static constexpr int leadIn = 0, leadOut = 1;
    void stamp(Circuit& sim) override { sim.stampResistor(N(0), N(1), resistance); }
    void calculateCurrent() override { current = (V(0) - V(1)) / Circuit::safeResistance(resistance); }
};

// A 0 V source; its current flows from lead 0 through the wire to lead 1.
class Wire : public CircuitElement {
public:
    Wire() { allocLeads(); }
    static constexpr int leadIn = 0, leadOut = 1;
    void stamp(Circuit& sim) override { sim.stampVoltageSource(N(0), N(1), voltSource, 0); }
    int getVoltageSourceCount() override { return 1; }
    bool isWire() override { return true; }
    double getVoltageDelta() override { return V(0); }
};

class Voltage : public CircuitElement {
public:
    // Order fixed: the numbers are stored and compared.
    enum class WaveType { DC = 0, AC = 1, SQUARE = 2, TRIANGLE = 3, SAWTOOTH = 4, PULSE = 5, VAR = 6 };

    explicit Voltage(WaveType wf = WaveType::DC);

    double maxVoltage = 5;
    double bias = 0;
    double frequency = 40;
    double _frequency = 0;    // frequency of the last evaluation
    double freqTimeZero = 0;  // time origin that keeps the wave continuous across frequency changes

    WaveType waveform() const { return waveform_; }
    void setWaveform(WaveType w);
    double phaseShift() const { return phase_ * 180.0 / pi; }
    void setPhaseShift(double degrees) { phase_ = pi * degrees / 180.0; }
    double dutyCycle() const { return duty_ * 100.0; }
    void setDutyCycle(double percent) { duty_ = percent * 0.01; }

    virtual double getVoltage(Circuit& sim);
    void setFrequency(double newFreq, double timeStep, double time);
    static double triangleFunc(double x);

    void reset() override { freqTimeZero = 0; }
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    int getVoltageSourceCount() override { return 1; }
    double getVoltageDelta() override { return V(1) - V(0); }

protected:
    double waveValue(double t);  // the wave at time t, after the frequency update
    WaveType waveform_ = WaveType::DC;
    double phase_ = 0;  // radians
    double duty_ = 0.5; // fraction
};

// Lead 1 sits getVoltage() above lead 0, although lead 0 is called leadPos.
class DCVoltageSource : public Voltage {
public:
    DCVoltageSource() : Voltage(WaveType::DC) {}
    static constexpr int leadPos = 0, leadNeg = 1;
};

// Position 0 is closed, 1 is open.
class SwitchSPST : public CircuitElement {
public:
    SwitchSPST() { allocLeads(); }
    static constexpr int leadA = 0, leadB = 1;
    int position = 0;
    int posCount = 2;
    bool IsOpen() const { return position == 1; }
    virtual void toggle();
    virtual bool setPosition(int pos);
    int getVoltageSourceCount() override { return position == 1 ? 0 : 1; }
    void stamp(Circuit& sim) override;
    bool leadsAreConnected(int, int) override { return position == 0; }
    bool isWire() override { return true; }
    void calculateCurrent() override {
        if (position == 1) current = 0;
    }
};

// A resistance that follows a filament temperature (explicit Euler over the time step).
class Lamp : public CircuitElement {
public:
    Lamp() { allocLeads(); }
    static constexpr double roomTemp = 300;
    static constexpr int leadIn = 0, leadOut = 1;
    double temp = 300;
    double nom_pow = 100;
    double nom_v = 120;
    double warmTime = 0.4;
    double coolTime = 0.4;
    double resistance = 0;
    void beginStep(Circuit& sim) override;
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override { sim.stampResistor(N(0), N(1), resistance); }
    void calculateCurrent() override { current = (V(0) - V(1)) / Circuit::safeResistance(resistance); }
    void reset() override;
    bool nonLinear() override { return true; }
};

class DCMotor : public Lamp {
public:
    DCMotor() = default;
};

// The diode model shared by the diode kinds and the thyristor.
class Diode {
public:
    int nodes[2] = {0, 0};
    double leakage = 1e-14;
    double vt = 0, vdcoef = 0, fwdrop = 0, zvoltage = 0, zoffset = 0, lastvoltdiff = 0, vcrit = 0;

    void setup(double fw, double zv);
    void reset() { lastvoltdiff = 0; }
    double limitStep(Circuit& sim, double vnew, double vold);
    void stamp(Circuit& sim, int n0, int n1);
    void doStep(Circuit& sim, double voltdiff);
    double calculateCurrent(double voltdiff) const;
};

class DiodeElm : public CircuitElement {
public:
    static constexpr double defaultdrop = 0.805904783;
    static constexpr int leadIn = 0, leadOut = 1;
    DiodeElm();
    Diode diode;
    double forwardDrop() const { return forwardDrop_; }
    void setForwardDrop(double v) { forwardDrop_ = v; setup(); }
    double zvoltage() const { return zvoltage_; }
    void setZvoltage(double v) { zvoltage_ = v; setup(); }
    virtual void setup() { diode.setup(forwardDrop_, zvoltage_); }
    void stamp(Circuit& sim) override { diode.stamp(sim, N(0), N(1)); }
    void step(Circuit& sim) override { diode.doStep(sim, V(0) - V(1)); }
    void calculateCurrent() override { current = diode.calculateCurrent(V(0) - V(1)); }
    bool nonLinear() override { return true; }
    void reset() override;

protected:
    double forwardDrop_ = defaultdrop;
    double zvoltage_ = 0;
};

class LEDElm : public DiodeElm {
public:
    LEDElm() { setForwardDrop(2.1024259); }
};

class ZenerElm : public DiodeElm {
public:
    static constexpr double default_zvoltage = 5.6;
    ZenerElm() {
        diode.leakage = 5e-6;
        zvoltage_ = default_zvoltage;
        setup();
    }
};

}  // namespace Voltaris
