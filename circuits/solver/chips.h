/*
 * Each chip kind describes its leads as a list of Pin records, and the shared base turns that list
 * into everything the circuit asks of an element: the lead count, the ground test and the voltage
 * sources. A constructor ends in init, so the pins exist before Circuit::AddElement reads the lead
 * count. Purely logical kinds supply setupPins and execute and leave the rest to the base. Kinds
 * with analog behaviour replace stamp or step as well, and some report themselves as non-linear,
 * which makes the whole circuit iterate within a tick.
 */
#pragma once
// Digital and mixed-signal chips: named pins on the 5 V logic convention. The base reads the inputs,
// runs the chip's logic and drives the outputs in every iteration.
#include <array>
#include <string>
#include <vector>

#include "circuits/solver/elements.h"

namespace Voltaris {

class Chip : public CircuitElement {
public:
    struct Pin {
        std::string name;
        int voltSource = 0;
        bool lineOver = false;  // the name is drawn with a bar
        bool clock = false;
        bool output = false;
        bool value = false;     // logic level
        double current = 0;
    };

    int bits = 4;
    std::vector<Pin> pins;  // one per lead, in lead order
    bool lastClock = false;

    // Fills the pin list. A virtual call made in the Chip constructor could not reach a derived
    // version of this, which is why each kind starts its own set-up from its own constructor.
    virtual void setupPins() = 0;
    // Empty by default, so a display kind such as LEDMatrixElm or SevenSegElm needs to describe
    // only its pins.
    virtual void execute(Circuit&) {}
    virtual bool needsBits() { return false; }
    virtual std::string getChipName() { return "chip"; }
    // Word width for kinds that have one (1 to 16).
    void setBits(int b);

    int getLeadCount() override { return static_cast<int>(pins.size()); }
    // Circuit::analyze asks for this twice, once to size the system and once to hand out the
    // numbers, so the answer must not change between the two calls.
    int getVoltageSourceCount() override;
    // Here j counts this chip's own sources from 0, while vs is the number of that source in the
    // whole circuit.
    void setVoltageSource(int j, int vs) override;
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    void reset() override;
    // The circuit calls this for each source after a solution, with the circuit-wide number from
    // setVoltageSource and not the chip's own index.
    void setCurrent(int vs, double c) override;
    // No current path runs from pin to pin, so the reachability pass in Circuit::analyze cannot
    // cross a chip. A net that touches only inputs therefore gets its own link to ground.
    bool leadsAreConnected(int, int) override { return false; }
    // An output is driven against ground, so it counts as grounded and its net needs no extra
    // link. A lead number outside the pin list gives false.
    bool leadIsGround(int lead) override {
        return lead >= 0 && static_cast<std::size_t>(lead) < pins.size() && pins[static_cast<std::size_t>(lead)].output;
    }

protected:
    // Every kind's constructor calls this last: bits, pins, then the lead arrays.
    void init(int defaultBits = 4);
    void rebuild();
    // Neither this nor val checks the index, so i must lie within the current pin list.
    Pin& pin(int i) { return pins[static_cast<std::size_t>(i)]; }
    bool& val(int i) { return pins[static_cast<std::size_t>(i)].value; }
    // Only the name is given; the other fields take their default initialisers, which makes the
    // pin a plain input.
    static Pin input(std::string n) { return Pin{std::move(n)}; }
    static Pin outputPin(std::string n) {
        Pin p{std::move(n)};
        p.output = true;
        return p;
    }
    static Pin clockPin() {
        Pin p{""};
        p.clock = true;
        return p;
    }
    void driveOutputs(Circuit& sim);
    void readInputs();
};

class ADCElm : public Chip {
public:
    ADCElm() { init(); }
    bool needsBits() override { return true; }
    std::string getChipName() override { return "ADC"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class DACElm : public Chip {
public:
    DACElm() { init(); }
    bool needsBits() override { return true; }
    std::string getChipName() override { return "DAC"; }
    void setupPins() override;
    void step(Circuit& sim) override;
};

class CounterElm : public Chip {
public:
    CounterElm() { init(); }
    bool invertReset = false;
    bool hasEnable() const { return hasEnable_; }
    // The flag is private and changes only here, so a rebuild follows each change. AddElement
    // sizes an element's lead slots when it is added, which makes it simplest to choose such
    // options before wiring.
    void setHasEnable(bool e) { hasEnable_ = e; rebuild(); }
    bool needsBits() override { return true; }
    std::string getChipName() override { return "Counter"; }
    void setupPins() override;
    void execute(Circuit& sim) override;

private:
    bool hasEnable_ = false;
};

class DecadeElm : public Chip {
public:
    // Asks for a width of ten instead of the usual four.
    DecadeElm() { init(10); }
    bool needsBits() override { return true; }
    std::string getChipName() override { return "decade counter"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class DeMultiplexerElm : public Chip {
public:
    DeMultiplexerElm() { init(); }
    std::string getChipName() override { return "Multiplexer"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class MultiplexerElm : public Chip {
public:
    MultiplexerElm() { init(); }
    std::string getChipName() override { return "Multiplexer"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class FullAdder : public Chip {
public:
    // These numbers index the pin list, so they must agree with the order in which setupPins adds
    // the pins.
    static constexpr int leadOut1 = 0, leadOut2 = 1, leadIn0 = 2, leadIn1 = 3, leadIn2 = 4;
    FullAdder() { init(); }
    std::string getChipName() override { return "Full Adder"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class HalfAdder : public Chip {
public:
    static constexpr int leadOut1 = 0, leadOut2 = 1, leadIn0 = 2, leadIn1 = 3;
    HalfAdder() { init(); }
    std::string getChipName() override { return "Half Adder"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class JKFlipFlopElm : public Chip {
public:
    static constexpr int leadJ = 0, leadCLK = 1, leadK = 2, leadQ = 3, leadQL = 4;
    JKFlipFlopElm() { init(); }
    bool hasResetPin() const { return hasReset_; }
    void setHasResetPin(bool r) { hasReset_ = r; rebuild(); }
    std::string getChipName() override { return "JK flip-flop"; }
    void setupPins() override;
    void execute(Circuit& sim) override;

private:
    bool hasReset_ = false;
};

class TFlipFlopElm : public Chip {
public:
    static constexpr int leadT = 0, leadQ = 1, leadQL = 2, leadCLK = 3;
    TFlipFlopElm() { init(); }
    bool last_val = false;  // the stored state
    bool hasResetPin() const { return hasReset_; }
    void setHasResetPin(bool r) { hasReset_ = r; rebuild(); }
    bool hasSetPin() const { return hasSet_; }
    void setHasSetPin(bool s) { hasSet_ = s; rebuild(); }
    std::string getChipName() override { return "T flip-flop"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
    void reset() override;

private:
    bool hasReset_ = false, hasSet_ = false;
};

class LatchElm : public Chip {
public:
    LatchElm() { init(); }
    bool lastLoad = false;
    int loadPin = 0;
    bool needsBits() override { return true; }
    std::string getChipName() override { return "Latch"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class LEDMatrixElm : public Chip {
public:
    LEDMatrixElm() { init(); }
    bool negateRows = false, negateColumns = false;
    double colorR = 1, colorG = 0, colorB = 0;
    std::string getChipName() override { return "LED Matrix"; }
    void setupPins() override;
};

class SevenSegElm : public Chip {
public:
    SevenSegElm() { init(); }
    std::string getChipName() override { return "7-segment driver/display"; }
    void setupPins() override;
};

class SevenSegDecoderElm : public Chip {
public:
    SevenSegDecoderElm() { init(); }
    std::string getChipName() override { return "Seven Segment LED Decoder"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class PhaseCompElm : public Chip {
public:
    PhaseCompElm() { init(); }
    bool ff1 = false, ff2 = false;
    std::string getChipName() override { return "phase comparator"; }
    void setupPins() override;
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    // One element that returns true here is enough to make the circuit restore, restamp and
    // factorise its matrix in every iteration.
    bool nonLinear() override { return true; }
};

class PisoShiftElm : public Chip {
public:
    PisoShiftElm() { init(); }
    int data = 0;
    bool clockstate = false, modeLoad = false;
    std::string getChipName() override { return "PISO shift register"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class SipoShiftElm : public Chip {
public:
    SipoShiftElm() { init(); }
    int data = 0;
    std::string getChipName() override { return "SIPO shift register"; }
    void setupPins() override;
    void execute(Circuit& sim) override;
};

class SeqGenElm : public Chip {
public:
    SeqGenElm() { init(); }
    int data = 0;      // 8-bit pattern
    int position = 0;
    double lastchangetime = 0;
    bool OneShot() const { return oneShot_; }
    // Also moves the position, even when the flag keeps its value: 8 lies one past the last
    // pattern bit (0 to 7), and 0 is the first bit.
    void setOneShot(bool o) {
        oneShot_ = o;
        position = o ? 8 : 0;
    }
    bool Bit(int i) const { return (data >> i) & 1; }
    // Bit i has the weight 2^i. From data = 5, setting bit 1 gives 7, and clearing bit 0 then
    // gives 6. The index is not checked and should stay within 0 to 7.
    void setBit(int i, bool on) { data = on ? (data | (1 << i)) : (data & ~(1 << i)); }
    std::string getChipName() override { return "Sequence generator"; }
    void setupPins() override;
    void execute(Circuit& sim) override;

private:
    void nextBit();
    bool oneShot_ = false;
};

class SRAMElm : public Chip {
public:
    SRAMElm() {
        // The array has no initialiser of its own, so without this its words would start with
        // indeterminate values.
        data.fill(0);
        init();
    }
    std::array<int, 256> data;
    std::string getChipName() override { return "SRAM"; }
    void setupPins() override;
    void step(Circuit& sim) override;
    void execute(Circuit& sim) override;
};

class TimerElm : public Chip {
public:
    static constexpr int N_DIS = 0, N_TRIG = 1, N_THRES = 2, N_VIN = 3, N_CTL = 4, N_OUT = 5, N_RST = 6;
    TimerElm() { init(); }
    bool out = false, setOut = false;
    bool hasResetPin() const { return hasReset_; }
    void setHasResetPin(bool r) { hasReset_ = r; rebuild(); }
    std::string getChipName() override { return "555 Timer"; }
    void setupPins() override;
    void stamp(Circuit& sim) override;
    // Runs once per tick, before the first iteration, whereas step runs in every iteration. State
    // that must hold still while the solver iterates belongs here.
    void beginStep(Circuit& sim) override;
    void step(Circuit& sim) override;
    void calculateCurrent() override;
    bool nonLinear() override { return true; }

private:
    bool hasReset_ = true;
};

class VCOElm : public Chip {
public:
    VCOElm() { init(); }
    double cResistance = 1e6;
    double cDir = 1;
    std::string getChipName() override { return "VCO"; }
    void setupPins() override;
    void stamp(Circuit& sim) override;
    void step(Circuit& sim) override;
    void computeCurrent();
    bool nonLinear() override { return true; }
};

class CC2Elm : public Chip {
public:
    CC2Elm() { init(); }
    // The gain is set in the initialiser list, so it already has its final value when init runs.
    explicit CC2Elm(double g) : gain(g) { init(); }
    double gain = 1;
    std::string getChipName() override { return "CC2"; }
    void setupPins() override;
    void stamp(Circuit& sim) override;
};

class CC2NegElm : public CC2Elm {
public:
    CC2NegElm() : CC2Elm(1) {}
};

}  // namespace Voltaris
