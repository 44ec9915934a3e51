#pragma once
// PhysicsWorld: the world's rigid-body simulation (a World service, world.service<PhysicsWorld>()).
//
// Every fixed step of the world loop it simulates one step when automatic stepping is on (the world's
// autoSimulation flag), writes the simulated poses back to the transforms and sends trigger and collision
// events. Queries and manual simulate() calls work with automatic stepping off. Before every step and every
// query, colliders and bodies whose transforms were written since are moved to their new poses, so a ray
// cast right after a gizmo drag sees the new pose.
//
// Determinism: the same scene built in the same order and stepped with the same steps gives bit-identical
// poses (bodies, colliders and joints enter Bullet in registration order; events are sent in a sorted order).
//
// Pairs: two colliders interact when at least one has a body (triggers) or one has a non-kinematic body
// (solid contacts), never within one body, and when the layer matrix lets their layers meet. For the
// matrix, the solid colliders of a body count with the layer of the body's object (Bullet filters whole
// bodies); static colliders, triggers and queries use each collider's own object's layer.
//
// Events go, per collider pair and in pair order (older collider first), to every component of the
// collider's object and of its body's object; enter on the first step of contact, stay every further
// step, exit on the first step without, or at once when a collider is disabled or destroyed while
// touching (trigger and collision pairs alike; a destroyed object itself hears nothing).
//
// Ropes (Rope) are stepped every fixed step whether automatic stepping is on or off.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/hook.h"
#include "engine/core/ray.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace eng {

class Collider;
class RigidBody;
class Joint;
class Rope;
class WheelCollider;
namespace physics_detail {
struct Impl;
}

struct RaycastHit {
    vec3 point{0.0f};
    vec3 normal{0.0f};
    float distance = 0;
    Collider* collider = nullptr;
    int triangleIndex = -1;        // mesh colliders: the triangle hit (index of its first index / 3)
    vec3 barycentricCoordinate{0.0f};
    vec2 textureCoord{0.0f};       // mesh colliders with texture coordinates: interpolated at the point
    RigidBody* rigidbody() const;
    Object* object() const;
};

struct ContactPoint {
    vec3 point{0.0f};
    vec3 normal{0.0f};  // from the other collider toward this one
    float separation = 0;
};

// One collider pair's contact, as seen from one side: `collider` is the other one.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Collider* thisCollider = nullptr;  // the receiving side's collider
    RigidBody* rigidbody = nullptr;    // the other collider's body (nullptr when static)
    vec3 relativeVelocity{0.0f};       // of the other side relative to this one, at the contact
    vec3 impulse{0.0f};
    std::vector<ContactPoint> contacts;
    Object* object() const;  // the other collider's object
};

enum class QueryTriggers { Collide, Ignore };

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

class PhysicsWorld final : public Service {
public:
    explicit PhysicsWorld(World& w);
    ~PhysicsWorld() override;

    World& world() const { return world_; }

    // Scene units per second squared; (0, -9.81, 0) by default.
    vec3 gravity() const { return gravity_; }
    void setGravity(const vec3& g);
    // Forwards to the world's flag (the one switch of automatic stepping).
    bool autoSimulation() const { return world_.autoSimulation(); }
    void setAutoSimulation(bool on) { world_.setAutoSimulation(on); }
    // One step of dt seconds (dt > 0; down to 0.001 s), whether automatic stepping is on or off.
    void simulate(double dt);
    // Steps simulated so far.
    std::uint64_t stepCount() const { return steps_; }
    // Solver iterations per step (10 by default).
    void setSolverIterations(int n);
    // Bullet steps per step (1 by default): more make fast motion, stiff joints and free fall more exact
    // (at 0.02 s a free fall runs 2 % ahead of g t^2 / 2; with 4 substeps 0.5 %), at that many times the cost.
    void setSubsteps(int n);
    int substeps() const;

    // Layer collision matrix (32 layers): by default every layer collides with every layer.
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool getIgnoreLayerCollision(int a, int b) const;
    std::uint32_t layerMask(int layer) const;  // the layers `layer` collides with

    // --- Queries (synced with transform writes first) ---
    // Nearest hit along the ray within maxDistance, on colliders whose object layer is in layerMask.
    bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
                 std::uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Collide);
    // Every collider hit, nearest first (ties in collider creation order).
    std::vector<RaycastHit> raycastAll(const Ray& ray,
                                       float maxDistance = std::numeric_limits<float>::infinity(),
                                       std::uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide);
    // Colliders whose shape comes within radius of the point.
    std::vector<Collider*> overlapSphere(const vec3& center, float radius, std::uint32_t layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Collide);
    // Moves every collider and body to its transform now (queries and steps do it themselves).
    void syncTransforms();

    // A joint broke (before it is destroyed); the argument is the force or torque that broke it.
    Hook<void(Joint&, float)> jointBroken;
    // After each simulated step (poses written back, events sent).
    Hook<void(double)> stepped;

    // Service
    void fixedStep(double dt) override;
    void componentDestroyed(Component& c) override;

private:
    friend class Collider;
    friend class RigidBody;
    friend class Joint;
    friend class HingeJoint;
    friend class ConfigurableJoint;
    friend class WheelCollider;
    friend class Rope;
    friend struct physics_detail::Impl;
    World& world_;
    vec3 gravity_{0, -9.81f, 0};
    std::uint64_t steps_ = 0;
    bool stepping_ = false;  // automatic stepping was on at the last fixed step
    std::unique_ptr<physics_detail::Impl> impl_;
};

}  // namespace eng
