/*
 * Evaluates digital elements: step reads the lead voltages, reduces them to booleans or a
 * remembered state, and writes the result to the element's voltage source. Plain gates jump to the
 * new level, while the inverter and both Schmitt triggers pass their target through slew, which
 * bounds the change.
 */
#include "circuits/solver/logic.h"

#include <algorithm>

namespace Voltaris {

void LogicGate::setInputCount(int n) {
    // Zero or negative counts become 1 and 100 becomes 64. The output lead's index equals the
    // count, so the leads have to be allocated again.
    inputCount_ = std::clamp(n, 1, 64);
    allocLeads();
}

bool AndGate::calcFunction() {
    for (int i = 0; i < inputCount_; ++i)
        if (!getInput(i)) return false;
    return true;
}

bool OrGate::calcFunction() {
    for (int i = 0; i < inputCount_; ++i)
        if (getInput(i)) return true;
    return false;
}

bool XorGate::calcFunction() {
    bool f = false;
    // The result is true for an odd number of high inputs, so three high inputs give true and two
    // give false.
    for (int i = 0; i < inputCount_; ++i) f ^= getInput(i);
    return f;
}

double Inverter::slew(Circuit& sim, double target) const {
    // The factor 1e9 converts seconds to nanoseconds. At 0.5 V/ns and a 1 ns step, a is 0.5 V, so
    // an output at 1 V heading for 5 V is set to 1.5 V.
    double a = slewRate * sim.getTimeStep() * 1e9;
    return std::max(std::min(V(1) + a, target), V(1) - a);
}

void Inverter::step(Circuit& sim) {
    double target = V(0) > 2.5 ? 0 : 5;
    sim.updateVoltageSource(0, N(1), voltSource, slew(sim, target));
}

void InvertingSchmittTrigger::step(Circuit& sim) {
    double target;
    // Just one threshold is tested in either state, so an input between the two leaves both state
    // and output as they were.
    if (state) {
        target = 5;
        if (V(0) > upperTrigger) {
            state = false;
            target = 0;
        }
    } else {
        target = 0;
        if (V(0) < lowerTrigger) {
            state = true;
            target = 5;
        }
    }
    sim.updateVoltageSource(0, N(1), voltSource, slew(sim, target));
}

void SchmittTrigger::step(Circuit& sim) {
    double target;
    // The meaning of state is reversed against the base class: true now drives 0 V, which makes
    // the output follow the input.
    if (state) {
        target = 0;
        if (V(0) > upperTrigger) {
            state = false;
            target = 5;
        }
    } else {
        target = 5;
        if (V(0) < lowerTrigger) {
            state = true;
            target = 0;
        }
    }
    sim.updateVoltageSource(0, N(1), voltSource, slew(sim, target));
}

void TriStateBuffer::step(Circuit& sim) {
    open = V(2) < 2.5;
    resistance = open ? r_off : r_on;
    sim.stampResistor(N(3), N(1), resistance);
    sim.updateVoltageSource(0, N(3), voltSource, V(0) > 2.5 ? 5 : 0);
}

void LogicInput::stamp(Circuit& sim) {
    double v = isTernary ? position * 2.5 : (position == 0 ? lowVoltage : highVoltage);
    sim.stampVoltageSource(0, N(0), voltSource, v);
}

}  // namespace Voltaris
