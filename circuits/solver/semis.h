#pragma once
// Non-linear device models: bipolar and field-effect transistors, thyristor, tunnel diode, triode and
// operational amplifier. Each linearises around the last iteration and clears `converged` while it moves.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "circuits/solver/elements.h"
#include "engine/core/random.h"

namespace Voltaris {

// Ebers-Moll with a gmin ramp for ticks that need many iterations.
class Transistor : public CircuitElement {
public:
    static constexpr double leakage = 1e-13, vt = 0.025, vdcoef = 40, rgain = 0.5;
    static constexpr int leadBase = 0, leadCollector = 1, leadEmitter = 2;
    explicit Transistor(bool pnpType = false) : pnp(pnpType ? -1 : 1) {
        setup();
        allocLeads();
    }
    int pnp = 1;  // +1 NPN, -1 PNP
    double fgain = 0, gmin = 0, ic = 0, ie = 0, ib = 0, vcrit = 0, lastvbc = 0, lastvbe = 0;
    double Beta() const { return beta_; }
    void setBeta(double b) { beta_ = b; setup(); }
    bool IsPNP() const { return pnp == -1; }
    void setIsPNP(bool p) { pnp = p ? -1 : 1; }
    void setup();
    double limitStep(Circuit& sim, double vnew, double vold);
    int getLeadCount() override { return 3; }
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    void reset() override;
    bool nonLinear() override { return true; }
    double getCurrent() override { return ic; }  // collector current, into the collector
    double getVoltageDelta() override { return V(1) - V(2); }

private:
    double beta_ = 100;
};

// Square-law MOSFET; the JFET kinds reuse it with their own threshold and beta.
class Mosfet : public CircuitElement {
public:
    static constexpr int leadGate = 0, leadSrc = 1, leadDrain = 2;
    explicit Mosfet(bool pnpType = false) : pnp(pnpType) { allocLeads(); }
    bool pnp = false;
    double lastv1 = 0, lastv2 = 0, ids = 0, gm = 0;
    int mode = 0;  // 0 off, 1 linear, 2 saturation
    virtual double getDefaultThreshold() { return 1.5; }
    virtual double getBeta() { return 0.02; }
    virtual bool isJfet() const { return false; }
    // Stored as a magnitude-like value; the property flips its sign for p-type devices.
    double threshold() { return pnp ? -rawThreshold() : rawThreshold(); }
    void setThreshold(double t) {
        threshold_ = pnp ? -t : t;
        haveThreshold_ = true;
    }
    // The kind's default is taken on first use (a constructor cannot ask the derived kind).
    double rawThreshold() {
        if (!haveThreshold_) {
            threshold_ = getDefaultThreshold();
            haveThreshold_ = true;
        }
        return threshold_;
    }
    std::string getState() const { return mode == 0 ? "off" : mode == 1 ? "linear" : "saturation"; }
    int getLeadCount() override { return 3; }
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(1));
        sim.stampNonLinear(N(2));
    }
    void step(Circuit& sim) override;
    void reset() override;
    double getCurrent() override { return ids; }
    double getVoltageDelta() override { return V(2) - V(1); }
    bool leadsAreConnected(int a, int b) override { return a != 0 && b != 0; }
    bool nonLinear() override { return true; }

protected:
    double threshold_ = 1.5;
    bool haveThreshold_ = false;
};

class NMosfet : public Mosfet {
public:
    NMosfet() : Mosfet(false) {}
};
class PMosfet : public Mosfet {
public:
    PMosfet() : Mosfet(true) {}
};

class JfetElm : public Mosfet {
public:
    explicit JfetElm(bool pnpType) : Mosfet(pnpType) {}
    double getDefaultThreshold() override { return -4; }
    double getBeta() override { return 0.00125; }
    bool isJfet() const override { return true; }
};
class NJfetElm : public JfetElm {
public:
    NJfetElm() : JfetElm(false) {}
};
class PJfetElm : public JfetElm {
public:
    PJfetElm() : JfetElm(true) {}
};

// Thyristor: the diode sits between the internal lead 3 and the gate.
class SiliconRectifier : public CircuitElement {
public:
    static constexpr int anode = 0, cnode = 1, gnode = 2, inode = 3;
    static constexpr int leadIn = 0, leadOut = 1, leadGate = 2;
    SiliconRectifier();
    double cresistance = 50, triggerI = 0.01, holdingI = 0.0082;
    Diode diode;
    double ia = 0, ic = 0, ig = 0, lastvac = 0, lastvag = 0, aresistance = 1e6;
    int getLeadCount() override { return 3; }
    int getInternalLeadCount() override { return 1; }
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    void calculateCurrent() override;
    void reset() override;
    bool nonLinear() override { return true; }
    double getCurrent() override { return ia; }
    std::vector<std::string> getInfo();
};

class TunnelDiode : public CircuitElement {
public:
    static constexpr double pvp = 0.1, pip = 0.0047, pvv = 0.37, pvt = 0.026, pvpp = 0.525, piv = 3.7e-4;
    static constexpr int leadIn = 0, leadOut = 1;
    TunnelDiode() { allocLeads(); }
    double lastvoltdiff = 0;
    static double currentAt(double v);
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
    }
    void step(Circuit& sim) override;
    void calculateCurrent() override { current = currentAt(V(0) - V(1)); }
    void reset() override {
        CircuitElement::reset();
        lastvoltdiff = 0;
    }
    bool nonLinear() override { return true; }
};

class Triode : public CircuitElement {
public:
    static constexpr int leadPlate = 0, leadGrid = 1, leadCath = 2;
    Triode() { allocLeads(); }
    double mu = 93, kg1 = 680, gridCurrentR = 6000;
    double currentp = 0, currentg = 0, currentc = 0, lastv0 = 0, lastv1 = 0, lastv2 = 0;
    int getLeadCount() override { return 3; }
    void stamp(Circuit& sim) override {
        sim.stampNonLinear(N(0));
        sim.stampNonLinear(N(1));
        sim.stampNonLinear(N(2));
    }
    void step(Circuit& sim) override;
    bool leadsAreConnected(int a, int b) override { return a != 1 && b != 1; }
    bool nonLinear() override { return true; }
    double getCurrent() override { return currentp; }
};

// Its voltage source row is re-stamped in every iteration; near the rails a pseudo-random draw breaks ties.
class OpAmp : public CircuitElement {
public:
    static constexpr int leadNeg = 0, leadPos = 1, leadOut = 2;
    OpAmp() { allocLeads(); }
    explicit OpAmp(bool lowGain) : gain(lowGain ? 1e3 : 1e5) { allocLeads(); }
    double maxOut = 15, minOut = -15, gain = 1e5, lastvd = 0;
    // The pseudo-random integer source; tests replace it or reseed the default one.
    std::function<std::int32_t()> random;
    void seed(std::uint64_t s) { rng_.seed(s); }
    int getRand(int x);
    int getLeadCount() override { return 3; }
    int getVoltageSourceCount() override { return 1; }
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    bool leadsAreConnected(int, int) override { return false; }
    bool leadIsGround(int lead) override { return lead == 2; }
    double getVoltageDelta() override { return V(2) - V(1); }
    bool nonLinear() override { return true; }

private:
    std::int32_t nextRandom();
    eng::Random rng_{1};
};

}  // namespace Voltaris
