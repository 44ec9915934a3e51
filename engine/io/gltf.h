#pragma once
// glTF 2.0 binary (.glb) reading into plain data, already in the engine's conventions: left-handed
// (x mirrored), texture coordinates with v from the bottom, images decoded to RGBA8. The engine's render
// area turns it into objects (eng::importGlb).
//
// Only what is inside the file is read: external buffers and images (URIs to files) are refused, so a file
// cannot make the program read other files. Embedded data: URIs are accepted.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/values.h"
#include "engine/io/image.h"

namespace eng::gltf {

struct Primitive {
    std::vector<glm::vec3> positions, normals;  // normals empty when the file has none
    std::vector<glm::vec2> uv;                  // empty when the file has none
    std::vector<std::uint32_t> indices;         // triangles
    int material = -1;                          // index into Document::materials, -1: default
};

struct MeshData {
    std::string name;
    std::vector<Primitive> primitives;  // one sub-mesh each
};

struct MaterialData {
    std::string name;
    Color baseColor{1, 1, 1, 1};
    int image = -1;  // base colour texture: index into Document::images, -1: none
    bool transparent = false;
};

struct ImageData {
    std::string name;
    image::Image pixels;  // top row first, as decoded
};

struct Node {
    std::string name;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1.0f};
    int mesh = -1;
    std::vector<int> children;
};

struct Document {
    std::vector<Node> nodes;
    std::vector<int> roots;  // nodes of the default scene, in order
    std::vector<MeshData> meshes;
    std::vector<MaterialData> materials;
    std::vector<ImageData> images;
    std::string warnings;
};

constexpr int maxDepth = 256;  // node levels accepted

// False with a reason when the bytes are not a usable .glb. Node trees are checked: a node reached twice
// (a cycle or a shared child), trees deeper than maxDepth and indices out of range are errors.
bool parseGlb(const Bytes& bytes, Document& out, std::string& error);

}  // namespace eng::gltf
