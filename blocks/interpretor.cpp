#include "blocks/interpretor.h"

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
        b.pctexts.clear();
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

blockdevice* interpretor::cacheddevice() {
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

std::int32_t interpretor::tick() const {
    if (!clock_) clock_ = &world().clock();
    return clock_->tickMs();
}

// --- Warm-up -----------------------------------------------------------------------------------------------

std::int32_t interpretor::lastofchain(std::int32_t f) const {
    const auto& bl = myiS._iSis;
    std::int32_t last = f;
    // Bounded walk: a damaged chain that loops back ends after as many steps as there are blocks.
    for (std::size_t n = 0; n <= bl.size(); ++n) {
        std::int32_t a = bl[std::size_t(last)].after;
        if (a < 0 || std::size_t(a) >= bl.size()) break;
        last = a;
    }
    return last;
}

void interpretor::warmup() {
    blockdevice* dev = device();
    IPY = dev ? dev->runner() : nullptr;
    if (IPY && IPY->hasinterpreter()) IPY->dropinterpreter();
    _pythonprogs.clear();
    for (_iVi& v : myiS._iVis) {
        v.value = 0;
        v.svalue.clear();
        v.isnum = 1;
    }
    myiS.cycletime = 0;
    myiS.cycles = 0;
    auto& bl = myiS._iSis;
    const std::int32_t n = std::int32_t(bl.size());
    auto valid = [n](std::int32_t v) { return v >= 0 && v < n; };
    bool hasinterface = false;
    for (_iSi& b : bl) {
        b.varindex.assign(b.values.size(), -1);
        b.isnum.assign(b.values.size(), 0);
        b.pcvalues.assign(b.values.size(), 0.0);
        b.pccvalues.assign(b.values.size(), -1);
        if (b.valuesblock.size() < b.values.size()) b.valuesblock.resize(b.values.size(), -1);
        if (blockid::isinterface(b.id)) hasinterface = true;
        std::int32_t var = -1;
        if (b.id == blockid::setvariable && b.values.size() >= 2)
            for (std::size_t k = 0; k < myiS._iVis.size(); ++k)
                if (eng::text::equalsIgnoreCase(myiS._iVis[k].name, b.values[1])) {
                    var = std::int32_t(k);
                    break;
                }
        b.pctexts.assign(b.values.size(), std::string());
        for (std::size_t p = 0; p < b.values.size(); ++p) {
            b.varindex[p] = var;
            readliteral(b, p);
        }
        std::vector<_iSu> parts = zeravura::parseblockname(b.name);
        for (std::size_t p = 0; p < parts.size() && p < b.values.size(); ++p) {
            if (parts[p].options.empty()) continue;
            std::vector<std::string> opts = parse(parts[p].options, ';');
            for (std::size_t o = 0; o < opts.size(); ++o)
                if (eng::text::equalsIgnoreCase(opts[o], b.values[p])) b.pccvalues[p] = std::int32_t(o);
        }
        b.stat = 0;
        b.next = -1;
        b.lastdebuginfos.clear();
    }
    // One list of the device's interface programs (the first one runs every interface block).
    if (hasinterface && dev)
        for (std::string& p : dev->interfaceprograms())
            if (!p.empty()) _pythonprogs.push_back(std::move(p));
    for (_iSi& b : bl) {
        b.next = valid(b.after) ? b.after : -1;
        if (b.type == zeravura::bt::starter && b.id == blockid::start) b.stat = 2;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        _iSi& b = bl[std::size_t(i)];
        if (b.type == zeravura::bt::forever && valid(b.after2)) {
            bl[std::size_t(lastofchain(b.after2))].next = i;
            b.next = b.after2;
        } else if (b.type == zeravura::bt::loop && valid(b.after2)) {
            bl[std::size_t(lastofchain(b.after2))].next = i;
        }
        // An empty loop keeps its `next` below it: it waits on its condition or counts in place and then
        // goes on, instead of re-activating itself for ever.
    }
    for (int pass = 0; pass < 100; ++pass) {
        int unresolved = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const _iSi& b = bl[std::size_t(i)];
            auto settle = [&](std::int32_t branch) {
                if (!valid(branch)) return;
                bl[std::size_t(lastofchain(branch))].next = bl[std::size_t(i)].next;
                if (bl[std::size_t(i)].next == -1) ++unresolved;
            };
            if (b.type == zeravura::bt::ifelse) {
                settle(b.after2);
                settle(bl[std::size_t(i)].after3);
            } else if (b.type == zeravura::bt::If) {
                settle(b.after2);
            }
        }
        if (unresolved == 0) break;
    }
    for (_iSi& b : bl)
        if (b.type == zeravura::bt::forever) b.next = valid(b.after2) ? b.after2 : -1;
    first = 0;
}

// --- One cycle ---------------------------------------------------------------------------------------------

void interpretor::is_cycle() {
    const std::int32_t t0 = tick();
    const double now = t0 / 1000.0;
    auto& bl = myiS._iSis;
    const std::int32_t n = std::int32_t(bl.size());
    // The device found last, while its component lives; else a new lookup.
    const eng::Handle& dh = devref_.handle();
    cycledevice_ = devcache_ && dh.world && dh.world->resolveComponent(dh) ? devcache_ : cacheddevice();
    // Only an executed block can change the list (its handlers may): it is looked at again after one.
    _iSi* base = bl.data();
    _iSi* end = base + std::min(std::size_t(n), bl.size());
    for (_iSi* b = base; b < end; ++b) {
        if (b->stat == 2) {
            const std::ptrdiff_t i = b - base;
            execute(std::int32_t(i), now);
            base = bl.data();
            end = base + std::min(std::size_t(n), bl.size());
            b = base + i;
        } else if (b->stat == 0 && (b->id == blockid::keypressed || b->id == blockid::keyreleased)) {
            keytest(std::int32_t(b - base));
        }
    }
    // Visit statistics: every visit of a cycle shares its tick, so only the first one sees time pass.
    if (n > 0) {
        myiS.step = 0;
        myiS.cycletime = n == 1 ? eng::Clock::tickDiff(t0, lastpfc) / 1000.0 : 0.0;
        lastpfc = t0;
        myiS.cycles += std::uint32_t(n);
    }
    blockdevice* dev = cycledevice_;
    std::int32_t remote = dev ? dev->remotenum() : -1;
    if (remote >= 0 && remote < 8) {
        for (int k = 0; k < 41; ++k)
            lastkeystat[std::size_t(k)] = std::uint8_t(vantormain::remotekeystats[std::size_t(remote * 41 + k)] != 0);
    } else {
        lastkeystat = keystats::keystat;
    }
}

void interpretor::keytest(std::int32_t i) {
    _iSi& b = myiS._iSis[std::size_t(i)];
    std::int32_t key = b.pccvalues.size() > 1 ? b.pccvalues[1] : -1;
    if (key < 0 || key >= 41) return;
    blockdevice* dev = cycledevice_;
    std::int32_t remote = dev ? dev->remotenum() : -1;
    int cur = (remote >= 0 && remote < 8) ? vantormain::remotekeystats[std::size_t(remote * 41 + key)]
                                          : keystats::keystat[std::size_t(key)];
    int last = lastkeystat[std::size_t(key)];
    bool fire = b.id == blockid::keypressed ? (cur != 0 && last == 0) : (cur == 0 && last != 0);
    if (fire) b.stat = 2;
}

inline void interpretor::execute(std::int32_t i, double now) {
    std::int32_t tba = -1;  // the block to activate
    {
        _iSi& b = myiS._iSis[std::size_t(i)];
        const std::uint32_t id = b.id;
        const std::int32_t next = b.next;
        // The control blocks and the blocks whose work is done at activation: no evaluator runs before
        // their record is changed, so the reference stays good.
        switch (id) {
            case blockid::start:
            case blockid::keypressed:
            case blockid::keyreleased:
            case blockid::setvariable:
                tba = next;
                b.stat = 0;
                break;
            case blockid::forever:
                // With a body its `next` is the body; an empty forever stays active (it never ends).
                if (next == -1) return;
                tba = next;
                b.stat = 0;
                break;
            case blockid::repeatn: {
                double v = 0;
                if (!plainnumber(myiS, std::uint32_t(i), 1, false, v)) v = valueof(myiS, std::uint32_t(i), 1);
                std::int32_t c;
                if (std::isnan(v) || v >= 2147483648.0 || v < -2147483648.0)
                    c = std::numeric_limits<std::int32_t>::min();
                else
                    c = std::int32_t(v);
                // The evaluator may have run a device hook that changed the list.
                _iSi& r = myiS._iSis[std::size_t(i)];
                if (r.extradata < c) {
                    ++r.extradata;
                    // An empty body counts one turn per cycle in place.
                    if (r.after2 == -1) return;
                    tba = r.after2;
                } else {
                    r.extradata = 0;
                    // A branch that is empty goes on below the block, as a block without a branch would.
                    tba = next;
                }
                r.stat = 0;
                break;
            }
            default: tba = executeother(i, now); break;
        }
    }
    if (tba >= 0 && std::size_t(tba) < myiS._iSis.size()) activate(tba, i, now);
}

std::int32_t interpretor::executeother(std::int32_t i, double now) {
    std::int32_t tobeactivated = -1;
    auto& bl = myiS._iSis;
    const std::uint32_t id = bl[std::size_t(i)].id;
    const std::int32_t next = bl[std::size_t(i)].next;
    auto finish = [&] {
        if (next != -1) tobeactivated = next;
        bl[std::size_t(i)].stat = 0;
    };
    // A branch that is empty goes on below the block, as a block without a branch would.
    auto branch = [&](std::int32_t b) {
        tobeactivated = b != -1 ? b : next;
        bl[std::size_t(i)].stat = 0;
    };
    const std::uint32_t ui = std::uint32_t(i);
    if (blockid::isinterface(id)) {
        if (callinterface(myiS, ui, callform::regular)) {
            auto g = eng::text::parseDouble(blockgvarp()["gotonext"]);
            if (!g || *g != 0) finish();
        }
    } else
        switch (id) {
            case blockid::print: {
                finish();
                std::string t = printable(myiS, ui, 1);
                if (!t.empty()) blockconsole::cout(stripquotes(t) + "\n");
                break;
            }
            case blockid::wait: {
                double elapsed = now - bl[std::size_t(i)].time;
                if (elapsed > computevalue(myiS, ui, 1)) {
                    finish();
                    bl[std::size_t(i)].curtime = 0;
                } else {
                    bl[std::size_t(i)].curtime = elapsed;
                }
                break;
            }
            case blockid::ifthen:
                if (computebvalue(myiS, ui, 1))
                    branch(bl[std::size_t(i)].after2);
                else
                    branch(-1);
                break;
            case blockid::ifelse: {
                bool c = computebvalue(myiS, ui, 1);
                branch(c ? bl[std::size_t(i)].after2 : bl[std::size_t(i)].after3);
                break;
            }
            case blockid::waituntil:
                if (computebvalue(myiS, ui, 1)) finish();
                break;
            case blockid::repeatuntil: {
                bool c = computebvalue(myiS, ui, 1);
                std::int32_t body = bl[std::size_t(i)].after2;
                if (c)
                    branch(-1);
                else if (body != -1)
                    branch(body);
                // False with an empty body: stays active and tests again at the next cycle.
                break;
            }
            case blockid::openconsole:
                if (blockdevice* d = device()) d->openminiconsole();
                finish();
                break;
            case blockid::closeconsole:
                if (blockdevice* d = device()) d->closeminisconsole();
                finish();
                break;
            case blockid::printconsole:
                if (blockdevice* d = device()) {
                    std::string t = computestrvalue(myiS, ui, 1, 0);
                    if (t.empty())
                        t = eng::text::format(computevalue(myiS, ui, 1), "0.0000");
                    else
                        t = stripquotes(t);
                    d->printminiconsole(t);
                }
                finish();
                break;
            case blockid::send: {
                std::string data = printable(myiS, ui, 1);
                std::string target = computestrvalue(myiS, ui, 3, 0);
                sendmsg(data, target);
                finish();
                break;
            }
            default: externcycleevent.invoke(id, myiS, tobeactivated, next, i); break;
        }
    return tobeactivated;
}

inline void interpretor::activate(std::int32_t t, std::int32_t i, double now) {
    auto& bl = myiS._iSis;
    _iSi& tb = bl[std::size_t(t)];
    tb.stat = 1;
    const std::uint32_t id = tb.id;
    if (id == blockid::wait) {
        tb.time = now;
        tb.curtime = 0;
    } else if (id == blockid::setvariable) {
        std::int32_t var = tb.varindex.size() > 1 ? tb.varindex[1] : -1;
        if (var >= 0 && std::size_t(var) < myiS._iVis.size()) {
            double v = 0;
            if (plainnumber(myiS, std::uint32_t(t), 3, true, v)) {
                myiS._iVis[std::size_t(var)].value = v;
                myiS._iVis[std::size_t(var)].isnum = 1;
            } else {
                assignslot(t, var);
            }
        }
    } else if (!externcycleeventonactivation.empty()) {
        activatehooked(t, i, id);
        return;
    }
    // Only t was marked here (the slot evaluators mark nothing), so only t can be waiting at 1. The list
    // may have changed under a value hook: index it again.
    if (std::size_t(t) < bl.size() && bl[std::size_t(t)].stat == 1) bl[std::size_t(t)].stat = 2;
}

void interpretor::activatehooked(std::int32_t t, std::int32_t i, std::uint32_t id) {
    std::int32_t tba = t;
    std::int32_t next = myiS._iSis[std::size_t(i)].next;
    externcycleeventonactivation.invoke(id, myiS, tba, next, i);
    // A handler may have marked other blocks itself.
    for (_iSi& b : myiS._iSis)
        if (b.stat == 1) b.stat = 2;
}

void interpretor::assignslot(std::int32_t t, std::int32_t var) {
    const std::uint32_t ut = std::uint32_t(t);
    if (isvaluestring(myiS, ut, 3)) {
        std::string s = computestrvalue(myiS, ut, 3, 0);
        myiS._iVis[std::size_t(var)].svalue = std::move(s);
        myiS._iVis[std::size_t(var)].isnum = 0;
    } else {
        double v = computevalue(myiS, ut, 3);
        myiS._iVis[std::size_t(var)].value = v;
        myiS._iVis[std::size_t(var)].isnum = 1;
    }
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
            return vars[std::size_t(v)].isnum == 1 ? eng::text::general(vars[std::size_t(v)].value) : vars[std::size_t(v)].svalue;
        }
        default: {
            std::string r;
            externdebuginfosevent.invoke(b.id, blocks, std::uint32_t(pos), r);
            return r;
        }
    }
}
