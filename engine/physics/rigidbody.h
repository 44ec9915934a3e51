#pragma once
// RigidBody: makes its object (and the colliders below it without a body of their own) move under physics.
#include <cstdint>
#include <limits>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace eng {

class PhysicsWorld;
namespace physics_detail {
struct Impl;
struct BodyRec;
}

enum class ForceMode : std::int32_t { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

// Freeze flags, world axes.
enum RigidbodyConstraints : std::int32_t {
    FreezeNone = 0,
    FreezePositionX = 2, FreezePositionY = 4, FreezePositionZ = 8,
    FreezeRotationX = 16, FreezeRotationY = 32, FreezeRotationZ = 64,
    FreezePosition = 14, FreezeRotation = 112, FreezeAll = 126,
};

class RigidBody final : public Component {
public:
    ~RigidBody() override;

    float mass() const { return mass_; }
    void setMass(float m);
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    float drag() const { return drag_; }
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    float maxAngularVelocity() const { return maxAngularVelocity_; }  // rad/s
    void setMaxAngularVelocity(float w);
    std::int32_t constraints() const { return constraints_; }
    void setConstraints(std::int32_t c);

    // World velocities (angular in rad/s).
    vec3 velocity() const;
    void setVelocity(const vec3& v);
    vec3 angularVelocity() const;
    void setAngularVelocity(const vec3& w);
    vec3 pointVelocity(const vec3& worldPoint) const;

    // Centre of mass in the object's local space; computed from the colliders until set.
    vec3 centerOfMass() const;
    void setCenterOfMass(const vec3& c);
    void resetCenterOfMass();
    vec3 worldCenterOfMass() const;
    vec3 inertiaTensor() const;  // diagonal, body axes

    void addForce(const vec3& f, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const vec3& f, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const vec3& f, const vec3& worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(const vec3& t, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const vec3& t, ForceMode mode = ForceMode::Force);

    // A kinematic body moved by these travels to the pose during the next step, with the velocity that
    // takes, and pushes what it meets; a transform write teleports it instead. A dynamic body is teleported.
    void movePosition(const vec3& p);
    void moveRotation(const quat& q);

    bool isSleeping() const;
    void sleep();
    void wakeUp();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::Impl;
    void changed();  // mass properties or flags: rebuild before the next step
    physics_detail::BodyRec* live() const;
    float mass_ = 1.0f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    float drag_ = 0.0f, angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 50.0f;
    std::int32_t constraints_ = FreezeNone;
    bool customCenter_ = false;
    bool kinematicMove_ = false;  // the pending pose came from movePosition / moveRotation
    vec3 centerOfMass_{0.0f};
    // Velocities set before the body is in the world.
    vec3 pendingVelocity_{0.0f}, pendingAngular_{0.0f};
    physics_detail::BodyRec* rec_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};

}  // namespace eng
