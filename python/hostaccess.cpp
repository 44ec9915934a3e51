/*
 * Lets Python programs reach engine types, components and scene objects through the reflection
 * registry. What a program holds is a type, a value kept by copy, or a component or object kept by
 * handle. importHostNamespace hands out the types; reading, writing, calling and dir() then find
 * members by name among those a program may use. fromAny carries host values to the program and
 * toAny carries them back, with an empty std::any meaning that the value does not fit. Unknown
 * names and destroyed targets are raised as errors in the program.
 */
#include "python/hostaccess.h"

#include <algorithm>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/text.h"
#include "engine/core/values.h"
#include "engine/core/world.h"
#include "core/vantormain.h"

namespace Quenlet {

namespace reflect = eng::reflect;

namespace {

// A host value of a value type (vectors, colours): a copy the program reads and writes.
struct HostValue : HostObj {
    // Owns the value, so a vector read from a component is the program's own: setting its x
    // changes v alone, until the whole vector is assigned back.
    std::any v;
    const reflect::Type* t;
    HostValue(std::any x, const reflect::Type* y) : v(std::move(x)), t(y) {}
    std::string typeName() const override { return t ? t->name : "Object"; }
    std::string text() const override {
        if (!t) return "<Object>";
        std::string s = t->name + "(";
        bool first = true;
        void* p = const_cast<HostValue*>(this)->ptr();
        for (auto* m : t->allMembers()) {
            if (m->isStatic || !p || !(m->exposed || t->isValue())) continue;
            if (!first) s += ", ";
            first = false;
            s += plainText(fromAny(m->get(p), m->type));
        }
        return s + ")";
    }
    // Address of the value inside v, which the reflected getters and setters work on. any_cast
    // gives null for a wrong type, so each line tries one type before the type's own hooks are
    // asked. Null means the members cannot be reached. The address holds only while v is not
    // replaced.
    void* ptr() {
        if (auto* a = std::any_cast<glm::vec2>(&v)) return a;
        if (auto* a = std::any_cast<glm::vec3>(&v)) return a;
        if (auto* a = std::any_cast<glm::vec4>(&v)) return a;
        if (auto* a = std::any_cast<glm::quat>(&v)) return a;
        if (auto* a = std::any_cast<eng::Color>(&v)) return a;
        if (auto* a = std::any_cast<eng::Color32>(&v)) return a;
        if (t && t->instance) return t->instance(v);
        if (t && t->held) return t->held(v);
        return nullptr;
    }
};

// A component or object of the scene, held by handle: a program never keeps a destroyed one alive.
struct HostComponentObj : HostObj {
    eng::Handle h;
    const reflect::Type* t;
    bool isObject;
    HostComponentObj(eng::Handle x, const reflect::Type* y, bool object = false) : h(x), t(y), isObject(object) {}
    std::string typeName() const override { return t ? t->name : isObject ? "Object" : "Component"; }
    // Looks the handle up anew on each use, so the address must not be kept past the access at
    // hand. Raises when the world or the target is gone.
    void* ptr() const {
        eng::World* w = eng::World::current();
        if (isObject) {
            eng::Object* o = w ? w->resolveObject(h) : nullptr;
            if (!o) raise("NullReferenceError", "the object no longer exists");
            return o;
        }
        eng::Component* c = w ? w->resolveComponent(h) : nullptr;
        if (!c) raise("NullReferenceError", "the object no longer exists");
        // c points at the Component part; the cast gives the start of the whole object, which can
        // lie elsewhere when a class has several bases.
        return dynamic_cast<void*>(c);
    }
};

struct HostTypeObj : HostObj {
    const reflect::Type* t;
    explicit HostTypeObj(const reflect::Type* y) : t(y) {}
    std::string typeName() const override { return "Type"; }
    std::string text() const override { return "<class '" + t->fullName + "'>"; }
};

// The members a program may use: every field of a value type, the exposed members of other kinds.
const reflect::Member* findMember(const reflect::Type& t, const std::string& name, bool isStatic) {
    // Static and instance members are looked up apart, names match in any letter case, and the
    // first match wins; hostNames relies on that to skip a name hidden by an earlier one.
    for (auto* m : t.allMembers()) {
        if (m->isStatic != isStatic) continue;
        if (!(m->exposed || (t.isValue() && !isStatic))) continue;
        if (eng::text::equalsIgnoreCase(m->name, name)) return m;
    }
    return nullptr;
}

std::vector<const reflect::Method*> findMethods(const reflect::Type& t, const std::string& name, bool isStatic) {
    std::vector<const reflect::Method*> out;
    for (const reflect::Type* k = &t; k; k = k->base)
        for (auto& m : k->methods)
            if (m.exposed && m.isStatic == isStatic && eng::text::equalsIgnoreCase(m.name, name)) out.push_back(&m);
    return out;
}

[[noreturn]] void missing(const std::string& type, const std::string& name) {
    raise("AttributeError", "'" + type + "' object has no attribute '" + name + "'");
}

// Runs the first form whose parameter count matches and whose arguments all convert. findMethods
// lists the type's own methods before those of its bases, so that order decides between
// overlapping forms. An empty list is an AttributeError; methods that do not take the arguments
// are an ArgumentError.
Value callMethods(const std::vector<const reflect::Method*>& ms, void* self, Args& args, const std::string& type,
                  const std::string& name) {
    for (auto* m : ms) {
        if (m->params.size() != args.size()) continue;
        std::vector<std::any> a;
        bool ok = true;
        for (std::size_t i = 0; i < args.size() && ok; ++i) {
            std::any x = toAny(args[i], *m->params[i]);
            ok = x.has_value();
            a.push_back(std::move(x));
        }
        if (!ok) continue;
        try {
            std::any r = m->call(self, a);
            return m->returnType ? fromAny(r, m->returnType) : Value();
        } catch (const std::invalid_argument&) {
            castError();
        }
    }
    if (ms.empty()) missing(type, name);
    raise("ArgumentError", "no form of " + name + " takes these arguments");
}

}  // namespace

// A type is offered when it is a value type with fields of its own, or when it or a base has an
// exposed member or method; importHostNamespace leaves the others out.
bool hostVisible(const reflect::Type& t) {
    if (t.isValue() && t.ownFields) return true;
    for (const reflect::Type* k = &t; k; k = k->base) {
        for (auto& m : k->members)
            if (m.exposed) return true;
        for (auto& m : k->methods)
            if (m.exposed) return true;
    }
    return false;
}

Value hostTypeValue(const reflect::Type& t) { return Value::object(new HostTypeObj(&t)); }

// The type comes from the component itself, so the program sees its real class, not the one a
// reference was declared with. Null gives an empty Value.
Value hostComponent(eng::Component* c) {
    if (!c) return Value();
    return Value::object(new HostComponentObj(c->handle(), c->reflectType()));
}

// Host value to program value. An enum becomes its number, a vector or colour a copy in a
// HostValue, and a missing value or type an empty Value.
Value fromAny(const std::any& v, const reflect::Type* t) {
    if (!v.has_value() || !t) return Value();
    double d = 0;
    switch (t->kind) {
        case reflect::Kind::Bool: {
            bool b = false;
            reflect::convert(v, b);
            return Value::boolean(b);
        }
        case reflect::Kind::Int32:
        case reflect::Kind::Enum: {
            std::int32_t i = 0;
            reflect::convert(v, i);
            return Value::int32(i);
        }
        case reflect::Kind::UInt32: {
            std::uint32_t u = 0;
            reflect::convert(v, u);
            return Value::uint32(u);
        }
        case reflect::Kind::Int64: {
            std::int64_t l = 0;
            reflect::convert(v, l);
            return Value::int64(l);
        }
        case reflect::Kind::Float:
            reflect::asDouble(v, d);
            return Value::single(float(d));
        case reflect::Kind::Double:
            reflect::asDouble(v, d);
            return Value::real(d);
        case reflect::Kind::String:
            if (auto* s = std::any_cast<std::string>(&v)) return Value::str8(*s);
            return Value();
        case reflect::Kind::ComponentRef: {
            auto* h = std::any_cast<eng::Handle>(&v);
            // A handle whose target is already gone gives an empty Value here; one whose target
            // goes later raises at its next use, in ptr().
            eng::World* w = eng::World::current();
            return h && w ? hostComponent(w->resolveComponent(*h)) : Value();
        }
        case reflect::Kind::ObjectRef: {
            auto* h = std::any_cast<eng::Handle>(&v);
            eng::World* w = eng::World::current();
            if (!h || !w || !w->resolveObject(*h)) return Value();
            return Value::object(new HostComponentObj(*h, reflect::Registry::global().of<eng::Object>(), true));
        }
        case reflect::Kind::List: {
            std::vector<Value> items;
            if (t->listSize && t->listGet)
                for (std::size_t i = 0; i < t->listSize(v); ++i) items.push_back(fromAny(t->listGet(v, i), t->element));
            return makeList(std::move(items));
        }
        default: return Value::object(new HostValue(v, t));
    }
}

// Program value to the host type t. An empty any means it does not fit, which hostSet and
// hostConstruct take as a cast error and callMethods as a reason to try the next form.
std::any toAny(const Value& v, const reflect::Type& t) {
    switch (v.kind()) {
        case Kind::Bool: return reflect::convertTo(std::any(v.b()), t);
        case Kind::Int: return reflect::convertTo(std::any(v.i()), t);
        case Kind::Long: return reflect::convertTo(std::any(v.l()), t);
        case Kind::UInt: return reflect::convertTo(std::any(v.u()), t);
        case Kind::Short: return reflect::convertTo(std::any(std::int32_t(v.s())), t);
        case Kind::Single: return reflect::convertTo(std::any(v.f()), t);
        case Kind::Double: return reflect::convertTo(std::any(v.d()), t);
        case Kind::Str:
            if (t.kind == reflect::Kind::String) return std::any(toUtf8(v));
            return {};
        case Kind::Host:
            if (auto* hv = dynamic_cast<HostValue*>(v.o())) return reflect::convertTo(hv->v, t);
            // Objects and components carry the same Handle type, so the kinds are compared here:
            // an object fits only an ObjectRef and a component only a ComponentRef.
            if (auto* hc = dynamic_cast<HostComponentObj*>(v.o()))
                if (t.kind == (hc->isObject ? reflect::Kind::ObjectRef : reflect::Kind::ComponentRef))
                    return std::any(hc->h);
            return {};
        case Kind::List:
            if (t.kind == reflect::Kind::List && t.listMake && t.element) {
                std::vector<std::any> items;
                for (auto& e : v.as<List>()->items) {
                    std::any x = toAny(e, *t.element);
                    // One element that does not fit refuses the whole list, so no part-filled list
                    // reaches the host.
                    if (!x.has_value()) return {};
                    items.push_back(std::move(x));
                }
                return t.listMake(items);
            }
            return {};
        default: return {};
    }
}

// Builds a module of the visible types in exactly this namespace; asking for A does not bring in
// A.B. With no such type the result is an empty Value instead of an empty module.
Value importHostNamespace(const std::string& ns) {
    auto* m = new Module;
    Value mv = Value::object(m);
    m->name = ns;
    m->scope = Ref<Scope>(new Scope);
    m->scope->isModule = true;
    bool any = false;
    for (auto& t : reflect::Registry::global().types())
        if (t->ns == ns && hostVisible(*t)) {
            m->scope->vars.set(intern(t->name), hostTypeValue(*t));
            any = true;
        }
    return any ? mv : Value();
}

// False means only that o is not a host object; for a host object the call either fills out or
// raises.
bool hostGet(const Value& o, const std::string& name, Value& out) {
    if (o.kind() != Kind::Host) return false;
    if (auto* ty = dynamic_cast<HostTypeObj*>(o.o())) {
        if (auto* m = findMember(*ty->t, name, true)) {
            out = fromAny(m->get(nullptr), m->type);
            return true;
        }
        missing(ty->t->name, name);
    }
    if (auto* hv = dynamic_cast<HostValue*>(o.o())) {
        void* p = hv->ptr();
        const reflect::Member* m = hv->t && p ? findMember(*hv->t, name, false) : nullptr;
        if (!m) missing(hv->typeName(), name);
        out = fromAny(m->get(p), m->type);
        return true;
    }
    if (auto* hc = dynamic_cast<HostComponentObj*>(o.o())) {
        // The member is looked up before the handle, so an unknown name raises AttributeError even
        // when the object is gone; only a known one gets as far as ptr().
        const reflect::Member* m = hc->t ? findMember(*hc->t, name, false) : nullptr;
        if (!m) missing(hc->typeName(), name);
        out = fromAny(m->get(hc->ptr()), m->type);
        return true;
    }
    missing(hostTypeName(o), name);
}

bool hostSet(const Value& o, const std::string& name, const Value& v) {
    if (o.kind() != Kind::Host) return false;
    const reflect::Member* m = nullptr;
    void* p = nullptr;
    if (auto* ty = dynamic_cast<HostTypeObj*>(o.o())) {
        m = findMember(*ty->t, name, true);
    } else if (auto* hv = dynamic_cast<HostValue*>(o.o())) {
        p = hv->ptr();
        m = hv->t && p ? findMember(*hv->t, name, false) : nullptr;
    } else if (auto* hc = dynamic_cast<HostComponentObj*>(o.o())) {
        m = hc->t ? findMember(*hc->t, name, false) : nullptr;
        if (m) p = hc->ptr();
    }
    if (!m) missing(hostTypeName(o), name);
    if (!m->writable) raise("AttributeError", "'" + name + "' cannot be written");
    std::any x = toAny(v, *m->type);
    // The test order keeps set from running on an empty any; a false from set counts as the same
    // cast error.
    if (!x.has_value() || !m->set(p, x)) castError();
    return true;
}

bool hostCall(const Value& o, const std::string& name, Args& args, Value& out) {
    if (o.kind() != Kind::Host) return false;
    if (auto* ty = dynamic_cast<HostTypeObj*>(o.o())) {
        out = callMethods(findMethods(*ty->t, name, true), nullptr, args, ty->t->name, name);
        return true;
    }
    if (auto* hc = dynamic_cast<HostComponentObj*>(o.o())) {
        if (!hc->t) missing(hc->typeName(), name);
        // ptr() runs before callMethods looks at its list, so a call on a destroyed object raises
        // NullReferenceError even for an unknown name, the other way round from hostGet.
        out = callMethods(findMethods(*hc->t, name, false), hc->ptr(), args, hc->typeName(), name);
        return true;
    }
    if (auto* hv = dynamic_cast<HostValue*>(o.o())) {
        void* p = hv->ptr();
        if (!hv->t || !p) missing(hv->typeName(), name);
        out = callMethods(findMethods(*hv->t, name, false), p, args, hv->typeName(), name);
        return true;
    }
    return false;
}

bool hostNames(const Value& o, std::vector<std::string>& out) {
    if (o.kind() != Kind::Host) return false;
    const reflect::Type* t = nullptr;
    bool isStatic = false;
    if (auto* ty = dynamic_cast<HostTypeObj*>(o.o())) {
        t = ty->t;
        isStatic = true;
    } else if (auto* hv = dynamic_cast<HostValue*>(o.o())) {
        t = hv->ptr() ? hv->t : nullptr;
    } else if (auto* hc = dynamic_cast<HostComponentObj*>(o.o())) {
        t = hc->t;
    }
    if (!t) return true;
    // The same allow-list as attribute access: what dir() shows is exactly what a program can reach.
    for (auto* m : t->allMembers())
        if (findMember(*t, m->name, isStatic) == m) out.push_back(m->name);
    for (const reflect::Type* k = t; k; k = k->base)
        for (auto& m : k->methods)
            if (m.exposed && m.isStatic == isStatic) out.push_back(m.name);
    // unique drops only neighbours, so the sort must come first; overloads then show once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Makes a value with t.make(), then fills its fields in order from the arguments; skipped fields
// use up no argument. With three writable fields, two arguments leave the third as made, while
// four end the loop with k at 3 and raise "takes at most 3 arguments".
Value hostConstruct(const Value& type, Args& args) {
    auto* ty = dynamic_cast<HostTypeObj*>(type.o());
    if (!ty) typeError("'" + typeName(type) + "' object is not callable");
    const reflect::Type& t = *ty->t;
    if (!t.make || t.kind == reflect::Kind::Component) typeError("'" + t.name + "' cannot be made by a program");
    Value v = fromAny(t.make(), &t);
    auto* hv = dynamic_cast<HostValue*>(v.o());
    if (!hv) return v;
    void* p = hv->ptr();
    std::size_t k = 0;
    for (auto* m : t.allMembers()) {
        if (k >= args.size()) break;
        if (m->isStatic || !m->writable || !(m->exposed || t.isValue()) || !p) continue;
        std::any x = toAny(args[k++], *m->type);
        if (!x.has_value() || !m->set(p, x)) castError();
    }
    if (k < args.size()) typeError(t.name + "() takes at most " + std::to_string(k) + " arguments");
    return v;
}

// The full name must match exactly, whatever find accepts, and so must the letter case of the
// field, unlike in findMember. Bases are searched too, the type itself first. Null means there is
// no such exposed static field.
const reflect::Member* exposedStaticField(const std::string& typeFullName, const std::string& field) {
    const reflect::Type* t = reflect::Registry::global().find(typeFullName);
    if (!t || t->fullName != typeFullName) return nullptr;
    for (const reflect::Type* k = t; k; k = k->base)
        for (auto& m : k->members)
            if (m.isStatic && m.exposed && m.name == field) return &m;
    return nullptr;
}

}  // namespace Quenlet

namespace Quenlet {

// Stores a program value in a static field, mostly by way of its text. A real Bool is used as it
// is; otherwise only "1" or "true" in any letter case counts as true, so 2 gives false. Text that
// is no number puts 0 in a Float. Fields of kinds without a case here stay unchanged.
void writeexposedstatic(const reflect::Member& f, const Value& v) {
    const std::string t = plainText(v);
    switch (f.type->kind) {
        case reflect::Kind::Bool: {
            const bool b = v.kind() == Kind::Bool ? v.b() : (t == "1" || eng::text::equalsIgnoreCase(t, "true"));
            f.set(nullptr, std::any(b));
            break;
        }
        case reflect::Kind::String: f.set(nullptr, std::any(vantormain::tolanguagespecific2(t))); break;
        case reflect::Kind::Float: f.set(nullptr, std::any(eng::text::parseFloat(t).value_or(0.0f))); break;
        default: break;
    }
}

}  // namespace Quenlet
