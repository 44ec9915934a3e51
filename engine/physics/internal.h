#pragma once
// Bullet-side records of the physics area (included by its sources only).
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "engine/physics/physics.h"

namespace eng::physics_detail {

inline btVector3 bt(const vec3& v) { return btVector3(v.x, v.y, v.z); }
inline vec3 gl(const btVector3& v) { return vec3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion bt(const quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline quat gl(const btQuaternion& q) { return quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }

// btCollisionObject user index: what its user pointer names.
enum Tag : int { kBody = 1, kColliderObject = 2 };

struct BodyRec;

struct ColliderRec {
    Collider* c = nullptr;
    BodyRec* owner = nullptr;                    // nullptr: static (or a static trigger)
    std::unique_ptr<btCollisionShape> shape;     // nullptr: nothing to collide with (empty mesh)
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<btScalar> meshVerts;             // scaled, local to the collider frame
    std::vector<int> meshIdx;
    std::vector<int> meshTriangle;               // kept triangle -> triangle number in the source mesh
    std::shared_ptr<const PhysicsMesh> mesh;     // source, for texture coordinates
    bool concave = false;
    std::unique_ptr<btCollisionObject> obj;      // own object: static colliders and triggers
    bool objInWorld = false;
    int layer = 0;  // of the object when it entered the broadphase
    btTransform rel = btTransform::getIdentity();  // collider frame in the owner's Bullet frame
    vec3 scale{1.0f};
    std::uint64_t chain = ~0ull;                 // transform writes between it and its owner
    bool shapeDirty = true;
    bool placeDirty = true;
    float volume = 0;
};

struct JointRec;

struct BodyRec {
    RigidBody* b = nullptr;
    std::unique_ptr<btDefaultMotionState> ms;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderRec*> children;  // solid colliders; child i of the compound
    std::vector<ColliderRec*> triggers;
    btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};  // velocities before the last step (impact speeds)
    btVector3 comOffset{0, 0, 0};  // centre of mass from the object origin, in the body's rotation frame
    std::uint64_t chain = ~0ull;
    bool dirty = true;
    bool inWorld = false;
    int layer = 0;
    int depth = 0;
};

struct JointRec {
    Joint* j = nullptr;
    std::unique_ptr<btTypedConstraint> c;
    btJointFeedback fb;
    BodyRec* a = nullptr;
    BodyRec* b = nullptr;
    btTransform frameA = btTransform::getIdentity(), frameB = btTransform::getIdentity();
    bool dirty = true;  // frames from the current pose
    bool settings = true;
};

struct PairKey {
    std::uint64_t ia, ib;  // creation indexes (a < b)
    friend bool operator<(const PairKey& x, const PairKey& y) { return x.ia != y.ia ? x.ia < y.ia : x.ib < y.ib; }
};
struct PairState {
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    std::vector<ContactPoint> contacts;  // on a, normal from b toward a
    vec3 impulse{0.0f};
    vec3 relVel{0.0f};  // b relative to a
};

struct Impl {
    explicit Impl(PhysicsWorld& pw);
    ~Impl();
    static Impl* of(PhysicsWorld& w) { return w.impl_.get(); }
    void makeWorld(int iterations);

    PhysicsWorld& pw;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dyn;
    std::unique_ptr<btOverlapFilterCallback> filter;
    btEmptyShape emptyShape;

    std::vector<std::unique_ptr<BodyRec>> bodies;        // registration order
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<std::unique_ptr<JointRec>> joints;
    std::vector<WheelCollider*> wheels;
    std::vector<Rope*> ropes;
    std::uint32_t layerMasks[32];
    std::map<PairKey, PairState> pairs;  // touching last step
    std::uint64_t seenWrites = ~0ull;
    bool structureDirty = true;
    bool inEvents = false;
    // Boxes where a static collider or a kinematic body moved or went: sleeping bodies there wake up.
    std::vector<std::pair<btVector3, btVector3>> wakeBoxes;
    void noteWake(const btCollisionObject& o);
    int substeps = 1;
    bool used = false;  // the Bullet world has stepped or held objects since it was made
    // A fresh Bullet world once the last object left it, so a reloaded scene runs exactly as the first time.
    void freshWorldIfEmpty();
    // A fresh Bullet world holding everything registered, in registration order; velocities and joint frames kept.
    void freshWorld();
    bool rejoin = false;  // joints kept through a fresh world are made again on their frames at the next sync

    // Registration
    void addBody(RigidBody& b);
    void removeBody(RigidBody& b);
    void addCollider(Collider& c);
    void removeCollider(Collider& c, bool sendExits);
    void addJoint(Joint& j);
    void removeJoint(Joint& j);
    void dropConstraint(JointRec& jr);

    // Sync
    void sync();
    BodyRec* findOwner(Collider& c) const;
    void buildShape(ColliderRec& cr);
    void rebuildBody(BodyRec& br);
    void placeOwnObject(ColliderRec& cr);
    // Broadphase pairs are filtered once, when found: re-entering the world asks the filter again.
    void refilter(bool all);
    void detach(ColliderRec& cr);
    void configureJoint(JointRec& jr);
    void makeConstraint(JointRec& jr);  // a new constraint between jr.a and jr.b on the frames jr holds
    void applyJointSettings(JointRec& jr);
    btTransform worldOf(const ColliderRec& cr) const;
    static std::uint64_t chainWrites(const Transform& t, const Transform* stop);

    // Step
    void step(double dt);
    void preStepJoints(double dt);
    void preStepConfigurable(JointRec& jr, double dt);
    void stepWheels(double dt);
    void writeBack();
    void postStepJoints();
    void collectAndSendEvents();
    void sendTrigger(int kind, Collider& self, Collider& other);
    void sendCollision(int kind, Collider& self, const Collision& c);

    // Queries
    bool rayCollider(const ColliderRec& cr, const vec3& from, const vec3& dir, float maxDist, RaycastHit& hit) const;
    // searchRadius: only points closer than this matter (lets big triangle meshes test nearby triangles only).
    vec3 closestPoint(const ColliderRec& cr, const vec3& p, bool* inside = nullptr,
                      float searchRadius = std::numeric_limits<float>::infinity()) const;
    bool passes(const ColliderRec& cr, std::uint32_t mask, QueryTriggers t) const;
};


}  // namespace eng::physics_detail
