/*
 * Controls the life of a device's block program and the console input that Python programs wait
 * for. run() empties the lists of the last run and marks a warm-up as pending; the next physics
 * step then performs warmup() before its first cycle, and stop() only clears the running flag. The
 * awaited input is static, so all block VMs share it, and one pass per frame feeds it. The warm-up
 * resets variables and block states, compiles, and only then reads the states into the compiled
 * form.
 */
#include "blocks/interpretor.h"

#include "engine/core/reflect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "blocks/blockcatalogue.h"
#include "blocks/devicelink.h"
#include "core/keystats.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#ifdef VANTOR_HAS_PYTHON
#include "python/ipython.h"
#endif

namespace {

#ifdef VANTOR_HAS_PYTHON
// A Python program awaiting console input takes the typed characters through the VM's console pass.
[[maybe_unused]] const bool runnerconsoleset = [] {
    ipython::consoleframe = [](eng::World& w, eng::Object& o) {
        interpretor::consoleframe(w, blockcatalogue::deviceof(&o));
    };
    return true;
}();
#endif

// Removes the last UTF-8 character.
void popcharacter(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        // UTF-8 continuation bytes have the form 10xxxxxx, so popping goes on until another kind
        // of byte is removed. For "é" (C3 A9), A9 gives 0x80 and the loop continues; C3 gives 0xC0
        // and ends it.
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

// --- Lifecycle ---------------------------------------------------------------------------------------------

void interpretor::start() { first = 1; }

void interpretor::fixedUpdate() {
    // A nonzero step lets a paused program through for one cycle; it is cleared after that cycle,
    // so the next physics step stops here again.
    if (myiS.runing == 0 || (myiS.pause != 0 && myiS.step == 0)) return;
    if (first == 1) warmup();
    is_cycle();
    myiS.step = 0;
}

void interpretor::update() {
    if (inputstring)
        consoleframe(world(), device());
    else
        setUpdating(false);  // back when a program claims the console input (it wakes the world's updaters)
}

void interpretor::consoleframe(eng::World& w, blockdevice* fallback) {
    if (!inputstring) return;
    eng::Object* owner = inputowner.get();
    if (owner && &owner->world() != &w) return;  // another world's keys are not this input's
    // Typed characters belong to one console input: the first pass of the frame takes them, the others
    // would append every character once more.
    std::int64_t frame = w.clock().frameCount();
    if (inputframe_ == frame && inputworld_ == &w) return;
    inputframe_ = frame;
    inputworld_ = &w;
    std::string typed;
    if (typedcharacters)
        typed = typedcharacters();
    else if (eng::Input* in = w.findService<eng::Input>())
        typed = in->inputString();
    blockdevice* dev = owner ? blockcatalogue::deviceof(owner) : fallback;
    consoleinput(typed, dev);
}

void interpretor::consoleinput(const std::string& typed) { consoleinput(typed, device()); }

void interpretor::consoleinput(const std::string& typed, blockdevice* dev) {
    if (!inputstring) return;
    for (char c : typed) {
        if (c == '\n' || c == '\r') {
            // Enter completes the input: the line is shown once more without the "_" cursor, ebi
            // is set, and characters after Enter in the same batch are not taken.
            ebi = true;
            blockconsole::changelastline(*inputstring);
            blockconsole::cout("\n");
            if (dev) {
                dev->changelastlineminiconsole(*inputstring);
                dev->printminiconsole("\n");
            }
            return;
        }
        if (c == '\b')
            popcharacter(*inputstring);
        else
            inputstring->push_back(c);
        // Show the text once a whole character is there.
        if (c == '\b' || (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            blockconsole::changelastline(*inputstring + "_");
            if (dev) dev->changelastlineminiconsole(*inputstring + "_");
        }
    }
}

void interpretor::run() {
    // The flag is kept with the program, so the options are fixed at its first run and not again
    // at later ones.
    if (myiS.optionlangfixed == 0) {
        blockcatalogue::iS_fixoptions(myiS, &object());
        myiS.optionlangfixed = 1;
    }
    vantormain::pleaserefreshpanelobject = 10;
    for (_iSi& b : myiS._iSis) {
        b.pcvalues.clear();
        b.isnum.clear();
        b.pccvalues.clear();
        b.varindex.clear();
    }
    first = 1;
    myiS.runing = 1;
    if (blockdevice* d = device()) d->progmondechange(true);
}

void interpretor::is_clearprog() {
    myiS._iSis.clear();
    myiS._iVis.clear();
    // Moves the edit count, without which the compiled form would still pass as current for the
    // emptied lists.
    myiS.edited();
}

void interpretor::stop() {
    vantormain::pleaserefreshpanelobject = 10;
    if (blockdevice* d = device()) d->progmondechange(false);
    myiS.runing = 0;
}

blockdevice* interpretor::device() const { return blockcatalogue::deviceof(&object()); }

// During a cycle the device found for that cycle is used again, which saves a lookup per call.
blockdevice* interpretor::dev() { return cycling_ ? cycledevice_ : device(); }

// --- Compiled form -----------------------------------------------------------------------------------------

void interpretor::freshen() {
    // Inside a cycle or an evaluation the form stays as it is: the walk in progress holds its slots. The
    // cycle compiles again between two blocks.
    if (cycling_ || depth_ != 0 || (code_ && code_->current(myiS))) return;
    compile();
}

// --- Warm-up -----------------------------------------------------------------------------------------------

void interpretor::warmup() {
    blockdevice* d = device();
    IPY = d ? d->runner() : nullptr;
    // An interpreter left from an earlier run is dropped before the new run begins.
    if (IPY && IPY->hasinterpreter()) IPY->dropinterpreter();
    _pythonprogs.clear();
    for (_iVi& v : myiS._iVis) {
        v.value = 0;
        v.svalue.clear();
        // Every variable starts as the number 0 with no text, whatever the last run left in it.
        v.isnum = 1;
    }
    myiS.cycletime = 0;
    myiS.cycles = 0;
    compile();
    bool hasinterface = false;
    for (_iSi& b : myiS._iSis) {
        if (blockid::isinterface(b.id)) hasinterface = true;
        // 2 is the active state: only start blocks begin active, and other starters wait at 0 like
        // ordinary blocks.
        b.stat = b.type == zeravura::bt::starter && b.id == blockid::start ? 2 : 0;
        b.lastdebuginfos.clear();
    }
    // The compiled blocks carry their own copy of the state, so this has to follow the loop that
    // sets the records.
    readstats();
    // One list of the device's interface programs (the first one runs every interface block).
    if (hasinterface && d)
        for (std::string& p : d->interfaceprograms())
            if (!p.empty()) _pythonprogs.push_back(std::move(p));
    first = 0;
}

std::string interpretor::is_getdebuginfo(std::vector<_iSi>& blocks, std::vector<_iVi>& vars, std::int32_t pos) {
    if (pos < 0 || std::size_t(pos) >= blocks.size()) return {};
    const _iSi& b = blocks[std::size_t(pos)];
    switch (b.id) {
        case blockid::wait:
            if (b.stat != 0) return eng::text::format(b.curtime, "###0.00") + " s";
            return {};
        case blockid::repeatn: return std::to_string(b.extradata);
        case blockid::setvariable: {
            // The compile fills varindex; before that, or after run() has cleared it, the list is
            // too short and the result is an empty text.
            std::int32_t v = b.varindex.size() > 1 ? b.varindex[1] : -1;
            if (v < 0 || std::size_t(v) >= vars.size()) return {};
            const _iVi& var = vars[std::size_t(v)];
            return var.isnum == 1 ? eng::text::general(var.value) : var.svalue;
        }
        default: {
            std::string r;
            externdebuginfosevent.invoke(b.id, blocks, std::uint32_t(pos), r);
            return r;
        }
    }
}

const eng::reflect::Type* interpretor::reflectType() const {
    namespace r = eng::reflect;
    static const r::Type* t =
        &r::define<interpretor>("interpretor", r::Kind::Component).base<eng::Component>().component().type();
    return t;
}
