#pragma once
// interpretor: the block VM on the root of every programmable device. It owns the device's block program
// (myiS) and runs it one cycle per physics step while it runs: events, control, console, messages and
// variables itself, block-interface blocks through the device's Python runner, every other block through
// the five device hooks.
//
// The cycle and the evaluators read a compiled form of the program (compiled.h), made at warm-up and again
// at the first cycle after the program's edit count moved; myiS itself stays the stored program. Runtime
// state stays on the records where hooks and the debug view read it: `stat`, `time`, `curtime`,
// `extradata`, and the per-part lists the compile writes back.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "blocks/blockdevice.h"
#include "blocks/compiled.h"
#include "blocks/zeravura.h"
#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"

namespace eng {
class Clock;
class Service;
}
class componentdeaths;

class alignas(64) interpretor : public eng::Component {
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
    // What every cycle reads lies here, next to the program: a world runs its devices one after another,
    // and each line a device's cycle touches is a cache miss once there are many of them.
    std::int32_t first = 1;                      // 1: warm-up pending
    std::int32_t lastpfc = 0;                    // tick (ms) of the previous block visit
    std::int32_t maxmsgqueue = 16;               // capacity of a device's incoming message queue
    bool donterasemsg = false;   // while set, message reads leave the queue as it is

private:
    bool cycling_ = false;   // inside a cycle: the form changes only between two blocks
    // Blocks whose run state may differ from their record's: the first few by number, then all of them.
    std::uint8_t ndirty_ = 0;
    bool alldirty_ = false;
    // What the next cycle will read beyond this object, fetched while the device before it runs (the first
    // 64 blocks): the blocks that ran or started since the compile, the lines of the form they read, and
    // the blocks whose records a cycle reads or writes.
    std::uint64_t seen_ = 0, learned_ = 0, hotlines_ = 0, hotrecords_ = 0;

public:
    mutable const eng::Clock* clock_ = nullptr;  // the world's clock (an object never changes world)

private:
    blockdevice* cycledevice_ = nullptr;  // the device of the current cycle
    // The device found last, alive while the world's count of destroyed components stays at devdeaths_
    // (its component is devref_).
    blockdevice* devcache_ = nullptr;
    const componentdeaths* deaths_ = nullptr;
    std::uint64_t devdeaths_ = 0;
    // Calls out of the VM (hooks, interface programs, the device and its console): only these can change
    // the program under a cycle. The walk looks at the program again when the count moved.
    std::uint64_t callsout_ = 0, checkedcalls_ = 0;
    int depth_ = 0;    // nesting of slot evaluations (a damaged program may loop)
    int entered_ = 0;  // plugged blocks entered by the evaluation in progress
    static constexpr std::uint32_t dirtyroom = 8;
    std::array<std::uint16_t, dirtyroom> dirty_{};
    // The compiled form of myiS, with the run state the walk reads and writes (in each compiled block).
    // The records' `stat` (read by hooks, the debug view and the editor) is brought up to date from it
    // before every call out, before the records are read again and at the end of a cycle, and only where it
    // changed: a block that starts and finishes within a cycle leaves its record untouched. Anything else
    // writes the records only during a call out or an edit, so the state is read again from the records
    // after each (and at the warm-up). None before the first compile.
    compiledprogram::handle code_;
    // What a send reads: the world's device directory, and the receivers of the last target sent to while
    // its lists stand.
    eng::Service* directory_ = nullptr;
    const messagequeue* receivers_ = nullptr;  // a run of them, up to the one marked last
    std::uint64_t receiversgen_ = 0;
    // The literal that named that target, while the form it lies in stands (its text is receiversfor_).
    const std::string* receiverskey_ = nullptr;

public:
    eng::Hook<is_externcycleonactivation> externcycleeventonactivation;  // told when such a block activates

private:
    std::string receiversfor_;
    std::uint64_t compiles_ = 0;
    eng::Ref<eng::Component> devref_;

public:
    // Key states at the end of the previous cycle that had key starters (taken again when an edit brings
    // the first one).
    std::array<std::uint8_t, 41> lastkeystat{};

public:
    eng::Hook<is_externcycle> externcycleevent;                          // executes blocks the VM does not know
    eng::Hook<is_externdebuginfos> externdebuginfosevent;                // debug text of such a block
    eng::Hook<is_externvalue> externvalueevent;                          // number of such a value block
    eng::Hook<is_externbvalue> externbvalueevent;                        // boolean of such a block
    blockrunner* IPY = nullptr;                  // the device's Python runner (found at warm-up)
    std::vector<std::string> _pythonprogs;       // programs of the block-interface parts (found at warm-up)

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
    bool wantsLateUpdate() const override { return false; }
    void fixedUpdate() override;
    bool fetchesAhead() const override { return true; }
    void prefetchFixed(ahead stage) const override;
    void update() override;
    // Registered as "interpretor" (no streamed member), so device copies keep their block VM.
    const eng::reflect::Type* reflectType() const override;

    void run();
    void stop();
    bool isrunning() const { return !myiS._iSis.empty() && myiS.runing == 1; }
    bool hasprogram() const { return !myiS._iSis.empty(); }
    void is_initprog() {}  // the lists of a program always exist here
    void is_clearprog();
    static void setstat(std::int32_t& stat, std::int32_t newstat) { stat = newstat; }
    // Debug text of block pos, drawn next to it while it runs; reads the program only.
    std::string is_getdebuginfo(std::vector<_iSi>& blocks, std::vector<_iVi>& vars, std::int32_t pos);

    // Slot evaluators: the slot at label-part position posvalue of block pos (for device hooks too).
    double computevalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    bool computebvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    std::string computestrvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, int onlycheckifstr);
    bool isvaluestring(_iS& piS, std::uint32_t pos, std::uint32_t posvalue);
    double getobjectsproperty(int prop);

    // Messages between devices.
    void sendmsg(const std::string& data, const std::string& s) { sendto(data, s, nullptr); }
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
    std::int32_t tick() const;
    // Cap on the statements one block-interface call may run, so a program that never ends cannot hang
    // the physics step.
    static inline std::int64_t maxinterfacesteps = 1000000;
    // Extra keys of a text-form block-interface call, from parts of the device (a kit's encoder counts):
    // each is called with the device's root and the keys before the program (after = false) and after it.
    using interfacekeyer = std::function<void(eng::Object& device, std::map<std::string, std::string>& keys, bool after)>;
    static inline std::vector<interfacekeyer> interfacekeys;
    // Limits of one slot evaluation, far beyond any program the editor builds (a damaged cycle of plugs):
    // its nesting, and the plugged blocks it enters.
    static constexpr int maxdepth = 200;
    static constexpr int maxentered = 100000;
    // How many times the program was compiled (warm-ups and edits seen since).
    std::uint64_t compilecount() const { return compiles_; }

    // --- Code exports for real robots (interpretor_codegen.cpp, interpretor_dialect.cpp) ---
    // The robot a generated text is for: it picks the device clauses, values and the dialect.
    enum class target { generic, vized, microbit, ev3, mbot, arduino };
    // Preludes put before generated Python and C, and the firmware image a micro:bit script follows.
    static inline std::string vnttopy, vnttoc, mpfw;
    static constexpr const char* codetoolong = "!Code too long";
    // Blocks the last generation passed over ("label (index)"), for the console.
    std::vector<std::string> exportskipped;
    // Names of the simulator's modules the last Python conversion left in ("line N: name").
    std::vector<std::string> exportleftover;
    // The program as a state machine: Python (mode 0 MicroPython timing, 1 ev3dev timing; below 0 nothing)
    // and Arduino C (mode 0 the mBot, with its LED strip set up, any other a plain board). Read-only.
    std::string scratchtopython(int mode, target t);
    std::string scratchtoc(int mode, target t);
    // Python written for the simulator's modules in the robot's own dialect, prelude first; names of the
    // simulator's modules still used after the conversion go to leftover as "line N: name".
    static std::string pythontopython(const std::string& text, target t, const std::string& devicename,
                                      std::vector<std::string>* leftover = nullptr);
    // The Intel HEX records of a script in the micro:bit script area, or codetoolong.
    static std::string scripttohex(const std::string& script);
    static std::string hexlify(const std::string& bytes);
    // Splits a firmware HEX text into what goes before the script records and the tail after them; false
    // with the reason when it is not a usable image.
    static bool firmwareparts(const std::string& fw, std::string& head, std::string& tail, std::string& why);
    // Loads what a send to target t needs from the shipped-data folder dir (every template cleared first,
    // so no send sees another's prelude); false with the file and reason in why.
    static bool loadtemplates(target t, const std::string& devicename, bool pythoneditor, const std::string& dir,
                              std::string& why);
    // The text a send writes (interpretor_export.cpp); empty with the reason in why when there is nothing
    // sound to write. editortext is the Python editor's program for the modes that convert it.
    std::string exportev3(int mode, const std::string& editortext, std::string& why);
    // Modes 1 and 3 translate pythontext (the Python editor's program) with host's keyword pairs.
    std::string exportarduino(int mode, target t, std::string& why, const std::string& pythontext = {},
                              eng::Object* host = nullptr);
    std::string exportmicropython(int mode, const std::string& editortext, std::string& why);
    std::string exportmicrobit(int mode, const std::string& editortext, const std::string& devicename,
                               std::string& why);
    // The program as a project of the mBot's block editor (interpretor_mblock5.cpp); empty with the reason
    // in why when a slot or variable it names does not exist. Blocks it cannot name go to exportskipped.
    std::string exportmblock5(std::string& why);
    static const std::string mblock5header1, mblock5header2, mblock5footer;
    // A Python program as an Arduino sketch after the vnttoc prelude (interpretor_pythontoc.cpp); empty with
    // the line and reason in why for a syntax error or a statement the sketch could not keep.
    static std::string pythontoc(const std::string& program, eng::Object* host, std::string& why);
    // Names the Python-to-C text declared; empty outside a translation.
    static inline std::vector<std::string> declaredvars;
    // The send's template loaders, resumed once a frame; each reads its files one frame apart and sets its
    // end flag last, also after a file it could not read (named in loaderror).
    struct loadplan {
        target t = target::generic;
        std::string devicename;
        bool pythoneditor = false;
        std::string dir;  // the shipped-data folder
    };
    static inline std::int32_t load1end = 0, load2end = 0;
    static inline std::string loaderror;
    static eng::Routine pleaseload1(loadplan p);
    static eng::Routine pleaseload2(loadplan p);

private:
    enum class callform { regular, value, bvalue, text };
    // Calls f with the compiled form of piS and its slot posvalue of block pos: the VM's own form, compiled
    // again when its program was edited; for another program (a device hook may pass one) a form compiled
    // for the call.
    template <class F>
    auto withslot(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, F f);
    // Compiles the VM's program again when it was edited since the last compile.
    void freshen();
    // The device while its component lives: one handle test, made once per cycle.
    blockdevice* livedevice();
    blockdevice* finddevice();  // looks the device up again and keeps it with its component
    blockdevice* dev();  // the device of the current cycle, else a lookup

    // One evaluator per form, over compiled slots.
    double number(const compiledprogram& cp, _iS& piS, const cslot& s);
    double blocknumber(const compiledprogram& cp, _iS& piS, const cslot& s);  // any other plugged block
    bool boolean(const compiledprogram& cp, _iS& piS, const cslot& s);
    std::string text(const compiledprogram& cp, _iS& piS, const cslot& s, bool onlycheckifstr);
    bool istext(const compiledprogram& cp, _iS& piS, const cslot& s);
    bool blockistext(const compiledprogram& cp, _iS& piS, const cslot& s);  // a plugged block the compile left
    bool textbytext(const compiledprogram& cp, _iS& piS, const cslot& s);   // the test on the slot's text
    // The text of a slot as print blocks show it: a plugged block whose text is empty shows its number.
    std::string printable(const compiledprogram& cp, _iS& piS, const cslot& s);

    // Runs the block-interface program for block pos; false when there is no program to run.
    bool callinterface(const compiledprogram& cp, _iS& piS, std::uint32_t pos, callform form);
    std::string interfacearg(const compiledprogram& cp, _iS& piS, const cslot& s);

    // The cycle's visit of the blocks: each active block runs its step, and the block it names becomes
    // active (a wait's clock, a set-variable's assignment, the device's hooks). t0 is the tick.
    void walk(std::int32_t t0);
    _iSi* record(std::uint32_t i);  // record i, nullptr once a call out removed it
    std::int32_t executeother(std::uint32_t i);  // the blocks of the console, messages, interfaces, devices
    void assign(const cblock& b);  // set-variable b gives the variable it names the value of its slot 3
    void assignvalue(std::size_t var, const cslot& s);  // the value of any slot, tested for text
    void assigntext(std::size_t var, const cslot& s);   // the same when that value is a text
    void activatehooked(std::uint32_t t, std::uint32_t i);  // the device is told that block t became active
    void keytest(std::uint32_t i);
    void compile();  // compiles myiS and counts it
    // Blocks from 64 on share the bits of the first ones: their lines are not learned, and those blocks'
    // lines may be fetched for nothing.
    void see(std::uint32_t i) { seen_ |= std::uint64_t(1) << (i & 63); }
    void touchrecord(std::uint32_t i) {
        if (i < 64) hotrecords_ |= std::uint64_t(1) << i;
    }
    void learnlines();  // the lines of the blocks seen since the last time
    void flushstats();
    // A call out of the VM is about to happen: the records must say what the VM knows.
    void callout() {
        ++callsout_;
        if (ndirty_ != 0 || alldirty_) flushstats();
    }
    void readstats();
    // A send to s; key, when s is the text of a literal of the current form, is that text.
    void sendto(const std::string& data, const std::string& s, const std::string* key);
    // The receivers of the last send while the directory's lists they lie in stand, else none.
    const messagequeue* standingreceivers() const;
    void takekeys();  // lastkeystat from the device's key states as they stand
    std::uint32_t nextactive(std::uint32_t from, std::uint32_t end) const;
    void putstat(std::uint32_t i, std::int32_t v) {
        if (i < code_->count) {
            cblock& b = code_->blocks()[i];
            if (b.stat == b.written) {
                if (ndirty_ < dirtyroom && i <= 0xffff)
                    dirty_[ndirty_++] = std::uint16_t(i);
                else
                    alldirty_ = true;
            }
            b.stat = std::int8_t(v);
            const std::uint64_t bit = std::uint64_t(1) << (i & 63);
            std::uint64_t& w = code_->active()[i >> 6];
            w = v == 2 ? (w | bit) : (w & ~bit);
        } else if (i < myiS._iSis.size()) {
            myiS._iSis[i].stat = v;
        }
    }

    bool toodeep() const;
    static inline std::int64_t inputframe_ = -1;  // frame whose typed characters were taken
    static inline const eng::World* inputworld_ = nullptr;  // and its world
    static void consoleinput(const std::string& typed, blockdevice* dev);

public:
    // The random block's draws. Last: its 2.5 KB of state stood between the fields each cycle reads.
    eng::Random rnd;
};
