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

namespace {

std::string stripquotes(std::string t) {
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

// Removes the last UTF-8 character.
void popcharacter(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

// --- Lifecycle ---------------------------------------------------------------------------------------------

void interpretor::start() { first = 1; }

void interpretor::fixedUpdate() {
    if (myiS.runing == 0 || (myiS.pause != 0 && myiS.step == 0)) return;
    if (first == 1) warmup();
    is_cycle();
    myiS.step = 0;
}

void interpretor::update() {
    if (inputstring) consoleframe(world(), device());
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

void interpretor::stop() {
    vantormain::pleaserefreshpanelobject = 10;
    if (blockdevice* d = device()) d->progmondechange(false);
    myiS.runing = 0;
}

blockdevice* interpretor::device() const { return blockcatalogue::deviceof(&object()); }

blockdevice* interpretor::livedevice() {
    const eng::Handle& h = devref_.handle();
    if (devcache_ && h.world && h.world->resolveComponent(h)) return devcache_;
    devcache_ = device();
    eng::Component* owner = dynamic_cast<eng::Component*>(devcache_);
    if (!owner)
        if (auto* m = dynamic_cast<msystemdevice*>(devcache_)) owner = m->ref.get();
    devref_ = eng::Ref<eng::Component>(owner);
    if (!owner) devcache_ = nullptr;
    return devcache_ ? devcache_ : device();
}

blockdevice* interpretor::dev() { return cycling_ ? cycledevice_ : device(); }

std::int32_t interpretor::tick() const {
    if (!clock_) clock_ = &world().clock();
    return clock_->tickMs();
}

// --- Compiled form -----------------------------------------------------------------------------------------

void interpretor::freshen() {
    // Inside a cycle or an evaluation the form stays as it is: the walk in progress holds its slots. The
    // cycle compiles again between two blocks.
    if (cycling_ || depth_ != 0 || code_.current(myiS)) return;
    code_.build(myiS);
    ++compiles_;
}

// --- Warm-up -----------------------------------------------------------------------------------------------

void interpretor::warmup() {
    blockdevice* d = device();
    IPY = d ? d->runner() : nullptr;
    if (IPY && IPY->hasinterpreter()) IPY->dropinterpreter();
    _pythonprogs.clear();
    for (_iVi& v : myiS._iVis) {
        v.value = 0;
        v.svalue.clear();
        v.isnum = 1;
    }
    myiS.cycletime = 0;
    myiS.cycles = 0;
    code_.build(myiS);
    ++compiles_;
    bool hasinterface = false;
    for (_iSi& b : myiS._iSis) {
        if (blockid::isinterface(b.id)) hasinterface = true;
        b.stat = b.type == zeravura::bt::starter && b.id == blockid::start ? 2 : 0;
        b.lastdebuginfos.clear();
    }
    // One list of the device's interface programs (the first one runs every interface block).
    if (hasinterface && d)
        for (std::string& p : d->interfaceprograms())
            if (!p.empty()) _pythonprogs.push_back(std::move(p));
    first = 0;
}

// --- One cycle ---------------------------------------------------------------------------------------------

void interpretor::is_cycle() {
    if (!code_.current(myiS)) {
        code_.build(myiS);
        ++compiles_;
    }
    const std::int32_t t0 = tick();
    const double now = t0 / 1000.0;
    const std::size_t n = myiS._iSis.size();
    cycledevice_ = livedevice();
    // Set for the walk, whatever way it ends.
    struct mark {
        bool& on;
        explicit mark(bool& b) : on(b) { on = true; }
        ~mark() { on = false; }
    };
    {
        mark cycling(cycling_);
        walk(n, now);
    }
    // Visit statistics: every visit of a cycle shares its tick, so only the first one sees time pass.
    if (n > 0) {
        myiS.step = 0;
        myiS.cycletime = n == 1 ? eng::Clock::tickDiff(t0, lastpfc) / 1000.0 : 0.0;
        lastpfc = t0;
        myiS.cycles += std::uint32_t(n);
    }
    std::int32_t remote = cycledevice_ ? cycledevice_->remotenum() : -1;
    if (remote >= 0 && remote < 8) {
        for (int k = 0; k < 41; ++k)
            lastkeystat[std::size_t(k)] = std::uint8_t(vantormain::remotekeystats[std::size_t(remote * 41 + k)] != 0);
    } else {
        lastkeystat = keystats::keystat;
    }
}

void interpretor::walk(std::size_t n, double now) {
    auto& bl = myiS._iSis;
    // The form matches the list after every block, so its count bounds the walk.
    for (std::uint32_t i = 0; i < n && i < code_.count; ++i) {
        const std::int32_t st = bl[i].stat;
        if (st == 2) {
            execute(i, now);
            // A block's handlers may have edited the program: the next block runs on its new form.
            if (!code_.current(myiS)) {
                code_.build(myiS);
                ++compiles_;
            }
        } else if (st == 0 && code_.blocks[i].keystarter) {
            keytest(i);
        }
    }
}

void interpretor::keytest(std::uint32_t i) {
    std::int32_t key = code_.slot(i, 1).option;
    if (key < 0 || key >= 41) return;
    std::int32_t remote = cycledevice_ ? cycledevice_->remotenum() : -1;
    int cur = (remote >= 0 && remote < 8) ? vantormain::remotekeystats[std::size_t(remote * 41 + key)]
                                          : keystats::keystat[std::size_t(key)];
    int last = lastkeystat[std::size_t(key)];
    bool fire = code_.blocks[i].id == blockid::keypressed ? (cur != 0 && last == 0) : (cur == 0 && last != 0);
    if (fire) myiS._iSis[i].stat = 2;
}

void interpretor::execute(std::uint32_t i, double now) {
    // The control blocks; the form does not change while a block runs. The records may (a hook may add or
    // remove blocks), so they are indexed again after every evaluation.
    const cblock& b = code_.blocks[i];
    auto& bl = myiS._iSis;
    std::int32_t tba = -1;  // the block to activate
    // To finish: the block's `next` becomes active, the block idle. A branch that is empty goes on below
    // the block, as a block without a branch would.
    auto go = [&](std::int32_t to) {
        tba = to;
        if (i < bl.size()) bl[i].stat = 0;
    };
    switch (b.id) {
        case blockid::start:
        case blockid::keypressed:
        case blockid::keyreleased:
        case blockid::setvariable: go(b.next); break;
        case blockid::forever:
            // With a body its `next` is the body; an empty forever stays active (it never ends).
            if (b.next != -1) go(b.next);
            break;
        case blockid::repeatn: {
            const double v = number(code_, myiS, code_.slot(i, 1));
            const std::int32_t count = std::isnan(v) || v >= 2147483648.0 || v < -2147483648.0
                                           ? std::numeric_limits<std::int32_t>::min()
                                           : std::int32_t(v);
            if (i >= bl.size()) return;
            _iSi& r = bl[i];
            if (r.extradata < count) {
                ++r.extradata;
                // An empty body counts one turn per cycle in place.
                if (b.after2 == -1) return;
                go(b.after2);
            } else {
                r.extradata = 0;
                go(b.next);
            }
            break;
        }
        case blockid::wait: {
            const double limit = number(code_, myiS, code_.slot(i, 1));
            if (i >= bl.size()) return;
            const double elapsed = now - bl[i].time;
            if (elapsed > limit) {
                go(b.next);
                bl[i].curtime = 0;
            } else {
                bl[i].curtime = elapsed;
            }
            break;
        }
        case blockid::ifthen: go(boolean(code_, myiS, code_.slot(i, 1)) && b.after2 != -1 ? b.after2 : b.next); break;
        case blockid::ifelse: {
            const std::int32_t to = boolean(code_, myiS, code_.slot(i, 1)) ? b.after2 : b.after3;
            go(to != -1 ? to : b.next);
            break;
        }
        case blockid::waituntil:
            if (boolean(code_, myiS, code_.slot(i, 1))) go(b.next);
            break;
        case blockid::repeatuntil:
            if (boolean(code_, myiS, code_.slot(i, 1)))
                go(b.next);
            else if (b.after2 != -1)
                go(b.after2);
            // False with an empty body: stays active and tests again at the next cycle.
            break;
        default: tba = executeother(i); break;
    }
    if (tba >= 0 && std::size_t(tba) < bl.size()) activate(tba, i, now);
}

std::int32_t interpretor::executeother(std::uint32_t i) {
    const cblock& b = code_.blocks[i];
    auto& bl = myiS._iSis;
    std::int32_t tba = -1;
    auto finish = [&] {
        tba = b.next;
        if (i < bl.size()) bl[i].stat = 0;
    };
    const std::uint32_t id = b.id;
    if (blockid::isinterface(id)) {
        if (callinterface(code_, myiS, i, callform::regular)) {
            auto g = eng::text::parseDouble(blockgvarp()["gotonext"]);
            if (!g || *g != 0) finish();
        }
        return tba;
    }
    switch (id) {
        case blockid::print: {
            finish();
            std::string t = printable(code_, myiS, code_.slot(i, 1));
            if (!t.empty()) blockconsole::cout(stripquotes(t) + "\n");
            break;
        }
        case blockid::openconsole:
            if (blockdevice* d = dev()) d->openminiconsole();
            finish();
            break;
        case blockid::closeconsole:
            if (blockdevice* d = dev()) d->closeminisconsole();
            finish();
            break;
        case blockid::printconsole:
            if (blockdevice* d = dev()) {
                const cslot& s = code_.slot(i, 1);
                std::string t = text(code_, myiS, s, false);
                t = t.empty() ? eng::text::format(number(code_, myiS, s), "0.0000") : stripquotes(t);
                d->printminiconsole(t);
            }
            finish();
            break;
        case blockid::send: {
            std::string data = printable(code_, myiS, code_.slot(i, 1));
            std::string target = text(code_, myiS, code_.slot(i, 3), false);
            sendmsg(data, target);
            finish();
            break;
        }
        default: externcycleevent.invoke(id, myiS, tba, b.next, std::int32_t(i)); break;
    }
    return tba;
}

void interpretor::activate(std::int32_t t, std::uint32_t i, double now) {
    auto& bl = myiS._iSis;
    const std::size_t ut = std::size_t(t);
    bl[ut].stat = 1;
    if (ut < code_.count) {
        const cblock& tb = code_.blocks[ut];
        if (tb.id == blockid::wait) {
            bl[ut].time = now;
            bl[ut].curtime = 0;
        } else if (tb.id == blockid::setvariable) {
            assign(std::uint32_t(t), tb.var);
        } else if (!externcycleeventonactivation.empty()) {
            activatehooked(t, i);
            return;
        }
    }
    // Only t was marked here (the evaluators mark nothing), so only t can be waiting at 1. The list may have
    // changed under a value hook: index it again.
    if (ut < bl.size() && bl[ut].stat == 1) bl[ut].stat = 2;
}

void interpretor::assign(std::uint32_t t, std::int32_t var) {
    auto& vars = myiS._iVis;
    const std::size_t v = std::size_t(var);
    if (var < 0 || v >= vars.size()) return;
    const cslot& s = code_.slot(t, 3);
    if (istext(code_, myiS, s)) return assigntext(v, s);
    const double value = number(code_, myiS, s);
    if (v < vars.size()) {
        vars[v].value = value;
        vars[v].isnum = 1;
    }
}

void interpretor::assigntext(std::size_t v, const cslot& s) {
    std::string value = text(code_, myiS, s, false);
    auto& vars = myiS._iVis;
    if (v < vars.size()) {
        vars[v].svalue = std::move(value);
        vars[v].isnum = 0;
    }
}

void interpretor::activatehooked(std::int32_t t, std::uint32_t i) {
    std::int32_t tba = t;
    externcycleeventonactivation.invoke(code_.blocks[std::size_t(t)].id, myiS, tba, code_.blocks[i].next,
                                        std::int32_t(i));
    // A handler may have marked other blocks itself.
    for (_iSi& b : myiS._iSis)
        if (b.stat == 1) b.stat = 2;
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
