// The cycle, the activation rules and the slot evaluators of the block VM. The cycle is one loop over the
// compiled blocks: an active block runs its step and the block it names starts in the same pass, and every
// value comes from one evaluator per kind (number, boolean, text) over compiled slots. Only the run state
// (`stat`, timers, counters, variables) is read from and written to the records.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <span>

#include "blocks/devicelink.h"
#include "blocks/interpretor.h"
#include "core/keystats.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace {
// Nesting guard of the evaluators: a damaged program may plug blocks into each other in a cycle. The depth
// bounds one chain of plugs; the count of blocks entered bounds a whole evaluation, since a cycle through
// both operands of a sum doubles its walk at every level.
struct depthguard {
    int& depth;
    int& entered;
    depthguard(int& d, int& e) : depth(d), entered(e) {
        if (depth++ == 0) entered = 0;
        ++entered;
    }
    ~depthguard() { --depth; }
};

// Runs the post-order steps of a slot's arithmetic. Nothing in plain arithmetic has an effect, so this
// gives what the walk of its blocks gives (a zero divisor gives 0 here too). A variable the list does not
// hold reads 0.
double leafvalue(const cop& op, std::span<const _iVi> vars, const double* constants) {
    if (op.src == cop::from::constant) return constants[op.arg];
    return op.arg < vars.size() ? vars[op.arg].value : 0;
}
double stackarithmetic(const cop* op, std::uint32_t length, std::span<const _iVi> vars, const double* constants) {
    double stack[compiledprogram::maxcode];
    std::size_t top = 0;
    for (const cop* end = op + length; op != end; ++op) {
        const double v = op->src == cop::from::stack ? stack[--top] : leafvalue(*op, vars, constants);
        switch (op->k) {
            case cop::kind::push: stack[top++] = v; break;
            case cop::kind::add: stack[top - 1] += v; break;
            case cop::kind::sub: stack[top - 1] -= v; break;
            case cop::kind::mul: stack[top - 1] *= v; break;
            case cop::kind::div: stack[top - 1] = v == 0 ? 0 : stack[top - 1] / v; break;
        }
    }
    return stack[0];
}

inline double arithmetic(const compiledprogram& cp, const cslot& s, std::span<const _iVi> vars) {
    const cop* op = cp.code(s);
    const double* constants = cp.constants();
    // One operation on two leaves ("x + 1"), the commonest sum, without the stack.
    if (s.codelength == 2 && op[0].src != cop::from::stack && op[1].src != cop::from::stack) {
        const double a = leafvalue(op[0], vars, constants), b = leafvalue(op[1], vars, constants);
        switch (op[1].k) {
            case cop::kind::add: return a + b;
            case cop::kind::sub: return a - b;
            case cop::kind::mul: return a * b;
            case cop::kind::div: return b == 0 ? 0 : a / b;
            case cop::kind::push: break;
        }
    }
    return stackarithmetic(op, s.codelength, vars, constants);
}

// Variable var holds a finite number: plugged into one of its holder's parts, it is no text.
bool holdsnumber(std::span<const _iVi> vars, std::int32_t var) {
    if (std::size_t(var) >= vars.size()) return false;
    const _iVi& v = vars[std::size_t(var)];
    return v.isnum == 1 && std::isfinite(v.value);
}

// The commonest value of a set-variable, plain arithmetic whose variables all hold numbers, given to
// variable v (in range) without the evaluators' dispatch; false when s is not such a value. It reads
// variables only and calls nothing out of the VM.
bool plainvalue(const compiledprogram& cp, const cslot& s, std::span<_iVi> vars, std::size_t v) {
    if (!s.plain) return false;
    const compiledprogram::leafvar* leaf = cp.leaves(s);
    for (const auto* end = leaf + s.leafcount; leaf != end; ++leaf)
        if (!holdsnumber(vars, leaf->var)) return false;
    vars[v].value = arithmetic(cp, s, vars);
    vars[v].isnum = 1;
    return true;
}

std::string numtext(double v) { return eng::text::general(v); }

std::string stripquotes(std::string t) {
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

// Set for a walk, whatever way it ends.
struct mark {
    bool& on;
    explicit mark(bool& b) : on(b) { on = true; }
    ~mark() { on = false; }
};
}  // namespace

bool interpretor::toodeep() const { return depth_ > maxdepth || entered_ > maxentered; }

// --- One cycle ---------------------------------------------------------------------------------------------

// Counts the components a world destroyed: a device found while the count stood still is alive.
class componentdeaths : public eng::Service {
public:
    explicit componentdeaths(eng::World&) {}
    void componentDestroyed(eng::Component&) override { ++count; }
    std::uint64_t count = 0;
};

inline blockdevice* interpretor::livedevice() {
    if (devcache_ && deaths_->count == devdeaths_) return devcache_;
    return finddevice();
}

blockdevice* interpretor::finddevice() {
    if (!deaths_) deaths_ = &world().service<componentdeaths>();
    devdeaths_ = deaths_->count;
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

void interpretor::compile() {
    flushstats();  // the run state goes with the old form
    const bool hadkeys = code_ && code_->keystarters;
    const bool edit = code_ != nullptr;
    code_ = compiledprogram::make(myiS);
    ++compiles_;
    seen_ = learned_ = hotlines_ = hotrecords_ = 0;
    receiverskey_ = nullptr;  // it named a text of the old form
    // The key states are kept only while there are key starters: a first one brought by an edit compares
    // with the keys as they stand now.
    if (edit && !hadkeys && code_->keystarters) takekeys();
    readstats();
}

void interpretor::readstats() {
    flushstats();
    if (!code_) return;
    auto& bl = myiS._iSis;
    std::span<std::uint64_t> active = code_->active();
    std::fill(active.begin(), active.end(), 0);
    std::span<cblock> blocks = code_->blocks();
    for (std::uint32_t i = 0; i < blocks.size(); ++i) {
        cblock& b = blocks[i];
        if (i < bl.size()) b.stat = cblock::narrow(bl[i].stat);
        b.written = b.stat;
        if (b.stat == 2) active[i >> 6] |= std::uint64_t(1) << (i & 63);
    }
}

void interpretor::takekeys() {
    blockdevice* d = cycling_ ? cycledevice_ : device();
    std::int32_t remote = d ? d->remotenum() : -1;
    if (remote >= 0 && remote < 8) {
        for (int k = 0; k < 41; ++k)
            lastkeystat[std::size_t(k)] = std::uint8_t(vantormain::remotekeystats[std::size_t(remote * 41 + k)] != 0);
    } else {
        lastkeystat = keystats::keystat;
    }
}

// The first active block at from or after it, end when there is none before end.
std::uint32_t interpretor::nextactive(std::uint32_t from, std::uint32_t end) const {
    const std::span<const std::uint64_t> active = code_->active();
    std::size_t w = from >> 6;
    if (w >= active.size()) return end;
    std::uint64_t bits = active[w] & (~std::uint64_t(0) << (from & 63));
    while (bits == 0) {
        if (++w >= active.size()) return end;
        bits = active[w];
    }
    return std::min(end, std::uint32_t(w * 64 + std::size_t(std::countr_zero(bits))));
}

void interpretor::flushstats() {
    if (!code_) return;
    auto& bl = myiS._iSis;
    const std::span<cblock> blocks = code_->blocks();
    auto put = [&](std::uint32_t i) {
        if (i >= blocks.size()) return;
        cblock& b = blocks[i];
        if (b.stat == b.written) return;
        if (i < bl.size()) bl[i].stat = b.stat;
        touchrecord(i);
        b.written = b.stat;
    };
    if (alldirty_)
        for (std::uint32_t i = 0; i < blocks.size(); ++i) put(i);
    else
        for (std::uint32_t k = 0; k < ndirty_; ++k) put(dirty_[k]);
    ndirty_ = 0;
    alldirty_ = false;
}

void interpretor::is_cycle() {
    if (!code_ || !code_->current(myiS)) compile();
    const std::int32_t t0 = tick();
    const std::uint32_t n = code_->count;  // the form is the list as it stands
    cycledevice_ = livedevice();
    {
        mark cycling(cycling_);
        walk(t0);
    }
    if (ndirty_ != 0 || alldirty_) flushstats();
    // Visit statistics: every visit of a cycle shares its tick, so only the first one sees time pass.
    if (n > 0) {
        myiS.step = 0;
        myiS.cycletime = n == 1 ? eng::Clock::tickDiff(t0, lastpfc) / 1000.0 : 0.0;
        lastpfc = t0;
        myiS.cycles += n;
    }
    if (code_->keystarters) takekeys();
    if (seen_ != learned_) learnlines();
}

void interpretor::learnlines() {
    for (std::uint64_t m = seen_ & ~learned_; m != 0; m &= m - 1) {
        const std::uint32_t i = std::uint32_t(__builtin_ctzll(m));
        if (i < code_->count) hotlines_ |= code_->lines(code_->blocks()[i]);
    }
    learned_ = seen_;
}

void interpretor::prefetchFixed(ahead stage) const {
    if (!code_ || myiS.runing == 0) return;
    if (stage == ahead::near) {
        // Where the cycle's send writes, and the incoming lists it reads (a send to itself reads those).
        const messagequeue* q = standingreceivers();
        if (q && q->device) {  // a target naming no device has an entry without lists
            __builtin_prefetch(q->datas->data() + q->datas->size());
            __builtin_prefetch(q->froms->data() + q->froms->size());
        }
        return;
    }
    code_->prefetch(hotlines_);
    const std::size_t records = myiS._iSis.size();
    for (std::uint64_t m = hotrecords_; m != 0; m &= m - 1) {
        const std::size_t i = std::size_t(__builtin_ctzll(m));
        if (i >= records) break;
        const char* r = reinterpret_cast<const char*>(&myiS._iSis[i]);
        __builtin_prefetch(r);
        __builtin_prefetch(r + offsetof(_iSi, extradata));
    }
    const std::size_t vars = std::min<std::size_t>(myiS._iVis.size(), 8);
    for (std::size_t v = 0; v < vars; ++v) __builtin_prefetch(&myiS._iVis[v].value);
    if (devcache_ && deaths_->count == devdeaths_) {
        // The device's name and incoming lists.
        const char* d = reinterpret_cast<const char*>(devcache_);
        __builtin_prefetch(d);
        __builtin_prefetch(d + 64);
    }
    if (const messagequeue* q = standingreceivers()) {
        __builtin_prefetch(q);
        if (!q->device) return;
        __builtin_prefetch(q->datas);
        __builtin_prefetch(q->froms);
    }
}

// Record i of the program. Between two calls out of the VM the list is the one the form was compiled from,
// so every compiled index names a record; after a call out it is checked until the next block.
_iSi* interpretor::record(std::uint32_t i) {
    auto& bl = myiS._iSis;
    touchrecord(i);
    if (callsout_ == checkedcalls_) return &bl[i];
    return i < bl.size() ? &bl[i] : nullptr;
}

void interpretor::walk(std::int32_t t0) {
    checkedcalls_ = callsout_;
    // A literal operand is read in place; the evaluator is called for anything else.
    auto argument = [&](const cblock& b) {
        const cslot& s = code_->slot(b, 1);
        return s.k == cslot::kind::literal ? s.num : number(*code_, myiS, s);
    };
    // A finished block goes idle and names the block that goes on.
    auto finish = [&](std::uint32_t i, std::int32_t to) {
        putstat(i, 0);
        return to;
    };
    // Block i runs: it names the block to activate (-1 none). A branch that is empty goes on below the
    // block, as a block without a branch would.
    auto step = [&](std::uint32_t i, const cblock& b) -> std::int32_t {
        using k = cblock::step;
        switch (b.run) {
            case k::next: return finish(i, b.next);
            case k::forever:
                // With a body its `next` is the body; an empty forever stays active (it never ends).
                return b.next != -1 ? finish(i, b.next) : -1;
            case k::repeat: {
                const std::int32_t count = b.fixedtimes ? b.times : repeatcount(argument(b));
                _iSi* r = record(i);
                if (!r) return -1;
                if (r->extradata < count) {
                    ++r->extradata;
                    // An empty body counts one turn per cycle in place.
                    return b.after2 == -1 ? -1 : finish(i, b.after2);
                }
                r->extradata = 0;
                return finish(i, b.next);
            }
            case k::wait: {
                const double limit = argument(b);
                _iSi* r = record(i);
                if (!r) return -1;
                const double elapsed = t0 / 1000.0 - r->time;
                if (elapsed <= limit) {
                    r->curtime = elapsed;
                    return -1;
                }
                r->curtime = 0;
                return finish(i, b.next);
            }
            case k::ifthen:
                return finish(i, boolean(*code_, myiS, code_->slot(b, 1)) && b.after2 != -1 ? b.after2 : b.next);
            case k::ifelse: {
                const std::int32_t to = boolean(*code_, myiS, code_->slot(b, 1)) ? b.after2 : b.after3;
                return finish(i, to != -1 ? to : b.next);
            }
            case k::waituntil: return boolean(*code_, myiS, code_->slot(b, 1)) ? finish(i, b.next) : -1;
            case k::repeatuntil:
                if (boolean(*code_, myiS, code_->slot(b, 1))) return finish(i, b.next);
                // False with an empty body: stays active and tests again at the next cycle.
                return b.after2 != -1 ? finish(i, b.after2) : -1;
            case k::other: break;
        }
        return executeother(i);
    };
    // Block t becomes active, named by block i: it is marked 1 while its start runs something outside the
    // walk, then 2.
    auto start = [&](std::uint32_t t, std::uint32_t i) {
        see(t);
        _iSi& r = myiS._iSis[t];
        if (t >= code_->count) {  // added during this cycle by a call out
            r.stat = 2;
            return;
        }
        const cblock& tb = code_->blocks()[t];
        switch (tb.starts) {
            case cblock::onstart::wait:
                touchrecord(t);
                r.time = t0 / 1000.0;
                r.curtime = 0;
                putstat(t, 2);
                return;
            case cblock::onstart::plain:
                if (!externcycleeventonactivation.empty()) {
                    putstat(t, 1);
                    return activatehooked(t, i);
                }
                putstat(t, 2);
                return;
            case cblock::onstart::assign:
                putstat(t, 1);
                assign(tb);
                // Only t was marked here (the evaluators mark nothing). The list, or t's state, may have
                // changed under a value hook.
                if (callsout_ == checkedcalls_) return putstat(t, 2);
                flushstats();
                if (_iSi* a = record(t); a && a->stat == 1) putstat(t, 2);
                return;
        }
    };
    // The form matches the list at every block (a call out that edited the program is followed by a
    // compile), so its count bounds the walk; blocks added during the cycle wait for the next one.
    const std::uint32_t n = code_->count;
    bool keys = code_->keystarters;
    for (std::uint32_t i = 0, end = n; i < end; ++i) {
        // Without key starters only the active blocks do anything.
        if (!keys && (i = nextactive(i, end)) >= end) break;
        const cblock& b = code_->blocks()[i];
        const std::int32_t st = b.stat;
        if (st == 2) {
            see(i);
            const std::int32_t t = step(i, b);
            if (t >= 0 && (callsout_ == checkedcalls_ ? std::uint32_t(t) < code_->count
                                                       : std::size_t(t) < myiS._iSis.size()))
                start(std::uint32_t(t), i);
            // A block's handlers may have edited the program: the next block runs on its new form.
            if (callsout_ != checkedcalls_) {
                if (!code_->current(myiS)) {
                    compile();
                    end = std::min(n, code_->count);
                    keys = code_->keystarters;
                } else {
                    readstats();
                }
                checkedcalls_ = callsout_;
            }
        } else if (st == 0 && keys && b.keystarter) {
            keytest(i);
        }
    }
}

inline void interpretor::assign(const cblock& b) {
    const std::size_t v = std::size_t(b.var);  // -1 (no variable of that name) is out of range too
    if (v >= myiS._iVis.size()) return;
    const cslot& s = code_->slot(b, 3);
    if (!plainvalue(*code_, s, myiS._iVis, v)) assignvalue(v, s);
}
void interpretor::assignvalue(std::size_t v, const cslot& s) {
    if (istext(*code_, myiS, s)) return assigntext(v, s);
    const double value = number(*code_, myiS, s);
    // A text test or a value may have called out of the VM.
    if (v < myiS._iVis.size()) {
        _iVi& x = myiS._iVis[v];
        x.value = value;
        x.isnum = 1;
    }
}
void interpretor::assigntext(std::size_t v, const cslot& s) {
    std::string value = text(*code_, myiS, s, false);
    auto& vars = myiS._iVis;
    if (v < vars.size()) {
        vars[v].svalue = std::move(value);
        vars[v].isnum = 0;
    }
}
void interpretor::activatehooked(std::uint32_t t, std::uint32_t i) {
    callout();
    std::int32_t tba = t;
    externcycleeventonactivation.invoke(code_->blocks()[t].id, myiS, tba, code_->blocks()[i].next,
                                        std::int32_t(i));
    // A handler may have marked other blocks itself.
    for (_iSi& b : myiS._iSis)
        if (b.stat == 1) b.stat = 2;
}

void interpretor::keytest(std::uint32_t i) {
    std::int32_t key = code_->info(code_->slot(i, 1)).option;
    if (key < 0 || key >= 41) return;
    std::int32_t remote = cycledevice_ ? cycledevice_->remotenum() : -1;
    int cur = (remote >= 0 && remote < 8) ? vantormain::remotekeystats[std::size_t(remote * 41 + key)]
                                          : keystats::keystat[std::size_t(key)];
    int last = lastkeystat[std::size_t(key)];
    bool fire = code_->blocks()[i].id == blockid::keypressed ? (cur != 0 && last == 0) : (cur == 0 && last != 0);
    if (fire) putstat(i, 2);
}

std::int32_t interpretor::executeother(std::uint32_t i) {
    const cblock& b = code_->blocks()[i];
    const std::uint32_t id = b.id;
    // The device, the console, the interfaces and the hooks all run outside the VM; a send only fills
    // queues of devices, and its slots count their own calls out.
    if (id != blockid::send) callout();
    std::int32_t tba = -1;
    auto finish = [&] {
        tba = b.next;
        putstat(i, 0);
    };
    if (blockid::isinterface(id)) {
        if (callinterface(*code_, myiS, i, callform::regular)) {
            auto g = eng::text::parseDouble(blockgvarp()["gotonext"]);
            if (!g || *g != 0) finish();
        }
        return tba;
    }
    switch (id) {
        case blockid::print: {
            finish();
            std::string t = printable(*code_, myiS, code_->slot(i, 1));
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
                const cslot& s = code_->slot(i, 1);
                std::string t = text(*code_, myiS, s, false);
                t = t.empty() ? eng::text::format(number(*code_, myiS, s), "0.0000") : stripquotes(t);
                d->printminiconsole(t);
            }
            finish();
            break;
        case blockid::send: {
            std::string data = printable(*code_, myiS, code_->slot(i, 1));
            const cslot& to = code_->slot(i, 3);
            if (to.k == cslot::kind::literal) {
                const std::string& target = code_->textof(to);
                sendto(data, target, &target);
            } else {
                sendto(data, text(*code_, myiS, to, false), nullptr);
            }
            finish();
            break;
        }
        default: externcycleevent.invoke(id, myiS, tba, b.next, std::int32_t(i)); break;
    }
    return tba;
}

// --- Evaluators ---------------------------------------------------------------------------------------------
//
// Each walks compiled slots only. A plugged block is entered under the depth guard: a damaged program may
// plug blocks into each other in a cycle, and such a walk ends at the limit with 0, false or no text.

template <class F>
auto interpretor::withslot(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, F f) {
    if (&piS != &myiS) {
        const compiledprogram::handle cp = compiledprogram::make(piS);
        return f(*cp, cp->slot(pos, posvalue));
    }
    freshen();
    return f(*code_, code_->slot(pos, posvalue));
}

double interpretor::computevalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    return withslot(piS, pos, posvalue, [&](const compiledprogram& cp, const cslot& s) { return number(cp, piS, s); });
}

bool interpretor::computebvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    return withslot(piS, pos, posvalue, [&](const compiledprogram& cp, const cslot& s) { return boolean(cp, piS, s); });
}

std::string interpretor::computestrvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, int onlycheckifstr) {
    return withslot(piS, pos, posvalue,
                    [&](const compiledprogram& cp, const cslot& s) { return text(cp, piS, s, onlycheckifstr != 0); });
}

bool interpretor::isvaluestring(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    return withslot(piS, pos, posvalue, [&](const compiledprogram& cp, const cslot& s) { return istext(cp, piS, s); });
}

double interpretor::number(const compiledprogram& cp, _iS& piS, const cslot& s) {
    switch (s.k) {
        case cslot::kind::literal: return s.num;
        case cslot::kind::variable:
            // A leaf: it reads its value (whatever it holds) without entering the guard.
            if (!s.bvalue) return std::size_t(s.var) < piS._iVis.size() ? piS._iVis[std::size_t(s.var)].value : 0;
            break;
        case cslot::kind::block:
            if (s.codelength != 0) return arithmetic(cp, s, piS._iVis);
            break;
    }
    return blocknumber(cp, piS, s);
}

double interpretor::blocknumber(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (toodeep()) return 0;
    depthguard g(depth_, entered_);
    if (s.bvalue) return boolean(cp, piS, s) ? 1 : 0;
    if (blockid::isinterface(s.id) && !_pythonprogs.empty()) {
        callinterface(cp, piS, std::uint32_t(cp.info(s).child), callform::value);
        auto v = eng::text::parseDouble(blockgvarp()["result"]);
        return v ? *v : 0;
    }
    switch (s.id) {
        case blockid::add: {
            const double l = number(cp, piS, cp.operand(s, 0));
            return l + number(cp, piS, cp.operand(s, 2));
        }
        case blockid::sub: {
            const double l = number(cp, piS, cp.operand(s, 0));
            return l - number(cp, piS, cp.operand(s, 2));
        }
        case blockid::mul: {
            const double l = number(cp, piS, cp.operand(s, 0));
            return l * number(cp, piS, cp.operand(s, 2));
        }
        case blockid::div: {
            // The divisor first: a zero one gives 0 and the dividend is not evaluated.
            const double d = number(cp, piS, cp.operand(s, 2));
            if (d == 0) return 0;
            return number(cp, piS, cp.operand(s, 0)) / d;
        }
        case blockid::random: {
            const double lo = number(cp, piS, cp.operand(s, 1));
            const double hi = number(cp, piS, cp.operand(s, 3));
            if (!std::isfinite(lo) || !std::isfinite(hi)) return -2147483648.0;
            // A whole number drawn evenly from the two bounds included: truncating a real draw made the
            // upper bound almost unreachable and zero twice as likely across 0.
            auto clampi = [](double v) {
                return std::int64_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
            };
            std::int64_t a = clampi(std::min(lo, hi)), b = clampi(std::max(lo, hi));
            std::uniform_int_distribution<std::int64_t> d(a, b);
            std::mt19937_64 g2(rnd.next());
            return double(d(g2));
        }
        case blockid::property: return getobjectsproperty(cp.info(cp.operand(s, 1)).option);
        case blockid::msgcount: return getnbmsgin(text(cp, piS, cp.operand(s, 1), false));
        case blockid::msgdata: return todouble(getmsgin(text(cp, piS, cp.operand(s, 1), false)));
        default: {
            double v = 0;
            callout();
            externvalueevent.invoke(s.id, piS, v, std::uint32_t(cp.info(s).child), cp.info(s).part);
            return v;
        }
    }
}

bool interpretor::boolean(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (s.k == cslot::kind::literal) return false;
    if (toodeep()) return false;
    depthguard g(depth_, entered_);
    if (blockid::isinterface(s.id) && !_pythonprogs.empty()) {
        callinterface(cp, piS, std::uint32_t(cp.info(s).child), callform::bvalue);
        const std::string& r = blockgvarp()["result"];
        return !(r == "0" || r == "False");
    }
    const cslot& l = cp.operand(s, 0);
    const cslot& r = cp.operand(s, 2);
    auto numbers = [&](double& a, double& b) {
        a = number(cp, piS, l);
        b = number(cp, piS, r);
    };
    double a = 0, b = 0;
    switch (s.id) {
        case blockid::lt: return numbers(a, b), a < b;
        case blockid::le: return numbers(a, b), a <= b;
        case blockid::gt: return numbers(a, b), a > b;
        case blockid::ge: return numbers(a, b), a >= b;
        case blockid::eq:
            if (istext(cp, piS, l) || istext(cp, piS, r)) {
                std::string x = text(cp, piS, l, false);
                return x == text(cp, piS, r, false);
            }
            return numbers(a, b), a == b;
        case blockid::and_: {
            // Both sides always run (no short cut).
            const bool x = boolean(cp, piS, l);
            return boolean(cp, piS, r) && x;
        }
        case blockid::or_: {
            const bool x = boolean(cp, piS, l);
            return boolean(cp, piS, r) || x;
        }
        case blockid::not_: return !boolean(cp, piS, cp.operand(s, 1));
        default: {
            bool v = false;
            callout();
            externbvalueevent.invoke(s.id, piS, v, std::uint32_t(cp.info(s).child), cp.info(s).part);
            return v;
        }
    }
}

std::string interpretor::text(const compiledprogram& cp, _iS& piS, const cslot& s, bool onlycheckifstr) {
    if (s.k == cslot::kind::literal) return cp.textof(s);
    if (toodeep()) return {};
    depthguard g(depth_, entered_);
    if (blockid::isinterface(s.id)) {
        if (_pythonprogs.empty()) return {};
        callinterface(cp, piS, std::uint32_t(cp.info(s).child), callform::text);
        return blockgvarp()["result"];
    }
    if (s.k == cslot::kind::variable) {
        if (std::size_t(s.var) >= piS._iVis.size()) return {};
        const _iVi& v = piS._iVis[std::size_t(s.var)];
        return v.isnum == 1 ? numtext(v.value) : v.svalue;
    }
    if (s.id == blockid::msgdata) return getmsgin(text(cp, piS, cp.operand(s, 1), false));
    if (s.id != blockid::add) return {};
    const cslot& l = cp.operand(s, 0);
    const cslot& r = cp.operand(s, 2);
    if (onlycheckifstr) {
        std::string t = istext(cp, piS, l) ? text(cp, piS, l, true) : "0";
        return t + (istext(cp, piS, r) ? text(cp, piS, r, true) : "0");
    }
    // "+" joins texts only when an operand is a text that is not a number; two numbers have no text and
    // callers use their sum.
    const bool t0 = istext(cp, piS, l), t2 = istext(cp, piS, r);
    if (!t0 && !t2) return {};
    auto operand = [&](const cslot& o, bool istxt) {
        if (istxt || o.k == cslot::kind::literal) return text(cp, piS, o, false);
        return numtext(number(cp, piS, o));
    };
    std::string a = operand(l, t0);
    return a + operand(r, t2);
}

bool interpretor::istext(const compiledprogram& cp, _iS& piS, const cslot& s) {
    // Answers that need no text: a literal (read once at compile), a variable holding a finite number, a
    // sum (text when one of its operands is), and the blocks whose text is always empty.
    switch (s.k) {
        case cslot::kind::literal: return !s.number;
        case cslot::kind::variable: return !(s.inparts && holdsnumber(piS._iVis, s.var)) && textbytext(cp, piS, s);
        case cslot::kind::block: break;
    }
    switch (s.text_) {
        case cslot::textrule::never: return false;
        case cslot::textrule::always: return true;
        case cslot::textrule::leaves:
            // The leaves are slots among their holders' parts.
            for (std::uint32_t k = 0; k < s.leafcount; ++k) {
                const compiledprogram::leafvar& v = cp.leaves(s)[k];
                if (!holdsnumber(piS._iVis, v.var) && textbytext(cp, piS, cp.slots()[v.slot])) return true;
            }
            return false;
        case cslot::textrule::walk: break;
    }
    return blockistext(cp, piS, s);
}

bool interpretor::blockistext(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (s.id == blockid::add) {
        if (!s.inparts) return true;
        if (toodeep()) return false;
        depthguard g(depth_, entered_);
        return istext(cp, piS, cp.operand(s, 0)) || istext(cp, piS, cp.operand(s, 2));
    }
    if (!blockid::isinterface(s.id) && s.id != blockid::msgdata) return false;
    return textbytext(cp, piS, s);
}

bool interpretor::textbytext(const compiledprogram& cp, _iS& piS, const cslot& s) {
    // Message reads made only for the test leave the queue as it is.
    const bool saved = donterasemsg;
    donterasemsg = true;
    std::string t = text(cp, piS, s, true);
    donterasemsg = saved;
    if (t.empty()) return false;
    return !s.inparts || !readsasnumber(t);
}

std::string interpretor::printable(const compiledprogram& cp, _iS& piS, const cslot& s) {
    std::string t = text(cp, piS, s, false);
    if (t.empty() && s.k != cslot::kind::literal) t = numtext(number(cp, piS, s));
    return t;
}

