/*
 * Runs compiled scripts: a Task keeps a stack of frames and a stack of values, and step() executes
 * the top frame's instructions until the code ends, fails or pauses for input, a wait or a yield.
 * Script calls push a frame instead of recursing in C++, and End takes it off and leaves its
 * result for the caller. Names are interned to integer ids, which scopes, classes and instructions
 * share. Attribute, index and method instructions go through the helpers here that know each kind
 * of value. The running position lives in locals of step(), so it must be saved before a pause or
 * a change of frames and reloaded after.
 */
#include "python/vm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "engine/core/text.h"
#include "engine/io/files.h"
#include "python/hostaccess.h"
#include "python/parser.h"

namespace Quenlet {

// --- Names ----------------------------------------------------------------------------------------------
namespace {
// A two-way table: an id is the index of its text in names, and ids maps the text back to that
// index. Entries are not removed, so an id stays good for the whole run.
struct Names {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};
// The table is built on its first use, so the constants below can intern their names while static
// objects are still being initialised.
Names& names() {
    static Names n;
    return n;
}
// Interned once at start, so that the call, def and class code compares and stores plain integers
// instead of texts.
const int kInit = intern("__init__");
const int kDoc = intern("__doc__");
const int kAppend = intern("append");
}  // namespace

// Gives the id a name already has, or the next free one: with 5 names in the table a new one gets
// id 5. Both halves of the table must grow together for nameOf to agree with it.
int intern(std::string_view name) {
    auto& n = names();
    auto it = n.ids.find(std::string(name));
    if (it != n.ids.end()) return it->second;
    n.names.emplace_back(name);
    n.ids.emplace(std::string(name), int(n.names.size()) - 1);
    return int(n.names.size()) - 1;
}
// Looks a name up without adding it. The result -1 is no valid id, so the caller must test for it
// before using the result.
int internedId(std::string_view name) {
    auto& n = names();
    auto it = n.ids.find(std::string(name));
    return it == n.ids.end() ? -1 : it->second;
}
// The id must be one that intern gave out. The reference points into a vector, so it holds only
// until another new name is interned; copy the text to keep it longer.
const std::string& nameOf(int id) { return names().names[std::size_t(id)]; }

// --- Objects --------------------------------------------------------------------------------------------
void Function::computeArity() {
    // Derives the argument counts that pushFunction checks. For (a, b, c=1) nmin is 2 and nmax is
    // 3; a list parameter raises nmax to the largest int, as it takes any number of arguments.
    nmin = 0;
    nmax = int(params.size());
    hasdefault = haslist = false;
    for (auto& p : params) {
        if (p.hasDefault) hasdefault = true;
        if (p.isList) {
            haslist = true;
            nmax = 2147483647;
        }
        // The flags are set before this test, so the first parameter with a default, or the list
        // parameter, already stops the count, and so do those after it.
        if (!hasdefault && !haslist) ++nmin;
    }
    // A plain function can be called through pushPlain, which binds arguments by position alone.
    // Two parameters of one name rule it out, because pushPlain adds one entry per parameter
    // without looking for an earlier one.
    plain = !hasdefault && !haslist;
    for (std::size_t i = 0; plain && i < params.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) plain &= params[j].name != params[i].name;
}

Value* Class::get(int id, int depth) {
    // The class's own values hide those of its bases. The bases are then searched in order, each
    // with its own bases before the next: for bases A and B, anything A inherits wins over B.
    if (Value* v = values.find(id)) return v;
    // Ends the search in a very long or circular chain of bases; the name then counts as not
    // found.
    if (depth > 100) return nullptr;
    for (auto& b : bases)
        if (b.kind() == Kind::Class)
            if (Value* v = b.as<Class>()->get(id, depth + 1)) return v;
    return nullptr;
}

std::string hostTypeName(const Value& v) { return v.kind() == Kind::Host ? v.as<HostObj>()->typeName() : "Object"; }

// The short text that stands for an object without contents to show. Kinds not listed get their
// type name in angle brackets.
std::string objectText(const Value& v) {
    switch (v.kind()) {
        case Kind::Function: return "<function " + v.as<Function>()->name + ">";
        case Kind::Class: return "<class '" + v.as<Class>()->name + "'>";
        case Kind::Builtin: return "<built-in function " + v.as<Builtin>()->name + ">";
        case Kind::Instance: return "<" + v.as<Instance>()->klass->name + " object>";
        case Kind::Module: return "<module '" + v.as<Module>()->name + "'>";
        // The step is shown only when it differs from 1: range(0, 5), but range(0, 10, 2).
        case Kind::Range: {
            auto* r = v.as<Range>();
            return "range(" + std::to_string(r->from) + ", " + std::to_string(r->to) +
                   (r->step != 1 ? ", " + std::to_string(r->step) : std::string()) + ")";
        }
        case Kind::Scope: return "<scope>";
        case Kind::Host: return v.as<HostObj>()->text();
        default: return "<" + typeName(v) + ">";
    }
}

namespace {

// White space as split() without a separator sees it.
bool isSpace(char16_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The state of one running for loop. GetIter puts it on the value stack, ForNext advances it
// there, and PopIter takes it off.
struct IterObj : Obj {
    Kind kind() const override { return Kind::Iter; }
    Value src;
    // The next position in a list or a text; ranges use cur and started instead.
    std::size_t at = 0;
    // Held in 64 bits, so that stepping beyond the 32-bit limit ends a range loop instead of
    // wrapping round to values inside it.
    std::int64_t cur = 0;
    bool started = false;
};

Value builtin(std::string name, std::function<Value(CallCtx&, Args&, Kwargs&)> fn) {
    auto* b = new Builtin;
    b->name = std::move(name);
    b->fn = std::move(fn);
    return Value::object(b);
}

// The type name as attribute errors show it: scopes and modules both read as a module, and an
// instance goes by the name of its class.
std::string kindName(const Value& o) {
    switch (o.kind()) {
        case Kind::Scope:
        case Kind::Module: return "module";
        case Kind::Instance: return o.as<Instance>()->klass->name;
        case Kind::Class: return "DefinedClass";
        default: return typeName(o);
    }
}

// Reports the failure to the host in the text that reportText picks, unless that is empty, and
// then raises. The raised message is in English either way.
[[noreturn]] void undefinedName(Machine& m, int id) {
    const std::string& n = nameOf(id);
    std::string r = reportText(("erreur: le nom '" + n + "' n'est pas défini").c_str(),
                               ("error: name '" + n + "' is not defined").c_str());
    if (!r.empty()) m.host().report(r);
    raise("NameError", "name '" + n + "' is not defined");
}

// Power leaves the switch for the return below it, so each path gives a value.
Value binary(BinOp op, const Value& a, const Value& b) {
    switch (op) {
        case BinOp::Add: return add(a, b);
        case BinOp::Subtract: return subtract(a, b);
        case BinOp::Multiply: return multiply(a, b);
        case BinOp::Divide: return divide(a, b);
        case BinOp::Power: break;
    }
    return power(a, b);
}

[[noreturn]] void attributeError(Machine& m, const Value& o, int attr) {
    std::string k = kindName(o), a = nameOf(attr);
    std::string r = reportText(("erreur: l'objet '" + k + "' n'a pas d'attibut '" + a + "'").c_str(),
                               ("error: '" + k + "' object has no attribute '" + a + "'").c_str());
    if (!r.empty()) m.host().report(r);
    raise("AttributeError", "'" + k + "' object has no attribute '" + a + "'");
}

// Each UTF-16 unit is mapped by itself, so the result has as many units as the input.
std::u16string lowerAscii(std::u16string s) {
    for (auto& c : s) c = eng::text::toLowerInvariant(c);
    return s;
}
// Method names are nearly always ASCII: lowered in place, without the round trip through UTF-16.
std::string lower8(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // The first byte outside ASCII drops the work done so far and lowers the whole text again
        // by the general way.
        if (static_cast<unsigned char>(c) >= 0x80) return eng::text::toLower(s);
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}
// The same, giving s itself when it is already lower-case ASCII (the names programs write); else the
// lowered copy, kept in buf.
const std::string& lower8(const std::string& s, std::string& buf) {
    // The result refers either to s or to buf, so both must outlive its use. The scan stops at the
    // first byte that needs lowering.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return buf = lower8(s);
    return s;
}

// Strict: no conversion is tried, so a Bool or a real number fails with the cast error too.
std::int32_t needInt(const Value& v) {
    if (v.kind() != Kind::Int) castError();
    return v.i();
}
// The reference points into the text that v holds, so v must stay alive while it is used.
const std::u16string& needStr(const Value& v) {
    if (!v.isStr()) castError();
    return strOf(v);
}

// Text methods of the text type (exact names) and the host text members (any case).
bool textMethod(const std::string& name, const Value& self, Args& a, Value& out) {
    // Returns false, with out untouched, when no name matches, and the caller makes the error. The
    // first four names are tested before lowering: ToUpper and IndexOf work in any case, but Find
    // is not found.
    const std::u16string& s = strOf(self);
    work(s.size());  // every text method walks the receiver (or builds from it)
    // Arguments are checked only when they are read, so a missing one raises at that point and
    // surplus ones are ignored.
    auto arg = [&](std::size_t i) -> const Value& {
        if (i >= a.size()) typeError(name + "() missing an argument");
        return a[i];
    };
    if (name == "find") {
        // The argument goes through plainText and so need not be a text itself; indexof further
        // down insists on one.
        std::u16string x = eng::text::toUtf16(plainText(arg(0)));
        auto p = s.find(x);
        // Positions count UTF-16 units from 0, and -1 means not found.
        out = Value::int32(p == std::u16string::npos ? -1 : std::int32_t(p));
        return true;
    }
    if (name == "replace") {
        std::u16string from = eng::text::toUtf16(plainText(arg(0))), to = eng::text::toUtf16(plainText(arg(1)));
        // An empty pattern would match at i again and again without moving on, and the loop below
        // would not end. The text is returned as it is.
        if (from.empty()) {
            out = self;
            return true;
        }
        std::u16string r;
        std::size_t i = 0;
        // The search goes on behind each match and does not look at inserted text again: "aaa"
        // with "aa" replaced by "b" matches at 0, goes on from 2 and gives "ba".
        while (true) {
            auto p = s.find(from, i);
            if (p == std::u16string::npos) break;
            r.append(s, i, p - i);
            r += to;
            i = p + from.size();
        }
        r.append(s, i, std::u16string::npos);
        out = Value::str(std::move(r));
        return true;
    }
    if (name == "split") {
        auto* l = new List;
        // The pieces form a list of fixed length: an item can be overwritten, but append, pop and
        // the like raise.
        l->fixed = true;
        Value keep = Value::object(l);
        if (a.empty() || a[0].isNone()) {
            // Runs of white space separate the words; none at either end. Charged piece by piece, so a
            // text of millions of words stops at the program's memory budget instead of growing unseen.
            charge(l, std::int64_t(sizeof(List)));
            // For " a  b " i skips to 1 and takes "a", then skips to 4 and takes "b"; the blank at
            // the end adds nothing. A text that is empty or all blanks gives an empty list.
            std::size_t i = 0;
            while (true) {
                while (i < s.size() && isSpace(s[i])) ++i;
                if (i == s.size()) break;
                std::size_t e = i;
                while (e < s.size() && !isSpace(s[e])) ++e;
                l->items.push_back(Value::str(s.substr(i, e - i)));
                l->grown(1);
                i = e;
            }
            out = keep;
            return true;
        } else {
            std::u16string sep = eng::text::toUtf16(plainText(a[0]));
            // An empty separator would be found at i without moving on, so it must be refused
            // before the loop.
            if (sep.empty()) raise("ValueError", "empty separator");
            // Neighbouring separators leave an empty piece between them: "a,,b" split at "," gives
            // "a", "" and "b".
            std::size_t i = 0;
            while (true) {
                auto p = s.find(sep, i);
                if (p == std::u16string::npos) break;
                l->items.push_back(Value::str(s.substr(i, p - i)));
                i = p + sep.size();
            }
            // The rest after the last separator is added even when it is empty, so this form gives
            // at least one piece.
            l->items.push_back(Value::str(s.substr(i)));
        }
        charge(l, std::int64_t(sizeof(List)));
        l->grown(std::ptrdiff_t(l->items.size()));
        out = keep;
        return true;
    }
    if (name == "join") {
        // The receiver is the separator and the argument must be a list. Its items pass through
        // plainText and need not be texts; an empty list gives an empty text.
        const Value& v = arg(0);
        if (v.kind() != Kind::List) castError();
        std::u16string r;
        bool first = true;
        for (auto& e : v.as<List>()->items) {
            if (!first) r += s;
            first = false;
            r += eng::text::toUtf16(plainText(e));
        }
        out = Value::str(std::move(r));
        return true;
    }
    std::string lowered;
    const std::string& n = lower8(name, lowered);
    if (n == "upper" || n == "toupper") {
        std::u16string r = s;
        for (auto& c : r) c = eng::text::toUpperInvariant(c);
        out = Value::str(std::move(r));
        return true;
    }
    if (n == "lower" || n == "tolower") {
        out = Value::str(lowerAscii(s));
        return true;
    }
    if (n == "strip" || n == "trim") {
        // The blanks removed here are those eng::text::trim knows, not those of isSpace, which
        // split uses.
        out = Value::str8(eng::text::trim(toUtf8(self)));
        return true;
    }
    if (n == "startswith") {
        // Searching backwards from position 0 can match only at the start, so the rest of the text
        // is not scanned.
        out = Value::boolean(s.rfind(needStr(arg(0)), 0) == 0);
        return true;
    }
    if (n == "endswith") {
        const auto& x = needStr(arg(0));
        // The length test must come first, as the subtraction is unsigned and would wrap for an
        // ending longer than the text.
        out = Value::boolean(s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0);
        return true;
    }
    if (n == "contains") {
        out = Value::boolean(s.find(needStr(arg(0))) != std::u16string::npos);
        return true;
    }
    if (n == "indexof") {
        auto p = s.find(needStr(arg(0)));
        out = Value::int32(p == std::u16string::npos ? -1 : std::int32_t(p));
        return true;
    }
    if (n == "substring") {
        // The second argument is a length, not an end: "hello" with 1 and 3 gives "ell". Without
        // it the rest of the text is taken.
        std::int32_t b = needInt(arg(0));
        std::int32_t len = a.size() > 1 ? needInt(a[1]) : std::int32_t(s.size()) - b;
        // A start beyond the end with no length given makes len negative (7 in a text of 5 gives
        // -2) and fails here. The signs are tested before the casts, which would turn negative
        // numbers into huge ones.
        if (b < 0 || len < 0 || std::size_t(b) + std::size_t(len) > s.size()) indexError();
        out = Value::str(s.substr(std::size_t(b), std::size_t(len)));
        return true;
    }
    return false;
}

// Runs a list method whose name may be in any case, and returns false for an unknown one. The
// result is set to None up front, so methods that only change the list need not set it.
bool listMethod(const std::string& name, const Value& self, Args& a, Value& out) {
    auto* l = self.as<List>();
    std::string lowered;
    const std::string& n = lower8(name, lowered);
    auto arg = [&](std::size_t i) -> const Value& {
        if (i >= a.size()) typeError(name + "() missing an argument");
        return a[i];
    };
    // Guards the methods that change the length. Both a read-only list and a fixed one, such as
    // split makes, are refused.
    auto writable = [&] {
        if (l->readonly || l->fixed) raise("NotSupportedError", "the collection has a fixed size");
    };
    // Gives the position of the first item equal to v, or -1. The whole length is charged as work
    // before the scan, even if the match comes early.
    auto find = [&](const Value& v) -> std::ptrdiff_t {
        work(l->items.size());
        for (std::size_t i = 0; i < l->items.size(); ++i)
            if (compare(CmpOp::Eq, l->items[i], v)) return std::ptrdiff_t(i);
        return -1;
    };
    out = Value();
    if (n == "append" || n == "add") {
        writable();
        l->grown(1);
        l->items.push_back(arg(0));
        // add gives the index of the new item, 3 for a list that held 3, while append gives None.
        if (n == "add") out = Value::int32(std::int32_t(l->items.size()) - 1);
        return true;
    }
    if (n == "insert") {
        writable();
        std::int32_t i = needInt(arg(0));
        // An index equal to the length is allowed and puts the item at the end. Negative ones
        // raise, as they do not count from the end here.
        if (i < 0 || std::size_t(i) > l->items.size()) indexError();
        l->grown(1);
        work(l->items.size());
        l->items.insert(l->items.begin() + i, arg(1));
        return true;
    }
    if (n == "remove") {
        writable();
        auto i = find(arg(0));
        // Only the first equal item goes, and a value that is not in the list is passed over
        // without an error.
        if (i >= 0) {
            l->items.erase(l->items.begin() + i);
            l->grown(-1);
        }
        return true;
    }
    if (n == "removeat" || n == "pop") {
        writable();
        if (l->items.empty()) indexError();
        // Without an argument the last item is taken. An explicit -1 fails the range test below
        // instead of meaning the last one.
        std::int32_t i = a.empty() ? std::int32_t(l->items.size()) - 1 : needInt(a[0]);
        if (i < 0 || std::size_t(i) >= l->items.size()) indexError();
        // The item is copied out before the erase destroys it; removeat drops it again and gives
        // None.
        out = l->items[std::size_t(i)];
        l->items.erase(l->items.begin() + i);
        l->grown(-1);
        work(l->items.size());
        if (n == "removeat") out = Value();
        return true;
    }
    if (n == "contains") {
        out = Value::boolean(find(arg(0)) >= 0);
        return true;
    }
    if (n == "index" || n == "indexof") {
        // A missing value gives -1 under both names; index does not raise here.
        out = Value::int32(std::int32_t(find(arg(0))));
        return true;
    }
    // Without an argument count is no method call and ends in false. Read without a call, count is
    // the list's length, which collectionMember gives.
    if (n == "count" && !a.empty()) {
        std::int32_t c = 0;
        work(l->items.size());
        for (auto& e : l->items) c += compare(CmpOp::Eq, e, a[0]) ? 1 : 0;
        out = Value::int32(c);
        return true;
    }
    if (n == "clear") {
        writable();
        // Must come before the clear, since it reads the number of items that are about to go.
        l->grown(-std::ptrdiff_t(l->items.size()));
        l->items.clear();
        return true;
    }
    if (n == "reverse") {
        // Order may change in a fixed list, since its length stays the same, so only the read-only
        // flag is tested here and in sort.
        if (l->readonly) raise("NotSupportedError", "the collection is read-only");
        std::reverse(l->items.begin(), l->items.end());
        return true;
    }
    if (n == "sort") {
        if (l->readonly) raise("NotSupportedError", "the collection is read-only");
        work(l->items.size() * 16);  // n log n compares
        // The sort is stable: items of which neither is less than the other keep their order.
        std::stable_sort(l->items.begin(), l->items.end(),
                         [](const Value& x, const Value& y) { return compare(CmpOp::Lt, x, y); });
        return true;
    }
    return false;
}

// Runs a dict method in any case, with false for an unknown name. The lookups answer for None
// without asking the table: contains gives False, and get gives its default.
bool dictMethod(const std::string& name, const Value& self, Args& a, Value& out) {
    auto* d = self.as<Dict>();
    std::string lowered;
    const std::string& n = lower8(name, lowered);
    auto arg = [&](std::size_t i) -> const Value& {
        if (i >= a.size()) typeError(name + "() missing an argument");
        return a[i];
    };
    out = Value();
    if (n == "keys" || n == "values") {
        // The result is a new list in the order of the entries, so later changes to the dict do
        // not show in it.
        std::vector<Value> v;
        for (auto& e : d->entries) v.push_back(n == "keys" ? e.first : e.second);
        out = makeList(std::move(v));
        return true;
    }
    if (n == "containskey" || n == "contains" || n == "has_key") {
        out = Value::boolean(!arg(0).isNone() && d->find(arg(0)) != nullptr);
        return true;
    }
    if (n == "get") {
        const Value* v = arg(0).isNone() ? nullptr : d->find(arg(0));
        // A missing key gives the second argument, or None when there is none.
        out = v ? *v : (a.size() > 1 ? a[1] : Value());
        return true;
    }
    if (n == "remove" || n == "pop") {
        if (!arg(0).isNone()) {
            if (n == "pop") {
                // The value must be copied out first, because v points into the table and the
                // remove below drops the entry.
                if (const Value* v = d->find(arg(0))) out = *v;
            }
            d->remove(arg(0));
        }
        return true;
    }
    if (n == "add") {
        // add refuses a key that is present, where writing d[k] goes straight to set without this
        // test.
        if (!arg(0).isNone() && d->find(arg(0))) raise("ArgumentError", "an entry with the same key already exists");
        d->set(arg(0), arg(1));
        return true;
    }
    if (n == "clear") {
        d->clear();
        return true;
    }
    return false;
}

// Host members of the interpreter's own collections and texts; a member read gives a bound method, the
// properties their value.
bool collectionMember(const Value& o, const std::string& name, bool call, Args& a, Value& out) {
    std::string lowered;
    const std::string& n = lower8(name, lowered);
    if (!call) {
        // These are properties and apply only to a read without a call: xs.count is the length of
        // the list, but xs.count(v) counts the items equal to v.
        if ((n == "count" && o.kind() != Kind::Str) || (n == "length" && o.kind() == Kind::Str)) {
            if (o.kind() == Kind::List) out = Value::int32(std::int32_t(o.as<List>()->items.size()));
            else if (o.kind() == Kind::Dict) out = Value::int32(std::int32_t(o.as<Dict>()->entries.size()));
            else out = Value::int32(std::int32_t(strOf(o).size()));
            return true;
        }
        // A method read: bound to its receiver.
        Args none;
        Value probe;
        // The names that can be read as bound methods. A method added to listMethod, dictMethod or
        // textMethod needs its name here and in collectionNames as well. The four exact text names
        // are missing because getAttribute serves them itself.
        static const char* listNames[] = {"append", "add", "insert", "remove", "removeat", "pop", "contains",
                                          "index", "indexof", "clear", "reverse", "sort"};
        static const char* dictNames[] = {"keys", "values", "containskey", "contains", "has_key", "get", "remove",
                                          "pop", "add", "clear"};
        static const char* textNames[] = {"upper", "toupper", "lower", "tolower", "strip", "trim", "startswith",
                                          "endswith", "contains", "indexof", "substring"};
        bool known = false;
        if (o.kind() == Kind::List)
            for (auto* k : listNames) known |= n == k;
        if (o.kind() == Kind::Dict)
            for (auto* k : dictNames) known |= n == k;
        if (o.kind() == Kind::Str)
            for (auto* k : textNames) known |= n == k;
        if (!known) return false;
        // The closure holds its own reference to the receiver, so a bound method keeps the list or
        // dict alive after the expression it came from has gone.
        Value self = o;
        out = builtin(name, [self, name](CallCtx&, Args& args, Kwargs&) {
            Value r;
            Args x = args;
            bool ok = self.kind() == Kind::List  ? listMethod(name, self, x, r)
                      : self.kind() == Kind::Dict ? dictMethod(name, self, x, r)
                                                  : textMethod(name, self, x, r);
            // Reached when the name is listed above but the method function does not take it.
            if (!ok) typeError("'" + name + "' is not callable");
            return r;
        });
        return true;
    }
    if (o.kind() == Kind::List) return listMethod(name, o, a, out);
    if (o.kind() == Kind::Dict) return dictMethod(name, o, a, out);
    if (o.kind() == Kind::Str) return textMethod(name, o, a, out);
    return false;
}

}  // namespace

// Gives false for kinds without such members and leaves out as it was.
bool collectionNames(const Value& o, std::vector<std::string>& out) {
    // Sorted, as dir() shows them; each is matched ignoring case (find, replace, split and join exactly).
    static const std::vector<std::string> list = {"add",     "append", "clear",  "contains", "count",
                                                  "index",   "indexof", "insert", "pop",      "remove",
                                                  "removeat", "reverse", "sort"};
    static const std::vector<std::string> dict = {"add",     "clear", "contains", "containskey", "count", "get",
                                                  "has_key", "keys",  "pop",      "remove",      "values"};
    static const std::vector<std::string> text = {"contains", "endswith", "find",      "indexof",    "join",
                                                  "length",   "lower",    "replace",   "split",      "startswith",
                                                  "strip",    "substring", "tolower",  "toupper",    "trim",
                                                  "upper"};
    switch (o.kind()) {
        case Kind::List: out = list; return true;
        case Kind::Dict: out = dict; return true;
        case Kind::Str: out = text; return true;
        default: return false;
    }
}

// --- Attribute and index access -------------------------------------------------------------------------
Value getAttribute(Machine& m, const Value& o, int attr) {
    // Each kind looks in its own place and returns on a hit. A break means not found and leads to
    // attributeError at the end.
    switch (o.kind()) {
        case Kind::Scope:
            if (Value* v = o.as<Scope>()->lookup(attr)) return *v;
            break;
        case Kind::Module: {
            auto* mod = o.as<Module>();
            if (Value* v = mod->scope->lookup(attr)) return *v;
            break;
        }
        case Kind::Class:
            if (Value* v = o.as<Class>()->get(attr)) return *v;
            break;
        case Kind::Instance:
            if (Value* v = o.as<Instance>()->get(attr)) return *v;
            break;
        case Kind::Function:
            if (Value* v = o.as<Function>()->attrs.find(attr)) return *v;
            break;
        case Kind::Str: {
            const std::string& n = nameOf(attr);
            // These four read as free functions: the text they work on is their first argument,
            // not the text they were read from. With f = "".find, f("abc", "c") gives 2.
            if (n == "find" || n == "replace" || n == "split" || n == "join")
                return builtin(n, [n](CallCtx&, Args& a, Kwargs&) {
                    if (a.empty() || !a[0].isStr()) castError();
                    Value self = a[0];
                    Args rest(a.begin() + 1, a.end());
                    Value r;
                    textMethod(n, self, rest, r);
                    return r;
                });
            Args none;
            Value r;
            if (collectionMember(o, n, false, none, r)) return r;
            // An unknown name read from a text gives None instead of an error; calling such a name
            // raises in callMethod.
            return Value();
        }
        case Kind::List:
        case Kind::Dict: {
            Args none;
            Value r;
            if (collectionMember(o, nameOf(attr), false, none, r)) return r;
            break;
        }
        case Kind::Host: {
            Value r;
            if (hostGet(o, nameOf(attr), r)) return r;
            break;
        }
        default: break;
    }
    attributeError(m, o, attr);
}

Value getIndex(const Value& t, const Value& i) {
    switch (t.kind()) {
        case Kind::Str: {
            // Indexes are whole numbers from 0, and a negative one raises instead of counting from
            // the end. The result is a text of one UTF-16 unit.
            std::int32_t k = needInt(i);
            const auto& s = strOf(t);
            if (k < 0 || std::size_t(k) >= s.size()) indexError();
            return Value::str(std::u16string(1, s[std::size_t(k)]));
        }
        case Kind::List: {
            if (i.kind() != Kind::Int) castError();
            auto& v = t.as<List>()->items;
            if (i.i() < 0 || std::size_t(i.i()) >= v.size()) indexError();
            return v[std::size_t(i.i())];
        }
        case Kind::Dict: {
            if (i.isNone()) raise("ArgumentError", "None cannot be a key");
            const Value* v = t.as<Dict>()->find(i);
            // A missing key reads as None and is not an error.
            return v ? *v : Value();
        }
        case Kind::Instance:
        case Kind::Module:
        case Kind::Scope: {
            if (!i.isStr()) castError();
            // A read interns no new name: a program indexing with made-up texts grows nothing.
            int id = internedId(toUtf8(i));
            // A name that was never interned cannot be a member of anything, so the answer is None
            // without a search.
            if (id < 0) return Value();
            Value* v = t.kind() == Kind::Instance ? t.as<Instance>()->get(id)
                       : t.kind() == Kind::Module ? t.as<Module>()->scope->vars.find(id)
                                                  : t.as<Scope>()->vars.find(id);
            return v ? *v : Value();
        }
        case Kind::None: raise("NullReferenceError", "index of None");
        default: raise("TypeError", "Not indexed value of type " + typeName(t));
    }
}

void setIndex(const Value& t, const Value& i, Value v) {
    switch (t.kind()) {
        case Kind::List: {
            auto* l = t.as<List>();
            if (l->readonly) raise("TypeError", "Not indexed value of type tuple");
            if (i.kind() != Kind::Int) castError();
            std::int32_t k = i.i();
            // Only the position just behind the last item appends: with 3 items l[3] = x adds one,
            // while l[4] = x raises. A fixed list fails the range test below for both.
            if (k >= 0 && std::size_t(k) == l->items.size() && !l->fixed) {
                l->grown(1);
                l->items.push_back(std::move(v));  // writing at the length appends
                return;
            }
            if (k < 0 || std::size_t(k) >= l->items.size()) indexError();
            l->items[std::size_t(k)] = std::move(v);
            return;
        }
        case Kind::Dict: t.as<Dict>()->set(i, std::move(v)); return;
        case Kind::None: raise("NullReferenceError", "index of None");
        // Instances, modules and scopes can be read by index but not written by it, so they end
        // here too.
        default: raise("TypeError", "Not indexed value of type " + typeName(t));
    }
}

namespace {
// Cuts a piece from b up to but not including e. A bound left out or None takes its default, the
// start or the length, and a negative one raises.
Value slice(const Value& t, const Value& bv, const Value& ev, bool hasB, bool hasE) {
    auto bound = [](const Value& x, bool has, std::int32_t dflt) {
        if (!has || x.isNone()) return dflt;
        if (x.kind() != Kind::Int) castError();
        return x.i();
    };
    if (t.isStr()) {
        const auto& s = strOf(t);
        std::int32_t n = std::int32_t(s.size());
        std::int32_t b = bound(bv, hasB, 0), e = bound(ev, hasE, n);
        std::int32_t end = std::min(e, n);
        // A text refuses a start beyond the clipped end: with "abc", [1:9] gives "bc" but [5:]
        // raises.
        if (b < 0 || e < 0 || b > end) indexError();
        return Value::str(s.substr(std::size_t(b), std::size_t(end - b)));
    }
    if (t.kind() == Kind::List) {
        const auto& v = t.as<List>()->items;
        std::int32_t n = std::int32_t(v.size());
        std::int32_t b = bound(bv, hasB, 0), e = bound(ev, hasE, n);
        if (b < 0 || e < 0) indexError();
        std::vector<Value> out;
        // A list is more lenient than a text: a start at or beyond the end gives an empty list,
        // because the loop does not run.
        for (std::int32_t k = b; k < std::min(e, n); ++k) out.push_back(v[std::size_t(k)]);
        return makeList(std::move(out));
    }
    castError();
}
}  // namespace

Value convertInput(const std::string& typed) {
    // Typed text becomes the narrowest value that fits it: 12 a whole number, 3,5 and 3.5 a real
    // one, anything else a text. Whole numbers are tried first, since the test for reals would
    // accept them too.
    if (auto i = eng::text::parseInt32(typed)) return Value::int32(*i);
    std::string t = typed;
    auto c = t.find(',');
    if (c != std::string::npos) {
        // Only the first comma becomes a point, and only for this test; t itself keeps its comma.
        std::string dotted = t.substr(0, c) + "." + t.substr(c + 1);
        if (auto d = eng::text::parseDouble(dotted)) return Value::real(*d);
    }
    if (auto d = eng::text::parseDouble(t)) return Value::real(*d);
    return Value::str8(typed);
}

// --- Host defaults --------------------------------------------------------------------------------------
namespace {
std::mt19937& rng() {
    // A fixed seed makes each run draw the same sequence. random01 and randint share the
    // generator, so an extra call to one shifts the results of the other.
    static std::mt19937 r(12345);
    return r;
}
}  // namespace
double Host::random01() { return std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))(rng()); }
std::int32_t Host::randint(std::int32_t a, std::int32_t b) {
    // The distribution needs its bounds in order, so reversed ones are swapped: 6 and 1 draw from
    // 1 to 6, both included.
    if (b < a) std::swap(a, b);
    return std::uniform_int_distribution<std::int32_t>(a, b)(rng());
}
std::string Host::moduleFolder() { return eng::files::persistentDataPath() + "/python"; }
std::string Host::codeFolder() { return eng::files::shippedDataPath() + "/python"; }
// A host with a scheduler overrides this. Step mode is what makes it work here: yields, waits and
// input no longer pause, so the task does not stop halfway and get destroyed with the rest undone.
void Host::spawn(std::unique_ptr<Task> t) {
    // Without a scheduler the routine runs to its end at once.
    t->stepMode = true;
    t->run();
}

// --- Task -----------------------------------------------------------------------------------------------
Task::Task(Machine& m, std::shared_ptr<const Code> code, Ref<Scope> scope, bool step) : stepMode(step), m_(m) {
    Frame f;
    // The first frame owns its code, and the plain pointer beside it serves the instruction loop.
    // Frames of functions own none and rely on their callee to keep the body alive.
    f.own = std::move(code);
    f.code = f.own.get();
    f.scope = std::move(scope);
    frames_.push_back(std::move(f));
}

Task::Status Task::runStepped() {
    ActiveRegistry active(&m_.registry());
    // A step-mode drive is bounded in time as well as in work; code run at once inside it shares the bound.
    struct StepClock {
        Machine& m;
        explicit StepClock(Machine& mm) : m(mm) {
            // Only the outermost drive starts the clock. Nested ones find the depth above 0 and go
            // on using the time already running.
            if (m.stepClockDepth++ == 0) m.stepStart = std::chrono::steady_clock::now();
        }
        // Done in a destructor so that the depth also falls when an error leaves the drive as an
        // exception.
        ~StepClock() { --m.stepClockDepth; }
    } clock(m_);
    return guardedStep();
}

// Ends the task after an error; a null e stands for memory running out. The frames and values are
// dropped, so the task cannot be resumed where it stopped.
Task::Status Task::failed(const PyError* e) {
    error = e ? *e : PyError("MemoryError", "out of memory");
    errorLine = m_.currentLine;
    frames_.clear();
    stack_.clear();
    return Status::Error;
}

void Task::pushFunction(Function* fn, Args& args, Kwargs& kw, FrameKind kind, Value extra) {
    // Script calls do not recurse in C++, so the depth is simply the number of frames. The test
    // comes before anything is bound.
    if (int(frames_.size()) >= m_.maxDepth) raise("RecursionError", "maximum recursion depth exceeded");
    int n = int(args.size());
    if (n < fn->nmin || n > fn->nmax) {
        // Keywords may supply the required parameters that the positionals leave out.
        int filled = n;
        // For f(a, b, c=0) called as f(1, b=2), filled starts at 1, b raises it to 2 and the loop
        // stops at c; 2 meets nmin. It stops at the first gap, so f(b=2) stays at 0 and raises.
        for (std::size_t i = std::size_t(n); i < fn->params.size(); ++i) {
            const Param& p = fn->params[i];
            if (p.isList || p.hasDefault) break;
            bool byKw = false;
            for (auto& k : kw) byKw |= k.first == p.name;
            if (!byKw) break;
            ++filled;
        }
        if (filled < fn->nmin || n > fn->nmax) {
            int min = fn->nmin;
            typeError(fn->name + "() takes " + (fn->hasdefault ? "at least" : "exactly") + " " + std::to_string(min) +
                      " positional argument" + (min == 1 ? "" : "s") + " (" + std::to_string(n) + " given)");
        }
    }
    Ref<Scope> sc = callScope(fn);
    // Every keyword is bound in the call's scope, whether or not a parameter has its name.
    for (auto& k : kw) sc->vars.set(k.first, k.second);
    // Binds the parameters in order: by position first, then the list parameter, then the default.
    // Those given by keyword are already in the scope.
    for (std::size_t i = 0; i < fn->params.size(); ++i) {
        const Param& p = fn->params[i];
        const Value* byKw = nullptr;
        for (auto& k : kw)
            if (k.first == p.name) byKw = &k.second;
        if (int(i) < n) {
            // A parameter given both ways, as in f(1, a=2) where a comes first, is an error.
            if (byKw)
                typeError(fn->name + "() got multiple values for keyword argument '" + nameOf(p.name) + "'");
            if (p.isList) {
                // The list parameter takes the arguments that are left and ends the loop: for f(a,
                // *r) called with 1, 2 and 3, r becomes [2, 3]. It must therefore come last.
                sc->vars.set(p.name, makeList(std::vector<Value>(args.begin() + std::ptrdiff_t(i), args.end())));
                break;
            }
            sc->vars.set(p.name, args[i]);
        } else if (p.isList) {
            // No argument is left for the list, so it gets its default or else a new empty list,
            // one for each call.
            sc->vars.set(p.name, p.hasDefault ? p.def : makeList({}));
            break;
        } else if (!byKw) {
            sc->vars.set(p.name, p.def);
        }
    }
    Frame& f = frames_.emplace_back();
    f.code = fn->body.get();
    // Holding the function keeps its body alive while the frame runs, even if the script binds its
    // name to something else meanwhile; code is only a plain pointer.
    f.callee = Value::object(fn);
    f.scope = std::move(sc);
    // The height of the value stack at entry. End cuts the stack back to it, so the arguments must
    // be off the stack before this point.
    f.base = stack_.size();
    f.kind = kind;
    f.extra = std::move(extra);
}

// Gives a scope for one call, reusing one that recycle has put by if there is any. The fields set
// below are those that a reused scope needs renewed.
Ref<Scope> Task::callScope(Function* fn) {
    Ref<Scope> sc;
    if (!spare_.empty()) {
        sc = std::move(spare_.back());
        spare_.pop_back();
    } else {
        sc = Ref<Scope>(new Scope);
    }
    // The parent is the scope where the function was defined, not the caller's, which is what lets
    // nested functions read the names around them.
    sc->parent = fn->context;
    sc->global = fn->context ? fn->context->global : m_.global().get();
    sc->nocoroutine = stepMode;
    return sc;
}

// The short way for plain functions called with exactly the right number of positional arguments.
// args must point at the first of them, and they must be the topmost values of the stack.
void Task::pushPlain(Value fnv, Value* args) {
    if (int(frames_.size()) >= m_.maxDepth) raise("RecursionError", "maximum recursion depth exceeded");
    Function* fn = fnv.as<Function>();
    Ref<Scope> sc = callScope(fn);
    // The scope is empty and the names differ, so add does without a search. The values are moved
    // out, and the emptied slots are then cut off.
    for (const Param& p : fn->params) sc->vars.add(p.name, std::move(*args++));
    stack_.resize(stack_.size() - fn->params.size());
    Frame& f = frames_.emplace_back();
    f.code = fn->body.get();
    f.callee = std::move(fnv);
    f.scope = std::move(sc);
    // Taken after the cut above, so that the result will land where the first argument was.
    f.base = stack_.size();
    f.kind = FrameKind::Call;
}

// An ended call's scope that nothing else holds (no function defined in it, no locals() kept) serves the
// next call, with the room its names took.
void Task::recycle(Frame& f) {
    Scope* s = f.scope.get();
    // A count of 1 is the frame's own reference. Anything higher means a nested function or other
    // holder still needs the names. At most 256 scopes are kept for reuse.
    if (s->rc != 1 || spare_.size() >= 256) return;
    s->vars.clear();
    // A spare scope must not keep the defining scope alive while it waits; callScope sets the
    // parent anew.
    s->parent = Ref<Scope>();
    s->currentexecutedline = 0;
    spare_.push_back(std::move(f.scope));
}

// Calls a value; true when a frame was pushed (the result comes when it ends), false when the result is on
// the stack.
bool Task::callValue(const Value& target, Args& args, Kwargs& kw, const std::string& name, Scope* scope) {
    switch (target.kind()) {
        case Kind::Function: pushFunction(target.as<Function>(), args, kw, FrameKind::Call, Value()); return true;
        case Kind::Class: {
            auto* c = target.as<Class>();
            auto* inst = new Instance;
            inst->klass = c;
            Value iv = Value::object(inst);
            // The search covers the base classes, so a class without an __init__ of its own uses
            // an inherited one.
            Value* init = c->get(kInit);
            if (init && init->kind() == Kind::Function) {
                args.insert(args.begin(), iv);
                // The instance goes along as extra, because End must return it in place of
                // whatever __init__ returns.
                pushFunction(init->as<Function>(), args, kw, FrameKind::Init, iv);
                return true;
            }
            if (init && init->kind() == Kind::Builtin) {
                args.insert(args.begin(), iv);
                CallCtx ctx{m_, this, scope, name};
                // A builtin __init__ has finished when it returns, so its result is ignored and
                // the instance is pushed below.
                init->as<Builtin>()->fn(ctx, args, kw);
            }
            // Without an __init__ the arguments are dropped unread, not refused.
            stack_.push_back(iv);
            return false;
        }
        case Kind::Builtin: {
            CallCtx ctx{m_, this, scope, name};
            Value r = target.as<Builtin>()->fn(ctx, args, kw);
            stack_.push_back(std::move(r));
            return false;
        }
        case Kind::Host: stack_.push_back(hostConstruct(target, args)); return false;
        case Kind::None: raise("ArgumentError", "None is not callable");
        default: typeError("'" + typeName(target) + "' object is not callable");
    }
}

// Calls a member of a value. As with callValue, the result is then on the stack or a new frame
// will put it there, but the two cases are not told apart; the caller compares the number of
// frames.
void Task::callMethod(const Value& o, int attr, Args& args, Kwargs& kw, const std::string& name, Scope* scope) {
    switch (o.kind()) {
        case Kind::Instance: {
            Value* f = o.as<Instance>()->get(attr);
            // Checked here so that the error names the type of the member found, or NoneType when
            // there is none.
            if (!f || !(f->kind() == Kind::Function || f->kind() == Kind::Builtin || f->kind() == Kind::Class))
                typeError("'" + (f ? typeName(*f) : std::string("NoneType")) + "' object is not callable");
            // A copy, as f points into a table that the called code may change.
            Value fn = *f;
            // The receiver goes in front as the first argument, whichever of the three kinds the
            // member is.
            args.insert(args.begin(), o);
            callValue(fn, args, kw, name, scope);
            return;
        }
        case Kind::Class:
        case Kind::Module:
        case Kind::Scope:
        case Kind::Function: {
            // No receiver is added for these kinds: a method called through its class, as in
            // Base.__init__(self), gets only the arguments written.
            Value fn = getAttribute(m_, o, attr);
            callValue(fn, args, kw, name, scope);
            return;
        }
        case Kind::List:
            // The commonest list call, as listMethod does it, without matching its name as a text.
            if (attr == kAppend && !args.empty()) {
                auto* l = o.as<List>();
                // Read-only and fixed lists fall through to listMethod, whose own check raises the
                // error.
                if (!l->readonly && !l->fixed) {
                    l->grown(1);
                    l->items.push_back(std::move(args[0]));
                    stack_.push_back(Value());
                    return;
                }
            }
            [[fallthrough]];
        case Kind::Str:
        case Kind::Dict: {
            Value r;
            const std::string& n = nameOf(attr);
            if (collectionMember(o, n, true, args, r)) {
                stack_.push_back(std::move(r));
                return;
            }
            if (o.kind() == Kind::Str) raise("AttributeError", "'str' object has no attribute '" + n + "'");
            attributeError(m_, o, attr);
        }
        case Kind::Host: {
            Value r;
            hostCall(o, nameOf(attr), args, r);
            stack_.push_back(std::move(r));
            return;
        }
        case Kind::None: {
            std::string r = reportText(("erreur: '" + nameOf(attr) + "' non défini").c_str(),
                                       ("error: '" + nameOf(attr) + "' is not defined").c_str());
            if (!r.empty()) m_.host().report(r);
            raise("NullReferenceError", "'NoneType' object has no attribute '" + nameOf(attr) + "'");
        }
        default: {
            // The kinds that get this far have no attributes, so getAttribute raises.
            Value fn = getAttribute(m_, o, attr);
            callValue(fn, args, kw, name, scope);
        }
    }
}

// Runs from the saved position until the code ends or has to pause, and tells which by its status;
// an error leaves as an exception. Calling it again after a pause goes on behind the instruction
// that paused.
Task::Status Task::step() {
    if (inputTarget_ >= 0) {
        // Resumed after the input wait: convert the typed text and bind it.
        std::optional<std::string> typed = m_.host().takeInput();
        frames_.back().scope->vars.set(inputTarget_, convertInput(typed.value_or("")));
        inputTarget_ = -1;
    } else if (inputValue_) {
        // An input() inside an expression: the typed value takes the marker's place.
        inputValue_ = false;
        std::optional<std::string> typed = m_.host().takeInput();
        stack_.back() = convertInput(typed.value_or(""));
    }
    if (frames_.empty()) return Status::Ended;
    // The running frame, its code, scope and next instruction live in locals: the frame's pc is written
    // back only before the frames change or the task pauses (an error drops the frames).
    Frame* f = nullptr;
    // These pointers belong to the top frame. Pushing or popping a frame can move the frames in
    // memory, so enter() must run after either before they are used again.
    const Code* running = nullptr;
    const Ins* first = nullptr;
    const Ins* ip = nullptr;
    Scope* sc = nullptr;
    bool atGlobal = false;
    auto enter = [&] {
        f = &frames_.back();
        running = f->code;
        first = running->ins.data();
        ip = first + f->pc;
        sc = f->scope.get();
        atGlobal = sc == &m_.environment();
    };
    // ip is already past the instruction being run, so a resumed frame goes on with the next one.
    auto leave = [&] { f->pc = int(ip - first); };
    enter();
    // An operand the instruction carries (see Ins): a constant, or a name read in the running scope.
    auto carried = [&](int spec, std::uint32_t& hint) __attribute__((always_inline)) -> const Value& {
        // A positive spec is a constant's index plus 1 and a negative one is a name: 1 means
        // constant 0, and -1 means the name with id 0. 0 is left free to mean an operand on the
        // stack.
        if (spec > 0) return running->consts[std::size_t(spec - 1)];
        Value* v = sc->lookup(-spec - 1, hint);
        if (!v) [[unlikely]] undefinedName(m_, -spec - 1);
        return *v;
    };
    // A statement's line mark: the line failures report, and in step mode the work budget and time bound.
    auto line = [&](int at) __attribute__((always_inline)) {
        // The error line is the one last recorded in the global scope: a failure inside a function body
        // shows the calling statement of the main program.
        if (atGlobal) m_.currentLine = at;
        sc->currentexecutedline = at;
        if (stepMode) {
            // Each statement counts one, and the work of the value operations since the last.
            statements += 1 + (workDone - workSeen_);
            // Work is billed at the next line mark: a search through 1000 items between two marks
            // adds 1001 units. Moving the mark up keeps it from being counted twice.
            workSeen_ = workDone;
            if (statements > m_.stepBudget) [[unlikely]]
                raise("RuntimeError", "the program did more than " + std::to_string(m_.stepBudget) +
                                          " units of work in one step");
            // A limit of 0 or less turns the time bound off and spares reading the clock.
            if (m_.stepTimeLimitMs > 0 &&
                std::chrono::steady_clock::now() - m_.stepStart > std::chrono::milliseconds(m_.stepTimeLimitMs))
                raise("RuntimeError", "the program ran longer than " + std::to_string(m_.stepTimeLimitMs) +
                                          " ms in one step");
        }
    };
    // Threaded dispatch: each instruction's code jumps straight to the next one's (in the order of Op). The
    // code is a block left by break, which destroys its values, and then the jump.
    static const void* const kOps[] = {
        &&op_Const, &&op_Name, &&op_Attr, &&op_Bin, &&op_Cmp, &&op_Not, &&op_Neg, &&op_AndJump, &&op_OrJump,
        &&op_ToBool, &&op_MakeList, &&op_MakeDict, &&op_Index, &&op_Slice, &&op_Call, &&op_CallMethod, &&op_Line,
        &&op_Store, &&op_StoreAttr, &&op_StoreIndex, &&op_ExprEnd, &&op_Yield, &&op_Jump, &&op_JumpIfFalse,
        &&op_CheckFlags, &&op_SetBreak, &&op_SetContinue, &&op_SetReturn, &&op_LoopCheck, &&op_GetIter, &&op_ForNext,
        &&op_PopIter, &&op_Def, &&op_Class, &&op_Import, &&op_ImportFrom, &&op_Spawn, &&op_End, &&op_EvalEnd,
        &&op_CmpJump
    };
    // Only the number of entries is checked, not their order: a new instruction needs its label at
    // the same place in kOps as in Op, before CmpJump, which has to stay last.
    static_assert(sizeof(kOps) / sizeof(kOps[0]) == std::size_t(Op::CmpJump) + 1, "one entry per instruction");
    const Ins* in = nullptr;
    // A binary instruction's operands, each carried or on the stack (the left one carried only with the
    // right one), read left first; its result takes the place of those that were on the stack.
    auto left = [&]() __attribute__((always_inline)) -> const Value& {
        // With c set both operands are carried and the stack is untouched. With only b set the
        // left one is on top, and with neither it lies just under the right one.
        return in->c ? carried(in->c, in->hint2) : in->b ? stack_.back() : stack_.end()[-2];
    };
    auto right = [&]() __attribute__((always_inline)) -> const Value& {
        return in->b ? carried(in->b, in->hint) : stack_.back();
    };
    // The result must be complete before this is called, because the operands may be references to
    // the very slots it pops or overwrites.
    auto place = [&](Value&& r) __attribute__((always_inline)) {
        if (in->c) {
            stack_.push_back(std::move(r));
        } else {
            if (!in->b) stack_.pop_back();
            stack_.back() = std::move(r);
        }
    };
// Fetches and jumps. ip moves on before the instruction's code runs, so inside that code it points
// at the following instruction, and jump targets are counted from first.
#define NEXT()                           \
    do {                                 \
        in = ip++;                       \
        goto* kOps[std::size_t(in->op)]; \
    } while (0)
    NEXT();
        op_Const:
            stack_.push_back(running->consts[std::size_t(in->a)]);
            NEXT();
        op_Name: do {
            Value* v = sc->lookup(in->a, in->hint);
            if (!v) undefinedName(m_, in->a);
            stack_.push_back(*v);
            break;
        } while (0);
        NEXT();
        op_Attr: do {
            // The object is moved out first, so that it stays alive while its slot on the stack
            // receives the attribute.
            Value o = std::move(stack_.back());
            stack_.back() = getAttribute(m_, o, in->a);
            break;
        } while (0);
        NEXT();
        op_Bin: do {
            // Each operand carried by the instruction (a constant or a name) or on the stack; the left
            // one is carried only with the right one. With both carried, it may be a whole assignment
            // statement: its line mark first, the result stored in the name a - 1.
            if (in->d) line(in->d - 1);
            // The line above keeps its number plus 1 in d, with 0 for none. It runs before the
            // operands are read, so an undefined name among them is reported on the right line.
            const Value& a = left();
            const Value& b = right();
            Value r;
            // Whole numbers add, subtract and multiply here, wrapping as add() and the others do.
            const BinOp op = BinOp(in->x);
            const bool ints = a.kind() == Kind::Int && b.kind() == Kind::Int;
            // x and y count only when ints is set. They are unsigned because signed overflow is
            // undefined in C++; this way 2147483647 + 1 gives -2147483648.
            const std::uint32_t x = std::uint32_t(a.i()), y = std::uint32_t(b.i());
            if (ints && op == BinOp::Add) r = Value::int32(std::int32_t(x + y));
            else if (ints && op == BinOp::Subtract) r = Value::int32(std::int32_t(x - y));
            else if (ints && op == BinOp::Multiply) r = Value::int32(std::int32_t(x * y));
            else r = binary(op, a, b);
            if (in->a) {
                // The short way needs an existing slot and a result that is no object. Objects
                // take the full store below, which checks for the input marker.
                if (Value* slot = sc->vars.atHint(in->a - 1, in->hint3); slot && !r.isObj()) [[likely]] {
                    *slot = std::move(r);
                    break;
                }
                // As Store does it (a text may be the input marker).
                stack_.push_back(std::move(r));
                // Enters the code of Store from another instruction, which is why that code tests
                // in->op before it reads the name and the hint.
                goto store;
            }
            place(std::move(r));
            break;
        } while (0);
        NEXT();
        op_Cmp:
        op_CmpJump: do {
            // Operands as Bin takes them. CmpJump branches on the result instead of pushing it.
            const Value& x = left();
            const Value& y = right();
            // CmpJump needs a for its jump target, so its comparison is kept in x.
            const CmpOp op = in->op == Op::Cmp ? CmpOp(in->a) : CmpOp(in->x);
            bool r = false;
            if (x.kind() == Kind::Int && y.kind() == Kind::Int) {
                // Bit 0, 1 or 2 of the operation's mask: whether it holds for less, equal or greater.
                static constexpr std::uint8_t kHolds[] = {0b010, 0b101, 0b001, 0b011, 0b100, 0b110};
                std::int32_t p = x.i(), q = y.i();
                // Gives 0 for less, 1 for equal and 2 for greater. For 3 <= 5 it is 0, and bit 0
                // of the mask 0b011 is set, so the test holds; for 5 <= 3 it is 2, and bit 2 is
                // clear. The table must follow the order of CmpOp.
                int order = (p > q) - (p < q) + 1;
                r = (kHolds[int(op)] >> order) & 1;
            } else {
                r = compare(op, x, y);
            }
            if (in->op == Op::CmpJump) {
                // The operands are popped only now, as x and y may refer to the stack up to this
                // point.
                if (!in->c) stack_.pop_back();
                if (!in->b) stack_.pop_back();
                if (in->d) line(in->d - 1);
                // A true result simply falls through to the next instruction. The line mark above
                // is done either way.
                if (!r) ip = first + in->a;
            } else {
                place(Value::boolean(r));
            }
            break;
        } while (0);
        NEXT();
        op_Not:
            stack_.back() = Value::boolean(isFalse(stack_.back()));
            NEXT();
        op_Neg:
            stack_.back() = negate(stack_.back());
            NEXT();
        op_AndJump: do {
            if (isFalse(stack_.back())) {
                // A short cut leaves a Bool and not the operand: 0 and x gives False, not 0.
                // Otherwise the left value is dropped and the code of the right one follows.
                stack_.back() = Value::boolean(false);
                ip = first + in->a;
            } else {
                stack_.pop_back();
            }
            break;
        } while (0);
        NEXT();
        op_OrJump: do {
            if (!isFalse(stack_.back())) {
                stack_.back() = Value::boolean(true);
                ip = first + in->a;
            } else {
                stack_.pop_back();
            }
            break;
        } while (0);
        NEXT();
        op_ToBool:
            stack_.back() = Value::boolean(!isFalse(stack_.back()));
            NEXT();
        op_MakeList: do {
            // The topmost values become the items in the order in which they were pushed, and are
            // moved, not copied.
            std::vector<Value> items(std::make_move_iterator(stack_.end() - in->a),
                                     std::make_move_iterator(stack_.end()));
            stack_.resize(stack_.size() - std::size_t(in->a));
            stack_.push_back(makeList(std::move(items), in->b != 0));
            break;
        } while (0);
        NEXT();
        op_MakeDict: do {
            auto* d = new Dict;
            Value dv = Value::object(d);
            // Keys and values alternate on the stack. With two pairs the first key lies 4 below
            // the top, followed by its value, the second key and the second value.
            std::size_t at = stack_.size() - std::size_t(in->a) * 2;
            for (int k = 0; k < in->a; ++k) d->set(stack_[at + std::size_t(k) * 2], stack_[at + std::size_t(k) * 2 + 1]);
            stack_.resize(at);
            stack_.push_back(std::move(dv));
            break;
        } while (0);
        NEXT();
        op_Index: do {
            const Value& t = left();
            const Value& k = right();
            Value r;
            // Only a whole-number index inside a list is served here. Negative and too large ones
            // go to getIndex, which raises the proper error.
            if (t.kind() == Kind::List && k.kind() == Kind::Int && k.i() >= 0 &&
                std::size_t(k.i()) < t.as<List>()->items.size())
                r = t.as<List>()->items[std::size_t(k.i())];
            else
                r = getIndex(t, k);
            place(std::move(r));
            break;
        } while (0);
        NEXT();
        op_Slice: do {
            // The end lies on top, then the start, then the container. Both bounds have a place on
            // the stack even when not written, and a and b tell slice which ones were.
            Value e = std::move(stack_.back());
            stack_.pop_back();
            Value b = std::move(stack_.back());
            stack_.pop_back();
            stack_.back() = slice(stack_.back(), b, e, in->a != 0, in->b != 0);
            break;
        } while (0);
        NEXT();
        op_Call:
        op_CallMethod: do {
            const CallSite& cs = running->calls[std::size_t(in->a)];
            // The target: carried by the instruction (a constant or a name) or on the stack.
            const Value* carriedTarget = in->c ? &carried(in->c, in->hint2) : nullptr;
            // On the stack lie the positional arguments, then the values of the keywords, then the
            // target, unless the instruction carries it.
            const Value& tv = carriedTarget ? *carriedTarget : stack_.back();
            if (in->op == Op::CallMethod && cs.attr == kAppend && cs.npos == 1 && cs.kw.empty() &&
                tv.kind() == Kind::List) {
                // list.append(x) as callMethod does it, without building the argument lists.
                auto* l = tv.as<List>();
                if (!l->readonly && !l->fixed) {
                    // Holds a list taken from the stack until the append is done, since it may be
                    // a temporary that nothing else refers to.
                    Value keep;
                    if (!carriedTarget) {
                        keep = std::move(stack_.back());
                        stack_.pop_back();
                    }
                    l->grown(1);
                    l->items.push_back(std::move(stack_.back()));
                    // The slot of the argument becomes the None that append gives, so the call
                    // leaves one value on the stack like any other.
                    stack_.back() = Value();
                    break;
                }
            }
            Value target;
            if (carriedTarget) {
                // A copy, because the called code may rebind the name that the reference reads
                // from.
                target = *carriedTarget;
            } else {
                target = std::move(stack_.back());
                stack_.pop_back();
            }
            if (in->op == Op::Call && target.kind() == Kind::Function && cs.kw.empty() &&
                target.as<Function>()->plain && std::size_t(cs.npos) == target.as<Function>()->params.size()) {
                // Its arguments go from the stack to its scope.
                leave();
                // The target is off the stack by now, so the last npos values are the arguments.
                // pushPlain cuts them off itself.
                pushPlain(std::move(target), stack_.end() - cs.npos);
                enter();
                break;
            }
            std::size_t nkw = cs.kw.size();
            // The position of the first positional argument: with 5 values on the stack, 2
            // positional and 1 keyword, it is 2.
            std::size_t at = stack_.size() - std::size_t(cs.npos) - nkw;
            // The argument lists are kept from call to call: a call allocates none once they have grown.
            Args args = std::move(argsBuf_);
            args.assign(std::make_move_iterator(stack_.begin() + std::ptrdiff_t(at)),
                        std::make_move_iterator(stack_.begin() + std::ptrdiff_t(at) + cs.npos));
            // The buffers are moved out and not used in place, so code that enters another call
            // meanwhile cannot overwrite the lists in use.
            Kwargs kw = std::move(kwBuf_);
            for (std::size_t k = 0; k < nkw; ++k)
                kw.emplace_back(cs.kw[k], std::move(stack_[at + std::size_t(cs.npos) + k]));
            // Done before the call, because a pushed frame takes the height of the stack as its
            // base.
            stack_.resize(at);
            // The calling scope is passed on as a plain pointer, so this reference keeps it alive
            // for the length of the call.
            Ref<Scope> keep = f->scope;
            // If the number of frames is the same after the call, its result is already on the
            // stack; otherwise it comes when the new frame ends.
            std::size_t depth = frames_.size();
            leave();
            if (in->op == Op::Call) callValue(target, args, kw, cs.name, sc);
            else callMethod(target, cs.attr, args, kw, cs.name, sc);
            // input() waits where it is called, as the assignment of its marker does, unless the
            // code runs to its end at once (eval, exec, module files).
            if (!sync && frames_.size() == depth && !stack_.empty() && stack_.back().isStr() &&
                stack_.back().o() == m_.inputMarker().o()) {
                m_.host().out("_");
                m_.host().beginInput();
                if (!stepMode) {
                    // The marker stays on top of the stack as a placeholder, and step() swaps it
                    // for the typed value when the task resumes.
                    inputValue_ = true;
                    return Status::Input;  // the pc was written back before the call
                }
                // Step mode does not wait: the pending text is taken as it stands.
                stack_.back() = convertInput(m_.host().takeInput().value_or(""));
            }
            // Clearing releases the arguments now instead of at the next call but keeps the room
            // they took.
            args.clear();
            kw.clear();
            argsBuf_ = std::move(args);
            kwBuf_ = std::move(kw);
            // Needed even when no frame was added, because the frames may have moved. The position
            // comes back from what leave() saved.
            enter();
            break;
        } while (0);
        NEXT();
        op_Line:
            line(in->a);
            NEXT();
        op_Store: do {
            store: {
            // Bin arrives here with the name's id plus 1 in a and the slot hint in hint3; Store
            // itself has the plain id and uses hint.
            const int id = in->op == Op::Store ? in->a : in->a - 1;
            std::uint32_t& hint = in->op == Op::Store ? in->hint : in->hint3;
            Value v = std::move(stack_.back());
            stack_.pop_back();
            // The marker is known by its identity as an object, so a text that merely reads the
            // same is stored as usual.
            if (v.isStr() && v.o() == m_.inputMarker().o()) {
                m_.host().out("_");
                m_.host().beginInput();
                if (!stepMode) {
                    // The name is remembered and bound by step() when the typed text has come. The
                    // saved position is already behind this store.
                    inputTarget_ = id;
                    leave();
                    return Status::Input;
                }
                v = convertInput(m_.host().takeInput().value_or(""));
            }
            // The slot the name last took is tried first, inline; a new name is added.
            if (Value* slot = sc->vars.find(id, hint)) *slot = std::move(v);
            else sc->vars.add(id, std::move(v), hint);
            break;
        }
        } while (0);
        NEXT();
        op_StoreAttr: do {
            Value v = std::move(stack_.back());
            stack_.pop_back();
            Value o = std::move(stack_.back());
            stack_.pop_back();
            // The value goes into the table of the object itself: writing x on an instance leaves
            // the x of its class alone. Lists, dicts and texts have no such table and end in the
            // attribute error.
            switch (o.kind()) {
                case Kind::Scope: o.as<Scope>()->vars.set(in->a, std::move(v)); break;
                case Kind::Module: o.as<Module>()->scope->vars.set(in->a, std::move(v)); break;
                case Kind::Class: o.as<Class>()->values.set(in->a, std::move(v)); break;
                case Kind::Instance: o.as<Instance>()->vars.set(in->a, std::move(v)); break;
                case Kind::Function: o.as<Function>()->attrs.set(in->a, std::move(v)); break;
                case Kind::Host: hostSet(o, nameOf(in->a), v); break;
                case Kind::None: raise("NullReferenceError", "attribute of None");
                default: attributeError(m_, o, in->a);
            }
            break;
        } while (0);
        NEXT();
        op_StoreIndex: do {
            // Container, index and value, each carried by the instruction or on the stack (the
            // carried ones are the last read; see the compiler). With all three carried, the store
            // does its statement's line mark.
            if (in->d) line(in->d - 1);
            // How many of the three are on the stack, from 0 to 3. The container lies deepest,
            // then the index, then the value.
            const int stacked = (in->c ? 0 : 1) + (in->b ? 0 : 1) + (in->a ? 0 : 1);
            Value* top = stack_.end();
            // With nothing carried the places are -3, -2 and -1 from the end; with only the value
            // carried the container is at -2 and the index at -1.
            const Value& t = in->c ? carried(in->c, in->hint2) : top[-stacked];
            const Value& k = in->b ? carried(in->b, in->hint) : top[in->a ? -1 : -2];
            const Value& v = in->a ? carried(in->a, in->hint3) : top[-1];
            // A list item written in place; appends, other targets and every error take setIndex.
            if (t.kind() == Kind::List && k.kind() == Kind::Int) {
                auto* l = t.as<List>();
                if (!l->readonly && k.i() >= 0 && std::size_t(k.i()) < l->items.size()) {
                    // A carried value belongs to a constant or a name and must be copied, while
                    // one from the stack is about to go and can be moved.
                    if (in->a) l->items[std::size_t(k.i())] = v;
                    else l->items[std::size_t(k.i())] = std::move(top[-1]);
                    for (int n = 0; n < stacked; ++n) stack_.pop_back();
                    break;
                }
            }
            // The three are taken into locals before the stack is cut, as t, k and v may refer to
            // the slots that go.
            Value tt = in->c ? t : std::move(top[-stacked]);
            Value kk = in->b ? k : std::move(top[in->a ? -1 : -2]);
            Value vv = in->a ? v : std::move(top[-1]);
            for (int n = 0; n < stacked; ++n) stack_.pop_back();
            setIndex(tt, kk, std::move(vv));
            break;
        } while (0);
        NEXT();
        op_ExprEnd: do {
            // The value of a statement that is only an expression is dropped here. The one
            // exception is a text that asks for a wait.
            Value v = std::move(stack_.back());
            stack_.pop_back();
            if (v.isStr()) {
                const auto& s = strOf(v);
                if (s.size() > 7 && s.compare(0, 7, u"$#$wait") == 0) {
                    // The rest of the text is the number of seconds: "$#$wait2.5" waits 2.5.
                    // Anything there that is no number raises the format error.
                    auto sec = eng::text::parseFloat(eng::text::toUtf8(s.substr(7)));
                    if (!sec) formatError();
                    // Step mode does not pause, and neither does a time of 0 or less; the program
                    // just goes on.
                    if (!stepMode && *sec > 0) {
                        waitSeconds = *sec;
                        leave();
                        return Status::Wait;
                    }
                }
            }
            break;
        } while (0);
        NEXT();
        op_Yield: do {
            // A halted machine is noticed here, so a task goes on running to its next Yield before
            // it ends.
            if (m_.halted) {
                frames_.clear();
                stack_.clear();
                return Status::Ended;
            }
            if (stepMode || (f->flow & kReturn)) {  // a returning function unwinds at once
                // The check between a block's statements mostly follows: done here, without a dispatch.
                if (ip->op == Op::CheckFlags) {
                    // ip already points at the check, so taking it here moves past it, just as the
                    // dispatch would have done.
                    const Ins& next = *ip++;
                    if (f->flow) ip = first + next.a;
                }
                break;
            }
            leave();
            return Status::Yield;
        } while (0);
        NEXT();
        op_Jump:
            ip = first + in->a;
            NEXT();
        op_JumpIfFalse: do {
            const Value& c = stack_.back();
            // The answer is taken before the pop, since c refers to the slot that goes. A Bool,
            // which comparisons give, is read directly.
            bool no = c.kind() == Kind::Bool ? !c.b() : isFalse(c);
            stack_.pop_back();
            if (in->d) line(in->d - 1);
            if (no) ip = first + in->a;
            break;
        } while (0);
        NEXT();
        op_CheckFlags: do {
            // Skips what is left of a block when a break, continue or return is pending. a is the
            // place where the flag is dealt with next.
            if (f->flow) ip = first + in->a;
            break;
        } while (0);
        NEXT();
        op_SetBreak:
            // Nothing jumps yet. The flag stays in the frame until the CheckFlags and LoopCheck
            // that follow act on it, and SetContinue and SetReturn work the same way.
            f->flow |= kBreak;
            NEXT();
        op_SetContinue:
            f->flow |= kContinue;
            NEXT();
        op_SetReturn: do {
            // The value waits in the frame while the loops around it are left, and End hands it to
            // the caller.
            f->retval = std::move(stack_.back());
            stack_.pop_back();
            f->flow |= kReturn;
            break;
        } while (0);
        NEXT();
        op_LoopCheck: do {
            // After a run of a loop's body: out on a return or a break, else back to the loop's head.
            if (!f->flow) [[likely]] {
                // c is the loop head plus 1; with 0 the code simply goes on with the next
                // instruction.
                if (in->c) ip = first + (in->c - 1);
            } else if (f->flow & kReturn) {
                // The return flag is left set, so the loops further out and the function end as
                // well. Break and continue concern only this loop, and so their flags are cleared
                // below.
                ip = first + in->b;
            } else if (f->flow & kBreak) {
                f->flow &= std::uint8_t(~kBreak);
                ip = first + in->a;
            } else {
                f->flow &= std::uint8_t(~kContinue);
                if (in->c) ip = first + (in->c - 1);
            }
            break;
        } while (0);
        NEXT();
        op_GetIter: do {
            Value v = std::move(stack_.back());
            switch (v.kind()) {
                case Kind::List:
                case Kind::Str:
                case Kind::Dict:
                case Kind::Range: break;
                default: {
                    std::string t = typeName(v);
                    std::string r = reportText(("erreur: '" + t + "' l'objet n'est pas itérable").c_str(),
                                               ("error: '" + t + "' object is not iterable").c_str());
                    if (!r.empty()) m_.host().report(r);
                    typeError("'" + t + "' object is not iterable");
                }
            }
            auto* it = new IterObj;
            // The iterator holds the container, so the loop can go on even if the body binds its
            // name to something else.
            it->src = std::move(v);
            if (it->src.kind() == Kind::Dict) {
                // Walk a snapshot of the keys: the body may change the table.
                std::vector<Value> keys;
                for (auto& e : it->src.as<Dict>()->entries) keys.push_back(e.first);
                it->src = makeList(std::move(keys));
            }
            stack_.back() = Value::object(it);
            break;
        } while (0);
        NEXT();
        op_ForNext: do {
            auto* it = stack_.back().as<IterObj>();
            const Value& s = it->src;
            Value item;
            bool has = false;
            if (s.kind() == Kind::List) {
                auto& v = s.as<List>()->items;
                // The length is read afresh on each pass, so items that the body appends are
                // visited too. Only dicts are walked as a snapshot.
                if (it->at < v.size()) {
                    item = v[it->at++];
                    has = true;
                }
            } else if (s.kind() == Kind::Str) {
                auto& t = strOf(s);
                if (it->at < t.size()) {
                    item = Value::str(std::u16string(1, t[it->at++]));
                    has = true;
                }
            } else {
                auto* r = s.as<Range>();
                // The first pass gives the start itself and later ones add the step: range(0, 5,
                // 2) gives 0, 2 and 4, then 6 fails the test and ends the loop.
                std::int64_t k = it->started ? it->cur + r->step : r->from;
                it->started = true;
                it->cur = k;
                // With a negative step the count runs down, so the test turns round; the end is
                // left out both ways.
                has = r->step >= 0 ? k < r->to : k > r->to;
                if (has) item = Value::int32(std::int32_t(k));
            }
            if (!has) {
                // The iterator stays on the stack when the items run out, and PopIter must still
                // take it off.
                ip = first + in->a;
            } else {
                stack_.push_back(std::move(item));
            }
            break;
        } while (0);
        NEXT();
        op_PopIter:
            stack_.pop_back();
            NEXT();
        op_Def: do {
            const FuncTpl& t = running->funcs[std::size_t(in->a)];
            auto* fn = new Function;
            Value fv = Value::object(fn);
            fn->name = t.name;
            fn->params = t.params;
            std::size_t nd = 0;
            // The defaults were evaluated once, at the definition, and lie on the stack in the
            // order of their parameters. Calls share these values, so a list used as a default
            // keeps what earlier calls put into it.
            for (auto& p : fn->params) nd += p.hasDefault ? 1 : 0;
            std::size_t at = stack_.size() - nd;
            for (auto& p : fn->params)
                if (p.hasDefault) p.def = std::move(stack_[at++]);
            stack_.resize(stack_.size() - nd);
            fn->body = t.body;
            // The reference to the defining scope is what makes a closure. It also raises that
            // scope's count, so recycle leaves it alone when its call ends.
            fn->context = f->scope;
            // Must follow the copy of the parameters, from which it works out the counts that the
            // call code relies on.
            fn->computeArity();
            fn->attrs.set(kDoc, t.doc ? Value::str8(*t.doc) : Value());
            f->scope->vars.set(in->b, std::move(fv));
            break;
        } while (0);
        NEXT();
        op_Class: do {
            const ClassTpl& t = running->classes[std::size_t(in->a)];
            auto* c = new Class;
            Value cv = Value::object(c);
            c->name = t.name;
            c->global = f->scope;
            std::size_t at = stack_.size() - std::size_t(t.nbases);
            for (std::size_t k = at; k < stack_.size(); ++k) {
                // A base given as None is left out. Others must be classes, and their order is the
                // one in which Class::get searches them.
                if (stack_[k].isNone()) continue;
                if (stack_[k].kind() != Kind::Class) castError();
                c->bases.push_back(stack_[k]);
            }
            stack_.resize(at);
            c->values.set(kDoc, t.doc ? Value::str8(*t.doc) : Value());
            // The body runs as a routine of its own in a child scope; its end makes the class.
            if (int(frames_.size()) >= m_.maxDepth) raise("RecursionError", "maximum recursion depth exceeded");
            Ref<Scope> body(new Scope);
            body->parent = f->scope;
            body->global = f->scope->global;
            body->nocoroutine = stepMode;
            Frame cf;
            // The frame has no callee to hold this code. It belongs to the code of the frame
            // below, which stays in place until the body has ended.
            cf.code = t.body.get();
            cf.scope = std::move(body);
            cf.base = stack_.size();
            cf.kind = FrameKind::ClassBody;
            // The class travels with the frame, and End leaves it on the stack like the result of
            // a call.
            cf.extra = std::move(cv);
            leave();
            frames_.push_back(std::move(cf));
            enter();
            break;
        } while (0);
        NEXT();
        op_Import:
        op_ImportFrom: do {
            const ImportSpec& spec = running->imports[std::size_t(in->a)];
            Ref<Scope> keep = f->scope;
            Value mod = m_.importModule(spec, *keep);
            if (in->op == Op::Import) {
                // import a.b binds a to a module holding b, bound to the loaded module.
                std::vector<std::string> parts = eng::text::split(spec.module, '.');
                // The target starts as the importing scope and moves one module deeper with each
                // part: for a.b.c it goes to a, then to b, and c is bound there.
                Scope* holder = keep.get();
                for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
                    int id = intern(std::string(eng::text::trim(parts[k])));
                    Value* v = holder->vars.find(id);
                    // A module already bound to the name is reused, so importing a.b and then a.c
                    // puts both into the same a. Any other value under that name is replaced.
                    if (!v || v->kind() != Kind::Module) {
                        auto* nm = new Module;
                        nm->name = parts[k];
                        nm->scope = Ref<Scope>(new Scope);
                        nm->scope->global = keep->global;
                        nm->scope->isModule = true;
                        holder->vars.set(id, Value::object(nm));
                        v = holder->vars.find(id);
                    }
                    holder = v->as<Module>()->scope.get();
                }
                holder->vars.set(intern(std::string(eng::text::trim(parts.back()))), mod);
            }
            break;
        } while (0);
        NEXT();
        op_Spawn: do {
            // The new task runs in this very scope and not in a copy, so both see each other's
            // changes to its names.
            auto t = std::make_unique<Task>(m_, running->subs[std::size_t(in->a)], f->scope, stepMode);
            if (stepMode) {
                // In step mode the task runs to its end right here, and its error is thrown on as
                // if this code had failed. Otherwise the host becomes the owner of the task.
                if (t->run() == Status::Error) throw *t->error;
            } else {
                m_.host().spawn(std::move(t));
            }
            break;
        } while (0);
        NEXT();
        op_EvalEnd:
        op_End: do {
            // What the frame yields depends on its kind: the value on the stack for an evaluation,
            // the instance for an __init__, the class for a class body, and else the returned
            // value, or None without a return.
            Value r;
            if (in->op == Op::EvalEnd) {
                r = std::move(stack_.back());
                stack_.pop_back();
            } else if (f->kind == FrameKind::Init) {
                r = f->extra;
            } else if (f->kind == FrameKind::ClassBody) {
                // Only the functions of the body become members. The other names stay in the body's
                // scope, which the functions keep as their defining scope: a method reads them, and
                // calls a sibling function, by its bare name.
                r = f->extra;
                auto* c = r.as<Class>();
                Scope* body = f->scope.get();
                // ids() and values() run in parallel, one entry for each name.
                for (std::size_t k = 0; k < body->vars.ids().size(); ++k) {
                    const Value& v = body->vars.values()[k];
                    if (v.kind() == Kind::Function || v.kind() == Kind::Builtin) c->values.set(body->vars.ids()[k], v);
                }
            } else if (f->flow & kReturn) {
                r = std::move(f->retval);
            }
            // Read out now, because recycle and the pop below leave nothing of the frame to read.
            std::size_t base = f->base;
            FrameKind kind = f->kind;
            // Only scopes made for calls are reused; that of a class body is kept by the functions
            // defined in it.
            if (kind == FrameKind::Call || kind == FrameKind::Init) recycle(*f);
            frames_.pop_back();
            // Drops whatever the code left above its base, such as the iterators of loops that a
            // return has left.
            stack_.resize(base);
            // The end of a program, or of the last frame, ends the task, and its value is kept in
            // result.
            if (frames_.empty() || kind == FrameKind::Program) {
                result = std::move(r);
                frames_.clear();
                return Status::Ended;
            }
            // The caller finds the value where a builtin would have put its own and goes on at the
            // position saved before the call.
            stack_.push_back(std::move(r));
            enter();
            break;
        } while (0);
        NEXT();
#undef NEXT
}

}  // namespace Quenlet
