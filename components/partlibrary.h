#pragma once
// partlibrary: the library items of assembled-device parts, one prefab per internal name in
// data/parts/<internalname>.json (data/parts/README.md lists them). The device editor and the object
// stream make parts through it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/prefab.h"
#include "engine/io/bundle.h"

namespace eng {
class World;
class Object;
class Mesh;
}  // namespace eng

namespace partlibrary {

// Registers every type the items and the parts use (engine areas, device model, parts); idempotent.
void registertypes();
// Folders above the parts (the ready robots) register their types through here; registertypes() calls each
// once (at once when it already ran).
void addregistrar(void (*f)());
// Path of an item's prefab.
std::string itempath(const std::string& internalname);
// Internal names of the shipped items, sorted.
std::vector<std::string> items();
// A new instance of the item under parent; nullptr with err set for an unknown name or a damaged item.
eng::Object* instantiate(eng::World& w, const std::string& internalname, eng::Object* parent, std::string& err);
// While one lives (a stream making its parts), each item file is looked at once: further parts of the
// same item take the text read for the first, with no look at the file. Scopes nest.
struct itemscope {
    itemscope();
    ~itemscope();
    itemscope(const itemscope&) = delete;
    itemscope& operator=(const itemscope&) = delete;
};
// Sets the world's layer matrix as data/physics/layers.json authors it (the line sensors' trigger layer
// meets the lines' layer only); instantiate does it for every world it builds into.
void applylayers(eng::World& w);
// Prefab options whose "part" key instantiates library items.
eng::prefab::Options options();

// While a downloaded bundle's objects are built, a mesh or a texture may name one of its blobs as
// "blob:NAME": a texture is decoded from the PNG at once; a mesh is an empty placeholder listed in
// `meshes`, which the caller fills from the .glb once the tree exists. One scope at a time.
struct blobscope {
    struct pending {
        std::shared_ptr<eng::Mesh> mesh;
        const eng::bundle::Blob* blob;
    };
    explicit blobscope(const eng::bundle::Bundle& b);
    ~blobscope();
    blobscope(const blobscope&) = delete;
    blobscope& operator=(const blobscope&) = delete;
    const eng::bundle::Bundle& bundle;
    std::vector<pending> meshes;
};

}  // namespace partlibrary
