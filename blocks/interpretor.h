#pragma once
// interpretor: the block VM on the root of every programmable device. It owns the device's block program
// (myiS) and runs it one cycle per physics step while it runs: events, control, console, messages and
// variables itself, block-interface blocks through the device's Python runner, every other block through
// the five device hooks.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blocks/blockdevice.h"
#include "blocks/zeravura.h"
#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/core/random.h"

namespace eng {
class Clock;
}

class interpretor : public eng::Component {
public:
    // Hook signatures (multicast, in registration order).
    using is_externcycle = void(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next,
                                std::int32_t count);
    using is_externcycleonactivation = void(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated,
                                            std::int32_t next, std::int32_t count);
    using is_externdebuginfos = void(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t pos,
                                     std::string& result);
    using is_externvalue = void(std::uint32_t id, _iS& piS, double& v, std::uint32_t pos,
                                std::uint32_t valuepos);
    using is_externbvalue = void(std::uint32_t id, _iS& piS, bool& v, std::uint32_t pos,
                                 std::uint32_t valuepos);

    _iS myiS;                    // the program
    bool donterasemsg = false;   // while set, message reads leave the queue as it is
    eng::Hook<is_externcycle> externcycleevent;                          // executes blocks the VM does not know
    eng::Hook<is_externcycleonactivation> externcycleeventonactivation;  // told when such a block activates
    eng::Hook<is_externdebuginfos> externdebuginfosevent;                // debug text of such a block
    eng::Hook<is_externvalue> externvalueevent;                          // number of such a value block
    eng::Hook<is_externbvalue> externbvalueevent;                        // boolean of such a block
    std::array<std::uint8_t, 41> lastkeystat{};  // key states at the end of the previous cycle
    blockrunner* IPY = nullptr;                  // the device's Python runner (found at warm-up)
    std::int32_t maxmsgqueue = 16;               // capacity of a device's incoming message queue
    std::vector<std::string> _pythonprogs;       // programs of the block-interface parts
    std::int32_t first = 1;                      // 1: warm-up pending
    std::int32_t lastpfc = 0;                    // tick (ms) of the previous block visit
    eng::Random rnd;                             // the random block's draws

    // Console input awaited by a Python program: none while no input is awaited.
    static inline std::optional<std::string> inputstring;
    static inline bool ebi = false;  // set when the awaited input is complete
    // Characters typed during the frame ("\b" backspace, "\n" or "\r" Enter); the input service connects it.
    static inline std::function<std::string()> typedcharacters;
    // The device whose Python program awaits the console input: its floating console shows the echo. Unset,
    // the echo goes to the device of the VM that takes the characters.
    static inline eng::Ref<eng::Object> inputowner;
    // Hands this frame's typed characters to the awaited console input, once per frame whichever per-frame
    // pass (a block VM's or a Python runner's) comes first; fallback is the echo device without an owner.
    static void consoleframe(eng::World& w, blockdevice* fallback);

    void start() override;
    void fixedUpdate() override;
    void update() override;

    void run();
    void stop();
    bool isrunning() const { return !myiS._iSis.empty() && myiS.runing == 1; }
    bool hasprogram() const { return !myiS._iSis.empty(); }
    void is_initprog() {}  // the lists of a program always exist here
    void is_clearprog() {
        myiS._iSis.clear();
        myiS._iVis.clear();
    }
    static void setstat(std::int32_t& stat, std::int32_t newstat) { stat = newstat; }
    std::string is_getdebuginfo(std::vector<_iSi>& blocks, std::vector<_iVi>& vars, std::int32_t pos);

    // Slot evaluators: the slot at label-part position posvalue of block pos.
    double computevalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    bool computebvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    std::string computestrvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, int onlycheckifstr);
    bool isvaluestring(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    double getobjectsproperty(int prop);

    // Messages between devices.
    void sendmsg(const std::string& data, const std::string& s);
    std::string getmsgin(const std::string& s);
    std::int32_t getnbmsgin(const std::string& s);
    static bool isnamematch(const std::string& s, const std::string& model);

    static std::vector<std::string> parse(const std::string& str, char sep);
    static bool isnum(const std::string& s);
    static double todouble(const std::string& s);
    // True when s reads as a number with "." or with "," as the decimal separator.
    static bool readsasnumber(const std::string& s);
    std::string randomstring();

    // One warm-up and one cycle, as the physics step runs them (tools and tests call them directly too).
    void warmup();
    void is_cycle();
    // Feeds the characters typed in a frame to the awaited console input.
    void consoleinput(const std::string& typed);

    blockdevice* device() const;
    blockdevice* cycledevice_ = nullptr;  // the device of the current cycle
    // The device found last and the component behind it: the per-step lookup is a liveness check.
    blockdevice* devcache_ = nullptr;
    eng::Ref<eng::Component> devref_;
    blockdevice* cacheddevice();
    std::int32_t tick() const;
    mutable const eng::Clock* clock_ = nullptr;  // the world's clock (an object never changes world)
    // Cap on the statements one block-interface call may run, so a program that never ends cannot hang
    // the physics step.
    static inline std::int64_t maxinterfacesteps = 1000000;
    // Nesting limit of slot evaluations: deeper than any program the editor builds (a damaged cycle of plugs).
    static constexpr int maxdepth = 200;

private:
    enum class callform { regular, value, bvalue, text };
    // Runs the block-interface program for block pos; false when there is no program to run.
    bool callinterface(_iS& piS, std::uint32_t pos, callform form);
    std::string interfacearg(_iS& piS, std::uint32_t pos, std::uint32_t p);
    [[gnu::always_inline]] void execute(std::int32_t i, double now);
    std::int32_t executeother(std::int32_t i, double now);  // the blocks execute leaves; returns the block to activate
    [[gnu::always_inline]] void activate(std::int32_t t, std::int32_t i, double now);
    // Set-variable t assigns slot 3 to variable var by the general evaluators (text or number).
    [[gnu::noinline]] void assignslot(std::int32_t t, std::int32_t var);
    // Block t (activated by i) goes to the activation handlers.
    [[gnu::noinline]] void activatehooked(std::int32_t t, std::int32_t i, std::uint32_t id);
    void keytest(std::int32_t i);
    // The block plugged into a slot, -1 for a literal (and for a plug that names no other block).
    static std::int32_t slotchild(const _iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
        if (pos >= piS._iSis.size()) return -1;
        const _iSi& b = piS._iSis[pos];
        if (posvalue >= b.valuesblock.size()) return -1;
        const std::int32_t c = b.valuesblock[posvalue];
        // A block plugged into itself would evaluate for ever.
        if (c < 0 || std::size_t(c) >= piS._iSis.size() || std::uint32_t(c) == pos) return -1;
        return c;
    }
    // The literal caches of a part, read again when its text changed since they were made.
    [[gnu::always_inline]] static void freshliteral(_iSi& b, std::size_t p) {
        if (p < b.pctexts.size() && p < b.values.size() && !sametext(b.pctexts[p], b.values[p])) readliteral(b, p);
    }
    static void readliteral(_iSi& b, std::size_t p);
    // Literals are short: compared with a few overlapping word reads inside both texts, no library call.
    [[gnu::always_inline]] static bool sametext(const std::string& a, const std::string& b) {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        const char* x = a.data();
        const char* y = b.data();
        if (n >= 8) {
            if (n > 16) return std::memcmp(x, y, n) == 0;
            return word<std::uint64_t>(x) == word<std::uint64_t>(y) &&
                   word<std::uint64_t>(x + n - 8) == word<std::uint64_t>(y + n - 8);
        }
        if (n >= 4)
            return word<std::uint32_t>(x) == word<std::uint32_t>(y) &&
                   word<std::uint32_t>(x + n - 4) == word<std::uint32_t>(y + n - 4);
        if (n >= 2) return word<std::uint16_t>(x) == word<std::uint16_t>(y) && x[n - 1] == y[n - 1];
        return n == 0 || x[0] == y[0];
    }
    template <class W>
    static W word(const char* p) {
        W w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    double literalnumber(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    double valueof(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);  // computevalue's general walk
    // The number of a slot that is not text, in one walk: true when every block in it is a literal, a
    // variable or plain arithmetic (nothing with an effect), false to leave the slot to the general
    // evaluators. With nottext, also false when the slot may be text.
    [[gnu::always_inline]] bool plainnumber(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, bool nottext,
                                            double& v);
    // Block c of a plain walk is "+", "-", "*" or "/": its two operands; plainsum is the same for the
    // nested ones.
    [[gnu::always_inline]] bool plainsumat(_iS& piS, std::uint32_t c, bool nottext, double& v);
    bool plainsum(_iS& piS, std::uint32_t c, bool nottext, double& v);
    enum class plainkind { number, other, sum };
    [[gnu::always_inline]] static plainkind plainslot(_iS& piS, _iSi& b, std::uint32_t pos,
                                                      std::uint32_t posvalue, bool nottext, int depth, double& v,
                                                      std::uint32_t& c);
    std::string printable(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    std::int32_t lastofchain(std::int32_t first) const;

    int depth_ = 0;                      // nesting of slot evaluations (a damaged program may loop)
    static inline std::int64_t inputframe_ = -1;  // frame whose typed characters were taken
    static inline const eng::World* inputworld_ = nullptr;  // and its world
    static void consoleinput(const std::string& typed, blockdevice* dev);
};

// A literal or a variable in slot posvalue of block b (index pos) gives its number; a "+", "-", "*" or
// "/" block is handed back in c for the caller to walk; anything else is `other`. With nottext, a slot
// that may be text is `other` too.
inline interpretor::plainkind interpretor::plainslot(_iS& piS, _iSi& b, std::uint32_t pos, std::uint32_t posvalue,
                                                     bool nottext, int depth, double& v, std::uint32_t& c) {
    const std::int32_t k = posvalue < b.valuesblock.size() ? b.valuesblock[posvalue] : -1;
    if (k < 0 || std::size_t(k) >= piS._iSis.size() || std::uint32_t(k) == pos) {
        if (posvalue >= b.pcvalues.size()) return plainkind::other;
        freshliteral(b, posvalue);
        if (nottext && !(posvalue < b.isnum.size() && b.isnum[posvalue] == 1)) return plainkind::other;
        v = b.pcvalues[posvalue];
        return plainkind::number;
    }
    const _iSi& cb = piS._iSis[std::size_t(k)];
    const std::uint32_t id = cb.id;
    if (cb.type == zeravura::bt::bvalue || depth > maxdepth) return plainkind::other;
    if (blockid::isvariable(id)) {
        const std::size_t n = id - blockid::variable0;
        if (n >= piS._iVis.size()) return plainkind::other;
        const _iVi& var = piS._iVis[n];
        if (nottext && !(var.isnum == 1 && std::isfinite(var.value) && posvalue < b.values.size()))
            return plainkind::other;
        v = var.value;
        return plainkind::number;
    }
    if (id < blockid::add || id > blockid::div) return plainkind::other;
    // "+" is text when one of its operands is, and always in a slot beyond the holder's parts.
    if (nottext && id == blockid::add && posvalue >= b.values.size()) return plainkind::other;
    c = std::uint32_t(k);
    return plainkind::sum;
}

inline bool interpretor::plainnumber(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, bool nottext, double& v) {
    if (pos >= piS._iSis.size()) return false;
    std::uint32_t c = 0;
    switch (plainslot(piS, piS._iSis[pos], pos, posvalue, nottext, depth_, v, c)) {
        case plainkind::number: return true;
        case plainkind::other: return false;
        case plainkind::sum: break;
    }
    return plainsumat(piS, c, nottext, v);
}

// Block c is "+", "-", "*" or "/". Its operands are text only for "+": the other three never are.
inline bool interpretor::plainsumat(_iS& piS, std::uint32_t c, bool nottext, double& v) {
    struct nest {
        int& d;
        explicit nest(int& x) : d(x) { ++d; }
        ~nest() { --d; }
    } g(depth_);
    _iSi& b = piS._iSis[c];
    const std::uint32_t id = b.id;
    const bool optext = nottext && id == blockid::add;
    double l = 0, r = 0;
    std::uint32_t k = 0;
    switch (plainslot(piS, b, c, 2, optext, depth_, r, k)) {
        case plainkind::number: break;
        case plainkind::other: return false;
        case plainkind::sum:
            if (!plainsum(piS, k, optext, r)) return false;
            break;
    }
    if (id == blockid::div && r == 0) {
        v = 0;
        return true;
    }
    // The list is not changed by this walk: b is still the block.
    switch (plainslot(piS, b, c, 0, optext, depth_, l, k)) {
        case plainkind::number: break;
        case plainkind::other: return false;
        case plainkind::sum:
            if (!plainsum(piS, k, optext, l)) return false;
            break;
    }
    switch (id) {
        case blockid::add: v = l + r; break;
        case blockid::sub: v = l - r; break;
        case blockid::mul: v = l * r; break;
        default: v = l / r; break;
    }
    return true;
}
