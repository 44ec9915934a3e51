#pragma once
// Joints between the body on the joint's object and a connected body (none: the world). Several joints may
// sit on one object; they are addressed in the order added. The joint's frame is taken from the current
// pose whenever the joint is (re)configured: setting the connected body, the anchor or the axis makes the
// present relative pose the rest pose (hinge angle 0).
#include <cstdint>
#include <limits>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

namespace eng {

class RigidBody;
class PhysicsWorld;
namespace physics_detail {
struct Impl;
struct JointRec;
}

// Stream order of the fields is the declaration order (the object stream writes them as they stand).
struct JointMotor {
    float targetVelocity = 0;  // degrees per second
    float force = 0;           // largest torque the motor applies
    std::int32_t freeSpin = 0;  // non-zero: the motor only drives, it never brakes
    friend bool operator==(const JointMotor&, const JointMotor&) = default;
};

struct JointSpring {
    float spring = 0;          // torque per radian of error
    float damper = 0;          // torque per radian per second
    float targetPosition = 0;  // degrees
    friend bool operator==(const JointSpring&, const JointSpring&) = default;
};

// Hinge limits. A body reaching a stop comes back at bounciness (0..1) times its speed, when it came at
// bounceMinVelocity (deg/s) or faster; contactDistance is stored only.
struct JointLimits {
    float min = 0, max = 0;  // degrees
    float bounciness = 0;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0;
    friend bool operator==(const JointLimits&, const JointLimits&) = default;
};

class Joint : public Component {
public:
    ~Joint() override;

    RigidBody* connectedBody() const;
    void setConnectedBody(RigidBody* b);
    // Anchor in the object's local space; axis as a local direction.
    const vec3& anchor() const { return anchor_; }
    void setAnchor(const vec3& a);
    const vec3& axis() const { return axis_; }
    void setAxis(const vec3& a);
    // Anchor in the connected body's local space (world space without one).
    const vec3& connectedAnchor() const { return connectedAnchor_; }
    void setConnectedAnchor(const vec3& a);
    bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
    void setAutoConfigureConnectedAnchor(bool on);
    // A joint whose force or torque passes these breaks and is destroyed.
    float breakForce() const { return breakForce_; }
    void setBreakForce(float f) { breakForce_ = f; }
    float breakTorque() const { return breakTorque_; }
    void setBreakTorque(float t) { breakTorque_ = t; }
    bool enableCollision() const { return enableCollision_; }
    void setEnableCollision(bool on);
    // The joint's rows see this body's inverse mass and inertia times massScale and the connected body's
    // times connectedMassScale ((1, 1): the plain joint); contacts never see them.
    float massScale() const { return massScale_; }
    void setMassScale(float s) { massScale_ = s; }
    float connectedMassScale() const { return connectedMassScale_; }
    void setConnectedMassScale(float s) { connectedMassScale_ = s; }

    // Force and torque the joint applied on its body in the last step (world).
    vec3 currentForce() const;
    vec3 currentTorque() const;
    bool broken() const { return broken_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

protected:
    void reconfigure();  // frames from the current pose at the next step
    void settingsChanged();  // motors, limits, drives: applied to the live constraint

private:
    friend class PhysicsWorld;
    friend struct physics_detail::Impl;
    friend class HingeJoint;
    Handle connected_;
    vec3 anchor_{0.0f}, axis_{1, 0, 0}, connectedAnchor_{0.0f};
    bool autoConfigure_ = true;
    float breakForce_ = std::numeric_limits<float>::infinity();
    float breakTorque_ = std::numeric_limits<float>::infinity();
    bool enableCollision_ = false;
    float massScale_ = 1, connectedMassScale_ = 1;
    bool broken_ = false;
    physics_detail::JointRec* rec_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};

// Rotation about the axis. With useMotor on (and a force above 0) the motor drives and the spring rests;
// the spring is solved implicitly, so stiff springs stay stable.
class HingeJoint final : public Joint {
public:
    bool useMotor() const { return useMotor_; }
    void setUseMotor(bool on);
    const JointMotor& motor() const { return motor_; }
    void setMotor(const JointMotor& m);
    bool useSpring() const { return useSpring_; }
    void setUseSpring(bool on);
    const JointSpring& spring() const { return spring_; }
    void setSpring(const JointSpring& s);
    bool useLimits() const { return useLimits_; }
    void setUseLimits(bool on);
    const JointLimits& limits() const { return limits_; }
    void setLimits(const JointLimits& l);
    float angle() const;     // degrees, the body relative to the connected body about the axis
    float velocity() const;  // degrees per second
    const reflect::Type* reflectType() const override;

private:
    bool useMotor_ = false, useSpring_ = false, useLimits_ = false;
    JointMotor motor_;
    JointSpring spring_;
    JointLimits limits_;
};

class FixedJoint final : public Joint {
public:
    const reflect::Type* reflectType() const override;
};

enum class ConfigurableJointMotion : std::int32_t { Locked = 0, Limited = 1, Free = 2 };

struct SoftJointLimit {
    float limit = 0;  // distance (linear) or degrees (angular)
    float bounciness = 0;
    float contactDistance = 0;
    friend bool operator==(const SoftJointLimit&, const SoftJointLimit&) = default;
};

// A spring and damper pulling an axis toward its target, with no more than maximumForce (a torque on
// angular axes).
struct JointDrive {
    float positionSpring = 0;
    float positionDamper = 0;
    float maximumForce = std::numeric_limits<float>::max();
    friend bool operator==(const JointDrive&, const JointDrive&) = default;
};

// Six axes of the joint frame (x = axis, y = secondaryAxis), each locked, limited or free. Drives pull
// the axes that are not locked toward their targets with a spring and a damper, no harder than their
// maximumForce: x/y/zDrive toward targetPosition, angularXDrive (about x) and angularYZDrive (about y
// and z) toward targetRotation. Both targets give the connected side's pose relative to this body in the
// joint frame, so the body itself moves the other way: targetPosition (-1, 0, 0) brings it to +1 along x,
// and targetRotation r turns it by the inverse of r.
class ConfigurableJoint final : public Joint {
public:
    const vec3& secondaryAxis() const { return secondaryAxis_; }
    void setSecondaryAxis(const vec3& a);
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free, yMotion = ConfigurableJointMotion::Free,
                            zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free,
                            angularYMotion = ConfigurableJointMotion::Free,
                            angularZMotion = ConfigurableJointMotion::Free;
    SoftJointLimit linearLimit;
    SoftJointLimit lowAngularXLimit, highAngularXLimit, angularYLimit, angularZLimit;
    vec3 targetPosition{0.0f};
    JointDrive xDrive, yDrive, zDrive;
    quat targetRotation{1, 0, 0, 0};
    JointDrive angularXDrive, angularYZDrive;
    // Public settings above are read when the joint is configured; call apply() after changing them.
    void apply() { settingsChanged(); }

    void setXMotion(ConfigurableJointMotion m) { xMotion = m; apply(); }
    void setYMotion(ConfigurableJointMotion m) { yMotion = m; apply(); }
    void setZMotion(ConfigurableJointMotion m) { zMotion = m; apply(); }
    void setAngularXMotion(ConfigurableJointMotion m) { angularXMotion = m; apply(); }
    void setAngularYMotion(ConfigurableJointMotion m) { angularYMotion = m; apply(); }
    void setAngularZMotion(ConfigurableJointMotion m) { angularZMotion = m; apply(); }
    void setLinearLimit(const SoftJointLimit& l) { linearLimit = l; apply(); }
    void setTargetPosition(const vec3& p) { targetPosition = p; apply(); }
    void setXDrive(const JointDrive& d) { xDrive = d; apply(); }
    void setYDrive(const JointDrive& d) { yDrive = d; apply(); }
    void setZDrive(const JointDrive& d) { zDrive = d; apply(); }
    void setTargetRotation(const quat& r) { targetRotation = r; apply(); }
    void setAngularXDrive(const JointDrive& d) { angularXDrive = d; apply(); }
    void setAngularYZDrive(const JointDrive& d) { angularYZDrive = d; apply(); }
    const reflect::Type* reflectType() const override;

private:
    vec3 secondaryAxis_{0, 1, 0};
};

}  // namespace eng
