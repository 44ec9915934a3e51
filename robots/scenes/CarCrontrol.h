#pragma once
// CarCrontrol: the landing scene's six-wheeled rover, driven from the keyboard (up and down arrows with
// the vertical axis, steering with the horizontal one, Space brakes). It hangs from the sky crane on a fixed
// joint and a cable until released; released or not, touching down too fast destroys it (and the crane
// with it when it was still hanging), unless Mode_test is set.
#include <array>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace eng {
class WheelCollider;
}

class CarCrontrol : public eng::Component {
public:
    eng::Ref<eng::Component> front_left, front_right, middle_left, middle_right, back_left, back_right;
    eng::Ref<eng::Object> FL, FR, BL, BR, ML, MR;
    eng::Ref<eng::Component> TxtSpeed;
    float Torque = 400;
    float Speed = 0;   // km/h
    float SpeedY = 0;  // m/s, up
    float MaxSpeed = 50;
    float CoefAcceleration = 10;
    float WheelAngleMax = 10;
    float DAmax = 20;
    bool Freinage = false;
    bool Release = false, Released = false;
    eng::Ref<eng::Component> Line;  // the cable
    float Altitude = 0, landing_altitude = 0, Marge_landing = 0, MaxSpeed_landing = 0;
    eng::Ref<eng::Component> explosion;
    bool destroyed = false;
    eng::Ref<eng::Component> Skycrane_Explosion;  // the crane's Destruction
    eng::Ref<eng::Object> Rover_to_explode;
    bool Mode_test = false;

    // A brake that holds without the wheel solver taking an infinite torque.
    static constexpr float holdingbrake = 2000;
    float steerangle(float direction, float speed) const;
    // Drops the rover from the crane: its joint and the cable's line go.
    void cut();

    void start() override;
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    std::array<eng::WheelCollider*, 6> wheels() const;  // FL FR ML MR BL BR
    void drive(float power, float dt);
    void coast();
    void steer(float direction);
    void turnmeshes(float dt);
};
