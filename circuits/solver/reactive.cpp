/*
 * Turns time-dependent elements into resistors and current sources that can be solved one time
 * step at a time. For capacitors, inductors and transformers, stamp fixes the conductances,
 * beginStep folds the previous voltages and currents into a history source, step feeds that source
 * in, and calculateCurrent combines it with the new voltages. A changed time step, component value
 * or integration mode therefore needs a new stamp before the next beginStep. The memristor and
 * spark gap settle their state in beginStep, the analog switches in every iteration.
 */
#include "circuits/solver/reactive.h"

#include <algorithm>
#include <cmath>

namespace Voltaris {

void CapacitorElm::stamp(Circuit& sim) {
    double dt = sim.getTimeStep();
    // With 1e-5 F and a 5 µs step the trapezoidal resistance is 5e-6 / 2e-5 = 0.25 ohm; backward
    // Euler gives 0.5 ohm.
    compResistance = isTrapezoidal ? dt / (2 * capacitance_) : dt / capacitance_;
    sim.stampResistor(N(0), N(1), compResistance);
    sim.stampRightSide(N(0));
    sim.stampRightSide(N(1));
}

void CapacitorElm::beginStep(Circuit&) {
    // Trapezoidal integration needs the old current as well as the old voltage, backward Euler the
    // voltage alone. compResistance must already be set by stamp, since it is the divisor.
    curSourceValue = isTrapezoidal ? -voltdiff / compResistance - current : -voltdiff / compResistance;
}

void InductorElm::stamp(Circuit& sim) {
    // The node numbers are kept because step uses these copies instead of asking N() again, so
    // they are valid until the nodes are renumbered.
    nodes[0] = N(0);
    nodes[1] = N(1);
    double dt = sim.getTimeStep();
    // For 1 H and a 5 µs step backward Euler gives 200000 ohm and the trapezoidal rule 400000 ohm.
    compResistance = isTrapezoidal ? 2 * inductance / dt : inductance / dt;
    sim.stampResistor(nodes[0], nodes[1], compResistance);
    sim.stampRightSide(nodes[0]);
    sim.stampRightSide(nodes[1]);
}

void InductorElm::beginStep(Circuit&) {
    curSourceValue = isTrapezoidal ? (V(0) - V(1)) / compResistance + current : current;
}

void InductorElm::reset() {
    if (lead_volt.size() >= 2) lead_volt[0] = lead_volt[1] = 0;
    current = 0;
}

void Inductor::stamp(Circuit& sim, double timeStep, int n0, int n1) {
    nodes[0] = n0;
    nodes[1] = n1;
    compResistance = isTrapezoidal ? 2 * inductance / timeStep : inductance / timeStep;
    sim.stampResistor(n0, n1, compResistance);
    sim.stampRightSide(n0);
    sim.stampRightSide(n1);
}

// --- Transformer -----------------------------------------------------------------------------------------

void Transformer::stamp(Circuit& sim) {
    double l1 = inductance, l2 = inductance * ratio * ratio;
    // The coupling has to stay below 1. At exactly 1, m * m equals l1 * l2 and the next line
    // divides by zero.
    double m = couplingCoef * std::sqrt(l1 * l2);
    double deti = 1 / (l1 * l2 - m * m);
    double ts = isTrapezoidal ? sim.getTimeStep() / 2 : sim.getTimeStep();
    // a1 to a4 are the inverse of the inductance matrix times the time step, halved for the
    // trapezoidal rule. They convert the two winding voltages into changes of the two winding
    // currents.
    a1 = l2 * deti * ts;
    a2 = -m * deti * ts;
    a3 = -m * deti * ts;
    a4 = l1 * deti * ts;
    sim.stampConductance(N(0), N(2), a1);
    sim.stampVCCS(N(0), N(2), N(1), N(3), a2);
    sim.stampVCCS(N(1), N(3), N(0), N(2), a3);
    sim.stampConductance(N(1), N(3), a4);
    for (int i = 0; i < 4; ++i) sim.stampRightSide(N(i));
}

void Transformer::beginStep(Circuit&) {
    double v1 = V(0) - V(2), v2 = V(1) - V(3);
    if (isTrapezoidal) {
        curSourceValue1 = v1 * a1 + v2 * a2 + currents[0];
        curSourceValue2 = v2 * a4 + v1 * a3 + currents[1];
    } else {
        curSourceValue1 = currents[0];
        curSourceValue2 = currents[1];
    }
}

void Transformer::step(Circuit& sim) {
    sim.stampCurrentSource(N(0), N(2), curSourceValue1);
    sim.stampCurrentSource(N(1), N(3), curSourceValue2);
}

void Transformer::calculateCurrent() {
    double v1 = V(0) - V(2), v2 = V(1) - V(3);
    // Uses the same coefficients as stamp, so the currents agree with the solved voltages; the
    // next beginStep starts from them.
    currents[0] = curSourceValue1 + v1 * a1 + v2 * a2;
    currents[1] = curSourceValue2 + v1 * a3 + v2 * a4;
}

void Transformer::reset() {
    CircuitElement::reset();
    currents[0] = currents[1] = 0;
}

// --- TappedTransformer -----------------------------------------------------------------------------------

void TappedTransformer::stamp(Circuit& sim) {
    const double k = 0.99;
    double d = 1 + k - 2 * k * k;
    double L = inductance, r = ratio;
    // a is a 3 by 3 matrix stored by rows: the row is the winding whose current results, the
    // column the winding whose voltage acts. Each secondary half has inductance L * r * r / 4. The
    // literals already contain k = 0.99 (1.99 is 1 + k, 1.98 is 2k, 7.96 is 4(1 + k), 3.96 is 4k),
    // so changing k alone would make the matrix inconsistent.
    a[0] = 1.99 / (L * d);
    a[1] = a[2] = a[3] = a[6] = 1.98 / (-d * L * r);
    a[4] = a[8] = -7.96 / (-d * L * r * r);
    a[5] = a[7] = 3.96 / (-d * L * r * r);
    for (double& x : a) x *= sim.getTimeStep() / 2;
    sim.stampConductance(N(0), N(1), a[0]);
    sim.stampVCCS(N(0), N(1), N(2), N(3), a[1]);
    sim.stampVCCS(N(0), N(1), N(3), N(4), a[2]);
    sim.stampVCCS(N(2), N(3), N(0), N(1), a[3]);
    sim.stampConductance(N(2), N(3), a[4]);
    sim.stampVCCS(N(2), N(3), N(3), N(4), a[5]);
    sim.stampVCCS(N(3), N(4), N(0), N(1), a[6]);
    sim.stampVCCS(N(3), N(4), N(2), N(3), a[7]);
    sim.stampConductance(N(3), N(4), a[8]);
    for (int i = 0; i < 5; ++i) sim.stampRightSide(N(i));
}

void TappedTransformer::beginStep(Circuit&) {
    voltdiff[0] = V(0) - V(1);
    voltdiff[1] = V(2) - V(3);
    voltdiff[2] = V(3) - V(4);
    for (int i = 0; i < 3; ++i) {
        curSourceValue[i] = currents[i];
        for (int j = 0; j < 3; ++j) curSourceValue[i] += a[i * 3 + j] * voltdiff[j];
    }
}

void TappedTransformer::step(Circuit& sim) {
    sim.stampCurrentSource(N(0), N(1), curSourceValue[0]);
    sim.stampCurrentSource(N(2), N(3), curSourceValue[1]);
    sim.stampCurrentSource(N(3), N(4), curSourceValue[2]);
}

void TappedTransformer::calculateCurrent() {
    voltdiff[0] = V(0) - V(1);
    voltdiff[1] = V(2) - V(3);
    voltdiff[2] = V(3) - V(4);
    for (int i = 0; i < 3; ++i) {
        currents[i] = curSourceValue[i];
        for (int j = 0; j < 3; ++j) currents[i] += a[i * 3 + j] * voltdiff[j];
    }
}

void TappedTransformer::reset() {
    CircuitElement::reset();
    currents[0] = currents[1] = currents[2] = 0;
}

// --- Potentiometer, memristor, spark gap, analog switches ------------------------------------------------

void Potentiometer::stamp(Circuit& sim) {
    resistance1 = maxResistance * position;
    resistance2 = maxResistance * (1 - position);
    sim.stampResistor(N(0), N(2), resistance1);
    sim.stampResistor(N(2), N(1), resistance2);
}

void Potentiometer::calculateCurrent() {
    current1 = (V(0) - V(2)) / Circuit::safeResistance(resistance1);
    current2 = (V(1) - V(2)) / Circuit::safeResistance(resistance2);
    // The three lead currents must sum to zero, so the wiper carries the negated sum of the other
    // two.
    current3 = -current1 - current2;
}

void Memristor::beginStep(Circuit& sim) {
    // The ratio is taken before the width moves, so the resistance below reflects the state at the
    // end of the previous step. A width of 4 nm out of 10 nm gives 0.4 * 100 + 0.6 * 16000 = 9640
    // ohm. totalWidth must not be zero.
    double wd = dopeWidth / totalWidth;
    dopeWidth += sim.getTimeStep() * mobility * r_on * current / totalWidth;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    dopeWidth = std::clamp(dopeWidth, 0.0, std::max(0.0, totalWidth));
    resistance = r_on * wd + r_off * (1 - wd);
}

void SparkGap::beginStep(Circuit&) {
    // The order matters: a gap without holding current goes out first, but a voltage above
    // breakdown lights it again within the same call. Between the two limits the state persists.
    if (std::fabs(current) < holdcurrent) state = false;
    if (std::fabs(V(0) - V(1)) > breakdown) state = true;
}

void AnalogSwitch::step(Circuit& sim) {
    open = V(2) < 2.5;
    if (invert) open = !open;
    resistance = open ? r_off : r_on;
    sim.stampResistor(N(0), N(1), resistance);
}

void AnalogSwitch2::step(Circuit& sim) {
    open = V(3) < 2.5;
    if (invert) open = !open;
    // One throw gets r_on and the other r_off, so both resistors are present in every iteration
    // and the common lead is not left without a connection.
    if (open) {
        sim.stampResistor(N(0), N(2), r_on);
        sim.stampResistor(N(0), N(1), r_off);
    } else {
        sim.stampResistor(N(0), N(1), r_on);
        sim.stampResistor(N(0), N(2), r_off);
    }
}

}  // namespace Voltaris
