// Component side of bodies and colliders: settings, registration with the world's physics.
#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/physics/internal.h"

namespace eng {

using namespace physics_detail;

// Settings live on the components, and enabling or disabling them registers or removes their
// records in the world's physics. Shape and body setters store the value and mark the record
// dirty, leaving the Bullet rebuild to a later sync. Body calls that need Bullet's state go
// through live(), which syncs first if the record is dirty; without a live record, velocities go
// to pending fields and forces are dropped. Material values are combined by the higher-ranked
// mode: 0.6 with Average against 0.2 with Multiply gives 0.6 * 0.2 = 0.12.
float combinePhysicValues(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb) {
    auto rank = [](PhysicMaterialCombine m) {
        // The enum's numbers cannot be compared directly: Multiply is 1 and Minimum is 2, yet
        // Multiply outranks Minimum.
        switch (m) {
            case PhysicMaterialCombine::Average: return 0;
            case PhysicMaterialCombine::Minimum: return 1;
            case PhysicMaterialCombine::Multiply: return 2;
            case PhysicMaterialCombine::Maximum: return 3;
        }
        // A value outside the enum ranks like Average, and the default case below averages it too.
        return 0;
    };
    PhysicMaterialCombine m = rank(ma) >= rank(mb) ? ma : mb;
    switch (m) {
        case PhysicMaterialCombine::Minimum: return std::min(a, b);
        case PhysicMaterialCombine::Multiply: return a * b;
        case PhysicMaterialCombine::Maximum: return std::max(a, b);
        default: return (a + b) * 0.5f;
    }
}

// --- Collider ---

Collider::~Collider() = default;

// Built on first use and kept for the rest of the program, so effectiveMaterial() can return a
// reference to it.
static const PhysicMaterial& defaultMaterial() {
    static const PhysicMaterial m{"Default", 0.6f, 0.6f, 0.0f, PhysicMaterialCombine::Average,
                                  PhysicMaterialCombine::Average};
    return m;
}

void Collider::awake() {}

void Collider::onEnable() {
    physics_ = &world().service<PhysicsWorld>();
    Impl::of(*physics_)->addCollider(*this);
}

// physics_ is null until the first enable and is not cleared here, so other methods test rec_ as
// well to learn whether the collider is registered.
void Collider::onDisable() {
    if (physics_) Impl::of(*physics_)->removeCollider(*this, true);
}

// Without a record there is nothing to mark: a new ColliderRec starts with its shape and place
// dirty.
void Collider::shapeChanged() {
    if (rec_) {
        rec_->shapeDirty = true;
        if (physics_) Impl::of(*physics_)->structureDirty = true;
    }
}

void Collider::setIsTrigger(bool on) {
    if (on == isTrigger_) return;
    if (rec_ && physics_) {
        // Pairs change kind: end them as they were.
        Impl* impl = Impl::of(*physics_);
        impl->removeCollider(*this, true);
        // The flag flips between the two calls, so the removal still sees the old kind and the
        // registration sees the new one.
        isTrigger_ = on;
        impl->addCollider(*this);
        return;
    }
    isTrigger_ = on;
}

void Collider::setCenter(const vec3& c) {
    center_ = c;
    if (rec_) {
        // Moving the centre leaves the shape itself valid, so only the placement is marked.
        rec_->placeDirty = true;
        // All ones is the field's starting value, so the record looks as if it had never been
        // placed.
        rec_->chain = ~0ull;
        if (physics_) Impl::of(*physics_)->structureDirty = true;
    }
}

void Collider::setSharedMaterial(std::shared_ptr<PhysicMaterial> m) {
    sharedMaterial_ = std::move(m);
    // effectiveMaterial() prefers the own instance, so keeping it would hide the new shared
    // material. References obtained from material() must not be used after this.
    ownMaterial_.reset();
}

PhysicMaterial& Collider::material() {
    if (!ownMaterial_) {
        // A copy, so later edits to the shared material no longer reach this collider.
        ownMaterial_ = std::make_shared<PhysicMaterial>(sharedMaterial_ ? *sharedMaterial_ : defaultMaterial());
        // The test keeps the suffix from piling up: "Ice" becomes "Ice (Instance)", and a shared
        // material already named that way keeps its name.
        if (!ownMaterial_->name.ends_with(" (Instance)")) ownMaterial_->name += " (Instance)";
    }
    return *ownMaterial_;
}

// Copies m with its name unchanged and replaces any earlier own instance, ending references to
// that one.
void Collider::setMaterial(const PhysicMaterial& m) { ownMaterial_ = std::make_shared<PhysicMaterial>(m); }

const PhysicMaterial& Collider::effectiveMaterial() const {
    if (ownMaterial_) return *ownMaterial_;
    if (sharedMaterial_) return *sharedMaterial_;
    return defaultMaterial();
}

RigidBody* Collider::attachedRigidbody() const {
    if (rec_ && physics_) {
        // Looked up the way the next sync will (the stored owner may be one write behind).
        BodyRec* b = Impl::of(*physics_)->findOwner(const_cast<Collider&>(*this));
        return b ? b->b : nullptr;
    }
    // Without a record, walk up from the collider's own object. A disabled or dying body is passed
    // over, so an ancestor's body can still be found.
    for (Object* o = &object(); o; o = o->parent())
        for (Component* k : o->components())
            if (auto* rb = dynamic_cast<RigidBody*>(k))
                if (rb->enabled() && !rb->destroying()) return rb;
    return nullptr;
}

void BoxCollider::setSize(const vec3& s) {
    size_ = s;
    shapeChanged();
}
void SphereCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    height_ = h;
    shapeChanged();
}
void CapsuleCollider::setDirection(int d) {
    // Out-of-range axes are pulled to the nearest valid one: -1 becomes 0 and 5 becomes 2.
    direction_ = std::clamp(d, 0, 2);
    shapeChanged();
}
void MeshCollider::setSharedMesh(std::shared_ptr<const PhysicsMesh> m) {
    mesh_ = std::move(m);
    shapeChanged();
}
void MeshCollider::setConvex(bool on) {
    convex_ = on;
    shapeChanged();
}

// --- RigidBody ---

RigidBody::~RigidBody() = default;

void RigidBody::awake() {}

void RigidBody::onEnable() {
    physics_ = &world().service<PhysicsWorld>();
    Impl::of(*physics_)->addBody(*this);
}

void RigidBody::onDisable() {
    if (physics_) Impl::of(*physics_)->removeBody(*this);
}

BodyRec* RigidBody::live() const {
    if (!rec_ || !physics_) return nullptr;
    // Even a plain getter can trigger a sync here, so that it answers with the settings already
    // applied.
    if (rec_->dirty || !rec_->inWorld) Impl::of(*physics_)->sync();
    // Tested again because the sync may leave the body out of the Bullet world. Callers get a
    // record that is in the world or nullptr.
    return rec_ && rec_->inWorld ? rec_ : nullptr;
}

void RigidBody::changed() {
    if (rec_) {
        rec_->dirty = true;
        if (physics_) Impl::of(*physics_)->structureDirty = true;
    }
}

void RigidBody::setMass(float m) {
    // 0 is kept as given (a kinematic part stores it); the simulation uses a tiny positive mass.
    mass_ = std::isfinite(m) && m > 0 ? m : 0.0f;
    changed();
}
void RigidBody::setIsKinematic(bool on) {
    isKinematic_ = on;
    changed();
}
void RigidBody::setUseGravity(bool on) {
    useGravity_ = on;
    changed();
}
void RigidBody::setDrag(float d) {
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so a NaN drag becomes 0.
    drag_ = std::max(0.0f, d);
    changed();
}
void RigidBody::setAngularDrag(float d) {
    angularDrag_ = std::max(0.0f, d);
    changed();
}
void RigidBody::setMaxAngularVelocity(float w) { maxAngularVelocity_ = std::max(0.0f, w); }
void RigidBody::setConstraints(std::int32_t c) {
    // Bits outside FreezeAll are dropped.
    constraints_ = c & FreezeAll;
    changed();
}

vec3 RigidBody::velocity() const {
    if (BodyRec* r = live()) return gl(r->rb->getLinearVelocity());
    return pendingVelocity_;
}
void RigidBody::setVelocity(const vec3& v) {
    // One NaN or infinite component makes the sum non-finite, so a single test covers all three.
    if (!std::isfinite(v.x + v.y + v.z)) return;
    if (BodyRec* r = live()) {
        // The value is discarded for a kinematic body, not kept as pending.
        if (isKinematic_) return;
        r->rb->setLinearVelocity(bt(v));
        // Setting zero does not wake a sleeping body.
        if (v != vec3(0.0f)) r->rb->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}
vec3 RigidBody::angularVelocity() const {
    if (BodyRec* r = live()) return gl(r->rb->getAngularVelocity());
    return pendingAngular_;
}
void RigidBody::setAngularVelocity(const vec3& w) {
    if (!std::isfinite(w.x + w.y + w.z)) return;
    if (BodyRec* r = live()) {
        if (isKinematic_) return;
        r->rb->setAngularVelocity(bt(w));
        if (w != vec3(0.0f)) r->rb->activate(true);
    } else {
        pendingAngular_ = w;
    }
}
vec3 RigidBody::pointVelocity(const vec3& p) const {
    // Bullet expects the offset from the centre of mass in world axes and adds the spin's part:
    // spin (0,0,2) at offset (1,0,0) contributes (0,2,0).
    if (BodyRec* r = live()) return gl(r->rb->getVelocityInLocalPoint(bt(p) - r->rb->getCenterOfMassPosition()));
    return vec3(0.0f);
}

vec3 RigidBody::centerOfMass() const {
    if (customCenter_) return centerOfMass_;
    if (BodyRec* r = live()) {
        const Transform& t = transform();
        // comOffset is held in the body's rotation frame, so it is first made a world point, which
        // the transform then converts to local space.
        vec3 world = t.position() + t.rotation() * gl(r->comOffset);
        return t.inverseTransformPoint(world);
    }
    return vec3(0.0f);
}
void RigidBody::setCenterOfMass(const vec3& c) {
    customCenter_ = true;
    centerOfMass_ = c;
    changed();
}
void RigidBody::resetCenterOfMass() {
    customCenter_ = false;
    changed();
}
vec3 RigidBody::worldCenterOfMass() const {
    if (BodyRec* r = live()) return gl(r->rb->getCenterOfMassPosition());
    return transform().transformPoint(centerOfMass_);
}
vec3 RigidBody::inertiaTensor() const {
    if (BodyRec* r = live()) {
        btVector3 inv = r->rb->getInvInertiaDiagLocal();
        // Bullet stores inverses: 0.5 reads back as 2, while a zero inverse (an axis that cannot
        // turn) is reported as 0 instead of dividing by it.
        auto f = [](btScalar x) { return x > 0 ? float(1 / x) : 0.0f; };
        return vec3(f(inv.x()), f(inv.y()), f(inv.z()));
    }
    return vec3(0.0f);
}

void RigidBody::addForce(const vec3& f, ForceMode mode) {
    BodyRec* r = live();
    // Unlike a velocity, a force given while no live record exists is lost.
    if (!r || isKinematic_ || !std::isfinite(f.x + f.y + f.z)) return;
    btRigidBody& rb = *r->rb;
    // Bullet does not move a sleeping body, so it is woken before the push.
    rb.activate(true);
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(bt(f)); break;
        // Multiplying by the mass cancels Bullet's later division: with mass 4, an acceleration of
        // 3 is applied as force 12.
        case ForceMode::Acceleration: rb.applyCentralForce(bt(f) * (1 / rb.getInvMass())); break;
        // Impulses change the velocity at once, while forces add up until the step.
        case ForceMode::Impulse: rb.applyCentralImpulse(bt(f)); break;
        case ForceMode::VelocityChange: rb.applyCentralImpulse(bt(f) * (1 / rb.getInvMass())); break;
    }
}
void RigidBody::addRelativeForce(const vec3& f, ForceMode mode) { addForce(transform().rotation() * f, mode); }
void RigidBody::addForceAtPosition(const vec3& f, const vec3& p, ForceMode mode) {
    BodyRec* r = live();
    if (!r || isKinematic_ || !std::isfinite(f.x + f.y + f.z)) return;
    btRigidBody& rb = *r->rb;
    rb.activate(true);
    // The lever arm from the centre of mass, which makes an off-centre push turn the body as well.
    btVector3 rel = bt(p) - rb.getCenterOfMassPosition();
    // Only the mass is cancelled by this factor; the spin that results still depends on the
    // inertia.
    btScalar m = 1 / rb.getInvMass();
    switch (mode) {
        case ForceMode::Force: rb.applyForce(bt(f), rel); break;
        case ForceMode::Acceleration: rb.applyForce(bt(f) * m, rel); break;
        case ForceMode::Impulse: rb.applyImpulse(bt(f), rel); break;
        case ForceMode::VelocityChange: rb.applyImpulse(bt(f) * m, rel); break;
    }
}
void RigidBody::addTorque(const vec3& t, ForceMode mode) {
    BodyRec* r = live();
    if (!r || isKinematic_ || !std::isfinite(t.x + t.y + t.z)) return;
    btRigidBody& rb = *r->rb;
    rb.activate(true);
    // Acceleration and velocity change ignore the inertia: scale by the inertia tensor.
    auto scaled = [&](const btVector3& v) { return rb.getInvInertiaTensorWorld().inverse() * v; };
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(bt(t)); break;
        case ForceMode::Acceleration: rb.applyTorque(scaled(bt(t))); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(bt(t)); break;
        case ForceMode::VelocityChange: rb.applyTorqueImpulse(scaled(bt(t))); break;
    }
}
void RigidBody::addRelativeTorque(const vec3& t, ForceMode mode) { addTorque(transform().rotation() * t, mode); }

void RigidBody::movePosition(const vec3& p) {
    transform().setPosition(p);
    // Assigned rather than only set, so a move made while not kinematic clears an earlier mark.
    kinematicMove_ = isKinematic_;
}
void RigidBody::moveRotation(const quat& q) {
    transform().setRotation(q);
    kinematicMove_ = isKinematic_;
}

bool RigidBody::isSleeping() const {
    BodyRec* r = live();
    return r && !isKinematic_ && !r->rb->isActive();
}
void RigidBody::sleep() {
    if (BodyRec* r = live()) {
        if (isKinematic_) return;
        // Speeds are cleared first, otherwise the body would carry on with its old motion when
        // woken.
        r->rb->setLinearVelocity(btVector3(0, 0, 0));
        r->rb->setAngularVelocity(btVector3(0, 0, 0));
        r->rb->setActivationState(ISLAND_SLEEPING);
    }
}
void RigidBody::wakeUp() {
    if (BodyRec* r = live()) r->rb->activate(true);
}

}  // namespace eng
