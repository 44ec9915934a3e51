// The physics world: registration, syncing transforms into Bullet, stepping and writing poses back.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/internal.h"
#include "engine/physics/scaledsolver.h"

namespace eng::physics_detail {


namespace {

// Which collider of an object a contact or a filter sees: a body's compound child, or an own object.
struct Side {
    // Set for an object tagged kBody. At most one of the two pointers is set; both stay null for a
    // null object or an unknown tag, and callers treat that side as belonging to nothing.
    BodyRec* body = nullptr;
    ColliderRec* own = nullptr;
};
// The user index says which record type the user pointer holds, so the cast is right only while
// addBody and placeOwnObject set the two together.
Side sideOf(const btCollisionObject* o) {
    Side s;
    if (!o) return s;
    if (o->getUserIndex() == kBody) s.body = static_cast<BodyRec*>(o->getUserPointer());
    else if (o->getUserIndex() == kColliderObject) s.own = static_cast<ColliderRec*>(o->getUserPointer());
    return s;
}

// Reads the object's present layer, not the copy kept in the record. A solid collider of a body
// counts on the layer of the body's object, whatever its own object's layer; a trigger or static
// collider counts on its own.
int layerOf(const Side& s) {
    if (s.body) return s.body->b->object().layer();
    if (s.own) return s.own->c->object().layer();
    return 0;
}

// The body a side belongs to (an own trigger object belongs to its owner body).
BodyRec* bodyOf(const Side& s) { return s.body ? s.body : (s.own ? s.own->owner : nullptr); }

// A null body, which is how a static collider appears here, counts as not dynamic, the same as a
// kinematic one.
bool dynamicBody(const BodyRec* b) { return b && !b->b->isKinematic(); }

// Index of the compound child a wrapper chain goes through (the wrapper just below the top one).
int childIndexOf(const btCollisionObjectWrapper* w) {
    // A wrapper without a parent is the whole object, not a compound child, hence -1. For a chain
    // body > child 2 > triangle the loop stops at the child and 2 is returned, not the triangle's
    // index.
    if (!w || !w->m_parent) return -1;
    while (w->m_parent && w->m_parent->m_parent) w = w->m_parent;
    return w->m_index;
}

// Climbs to the top wrapper to learn whose object it is, then uses the child index to pick the
// collider. childOut receives the index the event pass will need later, or -1 for an own object.
Collider* colliderOfWrapper(const btCollisionObjectWrapper* w, int* childOut) {
    const btCollisionObjectWrapper* top = w;
    while (top->m_parent) top = top->m_parent;
    Side s = sideOf(top->getCollisionObject());
    if (s.own) {
        *childOut = -1;
        return s.own->c;
    }
    if (s.body) {
        int i = childIndexOf(w);
        *childOut = i;
        if (i >= 0 && i < int(s.body->children.size())) return s.body->children[std::size_t(i)]->c;
        // With a single child there is no doubt which collider was meant, even when the chain gave
        // no usable index.
        if (s.body->children.size() == 1) return s.body->children[0]->c;
    }
    *childOut = -1;
    return nullptr;
}

// Contact values from the pair's materials, every time Bullet adds or refreshes a contact point. Static
// friction holds while the surfaces do not slide past each other; dynamic friction once they do.
bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                  int, int) {
    int i0 = -1, i1 = -1;
    Collider* c0 = colliderOfWrapper(w0, &i0);
    Collider* c1 = colliderOfWrapper(w1, &i1);
    // Kept for the event pass: which compound children touched.
    cp.m_partId0 = i0;
    cp.m_partId1 = i1;
    // Without a collider on both sides there are no materials to combine, so the values Bullet put
    // in the point stay.
    if (!c0 || !c1) return true;
    const PhysicMaterial& m0 = c0->effectiveMaterial();
    const PhysicMaterial& m1 = c1->effectiveMaterial();
    // Velocity of the object's material at a world point, spin included. A plain collision object
    // (static collider or trigger) is no rigid body and counts as standing still.
    auto velAt = [](const btCollisionObject* o, const btVector3& p) {
        const btRigidBody* rb = btRigidBody::upcast(o);
        return rb ? rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition()) : btVector3(0, 0, 0);
    };
    const btCollisionObject* o0 = w0->getCollisionObject();
    const btCollisionObject* o1 = w1->getCollisionObject();
    btVector3 rel = velAt(o0, cp.getPositionWorldOnA()) - velAt(o1, cp.getPositionWorldOnB());
    // Takes the normal part out of the relative velocity. With rel = (3, -1, 0) and normal (0, 1,
    // 0) the dot product is -1 and (3, 0, 0) remains: faster than 0.01, so the dynamic
    // coefficients are used. The threshold is squared to match length2.
    btVector3 tangential = rel - cp.m_normalWorldOnB * rel.dot(cp.m_normalWorldOnB);
    bool sliding = tangential.length2() > 0.01f * 0.01f;
    float f0 = sliding ? m0.dynamicFriction : m0.staticFriction;
    float f1 = sliding ? m1.dynamicFriction : m1.staticFriction;
    // Friction has a floor of 0 but no upper bound, while restitution is held to 0..1 so that a
    // contact cannot ask for more speed than came in.
    cp.m_combinedFriction = std::max(0.0f, combinePhysicValues(f0, m0.frictionCombine, f1, m1.frictionCombine));
    cp.m_combinedRestitution =
        std::clamp(combinePhysicValues(m0.bounciness, m0.bounceCombine, m1.bounciness, m1.bounceCombine), 0.0f, 1.0f);
    return true;
}

struct Filter : btOverlapFilterCallback {
    Impl* impl;
    explicit Filter(Impl* i) : impl(i) {}
    // Called when two bounds begin to overlap, and the answer is kept with Bullet's pair. A later
    // change of layer or layer mask therefore has no effect on an existing pair until refilter
    // takes the object out and adds it again.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        Side s0 = sideOf(o0), s1 = sideOf(o1);
        if (!s0.body && !s0.own) return false;
        if (!s1.body && !s1.own) return false;
        BodyRec* b0 = bodyOf(s0);
        BodyRec* b1 = bodyOf(s1);
        if (b0 && b0 == b1) return false;  // a body's own triggers and solids
        int l0 = layerOf(s0), l1 = layerOf(s1);
        // One lookup is enough because ignoreLayerCollision writes both directions. Layers index
        // the array and shift a 32-bit mask, so they must lie in 0..31.
        if (!(impl->layerMasks[l0] & (1u << l1))) return false;
        bool trigger = (s0.own && s0.own->c->isTrigger()) || (s1.own && s1.own->c->isTrigger());
        // Decided before the dynamic test below, so a trigger also notices kinematic bodies. A
        // trigger owned by a body brings that body with it through bodyOf and so meets static
        // colliders too.
        if (trigger) return b0 || b1;                 // a trigger needs a body on one side
        if (!dynamicBody(b0) && !dynamicBody(b1)) return false;  // nothing would move
        // Honours the pairs excluded on the objects themselves, such as two bodies whose joint was
        // added with collision between them disabled.
        return o0->checkCollideWithOverride(o1) && o1->checkCollideWithOverride(o0);
    }
};

// A collider of a body is one child of the body's compound, and Bullet looks for a child's contacts only
// while the child's bounds overlap the other collider's. Spheres, capsules and boxes have bounds that are
// exactly their surface, so a wheel rolling on the ground (its bounds touching the ground's) lost its
// contact for a step whenever it rose a hair and fell into the ground: a kick to one side of the car.
// Their bounds reach a millimetre further, so such a contact is kept; no further, or a falling body would
// meet its contact before it arrives and bounce short.
const float kReach = 0.001f;
template <class S>
struct Reach final : S {
    using S::S;
    // Only the bounds grow; the surface and the shape type stay those of S, so Bullet picks the
    // same collision algorithm and the casts in volumeOf still hold.
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override {
        S::getAabb(t, lo, hi);
        const btVector3 d(kReach, kReach, kReach);
        lo -= d;
        hi += d;
    }
};
// Makes a shape of type S, with the widened bounds when reaching is set. buildShape sets it for
// the solid colliders of a body, the ones that become compound children.
template <class S, class... A>
std::unique_ptr<btCollisionShape> primitive(bool reaching, A&&... a) {
    if (reaching) return std::make_unique<Reach<S>>(std::forward<A>(a)...);
    return std::make_unique<S>(std::forward<A>(a)...);
}

// A pose Bullet can take: a non-finite one would poison the broadphase tree.
bool finitePose(const vec3& p, const quat& q) {
    // The cap of 1e18 also keeps squared coordinates (1e36) inside the range of a float, which
    // ends near 3.4e38; a finite but larger position would overflow in distance sums.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) && std::isfinite(q.y) &&
           std::isfinite(q.z) && std::isfinite(q.w) && std::abs(p.x) < 1e18f && std::abs(p.y) < 1e18f &&
           std::abs(p.z) < 1e18f;
}

void warnPose(const Object& o) {
    Log::warning("physics: " + o.name() + " has a non-finite or far-away pose; its physics keeps the last good pose");
}

// Contact points this close count as touching for events (as a contact offset does): a resting body
// hovers a hair above what holds it between steps and must not leave and re-enter.
const float kTouchDistance = 0.01f;

// Objects go in with one common group and a full mask, so Bullet's own groups separate nothing;
// layers are judged in Filter.
const int kGroup = btBroadphaseProxy::DefaultFilter;
const int kMask = btBroadphaseProxy::AllFilter;

// The results serve as weights in rebuildBody, which shares out the mass and places the centre of
// mass by them, so their ratios matter more than their absolute size. A missing shape weighs 0.
float volumeOf(const btCollisionShape* s) {
    if (!s) return 0;
    switch (s->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            // The extents with margin are the outer size of the box: half extents of 0.5 give 8 *
            // 0.125 = 1.
            btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
            return float(8 * h.x() * h.y() * h.z());
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            float r = float(static_cast<const btSphereShape*>(s)->getRadius());
            return 4.18879f * r * r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(s);
            // Twice the half height is the cylinder part alone; the two caps together add one
            // sphere. Radius 0.5 and cylinder 1 give 3.1416 * 0.25 * (1 + 0.6667), about 1.31.
            float r = float(c->getRadius()), h = float(2 * c->getHalfHeight());
            return 3.14159265f * r * r * (h + 4.0f / 3.0f * r);
        }
        default: {
            // Other shapes, such as triangle meshes, are weighed by the box around them in their
            // own frame, which is at least as large as the shape.
            btVector3 lo, hi;
            s->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 d = hi - lo;
            return float(std::max<btScalar>(d.x() * d.y() * d.z(), 0));
        }
    }
}

}  // namespace

// The configuration and the filter must exist before makeWorld, which hands both to the Bullet
// objects it creates. They are kept when the world is made again.
Impl::Impl(PhysicsWorld& p) : pw(p) {
    for (auto& m : layerMasks) m = kAllLayers;
    config = std::make_unique<btDefaultCollisionConfiguration>();
    filter = std::make_unique<Filter>(this);
    // This callback is one global for the process, shared by every Impl. contactAdded works with
    // that because it finds its records through the colliding objects and keeps no state of its
    // own.
    gContactAddedCallback = &contactAdded;
    int iterations = 10;
    makeWorld(iterations);
}

// Builds an empty Bullet world. Whoever calls it must have taken bodies, collision objects and
// constraints out of the old one first, since their broadphase proxies and solver links end with
// it. The iteration count comes by value, so it is read before the old world goes.
void Impl::makeWorld(int iterations) {
    // The world refers to the solver, broadphase and dispatcher, so it is released first.
    dyn.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    // The algorithm table belongs to the dispatcher, so every new dispatcher needs GImpact
    // registered again; without it the moving concave meshes from buildShape would have no
    // collisions.
    btGImpactCollisionAlgorithm::registerAlgorithm(dispatcher.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<ScaledSolver>();
    dyn = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    // Gravity is taken from the PhysicsWorld, so a value set earlier survives a new Bullet world.
    dyn->setGravity(bt(pw.gravity_));
    dyn->getPairCache()->setOverlapFilterCallback(filter.get());
    dyn->getSolverInfo().m_numIterations = iterations;
    // Penetration is always pushed out apart from the velocities (split impulse). Bullet's default mixes
    // shallow penetration into the contact velocity, which makes dropped bodies bounce higher than their
    // bounciness says (and bounce at 0) at small steps.
    dyn->getSolverInfo().m_splitImpulse = 1;
    // The threshold is compared with the contact distance, which is negative in penetration;
    // contacts above it go the mixed way. At 1 every penetrating contact is below it and takes the
    // split path.
    dyn->getSolverInfo().m_splitImpulsePenetrationThreshold = 1;
    // Nothing has been added yet. The flag lets freshWorldIfEmpty tell an untouched world from one
    // that objects have passed through.
    used = false;
}

// Empties the Bullet world, replaces it and marks the records so that the next sync fills it in
// list order. Rigid bodies survive with their velocities. The pairs of the last step are kept too,
// so colliders that still touch after the change get a stay, not a second enter.
void Impl::freshWorld() {
    // Constraints keep solver state of their own: each is made again on its frames (its zero angle kept).
    for (auto& j : joints)
        if (j->c) {
            // Constraints leave before the bodies they refer to. dropConstraint is not used here
            // because it clears a and b, which sync needs to put the joint back on its stored
            // frames.
            dyn->removeConstraint(j->c.get());
            j->c.reset();
        }
    for (auto& b : bodies) {
        if (b->inWorld) dyn->removeRigidBody(b->rb.get());
        b->inWorld = false;
        // A dirty body is rebuilt and added again by rebuildBody, in the depth order of the list.
        b->dirty = true;
    }
    for (auto& c : colliders) {
        if (c->objInWorld) dyn->removeCollisionObject(c->obj.get());
        c->objInWorld = false;
        c->placeDirty = true;
    }
    // The solver iterations live in the Bullet world alone, so they are carried over by hand.
    makeWorld(dyn->getSolverInfo().m_numIterations);
    // makeWorld has just cleared this flag, yet the records are about to return. rejoin tells sync
    // to restore joints that have bodies but no constraint, and structureDirty makes it run its
    // full pass even if no transform was written.
    used = true;
    rejoin = true;
    structureDirty = true;
}

// Called before something is added: once everything has left a used world, the next arrival starts
// in a new one and inherits no pair caches or ordering from what came before.
void Impl::freshWorldIfEmpty() {
    if (used && bodies.empty() && colliders.empty() && joints.empty()) makeWorld(dyn->getSolverInfo().m_numIterations);
}

// Works on the records alone and touches no component. Constraints go first, because removing one
// also updates the two bodies it links.
Impl::~Impl() {
    for (auto& j : joints)
        if (j->c) dyn->removeConstraint(j->c.get());
    for (auto& b : bodies)
        if (b->inWorld) dyn->removeRigidBody(b->rb.get());
    for (auto& c : colliders)
        if (c->objInWorld) dyn->removeCollisionObject(c->obj.get());
}

// A fingerprint of the transform writes from t's object up to, but not including, stop, or to the
// root when stop is null. It is 0 when t itself is stop, so a collider on its body's own object
// never looks moved by the body's motion.
std::uint64_t Impl::chainWrites(const Transform& t, const Transform* stop) {
    std::uint64_t sum = 0;
    for (Object* o = &t.object(); o; o = o->parent()) {
        // Write counts of 2 (child) and 3 (parent) give 3 * 1000003 + 4 = 3000013, while 3 and 2
        // give 4 * 1000003 + 3 = 4000015. Unsigned overflow just wraps, which is fine for a value
        // compared for equality.
        if (&o->transform() == stop) break;
        // Weighted by depth so a write moving from one level to another still changes the sum.
        sum = sum * 1000003ull + o->transform().writes() + 1;
    }
    return sum;
}

// Searches from the collider's own object upward, so the nearest registered body wins. Bodies
// without a record or being destroyed are passed over, and null means the collider is static.
BodyRec* Impl::findOwner(Collider& c) const {
    for (Object* o = &c.object(); o; o = o->parent())
        for (Component* k : o->components())
            if (auto* rb = dynamic_cast<RigidBody*>(k))
                if (rb->rec_ && !rb->destroying()) return rb->rec_;
    return nullptr;
}

// --- Registration --------------------------------------------------------------------------------

void Impl::addBody(RigidBody& b) {
    // A second registration is ignored, so there is one record per body.
    if (b.rec_) return;
    freshWorldIfEmpty();
    used = true;
    auto br = std::make_unique<BodyRec>();
    br->b = &b;
    br->ms = std::make_unique<btDefaultMotionState>();
    // Mass 1 and the empty shape are placeholders. The body is not in the world yet: sync calls
    // rebuildBody, which sets mass, inertia, shape and pose and then adds it.
    btRigidBody::btRigidBodyConstructionInfo info(1, br->ms.get(), &emptyShape);
    br->rb = std::make_unique<btRigidBody>(info);
    br->rb->setUserIndex(kBody);
    // The record lives on the heap, so this pointer stays valid while the bodies vector moves its
    // entries about.
    br->rb->setUserPointer(br.get());
    // Keeps Bullet from giving the body the world's gravity when it is added; gravity is set per
    // body according to its useGravity.
    br->rb->setFlags(br->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Asks Bullet to call contactAdded for this body's contact points; without the flag the
    // materials would not be applied.
    br->rb->setCollisionFlags(br->rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Bullet's default (0.8 m/s) would freeze slowly sliding parts; sleep only when nearly still.
    br->rb->setSleepingThresholds(0.1f, 0.1f);
    int depth = 0;
    for (Object* o = b.object().parent(); o; o = o->parent()) ++depth;
    br->depth = depth;
    b.rec_ = br.get();
    // Parents write back before children: the list stays ordered by depth, bodies of one depth in the
    // order they came (inserted in place, not sorted again for every body a load adds).
    // A body no shallower than the last goes at the end: a load adds its bodies in that order, and the
    // search read a record of every part of the list.
    if (bodies.empty() || bodies.back()->depth <= depth) {
        bodies.push_back(std::move(br));
    } else {
        // With depths 0, 1, 1, 2 a new body of depth 1 goes in front of the 2, after the others of
        // its own depth.
        auto at = std::upper_bound(bodies.begin(), bodies.end(), depth, [](int d, auto& x) { return d < x->depth; });
        bodies.insert(at, std::move(br));
    }
    structureDirty = true;
}

// Cuts every link to the record before it is freed: the constraints, the colliders' owner
// pointers, the Bullet world and the component's rec_.
void Impl::removeBody(RigidBody& b) {
    BodyRec* br = b.rec_;
    if (!br) return;
    for (auto& j : joints)
        if (j->a == br || j->b == br) {
            dropConstraint(*j);
            // Left dirty, the joint is tried again by configureJoint at each sync and stays
            // without a constraint until its bodies are there.
            j->dirty = true;
        }
    for (auto& c : colliders)
        if (c->owner == br) {
            // detach needs the owner to take the collider off its lists, so the pointer is cleared
            // afterwards. The next sync searches for a new owner.
            detach(*c);
            c->owner = nullptr;
        }
    if (br->inWorld) dyn->removeRigidBody(br->rb.get());
    b.rec_ = nullptr;
    std::erase_if(bodies, [&](auto& x) { return x.get() == br; });
    structureDirty = true;
}

// Registration makes no shape; structureDirty has the next sync find the owner, read the scale and
// place the collider.
void Impl::addCollider(Collider& c) {
    if (c.rec_) return;
    freshWorldIfEmpty();
    used = true;
    auto cr = std::make_unique<ColliderRec>();
    cr->c = &c;
    c.rec_ = cr.get();
    colliders.push_back(std::move(cr));
    structureDirty = true;
}

// Takes a collider out of its body's lists or out of the world, but leaves cr.owner for the caller
// to change. The shape and the collision object are kept for another placement.
void Impl::detach(ColliderRec& cr) {
    // Bodies resting on a static collider may be asleep, so the place it leaves is noted while its
    // object still has the pose.
    if (cr.objInWorld && !cr.owner) noteWake(*cr.obj);
    if (cr.objInWorld) {
        dyn->removeCollisionObject(cr.obj.get());
        cr.objInWorld = false;
    }
    if (cr.owner) {
        std::erase(cr.owner->children, &cr);
        // The compound still holds the collider's shape, so the owner has to be rebuilt without
        // it.
        std::erase(cr.owner->triggers, &cr);
        cr.owner->dirty = true;
    }
    cr.placeDirty = true;
}

Collision collisionOf(const PairState& p, bool forA);

void Impl::removeCollider(Collider& c, bool sendExits) {
    ColliderRec* cr = c.rec_;
    if (!cr) return;
    // Pairs this collider was in end now: both sides hear the exit, of a trigger or of a collision.
    std::vector<PairState> ended;
    // The pairs are copied out as they are erased, because the handlers below may themselves
    // change the map.
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.a == &c || it->second.b == &c) {
            ended.push_back(it->second);
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    detach(*cr);
    if (cr->owner) cr->owner->dirty = true;
    // The record is fully gone before a handler runs. One that removes the same collider again
    // finds no rec_ and returns at once.
    c.rec_ = nullptr;
    std::erase_if(colliders, [&](auto& x) { return x.get() == cr; });
    structureDirty = true;
    // componentDestroyed passes false: during destruction the pairs are dropped without calling
    // handlers.
    if (!sendExits) return;
    for (auto& p : ended) {
        if (p.trigger) {
            sendTrigger(2, *p.a, *p.b);
            sendTrigger(2, *p.b, *p.a);
        } else {
            sendCollision(2, *p.a, collisionOf(p, true));
            sendCollision(2, *p.b, collisionOf(p, false));
        }
    }
}

// Makes the record only. The constraint is built in sync, once the bodies it needs are in the
// world.
void Impl::addJoint(Joint& j) {
    if (j.rec_) return;
    freshWorldIfEmpty();
    used = true;
    auto jr = std::make_unique<JointRec>();
    jr->j = &j;
    j.rec_ = jr.get();
    joints.push_back(std::move(jr));
    structureDirty = true;
}

void Impl::dropConstraint(JointRec& jr) {
    if (jr.c) {
        dyn->removeConstraint(jr.c.get());
        jr.c.reset();
    }
    // Cleared together with the constraint, since removeBody frees the body record straight after;
    // the rejoin step in sync also skips a joint whose a is null.
    jr.a = jr.b = nullptr;
}

void Impl::removeJoint(Joint& j) {
    JointRec* jr = j.rec_;
    if (!jr) return;
    dropConstraint(*jr);
    j.rec_ = nullptr;
    std::erase_if(joints, [&](auto& x) { return x.get() == jr; });
}

// --- Shapes and bodies ---------------------------------------------------------------------------

void Impl::buildShape(ColliderRec& cr) {
    // The shape goes first because it points into the index and vertex arrays cleared after it. An
    // early return below leaves the shape null, and sync and placeOwnObject then keep the collider
    // out of the world.
    cr.shape.reset();
    cr.meshArray.reset();
    cr.meshVerts.clear();
    cr.meshIdx.clear();
    cr.meshTriangle.clear();
    cr.mesh.reset();
    cr.concave = false;
    // Primitives use the absolute scale, as a mirrored box or sphere is the same shape. Meshes
    // further down use the signed scale and really are mirrored.
    vec3 s = glm::abs(cr.scale);
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) return;
    const bool reaching = cr.owner && !cr.c->isTrigger();
    if (auto* box = dynamic_cast<BoxCollider*>(cr.c)) {
        vec3 sz = box->size();
        if (!std::isfinite(sz.x) || !std::isfinite(sz.y) || !std::isfinite(sz.z)) return;
        // Half extents: size (2, 1, 1) at scale (1, -2, 1) gives (1, 1, 0.5).
        vec3 h = glm::abs(box->size()) * s * 0.5f;
        // The box keeps its outer size: btBoxShape shrinks its core by the margin it was made with.
        auto shape = primitive<btBoxShape>(reaching, bt(h));
        // The margin is a fifth of the thinnest half extent, at most 0.04: a half extent of 0.05
        // gets 0.01. The floor of 1e-4 keeps it above zero for a flat box.
        float minHalf = std::max(1e-4f, std::min({h.x, h.y, h.z}));
        shape->setMargin(std::min(0.04f, 0.2f * minHalf));
        cr.shape = std::move(shape);
    } else if (auto* sph = dynamic_cast<SphereCollider*>(cr.c)) {
        if (!std::isfinite(sph->radius())) return;
        // A sphere cannot be stretched, so the largest scale axis counts: radius 0.5 at scale (1,
        // 3, 2) becomes 1.5.
        float r = std::abs(sph->radius()) * std::max({s.x, s.y, s.z});
        cr.shape = primitive<btSphereShape>(reaching, std::max(r, 1e-4f));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(cr.c)) {
        if (!std::isfinite(cap->radius()) || !std::isfinite(cap->height())) return;
        // The direction also indexes the scale below, so it must be 0, 1 or 2 (x, y, z). The
        // radius takes the larger scale of the two axes across it, the height the scale along it.
        int d = cap->direction();
        float rs = d == 0 ? std::max(s.y, s.z) : d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = std::max(1e-4f, std::abs(cap->radius()) * rs);
        float h = std::abs(cap->height()) * s[d];
        // The collider's height includes the caps, while Bullet wants the cylinder between them.
        // Radius 0.5 and height 2 along y at scale (1, 2, 1) give r 0.5, h 4 and cylinder 3. A
        // height below twice the radius gives 0, which is a sphere.
        float cyl = std::max(0.0f, h - 2 * r);
        if (d == 0) cr.shape = primitive<btCapsuleShapeX>(reaching, r, cyl);
        else if (d == 2) cr.shape = primitive<btCapsuleShapeZ>(reaching, r, cyl);
        else cr.shape = primitive<btCapsuleShape>(reaching, r, cyl);
    } else if (auto* mc = dynamic_cast<MeshCollider*>(cr.c)) {
        auto mesh = mc->sharedMesh();
        if (!mesh) return;
        cr.mesh = mesh;
        const auto& v = mesh->vertices;
        const auto& ix = mesh->indices;
        cr.meshVerts.reserve(v.size() * 3);
        bool finite = true;
        for (const vec3& p : v) {
            // The scale is baked into the vertices because the child and object transforms carry
            // none; sync rebuilds the shape when the scale changes.
            vec3 q = p * cr.scale;
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) finite = false;
            cr.meshVerts.push_back(q.x);
            cr.meshVerts.push_back(q.y);
            cr.meshVerts.push_back(q.z);
        }
        if (!finite) {
            Log::warning("mesh collider: the mesh has non-finite vertices; the collider is left empty");
            cr.meshVerts.clear();
            return;
        }
        std::size_t dropped = 0;
        // An incomplete triangle at the end is ignored: 7 indices give two triangles.
        for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
            if (ix[t] >= v.size() || ix[t + 1] >= v.size() || ix[t + 2] >= v.size()) {
                ++dropped;
                continue;
            }
            cr.meshIdx.push_back(int(ix[t]));
            cr.meshIdx.push_back(int(ix[t + 1]));
            cr.meshIdx.push_back(int(ix[t + 2]));
            // Maps a kept triangle to its place in the source mesh. If the second of three is
            // dropped, the list reads 0, 2.
            cr.meshTriangle.push_back(int(t / 3));
        }
        if (dropped) Log::warning("mesh collider: triangles with indices past the vertex count were dropped");
        if (mc->convex()) {
            if (v.empty()) return;
            auto hull = std::make_unique<btConvexHullShape>();
            // The hull takes in every vertex, whether a triangle uses it or not. Passing false
            // puts off the bounds until recalcLocalAabb, instead of recomputing them for each
            // point.
            for (std::size_t i = 0; i < v.size(); ++i)
                hull->addPoint(btVector3(cr.meshVerts[3 * i], cr.meshVerts[3 * i + 1], cr.meshVerts[3 * i + 2]), false);
            hull->recalcLocalAabb();
            hull->optimizeConvexHull();
            // The margin of a hull lies outside its points, so a small one keeps the collider
            // close to the mesh.
            hull->setMargin(0.001f);
            cr.shape = std::move(hull);
            return;
        }
        if (cr.meshIdx.empty()) return;
        cr.concave = true;
        // This array copies nothing: it points into meshIdx and meshVerts, which must stay
        // unchanged in size and place as long as the shape is in use.
        cr.meshArray = std::make_unique<btTriangleIndexVertexArray>(
            int(cr.meshIdx.size() / 3), cr.meshIdx.data(), int(3 * sizeof(int)), int(v.size()), cr.meshVerts.data(),
            int(3 * sizeof(btScalar)));
        if (cr.owner && !cr.c->isTrigger()) {
            // A moving concave shape: Bullet's static triangle tree cannot move, GImpact can.
            auto g = std::make_unique<btGImpactMeshShape>(cr.meshArray.get());
            g->setMargin(0.005f);
            g->updateBound();
            cr.shape = std::move(g);
        } else {
            auto m = std::make_unique<btBvhTriangleMeshShape>(cr.meshArray.get(), true);
            m->setMargin(0.005f);
            cr.shape = std::move(m);
        }
    }
    cr.volume = volumeOf(cr.shape.get());
}

// Collider frame (centre and rotation) relative to the body object's frame (origin, rotation; no scale).
static btTransform relativeToObject(const Collider& c, const vec3& pos, const quat& rot) {
    // transformPoint applies the scales of the whole chain to the centre, so the result is a plain
    // offset in world units. For an unrotated body at (1, 0, 0) and a centre at (1, 2, 0) it is
    // (0, 2, 0).
    const Transform& t = c.transform();
    vec3 pc = t.transformPoint(c.center());
    quat inv = glm::inverse(rot);
    return btTransform(bt(glm::normalize(inv * t.rotation())), bt(inv * (pc - pos)));
}

void Impl::rebuildBody(BodyRec& br) {
    RigidBody& b = *br.b;
    btRigidBody& rb = *br.rb;
    // Out of the world first: Bullet sorts a body as static or moving when it is added, and shape,
    // mass and flags all change below. The body goes back in at the end.
    if (br.inWorld) {
        dyn->removeRigidBody(&rb);
        br.inWorld = false;
    }
    Transform& t = b.transform();
    vec3 pos = t.position();
    quat rot = glm::normalize(t.rotation());
    if (!finitePose(pos, rot)) {
        // Stays out of the world until its transform is sound again.
        warnPose(b.object());
        // Staying dirty makes a later sync pass try again. Meanwhile inWorld is false, so the
        // joints of this body wait as well.
        br.dirty = true;
        br.chain = chainWrites(t, nullptr);
        return;
    }

    std::vector<btTransform> local;
    local.reserve(br.children.size());
    btVector3 com(0, 0, 0);
    float totalVol = 0;
    for (ColliderRec* cr : br.children) {
        local.push_back(relativeToObject(*cr->c, pos, rot));
        totalVol += cr->volume;
    }
    if (b.customCenter_) {
        // A custom centre is given in local space, so it goes through the scaled transform to
        // world space and back into the unscaled body frame.
        com = bt(glm::inverse(rot) * (t.transformPoint(b.centerOfMass_) - pos));
    } else if (!br.children.empty()) {
        for (std::size_t i = 0; i < local.size(); ++i) {
            // Average of the collider centres weighted by volume: volumes 1 and 3 at x = 0 and x =
            // 4 put the centre at 3. Without any volume the colliders count equally.
            float w = totalVol > 0 ? br.children[i]->volume / totalVol : 1.0f / float(local.size());
            com += local[i].getOrigin() * w;
        }
    }
    btVector3 oldCom = br.comOffset;
    // Bullet's body origin is the centre of mass, not the object's origin. This offset turns one
    // into the other here, in sync's teleport and in writeBack.
    br.comOffset = com;

    // Bullet reads a mass of 0 as immovable, so a dynamic body keeps a tiny one at least.
    float mass = std::max(b.mass_, 1e-7f);
    btVector3 inertia(0, 0, 0);
    br.compound = std::make_unique<btCompoundShape>(false, int(br.children.size()));
    for (std::size_t i = 0; i < br.children.size(); ++i) {
        btTransform ct = local[i];
        ct.setOrigin(ct.getOrigin() - com);
        br.children[i]->rel = ct;
        br.compound->addChildShape(ct, br.children[i]->shape.get());
        // Inertia: each child's own (its share of the mass by volume), moved to the centre of mass.
        float mi = totalVol > 0 ? mass * br.children[i]->volume / totalVol : mass / float(br.children.size());
        btVector3 li;
        br.children[i]->shape->calculateLocalInertia(mi, li);
        btMatrix3x3 R = ct.getBasis();
        // Turns the child's principal inertia into the body's axes. The diagonal terms then get
        // the parallel axis part: mi = 2 at d = (0, 3, 0) adds 2 * 9 = 18 about x and z, and
        // nothing about y.
        btMatrix3x3 I = R.scaled(li) * R.transpose();
        btVector3 d = ct.getOrigin();
        btScalar d2 = d.length2();
        inertia += btVector3(I[0][0] + mi * (d2 - d.x() * d.x()), I[1][1] + mi * (d2 - d.y() * d.y()),
                             I[2][2] + mi * (d2 - d.z() * d.z()));
    }
    // Triggers add neither mass nor inertia, but need their pose relative to the centre of mass to
    // be carried along.
    for (ColliderRec* cr : br.triggers) {
        btTransform ct = relativeToObject(*cr->c, pos, rot);
        ct.setOrigin(ct.getOrigin() - com);
        cr->rel = ct;
    }
    if (br.children.empty()) {
        rb.setCollisionShape(&emptyShape);
        // A body without solid colliders gets a small inertia from its mass, 0.2 about each axis
        // for mass 2; Bullet would read zero inertia as a body that cannot turn.
        inertia = btVector3(1, 1, 1) * (0.1f * mass);
    } else {
        rb.setCollisionShape(br.compound.get());
    }
    // Taken before setMassProps, which sets the static flag itself for mass 0, and written back
    // after it, so a kinematic body ends up kinematic and not static.
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.isKinematic_) {
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setActivationState(DISABLE_DEACTIVATION);
    } else {
        rb.setMassProps(mass, inertia);
        rb.setCollisionFlags(flags);
        // An ordinary state change does not leave DISABLE_DEACTIVATION, so a body that was
        // kinematic has to be forced out of it before it can sleep again.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    rb.updateInertiaTensor();
    btTransform wt(bt(rot), bt(pos) + btMatrix3x3(bt(rot)) * com);
    rb.setWorldTransform(wt);
    // The interpolation pose is where Bullet measures a kinematic body's motion from; set to the
    // same pose, the rebuild counts as no movement.
    rb.setInterpolationWorldTransform(wt);
    br.ms->setWorldTransform(wt);
    rb.setGravity(b.useGravity_ && !b.isKinematic_ ? bt(pw.gravity_) : btVector3(0, 0, 0));
    // Bullet multiplies the velocity by (1 - damping)^dt, so this damping makes it decay as
    // e^(-drag * dt). Drag 1 gives 0.632, and one second leaves 0.368 of the speed. A negative
    // drag counts as 0.
    rb.setDamping(std::clamp(1.0f - std::exp(-std::max(b.drag_, 0.0f)), 0.0f, 1.0f),
                  std::clamp(1.0f - std::exp(-std::max(b.angularDrag_, 0.0f)), 0.0f, 1.0f));
    std::int32_t c = b.constraints_;
    rb.setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    rb.setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
    // Zero means nothing is pending, and the velocity the body already has is kept through the
    // rebuild. Pending values are cleared once used, so a later rebuild does not apply them again.
    if (b.pendingVelocity_ != vec3(0.0f) || b.pendingAngular_ != vec3(0.0f)) {
        rb.setLinearVelocity(bt(b.pendingVelocity_));
        rb.setAngularVelocity(bt(b.pendingAngular_));
        b.pendingVelocity_ = b.pendingAngular_ = vec3(0.0f);
    }
    dyn->addRigidBody(&rb, kGroup, kMask);
    br.layer = b.object().layer();
    br.inWorld = true;
    br.dirty = false;
    br.chain = chainWrites(t, nullptr);
    // Joint frames are stored relative to the centre of mass, so when that moves they no longer
    // fit. Those joints are configured anew from the current pose.
    if (oldCom != com)
        for (auto& j : joints)
            if (j->a == &br || j->b == &br) j->dirty = true;
    // Needs the new world transform and the rel set above.
    for (ColliderRec* cr : br.triggers) placeOwnObject(*cr);
}

// A collider with an owner follows the body's simulated pose; a static one uses its collision
// object, or its transform while it has none.
btTransform Impl::worldOf(const ColliderRec& cr) const {
    if (cr.owner) return cr.owner->rb->getWorldTransform() * cr.rel;
    if (cr.obj) return cr.obj->getWorldTransform();
    const Transform& t = cr.c->transform();
    return btTransform(bt(glm::normalize(t.rotation())), bt(t.transformPoint(cr.c->center())));
}

// Static colliders and triggers: a collision object of their own.
void Impl::placeOwnObject(ColliderRec& cr) {
    // A solid collider of a body lives in the compound, so it gets no object of its own.
    bool needObj = cr.shape && (!cr.owner || cr.c->isTrigger());
    if (!needObj) {
        if (cr.objInWorld) {
            dyn->removeCollisionObject(cr.obj.get());
            cr.objInWorld = false;
        }
        return;
    }
    if (!cr.obj) {
        cr.obj = std::make_unique<btCollisionObject>();
        cr.obj->setUserIndex(kColliderObject);
        cr.obj->setUserPointer(&cr);
    }
    btTransform wt;
    if (cr.owner) {
        wt = cr.owner->rb->getWorldTransform() * cr.rel;
    } else {
        const Transform& t = cr.c->transform();
        vec3 p = t.transformPoint(cr.c->center());
        quat q = glm::normalize(t.rotation());
        // With a bad pose the object stays as it is: where it last was, or out of the world if it
        // was never placed.
        if (!finitePose(p, q)) {
            warnPose(cr.c->object());
            return;
        }
        wt = btTransform(bt(q), bt(p));
    }
    // The object leaves the world before its shape is exchanged, so Bullet keeps no pair or proxy
    // made for the old shape.
    if (cr.obj->getCollisionShape() != cr.shape.get()) {
        if (cr.objInWorld) {
            dyn->removeCollisionObject(cr.obj.get());
            cr.objInWorld = false;
        }
        cr.obj->setCollisionShape(cr.shape.get());
    }
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (cr.c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger on a body moves with it and is therefore kinematic. Keeping it awake lets it go on
    // finding overlaps with sleeping bodies, as Bullet skips pairs in which neither side is
    // active.
    flags |= cr.owner ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    cr.obj->setCollisionFlags(flags);
    if (cr.owner) cr.obj->setActivationState(DISABLE_DEACTIVATION);
    if (cr.objInWorld && !cr.owner) noteWake(*cr.obj);  // where it was
    cr.obj->setWorldTransform(wt);
    cr.obj->setInterpolationWorldTransform(wt);
    if (!cr.objInWorld) {
        dyn->addCollisionObject(cr.obj.get(), kGroup, kMask);
        cr.layer = cr.c->object().layer();
        cr.objInWorld = true;
    } else {
        // Refreshes the bounds at once, so the broadphase matches the new pose before the next
        // step.
        dyn->updateSingleAabb(cr.obj.get());
    }
    // The new place wakes sleepers too, since the collider may have been moved into them.
    if (!cr.owner) noteWake(*cr.obj);
}

// Collects a world box, 0.1 larger on every side, so that a body resting just off the surface is
// still met. sync wakes the sleepers inside and empties the list.
void Impl::noteWake(const btCollisionObject& o) {
    if (!o.getCollisionShape()) return;
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    btVector3 pad(0.1f, 0.1f, 0.1f);
    wakeBoxes.push_back({lo - pad, hi + pad});
}

// Brings Bullet up to date with the scene: colliders first, as they mark their bodies dirty, then
// bodies, then sleepers near something that moved, and joints last, since they need bodies in the
// world. The collider and body pass is skipped while no transform was written and nothing was
// added or removed.
void Impl::sync() {
    std::uint64_t writes = pw.world_.transformWrites();
    if (structureDirty || writes != seenWrites) {
        for (auto& up : colliders) {
            ColliderRec& cr = *up;
            BodyRec* owner = findOwner(*cr.c);
            if (owner != cr.owner) {
                // Must run while cr.owner is still the old body, whose lists it has to leave.
                detach(cr);
                cr.owner = owner;
                cr.shapeDirty = true;  // concave shapes differ for static and moving colliders
            }
            bool listed = owner && (std::find(owner->children.begin(), owner->children.end(), &cr) != owner->children.end() ||
                                    std::find(owner->triggers.begin(), owner->triggers.end(), &cr) != owner->triggers.end());
            // A collider with a shape that stands in neither list of its owner is put back into
            // one.
            if (owner && cr.shape && !listed) cr.placeDirty = true;
            vec3 s = cr.c->transform().lossyScale();
            if (s != cr.scale) {
                cr.scale = s;
                cr.shapeDirty = true;
            }
            // Counted only up to the owner, so a moving body does not make its colliders look
            // moved within it.
            std::uint64_t ch = chainWrites(cr.c->transform(), owner ? &owner->b->transform() : nullptr);
            if (ch != cr.chain) {
                cr.chain = ch;
                cr.placeDirty = true;
            }
            // The collider leaves its body's lists and the world before buildShape frees the old
            // shape. Marking the owner dirty ensures that the compound, which holds a plain
            // pointer to it, is rebuilt below.
            if (cr.shapeDirty) {
                if (owner) {
                    std::erase(owner->children, &cr);
                    std::erase(owner->triggers, &cr);
                    owner->dirty = true;
                }
                if (cr.objInWorld) {
                    dyn->removeCollisionObject(cr.obj.get());
                    cr.objInWorld = false;
                }
                buildShape(cr);
                cr.shapeDirty = false;
                cr.placeDirty = true;
            }
            if (cr.placeDirty) {
                if (owner) {
                    std::erase(owner->children, &cr);
                    std::erase(owner->triggers, &cr);
                    if (cr.shape) {
                        if (cr.c->isTrigger()) owner->triggers.push_back(&cr);
                        else owner->children.push_back(&cr);
                    }
                    owner->dirty = true;
                    // A collider that is now solid, or no longer a trigger, moves into the
                    // compound, so its own object leaves the world.
                    if (cr.objInWorld && !cr.c->isTrigger()) {
                        dyn->removeCollisionObject(cr.obj.get());
                        cr.objInWorld = false;
                    }
                } else {
                    placeOwnObject(cr);
                }
                cr.placeDirty = false;
            }
        }
        for (auto& up : bodies) {
            BodyRec& br = *up;
            if (br.dirty) {
                // Children in registration order, so a rebuilt compound is the same whatever changed.
                auto order = [&](ColliderRec* x, ColliderRec* y) { return x->c->creationIndex() < y->c->creationIndex(); };
                std::sort(br.children.begin(), br.children.end(), order);
                std::sort(br.triggers.begin(), br.triggers.end(), order);
                rebuildBody(br);
                continue;
            }
            std::uint64_t ch = chainWrites(br.b->transform(), nullptr);
            // writeBack stores the sum after its own writes, so a difference here means that
            // something other than the simulation moved the body.
            if (ch == br.chain) continue;
            br.chain = ch;
            // Moved by a transform write: teleport. A kinematic body moved by movePosition keeps the old
            // pose as the start of its move, so Bullet gives it the velocity and it pushes what it meets.
            Transform& t = br.b->transform();
            quat rot = glm::normalize(t.rotation());
            if (!finitePose(t.position(), rot)) {
                warnPose(br.b->object());
                continue;
            }
            btTransform wt(bt(rot), bt(t.position()) + btMatrix3x3(bt(rot)) * br.comOffset);
            btRigidBody& rb = *br.rb;
            // A kinematic body wakes what lay at its old pose here and what lies at the new one
            // further down, so a sleeper resting on it notices that it has gone.
            if (br.b->isKinematic_ && br.inWorld) noteWake(rb);
            rb.setWorldTransform(wt);
            br.ms->setWorldTransform(wt);
            if (!br.b->isKinematic_) {
                rb.setInterpolationWorldTransform(wt);
                rb.activate(true);
            } else if (!br.b->kinematicMove_) {
                rb.setInterpolationWorldTransform(wt);
                rb.setLinearVelocity(btVector3(0, 0, 0));
                rb.setAngularVelocity(btVector3(0, 0, 0));
            }
            // The flag covers one move; the next plain write is a teleport again.
            br.b->kinematicMove_ = false;
            if (br.inWorld) dyn->updateSingleAabb(&rb);
            if (br.b->isKinematic_ && br.inWorld) noteWake(rb);
            for (ColliderRec* cr : br.triggers) placeOwnObject(*cr);
        }
        seenWrites = pw.world_.transformWrites();
        structureDirty = false;
    }
    if (!wakeBoxes.empty()) {
        for (auto& b : bodies) {
            // Kinematic bodies do not sleep and active ones need no waking, which leaves sleeping
            // dynamic bodies.
            if (!b->inWorld || b->b->isKinematic_ || b->rb->isActive()) continue;
            btVector3 lo, hi;
            b->rb->getAabb(lo, hi);
            for (auto& [wl, wh] : wakeBoxes)
                if (TestAabbAgainstAabb2(lo, hi, wl, wh)) {
                    b->rb->activate(true);
                    break;
                }
        }
        wakeBoxes.clear();
    }
    // After a fresh world the joints go back in their order, with the frames they were made with.
    for (auto& j : joints) {
        // This loop runs on every call, outside the check for writes, because a changed joint
        // setting writes no transform. configureJoint takes new frames from the present pose,
        // while the rejoin branch reuses the old ones and so keeps the rest pose.
        if (j->dirty) configureJoint(*j);
        else if (rejoin && j->a && !j->c) {
            if (j->a->inWorld && (!j->b || j->b->inWorld)) makeConstraint(*j);
            else j->dirty = true;
        }
        // Comes after the constraint is made, so a new one gets its limits and drives before the
        // first step.
        if (j->settings && j->c) applyJointSettings(*j);
    }
    rejoin = false;
}

// --- Stepping ------------------------------------------------------------------------------------

void Impl::writeBack() {
    // Parents come first in the list. Writing a parent moves its children along, and a child body
    // then sets its own world pose over that.
    for (auto& up : bodies) {
        BodyRec& br = *up;
        if (br.b->isKinematic_ || !br.inWorld) continue;
        btRigidBody& rb = *br.rb;
        // Angular speed limit.
        btVector3 w = rb.getAngularVelocity();
        float maxW = br.b->maxAngularVelocity_;
        // A negative maximum switches the limit off. With a limit of 7, a spin of 14 is scaled by
        // 0.5 and keeps its axis.
        if (maxW >= 0 && w.length() > maxW) rb.setAngularVelocity(w * (maxW / w.length()));
        // A sleeping body has not moved, so its transform is not written and nothing downstream
        // sees a change.
        if (!rb.isActive()) continue;
        const btTransform& wt = rb.getWorldTransform();
        quat rot = gl(wt.getRotation());
        // The reverse of the step in rebuildBody: from the centre of mass back to the object's
        // origin.
        vec3 pos = gl(wt.getOrigin() - wt.getBasis() * br.comOffset);
        br.b->transform().setPositionAndRotation(pos, rot);
    }
    // Taken after every pose is written, because a parent's write also counts in the sums of its
    // children. Otherwise the next sync would treat simulated motion as teleports.
    for (auto& up : bodies) up->chain = chainWrites(up->b->transform(), nullptr);
    for (auto& up : bodies)
        for (ColliderRec* cr : up->triggers) {
            btTransform wt = up->rb->getWorldTransform() * cr->rel;
            if (cr->obj) {
                cr->obj->setWorldTransform(wt);
                cr->obj->setInterpolationWorldTransform(wt);
            }
        }
    seenWrites = pw.world_.transformWrites();
}

// Removing and adding an object makes Bullet drop its cached pairs and ask Filter again. Without
// all, this is done just for objects whose layer differs from the one they were added with.
void Impl::refilter(bool all) {
    for (auto& up : bodies) {
        BodyRec& b = *up;
        int l = b.b->object().layer();
        if (!b.inWorld || (!all && l == b.layer)) continue;
        b.layer = l;
        dyn->removeRigidBody(b.rb.get());
        dyn->addRigidBody(b.rb.get(), kGroup, kMask);
        b.rb->activate(true);
    }
    for (auto& up : colliders) {
        ColliderRec& c = *up;
        int l = c.c->object().layer();
        if (!c.objInWorld || (!all && l == c.layer)) continue;
        c.layer = l;
        dyn->removeCollisionObject(c.obj.get());
        dyn->addCollisionObject(c.obj.get(), kGroup, kMask);
    }
}

// One step of the simulation: scene changes in, substeps, poses out, then broken joints and
// events. Handlers therefore see transforms that already hold the result.
void Impl::step(double dt) {
    used = true;
    sync();
    refilter(false);
    // With dt 0.02 and 4 substeps, h is 0.005 and the loop runs four times.
    int n = std::max(1, substeps);
    double h = dt / n;
    // Forces added since the last step act over the whole step: Bullet clears them after each of its steps.
    std::vector<std::pair<btVector3, btVector3>> held;
    if (n > 1) {
        // held matches bodies by index, so the list must keep its order and size until the loop
        // ends. The first substep uses the forces already on the bodies; the later ones get them
        // from here.
        held.reserve(bodies.size());
        for (auto& up : bodies) held.push_back({up->rb->getTotalForce(), up->rb->getTotalTorque()});
    }
    for (int k = 0; k < n; ++k) {
        if (k > 0)
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                bodies[i]->rb->applyCentralForce(held[i].first);
                bodies[i]->rb->applyTorque(held[i].second);
            }
        for (auto& up : bodies)
            for (ColliderRec* cr : up->triggers)
                if (cr->obj) cr->obj->setWorldTransform(up->rb->getWorldTransform() * cr->rel);
        // Motors and drives are solved for the velocity at the end of a step, so they are set
        // again for each substep with its own length.
        preStepJoints(h);
        stepWheels(h);
        if (k == 0)
            for (auto& up : bodies) {
                // Events report the speed at which things met, and after the solver has run that
                // speed is gone.
                up->preLinear = up->rb->getLinearVelocity();
                up->preAngular = up->rb->getAngularVelocity();
            }
        // With 0 as the maximum number of substeps Bullet takes exactly one step of length h,
        // without its own accumulator or interpolation.
        dyn->stepSimulation(btScalar(h), 0, btScalar(h));
    }
    ++pw.steps_;
    writeBack();
    postStepJoints();
    collectAndSendEvents();
}

// --- Events ----------------------------------------------------------------------------------------

namespace {
// The components are listed before any handler runs, so one that adds or removes components does
// not disturb the loop. The collider's own object comes first, then its body's object if that is
// another.
std::vector<Component*> receivers(Collider& self) {
    std::vector<Component*> out;
    auto take = [&](Object& o) {
        for (Component* k : o.components())
            if (!k->destroying() && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    };
    if (self.object().destroying()) return out;
    take(self.object());
    if (RigidBody* b = self.attachedRigidbody())
        if (&b->object() != &self.object() && !b->object().destroying()) take(b->object());
    return out;
}
}  // namespace

// One side's view of a pair (the last step's contacts, velocities and impulse).
Collision collisionOf(const PairState& p, bool forA) {
    // The pair is stored from a's side. If a falls at -5 onto a static b, relVel is +5 upward for
    // a, and b is given -5; impulse and normals are turned in the same way.
    Collision c;
    c.thisCollider = forA ? p.a : p.b;
    c.collider = forA ? p.b : p.a;
    c.rigidbody = c.collider->attachedRigidbody();
    c.relativeVelocity = forA ? p.relVel : -p.relVel;
    c.impulse = forA ? p.impulse : -p.impulse;
    c.contacts = p.contacts;
    if (!forA)
        for (auto& cp : c.contacts) cp.normal = -cp.normal;
    return c;
}

// kind is 0 for enter, 1 for stay and 2 for exit. Liveness is tested before each call, because an
// earlier handler may have destroyed the receiver or the other collider.
void Impl::sendTrigger(int kind, Collider& self, Collider& other) {
    Handle oh = other.handle();
    for (Component* k : receivers(self)) {
        if (k->destroying() || !k->handle().alive() || !oh.alive()) continue;
        if (kind == 0) k->onTriggerEnter(other);
        else if (kind == 1) k->onTriggerStay(other);
        else k->onTriggerExit(other);
    }
}

// Uses the same kinds as sendTrigger. The receivers share one Collision, passed by const
// reference.
void Impl::sendCollision(int kind, Collider& self, const Collision& c) {
    for (Component* k : receivers(self)) {
        if (k->destroying() || !k->handle().alive()) continue;
        if (kind == 0) k->onCollisionEnter(c);
        else if (kind == 1) k->onCollisionStay(c);
        else k->onCollisionExit(c);
    }
}

void Impl::collectAndSendEvents() {
    // Sorted by creation index, so the order of events does not depend on the order of Bullet's
    // manifolds.
    std::map<PairKey, PairState> now;
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        Side s0 = sideOf(m->getBody0()), s1 = sideOf(m->getBody1());
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > kTouchDistance) continue;
            auto pick = [](const Side& s, int idx) -> Collider* {
                if (s.own) return s.own->c;
                if (!s.body) return nullptr;
                if (idx >= 0 && idx < int(s.body->children.size())) return s.body->children[std::size_t(idx)]->c;
                return s.body->children.size() == 1 ? s.body->children[0]->c : nullptr;
            };
            // The part ids are the child indices that contactAdded stored in the point.
            Collider* c0 = pick(s0, pt.m_partId0);
            Collider* c1 = pick(s1, pt.m_partId1);
            if (!c0 || !c1 || c0 == c1) continue;
            // The collider created first becomes a, so a pair has the same key in every step.
            // Indices 7 and 3 are swapped and filed under (3, 7).
            bool swap = c1->creationIndex() < c0->creationIndex();
            Collider* a = swap ? c1 : c0;
            Collider* b = swap ? c0 : c1;
            // Finds or creates the entry, so contacts from several points or manifolds of one pair
            // gather in one state.
            PairState& ps = now[PairKey{a->creationIndex(), b->creationIndex()}];
            ps.a = a;
            ps.b = b;
            ps.trigger = a->isTrigger() || b->isTrigger();
            // Contact on a, normal from b toward a (Bullet's normal points from body1 toward body0).
            btVector3 pa = swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
            btVector3 nrm = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            ps.contacts.push_back({gl(pa), gl(nrm), float(pt.getDistance())});
            // Sums the impulses on a as vectors; those of opposed normals cancel.
            ps.impulse += gl(nrm) * float(pt.getAppliedImpulse());
            // Velocities from before the step: what the bodies hit each other with.
            auto vel = [&](Collider* c) {
                BodyRec* br = c->rec_ ? c->rec_->owner : nullptr;  // synced by this step
                if (!br) return vec3(0.0f);
                // Speed of the body at the contact point: its linear part plus spin crossed with
                // the arm from the centre of mass.
                btVector3 r = pa - br->rb->getCenterOfMassPosition();
                return gl(br->preLinear + br->preAngular.cross(r));
            };
            // Overwritten by each contact, so the pair keeps the value of its last one.
            ps.relVel = vel(b) - vel(a);
        }
    }
    auto old = std::move(pairs);
    // Stored before handlers run, while the loops walk local copies. A handler that disables a
    // collider has removeCollider erase its pairs here and send their exits, without upsetting the
    // iteration.
    pairs = now;
    // Makes simulate refuse to run from inside a handler, which would step the world in the middle
    // of this pass.
    inEvents = true;
    // Liveness: a handler may destroy (deferred) or disable colliders; a collider gone from the world is skipped.
    auto live = [](Collider* c) { return c->handle().alive() && c->rec_; };
    for (auto& [key, p] : now) {
        if (!live(p.a) || !live(p.b)) continue;
        int kind = old.count(key) ? 1 : 0;
        if (p.trigger) {
            sendTrigger(kind, *p.a, *p.b);
            // The first side's handlers may have removed either collider, so both are checked
            // again before the second side hears of it.
            if (live(p.a) && live(p.b)) sendTrigger(kind, *p.b, *p.a);
        } else {
            sendCollision(kind, *p.a, collisionOf(p, true));
            if (live(p.a) && live(p.b)) sendCollision(kind, *p.b, collisionOf(p, false));
        }
    }
    for (auto& [key, p] : old) {
        // A pair of the last step that no longer touches has ended. A collider disabled by a
        // handler just now still gets its exit here: this pair is not in pairs any more, so
        // removeCollider could not send it.
        if (now.count(key)) continue;
        if (!p.a->handle().alive() || !p.b->handle().alive()) continue;
        if (p.trigger) {
            sendTrigger(2, *p.a, *p.b);
            sendTrigger(2, *p.b, *p.a);
        } else {
            sendCollision(2, *p.a, collisionOf(p, true));
            sendCollision(2, *p.b, collisionOf(p, false));
        }
    }
    inEvents = false;
}

// A collider passes a query if bit n of the mask is set for its layer n: mask 4 admits layer 2.
// The collider's own object gives the layer here, also when it belongs to a body.
bool Impl::passes(const ColliderRec& cr, std::uint32_t mask, QueryTriggers t) const {
    if (!cr.shape) return false;
    if (t == QueryTriggers::Ignore && cr.c->isTrigger()) return false;
    return (mask >> cr.c->object().layer()) & 1u;
}

}  // namespace eng::physics_detail

namespace eng {

using namespace physics_detail;

PhysicsWorld::PhysicsWorld(World& w) : world_(w), impl_(std::make_unique<Impl>(*this)) {}

PhysicsWorld::~PhysicsWorld() {
    // The world deletes components before its services: nothing here may reach a component.
    impl_.reset();
}

void PhysicsWorld::setGravity(const vec3& g) {
    gravity_ = g;
    // Bodies ignore the world's gravity by their flag, so each is given its own below. gravity_ is
    // what makeWorld and rebuildBody read later.
    impl_->dyn->setGravity(bt(g));
    for (auto& b : impl_->bodies)
        b->rb->setGravity(b->b->useGravity() && !b->b->isKinematic() ? bt(g) : btVector3(0, 0, 0));
    // Sleeping bodies are not integrated and would hang where they are under the new gravity.
    for (auto& b : impl_->bodies) b->rb->activate(true);
}

// At least one iteration, as the solver would otherwise leave contacts and joints unsolved.
// freshWorld carries the value over.
void PhysicsWorld::setSolverIterations(int n) { impl_->dyn->getSolverInfo().m_numIterations = std::max(1, n); }
void PhysicsWorld::setSubsteps(int n) { impl_->substeps = std::clamp(n, 1, 64); }
int PhysicsWorld::substeps() const { return impl_->substeps; }

void PhysicsWorld::simulate(double dt) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    if (impl_->inEvents) {
        Log::warning("physics: simulate() called from a trigger or collision handler is ignored");
        return;
    }
    impl_->step(dt);
    // Listeners are told after the events have gone out, with poses already written back.
    stepped.invoke(dt);
}

// Applies scene changes to Bullet without advancing time.
void PhysicsWorld::syncTransforms() { impl_->sync(); }

void PhysicsWorld::fixedStep(double dt) {
    // Each period of automatic stepping starts from a fresh Bullet world filled in registration order: Bullet's
    // pair caches, contact manifolds and the order of its bodies and constraints depend on what came and went
    // before, so a device run twice from the same poses went its own way each time.
    const bool on = world_.autoSimulation();
    // Done just on the change from off to on; stepping_ remembers the state of the previous call.
    if (on && !stepping_) impl_->freshWorld();
    stepping_ = on;
    if (on) simulate(dt);
    // Ropes run their own solver every fixed step, stepping on or off.
    if (!impl_->ropes.empty()) {
        // Needed even after a step, because handlers may have moved things since, and with
        // stepping off nothing else has synced.
        impl_->sync();
        // The loop walks a copy, so a rope that is added or removed meanwhile does not invalidate
        // it.
        auto ropes = impl_->ropes;
        for (Rope* r : ropes) r->step(dt, gravity_);
    }
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    // Layers outside 0..31 are ignored: they would index past the masks and shift beyond 32 bits.
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    if (ignore) {
        // Both directions are written, since Filter looks at one of them. Ignoring 3 and 5 clears
        // bit 5 in mask 3 and bit 3 in mask 5.
        impl_->layerMasks[a] &= ~(1u << b);
        impl_->layerMasks[b] &= ~(1u << a);
    } else {
        impl_->layerMasks[a] |= 1u << b;
        impl_->layerMasks[b] |= 1u << a;
    }
    // Pairs that already overlap keep their old answer until every object is added again.
    impl_->refilter(true);
}

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !(impl_->layerMasks[a] & (1u << b));
}

std::uint32_t PhysicsWorld::layerMask(int layer) const {
    // An unknown layer collides with nothing here, although getIgnoreLayerCollision answers false
    // for it.
    return layer < 0 || layer > 31 ? 0 : impl_->layerMasks[layer];
}

// Takes the component out of the records and clears its physics_, so that a later call such as
// Joint::onDisable does not come back to the world for it.
void PhysicsWorld::componentDestroyed(Component& c) {
    if (auto* col = dynamic_cast<Collider*>(&c)) {
        impl_->removeCollider(*col, false);
        col->physics_ = nullptr;
    } else if (auto* b = dynamic_cast<RigidBody*>(&c)) {
        impl_->removeBody(*b);
        b->physics_ = nullptr;
    } else if (auto* j = dynamic_cast<Joint*>(&c)) {
        impl_->removeJoint(*j);
        j->physics_ = nullptr;
    } else if (auto* w = dynamic_cast<WheelCollider*>(&c)) {
        std::erase(impl_->wheels, w);
        w->physics_ = nullptr;
    } else if (auto* r = dynamic_cast<Rope*>(&c)) {
        std::erase(impl_->ropes, r);
        r->physics_ = nullptr;
    }
}

// Null for a miss, and also for a static collider, which has no body.
RigidBody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
Object* RaycastHit::object() const { return collider ? &collider->object() : nullptr; }
Object* Collision::object() const { return collider ? &collider->object() : nullptr; }

}  // namespace eng
