#pragma once
// meshutils: a device's meshes put in the world frame (normalize), gathered into one mesh with a
// sub-mesh per source sub-mesh (merge), split into one child per sub-mesh (explode), and one sub-mesh
// copied out with only the vertices it uses (GetSubmesh). Every channel always matches the vertex count;
// indexes switch to 32 bits past 65535 vertices.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/values.h"
#include "engine/render/mesh.h"

namespace eng {
class Object;
class Renderer;
}  // namespace eng

namespace MeshExtension {

// The vertex channels of a mesh; a channel the source lacks stays absent.
class Vertices {
public:
    std::vector<glm::vec3> verts;
    std::optional<std::vector<glm::vec2>> uv1, uv2, uv3, uv4;
    std::optional<std::vector<glm::vec3>> normals;
    std::optional<std::vector<glm::vec4>> tangents;
    std::optional<std::vector<eng::Color32>> colors;
    std::optional<std::vector<eng::SkinWeight>> boneWeights;

    Vertices() = default;
    explicit Vertices(const eng::Mesh& m);
    // Appends vertex index of source with every channel source has; the new index.
    std::int32_t Add(const Vertices& source, std::int32_t index);
    void AssignTo(eng::Mesh& m) const;

    template <class T>
    static void Copy(std::optional<std::vector<T>>& target, const std::optional<std::vector<T>>& source,
                     std::int32_t index) {
        if (!source || index < 0 || std::size_t(index) >= source->size()) return;
        if (!target) target.emplace();
        target->push_back((*source)[std::size_t(index)]);
    }
    template <class T>
    static std::optional<std::vector<T>> CreateList(const std::vector<T>& a) {
        if (a.empty()) return std::nullopt;
        return a;
    }
};

}  // namespace MeshExtension

namespace meshutils {

std::shared_ptr<eng::Mesh> GetSubmesh(const eng::Mesh& mesh, int k);
// o's mesh in world coordinates at o's place (editmode: the shared mesh, o not moved to the origin).
void normalize(eng::Object& o, bool editmode);
// o and its descendants into F's mesh (in F's frame) and R's materials.
void merge(eng::Object& o, eng::Renderer& R, eng::Object& F);
void explode(eng::Object& o);

}  // namespace meshutils
