#pragma once
// Mesh: vertex channels and sub-meshes of triangle lists. Meshes are shared by pointer
// (std::shared_ptr<Mesh>): several mesh filters may draw one mesh, and the reflection registry carries
// meshes as std::shared_ptr<Mesh>.
//
// Channels that do not match the vertex count are ignored when drawing (the renderer falls back to a
// default), as in authored content a channel is often set before the vertices.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"

namespace eng {

enum class IndexFormat : std::int32_t { UInt16 = 0, UInt32 = 1 };
enum class PrimitiveType : std::int32_t { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

class Mesh {
public:
    Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    int vertexCount() const { return int(vertices_.size()); }
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    void setVertices(std::vector<glm::vec3> v);
    // Vertices whose bounds the caller sets (or measures with recalculateBounds) once the mesh is made.
    void setVerticesKeepingBounds(std::vector<glm::vec3> v);
    const std::vector<glm::vec3>& normals() const { return normals_; }
    void setNormals(std::vector<glm::vec3> n);
    const std::vector<glm::vec4>& tangents() const { return tangents_; }
    void setTangents(std::vector<glm::vec4> t);
    // Texture-coordinate channels 0..3; an index outside them reads empty and writes nothing.
    const std::vector<glm::vec2>& uvChannel(int channel) const;
    void setUvChannel(int channel, std::vector<glm::vec2> uv);
    const std::vector<glm::vec2>& uv() const { return uv_[0]; }
    void setUv(std::vector<glm::vec2> uv) { setUvChannel(0, std::move(uv)); }
    const std::vector<glm::vec2>& uv2() const { return uv_[1]; }
    void setUv2(std::vector<glm::vec2> uv) { setUvChannel(1, std::move(uv)); }
    const std::vector<Color32>& colors32() const { return colors_; }
    void setColors32(std::vector<Color32> c);
    const std::vector<SkinWeight>& boneWeights() const { return boneWeights_; }
    void setBoneWeights(std::vector<SkinWeight> w);
    const std::vector<glm::mat4>& bindposes() const { return bindposes_; }
    void setBindposes(std::vector<glm::mat4> b);

    // --- Sub-meshes (triangle lists) ---
    int subMeshCount() const { return int(subMeshes_.size()); }
    void setSubMeshCount(int n);  // new sub-meshes are empty; negative counts are taken as 0
    // Indices of one sub-mesh as stored (without its base vertex); empty for a bad index.
    const std::vector<std::uint32_t>& indices(int subMesh) const;
    std::int32_t baseVertex(int subMesh) const;
    // Triangle list of a sub-mesh with its base vertex added (what gets drawn).
    std::vector<std::int32_t> triangles(int subMesh) const;
    // Sets a sub-mesh's triangle list. False (and nothing changes) when the sub-mesh does not exist, the count
    // is not a multiple of 3, or an index (plus the base vertex) falls outside the vertices.
    bool setTriangles(const std::vector<std::int32_t>& tris, int subMesh, std::int32_t baseVertex = 0);
    // Every sub-mesh's triangles, one after another; setting them makes a single sub-mesh.
    std::vector<std::int32_t> allTriangles() const;
    bool setAllTriangles(const std::vector<std::int32_t>& tris);
    IndexFormat indexFormat() const { return indexFormat_; }
    // 16-bit indices address at most 65,536 vertices; the renderer always uploads 32-bit ones.
    void setIndexFormat(IndexFormat f) { indexFormat_ = f; }

    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& b) { bounds_ = b; }
    void recalculateBounds();
    // Smooth normals: area-weighted face normals summed per vertex, then normalised.
    void recalculateNormals();
    // Tangents from positions, normals and the first texture channel (w = handedness).
    void recalculateTangents();
    // Removes every vertex channel and index list (keeps the name).
    void clear();

    std::shared_ptr<Mesh> copy() const { return std::make_shared<Mesh>(*this); }

    // Changes on every edit; renderers upload again when it differs from what they hold.
    std::uint64_t version() const { return version_; }
    std::uint64_t id() const { return id_; }  // unique per mesh instance, for caches

    static std::shared_ptr<Mesh> primitive(PrimitiveType type);

private:
    struct SubMesh {
        std::vector<std::uint32_t> indices;
        std::int32_t baseVertex = 0;
    };
    void touch();
    std::string name_;
    std::vector<glm::vec3> vertices_, normals_;
    std::vector<glm::vec4> tangents_;
    std::array<std::vector<glm::vec2>, 4> uv_;
    std::vector<Color32> colors_;
    std::vector<SkinWeight> boneWeights_;
    std::vector<glm::mat4> bindposes_;
    std::vector<SubMesh> subMeshes_;
    IndexFormat indexFormat_ = IndexFormat::UInt16;
    Bounds bounds_;
    std::uint64_t version_ = 0;
    std::uint64_t id_ = 0;
};

}  // namespace eng
