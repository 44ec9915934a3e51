#pragma once
// Imported glTF geometry: a .glb becomes an object tree (one object per node, with the node's local pose),
// meshes with one sub-mesh per primitive, Standard materials with the base colour (transparent ones in
// premultiplied mode) and the base-colour texture.
#include <string>

#include "engine/core/values.h"

namespace eng {

class World;
class Object;

// The new root object (named rootName) holding the scene's top nodes, or nullptr with the reason.
Object* importGlb(World& w, const Bytes& glb, std::string& error, Object* parent = nullptr,
                  const std::string& rootName = "glTF");

// The same from a file; a file that cannot be read is an error like a bad file.
Object* importGlbFile(World& w, const std::string& path, std::string& error, Object* parent = nullptr);

}  // namespace eng
