/*
 * Implements the operations on Value: arithmetic, comparison, truth, text forms, and the
 * bookkeeping of texts, lists and dictionaries. Arithmetic picks a result type by rank, converts
 * both operands to it, rounding floating values through decimalPass, and then computes; comparison
 * reduces operands to a CmpNum instead. Failures leave as PyError. Accounting hangs on the
 * thread's active Registry: new containers link into its list and memory is charged to its budget,
 * so it must be active before values are made. At the end breakCycles must run while the registry
 * still exists, since its destructor only detaches what is left.
 */
#include "python/value.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/core/text.h"
#include "python/objects.h"

namespace Quenlet {

namespace {
// The largest 96-bit decimal, 2^96 - 1. As a double it rounds up to 2^96, so the range checks use
// >= to refuse that value too.
constexpr double kDecimalMax = 7.9228162514264337593543950335e28;
constexpr std::size_t kMaxText = 64u * 1024u * 1024u;  // longest text a program may build (units)
}

// The noreturn mark matters to callers: asDouble, asInt64 and toInteger end their switches with
// one of these calls and have no return after it.
[[noreturn]] void raise(const std::string& kind, const std::string& message) { throw PyError(kind, message); }
[[noreturn]] void typeError(const std::string& message) { raise("TypeError", message); }
[[noreturn]] void formatError() { raise("FormatError", "input text is not a valid number"); }
[[noreturn]] void castError() { raise("InvalidCastError", "value cannot be converted to the needed type"); }
[[noreturn]] void overflowError() { raise("OverflowError", "value too large or too small for its type"); }
[[noreturn]] void indexError() { raise("IndexError", "index was outside the bounds of the value"); }

// Refunds the running total in charged, not a recomputed size. The total still covers items
// dropped by clearRefs, which refunds nothing itself. The last holder deletes the budget, so a
// budget has to come from new, and values may outlive the interpreter that made them.
Obj::~Obj() {
    if (!budget) return;
    budget->used -= charged;
    if (--budget->rc == 0) delete budget;
}

namespace {
// Null when no registry is active or it has no budget; values made then are not counted at all.
MemoryBudget* activeBudget() { return Registry::active ? Registry::active->budget : nullptr; }
[[noreturn]] void overBudget(const MemoryBudget& b) {
    raise("MemoryError", "the program's values need more than the " + std::to_string(b.limit >> 20) +
                             " MiB it may use");
}
}  // namespace

// The first charge binds the object to the active budget and takes a count on it; later charges
// and refunds go to that same budget even if another registry is active by then.
void charge(Obj* o, std::int64_t bytes) {
    MemoryBudget* b = o->budget;
    if (!b) {
        if (bytes < 0) return;  // never charged: nothing to refund
        b = activeBudget();
        if (!b) return;
        o->budget = b;
        ++b->rc;
    }
    // Checked before either total changes, so a MemoryError leaves used and charged as they were.
    // Refunds skip the check and work even when the budget is full.
    if (bytes > 0 && b->used + bytes > b->limit) overBudget(*b);
    b->used += bytes;
    o->charged += bytes;
}

// Only compares, reserving nothing: the value built afterwards still has to be charged.
void needMemory(std::int64_t bytes) {
    if (MemoryBudget* b = activeBudget(); b && b->used + bytes > b->limit) overBudget(*b);
}

Value Value::str(std::u16string s) {
    // Measured before the move below empties s.
    std::int64_t bytes = std::int64_t(sizeof(Str) + s.size() * sizeof(char16_t));
    work(s.size());
    // The Value owns the new object before charge runs, so a MemoryError frees it on the way out.
    // makeList keeps the same order.
    Value v = Value::object(new Str(std::move(s)));
    charge(v.o(), bytes);
    return v;
}
Value Value::str8(std::string_view utf8) { return Value::str(eng::text::toUtf16(utf8)); }

// Kinds must match, so Int 1 and Long 1 differ. Floating values go through ==: a NaN is not the
// same as itself, while 0.0 and -0.0 are the same.
bool Value::same(const Value& o) const {
    if (k_ != o.k_) return false;
    switch (k_) {
        case Kind::None: return true;
        case Kind::Bool: return u_.b == o.u_.b;
        case Kind::Short: return u_.s == o.u_.s;
        case Kind::UInt: return u_.u == o.u_.u;
        case Kind::Int: return u_.i == o.u_.i;
        case Kind::Long: return u_.l == o.u_.l;
        case Kind::Single: return u_.f == o.u_.f;
        case Kind::Double: return u_.d == o.u_.d;
        default: return u_.o == o.u_.o;
    }
}

std::string toUtf8(const Value& v) { return eng::text::toUtf8(strOf(v)); }
// An unchecked cast: the caller must have tested isStr() first.
const std::u16string& strOf(const Value& v) { return v.as<Str>()->s; }

Value makeList(std::vector<Value> items, bool readonly) {
    auto* l = new List;
    Value v = Value::object(l);
    l->items = std::move(items);
    l->readonly = readonly;
    // The list itself is charged here, its items by grown() on the next line, which also counts
    // them as work.
    charge(l, std::int64_t(sizeof(List)));
    l->grown(std::ptrdiff_t(l->items.size()));
    return v;
}

// --- Cycle breaking -------------------------------------------------------------------------------------
Tracked::Tracked() : reg(Registry::active) {
    if (reg) {
        next = reg->head;
        if (next) next->prev = this;
        reg->head = this;
    }
}
// A null prev means this object is the head, so the head moves instead. A null reg means it was
// never linked or the registry has already gone.
Tracked::~Tracked() {
    if (!reg) return;
    if (prev) prev->next = next;
    else reg->head = next;
    if (next) next->prev = prev;
}
// Works in two passes. Holding a reference to every tracked object first means that clearing one
// cannot delete another still waiting in the walk. For a list that contains itself the count is 2
// here, 1 after clearRefs, and 0 when hold is emptied, which deletes it.
void Registry::breakCycles() {
    std::vector<Value> hold;
    for (Tracked* t = head; t; t = t->next) hold.push_back(Value::object(t));
    for (auto& v : hold) static_cast<Tracked*>(v.o())->clearRefs();
    // Objects deleted here unlink themselves through reg, so the registry must still be alive.
    hold.clear();
}
// Survivors are detached, not freed: with reg null their destructors no longer touch this
// registry. The next pointer is read before it is wiped.
Registry::~Registry() {
    for (Tracked* t = head; t;) {
        Tracked* n = t->next;
        t->reg = nullptr;
        t->prev = t->next = nullptr;
        t = n;
    }
}

// --- Dictionary -----------------------------------------------------------------------------------------
std::size_t ValueHash::operator()(const Value& v) const {
    switch (v.kind()) {
        case Kind::Str: return std::hash<std::u16string>()(strOf(v));
        case Kind::Bool: return v.b() ? 0x51 : 0x50;
        case Kind::Int: return std::hash<std::int64_t>()(v.i()) * 3 + 1;
        case Kind::Long: return std::hash<std::int64_t>()(v.l()) * 3 + 2;
        case Kind::UInt: return std::hash<std::uint64_t>()(v.u()) * 5 + 3;
        case Kind::Short: return std::hash<std::int64_t>()(v.s()) * 5 + 4;
        case Kind::Double: return std::hash<double>()(v.d()) * 7 + 5;
        case Kind::Single: return std::hash<float>()(v.f()) * 7 + 6;
        case Kind::None: return 0;
        default: return std::hash<const void*>()(v.o());
    }
}
// Stricter than compare(): the kind counts, so 1, 1.0 and True are three separate keys although
// compare() finds them equal. A NaN key is never found again, and each set with one adds an entry.
bool ValueKeyEq::operator()(const Value& a, const Value& b) const {
    if (a.kind() != b.kind()) return false;
    if (a.kind() == Kind::Str) return strOf(a) == strOf(b);
    return a.same(b);
}
// The pointer leads into the entries vector, so it holds only until the dictionary next gains or
// loses an entry.
const Value* Dict::find(const Value& k) const {
    auto it = index.find(k);
    return it == index.end() ? nullptr : &entries[it->second].second;
}
// Keeps the rule that index maps each key to its position in entries. Setting a known key replaces
// the value only; the key keeps its place in the walk order and nothing is charged.
void Dict::set(const Value& k, Value v) {
    if (k.isNone()) raise("ArgumentError", "None cannot be a key");
    auto it = index.find(k);
    if (it != index.end()) {
        entries[it->second].second = std::move(v);
        return;
    }
    // Charged before either container changes, so running out of budget leaves the dictionary as
    // it was.
    charge(this, kEntryBytes);
    index.emplace(k, entries.size());
    entries.emplace_back(k, std::move(v));
}
// Takes time linear in the number of entries, because order is kept and positions shift; work()
// counts that cost. Returns false for a missing key.
bool Dict::remove(const Value& k) {
    auto it = index.find(k);
    if (it == index.end()) return false;
    // Read before the erase below, which invalidates the iterator.
    std::size_t at = it->second;
    index.erase(it);
    entries.erase(entries.begin() + std::ptrdiff_t(at));
    // The later entries moved down by one: their positions in the index follow.
    for (auto& e : index)
        if (e.second > at) --e.second;
    work(entries.size());
    charge(this, -kEntryBytes);
    return true;
}
void Dict::clear() {
    // Refunded first, while entries still knows its size.
    charge(this, -std::int64_t(entries.size()) * kEntryBytes);
    entries.clear();
    index.clear();
}

// --- Numbers --------------------------------------------------------------------------------------------
int rank(const Value& v) {
    switch (v.kind()) {
        case Kind::UInt: return 1;
        case Kind::Int: return 2;
        case Kind::Long: return 3;
        case Kind::Single: return 4;
        case Kind::Double: return 5;
        default: return 0;
    }
}
// Decides in add() between a sum and joined text. Bool is left out, so True + 1 gives the text
// "True1".
bool isNumber(const Value& v) {
    switch (v.kind()) {
        case Kind::Short:
        case Kind::Int:
        case Kind::Long:
        case Kind::Single:
        case Kind::Double: return true;
        default: return false;
    }
}

// Rounds by printing with the given number of significant digits and reading the text back: 0.1 +
// 0.2 is 0.30000000000000004 as a double and comes back as 0.3. NaN, infinities and magnitudes
// from kDecimalMax up raise OverflowError.
double decimalPass(double d, int digits) {
    if (!std::isfinite(d) || std::fabs(d) >= kDecimalMax) overflowError();
    // Whole numbers below this limit have no more digits than are kept, so they return unchanged
    // and skip the slow text round trip.
    double lim = digits >= 15 ? 1e15 : 1e7;
    if (d == std::trunc(d) && std::fabs(d) < lim) return d;
    // So 1e-30 becomes 0, compares equal to 0 and counts as a zero divisor.
    if (std::fabs(d) < 5e-29) return 0.0;
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    double out = 0;
    std::from_chars(buf, r.ptr, out);
    return out;
}

// Accepts outer blanks, one sign, digits and at most one point, with at least one digit; other
// characters give false. A number beyond the decimal range raises OverflowError instead, so
// callers meet two kinds of failure. The value comes back in out, and in asInt as well when
// integral is set.
bool parseDecimalText(std::u16string_view s, double& out, bool& integral, std::int64_t& asInt) {
    std::size_t i = 0, n = s.size();
    work(n);
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; };
    while (i < n && blank(s[i])) ++i;
    while (n > i && blank(s[n - 1])) --n;
    std::string t;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) t += char(s[i++]);
    std::size_t digits = 0;
    bool point = false, fracNonZero = false;
    for (; i < n; ++i) {
        char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            t += char(c);
            ++digits;
            // Only a nonzero digit after the point makes a fraction, so "5.00" still counts as the
            // integer 5.
            if (point && c != u'0') fracNonZero = true;
        } else if (c == u'.' && !point) {
            point = true;
            t += '.';
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    const char* b = t.c_str();
    // std::from_chars takes a minus sign but refuses a plus, so the plus is stepped over, here and
    // for the integer part below.
    if (*b == '+') ++b;
    std::from_chars(b, t.c_str() + t.size(), out);
    if (!std::isfinite(out) || std::fabs(out) >= kDecimalMax) overflowError();
    integral = !fracNonZero;
    asInt = 0;
    if (integral) {
        double tr = std::trunc(out);
        // Kept under the int64 limit so that the integer parse below cannot overflow. A larger
        // whole number is reported as not integral and lives in out alone.
        if (std::fabs(tr) < 9.2e18) {
            std::string ip = t.substr(0, t.find('.'));
            const char* p = ip.c_str();
            if (*p == '+') ++p;
            // Read from the digits, not from the double: "9007199254740993" stays exact, where a
            // double would give 9007199254740992. A text such as ".0" has no integer digits and
            // leaves asInt at 0.
            std::from_chars(p, ip.c_str() + ip.size(), asInt);
        } else {
            integral = false;
        }
    }
    return true;
}

namespace {

// Operand as a double after the decimal pass (ranks 4 and 5).
double asDouble(const Value& v, int digits) {
    switch (v.kind()) {
        case Kind::None: return 0;
        case Kind::Bool: return v.b() ? 1 : 0;
        case Kind::Short: return v.s();
        case Kind::UInt: return v.u();
        case Kind::Int: return v.i();
        case Kind::Long: return double(v.l());
        case Kind::Single: return decimalPass(v.f(), 7);
        case Kind::Double: return decimalPass(v.d(), digits);
        case Kind::Str: {
            double d;
            bool integral;
            std::int64_t i;
            if (!parseDecimalText(strOf(v), d, integral, i)) formatError();
            return d;
        }
        default: castError();
    }
}

// Operand as an integer after the decimal pass, truncated toward zero (ranks 1 to 3).
std::int64_t asInt64(const Value& v) {
    switch (v.kind()) {
        case Kind::None: return 0;
        case Kind::Bool: return v.b() ? 1 : 0;
        case Kind::Short: return v.s();
        case Kind::UInt: return v.u();
        case Kind::Int: return v.i();
        case Kind::Long: return v.l();
        case Kind::Single:
        case Kind::Double: {
            double d = std::trunc(asDouble(v, 15));
            if (std::fabs(d) >= 9.2233720368547758e18) overflowError();
            return std::int64_t(d);
        }
        case Kind::Str: {
            double d;
            bool integral;
            std::int64_t i;
            if (!parseDecimalText(strOf(v), d, integral, i)) formatError();
            if (integral) return i;
            // A text with a fraction loses it: "-3.7" gives -3. The limit below is 2^63, checked
            // before the cast because casting a double out of range is undefined.
            d = std::trunc(d);
            if (std::fabs(d) >= 9.2233720368547758e18) overflowError();
            return std::int64_t(d);
        }
        default: castError();
    }
}
// Raises for what does not fit, so mixing an Int with a UInt above 2147483647 is an OverflowError.
// Only the arithmetic that follows wraps.
std::int32_t asInt32(const Value& v) {
    if (v.kind() == Kind::Int) return v.i();
    std::int64_t l = asInt64(v);
    if (l < INT32_MIN || l > INT32_MAX) overflowError();
    return std::int32_t(l);
}
std::uint32_t asUInt32(const Value& v) {
    std::int64_t l = asInt64(v);
    if (l < 0 || l > UINT32_MAX) overflowError();
    return std::uint32_t(l);
}

// Converts both operands to the type of the higher rank, then applies the matching function. Int
// 10 minus the text "2.9" has rank 2: the text becomes 2 and the result is 8. Two operands of rank
// 0 other than shorts give the int 0 without being read, so "5" - "3" is 0.
template <class F32, class F64, class FD>
Value byRank(const Value& a, const Value& b, F32 fi, F64 fl, FD fd) {
    int r = std::max(rank(a), rank(b));
    switch (r) {
        // Computed in 64 bits and cut to the low 32, so 1 - 2 gives 4294967295.
        case 1: return Value::uint32(std::uint32_t(fl(std::int64_t(asUInt32(a)), std::int64_t(asUInt32(b)))));
        case 2: return Value::int32(fi(asInt32(a), asInt32(b)));
        case 3: return Value::int64(fl(asInt64(a), asInt64(b)));
        case 4: return Value::single(float(fd(asDouble(a, 7), asDouble(b, 7))));
        case 5: return Value::real(fd(asDouble(a, 15), asDouble(b, 15)));
        default:
            // Two shorts: an int result (host values only).
            if (a.kind() == Kind::Short && b.kind() == Kind::Short) return Value::int32(fi(a.s(), b.s()));
            return Value::int32(0);
    }
}

// Signed overflow is undefined in C++, so these compute on unsigned values and convert back:
// 2147483647 + 1 gives -2147483648.
std::int32_t wrapAdd(std::int32_t x, std::int32_t y) { return std::int32_t(std::uint32_t(x) + std::uint32_t(y)); }
std::int32_t wrapSub(std::int32_t x, std::int32_t y) { return std::int32_t(std::uint32_t(x) - std::uint32_t(y)); }
std::int32_t wrapMul(std::int32_t x, std::int32_t y) { return std::int32_t(std::uint32_t(x) * std::uint32_t(y)); }
std::int64_t wrapAdd64(std::int64_t x, std::int64_t y) { return std::int64_t(std::uint64_t(x) + std::uint64_t(y)); }
std::int64_t wrapSub64(std::int64_t x, std::int64_t y) { return std::int64_t(std::uint64_t(x) - std::uint64_t(y)); }
std::int64_t wrapMul64(std::int64_t x, std::int64_t y) { return std::int64_t(std::uint64_t(x) * std::uint64_t(y)); }

}  // namespace

// Two numbers are summed; any other pair becomes joined text, None adding nothing: "a" + None is
// "a" and [1] + [2] is "[1][2]".
Value add(const Value& a, const Value& b) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) return Value::int32(wrapAdd(a.i(), b.i()));
    if (isNumber(a) && isNumber(b))
        return byRank(a, b, wrapAdd, wrapAdd64, [](double x, double y) { return x + y; });
    std::u16string t = eng::text::toUtf16(plainText(a));
    if (b.isStr()) t += strOf(b);
    else t += eng::text::toUtf16(plainText(b));
    // Adding lists gives their joined text: a program doubling a list grows a text, and the message says so.
    auto ofList = [](const Value& v) { return v.kind() == Kind::List || (v.isStr() && v.as<Str>()->ofLists); };
    const bool lists = ofList(a) || ofList(b);
    if (t.size() > kMaxText)
        raise("MemoryError", lists ? "text too long: adding a list to a list gives the text of both, not a longer list"
                                   : "text too long");
    Value v = Value::str(std::move(t));
    // The mark carries over to each longer text, so the message about lists is still chosen when
    // the limit is hit many additions later.
    if (lists) v.as<Str>()->ofLists = true;
    return v;
}
Value subtract(const Value& a, const Value& b) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) return Value::int32(wrapSub(a.i(), b.i()));
    return byRank(a, b, wrapSub, wrapSub64, [](double x, double y) { return x - y; });
}
Value multiply(const Value& a, const Value& b) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) return Value::int32(wrapMul(a.i(), b.i()));
    // Repetition needs the text on the left and an Int on the right. With the Int on the left the
    // text is read as a number: 3 * "4" is 12.
    if (a.isStr()) {
        if (b.kind() != Kind::Int) castError();
        std::int32_t n = b.i();
        if (n <= 0) return Value::str(u"");
        const auto& s = strOf(a);
        // Both checks come before the reserve, so an oversized result fails without allocating.
        // Value::str then makes the actual charge.
        if (s.size() * std::size_t(n) > kMaxText) raise("MemoryError", "text too long");
        needMemory(std::int64_t(s.size() * std::size_t(n) * sizeof(char16_t)));
        std::u16string t;
        t.reserve(s.size() * std::size_t(n));
        for (std::int32_t k = 0; k < n; ++k) t += s;
        return Value::str(std::move(t));
    }
    return byRank(a, b, wrapMul, wrapMul64, [](double x, double y) { return x * y; });
}
Value divide(const Value& a, const Value& b) {
    // The divisor through the decimal pass first: a zero divisor gives the int 0.
    if (b.kind() == Kind::Int) {
        if (b.i() == 0) return Value::int32(0);
    } else if (asDouble(b, b.kind() == Kind::Single ? 7 : 15) == 0) {
        // A zero divisor gives an Int whatever the operand types. It is found before the dividend
        // is converted, so even a dividend that is not a number gives 0 here.
        return Value::int32(0);
    }
    int r = std::max(rank(a), rank(b));
    switch (r) {
        case 1: {
            std::uint32_t y = asUInt32(b);
            return Value::uint32(y == 0 ? 0 : asUInt32(a) / y);
        }
        case 2: {
            // A divisor that truncates to 0 (the text ".8" against an int) divides to 0 too.
            std::int32_t x = asInt32(a), y = asInt32(b);
            if (y == 0) return Value::int32(0);
            // The smallest int divided by -1 does not fit and is undefined in C++; subtracting
            // from 0 wraps back to the smallest int. The Long case does the same.
            if (y == -1) return Value::int32(wrapSub(0, x));
            return Value::int32(x / y);
        }
        case 3: {
            std::int64_t x = asInt64(a), y = asInt64(b);
            if (y == 0) return Value::int32(0);
            if (y == -1) return Value::int64(wrapSub64(0, x));
            return Value::int64(x / y);
        }
        case 4: return Value::single(float(asDouble(a, 7) / asDouble(b, 7)));
        case 5: return Value::real(asDouble(a, 15) / asDouble(b, 15));
        default: return Value::int32(0);
    }
}
// Takes Ints only. Negative exponents round to a whole number, so 2 ** -1 is 0.5 and gives 0 under
// the default rounding mode. Unlike multiply, a result outside the int range raises: 2 ** 31 is an
// OverflowError.
Value power(const Value& a, const Value& b) {
    if (a.kind() != Kind::Int || b.kind() != Kind::Int) castError();
    double r = std::nearbyint(std::pow(double(a.i()), double(b.i())));
    // Written as a negated range test so that a NaN fails it too; 0 ** -1 is infinite and also
    // raises.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) overflowError();
    return Value::int32(std::int32_t(r));
}
// Subtraction from an Int 0 brings its conversions along: the text "5" gives -5, a Short gives an
// Int, and the smallest int stays itself.
Value negate(const Value& a) { return subtract(Value::int32(0), a); }

std::int32_t toInteger(const Value& a) {
    switch (a.kind()) {
        case Kind::Short: return a.s();
        case Kind::Int: return a.i();
        // Keeps the low 32 bits without a range check, so 4294967297 becomes 1.
        case Kind::Long: return std::int32_t(std::uint32_t(std::uint64_t(a.l())));
        default: typeError("'" + typeName(a) + "' object cannot be interpreted as an integer");
    }
}

// --- Comparisons ----------------------------------------------------------------------------------------
namespace {
// A comparable number: exact integers, or a double after the decimal pass (out-of-range doubles compare
// as they are, so 1e30 == 1e30 holds).
struct CmpNum {
    // Tells which field counts: i when true, d when false.
    bool integral;
    std::int64_t i;
    double d;
};
bool toCmpNum(const Value& v, CmpNum& out) {
    switch (v.kind()) {
        // None counts as 0, so None == 0 and None == False hold.
        case Kind::None: out = {true, 0, 0}; return true;
        case Kind::Bool: out = {true, v.b() ? 1 : 0, 0}; return true;
        case Kind::Short: out = {true, v.s(), 0}; return true;
        case Kind::UInt: out = {true, v.u(), 0}; return true;
        case Kind::Int: out = {true, v.i(), 0}; return true;
        case Kind::Long: out = {true, v.l(), 0}; return true;
        case Kind::Single:
        case Kind::Double: {
            double d = v.kind() == Kind::Single ? double(v.f()) : v.d();
            int digits = v.kind() == Kind::Single ? 7 : 15;
            // decimalPass raises for NaN and large magnitudes, so those skip it. The rounding is
            // what makes 0.1 + 0.2 == 0.3 true.
            if (std::isfinite(d) && std::fabs(d) < kDecimalMax) d = decimalPass(d, digits);
            out = {false, 0, d};
            return true;
        }
        case Kind::Str: {
            double d;
            bool integral;
            std::int64_t i;
            // A number text too large for the decimal counts as not a number, so == answers false
            // instead of raising.
            try {
                if (!parseDecimalText(strOf(v), d, integral, i)) return false;
            } catch (const PyError&) {
                return false;
            }
            out = integral ? CmpNum{true, i, 0} : CmpNum{false, 0, d};
            return true;
        }
        default: return false;
    }
}
// Two integers compare exactly; as soon as one side is floating both go through long double. The
// result 2 means unordered and must be tested before the sign is used.
int cmpNum(const CmpNum& a, const CmpNum& b) {
    if (a.integral && b.integral) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    long double x = a.integral ? (long double)a.i : (long double)a.d;
    long double y = b.integral ? (long double)b.i : (long double)b.d;
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    return 2;  // NaN: unordered
}
bool isSeq(const Value& v) { return v.kind() == Kind::List; }

// Three-way order; throws the conversion error for values without an order.
int order(const Value& a, const Value& b, int depth) {
    // Stops endless recursion when a list contains itself; equal() has the same guard.
    if (depth > 200) raise("RecursionError", "maximum recursion depth exceeded in comparison");
    if (a.isStr() && b.isStr()) {
        // Texts compare by UTF-16 units even when both look like numbers, so "10" sorts before
        // "9", while "10" against the int 9 compares as numbers.
        int c = strOf(a).compare(strOf(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (isSeq(a) && isSeq(b)) {
        const auto& x = a.as<List>()->items;
        const auto& y = b.as<List>()->items;
        for (std::size_t k = 0; k < x.size() && k < y.size(); ++k) {
            int c = order(x[k], y[k], depth + 1);
            // The first pair that is not equal decides, and an unordered 2 is passed up as well.
            // If all shared items are equal, the shorter list comes first.
            if (c != 0) return c;
        }
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    CmpNum p, q;
    if (!toCmpNum(a, p) || !toCmpNum(b, q)) {
        if (a.isStr() || b.isStr()) formatError();
        castError();
    }
    return cmpNum(p, q);
}
bool equal(const Value& a, const Value& b, int depth) {
    if (depth > 200) raise("RecursionError", "maximum recursion depth exceeded in comparison");
    // Two texts need the same characters: "1.0" and "1" differ, though each equals the int 1.
    if (a.isStr() && b.isStr()) return strOf(a) == strOf(b);
    if (isSeq(a) && isSeq(b)) {
        const auto& x = a.as<List>()->items;
        const auto& y = b.as<List>()->items;
        if (x.size() != y.size()) return false;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (!equal(x[k], y[k], depth + 1)) return false;
        return true;
    }
    CmpNum p, q;
    if (toCmpNum(a, p) && toCmpNum(b, q)) return cmpNum(p, q) == 0;
    // What has no number form, such as dictionaries and functions, is equal only to itself. Unlike
    // order(), unrelated kinds give false here, not an error.
    return a.isObj() && a.same(b);
}
}  // namespace

bool compare(CmpOp op, const Value& a, const Value& b) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) {
        std::int32_t x = a.i(), y = b.i();
        switch (op) {
            case CmpOp::Eq: return x == y;
            case CmpOp::Ne: return x != y;
            case CmpOp::Lt: return x < y;
            case CmpOp::Le: return x <= y;
            case CmpOp::Gt: return x > y;
            case CmpOp::Ge: return x >= y;
        }
    }
    switch (op) {
        case CmpOp::Eq: return equal(a, b, 0);
        // The plain negation of equality, so NaN != NaN is true while the ordering operators give
        // false for a NaN.
        case CmpOp::Ne: return !equal(a, b, 0);
        default: break;
    }
    int c = order(a, b, 0);
    if (c == 2) return false;
    switch (op) {
        case CmpOp::Lt: return c < 0;
        case CmpOp::Le: return c <= 0;
        case CmpOp::Gt: return c > 0;
        default: return c >= 0;
    }
}

bool isFalse(const Value& a) {
    switch (a.kind()) {
        case Kind::None: return true;
        case Kind::Bool: return !a.b();
        case Kind::Short: return a.s() == 0;
        case Kind::Int: return a.i() == 0;
        case Kind::Long: return a.l() == 0;
        // Floating values are tested without the decimal pass: 1e-30 counts as true although it
        // compares equal to 0. NaN is true as well.
        case Kind::Single: return a.f() == 0;
        case Kind::Double: return a.d() == 0;
        case Kind::Str: return strOf(a).empty();
        case Kind::List: return a.as<List>()->items.empty();
        case Kind::Dict: return a.as<Dict>()->entries.empty();
        case Kind::Range: {
            auto* r = a.as<Range>();
            // A range is false when it yields nothing: from 0 to 5 with step -1 is empty, from 5
            // to 0 with step -1 is not.
            return r->step >= 0 ? !(r->from < r->to) : !(r->from > r->to);
        }
        default: return false;
    }
}

// --- Text forms -----------------------------------------------------------------------------------------
std::string typeName(const Value& a) {
    switch (a.kind()) {
        case Kind::None: return "NoneType";
        case Kind::Int: return "int";
        case Kind::Double: return "float";
        case Kind::Str: return "str";
        case Kind::Function:
        case Kind::Class:
        case Kind::Builtin: return "function";
        case Kind::List: return "list";
        case Kind::Bool: return "Boolean";
        case Kind::Long: return "Int64";
        case Kind::Single: return "Single";
        case Kind::UInt: return "UInt32";
        case Kind::Short: return "Int16";
        case Kind::Dict: return "Hashtable";
        case Kind::Instance: return "DynamicObject";
        case Kind::Module: return "Module";
        case Kind::Range: return "Range";
        case Kind::Slice: return "Slice";
        case Kind::Scope: return "BindingEnvironment";
        case Kind::Host: return hostTypeName(a);
        case Kind::Iter: return "Iterator";
    }
    return "object";
}

std::string numberText(const Value& a) {
    switch (a.kind()) {
        case Kind::Short: return std::to_string(a.s());
        case Kind::UInt: return std::to_string(a.u());
        case Kind::Int: return std::to_string(a.i());
        case Kind::Long: return std::to_string(a.l());
        case Kind::Single: return eng::text::general(a.f());
        case Kind::Double: return eng::text::general(a.d());
        default: return "";
    }
}

namespace {
std::string quoted(const Value& a, int depth);
std::string containerText(const Value& a, int depth) {
    // Ends the text of a container that holds itself. quoted() and this function call each other,
    // each level adding one to depth.
    if (depth > 20) return "[...]";
    if (a.kind() == Kind::List) {
        auto* l = a.as<List>();
        std::string s = l->readonly ? "(" : "[";
        for (std::size_t k = 0; k < l->items.size(); ++k) {
            if (k) s += ", ";
            const Value& e = l->items[k];
            // None is handled here because quoted() would pass it to plainText, which gives an
            // empty text.
            s += e.isNone() ? "None" : quoted(e, depth + 1);
        }
        s += l->readonly ? ")" : "]";
        return s;
    }
    // Reached for any kind but List, so callers must pass a List or a Dict.
    auto* d = a.as<Dict>();
    std::string s = "{";
    for (std::size_t k = 0; k < d->entries.size(); ++k) {
        if (k) s += ", ";
        s += quoted(d->entries[k].first, depth + 1) + ": ";
        const Value& v = d->entries[k].second;
        s += v.isNone() ? "None" : quoted(v, depth + 1);
    }
    return s + "}";
}
std::string quoted(const Value& a, int depth) {
    if (a.isStr()) {
        const auto& s = strOf(a);
        // Single quotes unless the text holds one; then double quotes, as in "it's". With both
        // present it is wrapped in single quotes and the inner ones get a backslash. Nothing else
        // is escaped, so line breaks stay as they are.
        bool sq = s.find(u'\'') != std::u16string::npos;
        bool dq = s.find(u'"') != std::u16string::npos;
        std::string t = eng::text::toUtf8(s);
        if (!sq) return "'" + t + "'";
        if (!dq) return "\"" + t + "\"";
        return "'" + eng::text::replaceAll(t, "'", "\\'") + "'";
    }
    if (a.kind() == Kind::List || a.kind() == Kind::Dict) return containerText(a, depth);
    return plainText(a);
}
}  // namespace

std::string plainText(const Value& a) {
    switch (a.kind()) {
        case Kind::None: return "";
        case Kind::Bool: return a.b() ? "True" : "False";
        case Kind::Str: return toUtf8(a);
        case Kind::Short:
        case Kind::UInt:
        case Kind::Int:
        case Kind::Long:
        case Kind::Single:
        case Kind::Double: return numberText(a);
        case Kind::List:
        case Kind::Dict: return containerText(a, 0);
        default: return objectText(a);
    }
}
// Differs from printText in two cases: None is empty here and "None" there, and a text gets quotes
// here but is printed bare there. Texts inside a container are quoted by both.
std::string quotedText(const Value& a) { return a.isNone() ? "" : quoted(a, 0); }
std::string printText(const Value& a) {
    if (a.isNone()) return "None";
    if (a.isStr()) return toUtf8(a);
    return quoted(a, 0);
}

}  // namespace Quenlet
