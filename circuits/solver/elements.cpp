/*
 * Gives the circuit elements their electrical behaviour: what each adds to the system of
 * equations, and how its state moves with time. Elements keep node numbers and voltages per lead;
 * the solver sets the nodes, has stamp enter the fixed part, then step the part that varies, and
 * stores the solved voltages for the next evaluation. A lamp updates its resistance in beginStep,
 * before step stamps it. Diodes are replaced by a tangent line at the latest voltage, clearing the
 * circuit's converged flag while that voltage still moves.
 */
#include "circuits/solver/elements.h"

#include <algorithm>
#include <cmath>

namespace Voltaris {

// --- CircuitElement --------------------------------------------------------------------------------------

void CircuitElement::allocLeads() {
    // Virtual calls made during construction reach the class being constructed, so a subclass with
    // more leads needs its own call.
    std::size_t n = static_cast<std::size_t>(std::max(0, getLeadCount()) + std::max(0, getInternalLeadCount()));
    lead_node.assign(n, 0);
    lead_volt.assign(n, 0.0);
}

int CircuitElement::getLeadNode(int lead) {
    if (lead < 0) return -1;
    if (static_cast<std::size_t>(lead) >= lead_node.size()) {
        // The lead count may have grown since allocation; new leads start at node 0, which is
        // ground. A lead beyond the count answers -1.
        std::size_t n = static_cast<std::size_t>(getLeadCount() + getInternalLeadCount());
        if (lead_node.size() < n) lead_node.resize(n, 0);
        if (lead_volt.size() < n) lead_volt.resize(n, 0.0);
        if (static_cast<std::size_t>(lead) >= lead_node.size()) return -1;
    }
    return lead_node[static_cast<std::size_t>(lead)];
}

void CircuitElement::setLeadNode(int lead, int node) {
    if (lead < 0) return;
    if (static_cast<std::size_t>(lead) >= lead_node.size()) {
        std::size_t n = static_cast<std::size_t>(std::max(lead + 1, getLeadCount() + getInternalLeadCount()));
        lead_node.resize(n, 0);
        if (lead_volt.size() < n) lead_volt.resize(n, 0.0);
    }
    lead_node[static_cast<std::size_t>(lead)] = node;
}

void CircuitElement::setLeadVoltage(int lead, double volts) {
    if (lead < 0 || static_cast<std::size_t>(lead) >= lead_volt.size()) return;
    lead_volt[static_cast<std::size_t>(lead)] = volts;
    // Runs per lead, so the current may briefly mix old and new voltages; storeLeadVoltage with
    // leadVoltagesStored avoids this.
    calculateCurrent();
}

void CircuitElement::reset() { std::fill(lead_volt.begin(), lead_volt.end(), 0.0); }

// --- Voltage ---------------------------------------------------------------------------------------------

Voltage::Voltage(WaveType wf) {
    duty_ = 0.5;
    setWaveform(wf);
    frequency = 40;
    maxVoltage = 5;
    reset();
    allocLeads();
}

void Voltage::setWaveform(WaveType w) {
    // Only a real change to DC clears the bias; selecting DC again keeps it.
    if (w == WaveType::DC && waveform_ != WaveType::DC) bias = 0;
    waveform_ = w;
}

// Expects a phase from 0 to 2 pi: -1 at 0, 1 at pi, back to -1 at 2 pi.
double Voltage::triangleFunc(double x) {
    if (x < pi) return x * (2 / pi) - 1;
    return 1 - (x - pi) * (2 / pi);
}

void Voltage::setFrequency(double newFreq, double timeStep, double time) {
    // Caps the frequency at eight time steps per period: 25 kHz for a step of 5e-6 s. The origin
    // then shifts so the cycles elapsed stay equal: going from 40 to 80 Hz at time 1 with origin 0
    // gives origin 0.5, and 80 * 0.5 = 40 * 1.
    double f = std::min(1 / (8 * timeStep), newFreq);
    // A frequency of 0 has no phase to keep; dividing by it would turn the origin into a non-number.
    if (f != 0) freqTimeZero = time - _frequency * (time - freqTimeZero) / f;
    _frequency = f;
}

double Voltage::getVoltage(Circuit& sim) {
    setFrequency(frequency, sim.getTimeStep(), sim.time);
    return waveValue(sim.time);
}

double Voltage::waveValue(double t) {
    double f = _frequency;
    double w = 2 * pi * (t - freqTimeZero) * f + phase_;
    double m = std::fmod(w, 2 * pi);
    switch (waveform_) {
        case WaveType::DC: return maxVoltage + bias;
        case WaveType::AC: return std::sin(w) * maxVoltage + bias;
        case WaveType::SQUARE: return bias + (m > 2 * pi * duty_ ? -maxVoltage : maxVoltage);
        case WaveType::TRIANGLE: return bias + triangleFunc(m) * maxVoltage;
        case WaveType::SAWTOOTH: return bias + m * (maxVoltage / pi) - maxVoltage;
        // High for the first radian of phase, about 16% of the period, whatever the duty cycle.
        case WaveType::PULSE: return m < 1 ? maxVoltage + bias : bias;
        default: return 0;
    }
}

void Voltage::stamp(Circuit& sim) {
    // A DC value is entered only here, so a changed maxVoltage needs a new stamp; other waves get
    // their value from step.
    if (waveform_ == WaveType::DC)
        sim.stampVoltageSource(N(0), N(1), voltSource, getVoltage(sim));
    else
        sim.stampVoltageSource(N(0), N(1), voltSource);
}

void Voltage::step(Circuit& sim) {
    if (waveform_ != WaveType::DC) sim.updateVoltageSource(N(0), N(1), voltSource, getVoltage(sim));
}

// --- SwitchSPST ------------------------------------------------------------------------------------------

void SwitchSPST::toggle() {
    position = position + 1 < posCount ? position + 1 : 0;
}

bool SwitchSPST::setPosition(int pos) {
    int before = position;
    position = (pos >= 0 && pos < posCount) ? pos : 0;
    return pos != before;
}

void SwitchSPST::stamp(Circuit& sim) {
    // Open stamps nothing, matching a source count of 0. Moving the switch changes that count, so
    // it takes effect through a new analysis.
    if (position == 0) sim.stampVoltageSource(N(0), N(1), voltSource, 0);
}

// --- Lamp ------------------------------------------------------------------------------------------------

void Lamp::beginStep(Circuit& sim) {
    double dt = sim.getTimeStep();
    // Above about 5390.3 the square root below would get a negative argument.
    double T = std::min(temp, 5390.0);
    // At 300 the bracket is about 0.05, so a 120 V, 100 W lamp starts near 7.2 ohms against 144
    // nominal.
    resistance = (nom_v * nom_v / nom_pow) *
                 (1.26104 - 4.90662 * std::sqrt(17.1839 / T - 0.00318794) - 7.8569 / (T - 187.56));
    double cap = 1.57e-4 * nom_pow;
    double capw = cap * warmTime / 0.4;
    double capc = cap * coolTime / 0.4;
    // Heating uses the voltages and current of the last solve, and the resistance above the
    // temperature before this update.
    temp += (V(0) - V(1)) * current * dt / capw;
    // The negative divisor makes this a decay towards roomTemp, with a time constant near 0.41 s
    // at the default coolTime.
    temp += dt * (temp - roomTemp) / ((-2600 / nom_pow) * capc);
}

void Lamp::stamp(Circuit& sim) {
    sim.stampNonLinear(N(0));
    sim.stampNonLinear(N(1));
}

void Lamp::reset() {
    CircuitElement::reset();
    temp = roomTemp;
}

// --- Diode -----------------------------------------------------------------------------------------------

void Diode::setup(double fw, double zv) {
    fwdrop = fw;
    zvoltage = zv;
    // Chosen so that the current at fw is 1 A. Leakage must be set before this runs, and fw must
    // not be 0. The default drop gives vt of about 0.025 V.
    vdcoef = std::log(1 / leakage + 1) / fw;
    vt = 1 / vdcoef;
    vcrit = vt * std::log(vt / (std::sqrt(2.0) * leakage));
    // Places the breakdown curve so that about 5 mA flows in reverse at zv.
    zoffset = zv == 0 ? 0 : zv - std::log(0.005 / leakage - 1) / vdcoef;
}

double Diode::limitStep(Circuit& sim, double vnew, double vold) {
    auto limit = [&](double vn, double vo, bool& limited) {
        limited = false;
        if (vn > vcrit && std::fabs(vn - vo) > vt + vt) {
            limited = true;
            if (vo > 0) {
                // Lets a large jump grow only logarithmically, so the exponential cannot explode:
                // with vt 0.025, going from 0.7 to 5 V gives 0.7 + 0.025 * ln(173), about 0.83 V.
                double arg = 1 + (vn - vo) / vt;
                if (arg > 0)
                    return std::max(vt * std::log(1e-6 / leakage), vo + vt * std::log(arg));
                return vcrit;
            }
            return vt * std::log(vn / vt);
        }
        return vn;
    };
    bool limited = false;
    if (vnew > vcrit && std::fabs(vnew - vold) > vt + vt) {
        vnew = limit(vnew, vold, limited);
        sim.converged = false;
    } else if (vnew < 0 && zoffset != 0) {
        // Breakdown mirrors the forward curve, so the voltage is flipped and measured from
        // zoffset, limited alike, then flipped back.
        double vn = -vnew - zoffset;
        double vo = -vold - zoffset;
        vn = limit(vn, vo, limited);
        if (limited) sim.converged = false;
        vnew = -(vn + zoffset);
    }
    return vnew;
}

void Diode::stamp(Circuit& sim, int n0, int n1) {
    nodes[0] = n0;
    nodes[1] = n1;
    sim.stampNonLinear(n0);
    sim.stampNonLinear(n1);
}

void Diode::doStep(Circuit& sim, double voltdiff) {
    // Compares the unlimited voltage with the last point used; limitStep may also clear the flag.
    // The limited value becomes the next reference.
    if (std::fabs(voltdiff - lastvoltdiff) > 0.01) sim.converged = false;
    voltdiff = limitStep(sim, voltdiff, lastvoltdiff);
    lastvoltdiff = voltdiff;
    double g, nc;
    if (voltdiff >= 0 || zvoltage == 0) {
        // In reverse, a plain diode keeps its zero-bias slope instead of one that fades to
        // nothing.
        double e = voltdiff < 0 ? 1.0 : std::exp(voltdiff * vdcoef);
        g = vdcoef * leakage * e;
        // The tangent's intercept, current minus g * voltdiff, so conductance and source together
        // give the curve's current at this voltage.
        nc = (e - 1) * leakage - g * voltdiff;
    } else {
        double a = std::exp(voltdiff * vdcoef), b = std::exp((-voltdiff - zoffset) * vdcoef);
        g = leakage * vdcoef * (a + b);
        nc = leakage * (a - b - 1) - g * voltdiff;
    }
    sim.stampConductance(nodes[0], nodes[1], g);
    sim.stampCurrentSource(nodes[0], nodes[1], nc);
}

double Diode::calculateCurrent(double voltdiff) const {
    if (voltdiff >= 0 || zvoltage == 0) return leakage * (std::exp(vdcoef * voltdiff) - 1);
    return leakage * (std::exp(vdcoef * voltdiff) - std::exp((-voltdiff - zoffset) * vdcoef) - 1);
}

// --- DiodeElm --------------------------------------------------------------------------------------------

DiodeElm::DiodeElm() {
    forwardDrop_ = defaultdrop;
    zvoltage_ = 0;
    setup();
    allocLeads();
}

void DiodeElm::reset() {
    // Cleared along with the lead voltages, so the next step compares 0 with 0 rather than with an
    // old operating point.
    diode.reset();
    std::fill(lead_volt.begin(), lead_volt.end(), 0.0);
}

}  // namespace Voltaris
