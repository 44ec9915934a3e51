/*
 * Simulates logic and mixed-signal chips as circuit elements, driving their outputs through
 * voltage sources. A chip first builds its pin list, then its leads are allocated, and its outputs
 * need source numbers before stamping. The common step samples inputs against 2.5 V, runs the
 * chip's logic on the pin values and drives the outputs to 5 V or 0 V; chips with analog or
 * two-way pins replace that step. The logic finds pins by index, so the order in which a chip adds
 * its pins must match the numbers its other methods use.
 */
#include "circuits/solver/chips.h"

#include <algorithm>
#include <cmath>

namespace Voltaris {

// --- Chip ------------------------------------------------------------------------------------------------

void Chip::init(int defaultBits) {
    if (needsBits()) bits = defaultBits;
    rebuild();
}

// The old pins must go first because many chips append to the list. Pin values and source numbers
// live in the pins, so both are lost here and the sources need assigning again.
void Chip::rebuild() {
    pins.clear();
    setupPins();
    allocLeads();
}

void Chip::setBits(int b) {
    if (!needsBits()) return;
    bits = std::clamp(b, 1, 16);
    rebuild();
}

int Chip::getVoltageSourceCount() {
    int n = 0;
    for (auto& p : pins) n += p.output ? 1 : 0;
    return n;
}

// Here j counts outputs, not pins: on a 3-bit DAC, j = 0 lands on pin 3, its only output.
void Chip::setVoltageSource(int j, int vs) {
    for (auto& p : pins) {
        if (!p.output) continue;
        if (j-- == 0) {
            p.voltSource = vs;
            voltSource = vs;
            return;
        }
    }
}

void Chip::stamp(Circuit& sim) {
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (pins[i].output) sim.stampVoltageSource(0, N(static_cast<int>(i)), pins[i].voltSource);
}

// Output pins are skipped because their values are stored state: counters and flip-flops read them
// back in execute to work out the next one.
void Chip::readInputs() {
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (!pins[i].output) pins[i].value = V(static_cast<int>(i)) > 2.5;
}

void Chip::driveOutputs(Circuit& sim) {
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (pins[i].output)
            sim.updateVoltageSource(0, N(static_cast<int>(i)), pins[i].voltSource, pins[i].value ? 5 : 0);
}

void Chip::step(Circuit& sim) {
    readInputs();
    execute(sim);
    driveOutputs(sim);
}

// With lastClock cleared, a clock input already high at the next step counts as a rising edge.
void Chip::reset() {
    for (auto& p : pins) p.value = false;
    std::fill(lead_volt.begin(), lead_volt.end(), 0.0);
    lastClock = false;
}

void Chip::setCurrent(int vs, double c) {
    for (auto& p : pins)
        if (p.output && p.voltSource == vs) {
            p.current = c;
            return;
        }
}

// --- Converters ------------------------------------------------------------------------------------------

void ADCElm::setupPins() {
    for (int i = 0; i < bits; ++i) pins.push_back(outputPin("D" + std::to_string(i)));
    pins.push_back(input("In"));
    pins.push_back(input("V+"));
}

void ADCElm::execute(Circuit&) {
    int imax = (1 << bits) - 1;
    // Pin bits is the input and the next one the reference. With 3 bits, 2.5 V against 5 V gives
    // 2.5 * 7 / 5 = 3.5, cut to 3, so D0 and D1 go high. Clamping before the cast keeps an input
    // outside the reference range within 0..7.
    double q = V(bits) * imax / V(bits + 1);
    // An infinite or undefined quotient (no reference voltage) reads as 0.
    int v = std::isfinite(q) ? static_cast<int>(std::clamp(std::trunc(q), 0.0, static_cast<double>(imax))) : 0;
    for (int i = 0; i < bits; ++i) val(i) = (v >> i) & 1;
}

void DACElm::setupPins() {
    for (int i = 0; i < bits; ++i) pins.push_back(input("D" + std::to_string(i)));
    pins.push_back(outputPin("O"));
    pins.push_back(input("V+"));
}

void DACElm::step(Circuit& sim) {
    int v = 0;
    for (int i = 0; i < bits; ++i)
        if (V(i) > 2.5) v |= 1 << i;
    // The output is a fraction of the V+ pin, so it bypasses the 5 V or 0 V of driveOutputs. With
    // 3 bits, code 5 at 5 V gives 5 * 5 / 7, about 3.57 V, and code 7 gives the full 5 V.
    double out = V(bits + 1) * v / ((1 << bits) - 1);
    sim.updateVoltageSource(0, N(bits), pin(bits).voltSource, out);
}

// --- Counters, selectors, adders -------------------------------------------------------------------------

void CounterElm::setupPins() {
    pins.push_back(clockPin());
    pins.push_back(input("R"));
    for (int i = 0; i < bits; ++i) pins.push_back(outputPin("Q" + std::to_string(bits - 1 - i)));
    if (hasEnable_) pins.push_back(input("En"));
}

void CounterElm::execute(Circuit&) {
    // The enable pin exists only when hasEnable_ is set, so that test must come first to keep the
    // index in range.
    bool enabled = !hasEnable_ || val(bits + 2);
    if (val(0) && !lastClock && enabled) {
        // Adds one by carrying from Q0, at pin bits + 1, towards the highest bit at pin 2: set
        // bits are cleared until a clear one is set. 0011 becomes 0100, and 1111 runs off the end
        // as 0000.
        for (int i = bits + 1; i >= 2; --i) {
            if (!val(i)) {
                val(i) = true;
                break;
            }
            val(i) = false;
        }
    }
    lastClock = val(0);
    // R acts when high, or when low if invertReset is set. Coming after the count, it wins over a
    // clock edge in the same step.
    if (val(1) != invertReset)
        for (int i = 0; i < bits; ++i) val(i + 2) = false;
}

void DecadeElm::setupPins() {
    pins.push_back(clockPin());
    pins.push_back(input("R"));
    for (int i = 0; i < bits; ++i) pins.push_back(outputPin("Q" + std::to_string(i)));
}

// One output is on at a time and each rising clock edge moves it along, wrapping from the last to
// Q0. R is active low and returns the ring to Q0, overriding an edge in the same step.
void DecadeElm::execute(Circuit&) {
    if (val(0) && !lastClock) {
        int high = -1;
        for (int i = 0; i < bits; ++i)
            if (val(i + 2)) {
                high = i;
                break;
            }
        if (high < 0) {
            val(2) = true;
        } else {
            val(high + 2) = false;
            val((high + 1) % bits + 2) = true;
        }
    }
    lastClock = val(0);
    if (!val(1)) {
        for (int i = 1; i < bits; ++i) val(i + 2) = false;
        val(2) = true;
    }
}

void DeMultiplexerElm::setupPins() {
    for (int i = 0; i < 4; ++i) pins.push_back(outputPin("Q" + std::to_string(i)));
    pins.push_back(input("S0"));
    pins.push_back(input("S1"));
    pins.push_back(input("Q"));
}

void DeMultiplexerElm::execute(Circuit&) {
    for (int i = 0; i < 4; ++i) val(i) = false;
    // S0 weighs 1 and S1 weighs 2, so S1 alone routes the input to Q2.
    val((val(4) ? 1 : 0) + (val(5) ? 2 : 0)) = val(6);
}

void MultiplexerElm::setupPins() {
    for (int i = 0; i < 4; ++i) pins.push_back(input("I" + std::to_string(i)));
    pins.push_back(input("S0"));
    pins.push_back(input("S1"));
    pins.push_back(outputPin("Q"));
}

void MultiplexerElm::execute(Circuit&) { val(6) = val((val(4) ? 1 : 0) + (val(5) ? 2 : 0)); }

void FullAdder::setupPins() {
    pins = {outputPin("Out1"), outputPin("Out2"), input("In0"), input("In1"), input("In2")};
}

void FullAdder::execute(Circuit&) {
    bool a = val(2), b = val(3), c = val(4);
    val(0) = a ^ b ^ c;
    val(1) = (a && b) || (a && c) || (b && c);
}

void HalfAdder::setupPins() { pins = {outputPin("Out1"), outputPin("Out2"), input("In0"), input("In1")}; }

void HalfAdder::execute(Circuit&) {
    val(0) = val(2) ^ val(3);
    val(1) = val(2) && val(3);
}

// --- Flip-flops, latch -----------------------------------------------------------------------------------

void JKFlipFlopElm::setupPins() {
    pins.push_back(input("J"));
    pins.push_back(clockPin());
    pins.push_back(input("K"));
    pins.push_back(outputPin(" Q"));
    Pin ql = outputPin("|Q");
    ql.lineOver = true;
    pins.push_back(ql);
    if (hasReset_) pins.push_back(input("R"));
}

void JKFlipFlopElm::execute(Circuit&) {
    bool clk = val(1);
    if (!clk && lastClock) {
        // Runs on the falling clock edge. With Q high only K matters, with Q low only J, which
        // covers hold, set, clear and toggle: J = K = 1 turns Q over either way.
        bool q = val(3) ? !val(2) : val(0);
        val(3) = q;
        val(4) = !q;
    }
    lastClock = clk;
    if (hasReset_ && val(5)) {
        val(3) = false;
        val(4) = true;
    }
}

void TFlipFlopElm::setupPins() {
    pins.push_back(input("T"));
    pins.push_back(outputPin("Q"));
    Pin ql = outputPin("|Q");
    ql.lineOver = true;
    pins.push_back(ql);
    pins.push_back(clockPin());
    // The set pin needs the reset pin before it; the lead count always follows the pins built.
    if (hasReset_ || hasSet_) pins.push_back(input("R"));
    if (hasSet_) pins.push_back(input("S"));
}

void TFlipFlopElm::execute(Circuit&) {
    bool clk = val(3);
    if (clk && !lastClock && val(0)) {
        val(1) = !last_val;
        val(2) = last_val;
        last_val = !last_val;
    }
    lastClock = clk;
    if (hasSet_ && val(5)) {
        val(1) = true;
        val(2) = false;
    }
    // Tested after set, so reset wins when both are high.
    if ((hasReset_ || hasSet_) && val(4)) {
        val(1) = false;
        val(2) = true;
    }
}

void TFlipFlopElm::reset() {
    Chip::reset();
    // The base reset clears every pin and lead, so the inverted output has to be raised again
    // afterwards, both as a value and as a lead voltage.
    val(2) = true;
    if (lead_volt.size() > 2) lead_volt[2] = 5;
}

void LatchElm::setupPins() {
    for (int i = 0; i < bits; ++i) pins.push_back(input("I" + std::to_string(i)));
    for (int i = 0; i < bits; ++i) pins.push_back(outputPin("O" + std::to_string(i)));
    pins.push_back(input("Ld"));
    loadPin = 2 * bits;
}

void LatchElm::execute(Circuit&) {
    bool ld = val(loadPin);
    // Copies only on the rise of Ld; input changes while it stays high do not get through.
    if (ld && !lastLoad)
        for (int i = 0; i < bits; ++i) val(i + bits) = val(i);
    lastLoad = ld;
}

// --- Displays and decoder --------------------------------------------------------------------------------

void LEDMatrixElm::setupPins() {
    for (int i = 0; i < 8; ++i) pins.push_back(input("R" + std::to_string(i)));
    for (int i = 0; i < 8; ++i) pins.push_back(input("C" + std::to_string(i)));
}

void SevenSegElm::setupPins() {
    for (char c = 'a'; c <= 'g'; ++c) pins.push_back(input(std::string(1, c)));
}

void SevenSegDecoderElm::setupPins() {
    for (char c = 'a'; c <= 'g'; ++c) pins.push_back(outputPin(std::string(1, c)));
    pins.push_back(input("I3"));
    pins.push_back(input("I2"));
    pins.push_back(input("I1"));
    pins.push_back(input("I0"));
}

void SevenSegDecoderElm::execute(Circuit&) {
    // Segments a..g as bits 0..6, rows 0..15.
    static const unsigned char table[16] = {
        0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x67, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,
    };
    // Pin 7 is I3, the heaviest bit: I2 and I0 high give row 5.
    int row = (val(7) ? 8 : 0) + (val(8) ? 4 : 0) + (val(9) ? 2 : 0) + (val(10) ? 1 : 0);
    for (int i = 0; i < 7; ++i) val(i) = (table[row] >> i) & 1;
}

// --- Phase comparator ------------------------------------------------------------------------------------

void PhaseCompElm::setupPins() { pins = {input("I1"), input("I2"), outputPin("O")}; }

// The source's row and the output node are marked non-linear because step changes their matrix
// entries with the state of the flags.
void PhaseCompElm::stamp(Circuit& sim) {
    int k = sim.nodeCount() + pin(2).voltSource;
    sim.stampNonLinear(k);
    sim.stampNonLinear(N(2));
}

void PhaseCompElm::step(Circuit& sim) {
    bool v1 = V(0) > 2.5, v2 = V(1) > 2.5;
    // Pins 0 and 1 still hold the previous levels, so these are rising-edge tests. If I1 rises
    // first the output stays at 5 V until I2 rises, then both flags clear and it floats; if I2
    // rises first it is held at 0 V instead.
    if (v1 && !val(0)) ff1 = true;
    if (v2 && !val(1)) ff2 = true;
    if (ff1 && ff2) ff1 = ff2 = false;
    int vs = pin(2).voltSource;
    if (ff1)
        sim.stampVoltageSource(0, N(2), vs, 5);
    else if (ff2)
        sim.stampVoltageSource(0, N(2), vs, 0);
    else {
        int k = sim.nodeCount() + vs;
        sim.stampMatrix(k, k, 1);  // the output floats: the source carries no current
    }
    val(0) = v1;
    val(1) = v2;
}

// --- Shift registers and sequence generator --------------------------------------------------------------

void PisoShiftElm::setupPins() {
    pins.push_back(input("L"));
    pins.push_back(clockPin());
    for (int i = 7; i >= 0; --i) pins.push_back(input("I" + std::to_string(i)));
    pins.push_back(outputPin("Q"));
}

void PisoShiftElm::execute(Circuit&) {
    // Loading happens on the rise of L and goes before shifting. A clock rise in the same step
    // leaves clockstate false, so it shifts at the next step if the clock is still high. I7 goes
    // to bit 7, and bits leave from bit 0, so I0 comes out first.
    if (val(0) && !modeLoad) {
        modeLoad = true;
        data = 0;
        for (int i = 0; i < 8; ++i)
            if (val(2 + i)) data |= 128 >> i;
    } else if (val(1) && !clockstate) {
        clockstate = true;
        val(10) = data & 1;
        data = (data >> 1) & 0xFF;
    }
    if (!val(0)) modeLoad = false;
    if (!val(1)) clockstate = false;
}

void SipoShiftElm::setupPins() {
    pins.push_back(input("D"));
    pins.push_back(clockPin());
    for (int i = 7; i >= 0; --i) pins.push_back(outputPin("I" + std::to_string(i)));
}

void SipoShiftElm::execute(Circuit&) {
    // New bits enter at bit 7, shown on I7, and move down one place per rising edge, reaching I0
    // after seven more. The shift comes first, so data stays within 0..255.
    if (val(1) && !lastClock) data = (data >> 1) + (val(0) ? 128 : 0);
    lastClock = val(1);
    for (int i = 0; i < 8; ++i) val(2 + i) = (data >> (7 - i)) & 1;
}

void SeqGenElm::setupPins() { pins = {clockPin(), outputPin("Q")}; }

void SeqGenElm::nextBit() {
    val(1) = position < 8 && ((data >> position) & 1);
    ++position;
}

void SeqGenElm::execute(Circuit& sim) {
    if (oneShot_ && sim.time - lastchangetime > 0.005) {
        // In one-shot mode time paces the bits and a clock edge only rewinds. Position 8 still
        // calls nextBit, which pulls the output low after the eighth bit; position then rests at 9
        // until the rewind.
        if (position <= 8) nextBit();
        lastchangetime = sim.time;
    }
    if (val(0) && !lastClock) {
        if (oneShot_) {
            position = 0;
        } else {
            nextBit();
            if (position > 7) position = 0;
        }
    }
    lastClock = val(0);
}

// --- SRAM ------------------------------------------------------------------------------------------------

void SRAMElm::setupPins() {
    for (int i = 7; i >= 0; --i) pins.push_back(input("A" + std::to_string(i)));
    pins.push_back(input("R"));
    pins.push_back(input("W"));
    for (int i = 7; i >= 0; --i) pins.push_back(outputPin("D" + std::to_string(i)));
}

void SRAMElm::step(Circuit& sim) {
    bool w = V(9) > 2.5;
    // With W high the D pins are sampled too, so execute finds the word to store in them, and
    // driveOutputs is skipped below. Otherwise they keep the last word read.
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (!pins[i].output || w) pins[i].value = V(static_cast<int>(i)) > 2.5;
    execute(sim);
    if (!val(9)) driveOutputs(sim);
}

void SRAMElm::execute(Circuit&) {
    bool r = val(8), w = val(9);
    if (!r && !w) return;
    // Pin 0 is A7, the heaviest bit: A7 and A0 high give address 129. Addresses span 0..255, so
    // data needs 256 entries. If R and W are both high, the read branch runs and nothing is
    // stored.
    int addr = 0;
    for (int i = 0; i < 8; ++i)
        if (val(i)) addr |= 128 >> i;
    if (r) {
        int word = data[static_cast<std::size_t>(addr)];
        for (int i = 0; i < 8; ++i) val(10 + i) = (word >> (7 - i)) & 1;
    } else {
        int word = 0;
        for (int i = 0; i < 8; ++i)
            if (val(10 + i)) word |= 128 >> i;
        data[static_cast<std::size_t>(addr)] = word;
    }
}

// --- 555 timer -------------------------------------------------------------------------------------------

void TimerElm::setupPins() {
    pins.push_back(input("dis"));
    Pin tr = input("tr");
    tr.lineOver = true;
    pins.push_back(tr);
    pins.push_back(input("th"));
    pins.push_back(input("Vin"));
    pins.push_back(input("ctl"));
    pins.push_back(outputPin("out"));
    if (hasReset_) pins.push_back(input("rst"));
}

void TimerElm::stamp(Circuit& sim) {
    // With nothing else on ctl, these two resistors hold it at two thirds of Vin: 6 V from 9 V.
    sim.stampResistor(N(N_VIN), N(N_CTL), 5000);
    sim.stampResistor(N(N_CTL), 0, 10000);
    sim.stampVoltageSource(0, N(N_OUT), pin(N_OUT).voltSource);
    sim.stampNonLinear(N(N_DIS));
}

void TimerElm::beginStep(Circuit&) {
    // The output lead itself carries the state from the previous step. With ctl at 6 V, tr below 3
    // V turns the output on and th above 6 V turns it off; the second test comes later, so it and
    // reset win.
    out = V(N_OUT) > V(N_VIN) / 2;
    setOut = false;
    if (V(N_TRIG) < V(N_CTL) / 2) setOut = out = true;
    if (V(N_THRES) > V(N_CTL) || (hasReset_ && V(N_RST) < 0.7)) out = false;
}

void TimerElm::step(Circuit& sim) {
    // The discharge pin is tied to ground through 10 ohms only while the output is off and the
    // trigger is not active.
    if (!out && !setOut) sim.stampResistor(N(N_DIS), 0, 10);
    sim.updateVoltageSource(0, N(N_OUT), pin(N_OUT).voltSource, out ? V(N_VIN) : 0);
}

void TimerElm::calculateCurrent() {
    if (pins.size() < 6) return;
    // These figures repeat the resistances used in stamp and step, and must change along with
    // them.
    pin(N_VIN).current = (V(N_CTL) - V(N_VIN)) / 5000;
    pin(N_CTL).current = -V(N_CTL) / 10000 - pin(N_VIN).current;
    pin(N_DIS).current = (out || setOut) ? 0 : -V(N_DIS) / 10;
}

// --- VCO, current conveyor -------------------------------------------------------------------------------

void VCOElm::setupPins() {
    pins = {input("Vi"), outputPin("Vo"), input("C"), input("C"), outputPin("R1"), outputPin("R2")};
}

void VCOElm::stamp(Circuit& sim) {
    sim.stampVoltageSource(0, N(1), pin(1).voltSource);
    sim.stampVoltageSource(N(0), N(4), pin(4).voltSource, 0);
    sim.stampVoltageSource(0, N(5), pin(5).voltSource, 5);
    sim.stampResistor(N(2), N(3), cResistance);
    sim.stampNonLinear(N(2));
    sim.stampNonLinear(N(3));
}

void VCOElm::step(Circuit& sim) {
    double vo = V(1);
    double vc = V(3) - V(2);
    double dir = vo < 2.5 ? 1 : -1;
    // The gap between 4.5 V and 0.5 V makes it oscillate: Vo stays low while the voltage across
    // the C pins climbs, flips at the upper limit, and flips back at the lower one.
    if (vo < 2.5 && vc > 4.5) {
        vo = 5;
        dir = -1;
    }
    if (vo > 2.5 && vc < 0.5) {
        vo = 0;
        dir = 1;
    }
    sim.updateVoltageSource(0, N(1), pin(1).voltSource, vo);
    int k1 = sim.nodeCount() + pin(4).voltSource;
    int k2 = sim.nodeCount() + pin(5).voltSource;
    // Columns k1 and k2 are the currents of the R1 and R2 sources. Entering them with opposite
    // signs at the two C pins passes their sum through whatever is connected there, in the
    // direction given by dir.
    sim.stampMatrix(N(2), k1, dir);
    sim.stampMatrix(N(2), k2, dir);
    sim.stampMatrix(N(3), k1, -dir);
    sim.stampMatrix(N(3), k2, -dir);
    cDir = dir;
}

void VCOElm::computeCurrent() {
    // Uses the direction kept by step, plus the share flowing through cResistance.
    double c = cDir * (pin(4).current + pin(5).current) + (V(3) - V(2)) / cResistance;
    pin(2).current = -c;
    pin(3).current = c;
    pin(0).current = -pin(4).current;
}

void CC2Elm::setupPins() { pins = {outputPin("X"), input("Y"), input("Z")}; }

void CC2Elm::stamp(Circuit& sim) {
    int vs = pin(0).voltSource;
    sim.stampVoltageSource(0, N(0), vs);
    // Makes X follow the voltage on Y; the next stamp gives Z the current of X's source times
    // gain.
    sim.stampVCVS(0, N(1), 1, vs);
    sim.stampCCCS(0, N(2), vs, gain);
}

}  // namespace Voltaris
