/*
 * Reads the netlist text into a circuit in one pass over the lines, then resolves what to print. A
 * static table maps each kind name to a factory and its named setters; the reader makes the
 * element, applies its values, asks for its lead count and only then ties the leads to nets. Each
 * net remembers the first lead seen on it, and later leads are connected to that anchor. The
 * lookups on Netlist rely on the names, nets and anchors being filled in step with the circuit.
 */
#include "circuits/netlist/netlist.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "circuits/solver/chips.h"
#include "circuits/solver/elements.h"
#include "circuits/solver/logic.h"
#include "circuits/solver/reactive.h"
#include "circuits/solver/semis.h"
#include "circuits/solver/sources.h"
#include "engine/core/text.h"

namespace Voltaris {

namespace {

using Setter = void (*)(ICircuitElement&, double);

// The key is compared exactly with the lower-cased text of the line, so keys in the table must be
// written in lower case.
struct Param {
    const char* key;
    Setter set;
};

// One row of the table. The name is what netlistKinds reports and error texts use; the aliases are
// accepted on input alone. Reordering params changes the meaning of a bare value.
struct Kind {
    const char* name;
    std::vector<const char*> aliases;
    ElementPtr (*make)();
    std::vector<Param> params;  // the first one takes the bare value after the nets
};

// Whole-number parameters (positions, counts, seeds) from a value of any size.
int toInt(double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); }

// Gives every default-constructible element the same factory signature, so a plain function
// pointer fits in Kind. The transistors need a constructor argument and use lambdas in the table
// instead.
template <class T>
ElementPtr make() {
    return std::make_shared<T>();
}

// Builds a setter that captures nothing and so converts to a function pointer. The cast is
// unchecked: T must be the class the row's factory makes or a base of it, as with the led row,
// which sets its drop through DiodeElm.
#define SET(T, body) [](ICircuitElement& e, double v) { auto& x = static_cast<T&>(e); (void)x; (void)v; body; }

// Shared by the rows of the voltage source family, where a bare value is therefore the maximum
// voltage. The wave number is clamped to 0..6 before it becomes an enum value, so 9 selects 6.
std::vector<Param> voltageParams() {
    return {{"voltage", SET(Voltage, x.maxVoltage = v)},
            {"bias", SET(Voltage, x.bias = v)},
            {"freq", SET(Voltage, x.frequency = v)},
            {"wave", SET(Voltage, x.setWaveform(static_cast<Voltage::WaveType>(std::clamp(toInt(v), 0, 6))))},
            {"phase", SET(Voltage, x.setPhaseShift(v))},
            {"duty", SET(Voltage, x.setDutyCycle(v))}};
}

// Used for the lamp and the motor alike, which works because DCMotor is a Lamp. writeNetlist emits
// these same five keys, so a renamed key has to change there as well.
std::vector<Param> lampParams() {
    return {{"power", SET(Lamp, x.nom_pow = v)},
            {"volts", SET(Lamp, x.nom_v = v)},
            {"warm", SET(Lamp, x.warmTime = v)},
            {"cool", SET(Lamp, x.coolTime = v)},
            {"temp", SET(Lamp, x.temp = v)}};
}

// The input count decides how many leads the gate has, so readNetlist must run this setter before
// it counts the nets.
std::vector<Param> gateParams() { return {{"inputs", SET(LogicGate, x.setInputCount(toInt(v)))}}; }

std::vector<Param> chipBits() { return {{"bits", SET(Chip, x.setBits(toInt(v)))}}; }

// Built on the first call and kept until the program ends, so the Kind pointers that findKind
// returns stay valid. The search takes the first match in table order: a new name or alias that
// repeats an earlier one would never be reached.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table = {
        {"resistor", {"r"}, make<Resistor>, {{"resistance", SET(Resistor, x.resistance = v)}}},
        {"wire", {"w"}, make<Wire>, {}},
        {"dcvoltage", {"v", "battery"}, make<DCVoltageSource>, voltageParams()},
        {"voltage", {}, make<Voltage>, voltageParams()},
        {"acvoltage", {"ac"}, make<ACVoltageSource>, voltageParams()},
        {"voltageinput", {"vin", "rail"}, make<VoltageInput>, voltageParams()},
        {"clock", {}, make<ClockInput>, voltageParams()},
        {"antenna", {}, make<AntennaInput>, {}},
        {"varrail", {}, make<VarRailElm>,
         {{"output", SET(VarRailElm, x.output = v)}, {"voltage", SET(VarRailElm, x.maxVoltage = v)},
          {"bias", SET(VarRailElm, x.bias = v)}}},
        {"am", {}, make<AMSource>,
         {{"voltage", SET(AMSource, x.maxVoltage = v)}, {"carrier", SET(AMSource, x.carrierfreq = v)},
          {"signal", SET(AMSource, x.signalfreq = v)}}},
        {"fm", {}, make<FMSource>,
         {{"voltage", SET(FMSource, x.maxVoltage = v)}, {"carrier", SET(FMSource, x.carrierfreq = v)},
          {"signal", SET(FMSource, x.signalfreq = v)}, {"deviation", SET(FMSource, x.deviation = v)}}},
        {"currentsource", {"isrc", "i"}, make<CurrentSource>, {{"current", SET(CurrentSource, x.sourceCurrent = v)}}},
        {"output", {}, make<Output>, {}},
        {"ground", {"gnd"}, make<Ground>, {}},
        {"probe", {}, make<Probe>, {}},
        {"switch", {"spst"}, make<SwitchSPST>, {{"position", SET(SwitchSPST, x.setPosition(toInt(v)))}}},
        {"spdt", {}, make<SwitchSPDT>, {{"position", SET(SwitchSPDT, x.setPosition(toInt(v)))}}},
        {"lamp", {}, make<Lamp>, lampParams()},
        {"motor", {"dcmotor"}, make<DCMotor>, lampParams()},
        {"diode", {"d"}, make<DiodeElm>,
         {{"drop", SET(DiodeElm, x.setForwardDrop(v))}, {"zener", SET(DiodeElm, x.setZvoltage(v))}}},
        {"led", {}, make<LEDElm>, {{"drop", SET(DiodeElm, x.setForwardDrop(v))}}},
        {"zener", {}, make<ZenerElm>,
         {{"zener", SET(DiodeElm, x.setZvoltage(v))}, {"drop", SET(DiodeElm, x.setForwardDrop(v))}}},
        {"capacitor", {"c"}, make<CapacitorElm>,
         {{"capacitance", SET(CapacitorElm, x.setCapacitance(v))}, {"trap", SET(CapacitorElm, x.isTrapezoidal = v != 0)}}},
        {"inductor", {"l"}, make<InductorElm>,
         {{"inductance", SET(InductorElm, x.inductance = v)}, {"trap", SET(InductorElm, x.isTrapezoidal = v != 0)}}},
        {"transformer", {}, make<Transformer>,
         {{"inductance", SET(Transformer, x.inductance = v)}, {"ratio", SET(Transformer, x.ratio = v)},
          {"k", SET(Transformer, x.couplingCoef = v)}, {"trap", SET(Transformer, x.isTrapezoidal = v != 0)}}},
        {"tapped", {"tappedtransformer"}, make<TappedTransformer>,
         {{"inductance", SET(TappedTransformer, x.inductance = v)}, {"ratio", SET(TappedTransformer, x.ratio = v)}}},
        {"pot", {"potentiometer"}, make<Potentiometer>,
         {{"resistance", SET(Potentiometer, x.maxResistance = v)}, {"position", SET(Potentiometer, x.position = v)}}},
        {"memristor", {}, make<Memristor>,
         {{"ron", SET(Memristor, x.r_on = v)}, {"roff", SET(Memristor, x.r_off = v)},
          {"width", SET(Memristor, x.setTotalWidthNm(v))}, {"dope", SET(Memristor, x.setDopeWidthNm(v))},
          {"mobility", SET(Memristor, x.setMobilityScaled(v))}}},
        {"sparkgap", {}, make<SparkGap>,
         {{"breakdown", SET(SparkGap, x.breakdown = v)}, {"ron", SET(SparkGap, x.onresistance = v)},
          {"roff", SET(SparkGap, x.offresistance = v)}, {"hold", SET(SparkGap, x.holdcurrent = v)}}},
        {"analogswitch", {}, make<AnalogSwitch>,
         {{"ron", SET(AnalogSwitch, x.r_on = v)}, {"roff", SET(AnalogSwitch, x.r_off = v)},
          {"invert", SET(AnalogSwitch, x.invert = v != 0)}}},
        {"analogswitch2", {}, make<AnalogSwitch2>,
         {{"ron", SET(AnalogSwitch, x.r_on = v)}, {"roff", SET(AnalogSwitch, x.r_off = v)},
          {"invert", SET(AnalogSwitch, x.invert = v != 0)}}},
        {"npn", {"q"}, []() -> ElementPtr { return std::make_shared<Transistor>(false); },
         {{"beta", SET(Transistor, x.setBeta(v))}}},
        {"pnp", {}, []() -> ElementPtr { return std::make_shared<Transistor>(true); },
         {{"beta", SET(Transistor, x.setBeta(v))}}},
        {"nmos", {}, make<NMosfet>, {{"vt", SET(Mosfet, x.setThreshold(v))}}},
        {"pmos", {}, make<PMosfet>, {{"vt", SET(Mosfet, x.setThreshold(v))}}},
        {"njfet", {}, make<NJfetElm>, {{"vt", SET(Mosfet, x.setThreshold(v))}}},
        {"pjfet", {}, make<PJfetElm>, {{"vt", SET(Mosfet, x.setThreshold(v))}}},
        {"scr", {}, make<SiliconRectifier>,
         {{"cres", SET(SiliconRectifier, x.cresistance = v)}, {"trigger", SET(SiliconRectifier, x.triggerI = v)},
          {"hold", SET(SiliconRectifier, x.holdingI = v)}}},
        {"tunnel", {"tunneldiode"}, make<TunnelDiode>, {}},
        {"triode", {}, make<Triode>,
         {{"mu", SET(Triode, x.mu = v)}, {"kg1", SET(Triode, x.kg1 = v)}, {"rgrid", SET(Triode, x.gridCurrentR = v)}}},
        {"opamp", {}, make<OpAmp>,
         {{"gain", SET(OpAmp, x.gain = v)}, {"max", SET(OpAmp, x.maxOut = v)}, {"min", SET(OpAmp, x.minOut = v)},
          {"seed", SET(OpAmp, x.seed(static_cast<std::uint64_t>(toInt(std::fabs(v)))))}}},
        {"and", {}, make<AndGate>, gateParams()},
        {"or", {}, make<OrGate>, gateParams()},
        {"xor", {}, make<XorGate>, gateParams()},
        {"nand", {}, make<NandGate>, gateParams()},
        {"nor", {}, make<NorGate>, gateParams()},
        {"inverter", {"not"}, make<Inverter>, {{"slew", SET(Inverter, x.slewRate = v)}}},
        {"schmitt", {}, make<SchmittTrigger>,
         {{"lower", SET(InvertingSchmittTrigger, x.lowerTrigger = v)},
          {"upper", SET(InvertingSchmittTrigger, x.upperTrigger = v)},
          {"slew", SET(InvertingSchmittTrigger, x.slewRate = v)}}},
        {"ischmitt", {}, make<InvertingSchmittTrigger>,
         {{"lower", SET(InvertingSchmittTrigger, x.lowerTrigger = v)},
          {"upper", SET(InvertingSchmittTrigger, x.upperTrigger = v)},
          {"slew", SET(InvertingSchmittTrigger, x.slewRate = v)}}},
        {"tristate", {}, make<TriStateBuffer>,
         {{"ron", SET(TriStateBuffer, x.r_on = v)}, {"roff", SET(TriStateBuffer, x.r_off = v)}}},
        {"logicin", {"logicinput"}, make<LogicInput>,
         {{"position", SET(LogicInput, x.setPosition(toInt(v)))}, {"high", SET(LogicInput, x.highVoltage = v)},
          {"low", SET(LogicInput, x.lowVoltage = v)}, {"ternary", SET(LogicInput, x.isTernary = v != 0; if (x.isTernary) x.posCount = 3)}}},
        {"logicout", {"logicoutput"}, make<LogicOutput>,
         {{"threshold", SET(LogicOutput, x.threshold = v)}, {"pulldown", SET(LogicOutput, x.needsPullDown = v != 0)}}},
        // Chips.
        {"adc", {}, make<ADCElm>, chipBits()},
        {"dac", {}, make<DACElm>, chipBits()},
        {"counter", {}, make<CounterElm>,
         {{"bits", SET(Chip, x.setBits(toInt(v)))}, {"enable", SET(CounterElm, x.setHasEnable(v != 0))},
          {"invertreset", SET(CounterElm, x.invertReset = v != 0)}}},
        {"decade", {}, make<DecadeElm>, {}},
        {"demux", {}, make<DeMultiplexerElm>, {}},
        {"mux", {}, make<MultiplexerElm>, {}},
        {"fulladder", {}, make<FullAdder>, {}},
        {"halfadder", {}, make<HalfAdder>, {}},
        {"jkff", {}, make<JKFlipFlopElm>, {{"reset", SET(JKFlipFlopElm, x.setHasResetPin(v != 0))}}},
        {"tff", {}, make<TFlipFlopElm>,
         {{"reset", SET(TFlipFlopElm, x.setHasResetPin(v != 0))}, {"set", SET(TFlipFlopElm, x.setHasSetPin(v != 0))}}},
        {"latch", {}, make<LatchElm>, chipBits()},
        {"ledmatrix", {}, make<LEDMatrixElm>, {}},
        {"sevenseg", {}, make<SevenSegElm>, {}},
        {"sevensegdecoder", {}, make<SevenSegDecoderElm>, {}},
        {"phasecomp", {}, make<PhaseCompElm>, {}},
        {"piso", {}, make<PisoShiftElm>, {}},
        {"sipo", {}, make<SipoShiftElm>, {}},
        {"seqgen", {}, make<SeqGenElm>,
         {{"data", SET(SeqGenElm, x.data = toInt(v) & 255)}, {"oneshot", SET(SeqGenElm, x.setOneShot(v != 0))}}},
        {"sram", {}, make<SRAMElm>, {}},
        {"timer", {"555"}, make<TimerElm>, {{"reset", SET(TimerElm, x.setHasResetPin(v != 0))}}},
        {"vco", {}, make<VCOElm>, {}},
        {"cc2", {}, make<CC2Elm>, {{"gain", SET(CC2Elm, x.gain = v)}}},
        {"cc2neg", {}, make<CC2NegElm>, {{"gain", SET(CC2Elm, x.gain = v)}}},
    };
    return table;
}

#undef SET

// Scans names and aliases in table order, ignoring case, so "R", "r" and "Resistor" all find the
// first row. Returns null for an unknown kind, which the reader reports as a fault of the line.
const Kind* findKind(std::string_view name) {
    for (const Kind& k : kinds()) {
        if (eng::text::equalsIgnoreCase(name, k.name)) return &k;
        for (const char* a : k.aliases)
            if (eng::text::equalsIgnoreCase(name, a)) return &k;
    }
    return nullptr;
}

// Splits at blanks, tabs and carriage returns; counting the last as a separator lets text with
// CRLF line ends read the same. The pieces are views into the line, so the text under it must
// outlive them. A blank line gives an empty list.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // Trailing blanks end the line here; without this test an empty token would be added after
        // the last word.
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string lower(std::string_view s) { return eng::text::toLower(s); }

}  // namespace

// Suffix letters are case-sensitive where it matters: "5M" is 5e6 and "5m" is 0.005. "4.7k" splits
// into 4.7 and 1e3 and gives 4700. On failure v keeps its old value.
bool parseValue(std::string_view s, double& v) {
    double mult = 1;
    std::string_view num = s;
    // Demands at least one character before the suffix, so a bare "meg" is not cut down to
    // nothing.
    auto ends = [&](std::string_view suf) {
        return num.size() > suf.size() && eng::text::endsWith(num, suf);
    };
    // Must come before the single letters: "2MEG" ends in G and would otherwise be taken as giga
    // with "2ME" left over.
    if (ends("meg") || ends("MEG")) {
        mult = 1e6;
        num.remove_suffix(3);
    } else if (!num.empty()) {
        char c = num.back();
        double m = 0;
        switch (c) {
            case 'T': m = 1e12; break;
            case 'G': m = 1e9; break;
            case 'M': m = 1e6; break;
            case 'k': case 'K': m = 1e3; break;
            case 'm': m = 1e-3; break;
            case 'u': m = 1e-6; break;
            case 'n': m = 1e-9; break;
            case 'p': m = 1e-12; break;
            case 'f': m = 1e-15; break;
            default: break;
        }
        // A lone letter such as "k" is left whole and goes to the number parser as it stands.
        if (m != 0 && num.size() > 1) {
            mult = m;
            num.remove_suffix(1);
        }
    }
    auto d = eng::text::parseDouble(num);
    if (!d) return false;
    double r = *d * mult;
    // Catches a product that overflows: "1e300G" has a finite number and a finite suffix, but
    // together they pass the range of a double.
    if (!std::isfinite(r)) return false;
    v = r;
    return true;
}

// Lists the main names in table order, without the aliases.
std::vector<std::string> netlistKinds() {
    std::vector<std::string> out;
    for (const Kind& k : kinds()) out.emplace_back(k.name);
    return out;
}

// The position in names is also the element's index in the circuit, because the reader adds to
// both together. Case is ignored, matching the duplicate check in readNetlist. Null when there is
// no such name.
ICircuitElement* Netlist::element(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (eng::text::equalsIgnoreCase(names[i], name)) return circuit->getElm(static_cast<int>(i));
    return nullptr;
}

// Net names are compared exactly, unlike element names, so "Out" and "out" are two nets. Returns
// -1 for an unknown one.
int Netlist::net(std::string_view name) const {
    for (std::size_t i = 0; i < nets.size(); ++i)
        if (nets[i] == name) return static_cast<int>(i);
    return -1;
}

// Any lead on the net would do for the reading, and the anchor is the one at hand. An unknown net
// gives NaN rather than a voltage that could pass for a real one.
double Netlist::netVoltage(std::string_view name) const {
    int n = net(name);
    if (n < 0) return std::nan("");
    auto [e, l] = netAnchor[static_cast<std::size_t>(n)];
    return e->getLeadVoltage(l);
}

// Works in two stages: the lines build the circuit and collect the print items, then the items are
// resolved against the finished names and nets. An empty text is accepted and gives an empty
// circuit.
bool readNetlist(std::string_view text, Netlist& out, std::string& error, const NetlistLimits& limits) {
    // Starts from a fresh object, so circuit, ticks and prints of an earlier read cannot mix with
    // this one.
    out = Netlist{};
    // Keyed by the name as written, while nameIndex below is keyed in lower case; this keeps both
    // in line with how net() and element() compare.
    std::unordered_map<std::string, int> netIndex;
    std::unordered_map<std::string, int> nameIndex;
    // Print items wait until all lines are read, since a .print may stand above the elements it
    // names. The line number is kept so that a later fault still points to the right place.
    struct PendingPrint {
        std::string label;
        int line;
    };
    std::vector<PendingPrint> pending;
    int lineNo = 0;
    // Drops the partly built circuit and returns false, so that each check can simply return its
    // result. Element and anchor pointers taken from out are dead after this call.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        out = Netlist{};
        return false;
    };
    std::size_t pos = 0;
    // The <= lets a text that ends in a newline yield one last empty line; a last line without a
    // newline is handled like the others and left through the end tests.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Measured before the comment is cut off, so a long comment counts against the limit too.
        if (line.size() > limits.maxLineLength) return fail("line too long");
        std::size_t hash = line.find('#');
        // A # starts a comment wherever it stands, so it cannot be part of a name or net.
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        auto tok = tokens(line);
        if (tok.empty()) {
            if (end == text.size()) break;
            continue;
        }
        std::string head = lower(tok[0]);
        if (head[0] == '.') {
            if (head == ".tran") {
                if (tok.size() < 2 || tok.size() > 3) return fail(".tran takes TICKS [EVERY]");
                double t = 0, e = 1;
                // Range and wholeness are checked on the double before the cast to an integer
                // below. Suffixes work here as well: ".tran 10k" means 10000 ticks, and 0 is
                // allowed.
                if (!parseValue(tok[1], t) || t < 0 || t > static_cast<double>(limits.maxTicks) || t != std::floor(t))
                    return fail("bad tick count");
                if (tok.size() == 3 && (!parseValue(tok[2], e) || e < 1 || e > 1e12 || e != std::floor(e)))
                    return fail("bad print interval");
                out.ticks = static_cast<long long>(t);
                out.every = static_cast<long long>(e);
            } else if (head == ".step") {
                double dt = 0;
                // Accepts a step above 0 and up to 1; ".step 5u" sets 5e-6.
                if (tok.size() != 2 || !parseValue(tok[1], dt) || !(dt > 0) || dt > 1) return fail("bad time step");
                out.circuit->setTimeStep(dt);
            } else if (head == ".print") {
                for (std::size_t i = 1; i < tok.size(); ++i) pending.push_back({std::string(tok[i]), lineNo});
            } else {
                return fail("unknown directive " + std::string(tok[0]));
            }
            if (end == text.size()) break;
            continue;
        }
        const Kind* kind = findKind(tok[0]);
        if (!kind) return fail("unknown element kind " + std::string(tok[0]));
        if (tok.size() < 2) return fail("element without a name");
        std::string name(tok[1]);
        std::string lname = lower(name);
        // Compared in lower case: R1 and r1 would be the same element to element(), so the second
        // is refused.
        if (nameIndex.count(lname)) return fail("duplicate element name " + name);
        if (out.names.size() >= limits.maxElements) return fail("too many elements");
        // Held here alone until every check on the line has passed, and added to the circuit
        // afterwards.
        ElementPtr e = kind->make();
        std::vector<std::string_view> positional;
        // Named values first: some of them (inputs=, bits=) change the number of leads.
        for (std::size_t i = 2; i < tok.size(); ++i) {
            // Any token with = is a named value, so a net name cannot contain that sign. The other
            // tokens keep their order and become the nets, with perhaps one bare value at the end.
            std::size_t eq = tok[i].find('=');
            if (eq == std::string_view::npos) {
                positional.push_back(tok[i]);
                continue;
            }
            std::string key = lower(tok[i].substr(0, eq));
            double v = 0;
            if (!parseValue(tok[i].substr(eq + 1), v)) return fail("bad value in " + std::string(tok[i]));
            const Param* p = nullptr;
            for (const Param& q : kind->params)
                if (key == q.key) p = &q;
            if (!p) return fail("unknown parameter " + key + " for " + kind->name);
            // Applied in the order written, so a key given twice ends with its last value.
            p->set(*e, v);
        }
        // Asked for after the named values, when inputs= or bits= has already settled the size of
        // the element.
        int leads = e->getLeadCount();
        // The lower bound also protects the unsigned casts below, where a negative count would
        // turn into a huge one.
        if (leads < 0 || leads > 256) return fail("bad lead count");
        if (positional.size() < static_cast<std::size_t>(leads))
            return fail(std::string(kind->name) + " needs " + std::to_string(leads) + " nets");
        if (positional.size() > static_cast<std::size_t>(leads) + 1) return fail("too many values");
        // One token more than there are leads is the bare value: for a two-lead resistor, "r r1 in
        // out 4.7k" sets resistance to 4700. It is applied after the named values and so overrides
        // resistance= on the same line.
        if (positional.size() == static_cast<std::size_t>(leads) + 1) {
            if (kind->params.empty()) return fail(std::string(kind->name) + " takes no value");
            double v = 0;
            if (!parseValue(positional.back(), v)) return fail("bad value " + std::string(positional.back()));
            kind->params.front().set(*e, v);
        }
        out.circuit->AddElement(e);
        nameIndex.emplace(lname, static_cast<int>(out.names.size()));
        // Has to happen once for each added element, for element() finds the circuit index through
        // this list.
        out.names.push_back(name);
        // Ties the leads in order. After "r r1 a b", the line "r r2 b c" finds b anchored at lead
        // 1 of r1, connects lead 0 of r2 to it, and makes c a new net anchored at lead 1 of r2.
        for (int l = 0; l < leads; ++l) {
            std::string netName(positional[static_cast<std::size_t>(l)]);
            if (netName == "-") continue;  // left unconnected: every such lead shares one node
            auto it = netIndex.find(netName);
            if (it == netIndex.end()) {
                netIndex.emplace(netName, static_cast<int>(out.nets.size()));
                out.nets.push_back(netName);
                out.netAnchor.emplace_back(e.get(), l);
                out.circuit->Connect(e.get(), l, e.get(), l);  // a fresh id of its own
            } else {
                auto [ae, al] = out.netAnchor[static_cast<std::size_t>(it->second)];
                out.circuit->Connect(ae, al, e.get(), l);
            }
        }
        if (end == text.size()) break;
    }
    for (auto& p : pending) {
        // Sets the line number back to where the item was written, for the message that fail
        // builds.
        lineNo = p.line;
        std::size_t open = p.label.find('(');
        // With the last character a closing bracket behind the opening one, the length taken for
        // arg below cannot go under zero: "v(out)" has 6 characters, the bracket at 1, and leaves
        // 3.
        if (open == std::string::npos || p.label.back() != ')') return fail("bad print item " + p.label);
        std::string fn = lower(p.label.substr(0, open));  // lower-casing may change the length of odd bytes
        // Cut from the label as written, since net names depend on case.
        std::string arg = p.label.substr(open + 1, p.label.size() - open - 2);
        NetlistPrint pr;
        pr.label = p.label;
        if (fn == "v") {
            int n = out.net(arg);
            if (n < 0) return fail("unknown net " + arg);
            pr.what = NetlistPrint::What::NetVoltage;
            pr.elem = out.netAnchor[static_cast<std::size_t>(n)].first;
            pr.lead = out.netAnchor[static_cast<std::size_t>(n)].second;
        } else if (fn == "i" || fn == "vd") {
            // i(NAME) and vd(NAME) read a whole element, so the lead keeps its default of 0.
            ICircuitElement* e = out.element(arg);
            if (!e) return fail("unknown element " + arg);
            pr.what = fn == "i" ? NetlistPrint::What::Current : NetlistPrint::What::VoltageDelta;
            pr.elem = e;
        } else {
            return fail("bad print item " + p.label);
        }
        out.prints.push_back(pr);
    }
    // Without any print item, the voltage of each named net is printed, in order of first use. The
    // default of what is already NetVoltage.
    if (out.prints.empty()) {
        for (std::size_t n = 0; n < out.nets.size(); ++n) {
            NetlistPrint pr;
            pr.label = "v(" + out.nets[n] + ")";
            pr.elem = out.netAnchor[n].first;
            pr.lead = out.netAnchor[n].second;
            out.prints.push_back(pr);
        }
    }
    return true;
}

}  // namespace Voltaris
