/*
 * Turns authored JSON text into live objects in a World. The build function parses the text, or
 * reuses a document parsed before, and runs one Builder per root entry. Builder first creates the
 * object tree under an inactive root and queues where each object's and component's values lie in
 * the document. It then applies that queue through the reflection registry, so a reference can
 * name an object written further down. The roots are activated after every entry has succeeded; an
 * error destroys the roots noted so far instead. Asset readers and parsed documents are kept in
 * process-wide maps that outlive a single build.
 */
#include "engine/core/prefab.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include <fstream>
#include <sstream>

namespace eng::prefab {

namespace {

using json = nlohmann::ordered_json;
namespace r = eng::reflect;

// Being a function-local static, the map exists from the first call on, so a reader can be
// registered from another file's static initialiser whatever the initialisation order.
std::map<std::string, AssetReader>& assets() {
    static std::map<std::string, AssetReader> m;
    return m;
}

// Authored files are small; a deeper nesting is damage (and would exhaust the parser's stack).
constexpr int maxDepth = 64;

// Counts open brackets outside strings before the recursive parser sees the text: 64 nested levels
// pass, the 65th returns true. Unbalanced brackets are not judged here; the parser rejects them.
bool tooDeep(std::string_view s) {
    int depth = 0;
    bool inString = false, escape = false;
    for (char c : s) {
        if (inString) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if (c == ']' || c == '}') --depth;
    }
    return false;
}

// A set of authored values waiting until the tree exists. The node points into the parsed
// document, which build holds through its shared_ptr until the queue has been applied.
struct Pending {
    Object* object;
    Component* component;  // nullptr: the object's own keys (transform)
    const json* node;
};

// State for one root entry. The methods report failure by returning false or nullptr and leave the
// reason in error; build checks that field after the run and does the cleaning up.
struct Builder {
    World& w;
    const Options& options;
    Object* prefabRoot = nullptr;
    std::vector<Pending> pending;
    std::string error;

    // The first message wins, because the innermost failure names the exact spot and callers
    // further out may fail in turn. Returning false lets a check end in "return fail(...)";
    // functions that return a pointer add ", nullptr".
    bool fail(std::string e) {
        if (error.empty()) error = std::move(e);
        return false;
    }

    // JSON booleans are not numbers here, so true is refused wherever a number is expected; the
    // Bool case of value does the opposite conversion itself.
    static bool number(const json& v, double& out) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return std::isfinite(out);
    }

    // Reads between lo and hi numbers and reports the count in n. Elements of out past n keep what
    // the caller put there, which is how an omitted alpha stays at its default.
    bool floats(const json& v, float* out, std::size_t lo, std::size_t hi, std::size_t& n, const std::string& what) {
        if (!v.is_array() || v.size() < lo || v.size() > hi) return fail(what + ": expected " + std::to_string(lo) +
                                                                         (lo == hi ? "" : "-" + std::to_string(hi)) +
                                                                         " numbers");
        n = v.size();
        for (std::size_t i = 0; i < n; ++i) {
            double d;
            if (!number(v[i], d)) return fail(what + ": not a finite number");
            out[i] = float(d);
        }
        return true;
    }

    bool colour(const json& v, Color& c, const std::string& what) {
        if (v.is_string()) {
            std::string s = v.get<std::string>();
            if (!s.empty() && s[0] == '#') s.erase(0, 1);
            if (s.size() != 6 && s.size() != 8) return fail(what + ": colour text must be #rrggbb or #rrggbbaa");
            // Alpha starts opaque: six digits run the loop three times and leave b[3] at 255. For
            // "#ff8000" the bytes are 255, 8 * 16 + 0 = 128, 0 and 255.
            std::uint8_t b[4] = {0, 0, 0, 255};
            for (std::size_t i = 0; i < s.size() / 2; ++i) {
                // Each digit is tested before stoi, which would throw on a character that is not
                // hexadecimal. The unsigned char cast is needed because isxdigit is undefined for
                // negative values.
                int hi = std::isxdigit(static_cast<unsigned char>(s[2 * i])) ? std::stoi(s.substr(2 * i, 1), nullptr, 16) : -1;
                int lo = std::isxdigit(static_cast<unsigned char>(s[2 * i + 1])) ? std::stoi(s.substr(2 * i + 1, 1), nullptr, 16) : -1;
                if (hi < 0 || lo < 0) return fail(what + ": not a hexadecimal colour");
                b[i] = std::uint8_t(hi * 16 + lo);
            }
            c = toColor(Color32{b[0], b[1], b[2], b[3]});
            return true;
        }
        float f[4] = {0, 0, 0, 1};
        std::size_t n;
        if (!floats(v, f, 3, 4, n, what)) return false;
        c = {f[0], f[1], f[2], f[3]};
        return true;
    }

    // The first component, in the object's order, that is not being destroyed and has a reflected
    // type. With t given, a derived type matches as well; with t null the first reflected
    // component will do.
    Component* findComponent(Object& o, const r::Type* t) {
        for (Component* c : o.components())
            if (!c->destroying())
                if (auto* ct = c->reflectType(); ct && (!t || ct->isA(*t))) return c;
        return nullptr;
    }

    // The value of a JSON node as type t; `current` is the member's present value (structs start from it).
    bool value(const json& v, const r::Type& t, Object& owner, std::any current, std::any& out, const std::string& what) {
        // Lists and structs recurse through here, and the text in what grows along the way, as in
        // "arm:eng.PathFollower.points[2]", so an error points at the exact value. On success out
        // holds a value for Member::set or for the enclosing list.
        switch (t.kind) {
            case r::Kind::Bool:
                if (v.is_boolean()) out = v.get<bool>();
                else if (double d; number(v, d)) out = d != 0;
                else return fail(what + ": expected true or false");
                return true;
            case r::Kind::Int32: case r::Kind::UInt32: case r::Kind::Int64: case r::Kind::Float: case r::Kind::Double: {
                double d;
                if (!number(v, d)) return fail(what + ": expected a finite number");
                // convertTo chooses the C++ type from the kind and returns an empty any when the
                // number does not convert, which becomes the error below.
                out = r::convertTo(std::any(d), t);
                return out.has_value() || fail(what + ": number out of range");
            }
            case r::Kind::Enum: {
                // Names match with exact case.
                if (v.is_string()) {
                    for (auto& [n, iv] : t.enumValues)
                        if (n == v.get<std::string>()) {
                            out = iv;
                            return true;
                        }
                    return fail(what + ": unknown value " + v.get<std::string>());
                }
                double d;
                // A whole number need not be among the named values, but must lie within plus or
                // minus 2147483647. 2.5 is refused because its floor is 2.
                if (!number(v, d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
                    return fail(what + ": expected an enum name or an integer");
                out = std::int32_t(d);
                return true;
            }
            case r::Kind::String:
                if (!v.is_string()) return fail(what + ": expected a text");
                out = v.get<std::string>();
                return true;
            case r::Kind::Vec2: case r::Kind::Vec3: case r::Kind::Vec4: {
                // The same count serves as lower and upper bound, so a Vec3 with two or four
                // numbers is an error and is never padded or cut.
                std::size_t want = t.kind == r::Kind::Vec2 ? 2 : t.kind == r::Kind::Vec3 ? 3 : 4, n;
                float f[4] = {0, 0, 0, 0};
                if (!floats(v, f, want, want, n, what)) return false;
                if (want == 2) out = vec2(f[0], f[1]);
                else if (want == 3) out = vec3(f[0], f[1], f[2]);
                else out = vec4(f[0], f[1], f[2], f[3]);
                return true;
            }
            case r::Kind::Quat: {
                float f[4];
                std::size_t n;
                if (!floats(v, f, 3, 4, n, what)) return false;
                // The text gives x, y, z, w but glm's quat constructor takes w first, hence f[3]
                // in front. Normalising makes [0, 0, 0, 2] the unit quaternion [0, 0, 0, 1].
                out = n == 3 ? eulerToQuat(vec3(f[0], f[1], f[2])) : glm::normalize(quat(f[3], f[0], f[1], f[2]));
                return true;
            }
            case r::Kind::Color: {
                Color c;
                if (!colour(v, c, what)) return false;
                out = c;
                return true;
            }
            case r::Kind::Color32: {
                Color c;
                // Text shares the hex reader and is turned back into bytes. Arrays differ from
                // those of a Color member: here the numbers are bytes in 0..255, so opaque alpha
                // is 255 and not 1.
                if (v.is_string()) {
                    if (!colour(v, c, what)) return false;
                    out = toColor32(c);
                    return true;
                }
                float f[4] = {0, 0, 0, 255};
                std::size_t n;
                if (!floats(v, f, 3, 4, n, what)) return false;
                Color32 b;
                // Lets the loop write the fields in r, g, b, a order. The range is checked before
                // the cast, since converting an out-of-range float to an integer is undefined; a
                // fraction is cut, so 12.9 is stored as 12.
                std::uint8_t* p[4] = {&b.r, &b.g, &b.b, &b.a};
                for (int i = 0; i < 4; ++i) {
                    if (f[i] < 0 || f[i] > 255) return fail(what + ": colour bytes are 0..255");
                    *p[i] = std::uint8_t(f[i]);
                }
                out = b;
                return true;
            }
            case r::Kind::ObjectRef: case r::Kind::ComponentRef: {
                std::string path;
                const r::Type* ct = nullptr;
                // An authored null clears the reference by storing an empty handle.
                if (v.is_null()) {
                    out = Handle{};
                    return true;
                }
                if (v.is_string()) path = v.get<std::string>();
                else if (v.is_object() && v.contains("ref") && v["ref"].is_string()) {
                    path = v["ref"].get<std::string>();
                    if (v.contains("type")) {
                        if (!v["type"].is_string() || !(ct = r::Registry::global().find(v["type"].get<std::string>())))
                            return fail(what + ": unknown component type in reference");
                    }
                } else return fail(what + ": expected a path or { \"ref\": path }");
                // Relative paths start at the object that carries the value. This relies on the
                // whole tree having been created before any pending entry is applied.
                Object* target = resolvePath(owner, prefabRoot, path);
                if (!target) return fail(what + ": no object at " + path);
                if (t.kind == r::Kind::ObjectRef) {
                    out = target->handle();
                    return true;
                }
                // With a plain path ct is null, so the first reflected component of the target is
                // taken; give "type" when the object carries several.
                Component* c = findComponent(*target, ct);
                if (!c) return fail(what + ": no component at " + path);
                out = c->handle();
                return true;
            }
            case r::Kind::List: {
                if (!v.is_array() || !t.element || !t.listMake) return fail(what + ": expected a list");
                std::vector<std::any> items;
                for (std::size_t i = 0; i < v.size(); ++i) {
                    std::any e;
                    // Items get no present value, so a struct item starts from its type's make and
                    // not from the old list's element. One bad item refuses the whole list.
                    if (!value(v[i], *t.element, owner, {}, e, what + "[" + std::to_string(i) + "]")) return false;
                    items.push_back(std::move(e));
                }
                out = t.listMake(items);
                return out.has_value() || fail(what + ": list items do not convert");
            }
            case r::Kind::Struct: case r::Kind::Class: {
                // A registered reader takes precedence over reading member by member, even for
                // null. It receives text, so the node is written out again; the replace handler
                // keeps dump from throwing on bytes that are not UTF-8.
                if (auto it = assets().find(t.fullName); it != assets().end()) {
                    std::string err;
                    if (!it->second(v.dump(-1, ' ', false, json::error_handler_t::replace), out, err))
                        return fail(what + ": " + err);
                    return true;
                }
                if (v.is_null() && t.kind == r::Kind::Class) {
                    out = t.make ? t.make() : std::any();
                    return true;
                }
                if (!v.is_object()) return fail(what + ": expected an object of members");
                // A struct starts from a copy of the present value, so members left out keep
                // theirs: with a = 1 and b = 2, { "b": 5 } gives a = 1 and b = 5. A class starts
                // from a new instance, so its unnamed members have the values make gives them.
                std::any obj = t.kind == r::Kind::Struct && current.has_value() ? current : (t.make ? t.make() : std::any());
                // p points at the instance reached through obj, so members must finish writing
                // before obj is moved into out.
                void* p = t.instance ? t.instance(obj) : (t.held ? t.held(obj) : nullptr);
                if (!p) return fail(what + ": " + t.fullName + " cannot be authored");
                if (!members(v, t, p, owner, what)) return false;
                out = std::move(obj);
                return true;
            }
            default:
                return fail(what + ": members of kind " + t.fullName + " cannot be authored");
        }
    }

    bool members(const json& node, const r::Type& t, void* instance, Object& owner, const std::string& what,
                 bool skipKeys = false) {
        // ordered_json keeps the keys as written, so setters run in the author's order and a later
        // one can build on an earlier one. A failure leaves the earlier members set; build then
        // destroys the object.
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& key = it.key();
            // These two keys describe the component entry itself. They are skipped at that level
            // alone, so a nested struct can still have members called type or index.
            if (skipKeys && (key == "type" || key == "index")) continue;
            const r::Member* m = t.member(key);
            if (!m) return fail(what + ": " + t.fullName + " has no member " + key);
            if (!m->writable || m->isStatic) return fail(what + ": " + t.fullName + "." + key + " cannot be set");
            // Only a struct starts from the member's present value.
            std::any cur = m->get && m->type->kind == r::Kind::Struct ? m->get(instance) : std::any();
            std::any val;
            if (!value(*it, *m->type, owner, cur, val, what + "." + key)) return false;
            if (!m->set(instance, val)) return fail(what + "." + key + ": value does not convert");
        }
        return true;
    }

    // Creates one object, its components and, by recursion, its children, without setting
    // position, rotation, scale or component members; those go to pending. On failure it returns
    // nullptr and leaves what it made under prefabRoot, which build destroys.
    Object* object(const json& node, Object* parent, int depth) {
        if (!node.is_object()) return fail("an object entry must be a JSON object"), nullptr;
        std::string name = "Object";
        if (node.contains("name")) {
            if (!node["name"].is_string()) return fail("name must be a text"), nullptr;
            name = node["name"].get<std::string>();
        }
        Object* o = nullptr;
        if (node.contains("part")) {
            if (!node["part"].is_string()) return fail(name + ": part must be a text"), nullptr;
            if (!options.part) return fail(name + ": no part library to make " + node["part"].get<std::string>()), nullptr;
            std::string err;
            o = options.part(w, node["part"].get<std::string>(), parent, err);
            if (!o) return fail(name + ": " + (err.empty() ? "unknown part" : err)), nullptr;
            // An unnamed library item keeps the name it came with; the local "Object" then serves
            // error messages alone.
            if (node.contains("name")) o->setName(name);
        } else {
            o = w.create(name, parent);
        }
        if (depth == 0) o->setActive(false);  // activated when the whole tree is built
        // Set as soon as the root exists, before anything below can fail, so build can find and
        // destroy a half-built tree. Children are made later and leave it alone.
        if (!prefabRoot) prefabRoot = o;
        // An unknown key is an error, so a misspelled one does not pass unnoticed. A new object
        // key has to be added to this list as well as to the code that reads it.
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& k = it.key();
            if (k == "name" || k == "part" || k == "components" || k == "children" || k == "position" ||
                k == "rotation" || k == "scale" || k == "active" || k == "tag" || k == "layer")
                continue;
            return fail(name + ": unknown key " + k), nullptr;
        }
        // The root's own flag is applied once the whole tree is built; a child's at once (under the
        // inactive root, so nothing awakes early).
        if (depth > 0 && node.contains("active")) {
            if (!node["active"].is_boolean()) return fail(name + ": active must be true or false"), nullptr;
            o->setActive(node["active"].get<bool>());
        }
        if (node.contains("tag")) {
            if (!node["tag"].is_string()) return fail(name + ": tag must be a text"), nullptr;
            o->setTag(node["tag"].get<std::string>());
        }
        if (node.contains("layer")) {
            if (!node["layer"].is_number_integer()) return fail(name + ": layer must be an integer"), nullptr;
            o->setLayer(node["layer"].get<int>());
        }
        // The queue order is the order of application: an object's own position, rotation and
        // scale, then its components as written, then its children. A parent is therefore placed
        // before any child values are set.
        pending.push_back({o, nullptr, &node});
        if (node.contains("components")) {
            const json& cs = node["components"];
            if (!cs.is_array()) return fail(name + ": components must be a list"), nullptr;
            for (const json& c : cs) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    return fail(name + ": a component entry needs a \"type\""), nullptr;
                const r::Type* t = r::Registry::global().find(c["type"].get<std::string>());
                if (!t || t->kind != r::Kind::Component) return fail(name + ": unknown component type " + c["type"].get<std::string>()), nullptr;
                Component* comp = nullptr;
                // An object already has its transform, so such an entry sets members on it and
                // adds nothing.
                if (t->fullName == "eng.Transform") comp = &o->transform();
                if (!comp && node.contains("part")) {
                    int index = 0;
                    if (c.contains("index")) {
                        if (!c["index"].is_number_integer()) return fail(name + ": index must be an integer"), nullptr;
                        index = c["index"].get<int>();
                    }
                    // seen goes up for live components of exactly this type, because && stops
                    // before seen++ on the others. With types A, B, A and index 1, the first A
                    // compares 0 and the second compares 1 and is taken. If the item has too few,
                    // comp stays null and a component is added below.
                    int seen = 0;
                    for (Component* e : o->components())
                        if (!e->destroying() && e->reflectType() && e->reflectType() == t && seen++ == index) {
                            comp = e;
                            break;
                        }
                }
                if (!comp) {
                    if (!t->addTo) return fail(name + ": " + t->fullName + " cannot be added"), nullptr;
                    comp = t->addTo(*o);
                    if (!comp) return fail(name + ": " + t->fullName + " cannot be added"), nullptr;
                }
                pending.push_back({o, comp, &c});
            }
        }
        if (node.contains("children")) {
            const json& ch = node["children"];
            if (!ch.is_array()) return fail(name + ": children must be a list"), nullptr;
            if (depth >= maxDepth) return fail(name + ": objects nested too deep"), nullptr;
            for (const json& c : ch)
                if (!object(c, o, depth + 1)) return nullptr;
        }
        return o;
    }

    // Writes the values of one pending entry. The object's own keys are local to its parent;
    // component keys go through members, which looks them up in the component's reflected type.
    bool apply(const Pending& p) {
        const json& node = *p.node;
        const std::string what = p.object->name();
        if (!p.component) {
            auto& t = p.object->transform();
            float f[4];
            std::size_t n;
            if (node.contains("position")) {
                if (!floats(node["position"], f, 3, 3, n, what + ".position")) return false;
                t.setLocalPosition(vec3(f[0], f[1], f[2]));
            }
            if (node.contains("rotation")) {
                if (!floats(node["rotation"], f, 3, 4, n, what + ".rotation")) return false;
                t.setLocalRotation(n == 3 ? eulerToQuat(vec3(f[0], f[1], f[2])) : glm::normalize(quat(f[3], f[0], f[1], f[2])));
            }
            if (node.contains("scale")) {
                if (!floats(node["scale"], f, 3, 3, n, what + ".scale")) return false;
                t.setLocalScale(vec3(f[0], f[1], f[2]));
            }
            return true;
        }
        const r::Type* t = p.component->reflectType();
        if (!t) return fail(what + ": component without registered type");
        return members(node, *t, p.component, *p.object, what + ":" + t->fullName, true);
    }
};

}  // namespace

// Walks the path one segment at a time: "../b" takes ".." to the parent, then "b" to that parent's
// child. An empty path or "." gives the starting object, and "a//b" equals "a/b". A step that
// finds nothing ends the walk with nullptr. ".." does not stop at prefabRoot, so a reference can
// reach the object the prefab is built under.
Object* resolvePath(Object& from, Object* prefabRoot, std::string_view path) {
    Object* o = &from;
    if (!path.empty() && path[0] == '/') {
        // Without a prefab root a leading slash means the top of the object's own tree.
        o = prefabRoot ? prefabRoot : from.root();
        path.remove_prefix(1);
    }
    while (!path.empty() && o) {
        auto slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") o = o->parent();
        else o = o->findChild(seg);
    }
    return o;
}

namespace {
// The same texts (a library item for every part made from it) are built again and again: each is parsed
// once. The documents are only read.
std::mutex parsedLock;
// The transparent comparator std::less<> lets find take a string_view without copying a long text
// into a string first.
std::map<std::string, std::shared_ptr<const json>, std::less<>>& parsedTexts() {
    static std::map<std::string, std::shared_ptr<const json>, std::less<>> m;
    return m;
}
// Returns shared ownership, so the document stays valid for the caller even if keepParsed empties
// the map meanwhile.
std::shared_ptr<const json> parsedText(std::string_view text) {
    std::lock_guard<std::mutex> g(parsedLock);
    auto& m = parsedTexts();
    auto it = m.find(text);
    return it == m.end() ? nullptr : it->second;
}
// Limits the memory held: texts above 1 << 20 = 1048576 bytes are not kept, and reaching 256 texts
// empties the map before the next goes in. Running builds hold their own pointer and are not
// affected. If two threads parsed the same text, emplace keeps the first document.
void keepParsed(std::string_view text, std::shared_ptr<const json> doc) {
    constexpr std::size_t maxTexts = 256, maxLength = 1 << 20;
    if (text.size() > maxLength) return;
    std::lock_guard<std::mutex> g(parsedLock);
    auto& m = parsedTexts();
    if (m.size() >= maxTexts) m.clear();
    m.emplace(std::string(text), std::move(doc));
}
}  // namespace

// Reports failures through Result::error, including exceptions thrown while the entries are built.
// Roots are returned in the order of the entries; an empty "objects" list succeeds with no roots.
Result build(World& w, std::string_view text, Object* parent, const Options& options) {
    Result res;
    // A text kept parsed passed the depth check when it was parsed.
    std::shared_ptr<const json> parsed = parsedText(text);
    if (!parsed) {
        if (tooDeep(text)) {
            res.error = "prefab nested too deep";
            return res;
        }
        try {
            parsed = std::make_shared<const json>(json::parse(text.begin(), text.end()));
        } catch (const json::exception& e) {
            res.error = std::string("prefab is not valid JSON: ") + e.what();
            return res;
        }
        keepParsed(text, parsed);
    }
    const json& doc = *parsed;
    std::vector<const json*> entries;
    // Any other document counts as a single entry, even one that is not an object; Builder::object
    // then reports the error.
    if (doc.is_object() && doc.contains("objects")) {
        if (!doc["objects"].is_array()) {
            res.error = "objects must be a list";
            return res;
        }
        for (const json& e : doc["objects"]) entries.push_back(&e);
    } else {
        entries.push_back(&doc);
    }
    std::vector<std::pair<Object*, bool>> made;  // root, active as authored
    std::string error;
    try {
        for (const json* e : entries) {
            // A new Builder per entry gives each its own root for "/x" paths. An entry is created
            // and applied before the next begins, so it cannot refer to one that comes later.
            Builder b{w, options, nullptr, {}, {}};
            Object* o = b.object(*e, parent, 0);
            // The root is noted even when object failed, so the error branch can destroy it. A
            // missing "active" counts as true; one that is not a boolean gives false here and is
            // reported further down.
            if (b.prefabRoot)
                made.emplace_back(b.prefabRoot, !(e->is_object() && e->contains("active")) ||
                                                    ((*e)["active"].is_boolean() && (*e)["active"].get<bool>()));
            if (o)
                for (auto& p : b.pending)
                    if (!b.apply(p)) break;
            if (!b.error.empty()) {
                error = b.error;
                break;
            }
            if (e->is_object() && e->contains("active") && !(*e)["active"].is_boolean()) {
                error = "active must be true or false";
                break;
            }
        }
    } catch (const std::exception& e) {
        error = std::string("prefab could not be read: ") + e.what();
    }
    // One bad entry undoes the finished ones too. Their roots are still inactive at this point,
    // since activation waits for the loop below.
    if (!error.empty()) {
        for (auto& [o, a] : made) w.destroy(o);
        res.error = error;
        return res;
    }
    // Activation has its own pass, so no root is activated before the last entry has proved good.
    // A root authored with "active": false stays inactive but is still returned.
    for (auto& [o, a] : made) {
        o->setActive(a);
        res.roots.push_back(o);
    }
    return res;
}

// Binary mode hands the bytes to build unchanged. An empty file is also reported as unreadable,
// because inserting a stream buffer that yields no characters sets the fail bit.
Result buildFile(World& w, const std::string& path, Object* parent, const Options& options) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        Result r;
        r.error = "cannot read " + path;
        return r;
    }
    return build(w, text.str(), parent, options);
}

// The name must equal the type's fullName, which is the key Builder::value looks up. Registering
// the same name again replaces the earlier reader.
void registerAsset(const std::string& typeFullName, AssetReader reader) { assets()[typeFullName] = std::move(reader); }

}  // namespace eng::prefab
