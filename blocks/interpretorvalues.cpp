// Slot values, messages and block-interface calls of the block VM.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "blocks/devicelink.h"
#include "blocks/interpretor.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace {
constexpr int MAXDEPTH = interpretor::maxdepth;

struct depthguard {
    int& d;
    explicit depthguard(int& x) : d(x) { ++d; }
    ~depthguard() { --d; }
};

std::string numtext(double v) { return eng::text::general(v); }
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

void interpretor::readliteral(_iSi& b, std::size_t p) {
    // As the warm-up reads it: literals with a decimal comma are numbers too, and isnum is 1 only for
    // literals that read as numbers ("-" alone is text), so the text test can trust it.
    const std::string& v = b.values[p];
    const bool reads = v.empty() || readsasnumber(v);
    if (p < b.pcvalues.size()) b.pcvalues[p] = (isnum(v) || reads) ? todouble(v) : 0.0;
    if (p < b.isnum.size()) b.isnum[p] = reads ? 1 : 0;
    if (p < b.pctexts.size()) b.pctexts[p] = v;
}

double interpretor::literalnumber(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    if (pos >= piS._iSis.size()) return 0;
    _iSi& b = piS._iSis[pos];
    if (posvalue < b.pcvalues.size()) {
        freshliteral(b, posvalue);
        return b.pcvalues[posvalue];
    }
    // Before a warm-up the caches are empty: read the literal itself.
    if (posvalue < b.values.size() && isnum(b.values[posvalue])) return todouble(b.values[posvalue]);
    return 0;
}

bool interpretor::plainsum(_iS& piS, std::uint32_t c, bool nottext, double& v) {
    return plainsumat(piS, c, nottext, v);
}

// The text of a slot as print blocks show it: a slot that holds a block whose text is empty shows its
// number, so (1 + 2) prints 3.
std::string interpretor::printable(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    std::string t = computestrvalue(piS, pos, posvalue, 0);
    if (t.empty() && slotchild(piS, pos, posvalue) != -1) t = numtext(computevalue(piS, pos, posvalue));
    return t;
}

// --- Evaluators ---------------------------------------------------------------------------------------------

double interpretor::computevalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    // Literals, variables and plain arithmetic in one walk that runs nothing else; the general walk
    // below does not come back here, so no block is walked more than twice.
    double plain;
    if (plainnumber(piS, pos, posvalue, false, plain)) return plain;
    return valueof(piS, pos, posvalue);
}

double interpretor::valueof(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    std::int32_t c = slotchild(piS, pos, posvalue);
    if (c == -1) return literalnumber(piS, pos, posvalue);
    if (depth_ > MAXDEPTH) return 0;
    depthguard g(depth_);
    const std::uint32_t uc = std::uint32_t(c);
    const std::uint32_t id = piS._iSis[uc].id;
    if (piS._iSis[uc].type == zeravura::bt::bvalue) return computebvalue(piS, pos, posvalue) ? 1 : 0;
    if (blockid::isinterface(id) && !_pythonprogs.empty()) {
        callinterface(piS, uc, callform::value);
        auto v = eng::text::parseDouble(blockgvarp()["result"]);
        return v ? *v : 0;
    }
    if (blockid::isvariable(id)) {
        std::size_t n = id - blockid::variable0;
        return n < piS._iVis.size() ? piS._iVis[n].value : 0;
    }
    switch (id) {
        case blockid::add: return valueof(piS, uc, 0) + valueof(piS, uc, 2);
        case blockid::sub: return valueof(piS, uc, 0) - valueof(piS, uc, 2);
        case blockid::mul: return valueof(piS, uc, 0) * valueof(piS, uc, 2);
        case blockid::div: {
            double d = valueof(piS, uc, 2);
            if (d == 0) return 0;
            return valueof(piS, uc, 0) / d;
        }
        case blockid::random: {
            double lo = valueof(piS, uc, 1), hi = valueof(piS, uc, 3);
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
        case blockid::property: {
            const _iSi& cb = piS._iSis[uc];
            return getobjectsproperty(cb.pccvalues.size() > 1 ? cb.pccvalues[1] : -1);
        }
        case blockid::msgcount: return getnbmsgin(computestrvalue(piS, uc, 1, 0));
        case blockid::msgdata: return todouble(getmsgin(computestrvalue(piS, uc, 1, 0)));
        default: {
            double v = 0;
            externvalueevent.invoke(id, piS, v, uc, posvalue);
            return v;
        }
    }
}

bool interpretor::computebvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    std::int32_t c = slotchild(piS, pos, posvalue);
    if (c == -1) return false;
    if (depth_ > MAXDEPTH) return false;
    depthguard g(depth_);
    const std::uint32_t uc = std::uint32_t(c);
    const std::uint32_t id = piS._iSis[uc].id;
    if (blockid::isinterface(id) && !_pythonprogs.empty()) {
        callinterface(piS, uc, callform::bvalue);
        const std::string& r = blockgvarp()["result"];
        return !(r == "0" || r == "False");
    }
    switch (id) {
        case blockid::lt: return computevalue(piS, uc, 0) < computevalue(piS, uc, 2);
        case blockid::le: return computevalue(piS, uc, 0) <= computevalue(piS, uc, 2);
        case blockid::gt: return computevalue(piS, uc, 0) > computevalue(piS, uc, 2);
        case blockid::ge: return computevalue(piS, uc, 0) >= computevalue(piS, uc, 2);
        case blockid::eq:
            if (isvaluestring(piS, uc, 0) || isvaluestring(piS, uc, 2))
                return computestrvalue(piS, uc, 0, 0) == computestrvalue(piS, uc, 2, 0);
            return computevalue(piS, uc, 0) == computevalue(piS, uc, 2);
        case blockid::and_: {
            bool a = computebvalue(piS, uc, 0);
            bool b = computebvalue(piS, uc, 2);
            return a && b;
        }
        case blockid::or_: {
            bool a = computebvalue(piS, uc, 0);
            bool b = computebvalue(piS, uc, 2);
            return a || b;
        }
        case blockid::not_: return !computebvalue(piS, uc, 1);
        default: {
            bool v = false;
            externbvalueevent.invoke(id, piS, v, uc, posvalue);
            return v;
        }
    }
}

std::string interpretor::computestrvalue(_iS& piS, std::uint32_t pos, std::uint32_t posvalue, int onlycheckifstr) {
    std::int32_t c = slotchild(piS, pos, posvalue);
    if (c == -1) {
        if (pos >= piS._iSis.size()) return {};
        const _iSi& b = piS._iSis[pos];
        return posvalue < b.values.size() ? b.values[posvalue] : std::string();
    }
    if (depth_ > MAXDEPTH) return {};
    depthguard g(depth_);
    const std::uint32_t uc = std::uint32_t(c);
    const std::uint32_t id = piS._iSis[uc].id;
    if (blockid::isinterface(id)) {
        if (_pythonprogs.empty()) return {};
        callinterface(piS, uc, callform::text);
        return blockgvarp()["result"];
    }
    if (blockid::isvariable(id)) {
        std::size_t n = id - blockid::variable0;
        if (n >= piS._iVis.size()) return {};
        const _iVi& v = piS._iVis[n];
        return v.isnum == 1 ? numtext(v.value) : v.svalue;
    }
    if (id == blockid::msgdata) return getmsgin(computestrvalue(piS, uc, 1, 0));
    if (id == blockid::add) {
        if (onlycheckifstr) {
            std::string s;
            for (std::uint32_t p : {0u, 2u}) s += isvaluestring(piS, uc, p) ? computestrvalue(piS, uc, p, 1) : "0";
            return s;
        }
        // "+" joins texts only when an operand is a text that is not a number; two numbers have no text
        // and callers use their sum.
        bool t0 = isvaluestring(piS, uc, 0), t2 = isvaluestring(piS, uc, 2);
        if (!t0 && !t2) return {};
        auto operand = [&](std::uint32_t p, bool istext) {
            if (istext || slotchild(piS, uc, p) == -1) return computestrvalue(piS, uc, p, 0);
            return numtext(computevalue(piS, uc, p));
        };
        std::string a = operand(0, t0);
        return a + operand(2, t2);
    }
    return {};
}

bool interpretor::isvaluestring(_iS& piS, std::uint32_t pos, std::uint32_t posvalue) {
    // Quick answers that need no text: a literal known numeric at warm-up, a variable holding a number,
    // and the blocks whose text is always empty.
    if (pos < piS._iSis.size()) {
        _iSi& b = piS._iSis[pos];
        std::int32_t c = slotchild(piS, pos, posvalue);
        if (c == -1) {
            freshliteral(b, posvalue);
            if (posvalue < b.isnum.size() && b.isnum[posvalue] == 1) return false;
        } else {
            const _iSi& cb = piS._iSis[std::size_t(c)];
            if (blockid::isvariable(cb.id)) {
                std::size_t n = cb.id - blockid::variable0;
                if (n < piS._iVis.size() && piS._iVis[n].isnum == 1 && std::isfinite(piS._iVis[n].value) &&
                    posvalue < b.values.size())
                    return false;
            } else if (cb.id == blockid::add) {
                // A sum is text when one of its operands is: decided without building the texts.
                if (posvalue >= b.values.size()) return true;
                if (depth_ > MAXDEPTH) return false;
                depthguard g(depth_);
                return isvaluestring(piS, std::uint32_t(c), 0) || isvaluestring(piS, std::uint32_t(c), 2);
            } else if (!blockid::isinterface(cb.id) && cb.id != blockid::msgdata) {
                return false;
            }
        }
    }
    bool saved = donterasemsg;
    donterasemsg = true;
    std::string t = computestrvalue(piS, pos, posvalue, 1);
    donterasemsg = saved;
    if (t.empty()) return false;
    std::size_t count = pos < piS._iSis.size() ? piS._iSis[pos].values.size() : 0;
    return posvalue >= count || !readsasnumber(t);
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
    blockdevice* me = device();
    std::string from = me ? me->displayname() : std::string();
    for (blockdevice* d : devicelink::all(world())) {
        if (s.empty() ? d == me : !isnamematch(d->displayname(), s)) continue;
        if (std::int32_t(d->msgdatas().size()) >= maxmsgqueue) continue;
        d->msgdatas().push_back(data);
        d->msgfrom().push_back(from);
    }
}

std::int32_t interpretor::getnbmsgin(const std::string& s) {
    blockdevice* me = device();
    if (!me) return 0;
    std::int32_t n = 0;
    for (const std::string& f : me->msgfrom())
        if (isnamematch(f, s)) ++n;
    return n;
}

std::string interpretor::getmsgin(const std::string& s) {
    blockdevice* me = device();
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

std::string interpretor::interfacearg(_iS& piS, std::uint32_t pos, std::uint32_t p) {
    const _iSi& b = piS._iSis[pos];
    std::int32_t opt = p < b.pccvalues.size() ? b.pccvalues[p] : -1;
    if (opt != -1) return numtext(opt);
    std::int32_t c = slotchild(piS, pos, p);
    if (c == -1) {
        const std::string& t = p < b.values.size() ? b.values[p] : std::string();
        return t.empty() ? numtext(literalnumber(piS, pos, p)) : t;
    }
    // Each plugged block is evaluated once: a received message is read once and an interface value block
    // runs its program once per call.
    const _iSi& child = piS._iSis[std::size_t(c)];
    const std::uint32_t id = child.id;
    if (blockid::isinterface(id) && !_pythonprogs.empty()) {
        if (child.type == zeravura::bt::bvalue) return numtext(computevalue(piS, pos, p));
        callinterface(piS, std::uint32_t(c), callform::value);
        const std::string& r = blockgvarp()["result"];
        return r.empty() ? "0" : r;
    }
    if (id == blockid::msgdata || blockid::isvariable(id)) {
        std::string t = computestrvalue(piS, pos, p, 0);
        return t.empty() ? "0" : t;
    }
    if (isvaluestring(piS, pos, p)) return computestrvalue(piS, pos, p, 0);
    return numtext(computevalue(piS, pos, p));
}

bool interpretor::callinterface(_iS& piS, std::uint32_t pos, callform form) {
    if (_pythonprogs.empty() || !IPY || pos >= piS._iSis.size()) return false;
    // Arguments first: a plugged interface block runs its own call and would overwrite the keys.
    std::vector<std::string> args;
    const std::size_t nparts = piS._iSis[pos].values.size();
    for (std::uint32_t p = 0; p < nparts; ++p) args.push_back(interfacearg(piS, pos, p));
    const _iSi& b = piS._iSis[pos];
    auto& g = blockgvarp();
    g["mode"] = std::to_string(b.id - blockid::interfacefirst);
    g["curtime"] = numtext(tick() / 1000.0);
    if (form == callform::regular)
        g["gotonext"] = "1";
    else
        g["result"] = "0";
    for (std::size_t p = 0; p < args.size(); ++p) g["arg" + std::to_string(p + 1)] = args[p];
    static const char* owners[] = {"regularblock of ", "valblock of ", "bvalblock of ", "strvalblock of "};
    IPY->setprog(_pythonprogs[0]);
    if (IPY->pythonprepare2(owners[int(form)] + b.name) == 0) {
        std::int64_t steps = 0;
        while (IPY->pythonstep())
            if (++steps >= maxinterfacesteps) {
                eng::Log::error("block interface program stopped after " + std::to_string(steps) +
                                " statements: " + b.name);
                break;
            }
    }
    if (form == callform::regular) IPY->setprog("");
    return true;
}
