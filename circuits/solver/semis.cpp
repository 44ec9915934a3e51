/*
 * Solves nonlinear devices by repeated linearisation: step evaluates a device at the present lead
 * voltages and stamps its slopes as conductances, plus a source for the remainder. The transistor,
 * MOSFET, tunnel diode and triode also limit how far voltages may move between calls, using last
 * values kept in the object. A step that still sees too much movement sets sim.converged to false,
 * so the iteration goes on. The rectifier switches a resistance from its own currents, and the
 * op-amp chooses between a linear and two saturated ranges.
 */
#include "circuits/solver/semis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Voltaris {

// --- Transistor ------------------------------------------------------------------------------------------

void Transistor::setup() {
    // Above vcrit the exponential is so steep that limitStep starts to restrain voltage changes.
    // This and fgain must be recomputed when beta_ or leakage changes.
    vcrit = vt * std::log(vt / (std::sqrt(2.0) * leakage));
    // Converts base gain to emitter gain: a beta_ of 100 gives 100 / 101, about 0.990.
    fgain = beta_ / (beta_ + 1);
}

double Transistor::limitStep(Circuit& sim, double vnew, double vold) {
    // Small changes and voltages below vcrit pass unaltered. Otherwise the step becomes
    // logarithmic: with vt = 0.025, a jump from 0.7 V to 5 V yields 0.7 + 0.025 * ln(173), about
    // 0.83 V, which keeps the exponentials from overflowing.
    if (vnew > vcrit && std::fabs(vnew - vold) > vt + vt) {
        if (vold > 0) {
            double arg = 1 + (vnew - vold) / vt;
            // A large drop can make arg negative, where the logarithm is undefined; vcrit is used
            // instead.
            vnew = arg > 0 ? vold + vt * std::log(arg) : vcrit;
        } else {
            vnew = vt * std::log(vnew / vt);
        }
        sim.converged = false;
    }
    return vnew;
}

void Transistor::stamp(Circuit& sim) {
    sim.stampNonLinear(N(0));
    sim.stampNonLinear(N(1));
    sim.stampNonLinear(N(2));
}

void Transistor::step(Circuit& sim) {
    double vbc = V(0) - V(1), vbe = V(0) - V(2);
    // Compares the raw voltages with the limited ones of the previous call, before the limits
    // below can hide a large movement.
    if (std::fabs(vbc - lastvbc) > 0.01 || std::fabs(vbe - lastvbe) > 0.01) sim.converged = false;
    gmin = 0;
    if (sim.subIterations > 100) {
        // Equals 10 to the power -9 * (1 - n / 3000), so a hard case gets growing conductance
        // across both junctions: about 3.2e-5 at iteration 1500, and the 0.1 cap from iteration
        // 2667 on.
        gmin = std::exp(-9 * std::log(10.0) * (1 - sim.subIterations / 3000.0));
        if (gmin > 0.1) gmin = 0.1;
    }
    // pnp acts as a sign. Multiplying before and after lets limitStep see forward bias as positive
    // for both polarities.
    vbc = pnp * limitStep(sim, pnp * vbc, pnp * lastvbc);
    vbe = pnp * limitStep(sim, pnp * vbe, pnp * lastvbe);
    lastvbc = vbc;
    lastvbe = vbe;
    double pcoef = vdcoef * pnp;
    double expbc = std::exp(vbc * pcoef);
    // The floor of 1 removes the base-emitter current under reverse bias, while gee keeps a
    // nonzero slope.
    double expbe = std::max(std::exp(vbe * pcoef), 1.0);
    ie = pnp * leakage * (-(expbe - 1) + rgain * (expbc - 1));
    ic = pnp * leakage * (fgain * (expbe - 1) - (expbc - 1));
    ib = -(ie + ic);
    // The four conductances are the derivatives of ie and ic with respect to vbe and vbc. rgain
    // must not be zero, as gcc divides by it.
    double gee = -leakage * vdcoef * expbe;
    double gec = rgain * leakage * vdcoef * expbc;
    double gce = -gee * fgain;
    double gcc = -gec / rgain;
    int n0 = N(0), n1 = N(1), n2 = N(2);
    // Every row and every column of the nine entries sums to zero, so the device neither creates
    // current nor depends on absolute voltage. A change to one entry has to be balanced in the
    // others.
    sim.stampMatrix(n0, n0, -gee - gec - gce - gcc + gmin * 2);
    sim.stampMatrix(n0, n1, gec + gcc - gmin);
    sim.stampMatrix(n0, n2, gee + gce - gmin);
    sim.stampMatrix(n1, n0, gce + gcc - gmin);
    sim.stampMatrix(n1, n1, -gcc + gmin);
    sim.stampMatrix(n1, n2, -gce);
    sim.stampMatrix(n2, n0, gee + gec - gmin);
    sim.stampMatrix(n2, n1, -gec);
    sim.stampMatrix(n2, n2, -gee + gmin);
    // The right side holds the part of each current that the conductances do not explain at the
    // present voltages; once they settle, the stamped currents match ib, ic and ie.
    sim.stampRightSide(n0, -ib - (gec + gcc) * vbc - (gee + gce) * vbe);
    sim.stampRightSide(n1, -ic + gce * vbe + gcc * vbc);
    sim.stampRightSide(n2, -ie + gee * vbe + gec * vbc);
}

void Transistor::reset() {
    CircuitElement::reset();
    lastvbc = lastvbe = 0;
}

// --- Mosfet ----------------------------------------------------------------------------------------------

void Mosfet::step(Circuit& sim) {
    double vs[3] = {V(0), V(1), V(2)};
    // Leads 1 and 2 may move by at most 0.5 V per call, measured from the values used last time.
    // The gate is not limited.
    vs[1] = std::clamp(vs[1], lastv1 - 0.5, lastv1 + 0.5);
    vs[2] = std::clamp(vs[2], lastv2 - 0.5, lastv2 + 0.5);
    int p = pnp ? -1 : 1;
    int source = 1, drain = 2, gate = 0;
    // The device is symmetric, so the source is whichever end is lower, or higher for the p type.
    // This keeps vds non-negative once the sign p is applied.
    if (p * vs[1] > p * vs[2]) std::swap(source, drain);
    double vgs = vs[gate] - vs[source];
    double vds = vs[drain] - vs[source];
    if (std::fabs(lastv1 - vs[1]) > 0.01 || std::fabs(lastv2 - vs[2]) > 0.01) sim.converged = false;
    lastv1 = vs[1];
    lastv2 = vs[2];
    double realvgs = vgs, realvds = vds;
    vgs *= p;
    vds *= p;
    ids = 0;
    gm = 0;
    double Gds;
    double beta = getBeta();
    double th = rawThreshold();
    if (isJfet() && vgs > 0.5) {
        // The call ends before anything is stamped, with ids and gm already set to zero.
        sim.panic("JFET is reverse biased!", this);
        return;
    }
    if (vgs < th) {
        Gds = 1e-8;
        ids = vds * Gds;
        mode = 0;
    } else if (vds < vgs - th) {
        // With beta 0.02, a threshold of 1.5, vgs 5 and vds 1, ids is 0.02 * (3.5 - 0.5) = 0.06 A.
        // At vds = vgs - th this formula meets the next branch without a jump.
        ids = beta * ((vgs - th) * vds - vds * vds * 0.5);
        gm = beta * vds;
        Gds = beta * (vgs - vds - th);
        mode = 1;
    } else {
        gm = beta * (vgs - th);
        // The tiny slope keeps the drain tied to the source in the matrix even though the current
        // is almost independent of vds.
        Gds = 1e-8;
        ids = 0.5 * beta * (vgs - th) * (vgs - th) + (vds - (vgs - th)) * Gds;
        mode = 2;
    }
    // Uses the voltages with their real sign because the matrix works on real node voltages; ids
    // alone needs p to restore its direction.
    double rs = -p * ids + Gds * realvds + gm * realvgs;
    int nd = N(drain), ns = N(source), ng = N(gate);
    sim.stampMatrix(nd, nd, Gds);
    sim.stampMatrix(nd, ns, -Gds - gm);
    sim.stampMatrix(nd, ng, gm);
    sim.stampMatrix(ns, nd, -Gds);
    sim.stampMatrix(ns, ns, Gds + gm);
    sim.stampMatrix(ns, ng, -gm);
    sim.stampRightSide(nd, rs);
    sim.stampRightSide(ns, -rs);
    // After the possible swap, the sign is set so that positive ids flows from lead 2 to lead 1
    // for both polarities.
    if ((source == 2 && p == 1) || (source == 1 && p == -1)) ids = -ids;
}

void Mosfet::reset() {
    CircuitElement::reset();
    lastv1 = lastv2 = 0;
}

// --- SiliconRectifier ------------------------------------------------------------------------------------

SiliconRectifier::SiliconRectifier() {
    diode.setup(0.8, 0);
    allocLeads();
}

void SiliconRectifier::stamp(Circuit& sim) {
    for (int i = 0; i < 4; ++i) sim.stampNonLinear(N(i));
    // The gate-cathode resistor and the inner diode have fixed places; the anode resistance is
    // added in step because it switches.
    sim.stampResistor(N(gnode), N(cnode), cresistance);
    diode.stamp(sim, N(inode), N(gnode));
}

void SiliconRectifier::step(Circuit& sim) {
    double vac = V(anode) - V(cnode), vag = V(anode) - V(gnode);
    if (std::fabs(vac - lastvac) > 0.01 || std::fabs(vag - lastvag) > 0.01) sim.converged = false;
    lastvac = vac;
    lastvag = vag;
    diode.doStep(sim, V(inode) - V(gnode));
    double icmult = 1 / triggerI;
    double iamult = 1 / holdingI - icmult;
    // As -ic equals ia + ig, the test amounts to ig / triggerI + ia / holdingI > 1. With 10 mA
    // trigger and 8 mA holding current, a 12 mA gate current alone gives 1.2 and turns it on, and
    // later 10 mA of anode current gives 1.25 and keeps it on. The currents come from the latest
    // calculateCurrent.
    aresistance = (-icmult * ic + ia * iamult > 1) ? 0.0105 : 1e6;
    sim.stampResistor(N(anode), N(inode), aresistance);
}

void SiliconRectifier::calculateCurrent() {
    ic = (V(cnode) - V(gnode)) / Circuit::safeResistance(cresistance);
    ia = (V(anode) - V(inode)) / Circuit::safeResistance(aresistance);
    ig = -ic - ia;
}

void SiliconRectifier::reset() {
    for (int i = 0; i < 3 && static_cast<std::size_t>(i) < lead_volt.size(); ++i) lead_volt[static_cast<std::size_t>(i)] = 0;
    diode.reset();
    lastvac = lastvag = 0;
}

std::vector<std::string> SiliconRectifier::getInfo() {
    return {"SCR",
            "Ia = " + SIUnits::Current(ia),
            "Ig = " + SIUnits::Current(ig),
            "Vac = " + SIUnits::Voltage(V(anode) - V(cnode)),
            "Vag = " + SIUnits::Voltage(V(anode) - V(gnode)),
            "Vgc = " + SIUnits::Voltage(V(gnode) - V(cnode))};
}

// --- TunnelDiode -----------------------------------------------------------------------------------------

double TunnelDiode::currentAt(double v) {
    // Sums an ordinary diode term, a tunnelling hump and a rising valley term. At v = pvp the hump
    // reaches its maximum, exactly pip.
    return pip * std::exp(-pvpp / pvt) * (std::exp(v / pvt) - 1) + pip * (v / pvp) * std::exp(1 - v / pvp) +
           piv * std::exp(v - pvv);
}

void TunnelDiode::step(Circuit& sim) {
    double v = V(0) - V(1);
    if (std::fabs(v - lastvoltdiff) > 0.01) sim.converged = false;
    // The convergence test above sees the unclamped voltage; the evaluation then moves at most 1 V
    // per call.
    v = std::clamp(v, lastvoltdiff - 1, lastvoltdiff + 1);
    lastvoltdiff = v;
    // This is the derivative of currentAt, so both must change together. Past the hump it can be
    // negative, which is the falling part of the curve.
    double g = pip * std::exp(-pvpp / pvt) * std::exp(v / pvt) / pvt + pip * std::exp(1 - v / pvp) / pvp -
               std::exp(1 - v / pvp) * pip * v / (pvp * pvp) + piv * std::exp(v - pvv);
    sim.stampConductance(N(0), N(1), g);
    // Subtracting g * v makes conductance and source together give currentAt(v) at the present
    // voltage.
    sim.stampCurrentSource(N(0), N(1), currentAt(v) - g * v);
}

// --- Triode ----------------------------------------------------------------------------------------------

void Triode::step(Circuit& sim) {
    double vs[3] = {V(0), V(1), V(2)};
    vs[1] = std::clamp(vs[1], lastv1 - 0.5, lastv1 + 0.5);
    vs[2] = std::clamp(vs[2], lastv2 - 0.5, lastv2 + 0.5);
    if (std::fabs(vs[0] - lastv0) > 0.01 || std::fabs(vs[1] - lastv1) > 0.01 || std::fabs(vs[2] - lastv2) > 0.01)
        sim.converged = false;
    lastv0 = vs[0];
    lastv1 = vs[1];
    lastv2 = vs[2];
    double vgk = vs[1] - vs[2], vpk = vs[0] - vs[2];
    currentg = 0;
    // The grid draws current just when it is more than 0.01 V above the cathode; below that no
    // resistor is stamped and currentg stays zero.
    if (vgk > 0.01) {
        sim.stampResistor(N(1), N(2), gridCurrentR);
        currentg = vgk / gridCurrentR;
    }
    // With mu = 100 and 200 V on the plate, a grid at -1 V gives r = 1 and a current of 1 / kg1.
    // At -3 V, r is -1 and just the leakage of 200 * 1e-8 = 2 µA remains.
    double r = vgk + vpk / mu;
    double Gds, gm, ids;
    if (r < 0) {
        Gds = 1e-8;
        gm = 0;
        ids = vpk * 1e-8;
    } else {
        ids = std::pow(r, 1.5) / kg1;
        double q = 1.5 * std::sqrt(r) / kg1;
        Gds = q;
        gm = q / mu;
    }
    currentp = ids;
    // The cathode carries the plate and the grid current together.
    currentc = ids + currentg;
    double rs = -ids + Gds * vpk + gm * vgk;
    int np = N(0), ng = N(1), nc = N(2);
    sim.stampMatrix(np, np, Gds);
    sim.stampMatrix(np, nc, -Gds - gm);
    sim.stampMatrix(np, ng, gm);
    sim.stampMatrix(nc, np, -Gds);
    sim.stampMatrix(nc, nc, Gds + gm);
    sim.stampMatrix(nc, ng, -gm);
    sim.stampRightSide(np, rs);
    sim.stampRightSide(nc, -rs);
}

// --- OpAmp -----------------------------------------------------------------------------------------------

std::int32_t OpAmp::nextRandom() {
    // An installed random source takes precedence over the internal generator, which makes the
    // sequence controllable from outside.
    if (random) return random();
    return static_cast<std::int32_t>(rng_.next() >> 33);
}

int OpAmp::getRand(int x) {
    std::int32_t r = nextRandom();
    if (x == 0) return r;
    if (x == -1) return 0;
    // Widening first matters because the magnitude of the smallest 32-bit value does not fit into
    // 32 bits. For positive x the result lies in 0 to x - 1.
    long long a = std::llabs(static_cast<long long>(r));
    return static_cast<int>(a % x);
}

void OpAmp::stamp(Circuit& sim) {
    // Equations for voltage sources follow those for the nodes, so k is this element's own row.
    // The entry below feeds its current into the output node.
    int k = sim.nodeCount() + voltSource;
    sim.stampNonLinear(k);
    sim.stampMatrix(N(2), k, 1);
}

void OpAmp::step(Circuit& sim) {
    double vd = V(1) - V(0);
    // Another iteration is needed while the input difference moves by more than 0.1 V or the
    // output lies over 0.1 V outside its range.
    if (std::fabs(lastvd - vd) > 0.1 || V(2) > maxOut + 0.1 || V(2) < minOut - 0.1) sim.converged = false;
    double x, dx;
    // If the input was on the other side last time, saturation is accepted just when the random
    // draw is 1, otherwise the linear range is tried. This breaks cycles in which the output would
    // flip between its limits.
    if (vd >= maxOut / gain && (lastvd >= 0 || getRand(4) == 1)) {
        dx = 1e-4;
        // Keeps a slight slope in saturation and offsets x so the output is exactly maxOut where
        // vd reaches maxOut / gain.
        x = maxOut - dx * maxOut / gain;
    } else if (vd <= minOut / gain && (lastvd <= 0 || getRand(4) == 1)) {
        dx = 1e-4;
        x = minOut - dx * minOut / gain;
    } else {
        dx = gain;
        x = 0;
    }
    int k = sim.nodeCount() + voltSource;
    // The row states V(2) = x + dx * (V(1) - V(0)), with lead 1 as the non-inverting input. In the
    // linear range x is 0 and dx is the full gain.
    sim.stampMatrix(k, N(0), dx);
    sim.stampMatrix(k, N(1), -dx);
    sim.stampMatrix(k, N(2), 1);
    sim.stampRightSide(k, x);
    lastvd = vd;
}

}  // namespace Voltaris
