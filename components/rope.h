#pragma once
// Rope: the cable rope of the system, beside the engine rope (eng::Rope) on the same object. It draws the
// tube itself and can freeze it: a frozen cable keeps its last tube and follows one linked object (the
// drawing matrix is L x S^-1, L the linked object's current local-to-world, S the one recorded at
// freezing) while the simulation goes on underneath. The picking collider MC (layer 21) receives the
// tube only while not frozen, and its object stays at the world origin.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/physics/rope.h"

namespace eng {
class Material;
class Mesh;
class MeshCollider;
}  // namespace eng

class Rope : public eng::Component {
public:
    bool freeze = false;
    eng::mat4 startamatrix{1.0f};        // linked object's local-to-world when freezing began
    eng::Ref<eng::Object> linkedtothisgo;  // the object a frozen tube follows
    eng::Ref<eng::MeshCollider> MC;        // picking collider, authored in the rope template
    std::vector<eng::vec3> vertices2, normals2;  // the tube drawn (world space when taken)
    std::shared_ptr<eng::Material> material;

    // The engine rope on this object (nullptr when none).
    eng::Rope* rope() const;
    float radius() const;
    void setradius(float r);
    std::vector<eng::vec3>* spawnPoints();
    eng::RopeMeasurements measurements() const;
    void SetPositionAt(int index, const eng::vec3& p);
    // true: record the linked object's matrix (first time only, once a tube exists) and stop rebuilding;
    // false: rebuild again (the matrix is kept).
    void setfreeze(bool f);

    // The matrix and mesh of the last draw (identity when not frozen).
    const eng::mat4& drawmatrix() const { return drawmatrix_; }
    const std::shared_ptr<eng::Mesh>& tube() const { return tube_; }

    void start() override;
    const eng::reflect::Type* reflectType() const override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

private:
    void render(eng::Rope& r);
    std::shared_ptr<eng::Mesh> tube_;
    eng::mat4 drawmatrix_{1.0f};
    bool hooked_ = false;
};
