#pragma once
// One registry of types and members. Cloning, the custom-device object stream, the property inspector,
// prefab loading and Python host access all read it; a class registers its members once, beside the class.
//
//   reflect::define<HingeJoint>("eng.HingeJoint").base<Joint>().component()
//       .property("useMotor", &HingeJoint::useMotor, &HingeJoint::setUseMotor).exposed()
//       .property("motor", &HingeJoint::motor, &HingeJoint::setMotor);
//
// Members keep their declared order; a type's own members come before inherited ones. Values travel as
// std::any holding the member's C++ type, except: enums travel as int32, object and component references
// as eng::Handle. Each member and method carries an "exposed to programs" flag: host access from Python
// programs sees exposed ones only.
#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/values.h"

namespace eng::reflect {

enum class Kind : std::uint8_t {
    Void, Bool, Int32, UInt32, Float, Double, String, Vec2, Vec3, Vec4, Quat, Mat4, Bounds, Enum, Color,
    Color32, Bytes, SkinWeight, ObjectRef, ComponentRef,
    Struct,     // a value type with members of its own (hinge motor, spring)
    Class,      // a reference type that is not a component (mesh, material, texture)
    Component,  // a component class
    List,       // std::vector<element>
    Int64,
};

class Type;

struct Member {
    std::string name;
    const Type* type = nullptr;
    const Type* declaringType = nullptr;
    bool field = false;  // a plain field (written as a field by the stream) rather than a property
    bool readable = true, writable = true;
    bool exposed = false;   // visible to programs
    bool isStatic = false;  // instance argument ignored
    std::function<std::any(const void*)> get;
    std::function<bool(void*, const std::any&)> set;  // false when the value does not convert
};

struct Method {
    std::string name;
    const Type* returnType = nullptr;  // nullptr: void
    std::vector<const Type*> params;
    bool exposed = false;
    bool isStatic = false;
    // Arguments are converted to the parameter types; throws std::invalid_argument when one does not.
    std::function<std::any(void*, std::vector<std::any>&)> call;
};

class Type {
public:
    std::string fullName;  // "eng.RigidBody"
    std::string ns;        // "eng"
    std::string name;      // "RigidBody"
    std::string module;    // "vantor_engine"
    Kind kind = Kind::Class;
    const Type* base = nullptr;
    const Type* element = nullptr;  // lists
    std::type_index cpp = typeid(void);
    // Declares instance fields of its own: such a kind is streamed as exactly those fields.
    bool ownFields = false;
    std::vector<Member> members;  // own, in declaration order
    std::vector<Method> methods;
    std::vector<std::pair<std::string, std::int32_t>> enumValues;
    std::function<std::any()> make;             // default value (value kinds), or a new instance
    std::function<eng::Component*(Object&)> addTo;  // component kinds
    // Class kinds shared by pointer (meshes, materials, textures travel as std::shared_ptr<T>): the
    // instance a value holds, nullptr when it holds none. Empty for other kinds.
    std::function<void*(const std::any&)> instance;
    // Class and struct kinds: the T a value holds by value, nullptr when it holds something else.
    std::function<void*(const std::any&)> held;
    // Lists: element count, element i, and a list built from elements.
    std::function<std::size_t(const std::any&)> listSize;
    std::function<std::any(const std::any&, std::size_t)> listGet;
    std::function<std::any(const std::vector<std::any>&)> listMake;

    // "full name, module" as the object stream stores it.
    std::string qualifiedName() const { return fullName + ", " + module; }
    // Own members first, then each base's.
    std::vector<const Member*> allMembers() const;
    const Member* member(std::string_view n, bool ignoreCase = false) const;
    const Method* method(std::string_view n, bool ignoreCase = false) const;
    std::vector<const Method*> methodsNamed(std::string_view n, bool ignoreCase = false) const;
    bool isA(const Type& other) const;
    bool isValue() const { return kind != Kind::Class && kind != Kind::Component; }
};

class Registry {
public:
    static Registry& global();

    Type& add(std::unique_ptr<Type> t);
    // By full name ("eng.Vec3"), qualified name ("eng.Vec3, vantor_engine") or short name when unique.
    const Type* find(std::string_view name) const;
    const Type* findIgnoreCase(std::string_view name) const;
    const Type* byCpp(std::type_index t) const;
    // A second C++ type under which a registered type travels (std::shared_ptr<Mesh> for eng.Mesh).
    void alias(std::type_index t, const Type& type);
    template <class T>
    const Type* of() const {
        return byCpp(typeid(T));
    }
    // The list kind of an element type, made on first use.
    template <class E>
    const Type& listOf();
    const std::vector<std::unique_ptr<Type>>& types() const { return types_; }

private:
    Registry();
    std::vector<std::unique_ptr<Type>> types_;
    std::map<std::string, Type*, std::less<>> byName_;
    // Every component's reflectType() looks here: hashed, not an ordered walk comparing type names.
    std::unordered_map<std::type_index, Type*> byCpp_;
};

// The registered type of T; throws std::logic_error when T was never registered.
template <class T>
const Type& typeOf();

// Converts a value to the C++ type T: exact type, numeric widening and narrowing among bool, int32, uint32,
// int64, float and double, enums from int32. Returns false when it cannot.
template <class T>
bool convert(const std::any& v, T& out);
// Converts a value to a registered type (same rules); an empty any when it cannot.
std::any convertTo(const std::any& v, const Type& t);
// Numeric view of a value (bool, ints, floats); false when it is not a number.
bool asDouble(const std::any& v, double& out);

// --- Builder ---------------------------------------------------------------------------------------

namespace detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

// The type under which a C++ type travels (Ref<T> as Handle, enums as int32).
template <class M>
const Type& memberType() {
    using D = std::decay_t<M>;
    if constexpr (IsRef<D>::value) {
        if constexpr (std::is_same_v<typename IsRef<D>::Target, Object>) return typeOf<Ref<Object>>();
        else return typeOf<Ref<eng::Component>>();
    } else if constexpr (std::is_enum_v<D>) {
        if (auto* t = Registry::global().of<D>()) return *t;
        return typeOf<std::int32_t>();
    } else if constexpr (IsVector<D>::value && !std::is_same_v<D, Bytes>) {
        return Registry::global().listOf<typename IsVector<D>::Element>();
    } else {
        return typeOf<D>();
    }
}

template <class M>
std::any box(const M& v) {
    using D = std::decay_t<M>;
    if constexpr (IsRef<D>::value) return std::any(v.handle());
    else if constexpr (std::is_enum_v<D>) return std::any(std::int32_t(v));
    else return std::any(v);
}

template <class M>
bool unbox(const std::any& v, M& out) {
    using D = std::decay_t<M>;
    if constexpr (IsRef<D>::value) {
        if (!v.has_value()) {
            out = D();
            return true;
        }
        const Handle* h = std::any_cast<Handle>(&v);
        if (!h) return false;
        D r(*h);
        if (h->alive() && !r.get()) return false;  // a live object of another kind
        out = r;
        return true;
    } else {
        return convert(v, out);
    }
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(Type& t) : t_(t) {}

    template <class B>
    TypeBuilder& base() {
        t_.base = &typeOf<B>();
        return *this;
    }
    TypeBuilder& module(std::string m) {
        t_.module = std::move(m);
        return *this;
    }
    // A component kind: the registry can add it to an object.
    TypeBuilder& component() {
        t_.kind = Kind::Component;
        if constexpr (std::is_default_constructible_v<T> && std::is_base_of_v<eng::Component, T>)
            t_.addTo = [](Object& o) -> eng::Component* { return o.add<T>(); };
        return *this;
    }

    template <class M>
    TypeBuilder& field(std::string name, M T::*ptr) {
        Member m;
        m.name = std::move(name);
        m.type = &detail::memberType<M>();
        m.declaringType = &t_;
        m.field = true;
        m.get = [ptr](const void* o) { return detail::box(static_cast<const T*>(o)->*ptr); };
        m.set = [ptr](void* o, const std::any& v) { return detail::unbox(v, static_cast<T*>(o)->*ptr); };
        t_.ownFields = true;
        return push(std::move(m));
    }
    // A public property backed by a field (not streamed as a field).
    template <class M>
    TypeBuilder& property(std::string name, M T::*ptr) {
        field(std::move(name), ptr);
        t_.members.back().field = false;
        t_.ownFields = hasOwnField();
        return *this;
    }
    // A property with a getter and a setter (member functions or callables taking T&).
    template <class G, class S>
    TypeBuilder& property(std::string name, G getter, S setter) {
        using M = std::decay_t<decltype(std::invoke(getter, std::declval<const T&>()))>;
        Member m;
        m.name = std::move(name);
        m.type = &detail::memberType<M>();
        m.declaringType = &t_;
        m.get = [getter](const void* o) { return detail::box(std::invoke(getter, *static_cast<const T*>(o))); };
        m.set = [setter](void* o, const std::any& v) {
            M value{};
            if (!detail::unbox(v, value)) return false;
            std::invoke(setter, *static_cast<T*>(o), value);
            return true;
        };
        return push(std::move(m));
    }
    template <class G>
    TypeBuilder& readonly(std::string name, G getter) {
        using M = std::decay_t<decltype(std::invoke(getter, std::declval<const T&>()))>;
        Member m;
        m.name = std::move(name);
        m.type = &detail::memberType<M>();
        m.declaringType = &t_;
        m.writable = false;
        m.get = [getter](const void* o) { return detail::box(std::invoke(getter, *static_cast<const T*>(o))); };
        m.set = [](void*, const std::any&) { return false; };
        return push(std::move(m));
    }
    // A static variable of the type (instance argument ignored).
    template <class M>
    TypeBuilder& staticField(std::string name, M* ptr) {
        Member m;
        m.name = std::move(name);
        m.type = &detail::memberType<M>();
        m.declaringType = &t_;
        m.field = true;
        m.isStatic = true;
        m.get = [ptr](const void*) { return detail::box(*ptr); };
        m.set = [ptr](void*, const std::any& v) { return detail::unbox(v, *ptr); };
        return push(std::move(m));
    }

    template <class R, class... A>
    TypeBuilder& method(std::string name, R (T::*fn)(A...)) {
        return addMethod<R, A...>(std::move(name), [fn](void* self, std::decay_t<A>&... a) -> R {
            return (static_cast<T*>(self)->*fn)(a...);
        });
    }
    template <class R, class... A>
    TypeBuilder& method(std::string name, R (T::*fn)(A...) const) {
        return addMethod<R, A...>(std::move(name), [fn](void* self, std::decay_t<A>&... a) -> R {
            return (static_cast<const T*>(self)->*fn)(a...);
        });
    }
    template <class R, class... A>
    TypeBuilder& staticMethod(std::string name, R (*fn)(A...)) {
        addMethod<R, A...>(std::move(name), [fn](void*, std::decay_t<A>&... a) -> R { return fn(a...); });
        t_.methods.back().isStatic = true;
        return *this;
    }

    // Marks the member or method registered last as visible to programs.
    TypeBuilder& exposed() {
        if (lastWasMethod_ && !t_.methods.empty()) t_.methods.back().exposed = true;
        else if (!t_.members.empty()) t_.members.back().exposed = true;
        return *this;
    }
    TypeBuilder& enumValue(std::string name, std::int32_t v) {
        t_.enumValues.emplace_back(std::move(name), v);
        return *this;
    }
    Type& type() { return t_; }

private:
    bool hasOwnField() const {
        for (auto& m : t_.members)
            if (m.field && !m.isStatic) return true;
        return false;
    }
    TypeBuilder& push(Member m) {
        t_.members.push_back(std::move(m));
        lastWasMethod_ = false;
        return *this;
    }
    template <class R, class... A, class F>
    TypeBuilder& addMethod(std::string name, F f) {
        Method m;
        m.name = std::move(name);
        if constexpr (!std::is_void_v<R>) m.returnType = &detail::memberType<R>();
        (m.params.push_back(&detail::memberType<A>()), ...);
        m.call = [f](void* self, std::vector<std::any>& args) -> std::any {
            if (args.size() != sizeof...(A)) throw std::invalid_argument("wrong number of arguments");
            return invokeConverted<R, A...>(f, self, args, std::index_sequence_for<A...>{});
        };
        t_.methods.push_back(std::move(m));
        lastWasMethod_ = true;
        return *this;
    }
    template <class R, class... A, class F, std::size_t... I>
    static std::any invokeConverted(F& f, void* self, std::vector<std::any>& args, std::index_sequence<I...>) {
        std::tuple<std::decay_t<A>...> values;
        bool ok = (detail::unbox(args[I], std::get<I>(values)) && ... && true);
        if (!ok) throw std::invalid_argument("argument does not convert");
        if constexpr (std::is_void_v<R>) {
            f(self, std::get<I>(values)...);
            return {};
        } else {
            return detail::box(f(self, std::get<I>(values)...));
        }
    }
    Type& t_;
    bool lastWasMethod_ = false;
};

namespace detail {
template <class T>
Type& newType(std::string fullName, Kind kind, std::string module) {
    auto t = std::make_unique<Type>();
    t->fullName = fullName;
    auto dot = fullName.rfind('.');
    t->ns = dot == std::string::npos ? "" : fullName.substr(0, dot);
    t->name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    t->module = std::move(module);
    t->kind = kind;
    t->cpp = typeid(T);
    if constexpr (std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>)
        t->make = [] { return std::any(T{}); };
    if constexpr (std::is_class_v<T> && std::is_copy_constructible_v<T>)
        t->held = [](const std::any& v) -> void* { return const_cast<T*>(std::any_cast<T>(&v)); };
    return Registry::global().add(std::move(t));
}
}  // namespace detail

// Registers the class T under its full name ("ns.Name"); module defaults to "vantor".
template <class T>
    requires std::is_class_v<T>
TypeBuilder<T> define(std::string fullName, Kind kind = Kind::Class, std::string module = "vantor") {
    return TypeBuilder<T>(detail::newType<T>(std::move(fullName), kind, std::move(module)));
}
// Registers a scalar or enum kind (no members).
template <class T>
    requires(!std::is_class_v<T>)
Type& defineScalar(std::string fullName, Kind kind, std::string module = "vantor") {
    return detail::newType<T>(std::move(fullName), kind, std::move(module));
}

template <class T>
const Type& typeOf() {
    if (auto* t = Registry::global().of<T>()) return *t;
    throw std::logic_error(std::string("type not registered: ") + typeid(T).name());
}

template <class E>
const Type& Registry::listOf() {
    using L = std::vector<E>;
    if (auto* t = byCpp(typeid(L))) return *t;
    const Type& el = detail::memberType<E>();
    auto t = std::make_unique<Type>();
    t->fullName = el.fullName + "[]";
    t->ns = el.ns;
    t->name = el.name + "[]";
    t->module = el.module;
    t->kind = Kind::List;
    t->element = &el;
    t->cpp = typeid(L);
    t->make = [] { return std::any(L{}); };
    t->listSize = [](const std::any& v) {
        auto* l = std::any_cast<L>(&v);
        return l ? l->size() : std::size_t(0);
    };
    t->listGet = [](const std::any& v, std::size_t i) -> std::any {
        auto* l = std::any_cast<L>(&v);
        if (!l || i >= l->size()) return {};
        return detail::box((*l)[i]);
    };
    t->listMake = [](const std::vector<std::any>& items) -> std::any {
        L out;
        out.reserve(items.size());
        for (auto& a : items) {
            E e{};
            if (!detail::unbox(a, e)) return {};
            out.push_back(std::move(e));
        }
        return std::any(std::move(out));
    };
    return add(std::move(t));
}

template <class T>
bool convert(const std::any& v, T& out) {
    if (auto* p = std::any_cast<T>(&v)) {
        out = *p;
        return true;
    }
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        double d;
        if (!asDouble(v, d)) return false;
        if constexpr (std::is_same_v<T, bool>) {
            out = d != 0;
        } else if constexpr (std::is_floating_point_v<T>) {
            out = static_cast<T>(d);
        } else {
            // Out-of-range and NaN values would be undefined for the cast: clamp them.
            using I = std::conditional_t<std::is_enum_v<T>, std::int32_t, T>;
            constexpr double lo = double(std::numeric_limits<I>::lowest()), hi = double(std::numeric_limits<I>::max());
            if (d != d) d = 0;
            d = d < lo ? lo : (d > hi ? hi : d);
            out = static_cast<T>(static_cast<I>(d));
        }
        return true;
    } else if constexpr (std::is_same_v<T, std::any>) {
        out = v;
        return true;
    } else {
        return false;
    }
}

}  // namespace eng::reflect
