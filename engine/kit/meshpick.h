#pragma once
// Ray tests against render meshes: a bounding-volume tree per mesh, cached by mesh id and version, so a
// pick tests a few dozen triangles instead of all of them.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/ray.h"

namespace eng {
class Mesh;
}

namespace eng::kit {

class MeshTree {
public:
    explicit MeshTree(const Mesh& mesh);
    // Nearest hit along the ray (mesh space, any direction length), as the ray parameter; false when none.
    bool raycast(const glm::vec3& origin, const glm::vec3& dir, float& t) const;
    std::size_t triangleCount() const { return tris_.size() / 3; }

private:
    struct Node {
        glm::vec3 lo, hi;
        std::uint32_t first, count;  // leaf: triangles [first, first + count); inner: count 0, children first, first + 1
    };
    void build(std::uint32_t node, std::uint32_t first, std::uint32_t count, int depth);
    std::vector<glm::vec3> verts_;
    std::vector<std::uint32_t> tris_;  // three vertex indices a triangle, reordered by the build
    std::vector<glm::vec3> centres_;
    std::vector<Node> nodes_;
};

// Brute force over every triangle (what the tree saves; benchmarks compare the two).
bool raycastTriangles(const Mesh& mesh, const glm::vec3& origin, const glm::vec3& dir, float& t);

class MeshTreeCache {
public:
    const MeshTree& of(const std::shared_ptr<Mesh>& mesh);

private:
    struct Entry {
        std::uint64_t version;
        std::weak_ptr<Mesh> mesh;
        std::unique_ptr<MeshTree> tree;
    };
    std::map<std::uint64_t, Entry> trees_;
};

// Slab test of a ray against a box; the entry parameter (0 when starting inside).
bool rayBox(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& lo, const glm::vec3& hi, float& t);

}  // namespace eng::kit
