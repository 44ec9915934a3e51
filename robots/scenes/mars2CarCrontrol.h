#pragma once
// mars2CarCrontrol: the course rover, six wheels on wheel colliders driven by the gateway's power and
// steering. Forward power drives up to MaxSpeed (km/h), no power coasts then brakes, reverse power drives
// backwards; the front wheels steer one way and the rear ones the other, less the faster it goes.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class mars2CarCrontrol : public eng::Component {
public:
    // Wheel colliders and their meshes: FL FR BL BR ML MR.
    std::vector<eng::Ref<eng::Component>> wheels;
    std::vector<eng::Ref<eng::Object>> meshes;
    float Torque = 400;  // N m per wheel at full power and CoefAcceleration 1 for one second
    float Speed = 0;     // km/h
    float SpeedY = 0;    // m/s
    float MaxSpeed = 50;
    float CoefAcceleration = 10;
    float WheelAngleMax = 10;  // degrees at MaxSpeed
    float DAmax = 20;          // degrees at rest
    bool Freinage = false;
    float Rover_Power = 0;      // -1..1
    float Rover_Direction = 0;  // -1..1

    // A brake that holds without the solver taking an infinite torque.
    static constexpr float holdingbrake = 2000;
    // The steering angle of the front wheels for a direction at a speed.
    float steerangle(float direction, float speed) const;

    void start() override;
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    void drive(float power, float dt);
    void coast();
    void steer(float direction);
};
