#pragma once
// Prefabs: authored objects as readable JSON, built through the reflection registry. The one reader of
// authored objects (part library items, scenes of the harnesses, panels and content).
//
//   { "name": "arm", "active": true, "tag": "Untagged", "layer": 0,
//     "position": [x, y, z], "rotation": [ex, ey, ez] (Euler degrees) or [x, y, z, w], "scale": [x, y, z],
//     "part": "joint.hinge",              library item instantiated in place of an empty object
//     "components": [ { "type": "eng.RigidBody", "mass": 2 }, ... ],
//     "children": [ { ... } ] }
//
// A component entry names a registered component type ("type") and sets members by their stored names, in
// the order written. On an object made from a library item, an entry whose type the item already carries
// sets that component's members (the "index"-th of that type, default 0) instead of adding one.
// Member values: numbers, booleans, texts; vectors and quaternions as arrays (a quaternion of three numbers
// is Euler degrees); colours as [r, g, b(, a)] in 0..1 or "#rrggbb(aa)"; structs and shared classes as
// objects of their members; lists as arrays; object references as a relative path ("." this object, ".."
// its parent, "a/b" children by name, "/x" from the prefab root) and component references as
// { "ref": path, "type": "eng.RigidBody" }. Values of a registered asset kind (meshes, ...) go to the asset
// reader of that kind.
//
// Members are set after the whole tree exists (so references resolve), and the tree is activated last, so
// components awake with their authored values.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
class World;
class Object;
}  // namespace eng

namespace eng::prefab {

struct Result {
    std::vector<Object*> roots;  // built objects: one, or one per entry of an "objects" array
    std::string error;           // empty on success; on an error nothing built is kept
    explicit operator bool() const { return error.empty(); }
    Object* root() const { return roots.empty() ? nullptr : roots.front(); }
};

struct Options {
    // Instantiates library item `item` under parent (inactive while the prefab builds); nullptr and err
    // set when it cannot.
    std::function<Object*(World&, const std::string& item, Object* parent, std::string& err)> part;
};

// Builds the prefab text under parent: one object, or every object of { "objects": [ ... ] }.
Result build(World& w, std::string_view json, Object* parent = nullptr, const Options& options = {});
Result buildFile(World& w, const std::string& path, Object* parent = nullptr, const Options& options = {});

// An asset reader turns the JSON text of one value into a member value of its kind (a std::any holding the
// member's C++ type); false with err set when it cannot.
using AssetReader = std::function<bool(std::string_view json, std::any& out, std::string& err)>;
void registerAsset(const std::string& typeFullName, AssetReader reader);

// Finds an object by a relative path as prefab references write it; nullptr when none.
Object* resolvePath(Object& from, Object* prefabRoot, std::string_view path);

}  // namespace eng::prefab
