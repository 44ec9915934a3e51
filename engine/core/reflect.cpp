/*
 * Describes C++ types at run time so that other code, such as the prefab reader, can find types by
 * name and reach their members and methods. Type lookups walk from the type itself up its base
 * chain, so what a derived type declares comes first. The Registry owns the Type objects and
 * indexes them by name and by C++ type; the first call of Registry::global fills it with the core
 * kinds. convertTo and asDouble turn loosely typed std::any values into the exact C++ type a kind
 * expects.
 */
#include "engine/core/reflect.h"

#include "engine/core/animation.h"
#include "engine/core/pathfollower.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace eng::reflect {

// The type's own members come first, then those of each base. A name declared at two levels
// appears twice. The pointers lead into the types' own member lists and are not copies.
std::vector<const Member*> Type::allMembers() const {
    std::vector<const Member*> out;
    for (const Type* t = this; t; t = t->base)
        for (auto& m : t->members) out.push_back(&m);
    return out;
}

// The nearest declaration wins, so a derived member hides a base member of the same name. With
// ignoreCase this holds even if the base's spelling is the exact one.
const Member* Type::member(std::string_view n, bool ignoreCase) const {
    for (const Type* t = this; t; t = t->base)
        for (auto& m : t->members)
            if (ignoreCase ? text::equalsIgnoreCase(m.name, n) : m.name == n) return &m;
    return nullptr;
}

// Returns the first of several overloads; methodsNamed gives the full set to choose from.
const Method* Type::method(std::string_view n, bool ignoreCase) const {
    for (const Type* t = this; t; t = t->base)
        for (auto& m : t->methods)
            if (ignoreCase ? text::equalsIgnoreCase(m.name, n) : m.name == n) return &m;
    return nullptr;
}

// Collects every overload along the base chain, the type's own first, so a caller that takes the
// first fit prefers the derived one.
std::vector<const Method*> Type::methodsNamed(std::string_view n, bool ignoreCase) const {
    std::vector<const Method*> out;
    for (const Type* t = this; t; t = t->base)
        for (auto& m : t->methods)
            if (ignoreCase ? text::equalsIgnoreCase(m.name, n) : m.name == n) out.push_back(&m);
    return out;
}

// Compares addresses, not names, so both sides must be Type objects from the registry. A type
// counts as being itself.
bool Type::isA(const Type& other) const {
    for (const Type* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

// The returned reference stays valid as more types arrive, because types_ holds pointers and
// growing it does not move the Type. The names are indexed as they stand now, so fullName and
// whatever qualifiedName uses must be set beforehand. A second type with the same name takes over
// the lookup, while the first stays alive for those who hold it.
Type& Registry::add(std::unique_ptr<Type> t) {
    Type& ref = *t;
    byName_[ref.fullName] = &ref;
    byName_[ref.qualifiedName()] = &ref;
    byCpp_[ref.cpp] = &ref;
    types_.push_back(std::move(t));
    return ref;
}

// Full and qualified names are tried first through the index. A short name is then searched among
// all types and must be unique: with two types named Panel, "Panel" gives nullptr and the caller
// has to write the full name.
const Type* Registry::find(std::string_view name) const {
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    const Type* found = nullptr;
    for (auto& t : types_)
        if (t->name == name) {
            if (found) return nullptr;  // ambiguous short name
            found = t.get();
        }
    return found;
}

// An exact match wins. Otherwise the first type in registration order that matches any of its
// three names is taken, so a short name that find refuses as ambiguous does give a type here.
const Type* Registry::findIgnoreCase(std::string_view name) const {
    if (auto* t = find(name)) return t;
    for (auto& t : types_)
        if (text::equalsIgnoreCase(t->fullName, name) || text::equalsIgnoreCase(t->qualifiedName(), name) ||
            text::equalsIgnoreCase(t->name, name))
            return t.get();
    return nullptr;
}

const Type* Registry::byCpp(std::type_index t) const {
    auto it = byCpp_.find(t);
    return it == byCpp_.end() ? nullptr : it->second;
}

// Lets a second C++ type lead to an already described Type. Only the lookup by C++ type changes,
// not the names; the cast is there because the map stores non-const pointers.
void Registry::alias(std::type_index t, const Type& type) { byCpp_[t] = const_cast<Type*>(&type); }

// any_cast matches the exact type and does no numeric conversion, so each supported type is tried
// in turn. For anything else, an empty any or a string for instance, out is left untouched. An
// int64 beyond 2^53 may be rounded.
bool asDouble(const std::any& v, double& out) {
    if (auto* p = std::any_cast<double>(&v)) out = *p;
    else if (auto* p = std::any_cast<float>(&v)) out = *p;
    else if (auto* p = std::any_cast<std::int32_t>(&v)) out = *p;
    else if (auto* p = std::any_cast<std::uint32_t>(&v)) out = *p;
    else if (auto* p = std::any_cast<std::int64_t>(&v)) out = double(*p);
    else if (auto* p = std::any_cast<bool>(&v)) out = *p ? 1 : 0;
    else if (auto* p = std::any_cast<std::uint8_t>(&v)) out = *p;
    else return false;
    return true;
}

// An empty any means the value does not convert, and callers test for that. A value already of the
// type's C++ type passes unchanged; this is the one way through for kinds without a case below,
// such as vectors and strings.
std::any convertTo(const std::any& v, const Type& t) {
    if (v.has_value() && std::type_index(v.type()) == t.cpp) return v;
    // The argument serves only to name the target type: num(0.0f) converts to float, so an int32 7
    // comes back as 7.0f.
    auto num = [&](auto zero) -> std::any {
        decltype(zero) out{};
        if (convert(v, out)) return std::any(out);
        return {};
    };
    switch (t.kind) {
        case Kind::Bool: return num(false);
        case Kind::Int32: case Kind::Enum: return num(std::int32_t{});
        case Kind::UInt32: return num(std::uint32_t{});
        case Kind::Int64: return num(std::int64_t{});
        case Kind::Float: return num(0.0f);
        case Kind::Double: return num(0.0);
        case Kind::ObjectRef: case Kind::ComponentRef:
            // An empty any stands for "no reference" and becomes an empty handle. A filled value
            // must already be a Handle.
            if (!v.has_value()) return std::any(Handle{});
            if (std::any_cast<Handle>(&v)) return v;
            return {};
        default: return {};
    }
}

namespace {

// if constexpr instantiates just the matching branch, so define is used for class types such as
// std::string and defineScalar for bool and the numbers.
template <class T>
void scalar(const char* name, Kind k) {
    if constexpr (std::is_class_v<T>) define<T>(name, k, "vantor_engine");
    else defineScalar<T>(name, k, "vantor_engine");
}

// The names given here are the ones authored JSON uses for component types and members, so
// renaming one breaks existing prefab texts.
void registerCore() {
    scalar<bool>("eng.Bool", Kind::Bool);
    scalar<std::int32_t>("eng.Int32", Kind::Int32);
    scalar<std::uint32_t>("eng.UInt32", Kind::UInt32);
    scalar<std::int64_t>("eng.Int64", Kind::Int64);
    scalar<float>("eng.Single", Kind::Float);
    scalar<double>("eng.Double", Kind::Double);
    scalar<std::string>("eng.String", Kind::String);
    scalar<Bytes>("eng.Bytes", Kind::Bytes);
    // A byte shares the Int32 kind, so convertTo produces an int32_t for it unless the value
    // already holds a uint8_t.
    scalar<std::uint8_t>("eng.Byte", Kind::Int32);
    define<glm::vec2>("eng.Vector2", Kind::Vec2, "vantor_engine").field("x", &glm::vec2::x).field("y", &glm::vec2::y);
    define<glm::vec3>("eng.Vector3", Kind::Vec3, "vantor_engine")
        .field("x", &glm::vec3::x).field("y", &glm::vec3::y).field("z", &glm::vec3::z);
    define<glm::vec4>("eng.Vector4", Kind::Vec4, "vantor_engine")
        .field("x", &glm::vec4::x).field("y", &glm::vec4::y).field("z", &glm::vec4::z).field("w", &glm::vec4::w);
    define<glm::quat>("eng.Quaternion", Kind::Quat, "vantor_engine")
        .field("x", &glm::quat::x).field("y", &glm::quat::y).field("z", &glm::quat::z).field("w", &glm::quat::w);
    define<glm::mat4>("eng.Matrix4x4", Kind::Mat4, "vantor_engine");
    define<Color>("eng.Color", Kind::Color, "vantor_engine")
        .field("r", &Color::r).field("g", &Color::g).field("b", &Color::b).field("a", &Color::a);
    define<Color32>("eng.Color32", Kind::Color32, "vantor_engine")
        .field("r", &Color32::r).field("g", &Color32::g).field("b", &Color32::b).field("a", &Color32::a);
    define<Bounds>("eng.Bounds", Kind::Bounds, "vantor_engine")
        .field("center", &Bounds::center).field("extents", &Bounds::extents);
    define<SkinWeight>("eng.BoneWeight", Kind::SkinWeight, "vantor_engine")
        .field("weight0", &SkinWeight::weight0).field("weight1", &SkinWeight::weight1)
        .field("weight2", &SkinWeight::weight2).field("weight3", &SkinWeight::weight3)
        .field("boneIndex0", &SkinWeight::boneIndex0).field("boneIndex1", &SkinWeight::boneIndex1)
        .field("boneIndex2", &SkinWeight::boneIndex2).field("boneIndex3", &SkinWeight::boneIndex3);
    define<Ref<Object>>("eng.ObjectRef", Kind::ObjectRef, "vantor_engine");
    define<Ref<eng::Component>>("eng.ComponentRef", Kind::ComponentRef, "vantor_engine");

    define<Object>("eng.Object", Kind::Class, "vantor_engine")
        .property("name", &Object::name, &Object::setName).exposed()
        .property("tag", &Object::tag, &Object::setTag).exposed()
        .property("layer", &Object::layer, &Object::setLayer).exposed()
        .property("activeSelf", &Object::activeSelf, &Object::setActive).exposed();
    // Declared once on the base: Type::member climbs the base chain, so "enabled" can be set on
    // the component types below that name this one as base.
    define<eng::Component>("eng.Component", Kind::Component, "vantor_engine")
        .property("enabled", &eng::Component::enabled, &eng::Component::setEnabled).exposed();
    // Offers both local and world values. Unlike the two components below it does not call
    // component(); the prefab reader uses the transform each object already has.
    define<Transform>("eng.Transform", Kind::Component, "vantor_engine")
        .base<eng::Component>()
        .property("localPosition", &Transform::localPosition, &Transform::setLocalPosition).exposed()
        .property("localRotation", &Transform::localRotation, &Transform::setLocalRotation).exposed()
        .property("localScale", &Transform::localScale, &Transform::setLocalScale).exposed()
        .property("position", &Transform::position, &Transform::setPosition).exposed()
        .property("rotation", &Transform::rotation, &Transform::setRotation).exposed()
        .property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles).exposed()
        .property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles).exposed();
    // Only the authored fields are listed; the private record of where the follower last placed
    // its object stays out of reach of reflection.
    define<PathFollower>("eng.PathFollower", Kind::Component, "vantor_engine")
        .base<eng::Component>()
        .component()
        .field("points", &PathFollower::points)
        .field("speed", &PathFollower::speed)
        .field("distance", &PathFollower::distance)
        .field("faceAlong", &PathFollower::faceAlong);
    define<Animation>("eng.Animation", Kind::Component, "vantor_engine")
        .base<eng::Component>()
        .component()
        .field("targets", &Animation::targets)
        .field("axis", &Animation::axis)
        .field("degreesPerSecond", &Animation::degreesPerSecond)
        .field("playOnStart", &Animation::playOnStart)
        .readonly("playing", &Animation::isPlaying)
        .method("play", &Animation::play)
        .method("stop", &Animation::stop);
}

}  // namespace

Registry::Registry() = default;

Registry& Registry::global() {
    // Built once and never freed: types are constant for the whole run. The core kinds register on first
    // use (registerCore itself calls back here, hence the plain flag).
    static Registry* r = new Registry();
    static bool filled = false;
    if (!filled) {
        // Must be set before registerCore runs: that function calls global() again, and with the
        // flag still false it would recurse without end. Keeping the fill out of the static's
        // initialiser matters too, since re-entering that is undefined.
        filled = true;
        registerCore();
    }
    return *r;
}

}  // namespace eng::reflect

namespace eng {
const reflect::Type* Transform::reflectType() const { return reflect::Registry::global().of<Transform>(); }
}  // namespace eng
