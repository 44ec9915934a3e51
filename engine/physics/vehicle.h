#pragma once
// Wheels and the car-physics controller. A WheelCollider sits on a child of the car's body; each step it
// casts its suspension ray down the body's up axis, pushes the body up with its spring and damper and
// applies drive, brake and tyre friction at the contact.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace eng {

namespace physics_detail {
struct Impl;
}

class RigidBody;
class Collider;
class PhysicsWorld;

// Tyre grip as a curve of slip, times stiffness, times the suspension load: rising in a straight line
// from 0 to extremumValue at extremumSlip, then straight to asymptoteValue at asymptoteSlip, flat beyond.
// A tyre that holds (the force it is asked for is at most the extremum) works on the rising part: it
// passes the force and reports the slip that gives it. A tyre asked for more slides: its slip is
// extremumSlip plus its sliding speed over the ground (m/s), and it passes what the curve gives there,
// so a spinning or locked wheel and a skidding car have less grip than a rolling one.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f, extremumValue = 1.0f;
    float asymptoteSlip = 0.8f, asymptoteValue = 0.5f;
    float stiffness = 1.0f;
    // Grip coefficient at a slip (its size: the curve is symmetric).
    float evaluate(float slip) const;
    friend bool operator==(const WheelFrictionCurve&, const WheelFrictionCurve&) = default;
};

struct WheelHit {
    vec3 point{0.0f}, normal{0.0f};
    vec3 forwardDir{0.0f}, sidewaysDir{0.0f};
    float force = 0;  // suspension force
    float forwardSlip = 0, sidewaysSlip = 0;
    Collider* collider = nullptr;
};

class WheelCollider final : public Component {
public:
    ~WheelCollider() override;

    float radius = 0.5f;
    float suspensionDistance = 0.3f;
    float spring = 35000.0f;  // N per metre of compression
    float damper = 4500.0f;   // N per m/s
    float mass = 20.0f;       // wheel mass (spin inertia)
    vec3 center{0.0f};        // top of the suspension, local to the wheel's object
    WheelFrictionCurve forwardFriction, sidewaysFriction;
    float motorTorque = 0;  // N m, positive drives forward
    float brakeTorque = 0;  // N m, infinity allowed
    float steerAngle = 0;   // degrees about the body's up axis

    float rpm() const { return rpm_; }
    bool isGrounded() const { return grounded_; }
    bool getGroundHit(WheelHit& hit) const;
    // World pose of the wheel's visual: position along the suspension, rotation with steer and spin.
    void getWorldPose(vec3& position, quat& rotation) const;
    RigidBody* attachedRigidbody() const;

    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::Impl;
    friend struct WheelStep;
    float rpm_ = 0, spinAngle_ = 0, spinVelocity_ = 0;  // rad, rad/s
    float compression_ = 0;  // metres
    bool grounded_ = false;
    bool slidingF_ = false, slidingS_ = false;  // the tyre slid in the last step (forward, sideways)
    WheelHit hit_;
    PhysicsWorld* physics_ = nullptr;
};

// Drives the WheelColliders under its object: front wheels (ahead of the centre of mass) steer, the
// driven wheels get the engine torque through the current gear; brake acts on all wheels. Gears: -1 is
// reverse, 0 and up forward; a shift takes shiftTime seconds without drive.
class CarController final : public Component {
public:
    enum class Drive : std::int32_t { Front = 0, Rear = 1, All = 2 };
    // Inputs, clamped: throttle 0..1, brake 0..1, steering -1..1.
    void setInput(float throttle, float brake, float steering);
    void setThrottle(float v) { setInput(v, brake_, steering_); }
    void setBrake(float v) { setInput(throttle_, v, steering_); }
    void setSteering(float v) { setInput(throttle_, brake_, v); }
    float throttle() const { return throttle_; }
    float brakeInput() const { return brake_; }
    float steering() const { return steering_; }

    float maxMotorTorque = 400.0f;  // at the wheels in first gear, N m
    float maxBrakeTorque = 3000.0f;
    float maxSteerAngle = 30.0f;
    Drive drive = Drive::Rear;
    std::vector<float> gearRatios{1.0f, 0.7f, 0.5f, 0.38f, 0.3f};  // forward gears, relative to first
    float reverseRatio = 1.0f;
    bool automaticGears = false;                      // shift up and down by road speed
    std::vector<float> shiftUpSpeeds{15, 35, 60, 90};  // km/h, automatic gears
    float shiftTime = 0.3f;
    // Rev limit: the wheel speed (turns per minute) in first gear at which the engine gives no torque; in
    // another gear it is that speed over the gear's ratio. The torque falls in a straight line from
    // revLimitStart x the limit to 0 at it, per driven wheel by its own speed, so a wheel spinning off the
    // ground settles below the limit instead of spinning up for ever. 0 or less: no limit.
    float revLimit = 600.0f;
    float revLimitStart = 0.8f;
    // Share of the drive torque a wheel turning at `rpm` gets in the current gear (1 below the curve).
    float torqueShare(float rpm) const;
    // Rest countdown in physics steps: while above 0 the car is held (kinematic body, wheels off); on the
    // step it reaches 0 the body and wheels are released; driving resumes on the following step.
    std::int32_t pleaseresetphysic = 0;

    int numberOfGears() const { return int(gearRatios.size()); }
    // Ignores a gear below -1, not below numberOfGears(), or the gear it is in (or shifting to).
    void shiftGear(int gear);
    bool changingGear() const { return shiftLeft_ > 0; }
    int currentGear() const { return gear_; }
    int direction() const { return gear_ < 0 ? -1 : 1; }
    bool reverse() const { return gear_ < 0; }
    void setReverse(bool on) { shiftGear(on ? -1 : 0); }
    int gear() const { return gear_; }
    bool engineRunning() const { return engineOn_; }
    void startEngine() { engineOn_ = true; }
    void stopEngine() { engineOn_ = false; }
    float speedKmh() const;  // signed along the body's forward axis
    std::vector<WheelCollider*> wheels() const;

    void fixedUpdate() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    float throttle_ = 0, brake_ = 0, steering_ = 0;
    bool engineOn_ = true;
    int gear_ = 0, targetGear_ = 0;
    float shiftLeft_ = 0;
};

}  // namespace eng
