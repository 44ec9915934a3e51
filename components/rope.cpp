// Rope: tube drawing, freezing and the picking collider of a cable.
#include "components/rope.h"

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/physics/physics.h"
#include "engine/render/register.h"
#include "engine/render/rendersystem.h"

// The static initialiser runs once, on the first call. It registers the physics and render types
// before defining Rope, because the fields MC and material refer to types from those two groups.
const eng::reflect::Type* Rope::reflectType() const {
    namespace r = eng::reflect;
    static const r::Type* t = [] {
        eng::registerPhysicsTypes();
        eng::registerRenderTypes();
        return &r::define<Rope>("Rope", r::Kind::Component)
                    .base<eng::Component>()
                    .component()
                    .field("freeze", &Rope::freeze)
                    .field("startamatrix", &Rope::startamatrix)
                    .field("linkedtothisgo", &Rope::linkedtothisgo)
                    .field("MC", &Rope::MC)
                    .field("material", &Rope::material)
                    .type();
    }();
    return t;
}

eng::Rope* Rope::rope() const { return object().get<eng::Rope>(); }

float Rope::radius() const {
    auto* r = rope();
    return r ? r->radius : 0.0f;
}

void Rope::setradius(float v) {
    if (auto* r = rope()) r->radius = v;
}

std::vector<eng::vec3>* Rope::spawnPoints() {
    auto* r = rope();
    return r ? &r->spawnPoints : nullptr;
}

eng::RopeMeasurements Rope::measurements() const {
    auto* r = rope();
    return r ? r->measurements() : eng::RopeMeasurements{};
}

void Rope::SetPositionAt(int index, const eng::vec3& p) {
    if (auto* r = rope()) r->setPositionAt(index, p);
}

// The test reads the old value of freeze, so it has to stand before the assignment. A repeated
// setfreeze(true) thus keeps the matrix already recorded; taking a new one would make the drawing
// matrix identity again and throw the tube back to where it was frozen. Without a linked object
// the identity is recorded.
void Rope::setfreeze(bool f) {
    if (f && !freeze && tube_) {
        eng::Object* l = linkedtothisgo.get();
        startamatrix = l ? l->transform().localToWorldMatrix() : eng::mat4(1.0f);
    }
    freeze = f;
    if (auto* r = rope()) r->suppressRebuild = freeze;
}

// hooked_ keeps a second start from adding a second handler, which would draw the tube twice. It
// is set only once an engine rope was found, so a start without one can be repeated later.
void Rope::start() {
    if (hooked_) return;
    if (auto* r = rope()) {
        eng::Ref<Rope> self(this);
        r->beforeRender.add([self](eng::Rope& er) {
            if (Rope* me = self.get()) me->render(er);
        });
        hooked_ = true;
    }
}

// Called by the engine rope through beforeRender. Unfrozen, it copies the rope's current mesh into
// tube_ and the collider; frozen, it leaves tube_ alone and changes only the matrix. Without a
// material nothing is updated, the collider included.
void Rope::render(eng::Rope& r) {
    if (!material) return;
    if (!freeze) {
        vertices2 = r.meshVertices();
        normals2 = r.meshNormals();
        if (!tube_) tube_ = std::make_shared<eng::Mesh>();
        // 32-bit indices, since 16-bit ones cannot address more than 65536 vertices.
        tube_->setIndexFormat(eng::IndexFormat::UInt32);
        tube_->setVertices(vertices2);
        tube_->setNormals(normals2);
        std::vector<std::int32_t> idx(r.meshIndices().begin(), r.meshIndices().end());
        if (tube_->subMeshCount() < 1) tube_->setSubMeshCount(1);
        tube_->setTriangles(idx, 0);
        tube_->recalculateBounds();
        if (auto* mc = MC.get()) {
            // The picking tube is in world space: its object stays at the origin.
            mc->object().transform().setPosition(eng::vec3(0.0f));
            // The identity rotation (w comes first). The vertices are already world coordinates,
            // so any turn here would move the picking tube off the drawn one.
            mc->object().transform().setRotation(eng::quat(1, 0, 0, 0));
            // Only a tube with some extent feeds the collider: a zero-length rope has fewer than three
            // distinct vertex positions.
            std::vector<eng::vec3> distinct;
            // Positions closer than 1e-5 units (squared 1e-10) count as one. The search ends at
            // the third distinct position, so a vertex is compared with two others at most. When
            // three are not found, setMesh is not called.
            bool enough = false;
            for (const auto& v : vertices2) {
                bool known = false;
                for (const auto& d : distinct) {
                    eng::vec3 dv = v - d;
                    if (glm::dot(dv, dv) < 1e-10f) {
                        known = true;
                        break;
                    }
                }
                if (known) continue;
                distinct.push_back(v);
                if (distinct.size() >= 3) {
                    enough = true;
                    break;
                }
            }
            if (enough) {
                eng::PhysicsMesh pm;
                pm.vertices = vertices2;
                pm.indices = r.meshIndices();
                mc->setMesh(std::move(pm));
            }
        }
        drawmatrix_ = eng::mat4(1.0f);
    } else {
        eng::Object* l = linkedtothisgo.get();
        eng::mat4 L = l ? l->transform().localToWorldMatrix() : startamatrix;
        // At the moment of freezing L equals S and the product is identity. If the linked object
        // only moved from x = 2 to x = 5, the inverse takes off 2 and L adds 5, so the tube shifts
        // by 3. Without a linked object L falls back to S and the tube stays put.
        drawmatrix_ = L * glm::inverse(startamatrix);
    }
    // There is no tube yet when the rope was frozen before its first unfrozen draw.
    if (!tube_) return;
    if (auto* rs = world().findService<eng::RenderSystem>()) rs->drawMesh(tube_, drawmatrix_, material, 0);
}
