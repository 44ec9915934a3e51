/*
 * Works out the voltage of sources between ground and one lead and passes it to the solver. A DC
 * VoltageInput is stamped once with its value; the other sources stamp the row without one and
 * supply it from step. The antenna and FMSource also carry a phase from step to step.
 */
#include "circuits/solver/sources.h"

#include <cmath>

namespace Voltaris {

void VoltageInput::stamp(Circuit& sim) {
    if (waveform_ == WaveType::DC)
        sim.stampVoltageSource(0, N(0), voltSource, getVoltage(sim));
    else
        sim.stampVoltageSource(0, N(0), voltSource);
}

void VoltageInput::step(Circuit& sim) {
    if (waveform_ != WaveType::DC) sim.updateVoltageSource(0, N(0), voltSource, getVoltage(sim));
}

void AntennaInput::step(Circuit& sim) {
    double t = sim.time;
    double tau = 2 * pi * t;
    fmphase += 2 * pi * (100 * std::sin(13 * tau) + 2200) * sim.getTimeStep();
    double v = 3 * std::sin(fmphase) + 3 * std::sin(2433 * tau) * (std::sin(14 * tau) + 1.3) +
               3 * std::sin(3000 * tau) * (std::sin(12 * tau) + 1.3) +
               3 * std::sin(2710 * tau) * (std::sin(13 * tau) + 1.3);
    sim.updateVoltageSource(0, N(0), voltSource, v);
}

double VarRailElm::getVoltage(Circuit&) {
    double v = bias + output * (maxVoltage - bias);
    frequency = v;
    return v;
}

void AMSource::step(Circuit& sim) {
    double t = sim.time - freqTimeZero;
    double v = maxVoltage * (std::sin(2 * pi * signalfreq * t) + 1) * 0.5 * std::sin(2 * pi * carrierfreq * t);
    sim.updateVoltageSource(0, N(0), voltSource, v);
}

void FMSource::step(Circuit& sim) {
    double t = sim.time;
    double d = t - lasttime;
    lasttime = t;
    double s = std::sin(2 * pi * signalfreq * (t - freqTimeZero));
    // funcx counts cycles: with the defaults it grows by 600 to 1000 per second, and a repeated
    // call at the same time adds nothing.
    funcx += d * (carrierfreq + s * deviation);
    sim.updateVoltageSource(0, N(0), voltSource, maxVoltage * std::sin(2 * pi * funcx));
}

}  // namespace Voltaris
