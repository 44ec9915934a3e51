/*
 * Reads and writes the physics and rendering components of one object at a time, keeping no state
 * of its own. A missing component is no error: reads then give zeros and writes do nothing.
 * Recording and writing friction share one test for a given material, so a collider that records
 * zeros for want of one is also left unchanged by setmaterial. The instancing functions copy
 * templates, so later changes to a device do not reach the template or another device.
 */
#include "core/devicephysics.h"

#include "core/msystem.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace devicephysics {
namespace {

// A collider "has a material" when one was given to it (shared or its own); the default surface does
// not count, so a bare collider records zero friction and bounciness.
const eng::PhysicMaterial* givenmaterial(const eng::Collider& c) {
    if (c.hasOwnMaterial() || c.sharedMaterial()) return &c.effectiveMaterial();
    return nullptr;
}

}  // namespace

recorded record(eng::Object& root) {
    recorded r;
    if (auto* rb = root.get<eng::RigidBody>()) r.mass = rb->mass();
    if (auto* c = root.get<eng::Collider>())
        if (auto* m = givenmaterial(*c)) {
            r.staticfriction = m->staticFriction;
            r.dynamicfriction = m->dynamicFriction;
            r.bounciness = m->bounciness;
        }
    return r;
}

bool hasbody(eng::Object& root) { return root.get<eng::RigidBody>() != nullptr; }

// Mass and the kinematic flag are written together, so a caller changing just one must pass the
// present value of the other.
void setmass(eng::Object& root, float mass, bool kinematic) {
    if (auto* rb = root.get<eng::RigidBody>()) {
        rb->setMass(mass);
        rb->setIsKinematic(kinematic);
    }
}

void setmaterial(eng::Object& root, float staticfriction, float dynamicfriction, float bounciness) {
    auto* c = root.get<eng::Collider>();
    // A bare collider stays on the default surface; recorded zeros are not turned into a
    // frictionless material here.
    if (!c || !givenmaterial(*c)) return;
    eng::PhysicMaterial& m = c->material();
    m.staticFriction = staticfriction;
    m.dynamicFriction = dynamicfriction;
    m.bounciness = bounciness;
}

void zerovelocities(eng::Object& o) {
    if (auto* rb = o.get<eng::RigidBody>()) {
        rb->setVelocity(eng::vec3(0.0f));
        rb->setAngularVelocity(eng::vec3(0.0f));
    }
}

void setrendererenabled(eng::Object& o, bool on) {
    if (auto* r = o.get<eng::Renderer>()) r->setEnabled(on);
}

void instancephysicmaterials(msystem& m) {
    if (m.tobeinstanciedphysicmaterials.empty()) return;
    auto* c = m.object().get<eng::Collider>();
    if (!c) return;
    const eng::PhysicMaterial* had = m.cansetphysmat ? givenmaterial(*c) : nullptr;
    // The values are copied out now because had points at the collider's current material, which
    // setMaterial below replaces. After the loop only the copies and keep are used.
    float sf = had ? had->staticFriction : 0, df = had ? had->dynamicFriction : 0, b = had ? had->bounciness : 0;
    bool keep = had != nullptr;
    for (auto& t : m.tobeinstanciedphysicmaterials) {
        if (!t) continue;
        eng::PhysicMaterial fresh;
        fresh.bounceCombine = t->bounceCombine;
        fresh.bounciness = t->bounciness;
        fresh.dynamicFriction = t->dynamicFriction;
        fresh.staticFriction = t->staticFriction;
        fresh.frictionCombine = t->frictionCombine;
        c->setMaterial(fresh);
    }
    // The instance takes the templates' combine modes and keeps the values the device had.
    if (keep) {
        // With a device friction of 0.4 and a template friction of 0.6, the result has 0.4 and the
        // template's combine modes. Without cansetphysmat, or without a given material beforehand,
        // it stays at 0.6.
        eng::PhysicMaterial& own = c->material();
        own.staticFriction = sf;
        own.dynamicFriction = df;
        own.bounciness = b;
    }
}

void instancemeshcollidermaterial(eng::Object& part,
                                  const std::vector<std::shared_ptr<eng::PhysicMaterial>>& templates) {
    auto* mc = part.get<eng::MeshCollider>();
    if (!mc) return;
    for (auto& t : templates)
        if (t) mc->setMaterial(*t);
}

void instancematerials(eng::Object& o, const std::vector<std::shared_ptr<eng::Material>>& materials,
                       const std::vector<eng::Ref<eng::Component>>& renderers) {
    for (std::size_t k = 0; k < materials.size(); ++k) {
        const auto& mat = materials[k];
        if (!mat) continue;
        // A short list, an empty entry or a component that is not a renderer all give nullptr and
        // lead to the search below. With three materials and one valid renderer, material 0 goes
        // straight to it and materials 1 and 2 are matched by issamemat.
        eng::Renderer* target = k < renderers.size() ? dynamic_cast<eng::Renderer*>(renderers[k].get()) : nullptr;
        if (target) {
            target->setMaterial(std::make_shared<eng::Material>(*mat));
            continue;
        }
        for (eng::Renderer* r : o.getAllInChildren<eng::Renderer>(true)) {
            auto current = r->sharedMaterial();
            if (current && msystem::issamemat(current.get(), mat.get()))
                r->setMaterial(std::make_shared<eng::Material>(*mat));
        }
    }
}

}  // namespace devicephysics
