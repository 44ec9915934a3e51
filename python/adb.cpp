/*
 * Gives scripts the adb_* built-ins. The declaring calls append to static lists in AdbFunction and
 * return the new entry's index, which a script can pass on to later calls; lists that describe the
 * same entry grow in step, so one index fits them all. The variable calls work on the text map
 * gvarp, and the remaining ones read the host's pose or go through the exposed static fields.
 * Argument faults are raised as script errors before anything is stored or read.
 */
#include "python/adb.h"

#include <array>

#include "core/vantormain.h"
#include "engine/core/text.h"
#include "python/hostaccess.h"
#include "python/vm.h"

namespace Quenlet {

namespace {
// Used for text that depends on the chosen language; values and variable names go through
// plainText alone.
std::string lang2(const Value& v) { return vantormain::tolanguagespecific2(plainText(v)); }

struct MachineHost : HostObj {
    std::string typeName() const override { return "Machine"; }
    std::string text() const override { return "<Machine>"; }
};
}  // namespace

// All eight lists go together: an index is a position in several of them at once, so emptying only
// some would pair entries of different devices.
void AdbFunction::clearLists() {
    catlist.clear();
    catcol.clear();
    blklist.clear();
    blktype.clear();
    blkbkcol.clear();
    blktxcol.clear();
    itemlist.clear();
    itemblk.clear();
}

// Brings an angle into -180..180 by whole turns, with both ends left as they are: 270 becomes -90,
// and -180 stays -180.
double AdbFunction::normalizedangle(double a) {
    // Infinity stays infinite however many turns are taken off, so without this test the loops
    // would not end.
    if (!std::isfinite(a)) return a;
    while (a < -180) a += 360;
    while (a > 180) a -= 360;
    return a;
}

// The digits are read as hex even when the value is a number: 10 has the text "10" and gives 0x10,
// which is 16.
std::uint32_t AdbFunction::colour(const Value& v) {
    std::string t = std::string(eng::text::trim(plainText(v)));
    if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) t = t.substr(2);
    auto h = eng::text::parseHex(t);
    // formatError has to leave by an exception, since the next line dereferences the result.
    if (!h) formatError();
    return *h;
}


// Each call makes a new object, and the Machine passed in is not kept in it.
Value machineValue(Machine&) { return Value::object(new MachineHost); }

void bindAdbFunctions(Machine& m) {
    // Stores under the interned name, the form in which the compiler also emits the names a script
    // uses.
    auto bind = [&](const std::string& n, std::function<Value(CallCtx&, Args&, Kwargs&)> fn) {
        auto* b = new Builtin;
        b->name = n;
        b->fn = std::move(fn);
        m.environment().vars.set(intern(n), Value::object(b));
    };
    // Refuses all keyword arguments and any count not listed. The callers index their arguments
    // right after it, so typeError must not return.
    auto check = [](const Args& a, const Kwargs& kw, std::initializer_list<std::size_t> counts, const char* msg) {
        bool ok = kw.empty();
        bool any = false;
        for (auto c : counts) any |= a.size() == c;
        if (!ok || !any) typeError(msg);
    };
    // Takes the Int kind only: text such as "3" or a real is refused, not converted.
    auto index = [](const Value& v) {
        if (v.kind() != Kind::Int) castError();
        return v.i();
    };
    bind("adb_addcat", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {1, 2}, "adb.addcat expected 1 or 2 arguments");
        AdbFunction::catlist.push_back(lang2(a[0]));
        AdbFunction::catcol.push_back(a.size() > 1 ? AdbFunction::colour(a[1]) : 0xffffu);
        // Size after the push less one, so the first category gets 0.
        return Value::int32(std::int32_t(AdbFunction::catlist.size()) - 1);
    });
    struct BlkKind {
        const char* name;
        int type;
        const char* msg;
    };
    // The three built-ins differ only in name, stored type and message. Each closure copies its
    // own k, so it stays valid after the loop.
    for (BlkKind k : {BlkKind{"adb_addregularblk", 0, "adb.addregularblk expected 1, 2 or 3 arguments"},
                      BlkKind{"adb_addvalueblk", 1, "adb.addvalueblk expected 1, 2 or 3 arguments"},
                      BlkKind{"adb_addbvalueblk", 2, "adb.addbvalueblk expected 1, 2 or 3 arguments"}}) {
        bind(k.name, [=](CallCtx&, Args& a, Kwargs& kw) {
            check(a, kw, {1, 2, 3}, k.msg);
            AdbFunction::blklist.push_back(index(a[0]));
            AdbFunction::blktype.push_back(k.type);
            AdbFunction::blkbkcol.push_back(a.size() > 1 ? AdbFunction::colour(a[1]) : 0xff00ffu);
            AdbFunction::blktxcol.push_back(a.size() > 2 ? AdbFunction::colour(a[2]) : 0u);
            return Value::int32(std::int32_t(AdbFunction::blklist.size()) - 1);
        });
    }
    // Shared end of the item built-ins. Both arguments are worked out before the body runs, so a
    // bad index or text leaves the two lists untouched.
    auto item = [=](std::int32_t blk, std::string text) {
        AdbFunction::itemblk.push_back(blk);
        AdbFunction::itemlist.push_back(std::move(text));
        return Value::int32(std::int32_t(AdbFunction::itemlist.size()) - 1);
    };
    bind("adb_addstring", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {2}, "adb.addstring expected 2 arguments");
        return item(index(a[0]), lang2(a[1]));
    });
    bind("adb_addvalue", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {2}, "adb.addvalue expected 2 arguments");
        // With the arguments 2 and 5, the item "{V:5}" is stored for block 2.
        return item(index(a[0]), "{V:" + plainText(a[1]) + "}");
    });
    bind("adb_addbvalue", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {1}, "adb.addbvalue expect 1 argument");
        return item(index(a[0]), "{B}");
    });
    bind("adb_addoption", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {3}, "adb.addoption expected 3 arguments");
        return item(index(a[0]), "{V[" + lang2(a[1]) + "]:" + lang2(a[2]) + "}");
    });
    bind("adb_readvar", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {1}, "adb.readvar expected 1 argument");
        auto it = AdbFunction::gvarp.find(plainText(a[0]));
        // An unknown name reads as the integer 0, not as an error; adb_isvarexist tells the two
        // cases apart.
        if (it == AdbFunction::gvarp.end()) return Value::int32(0);
        // The map holds only text, so a written 5 is kept as "5" and comes back as a real; text
        // that is no number comes back as text.
        if (auto d = eng::text::parseDouble(it->second)) return Value::real(*d);
        return Value::str8(it->second);
    });
    bind("adb_writevar", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {2}, "adb.writevar expected 2 argument");
        AdbFunction::gvarp[plainText(a[0])] = plainText(a[1]);
        return Value();
    });
    bind("adb_isvarexist", [=](CallCtx&, Args& a, Kwargs& kw) {
        check(a, kw, {1}, "adb.varexist expected 1 argument");
        return Value::boolean(AdbFunction::gvarp.count(plainText(a[0])) > 0);
    });
    // Lenient, unlike its neighbours: no argument, no pose or an unknown property name gives the
    // empty Value.
    bind("adb_readprop", [](CallCtx& c, Args& a, Kwargs&) {
        if (a.empty()) return Value();
        std::string k = plainText(a[0]);
        auto pose = c.machine.host().pose();
        if (!pose) return Value();
        const auto& p = *pose;
        // Positions are divided by ten and narrowed to float: 125 reads as 12.5.
        if (k == "posx") return Value::single(float(p[0] / 10));
        if (k == "posy") return Value::single(float(p[1] / 10));
        if (k == "posz") return Value::single(float(p[2] / 10));
        // The remainder comes first, so normalizedangle has at most one turn to take off: -450
        // becomes -90, then 270, then -90 again.
        auto angle = [](double d) {
            d = std::fmod(d, 360.0);
            if (d < 0) d += 360;
            return Value::real(AdbFunction::normalizedangle(d));
        };
        if (k == "rotx") return angle(p[3]);
        if (k == "roty") return angle(p[4]);
        if (k == "rotz") return angle(p[5]);
        return Value();
    });
    bind("adb_custreadvar", [](CallCtx&, Args& a, Kwargs&) {
        // Only a minimum is asked for; further arguments are ignored. The field is static, hence
        // the null instance passed to get.
        if (a.size() < 2) typeError("adb.custreadvar expected 2 arguments");
        const auto* f = exposedStaticField(plainText(a[0]), plainText(a[1]));
        if (!f) raise("TypeError", "Unknown type '" + plainText(a[0]) + "'");
        return fromAny(f->get(nullptr), f->type);
    });
    bind("adb_custwritevar", [](CallCtx&, Args& a, Kwargs&) {
        if (a.size() < 3) typeError("adb.custwritevar expected 3 arguments");
        const auto* f = exposedStaticField(plainText(a[0]), plainText(a[1]));
        if (!f) raise("TypeError", "Unknown type '" + plainText(a[0]) + "'");
        writeexposedstatic(*f, a[2]);
        return Value();
    });
}

}  // namespace Quenlet
