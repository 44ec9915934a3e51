#pragma once
// Values of the Python dialect: a tagged 16-byte value with intrusive reference counting for objects, the
// error family, numbers through the 96-bit decimal pass, comparisons, truth and the text forms.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quenlet {

enum class Kind : std::uint8_t {
    None,
    Bool,
    Short,
    UInt,
    Int,
    Long,
    Single,
    Double,
    Str,
    List,      // list, tuple (read-only) and text arrays from split (fixed size)
    Dict,
    Range,
    Slice,
    Function,  // user function
    Class,     // user class
    Instance,  // instance of a user class
    Module,
    Builtin,   // native function object
    Scope,     // a scope handed out by locals()/globals()
    Host,      // host object or host type (reflection)
    Iter,      // internal: a walk over an iterable
};

// The memory a program's values hold, counted by the value model: texts, lists and dictionaries, with the
// items and entries they grow by, are charged to the budget of the interpreter active when they are made
// or grown, and refunded when they shrink or go. Objects keep the budget alive.
struct MemoryBudget {
    std::int64_t used = 0;
    std::int64_t limit = std::int64_t(256) << 20;
    int rc = 0;
};

struct Obj {
    int rc = 0;
    MemoryBudget* budget = nullptr;
    std::int64_t charged = 0;
    virtual ~Obj();
    virtual Kind kind() const = 0;
};

// Charges bytes (a refund when negative) to the object's budget; past the limit, a MemoryError.
void charge(Obj* o, std::int64_t bytes);
// A MemoryError when bytes more would not fit the active budget (checked before building something big).
void needMemory(std::int64_t bytes);

// Work done by value operations (a text, list or dictionary operation counts its length), read by the
// step-mode budget.
inline thread_local std::int64_t workDone = 0;
inline void work(std::size_t units) { workDone += std::int64_t(units); }

class Value {
public:
    Value() : k_(Kind::None) { u_.o = nullptr; }
    static Value boolean(bool b) { Value v; v.k_ = Kind::Bool; v.u_.b = b; return v; }
    static Value int32(std::int32_t i) { Value v; v.k_ = Kind::Int; v.u_.i = i; return v; }
    static Value int64(std::int64_t l) { Value v; v.k_ = Kind::Long; v.u_.l = l; return v; }
    static Value uint32(std::uint32_t u) { Value v; v.k_ = Kind::UInt; v.u_.u = u; return v; }
    static Value int16(std::int16_t s) { Value v; v.k_ = Kind::Short; v.u_.s = s; return v; }
    static Value single(float f) { Value v; v.k_ = Kind::Single; v.u_.f = f; return v; }
    static Value real(double d) { Value v; v.k_ = Kind::Double; v.u_.d = d; return v; }
    static Value object(Obj* o) {
        Value v;
        if (!o) return v;
        v.k_ = o->kind();
        v.u_.o = o;
        ++o->rc;
        return v;
    }
    static Value str(std::u16string s);
    static Value str8(std::string_view utf8);

    // Kept inline even in the interpreter's large dispatch function, where each is a few instructions.
    [[gnu::always_inline]] Value(const Value& o) : k_(o.k_), u_(o.u_) { if (isObj()) ++u_.o->rc; }
    [[gnu::always_inline]] Value(Value&& o) noexcept : k_(o.k_), u_(o.u_) { o.k_ = Kind::None; o.u_.o = nullptr; }
    [[gnu::always_inline]] Value& operator=(const Value& o) {
        if (this != &o) {
            if (o.isObj()) ++o.u_.o->rc;
            release();
            k_ = o.k_;
            u_ = o.u_;
        }
        return *this;
    }
    [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            k_ = o.k_;
            u_ = o.u_;
            o.k_ = Kind::None;
            o.u_.o = nullptr;
        }
        return *this;
    }
    [[gnu::always_inline]] ~Value() { release(); }

    Kind kind() const { return k_; }
    bool isNone() const { return k_ == Kind::None; }
    bool isObj() const { return k_ >= Kind::Str; }
    bool isInt() const { return k_ == Kind::Int; }
    bool isStr() const { return k_ == Kind::Str; }
    bool b() const { return u_.b; }
    std::int32_t i() const { return u_.i; }
    std::int64_t l() const { return u_.l; }
    std::uint32_t u() const { return u_.u; }
    std::int16_t s() const { return u_.s; }
    float f() const { return u_.f; }
    double d() const { return u_.d; }
    Obj* o() const { return isObj() ? u_.o : nullptr; }
    template <class T>
    T* as() const { return static_cast<T*>(u_.o); }
    bool same(const Value& o) const;  // identity for objects, bits for scalars

private:
    [[gnu::always_inline]] void release() {
        if (isObj() && --u_.o->rc == 0) [[unlikely]] destroy(u_.o);
    }
    [[gnu::noinline]] static void destroy(Obj* o) { delete o; }
    Kind k_;
    union {
        bool b;
        std::int16_t s;
        std::uint32_t u;
        std::int32_t i;
        std::int64_t l;
        float f;
        double d;
        Obj* o;
    } u_;
};

// Intrusive owning pointer for objects held outside a Value.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : p_(p) { if (p_) ++p_->rc; }
    Ref(const Ref& o) : p_(o.p_) { if (p_) ++p_->rc; }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) { std::swap(p_, o.p_); return *this; }
    ~Ref() { if (p_ && --p_->rc == 0) delete p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    Value value() const { return Value::object(p_); }

private:
    T* p_ = nullptr;
};

// --- Errors ---------------------------------------------------------------------------------------------
// kind: the error kind's name ("TypeError", "SyntaxError", "FormatError", ...); message: the text shown.
struct PyError : std::exception {
    PyError(std::string k, std::string m) : kind(std::move(k)), message(std::move(m)) {}
    std::string kind, message;
    std::string description() const { return kind + ": " + message; }
    const char* what() const noexcept override { return message.c_str(); }
};
[[noreturn]] void raise(const std::string& kind, const std::string& message);
[[noreturn]] void typeError(const std::string& message);
[[noreturn]] void formatError();
[[noreturn]] void castError();
[[noreturn]] void overflowError();
[[noreturn]] void indexError();

// --- Objects --------------------------------------------------------------------------------------------
// Containers that can take part in reference cycles register with the interpreter instance active when
// they are made; when the instance ends, it empties them all, so cycles (a function and the scope that
// holds it, self.me = self) do not outlive it.
struct Tracked;
struct Registry {
    Tracked* head = nullptr;
    MemoryBudget* budget = nullptr;  // of the interpreter instance that owns the registry
    static inline thread_local Registry* active = nullptr;
    void breakCycles();
    ~Registry();
};
struct Tracked : Obj {
    Tracked();
    ~Tracked() override;
    virtual void clearRefs() = 0;
    Tracked* prev = nullptr;
    Tracked* next = nullptr;
    Registry* reg = nullptr;
};
// Makes a registry the active one for a scope of code.
struct ActiveRegistry {
    Registry* saved;
    explicit ActiveRegistry(Registry* r) : saved(Registry::active) { Registry::active = r; }
    ~ActiveRegistry() { Registry::active = saved; }
};

struct Str : Obj {
    explicit Str(std::u16string t) : s(std::move(t)) {}
    Kind kind() const override { return Kind::Str; }
    std::u16string s;
    bool ofLists = false;  // made by adding lists (their texts joined)
};

struct List : Tracked {
    Kind kind() const override { return Kind::List; }
    // Charges (or refunds) n items more (less).
    void grown(std::ptrdiff_t n) {
        charge(this, std::int64_t(n) * std::int64_t(sizeof(Value)));
        if (n > 0) work(std::size_t(n));
    }
    void clearRefs() override { items.clear(); }
    std::vector<Value> items;
    bool readonly = false;  // a tuple
    bool fixed = false;     // a text array: elements writable, size fixed
};

struct ValueHash {
    std::size_t operator()(const Value& v) const;
};
struct ValueKeyEq {
    bool operator()(const Value& a, const Value& b) const;
};

struct Dict : Tracked {
    Kind kind() const override { return Kind::Dict; }
    void clearRefs() override {
        entries.clear();
        index.clear();
    }
    // Insertion order is kept for walks.
    std::vector<std::pair<Value, Value>> entries;
    std::unordered_map<Value, std::size_t, ValueHash, ValueKeyEq> index;
    const Value* find(const Value& k) const;
    void set(const Value& k, Value v);
    bool remove(const Value& k);
    void clear();
    // What one entry costs the budget: the pair and the hash node that indexes it.
    static constexpr std::int64_t kEntryBytes = std::int64_t(sizeof(std::pair<Value, Value>)) + 40;
};

struct Range : Obj {
    Range(std::int32_t f, std::int32_t t, std::int32_t s) : from(f), to(t), step(s) {}
    Kind kind() const override { return Kind::Range; }
    std::int32_t from, to, step;
};

struct SliceObj : Obj {
    Kind kind() const override { return Kind::Slice; }
    bool hasBegin = false, hasEnd = false;
    std::int32_t begin = 0, end = 0;
};

// --- Helpers --------------------------------------------------------------------------------------------
std::string toUtf8(const Value& strValue);
const std::u16string& strOf(const Value& v);  // v must be a text
Value makeList(std::vector<Value> items, bool readonly = false);

// Numbers
int rank(const Value& v);
bool isNumber(const Value& v);
Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value power(const Value& a, const Value& b);
Value negate(const Value& a);
std::int32_t toInteger(const Value& a);  // range, exit: TypeError for non-integers

enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge };
bool compare(CmpOp op, const Value& a, const Value& b);
bool isFalse(const Value& a);

// Text forms
std::string typeName(const Value& a);
std::string numberText(const Value& a);   // general form of a number
std::string plainText(const Value& a);    // concatenation form: None "", bool True/False, numbers general
std::string quotedText(const Value& a);   // AsString
std::string printText(const Value& a);    // AsPrintString

// Decimal pass of a double: the value rounded to 15 significant digits (7 for singles); overflow error
// for magnitudes the decimal cannot hold.
double decimalPass(double d, int digits = 15);
// Parses a number text the way the decimal conversion does ("." separator, blanks, sign, exponent).
bool parseDecimalText(std::u16string_view s, double& out, bool& integral, std::int64_t& asInt);

}  // namespace Quenlet
