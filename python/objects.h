#pragma once
// Scopes, user functions, classes, instances, modules and native functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/value.h"

namespace Quenlet {

struct Code;
class Task;
class Machine;

// Interned names: statements look names up by id.
int intern(std::string_view name);
int internedId(std::string_view name);  // -1 when the name was never interned
const std::string& nameOf(int id);

// Name -> value table that keeps insertion order. Small tables (most scopes) are searched in order: a
// hashed lookup of a few names costs more than comparing them; the hash serves once there are many.
class Vars {
public:
    Value* find(int id) {
        if (ids_.size() <= kLinear) {
            for (std::size_t i = 0; i < ids_.size(); ++i)
                if (ids_[i] == id) return &vals_[i];
            return nullptr;
        }
        auto it = map_.find(id);
        return it == map_.end() ? nullptr : &vals_[it->second];
    }
    // As find and set, trying the slot where the name was last found first: a slot's id is checked, so
    // a hint from another table or an older one only costs the ordinary search.
    [[gnu::always_inline]] Value* find(int id, std::uint32_t& hint) {
        if (Value* v = atHint(id, hint)) [[likely]] return v;
        return findSetHint(id, hint);
    }
    // The slot of the hint when it holds the name; else nullptr.
    [[gnu::always_inline]] Value* atHint(int id, std::uint32_t hint) {
        return hint < ids_.size() && ids_[hint] == id ? &vals_[hint] : nullptr;
    }
    Value* findSetHint(int id, std::uint32_t& hint) {
        Value* v = find(id);
        if (v) hint = std::uint32_t(v - vals_.data());
        return v;
    }
    void set(int id, Value v, std::uint32_t& hint) {
        if (Value* p = find(id, hint)) {
            *p = std::move(v);
            return;
        }
        set(id, std::move(v));
        hint = std::uint32_t(ids_.size() - 1);
    }
    void set(int id, Value v) {
        if (Value* p = find(id)) {
            *p = std::move(v);
            return;
        }
        add(id, std::move(v));
    }
    // A name the table does not hold yet (hint: where it goes).
    void add(int id, Value v, std::uint32_t& hint) {
        add(id, std::move(v));
        hint = std::uint32_t(ids_.size() - 1);
    }
    void add(int id, Value v) {
        ids_.push_back(id);
        vals_.push_back(std::move(v));
        if (ids_.size() == kLinear + 1) {
            for (std::size_t i = 0; i < ids_.size(); ++i) map_.emplace(ids_[i], i);
        } else if (ids_.size() > kLinear) {
            map_.emplace(id, ids_.size() - 1);
        }
    }
    const std::vector<int>& ids() const { return ids_; }
    const std::vector<Value>& values() const { return vals_; }
    void clear() {
        if (!map_.empty()) map_.clear();
        ids_.clear();
        vals_.clear();
    }

private:
    static constexpr std::size_t kLinear = 12;
    std::unordered_map<int, std::size_t> map_;  // once there are more than kLinear names
    std::vector<int> ids_;
    std::vector<Value> vals_;
};

struct Scope : Tracked {
    Kind kind() const override { return Kind::Scope; }
    void clearRefs() override {
        vars.clear();
        parent = Ref<Scope>();
    }
    Vars vars;
    Ref<Scope> parent;       // enclosing scope (function: defining scope)
    Scope* global = nullptr; // program's global scope (itself for the global one)
    bool nocoroutine = false;
    int currentexecutedline = 0;
    bool isModule = false;
    // Lookup walking the enclosing scopes; nullptr when no scope binds the name.
    Value* lookup(int id) {
        for (Scope* s = this; s; s = s->parent.get())
            if (Value* v = s->vars.find(id)) return v;
        return nullptr;
    }
    // The hint serves this scope's own table only: an enclosing scope's binding may be shadowed later.
    [[gnu::always_inline]] Value* lookup(int id, std::uint32_t& hint) {
        if (Value* v = vars.atHint(id, hint)) [[likely]] return v;
        return lookupSetHint(id, hint);
    }
    Value* lookupSetHint(int id, std::uint32_t& hint) {
        if (Value* v = vars.findSetHint(id, hint)) return v;
        return parent.get() ? parent.get()->lookup(id) : nullptr;
    }
};

struct Param {
    int name;
    Value def;
    bool hasDefault = false;
    bool isList = false;
};

struct Function : Tracked {
    Kind kind() const override { return Kind::Function; }
    void clearRefs() override {
        attrs.clear();
        context = Ref<Scope>();
        for (auto& p : params) p.def = Value();
    }
    std::string name;
    std::vector<Param> params;
    std::shared_ptr<const Code> body;
    Ref<Scope> context;
    Vars attrs;
    int nmin = 0, nmax = 0;
    bool hasdefault = false, haslist = false;
    bool plain = false;  // no default, no list parameter, no name twice: positionals bind one by one
    void computeArity();
};

struct Class : Tracked {
    Kind kind() const override { return Kind::Class; }
    void clearRefs() override {
        values.clear();
        bases.clear();
        global = Ref<Scope>();
    }
    std::string name;
    Vars values;
    std::vector<Value> bases;  // classes
    Ref<Scope> global;
    Value* get(int id, int depth = 0);
    bool has(int id, int depth = 0) { return get(id, depth) != nullptr; }
};

struct Instance : Tracked {
    Kind kind() const override { return Kind::Instance; }
    void clearRefs() override { vars.clear(); }
    Ref<Class> klass;
    Vars vars;
    Value* get(int id) {
        if (Value* v = vars.find(id)) return v;
        return klass ? klass->get(id) : nullptr;
    }
};

struct Module : Tracked {
    Kind kind() const override { return Kind::Module; }
    void clearRefs() override { scope = Ref<Scope>(); }
    std::string name;
    Ref<Scope> scope;  // own names; parent: the importer's global scope
};

// What a native function sees of its call.
struct CallCtx {
    Machine& machine;
    Task* task;        // the running program (null when called outside one)
    Scope* scope;      // caller's scope
    const std::string& name;  // name written at the call site
};
using Args = std::vector<Value>;
using Kwargs = std::vector<std::pair<int, Value>>;

struct Builtin : Tracked {
    Kind kind() const override { return Kind::Builtin; }
    void clearRefs() override { fn = nullptr; }
    std::string name;
    std::function<Value(CallCtx&, Args&, Kwargs&)> fn;
};

// A host object reached through reflection (see hostaccess.h).
struct HostObj : Obj {
    Kind kind() const override { return Kind::Host; }
    virtual std::string typeName() const = 0;
    virtual std::string text() const { return typeName(); }
};

std::string hostTypeName(const Value& v);
std::string objectText(const Value& v);

}  // namespace Quenlet
