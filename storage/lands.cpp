// lands: object stream records on the registry.
#include "storage/lands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "components/partlibrary.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "storage/landsdef.h"

namespace r = eng::reflect;
using landscodec::value;

namespace {

constexpr std::int32_t S = landscodec::vstruct;
const char* const V3 = "eng.Vector3";

// Structured kinds a stream may carry; any other name is refused, so a shared device cannot make values
// of kinds no writer writes.
const std::set<std::string, std::less<>>& structuredkinds() {
    // The names stand here without their module, since fromvalue looks them up after
    // landscodec::fullname. A structured value whose kind is missing here is refused even when the
    // member it is meant for has that kind. std::less<> lets a string_view be looked up without
    // building a string.
    static const std::set<std::string, std::less<>> k = {
        "eng.Vector2", "eng.Vector3", "eng.Vector4", "eng.Quaternion", "eng.Color", "eng.Bounds",
        "eng.Matrix4x4", "eng.BoneWeight", "eng.JointMotor", "eng.JointSpring", "eng.LightBakingFlags",
        "eng.Mesh", "eng.Material", "eng.Texture2D", "eng.Vector2[]", "eng.Vector3[]", "eng.Vector4[]",
        "eng.Color[]", "eng.Matrix4x4[]", "eng.BoneWeight[]", "eng.Material[]"};
    return k;
}

// Members of meshes, materials and textures that are derived, shared or not part of a device's look.
const std::set<std::string>& writerefused() {
    // canbeserializedw asks this one set for meshes, materials and textures alike, so a name added
    // for one of them is left out of the other two as well. Reading does not ask it: a stream that
    // carries "colors" for a mesh still has it set if the kind has such a settable property.
    static const std::set<std::string> k = {
        "linearGrayTexture", "grayTexture", "redTexture", "whiteTexture", "blackTexture", "enableInstancing",
        "renderQueue", "indexFormat", "hideFlags", "colors", "colors32", "uv3", "uv4", "uv5", "uv6", "uv7", "uv8",
        "mainTextureOffset", "mainTextureScale", "doubleSidedGI", "vertexBufferTarget", "indexBufferTarget"};
    return k;
}

// Members of these kinds are passed over both on writing and on reading, as canbeserializedw and
// canbeserializedr each start with this test. The comparison is by the member type's full name, so
// a kind derived from one of these is not caught.
bool excludedkind(const r::Type& t) {
    static const std::set<std::string> k = {"eng.Shader", "eng.ShaderKeyword", "eng.ShaderKeyword[]",
                                            "eng.LocalKeywordSpace", "eng.Void", "eng.Pointer"};
    return t.kind == r::Kind::Void || k.count(t.fullName) > 0;
}

// Gives the stream code of a plain kind, or -1 for a kind that has to travel as a structured
// value. A list takes 0x80 plus the code of its element, and only for element codes from 0 to
// vcolour: a list of texts gets 0x80 + vtext, while a list of Vector3 gets -1 because its element
// has no plain code.
std::int32_t plaincode(const r::Type& t) {
    switch (t.kind) {
        case r::Kind::String: return landscodec::vtext;
        case r::Kind::Int32: return landscodec::vint;
        case r::Kind::Bool: return landscodec::vbool;
        case r::Kind::Float: return landscodec::vfloat;
        case r::Kind::Color32: return landscodec::vcolour;
        case r::Kind::Bytes: return landscodec::vbytes;
        case r::Kind::List:
            if (t.element) {
                std::int32_t e = plaincode(*t.element);
                if (e >= 0 && e <= landscodec::vcolour) return 0x80 + e;
            }
            return -1;
        default: return -1;
    }
}

// kindof checks its cached names against this exact layout, with two characters between the name
// and the module, so the separator cannot change here alone.
std::string qualified(const r::Type& t) { return t.fullName + ", " + t.module; }

// The names read as row then column but are listed column by column, the order in which glm stores
// a matrix. Index k is therefore column k / 4 and row k % 4: index 6 is "m21", column 1 and row 2.
// tovalue and fromvalue both count on this order.
const char* const matnames[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                  "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};

// A kind's qualified name as the stream's shared name, worked out once per kind: every value of a
// structured kind carries it.
landscodec::kindname kindof(const r::Type& t) {
    // The key is the kind's address and the value points to the string landscodec shares. A cached
    // name that no longer fits the kind falls through to the code below, which builds it again and
    // overwrites the entry.
    static std::unordered_map<const r::Type*, const std::string*> cache;
    auto it = cache.find(&t);
    if (it != cache.end()) {
        const std::string& k = *it->second;  // still this kind's name (checked without building it again)
        if (k.size() == t.fullName.size() + 2 + t.module.size() && k.starts_with(t.fullName) && k.ends_with(t.module))
            return landscodec::kindname::ofshared(it->second);
    }
    const std::string q = qualified(t);
    const std::string* shared = landscodec::kindname::shared(q);
    if (!shared) return landscodec::kindname(q);  // the shared table is full: held by the value
    cache[&t] = shared;
    return landscodec::kindname::ofshared(shared);
}

// Gives a structured value its code and kind name and nothing else; the caller adds the members.
value structof(const r::Type& t) {
    value v;
    v.code = S;
    v.kind = kindof(t);
    return v;
}

// A list whose elements have a width here is held as one flat run of floats. 0 sends the list down
// the path where each element is a value of its own, so tovalue, fromvalue and putvalue all have
// to take the width from here.
int floatsof(const r::Type& e) {
    switch (e.kind) {
        case r::Kind::Vec3: return 3;
        case r::Kind::Vec2: return 2;
        case r::Kind::Vec4:
        case r::Kind::Color: return 4;
        default: return 0;
    }
}

// An element that holds none of the four types still adds floatsof(e) zeros, so those after it
// keep their place: three Vector3 with an unusable second one give 9 floats, the middle three 0,
// and not 6.
void pushfloats(const std::any& a, const r::Type& e, landscodec::floatlist& out) {
    if (auto* p = std::any_cast<glm::vec3>(&a)) out.insert(out.end(), {p->x, p->y, p->z});
    else if (auto* p2 = std::any_cast<glm::vec2>(&a)) out.insert(out.end(), {p2->x, p2->y});
    else if (auto* p4 = std::any_cast<glm::vec4>(&a)) out.insert(out.end(), {p4->x, p4->y, p4->z, p4->w});
    else if (auto* c = std::any_cast<eng::Color>(&a)) out.insert(out.end(), {c->r, c->g, c->b, c->a});
    else out.insert(out.end(), std::size_t(floatsof(e)), 0.0f);
}

// Needs floatsof(e) readable floats at f. The default case stands for Color, which holds only
// because fromvalue calls this for kinds with a width other than 0.
std::any elementof(const float* f, const r::Type& e) {
    switch (e.kind) {
        case r::Kind::Vec3: return glm::vec3(f[0], f[1], f[2]);
        case r::Kind::Vec2: return glm::vec2(f[0], f[1]);
        case r::Kind::Vec4: return glm::vec4(f[0], f[1], f[2], f[3]);
        default: return eng::Color{f[0], f[1], f[2], f[3]};
    }
}

// The list a value holds when it holds one of the list's own C++ type, else nullptr.
const void* anylist(const std::any& a, const r::Type& t) {
    // The kind's C++ type picks the cast, and the pointer form of any_cast gives nullptr instead
    // of throwing when the value holds something else. A null result is therefore normal, and
    // floatblock answers it with false.
    if (t.cpp == typeid(std::vector<glm::vec3>)) return std::any_cast<std::vector<glm::vec3>>(&a);
    if (t.cpp == typeid(std::vector<glm::vec2>)) return std::any_cast<std::vector<glm::vec2>>(&a);
    if (t.cpp == typeid(std::vector<glm::vec4>)) return std::any_cast<std::vector<glm::vec4>>(&a);
    return nullptr;
}

// A list of 2-, 3- or 4-vectors in place: its first float, its element count and width; false for
// another list (nullptr included).
bool floatblock(const r::Type& t, const void* l, const float*& first, std::size_t& n, int& k) {
    auto block = [&](const auto* list, int width) {
        // An empty list has no element to point at, yet it still counts as a block, with n 0 and
        // first null. Callers check the count before they read through first.
        first = list->empty() ? nullptr : &(*list)[0].x;
        n = list->size();
        k = width;
        return true;
    };
    if (!l) return false;
    if (t.cpp == typeid(std::vector<glm::vec3>)) return block(static_cast<const std::vector<glm::vec3>*>(l), 3);
    if (t.cpp == typeid(std::vector<glm::vec2>)) return block(static_cast<const std::vector<glm::vec2>*>(l), 2);
    if (t.cpp == typeid(std::vector<glm::vec4>)) return block(static_cast<const std::vector<glm::vec4>*>(l), 4);
    return false;
}

// Vertex channels are long: copied as blocks rather than element by element. False when l is no list of
// 2-, 3- or 4-vectors (nullptr included).
bool blockfloats(const r::Type& t, const void* l, landscodec::floatlist& out) {
    const float* first = nullptr;
    std::size_t n = 0;
    int k = 0;
    if (!floatblock(t, l, first, n, k)) return false;
    // Two vec3 become 6 floats. An empty list leaves out as it was while the result is still true,
    // so out has to be empty when it is passed in.
    if (n) out.assign(first, first + std::size_t(k) * n);
    return true;
}

// A mesh's vertex channel by its member name, in place (no copy of the channel on the way); nullptr for
// another member or a list of another kind than t.
const void* meshchannel(const eng::Mesh& me, std::string_view name, const r::Type& t) {
    // Both the member name and the registry's C++ type must fit, because floatblock later casts
    // the returned pointer to a list of t's type. A mismatch gives nullptr and the caller takes
    // the general way through the member's getter.
    const bool v3 = t.cpp == typeid(std::vector<glm::vec3>), v2 = t.cpp == typeid(std::vector<glm::vec2>);
    if (name == "vertices" && v3) return &me.vertices();
    if (name == "normals" && v3) return &me.normals();
    if (name == "tangents" && t.cpp == typeid(std::vector<glm::vec4>)) return &me.tangents();
    if (name == "uv" && v2) return &me.uv();
    if (name == "uv2" && v2) return &me.uv2();
    return nullptr;
}

// Hands a channel read from the stream to the mesh without copying it again; false for another member.
// Vertices leave the bounds to the caller (the stored ones, or measured once the mesh is read).
bool setmeshchannel(eng::Mesh& me, std::string_view name, std::any& a) {
    // On true the list has been moved out of a, which must not be used again. On false nothing was
    // moved and a is still whole, so the caller can hand it to the member's own setter.
    if (auto* l3 = std::any_cast<std::vector<glm::vec3>>(&a)) {
        if (name == "vertices") return me.setVerticesKeepingBounds(std::move(*l3)), true;
        if (name == "normals") return me.setNormals(std::move(*l3)), true;
    } else if (auto* l4 = std::any_cast<std::vector<glm::vec4>>(&a)) {
        if (name == "tangents") return me.setTangents(std::move(*l4)), true;
    } else if (auto* l2 = std::any_cast<std::vector<glm::vec2>>(&a)) {
        if (name == "uv") return me.setUv(std::move(*l2)), true;
        if (name == "uv2") return me.setUv2(std::move(*l2)), true;
    }
    return false;
}

// The base kinds are counted too, so a member added to a base also changes the count of the kinds
// derived from it and their cached lists are made again.
std::size_t membercount(const r::Type& t) {
    std::size_t n = 0;  // members are only ever added to a kind: their count tells a stale cache entry
    for (const r::Type* k = &t; k; k = k->base) n += k->members.size();
    return n;
}

// The members of a kind that keep() keeps, in the registry's order: worked out once per kind (each caller's
// keep() has a cache of its own) and again only when the kind gained members.
template <class Keep>
const std::vector<const r::Member*>& keptmembers(const r::Type& t, Keep keep) {
    struct cached {
        std::size_t membercount = 0;
        // Tells a slot just created from one worked out for a kind without members; both have a
        // count of 0.
        bool made = false;
        std::vector<const r::Member*> list;
    };
    static std::unordered_map<const r::Type*, cached> cache;
    // References into an unordered_map stay valid when other kinds are inserted. That matters here
    // because callers loop over the returned list while writing members whose kinds may add slots
    // to the same cache. Only a new count for the same kind replaces a list.
    auto& slot = cache[&t];
    const std::size_t count = membercount(t);
    if (slot.made && slot.membercount == count) return slot.list;
    slot = {count, true, {}};
    for (const r::Member* m : t.allMembers())
        if (keep(m)) slot.list.push_back(m);
    return slot.list;
}

// The properties the stream writes of a class kind (mesh, material), as every part's mesh and material is
// written.
const std::vector<const r::Member*>& writtenproperties(const r::Type& t) {
    // tovalue and putvalue both take a class kind's properties from here, which keeps the names
    // and their order the same in the two ways of writing. The lambda's reference to t is used
    // during this call only; what stays in the cache is the list of members.
    return keptmembers(t, [&t](const r::Member* m) {
        return !m->field && !m->isStatic && m->readable && m->writable && lands::canbeserializedw(t, m->name);
    });
}

// A property of a class kind the stream names: settable (a readable and writable property) and read
// (not refused on reading). Names that match a member are kept per kind; others (a hostile stream may
// bring any number) are looked up each time.
struct readproperty {
    const r::Member* member = nullptr;
    // The two flags lead to different ends in fromvalue: a name that is not settable is logged as
    // not found, while one that is settable but refused on reading is passed over without a
    // message.
    bool settable = false, read = false;
};
readproperty classproperty(const r::Type& t, const std::string& name) {
    auto lookup = [&] {
        readproperty p;
        p.member = t.member(name);
        p.settable = p.member && !p.member->field && p.member->readable && p.member->writable;
        p.read = p.settable && lands::canbeserializedr(t, name);
        return p;
    };
    struct cached {
        std::size_t membercount = 0;
        std::unordered_map<std::string, readproperty> byname;
    };
    static std::unordered_map<const r::Type*, cached> cache;
    auto& slot = cache[&t];
    const std::size_t count = membercount(t);
    // A new slot starts with count 0 and no names, which is also right for a kind without members,
    // so no extra flag is needed as in keptmembers. When the count changes the names are dropped,
    // as the cached results may no longer fit.
    if (slot.membercount != count) slot = {count, {}};
    if (auto it = slot.byname.find(name); it != slot.byname.end()) return it->second;
    readproperty p = lookup();
    if (p.member) slot.byname.emplace(name, p);
    return p;
}

// The list of kinds an object's stream record carries: its landsdef, else a part's own list, else the
// default list.
std::vector<std::string> listof(eng::Object& o) {
    // An empty list in the landsdef does not mean "save nothing"; the search goes on to the other
    // components.
    if (auto* d = o.get<landsdef>(); d && !d->componentstobesaved.empty()) return d->componentstobesaved;
    // The first component with a non-empty list decides for the whole object, in component order;
    // the lists of several parts are not joined. The landsdef has a member of the same name and is
    // met again here, but its empty list is passed over like that of any other component.
    for (auto* c : o.components()) {
        const r::Type* t = c->reflectType();
        if (!t) continue;
        const r::Member* m = t->member("componentstobesaved");
        if (!m || !m->field) continue;
        std::vector<std::string> l;
        if (r::convert(m->get(c), l) && !l.empty()) return l;
    }
    return lands::defaultlist();
}

// Kinds a stream may add to an object: the table, the default list and part classes (kinds that carry
// their own list of saved kinds). A server client or a controller is none of these.
bool addable(const r::Type& t) {
    // The names must match exactly, a derived kind does not count as listed. bytestoobjects asks
    // this only when the object has no component of the kind yet, so a component that a template
    // brought gets its records whatever its kind.
    const auto& tab = lands::sclass();
    const auto& def = lands::defaultlist();
    if (std::find(tab.begin(), tab.end(), t.fullName) != tab.end()) return true;
    if (std::find(def.begin(), def.end(), t.fullName) != def.end()) return true;
    if (t.fullName == "ipython" || t.fullName == "connection" || t.fullName == "landsdef") return true;
    return t.kind == r::Kind::Component && t.member("componentstobesaved") != nullptr;
}

// The engine log gets each message, the caller's list only when there is one. The text is moved
// into the list, so the engine log has to come first.
void say(std::vector<std::string>* log, std::string s) {
    eng::Log::info(s);
    if (log) log->push_back(std::move(s));
}

// A vertex channel of another length than the vertices would be read past its end when drawn: dropped.
void dropshortchannels(eng::Mesh& m, std::vector<std::string>* log) {
    // Call this once all members are set, since a stream may bring normals ahead of vertices. A
    // channel is kept when it is empty or exactly as long as the vertices: with 24 vertices, 20
    // normals are dropped and so are 30. A mesh without vertices loses whatever channels it has.
    const std::size_t n = m.vertices().size();
    auto check = [&](std::size_t size, const char* name, auto clear) {
        if (size == 0 || size == n) return;
        say(log, std::string("deserialize error: mesh ") + name + " do not match its vertices");
        clear();
    };
    check(m.normals().size(), "normals", [&] { m.setNormals({}); });
    check(m.tangents().size(), "tangents", [&] { m.setTangents({}); });
    check(m.uvChannel(0).size(), "uv", [&] { m.setUvChannel(0, {}); });
    check(m.uvChannel(1).size(), "uv2", [&] { m.setUvChannel(1, {}); });
    check(m.boneWeights().size(), "boneWeights", [&] { m.setBoneWeights({}); });
}

}  // namespace

// A row's position is its number in the stream: writerecord stores the index and applyrecord looks
// it up again. Rows must therefore not be moved, removed or inserted in between; a new one goes at
// the end. Rows without a matching member hold their places for the same reason. Row 0, the
// object's name, is written by writeobject and read by bytestoobjects themselves, not through a
// component's record.
const std::vector<lands::row>& lands::fieldstobesaved() {
    static const std::vector<row> rows = {
        {"eng.Object", "name", 0, nullptr},                        // 0
        {"eng.Transform", "localPosition", S, V3},                 // 1
        {"eng.Transform", "localRotation", S, "eng.Quaternion"},   // 2
        {"eng.Transform", "localScale", S, V3},                    // 3
        {"eng.RigidBody", "mass", 3, nullptr},                     // 4
        {"eng.RigidBody", "isKinematic", 2, nullptr},              // 5
        {"eng.HingeJoint", "useMotor", 2, nullptr},                // 6
        {"eng.HingeJoint", "motor", S, "eng.JointMotor"},          // 7
        {"midevice", "devicename", 0, nullptr},                    // 8
        {"misubdevice", "subdevicename", 0, nullptr},              // 9
        {"eng.MeshRenderer", "sharedMaterials", S, "eng.Material[]"},  // 10
        {"eng.MeshFilter", "sharedMesh", S, "eng.Mesh"},           // 11
        {"msubsystem", "Visibility", 2, nullptr},                  // 12
        {"subledonecolor", "ledcolor", 4, nullptr},                // 13
        {"midevice", "catname", 0, nullptr},                       // 14
        {"eng.HingeJoint", "useSpring", 2, nullptr},               // 15
        {"eng.HingeJoint", "spring", S, "eng.JointSpring"},        // 16
        {"subbasicsphere", "shapecolor", 4, nullptr},              // 17
        {"subbasicbody", "shapecolor", 4, nullptr},                // 18
        {"subbasicwheel", "shapecolor", 4, nullptr},               // 19
        {"ghost", "shapecolor", 4, nullptr},                       // 20
        {"ghost", "shapetracktime", 3, nullptr},                   // 21
        {"scratchinterface", "scratchblockname", 0, nullptr},      // 22
        {"subbasicrotationex", "otherobjectname", 0, nullptr},     // 23
        {"subbasicsphere", "perfectjoint", 2, nullptr},            // 24
        {"subbasicsphere", "massscale", 3, nullptr},               // 25
        {"subbasicsphere", "massscaleparent", 3, nullptr},         // 26
        {"subbasicrotationex", "perfectjoint", 2, nullptr},        // 27
        {"subbasicrotationex", "massscale", 3, nullptr},           // 28
        {"subbasicrotationex", "massscaleparent", 3, nullptr},     // 29
        {"subbasicdoublefix", "perfectjoint", 2, nullptr},         // 30 (no such member)
        {"subbasicdoublefix", "massscale", 3, nullptr},            // 31 (no such member)
        {"subbasicdoublefix", "massscaleparent", 3, nullptr},      // 32 (no such member)
        {"subbasicrotationex", "rotationaxis", S, V3},             // 33
        {"subbasicrotationex", "aformula", 0, nullptr},            // 34
        {"subbasicrotationex", "ainterpolate", 0, nullptr},        // 35
        {"subbasicrotationex", "forcedjoint", 2, nullptr},         // 36
        {"subbasicsphere", "dynamicfriction", 3, nullptr},         // 37
        {"subbasicsphere", "staticfriction", 3, nullptr},          // 38
        {"subbasicsphere", "bounciness", 3, nullptr},              // 39
        {"subbasicsphere", "frictionmode", 3, nullptr},            // 40
        {"subbasicsphere", "bouncinessnmode", 3, nullptr},         // 41
        {"sublight", "color", 4, nullptr},                         // 42
        {"sublight", "intensity", 3, nullptr},                     // 43
        {"subgeometrycustom", "usephysic", 1, nullptr},            // 44
        {"subgeometrycustom", "isstatic", 1, nullptr},             // 45 (no such member)
        {"ioport", "_do", 2, nullptr},                             // 46
        {"ioport", "_di", 2, nullptr},                             // 47
        {"ioport", "_ao", 2, nullptr},                             // 48
        {"ioport", "_ai", 2, nullptr},                             // 49
        {"subgeometrycustom", "mass", 3, nullptr},                 // 50
        {"sublegoev3motor", "port", 1, nullptr},                   // 51
        {"sublegoev3touchsensor", "port", 1, nullptr},             // 52
        {"sublegoev3irsensor", "port", 1, nullptr},                // 53
        {"sublegoev3ussensor", "port", 1, nullptr},                // 54
        {"sublegoev3colorsensor", "port", 1, nullptr},             // 55
        {"conveyor", "maxspeed", 3, nullptr},                      // 56
        {"sublegoev4motor", "port", 1, nullptr},                   // 57
        {"sublegoev4distancesensor", "port", 1, nullptr},          // 58
        {"subbasicvehicle", "shapecolor", 4, nullptr},             // 59
        {"sublegoev4colorsensor", "port", 1, nullptr},             // 60
        {"subcustom", "address", 0, nullptr},                      // 61
        {"concavehelper", "shapecolor", 4, nullptr},               // 62
        {"subbasictranslationex", "otherobjectname", 0, nullptr},  // 63
        {"subbasictranslationex", "perfectjoint", 2, nullptr},     // 64
        {"subbasictranslationex", "massscale", 3, nullptr},        // 65
        {"subbasictranslationex", "massscaleparent", 3, nullptr},  // 66
        {"subbasictranslationex", "translationaxis", S, V3},       // 67
        {"subbasictranslationex", "forcedjoint", 2, nullptr},      // 68
        {"subbasictranslationex", "usespring", 2, nullptr},        // 69
        {"subbasictranslationex", "damper", 3, nullptr},           // 70
        {"subbasictranslationex", "spring", 3, nullptr},           // 71
        {"subbasictranslationex", "targetposition", 3, nullptr},   // 72
        {"ioport", "_elec", 2, nullptr},                           // 73
        {"diagram", "asofilebuff", 133, nullptr},                  // 74
        {"diagram", "isengine", 2, nullptr},                       // 75
        {"subbasicdoublefix2", "otherobjectname", 0, nullptr},     // 76
        {"subbasicdoublefix2", "perfectjoint", 2, nullptr},        // 77
        {"subbasicdoublefix2", "massscale", 3, nullptr},           // 78
        {"subbasicdoublefix2", "massscaleparent", 3, nullptr},     // 79
    };
    return rows;
}

// Used for an object when neither a landsdef nor a part brings a list of its own. writeobject
// walks the list in this order, so it is also the order of the groups in the stream and the order
// in which the reader applies them.
const std::vector<std::string>& lands::defaultlist() {
    static const std::vector<std::string> l = {"midevice",        "misubdevice",    "eng.Transform",
                                               "eng.RigidBody",   "eng.HingeJoint", "eng.MeshFilter",
                                               "eng.MeshRenderer", "eng.FixedJoint"};
    return l;
}

// The kinds addable lets a stream create by name. Unlike the default list it also has msubsystem
// and eng.MeshCollider, which are not written by default but may be named in a stream.
const std::vector<std::string>& lands::sclass() {
    static const std::vector<std::string> l = {"midevice",        "msubsystem",     "misubdevice",
                                               "eng.Transform",   "eng.RigidBody",  "eng.HingeJoint",
                                               "eng.FixedJoint",  "eng.MeshFilter", "eng.MeshRenderer",
                                               "eng.MeshCollider"};
    return l;
}

void lands::registertypes() {
    static bool done = false;
    if (done) return;
    // Set before the kinds are defined, so a call that comes back here while they are being
    // registered returns at once instead of starting over.
    done = true;
    partlibrary::registertypes();
    r::define<landsdef>("landsdef", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("componentstobesaved", &landsdef::componentstobesaved);
    r::define<dontsave>("dontsave", r::Kind::Component).base<eng::Component>().component();
}

// A component may be asked for its kind before any stream was read or written, so the kinds are
// registered first; otherwise the registry would have nothing to give.
const r::Type* landsdef::reflectType() const {
    lands::registertypes();
    return r::Registry::global().of<landsdef>();
}
const r::Type* dontsave::reflectType() const {
    lands::registertypes();
    return r::Registry::global().of<dontsave>();
}

const r::Type* lands::typefromstring(std::string_view name, std::vector<std::string>* log) {
    registertypes();
    // Each part's record names the same few kinds: a name found is kept with its kind while the registry
    // holds the same kinds (kinds are only ever added). Names not found are not kept.
    struct namehash {
        using is_transparent = void;
        // With is_transparent and std::equal_to<> the map can be searched by a string_view, so a
        // hit builds no string.
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static std::unordered_map<std::string, const r::Type*, namehash, std::equal_to<>> found;
    static std::size_t kinds = 0;
    const auto& registry = r::Registry::global();
    // The number of registered kinds serves as the version of this cache: when it differs from the
    // last one seen, all kept names are dropped and looked up anew.
    if (registry.types().size() != kinds) {
        found.clear();
        kinds = registry.types().size();
    }
    if (auto it = found.find(name); it != found.end()) return it->second;
    const r::Type* t = registry.find(name);
    // A null result is logged here, so callers need not report an unknown name again. Found names
    // are kept up to 4096 of them; beyond that they are still returned, but looked up each time.
    if (!t) say(log, "typefromstring error " + std::string(name));
    else if (found.size() < 4096) found.emplace(std::string(name), t);
    return t;
}

// A name that matches no member passes the first test, so true does not mean that the member
// exists; callers bring names of members they already hold. The set of refused names applies to
// meshes, materials and textures only.
bool lands::canbeserializedw(const r::Type& kind, const std::string& name) {
    const r::Member* m = kind.member(name);
    if (m && m->type && excludedkind(*m->type)) return false;
    if (kind.fullName == "eng.Mesh" || kind.fullName == "eng.Material" || kind.fullName == "eng.Texture2D")
        return writerefused().count(name) == 0;
    return true;
}

bool lands::canbeserializedr(const r::Type& kind, const std::string& name) {
    const r::Member* m = kind.member(name);
    if (m && m->type && excludedkind(*m->type)) return false;
    // Only the hide flags and the channel numbered after the first ("uv1", which this registry never
    // names: its second channel is "uv2") are refused.
    return name != "hideFlags" && name != "uv1";
}

// --- Values ----------------------------------------------------------------------------------------

value lands::tovalue(const std::any& a, const r::Type& t, std::vector<std::string>* log) {
    // An empty any, or one that does not hold what t expects, ends as a default value, which
    // counts as absent: in a list or a structure it keeps its place with a marker, in a
    // component's record it leaves no entry. putvalue writes the same stream without building the
    // value, so a change to a case here needs the same change there.
    if (!a.has_value()) return value{};
    value v;
    switch (t.kind) {
        case r::Kind::String:
            if (auto* s = std::any_cast<std::string>(&a)) return value::oftext(*s);
            return value{};
        case r::Kind::Int32: {
            std::int32_t i = 0;
            return r::convert(a, i) ? value::ofint(i) : value{};
        }
        case r::Kind::Bool: {
            bool b = false;
            return r::convert(a, b) ? value::ofbool(b) : value{};
        }
        case r::Kind::Float: {
            float f = 0;
            return r::convert(a, f) ? value::offloat(f) : value{};
        }
        case r::Kind::Color32:
            if (auto* c = std::any_cast<eng::Color32>(&a)) return value::ofcolour(*c);
            return value{};
        case r::Kind::Bytes:
            if (auto* b = std::any_cast<eng::Bytes>(&a)) {
                v.code = landscodec::vbytes;
                v.more().bytes = *b;
            }
            return v;
        case r::Kind::Enum: {
            std::int32_t i = 0;
            if (!r::convert(a, i)) return value{};
            v = structof(t);
            v.members.emplace_back("value", value::ofint(i));
            return v;
        }
        case r::Kind::Mat4: {
            auto* m = std::any_cast<glm::mat4>(&a);
            if (!m) return value{};
            v = structof(t);
            for (int c = 0; c < 4; ++c)
                for (int row = 0; row < 4; ++row) v.members.emplace_back(matnames[c * 4 + row], value::offloat((*m)[c][row]));
            return v;
        }
        case r::Kind::List: {
            if (!t.element || !t.listSize) return value{};
            const r::Type& e = *t.element;
            std::size_t n = t.listSize(a);
            std::int32_t pc = plaincode(t);
            if (pc >= 0) {
                v.code = std::uint8_t(pc);
                // An element that cannot be converted becomes an empty text, a zero or a default
                // colour instead of being left out, so the list keeps its length and every later
                // element its index.
                for (std::size_t i = 0; i < n; ++i) {
                    std::any x = t.listGet(a, i);
                    if (pc == landscodec::vtexts) {
                        auto* s = std::any_cast<std::string>(&x);
                        v.more().texts.push_back(s ? *s : std::string());
                    } else if (pc == landscodec::vints) {
                        std::int32_t k = 0;
                        r::convert(x, k);
                        v.more().ints.push_back(k);
                    } else if (pc == landscodec::vfloats) {
                        float f = 0;
                        r::convert(x, f);
                        v.floats.push_back(f);
                    } else if (pc == landscodec::vcolours) {
                        auto* c = std::any_cast<eng::Color32>(&x);
                        v.more().colours.push_back(c ? *c : eng::Color32{});
                    }
                }
                return v;
            }
            v.code = S;
            v.kind = kindof(t);
            v.isarray = true;
            v.count = std::int32_t(n);
            if (floatsof(e) && n == 0) return v;
            // Vector lists are copied in one go. A Color list has no block form, since anylist
            // knows only the three vector types; blockfloats then answers false and the elements
            // are added one at a time.
            if (floatsof(e)) {
                if (!blockfloats(t, anylist(a, t), v.floats))
                    for (std::size_t i = 0; i < n; ++i) pushfloats(t.listGet(a, i), e, v.floats);
            } else {
                for (std::size_t i = 0; i < n; ++i) v.more().elements.push_back(tovalue(t.listGet(a, i), e, log));
            }
            return v;
        }
        case r::Kind::Class: {
            void* p = t.instance ? t.instance(a) : nullptr;
            if (!p) return value{};
            v = structof(t);
            if (t.fullName == "eng.Texture2D") {
                // Written as (width, height, pixels) so a textured part keeps its texture.
                auto* tex = static_cast<eng::Texture2D*>(p);
                // The product is taken in 64 bits: 65,536 by 65,536 pixels is 4,294,967,296, more
                // than an int32 holds. A texture over the limit is written with its kind but
                // without members, which fromvalue reads as no texture, so the rest of the
                // material still loads.
                if (std::int64_t(tex->width()) * tex->height() > landscodec::maxpixels) return v;
                value px;
                px.code = landscodec::vpixels;
                px.more().width = tex->width();
                px.more().height = tex->height();
                px.more().colours = tex->getPixels32();
                v.members.emplace_back("pixels", std::move(px));
                return v;
            }
            for (const r::Member* m : writtenproperties(t)) {
                // The index lists stay apart, one for each submesh in order; fromvalue hands list
                // s back to submesh s. A single joined list would lose the borders between
                // submeshes.
                if (t.fullName == "eng.Mesh" && m->name == "triangles") {
                    auto* mesh = static_cast<eng::Mesh*>(p);
                    value il;
                    il.code = landscodec::vindexlists;
                    for (int s = 0; s < mesh->subMeshCount(); ++s) il.more().indexlists.push_back(mesh->triangles(s));
                    v.members.emplace_back(m->name, std::move(il));
                    continue;
                }
                if (t.fullName == "eng.Mesh")
                    if (const void* l = meshchannel(*static_cast<eng::Mesh*>(p), m->name, *m->type)) {
                        value c;
                        c.code = S;
                        c.kind = kindof(*m->type);
                        c.isarray = true;
                        blockfloats(*m->type, l, c.floats);
                        // The count is in elements, not floats: 24 vertices give 72 floats, and 72
                        // / 3 is 24.
                        c.count = std::int32_t(c.floats.size() / std::size_t(floatsof(*m->type->element)));
                        v.members.emplace_back(m->name, std::move(c));
                        continue;
                    }
                v.members.emplace_back(m->name, tovalue(m->get(p), *m->type, log));
            }
            return v;
        }
        // References to other objects or components have no form in the stream. As absent values
        // they leave no entry in a record, so on reading the component keeps whatever reference it
        // already had.
        case r::Kind::ObjectRef:
        case r::Kind::ComponentRef:
        case r::Kind::Component:
            return value{};
        default: break;
    }
    // Value kinds with fields of their own (vectors, rotations, colours, bounds, joint settings).
    if (!t.held) return value{};
    void* p = t.held(a);
    if (!p) return value{};
    // Only fields that are not static are written. putvalue takes the same members in the same
    // order from writtenfields.
    v = structof(t);
    for (const r::Member* m : t.allMembers())
        if (m->field && !m->isStatic) v.members.emplace_back(m->name, tovalue(m->get(p), *m->type, log));
    return v;
}

// Turns a decoded value into an any of the kind t expects. out is emptied first and is to be used
// only when the result is true; after a false it may still hold an object that was only begun.
// True with an empty out is possible too: a texture without usable pixels, which the caller then
// sets as no texture.
bool lands::fromvalue(const value& v, const r::Type& t, std::any& out, std::vector<std::string>* log) {
    out.reset();
    if (v.code != S) {
        // A plain value sets a member of exactly its kind (an int32 sets an enumeration too).
        if (plaincode(t) != v.code && !(v.code == landscodec::vint && t.kind == r::Kind::Enum)) return false;
        switch (v.code) {
            case landscodec::vtext: out = v.text; return true;
            case landscodec::vint: out = v.i; return true;
            case landscodec::vbool: out = v.b; return true;
            case landscodec::vfloat: out = v.f; return true;
            case landscodec::vcolour: out = v.colour; return true;
            case landscodec::vbytes: out = v.more().bytes; return true;
            case landscodec::vtexts:
            case landscodec::vints:
            case landscodec::vfloats:
            case landscodec::vcolours: {
                // A kind without a way to make a list cannot take one, whatever the elements are.
                if (!t.listMake) return false;
                std::vector<std::any> items;
                for (auto& s : v.more().texts) items.emplace_back(s);
                for (auto i : v.more().ints) items.emplace_back(i);
                for (auto f : v.floats) items.emplace_back(f);
                for (auto c : v.more().colours) items.emplace_back(c);
                out = t.listMake(items);
                return out.has_value();
            }
            default: return false;
        }
    }
    std::string_view full = landscodec::fullname(v.kind);
    // Two tests in a row: the kind has to be one the stream may carry at all, and then exactly the
    // kind of the member it is read for. The first failure is logged here with the full kind name;
    // the second only returns false.
    if (!structuredkinds().count(full)) {
        say(log, "typefromstring error " + v.kind.str());
        return false;
    }
    if (full != t.fullName) return false;
    if (t.kind == r::Kind::Enum) {
        const value* x = v.member("value");
        if (!x || x->code != landscodec::vint) return false;
        out = x->i;
        return true;
    }
    if (t.kind == r::Kind::Mat4) {
        // Starts from the identity, so an entry the stream leaves out keeps the identity's number
        // and an unknown name changes nothing. "m03" is index 12 and lands in m[3][0], the x part
        // of the translation.
        glm::mat4 m(1.0f);
        for (auto& [name, x] : v.members)
            for (int k = 0; k < 16; ++k)
                if (name == matnames[k] && x.code == landscodec::vfloat) m[k / 4][k % 4] = x.f;
        out = m;
        return true;
    }
    if (t.kind == r::Kind::List) {
        if (!t.element || !t.listMake) return false;
        const r::Type& e = *t.element;
        std::vector<std::any> items;
        if (int k = floatsof(e)) {
            // A leftover float means the block does not hold whole elements: 7 floats for a
            // Vector3 list leave 1 over, and the whole list is refused instead of cut short.
            if (v.floats.size() % std::size_t(k)) return false;
            std::size_t n = v.floats.size() / std::size_t(k);
            const float* f = v.floats.data();
            if (t.cpp == typeid(std::vector<glm::vec3>)) {
                std::vector<glm::vec3> l(n);
                // The copy relies on a vec3 being three floats without padding, as the writing
                // side does when it reads the list as one run. The test for n keeps memcpy away
                // from the null pointer an empty vector may give.
                if (n) std::memcpy(l.data(), f, n * sizeof(glm::vec3));
                out = std::move(l);
                return true;
            }
            if (t.cpp == typeid(std::vector<glm::vec2>)) {
                std::vector<glm::vec2> l(n);
                if (n) std::memcpy(l.data(), f, n * sizeof(glm::vec2));
                out = std::move(l);
                return true;
            }
            if (t.cpp == typeid(std::vector<glm::vec4>)) {
                std::vector<glm::vec4> l(n);
                if (n) std::memcpy(l.data(), f, n * sizeof(glm::vec4));
                out = std::move(l);
                return true;
            }
            // Reached by lists whose C++ type is none of the three above, such as a Color list,
            // which are built element by element through listMake.
            for (std::size_t i = 0; i + std::size_t(k) <= v.floats.size(); i += std::size_t(k))
                items.push_back(elementof(v.floats.data() + i, e));
        } else {
            for (auto& x : v.more().elements) {
                std::any a;
                // An absent element stays in the list as an empty any, so the others keep their
                // index: with the second of three materials missing, the third is still the third.
                // An element that is present but cannot be read refuses the whole list.
                if (!x.absent() && !fromvalue(x, e, a, log)) return false;
                items.push_back(std::move(a));
            }
        }
        out = t.listMake(items);
        return out.has_value();
    }
    if (t.kind == r::Kind::Class) {
        if (full == "eng.Texture2D") {
            for (auto& [name, x] : v.members) {
                if (x.code != landscodec::vpixels) continue;
                auto& px = x.more();
                // A width or height of 0 or less makes no texture; out then stays empty, which
                // still counts as read.
                if (px.width <= 0 || px.height <= 0) continue;
                auto tex = std::make_shared<eng::Texture2D>(px.width, px.height);
                tex->setPixels32(px.colours);
                tex->apply();
                out = tex;
            }
            return true;  // no members: no texture
        }
        if (!t.make || !t.instance) return false;
        // out holds the new object and p points to the same one, so each member set through p
        // below fills the result.
        out = t.make();
        void* p = t.instance(out);
        if (!p) return false;
        bool mesh = full == "eng.Mesh", material = full == "eng.Material";
        // Set before any triangles arrive: 16-bit indices reach no further than vertex 65,535, and
        // the stream may bring a larger mesh. The format itself is among the members that are not
        // written, so it has to be chosen here.
        if (mesh) static_cast<eng::Mesh*>(p)->setIndexFormat(eng::IndexFormat::UInt32);
        // Bounds met in the loop are remembered and set again after it, because the members come
        // in the stream's order and a later one may change what the mesh holds.
        std::optional<eng::Bounds> bounds;
        bool vertices = false;  // set without their bounds
        for (auto& [name, x] : v.members) {
            if (mesh && name == "triangles" && x.code == landscodec::vindexlists) {
                auto* me = static_cast<eng::Mesh*>(p);
                auto& lists = x.more().indexlists;
                // Lists beyond the mesh's submesh count at this moment are left out. A member that
                // changes this count helps only if it stands before the triangles in the stream.
                for (std::size_t s = 0; s < lists.size() && int(s) < me->subMeshCount(); ++s)
                    me->setTriangles(lists[s], int(s));  // indices naming no vertex are refused there
            } else if (const readproperty c = classproperty(t, name); c.settable) {
                // A value that is absent, refused on reading or of the wrong kind leaves the
                // property at its default, and the loop goes on; one bad property does not cost
                // the whole mesh or material.
                if (const r::Member* m = c.member; c.read && !x.absent()) {
                    std::any a;
                    if (fromvalue(x, *m->type, a, log)) {
                        if (mesh && name == "bounds") bounds = std::any_cast<eng::Bounds>(a);
                        // For a mesh the channel setters are tried first and take the list out of
                        // a; the registry's setter runs only when they did not want it. Vertices
                        // set this way carry no new bounds, so the flag asks for them to be
                        // measured after the loop.
                        if (!mesh || !setmeshchannel(*static_cast<eng::Mesh*>(p), name, a)) m->set(p, a);
                        else if (name == "vertices") vertices = true;
                    }
                }
            } else {
                say(log, "PROPERTY NOT FOUND:" + name);
            }
            if (material) {
                // Looked at after each member, so the place of the colour in the stream does not
                // matter. A colour with alpha 0.5 on a material that is still opaque switches it
                // to the transparent mode; one already transparent is left as it is.
                auto* mat = static_cast<eng::Material*>(p);
                if (mat->color().a != 1.0f && !mat->isTransparent()) mat->setTransparentMode();
            }
        }
        if (mesh) dropshortchannels(*static_cast<eng::Mesh*>(p), log);
        // The stored bounds win over the vertices' own, measured only when none are stored.
        if (mesh && bounds) static_cast<eng::Mesh*>(p)->setBounds(*bounds);
        else if (mesh && vertices) static_cast<eng::Mesh*>(p)->recalculateBounds();
        return true;
    }
    // Value kinds with fields of their own.
    if (!t.make || !t.held) return false;
    // Starts from a default value of the kind, so fields the stream does not name keep their
    // defaults. A field that cannot be read is logged and skipped, and the value as a whole still
    // counts as read.
    out = t.make();
    void* p = t.held(out);
    if (!p) return false;
    for (auto& [name, x] : v.members) {
        const r::Member* m = t.member(name);
        if (!m || !m->field || m->isStatic) continue;  // unknown: read and dropped
        std::any a;
        if (!fromvalue(x, *m->type, a, log)) {
            say(log, "deserialize error: field type mismatch");
            continue;
        }
        m->set(p, a);
    }
    return true;
}

// --- Writing objects -------------------------------------------------------------------------------

namespace {

// The members of a kind the stream writes, each with its row: properties, then fields, each under the
// first row of exactly that kind whose name matches ignoring case. Worked out once per kind.
struct savedmember {
    // Points into the registry, while row is the position in fieldstobesaved that is written to
    // the stream ahead of the value.
    const r::Member* member;
    std::int32_t row;
};
const std::vector<savedmember>& savedmembers(const r::Type& own) {
    struct cached {
        std::size_t membercount;
        std::vector<savedmember> list;
    };
    static std::unordered_map<const r::Type*, cached> cache;
    std::size_t count = 0;  // members are only ever added to a kind: their count tells a stale entry
    for (const r::Type* k = &own; k; k = k->base) count += k->members.size();
    auto it = cache.find(&own);
    if (it != cache.end() && it->second.membercount == count) return it->second.list;
    auto all = own.allMembers();
    const auto& rows = lands::fieldstobesaved();
    // Two passes put the properties ahead of the fields. This is the order of the entries in a
    // record, and applyrecord sets them in that same order.
    std::vector<const r::Member*> members;
    for (const r::Member* m : all)
        if (!m->field && !m->isStatic) members.push_back(m);
    for (const r::Member* m : all)
        if (m->field && !m->isStatic) members.push_back(m);
    std::vector<savedmember> list;
    for (const r::Member* m : members) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The kind has to match exactly, not by inheritance: for ghost, shapecolor is found at
            // row 20, although row 17 has the same member for subbasicsphere. A component of a
            // kind derived from eng.RigidBody finds no mass here, since row 4 names the base.
            if (own.fullName != rows[i].kind || !eng::text::equalsIgnoreCase(m->name, rows[i].member)) continue;
            if (m->readable && lands::canbeserializedw(own, m->name)) list.push_back({m, std::int32_t(i)});
            // The first matching row decides even when the member may not be written, so a later
            // row of the same name never stands in for it.
            break;
        }
    }
    auto& slot = cache[&own];
    slot = {count, std::move(list)};
    return slot.list;
}

// The fields a value kind writes (vectors, rotations, colours, bounds, joint settings).
const std::vector<const r::Member*>& writtenfields(const r::Type& t) {
    return keptmembers(t, [](const r::Member* m) { return m->field && !m->isStatic; });
}

// Floats per element of an array kind as the writer counts them (by the kind's name).
int namedfloats(const landscodec::kindname& kind) {
    // The stream names an array by its element with "[]" behind it: "eng.Vector3[]" is asked about
    // as "eng.Vector3". A name without the brackets is asked about as it stands.
    std::string_view full = landscodec::fullname(kind);
    return landscodec::floatsperelement(full.ends_with("[]") ? full.substr(0, full.size() - 2) : full);
}

// Writes what w.varserialize(lands::tovalue(a, t, log)) writes, without building the value (an undo
// writes a whole device, megabytes of it in meshes): false, with nothing written, when that value is
// absent. The kinds of parts' records are written directly; rarer ones go through the value.
bool putvalue(landscodec::writer& w, const std::any& a, const r::Type& t, std::vector<std::string>* log) {
    auto throughvalue = [&] {
        value v = lands::tovalue(a, t, log);
        if (v.absent()) return false;
        w.varserialize(v);
        return true;
    };
    // False tells the caller that not one byte was written, and the caller decides what that
    // means: lists and structures write an absent marker to keep their count right, a record takes
    // its row number back.
    if (!a.has_value()) return false;
    switch (t.kind) {
        case r::Kind::String:
            if (auto* s = std::any_cast<std::string>(&a)) return w.writetext(*s), true;
            return false;
        case r::Kind::Int32: {
            std::int32_t i = 0;
            return r::convert(a, i) ? (w.writeint(i), true) : false;
        }
        case r::Kind::Bool: {
            bool b = false;
            return r::convert(a, b) ? (w.writebool(b), true) : false;
        }
        case r::Kind::Float: {
            float f = 0;
            return r::convert(a, f) ? (w.writefloat(f), true) : false;
        }
        case r::Kind::Color32:
            if (auto* c = std::any_cast<eng::Color32>(&a)) return w.writecolour(*c), true;
            return false;
        case r::Kind::List: {
            if (!t.element || !t.listSize) return false;
            if (plaincode(t) >= 0) return throughvalue();
            const r::Type& e = *t.element;
            const landscodec::kindname kind = kindof(t);
            const int k = namedfloats(kind);
            if (k != floatsof(e)) return throughvalue();  // the kind's name and its elements disagree
            const std::size_t n = t.listSize(a);
            // The checks that can refuse the list all stand above this line. Once the head is in
            // the stream the method has to return true, or the caller would add an absent marker
            // behind a value already begun.
            w.writestructhead(kind);
            if (k) {
                const float* first = nullptr;
                std::size_t count = 0;
                int width = 0;
                // The width test guards against a block whose elements differ from what the kind's
                // name promises. An empty list skips this branch and ends below with a count of 0.
                if (n > 0 && floatblock(t, anylist(a, t), first, count, width) && width == k) {
                    w.writeint(std::int32_t(count));
                    if (count) w.writefloats(first, count * std::size_t(k));
                    return true;
                }
                landscodec::floatlist floats;
                for (std::size_t i = 0; i < n; ++i) pushfloats(t.listGet(a, i), e, floats);
                // The count comes from the floats really gathered, so it agrees with the block
                // that follows: 6 colours give 24 floats, and 24 / 4 is 6 again.
                const std::size_t m = floats.size() / std::size_t(k);
                w.writeint(std::int32_t(m));
                if (m) w.writefloats(floats.data(), m * std::size_t(k));
                return true;
            }
            w.writeint(std::int32_t(n));
            // The count is already written, so an element without a value must still write its
            // marker; otherwise the next element would be read in its place.
            for (std::size_t i = 0; i < n; ++i)
                if (!putvalue(w, t.listGet(a, i), e, log)) w.writeabsent();
            return true;
        }
        case r::Kind::Class: {
            void* p = t.instance ? t.instance(a) : nullptr;
            if (!p) return false;
            if (t.fullName == "eng.Texture2D") return throughvalue();
            auto* mesh = t.fullName == "eng.Mesh" ? static_cast<eng::Mesh*>(p) : nullptr;
            const auto& props = writtenproperties(t);
            w.writestructhead(kindof(t));
            // The number of properties goes ahead of them, so each one below has to write its name
            // and then one value or an absent marker. Leaving one out would shift all that is read
            // after it.
            w.writeint(std::int32_t(props.size()));
            for (const r::Member* m : props) {
                w.writetext(m->name);
                if (mesh && m->name == "triangles") {
                    // Each submesh writes its own index count and then its indices, with no head
                    // and no number of lists in front.
                    for (int s = 0; s < mesh->subMeshCount(); ++s) {
                        // Indices are stored unsigned; with no base vertex they are the list's own bits.
                        const auto& ix = mesh->indices(s);
                        if (mesh->baseVertex(s) == 0) {
                            w.writeint(std::int32_t(ix.size()));
                            if (!ix.empty()) w.writeints(reinterpret_cast<const std::int32_t*>(ix.data()), ix.size());
                        } else {
                            // With a base vertex the stored numbers are not the ones tovalue
                            // writes, so the list from triangles() is used here, as it is there.
                            const auto l = mesh->triangles(s);
                            w.writeint(std::int32_t(l.size()));
                            if (!l.empty()) w.writeints(l.data(), l.size());
                        }
                    }
                    continue;
                }
                if (mesh)
                    if (const void* l = meshchannel(*mesh, m->name, *m->type)) {
                        const landscodec::kindname kind = kindof(*m->type);
                        const float* first = nullptr;
                        std::size_t count = 0;
                        int width = 0;
                        floatblock(*m->type, l, first, count, width);
                        if (namedfloats(kind) != width) {
                            // Not written as a float block: as the value would be.
                            value c;
                            c.code = S;
                            c.kind = kind;
                            c.isarray = true;
                            blockfloats(*m->type, l, c.floats);
                            c.count = std::int32_t(count);
                            w.varserialize(c);
                            continue;
                        }
                        w.writestructhead(kind);
                        w.writeint(std::int32_t(count));
                        if (count) w.writefloats(first, count * std::size_t(width));
                        continue;
                    }
                if (!putvalue(w, m->get(p), *m->type, log)) w.writeabsent();
            }
            return true;
        }
        case r::Kind::ObjectRef:
        case r::Kind::ComponentRef:
        case r::Kind::Component:
            return false;
        case r::Kind::Bytes:
        case r::Kind::Enum:
        case r::Kind::Mat4:
            return throughvalue();
        default: break;
    }
    // Value kinds with fields of their own.
    if (!t.held) return false;
    void* p = t.held(a);
    if (!p) return false;
    // The members are the same ones tovalue walks, and their number again goes first, so each
    // field needs a value or an absent marker.
    const auto& fields = writtenfields(t);
    w.writestructhead(kindof(t));
    w.writeint(std::int32_t(fields.size()));
    for (const r::Member* m : fields) {
        w.writetext(m->name);
        if (!putvalue(w, m->get(p), *m->type, log)) w.writeabsent();
    }
    return true;
}

void writerecord(landscodec::writer& w, eng::Component& c, const r::Type& own, std::vector<std::string>* log) {
    // The count of entries comes first: written once they are, absent values leaving no entry.
    const std::size_t at = w.size();
    w.writeint(0);
    std::int32_t n = 0;
    for (const auto& [m, row] : savedmembers(own)) {
        // The row number has to go out before it is known whether a value follows. If putvalue
        // writes nothing, the stream is cut back to this point and n stays as it was: with five
        // saved members and two of them absent, the record holds three entries and its count is
        // set to 3.
        const std::size_t start = w.size();
        w.writeint(row);
        if (putvalue(w, m->get(&c), *m->type, log)) ++n;
        else w.truncate(start);
    }
    w.setintat(at, n);
}

// Writes an object and then its children, each numbered as it is reached, so a number is also the
// object's position in the stream. A root gets 0, its first child 1, that child's own child 2 and
// the root's second child 3 with parent 0. A parent always comes before its children, which the
// reader needs to find it.
void writeobject(landscodec::writer& w, eng::Object& o, std::int32_t parent, std::int32_t& next,
                 std::vector<std::string>* log) {
    std::int32_t self = next++;
    w.writeint(parent);
    auto* ms = o.get<msubsystem>();
    w.writetext(ms ? ms->internalname : std::string());
    // One entry for the object itself: a count of 1, row 0 of fieldstobesaved and the name as its
    // value. The reader takes the name from this entry.
    w.writeint(1);
    w.writeint(0);
    w.writetext(o.name());
    // Groups: each listed kind with at least one component (derived kinds counted). Each component's
    // kind is asked once, not once per listed kind.
    std::vector<std::pair<eng::Component*, const r::Type*>> comps;
    for (auto* c : o.components())
        if (const r::Type* ct = c->reflectType(); ct && !c->destroying()) comps.emplace_back(c, ct);
    std::vector<std::pair<const r::Type*, std::vector<std::pair<eng::Component*, const r::Type*>>>> groups;
    // Counts the components written, not the groups: one group of 1 and another of 3 give 4. It
    // goes ahead of the groups, so they are gathered in full before the first is written.
    std::int32_t total = 0;
    for (const auto& name : listof(o)) {
        const r::Type* k = lands::typefromstring(name, log);
        if (!k) continue;
        std::vector<std::pair<eng::Component*, const r::Type*>> cs;
        for (const auto& c : comps)
            if (c.second->isA(*k)) cs.push_back(c);
        if (cs.empty()) continue;
        total += std::int32_t(cs.size());
        groups.emplace_back(k, std::move(cs));
    }
    w.writeint(total);
    for (auto& [k, cs] : groups) {
        // The group bears the name of the listed kind, while the records use the rows of each
        // component's own kind. A part class found through its base is therefore written with its
        // own members, and firstof finds it again on reading in the same way.
        w.writetext(k->fullName);
        w.writeint(std::int32_t(cs.size()));
        for (auto& [c, ct] : cs) writerecord(w, *c, *ct, log);
    }
    // Gathered first because the number of children precedes them. A child marked dontsave, or one
    // being destroyed, is left out with everything below it, and it takes no number.
    std::vector<eng::Object*> kids;
    for (auto* ch : o.children())
        if (!ch->get<dontsave>() && !ch->destroying()) kids.push_back(ch);
    w.writeint(std::int32_t(kids.size()));
    for (auto* ch : kids) writeobject(w, *ch, self, next, log);
}

}  // namespace

namespace {
// These eight bytes are all that tells a trailer from the rest of a stream. If a mark is changed,
// trailers stored under the old one are no longer recognised and stay at the end of the stream.
constexpr char blocksmark[8] = {'\0', 'V', 'B', 'L', 'K', 'v', '1', '\0'};
constexpr char cablesmark[8] = {'\0', 'V', 'C', 'B', 'L', 'v', '1', '\0'};
constexpr char payloadmark[8] = {'\0', 'V', 'P', 'L', 'D', 'v', '1', '\0'};

// A trailer: the text, its length (4 bytes, little-endian), the mark.
eng::Bytes withtrailer(eng::Bytes stream, const std::string& text, const char (&mark)[8]) {
    stream.insert(stream.end(), text.begin(), text.end());
    const auto n = std::uint32_t(text.size());
    // The lowest byte goes first: a text of 300 bytes, 0x012C, has its length stored as 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) stream.push_back(std::uint8_t(n >> (8 * i)));
    stream.insert(stream.end(), mark, mark + 8);
    return stream;
}

// Only the very end of the stream is looked at, so when several trailers were added they must be
// taken off in the opposite order. Without a fitting trailer the stream is left untouched. An
// empty text is a valid trailer of 12 bytes and comes back as an empty string, not as nullopt.
std::optional<std::string> taketrailer(eng::Bytes& stream, const char (&mark)[8]) {
    if (stream.size() < 12 || !std::equal(mark, mark + 8, stream.end() - 8)) return std::nullopt;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= std::uint32_t(stream[stream.size() - 12 + std::size_t(i)]) << (8 * i);
    // A length larger than what precedes the 12 closing bytes cannot belong to a trailer; without
    // this test the subtraction below would wrap around.
    if (n > stream.size() - 12) return std::nullopt;
    // For a stream of 100 bytes whose trailer text has 30, start is 100 - 12 - 30 = 58: the text
    // is bytes 58 to 87, and 58 bytes of stream remain.
    const std::size_t start = stream.size() - 12 - n;
    std::string text(stream.begin() + std::ptrdiff_t(start), stream.end() - 12);
    stream.resize(start);
    return text;
}
}  // namespace

eng::Bytes lands::withblocks(eng::Bytes stream, const std::string& text) {
    return withtrailer(std::move(stream), text, blocksmark);
}

std::optional<std::string> lands::takeblocks(eng::Bytes& stream) { return taketrailer(stream, blocksmark); }

eng::Bytes lands::withpayload(eng::Bytes stream, const eng::Bytes& payload) {
    // The payload passes through a std::string only to share the trailer code; a string keeps zero
    // bytes, and the stored length, not a terminator, says where it ends.
    return withtrailer(std::move(stream), std::string(payload.begin(), payload.end()), payloadmark);
}

std::optional<eng::Bytes> lands::takepayload(eng::Bytes& stream) {
    auto text = taketrailer(stream, payloadmark);
    if (!text) return std::nullopt;
    return eng::Bytes(text->begin(), text->end());
}

eng::Bytes lands::withcables(eng::Bytes stream, const std::vector<devicecable>& cables) {
    std::string text;
    // One line for each cable, with six fields parted by tabs: start index, start name, end index,
    // end name, colour as alpha, red, green and blue in hex, and radius. An opaque orange of 255,
    // 128, 0 is written as FFFF8000. takecables expects exactly this order and number of fields.
    for (const auto& c : cables) {
        char tail[64];
        std::snprintf(tail, sizeof tail, "\t%02X%02X%02X%02X\t%.6g\n", c.colour.a, c.colour.r, c.colour.g, c.colour.b,
                      double(c.radius));
        text += std::to_string(c.startindex) + "\t" + c.startname + "\t" + std::to_string(c.endindex) + "\t" + c.endname + tail;
    }
    return withtrailer(std::move(stream), text, cablesmark);
}

std::optional<std::vector<lands::devicecable>> lands::takecables(eng::Bytes& stream) {
    // Taking the trailer shortens the stream even if its text turns out to be unusable below.
    // nullopt means that there was no trailer; an empty list means that there was one without
    // usable cables.
    auto text = taketrailer(stream, cablesmark);
    if (!text) return std::nullopt;
    std::vector<devicecable> out;
    for (const auto& line : eng::text::split(*text, '\n')) {
        // Each line ends in a newline, so the split leaves an empty piece behind the last one.
        if (line.empty()) continue;
        auto f = eng::text::split(line, '\t');
        if (f.size() != 6) return std::vector<devicecable>{};  // not ours: no cable rather than a wrong one
        auto si = eng::text::parseInt32(f[0]), ei = eng::text::parseInt32(f[2]);
        // Eight digits are required, so a shorter colour without its alpha is not taken for one
        // with alpha 0.
        auto col = f[4].size() == 8 ? eng::text::parseHex(f[4]) : std::nullopt;
        auto radius = eng::text::parseDouble(f[5]);
        // The radius test is written as a negated range so that a NaN, for which each comparison
        // is false, is refused along with 0, negative numbers and 1 or more. One bad line drops
        // all the cables, those already read included.
        if (!si || !ei || !col || !radius || *si < 0 || *ei < 0 || !(*radius > 0 && *radius < 1))
            return std::vector<devicecable>{};
        devicecable c;
        c.startindex = *si, c.startname = f[1], c.endindex = *ei, c.endname = f[3];
        // The hex text starts with alpha, while the colour is filled as red, green, blue, alpha.
        // From FFFF8000 come red 0xFF, green 0x80, blue 0x00 and, from the top byte, alpha 0xFF.
        c.colour = {std::uint8_t(*col >> 16), std::uint8_t(*col >> 8), std::uint8_t(*col), std::uint8_t(*col >> 24)};
        c.radius = float(*radius);
        out.push_back(std::move(c));
    }
    return out;
}

eng::Bytes lands::objectstobytes(const std::vector<eng::Object*>& objs) {
    registertypes();
    auto t0 = std::chrono::steady_clock::now();
    // Room for a stream up to a quarter longer than the last one: undo writes the same device again and
    // again, and a megabyte buffer grown by doubling is copied several times.
    static std::atomic<std::size_t> lastsize{0};
    const std::size_t last = lastsize.load(std::memory_order_relaxed);
    landscodec::writer w(last + last / 4);
    std::vector<std::string> log;
    w.log = &log;
    w.writetext("*Orbeck");
    w.writeint(fileversion);
    // Null pointers and objects marked dontsave are sorted out first, since the number of top
    // objects is written ahead of them.
    std::vector<eng::Object*> tops;
    for (auto* o : objs)
        if (o && !o->get<dontsave>()) tops.push_back(o);
    w.writeint(std::int32_t(tops.size()));
    // One counter runs through all top objects, so the numbers are unique in the stream; starting
    // again for each top would make children point to the wrong parent. The parent number -1 marks
    // a top object.
    std::int32_t next = 0;
    for (auto* o : tops) writeobject(w, *o, -1, next, &log);
    eng::Bytes out = w.finish();
    lastsize.store(out.size(), std::memory_order_relaxed);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    eng::Log::info("Save: " + std::to_string(out.size()) + " bytes generated in " + std::to_string(ms) + " ms");
    return out;
}

// --- Reading objects -------------------------------------------------------------------------------

namespace {

// Takes the first component that is of the kind or derived from it and is not being destroyed.
// This is how a group written under a base kind finds the part class a template brought.
eng::Component* firstof(eng::Object& o, const r::Type& k) {
    for (auto* c : o.components()) {
        const r::Type* ct = c->reflectType();
        if (ct && !c->destroying() && ct->isA(k)) return c;
    }
    return nullptr;
}

// The member a row names on a kind (ignoring case), worked out once per kind and row: a device's parts
// repeat the same few kinds, and an undo reads every one of their records.
const r::Member* rowmember(const r::Type& own, std::size_t row, const std::string& name) {
    struct cached {
        std::size_t membercount = 0;
        std::vector<const r::Member*> byrow;
        // Tells a row not looked up yet from one looked up without success; both have a null
        // member. A missing member is thus searched for only once.
        std::vector<bool> known;
    };
    static std::unordered_map<const r::Type*, cached> cache;
    std::size_t count = 0;  // members are only ever added to a kind: their count tells a stale entry
    for (const r::Type* k = &own; k; k = k->base) count += k->members.size();
    auto& slot = cache[&own];
    if (slot.membercount != count) slot = {count, {}, {}};
    // Row 40 on a new slot makes room for 41 entries. applyrecord has checked the number against
    // the table before it calls this, so the stream cannot make these lists longer than the table.
    if (row >= slot.byrow.size()) slot.byrow.resize(row + 1, nullptr), slot.known.resize(row + 1, false);
    if (!slot.known[row]) slot.byrow[row] = own.member(name, true), slot.known[row] = true;
    return slot.byrow[row];
}

// Each entry stands by itself: an unknown row, a missing member or a value of the wrong kind is
// logged and skipped, and the others are still set. What is skipped keeps the value it had from
// its template or default.
void applyrecord(eng::Component& c, const std::vector<landscodec::entry>& rec, std::vector<std::string>* log) {
    const auto& rows = lands::fieldstobesaved();
    const r::Type* own = c.reflectType();
    if (!own) return;
    for (const auto& e : rec) {
        // The row number comes straight from the stream. It is tested for a negative value before
        // the cast, which would turn -1 into a huge index.
        if (e.row < 0 || std::size_t(e.row) >= rows.size()) {
            say(log, "deserialize error, can't find property: " + std::to_string(e.row));
            continue;
        }
        const auto& row = rows[std::size_t(e.row)];
        if (own->fullName != row.kind) continue;  // a row of another kind sets nothing here
        const r::Member* m = rowmember(*own, std::size_t(e.row), row.member);
        if (!m || !m->writable) {
            say(log, std::string("deserialize error, can't find property: ") + row.member);
            continue;
        }
        std::any a;
        if (e.v.absent() || !lands::fromvalue(e.v, *m->type, a, log)) {
            say(log, std::string("deserialize error, property type mismatch: ") + row.member);
            continue;
        }
        m->set(&c, a);
    }
}

// The object a child record stands for among what its parent's template already brought: the first child of
// that name and part (internal name, "" for a plain object) that no earlier record took. Stored devices
// carry their parts' template children too; rebuilding each a second time would draw it twice and make
// every save and load add one more copy.
eng::Object* templatechild(eng::Object& parent, const landscodec::objectrecord& rec,
                           const std::unordered_set<eng::Object*>& taken) {
    const std::string* name = nullptr;
    for (const auto& e : rec.entries)
        if (e.row == 0 && e.v.code == landscodec::vtext) name = &e.v.text;
    // Without a name there is nothing to match by, and the caller makes a new object.
    if (!name) return nullptr;
    for (auto* ch : parent.children()) {
        // Two children named "wheel" and two records of that name pair up in order: the first
        // record takes the first child, which is then in taken, and the second record moves on to
        // the next. Without that test both records would end up on the same child.
        if (ch->destroying() || taken.count(ch) || ch->name() != *name) continue;
        auto* ms = ch->get<msubsystem>();
        if ((ms ? ms->internalname : std::string()) == rec.internalname) return ch;
    }
    return nullptr;
}

}  // namespace

std::vector<eng::Object*> lands::bytestoobjects(const eng::Bytes& b, bool MM) {
    eng::World* w = eng::World::current();
    if (!w) return {};
    return bytestoobjects(*w, b, MM);
}

std::vector<eng::Object*> lands::bytestoobjects(eng::World& world, const eng::Bytes& b, bool MM,
                                                std::vector<std::string>* log) {
    registertypes();
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> mylog;
    // From here on log is never null, so the code below can index it and pass it on without a
    // test.
    if (!log) log = &mylog;
    // The whole stream is decoded before any object is made: a damaged one builds nothing.
    landscodec::streamrecord s;
    // The caller's list may already hold lines. If it has 3 and decoding adds 2, only those at
    // index 3 and 4 go to the engine log, so older ones are not repeated there.
    std::size_t before = log->size();
    bool ok = landscodec::decodestream(b, s, *log);
    for (std::size_t i = before; i < log->size(); ++i) eng::Log::info((*log)[i]);
    if (!ok) {
        say(log, "deserialize: the stream ends early or holds what cannot be read");
        return {};
    }
    // A stream that decodes well but brings no list of objects gives an empty result without a
    // message.
    if (!s.haslist) return {};
    std::vector<eng::Object*> made;
    std::unordered_set<eng::Object*> taken;  // every object a record stands for
    partlibrary::itemscope items;            // a device's parts repeat a few items: each file looked at once
    std::vector<eng::Object*> tops;
    for (const auto& rec : s.objects) {
        // The parent must be a record already handled, so a number that points to the record
        // itself or to a later one finds nothing. Such an object is kept as a top object, and the
        // message below tells this apart from a regular -1.
        eng::Object* parent =
            rec.parent >= 0 && std::size_t(rec.parent) < made.size() ? made[std::size_t(rec.parent)] : nullptr;
        eng::Object* o = parent ? templatechild(*parent, rec, taken) : nullptr;
        const bool fromtemplate = o != nullptr;
        if (!o && !rec.internalname.empty()) {
            // The kit's template libraries are searched through the part library, the one list of part
            // templates both the main scene and the editor make parts from.
            std::string err;
            o = partlibrary::instantiate(world, rec.internalname, nullptr, err);
            if (!o) say(log, "deserialize: no part template " + rec.internalname + (err.empty() ? "" : ": " + err));
        }
        // Each record has to yield an object, even when its part template is missing: made is
        // indexed by the numbers writeobject gave out, and a gap would attach later children to
        // the wrong parent. The plain object still takes the name, the components and the children
        // of the record.
        if (!o) o = world.create("Object");
        made.push_back(o);
        taken.insert(o);
        if (parent) {
            // A template child already hangs under its parent. A new object is attached here,
            // before its groups are applied, so the local position, rotation and scale from the
            // stream are set last and count relative to the parent.
            if (!fromtemplate) o->setParent(parent, true);
        } else {
            if (rec.parent != -1) say(log, "deserialize: invalid SceneNode parent id");
            tops.push_back(o);
        }
        for (const auto& e : rec.entries) {
            // An object itself has only its name, row 0, in the table. Other rows are reported and
            // skipped.
            if (e.row == 0 && e.v.code == landscodec::vtext) o->setName(e.v.text);
            else if (e.row != 0) say(log, "deserialize error, can't find property: " + std::to_string(e.row));
        }
        for (const auto& g : rec.groups) {
            const r::Type* k = typefromstring(g.kind, log);
            // A component that is already there, often from the template, is filled in place. Only
            // if there is none is a new one made, and then only for a kind that can be added and
            // that addable allows.
            eng::Component* c = k ? firstof(*o, *k) : nullptr;
            if (!c && k && k->addTo && addable(*k)) c = k->addTo(*o);
            if (!c) {
                // An unknown name was already logged by typefromstring; this message is for a kind
                // that exists but may not or cannot be added.
                if (k) say(log, "Deserialize unknown class " + g.kind.str());
                continue;
            }
            for (const auto& recd : g.records) applyrecord(*c, recd, log);
        }
    }
    if (made.empty()) return {};
    // The first record can have no parent, as nothing was made before it, so made[0] is also
    // tops[0]. With MM the other top objects are put under it, which is why that loop starts at 1;
    // they are still part of the returned list.
    eng::Object* first = made[0];
    if (MM)
        for (std::size_t i = 1; i < tops.size(); ++i) tops[i]->setParent(first, true);
    // Under the first object one "miniconsolepanel" stays; templates may bring a second.
    bool seen = false;
    // Walks a copy of the child list, because destroying a child may change the original during
    // the loop. Only direct children are looked at; the first panel stays and each later one of
    // that name goes.
    for (auto* ch : std::vector<eng::Object*>(first->children())) {
        if (ch->name() != "miniconsolepanel") continue;
        if (seen) world.destroy(ch);
        seen = true;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    eng::Log::info("Loaded: " + std::to_string(b.size()) + " bytes read in " + std::to_string(ms) + " ms " + first->name());
    return tops;
}
