// Slot values, messages and block-interface calls of the block VM.
#include <algorithm>
#include <cmath>
#include <random>
#include <limits>
#include <map>

#include "blocks/devicelink.h"
#include "blocks/interpretor.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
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

std::string numtext(double v) { return eng::text::general(v); }

// The devices of a world and who receives a message to a given name. Every send looks at every device:
// walking the world and reading every name for each send cost more than the rest of a program's cycle.
// The list is found again when the object count changed or a component went; names are read again once per
// frame (a device renamed during a frame receives under its new name from the next one).
class devicedirectory : public eng::Service {
public:
    explicit devicedirectory(eng::World& w) : w_(w) {}
    // The devices whose name starts with s, in world order.
    const std::vector<blockdevice*>& named(const std::string& s) {
        refresh();
        auto it = receivers_.find(s);
        if (it != receivers_.end()) return it->second;
        std::vector<blockdevice*>& r = receivers_[s];
        for (const entry& e : list_)
            if (interpretor::isnamematch(e.name, s)) r.push_back(e.device);
        return r;
    }
    void componentDestroyed(eng::Component&) override { valid_ = false; }

private:
    struct entry {
        blockdevice* device;
        std::string name;
    };
    void refresh() {
        const std::size_t count = w_.objectCount();
        const std::int64_t frame = w_.clock().frameCount();
        if (!valid_ || count != count_) {
            list_.clear();
            for (blockdevice* d : devicelink::all(w_)) list_.push_back({d, d->displayname()});
            receivers_.clear();
            count_ = count;
            frame_ = frame;
            valid_ = true;
            return;
        }
        if (frame == frame_) return;
        frame_ = frame;
        bool renamed = false;
        for (entry& e : list_) {
            std::string n = e.device->displayname();
            if (n != e.name) {
                e.name = std::move(n);
                renamed = true;
            }
        }
        if (renamed) receivers_.clear();
    }
    eng::World& w_;
    std::vector<entry> list_;
    std::map<std::string, std::vector<blockdevice*>> receivers_;  // by target, for the names as they stand
    std::size_t count_ = 0;
    std::int64_t frame_ = -1;
    bool valid_ = false;
};
}  // namespace

// --- Small helpers -----------------------------------------------------------------------------------------

std::vector<std::string> interpretor::parse(const std::string& str, char sep) {
    std::vector<std::string> out;
    for (std::string& p : eng::text::split(str, sep))
        if (!p.empty()) out.push_back(std::move(p));
    return out;
}

bool interpretor::isnum(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

double interpretor::todouble(const std::string& s) {
    std::string t = s;
    std::size_t c = t.find(',');
    if (c != std::string::npos) t[c] = '.';
    auto v = eng::text::parseDouble(t);
    return v ? *v : 0.0;
}

bool interpretor::readsasnumber(const std::string& s) {
    if (eng::text::parseDouble(s)) return true;
    // The "," format: a comma is the decimal separator and a point is not accepted.
    if (s.find('.') != std::string::npos) return false;
    std::size_t c = s.find(',');
    if (c == std::string::npos || s.find(',', c + 1) != std::string::npos) return false;
    std::string t = s;
    t[c] = '.';
    return eng::text::parseDouble(t).has_value();
}

std::string interpretor::randomstring() {
    static const char* chars = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 16; ++i) s.push_back(chars[rnd.range(0, 36)]);
    return s;
}

// --- Evaluators ---------------------------------------------------------------------------------------------
//
// Each walks compiled slots only. A plugged block is entered under the depth guard: a damaged program may
// plug blocks into each other in a cycle, and such a walk ends at the limit with 0, false or no text.

template <class F>
auto interpretor::withslot(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, F f) {
    if (&piS != &myiS) {
        compiledprogram cp;
        cp.build(piS);
        return f(cp, cp.slot(pos, posvalue));
    }
    freshen();
    return f(code_, code_.slot(pos, posvalue));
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
            if (s.codelength != 0) return arithmetic(cp, piS, s);
            break;
    }
    return blocknumber(cp, piS, s);
}

double interpretor::arithmetic(const compiledprogram& cp, _iS& piS, const cslot& s) {
    // Nothing in plain arithmetic has an effect, so running its steps in post-order gives what the walk
    // gives (a zero divisor gives 0 here too).
    double stack[compiledprogram::maxcode];
    std::size_t top = 0;
    const auto& vars = piS._iVis;
    for (const cop *op = &cp.code[s.code], *end = op + s.codelength; op != end; ++op) {
        switch (op->k) {
            case cop::kind::constant: stack[top++] = op->num; continue;
            case cop::kind::variable:
                stack[top++] = std::size_t(op->var) < vars.size() ? vars[std::size_t(op->var)].value : 0;
                continue;
            case cop::kind::add: stack[top - 2] += stack[top - 1]; break;
            case cop::kind::sub: stack[top - 2] -= stack[top - 1]; break;
            case cop::kind::mul: stack[top - 2] *= stack[top - 1]; break;
            case cop::kind::div: stack[top - 2] = stack[top - 1] == 0 ? 0 : stack[top - 2] / stack[top - 1]; break;
        }
        --top;
    }
    return stack[0];
}

double interpretor::blocknumber(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (toodeep()) return 0;
    depthguard g(depth_, entered_);
    if (s.bvalue) return boolean(cp, piS, s) ? 1 : 0;
    if (blockid::isinterface(s.id) && !_pythonprogs.empty()) {
        callinterface(cp, piS, std::uint32_t(s.child), callform::value);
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
        case blockid::property: return getobjectsproperty(cp.operand(s, 1).option);
        case blockid::msgcount: return getnbmsgin(text(cp, piS, cp.operand(s, 1), false));
        case blockid::msgdata: return todouble(getmsgin(text(cp, piS, cp.operand(s, 1), false)));
        default: {
            double v = 0;
            externvalueevent.invoke(s.id, piS, v, std::uint32_t(s.child), s.part);
            return v;
        }
    }
}

bool interpretor::boolean(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (s.k == cslot::kind::literal) return false;
    if (toodeep()) return false;
    depthguard g(depth_, entered_);
    if (blockid::isinterface(s.id) && !_pythonprogs.empty()) {
        callinterface(cp, piS, std::uint32_t(s.child), callform::bvalue);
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
            externbvalueevent.invoke(s.id, piS, v, std::uint32_t(s.child), s.part);
            return v;
        }
    }
}

std::string interpretor::text(const compiledprogram& cp, _iS& piS, const cslot& s, bool onlycheckifstr) {
    if (s.k == cslot::kind::literal) return s.text;
    if (toodeep()) return {};
    depthguard g(depth_, entered_);
    if (blockid::isinterface(s.id)) {
        if (_pythonprogs.empty()) return {};
        callinterface(cp, piS, std::uint32_t(s.child), callform::text);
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
        case cslot::kind::variable: return !holdsnumber(piS, s) && textbytext(cp, piS, s);
        case cslot::kind::block: break;
    }
    switch (s.text_) {
        case cslot::textrule::never: return false;
        case cslot::textrule::always: return true;
        case cslot::textrule::leaves:
            for (std::uint32_t k = 0; k < s.leafcount; ++k) {
                const cslot& v = cp.slots[cp.leaves[s.leaf + k]];
                if (!holdsnumber(piS, v) && textbytext(cp, piS, v)) return true;
            }
            return false;
        case cslot::textrule::walk: break;
    }
    return blockistext(cp, piS, s);
}

bool interpretor::holdsnumber(const _iS& piS, const cslot& s) {
    if (std::size_t(s.var) >= piS._iVis.size()) return false;
    const _iVi& v = piS._iVis[std::size_t(s.var)];
    return v.isnum == 1 && std::isfinite(v.value) && s.inparts;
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

double interpretor::getobjectsproperty(int prop) {
    eng::Transform& t = object().transform();
    if (prop >= 0 && prop <= 2) return double(t.position()[prop]) / 10.0;
    if (prop >= 3 && prop <= 5) {
        double a = std::fmod(double(t.eulerAngles()[prop - 3]), 360.0);
        if (a < 0) a += 360.0;
        // Angles a hair below 360 after the conversion read as 0, as a turn of 0 does.
        if (a > 359.9995) a = 0;
        return a;
    }
    return 0;
}

// --- Messages ----------------------------------------------------------------------------------------------

bool interpretor::isnamematch(const std::string& s, const std::string& model) {
    return s.size() >= model.size() && s.compare(0, model.size(), model) == 0;
}

void interpretor::sendmsg(const std::string& data, const std::string& s) {
    blockdevice* me = dev();
    devicedirectory& dir = world().service<devicedirectory>();
    std::string from = me ? me->displayname() : std::string();
    // An empty target reaches every other device.
    for (blockdevice* d : dir.named(s)) {
        if (s.empty() && d == me) continue;
        if (std::int32_t(d->msgdatas().size()) >= maxmsgqueue) continue;
        d->msgdatas().push_back(data);
        d->msgfrom().push_back(from);
    }
}

std::int32_t interpretor::getnbmsgin(const std::string& s) {
    blockdevice* me = dev();
    if (!me) return 0;
    std::int32_t n = 0;
    for (const std::string& f : me->msgfrom())
        if (isnamematch(f, s)) ++n;
    return n;
}

std::string interpretor::getmsgin(const std::string& s) {
    blockdevice* me = dev();
    if (!me) return "$no msg$";
    auto& datas = me->msgdatas();
    auto& froms = me->msgfrom();
    // A queue: the oldest matching message is read and only that one leaves, so none is lost unread and
    // the count block tells how many wait.
    for (std::size_t k = 0; k < froms.size() && k < datas.size(); ++k)
        if (isnamematch(froms[k], s)) {
            std::string d = datas[k];
            if (!donterasemsg) {
                datas.erase(datas.begin() + std::ptrdiff_t(k));
                froms.erase(froms.begin() + std::ptrdiff_t(k));
            }
            return d;
        }
    return "$no msg$";
}

// --- Block-interface calls ----------------------------------------------------------------------------------

std::string interpretor::interfacearg(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (s.option != -1) return numtext(s.option);
    if (s.k == cslot::kind::literal) return s.text.empty() ? numtext(s.num) : s.text;
    // Each plugged block is evaluated once: a received message is read once and an interface value block
    // runs its program once per call.
    if (blockid::isinterface(s.id) && !_pythonprogs.empty()) {
        if (s.bvalue) return numtext(number(cp, piS, s));
        callinterface(cp, piS, std::uint32_t(s.child), callform::value);
        const std::string& r = blockgvarp()["result"];
        return r.empty() ? "0" : r;
    }
    if (s.id == blockid::msgdata || s.k == cslot::kind::variable) {
        std::string t = text(cp, piS, s, false);
        return t.empty() ? "0" : t;
    }
    if (istext(cp, piS, s)) return text(cp, piS, s, false);
    return numtext(number(cp, piS, s));
}

bool interpretor::callinterface(const compiledprogram& cp, _iS& piS, std::uint32_t pos, callform form) {
    if (_pythonprogs.empty() || !IPY || pos >= cp.blocks.size() || pos >= piS._iSis.size()) return false;
    // Arguments first: a plugged interface block runs its own call and would overwrite the keys.
    std::vector<std::string> args;
    const cblock& cb = cp.blocks[pos];
    for (std::uint32_t p = 0; p < cb.parts; ++p) args.push_back(interfacearg(cp, piS, cp.slot(pos, p)));
    if (pos >= piS._iSis.size()) return false;
    const std::string name = piS._iSis[pos].name;
    auto& g = blockgvarp();
    g["mode"] = std::to_string(cb.id - blockid::interfacefirst);
    g["curtime"] = numtext(tick() / 1000.0);
    if (form == callform::regular)
        g["gotonext"] = "1";
    else
        g["result"] = "0";
    for (std::size_t p = 0; p < args.size(); ++p) g["arg" + std::to_string(p + 1)] = args[p];
    static const char* owners[] = {"regularblock of ", "valblock of ", "bvalblock of ", "strvalblock of "};
    IPY->setprog(_pythonprogs[0]);
    if (IPY->pythonprepare2(owners[int(form)] + name) == 0) {
        std::int64_t steps = 0;
        while (IPY->pythonstep())
            if (++steps >= maxinterfacesteps) {
                eng::Log::error("block interface program stopped after " + std::to_string(steps) +
                                " statements: " + name);
                break;
            }
    }
    if (form == callform::regular) IPY->setprog("");
    return true;
}
