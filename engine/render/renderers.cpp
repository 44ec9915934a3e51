/*
 * Keeps materials and meshes in single slots that start out shared and turn into the component's
 * own copy on first demand, with own_ recording which slots have turned. A copy replaces the
 * shared pointer in place, so the shared getters then return it too. MeshRenderer reads the mesh
 * of the MeshFilter on the same object, and collect() turns its materials into draws.
 */
#include "engine/render/renderers.h"

#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace eng {

Bounds Renderer::bounds() const { return Bounds{transform().position(), glm::vec3(0.0f)}; }

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
    materials_ = std::move(m);
    own_.assign(materials_.size(), false);
}
void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (materials_.empty()) {
        // Null on an empty list adds no slot; on a filled list it empties slot 0, which collect()
        // then skips.
        if (!m) return;  // nothing to clear
        materials_.push_back(std::move(m));
        own_.push_back(false);
    } else {
        materials_[0] = std::move(m);
        own_[0] = false;
    }
}
const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    own_.resize(materials_.size(), false);
    for (std::size_t i = 0; i < materials_.size(); ++i)
        if (!own_[i] && materials_[i]) {
            materials_[i] = materials_[i]->instance();
            own_[i] = true;
        }
    return materials_;
}
// Takes the given materials as already owned, so materials() makes no copies of them.
void Renderer::setMaterials(std::vector<std::shared_ptr<Material>> m) {
    materials_ = std::move(m);
    own_.assign(materials_.size(), true);
}
std::shared_ptr<Material> Renderer::material() { return materialAt(0); }
void Renderer::setMaterial(std::shared_ptr<Material> m) {
    setSharedMaterial(std::move(m));
    if (!own_.empty()) own_[0] = true;
}
// An index out of range returns before any copy is made; a valid one makes copies for all slots,
// not just i.
std::shared_ptr<Material> Renderer::materialAt(int i) {
    if (i < 0 || i >= int(materials_.size())) return nullptr;
    materials();
    return materials_[std::size_t(i)];
}

void MeshFilter::setSharedMesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    own_ = false;
}
// Without a shared mesh the object gets a new empty one, so the result is not null unless a copy
// is.
std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (!own_) {
        mesh_ = mesh_ ? mesh_->copy() : std::make_shared<Mesh>();
        own_ = true;
    }
    return mesh_;
}

Bounds transformBounds(const Bounds& b, const glm::mat4& m) {
    glm::vec3 c = glm::vec3(m * glm::vec4(b.center, 1.0f));
    // Extents of the rotated box: |M| applied to the extents.
    glm::vec3 e(0.0f);
    // m[j][i] is column j, row i. A quarter turn about z takes extents (1, 2, 3) to (2, 1, 3).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::abs(m[j][i]) * b.extents[j];
    return Bounds{c, e};
}

Bounds MeshRenderer::bounds() const {
    auto* f = object().get<MeshFilter>();
    if (!f || !f->sharedMesh()) return Renderer::bounds();
    return transformBounds(f->sharedMesh()->bounds(), transform().localToWorldMatrix());
}

void MeshRenderer::collect(const CameraView&, std::vector<DrawItem>& out) {
    auto* f = object().get<MeshFilter>();
    if (!f || !f->sharedMesh() || materials_.empty()) return;
    const auto& mesh = f->sharedMesh();
    glm::mat4 m = transform().localToWorldMatrix();
    int subs = mesh->subMeshCount();
    // More materials than sub-meshes draw the last sub-mesh again, fewer leave sub-meshes undrawn.
    for (int i = 0; i < int(materials_.size()); ++i) {
        // An empty slot still uses up its index: A, null, C on three sub-meshes draws 0 and 2.
        if (!materials_[std::size_t(i)] || subs == 0) continue;
        DrawItem d;
        d.mesh = mesh;
        d.subMesh = i < subs ? i : subs - 1;
        d.model = m;
        d.material = materials_[std::size_t(i)];
        d.layer = object().layer();
        out.push_back(std::move(d));
    }
}

}  // namespace eng
