/*
 * Drives a rover from two numbers, Rover_Power and Rover_Direction, instead of keys. Each fixed
 * step measures the speed, sets torque, brakes and steering on the wheels, then moves the meshes
 * to the wheels' poses. Zero power means braking, so there is no separate brake command.
 */
#include "robots/scenes/mars2CarCrontrol.h"

#include <cmath>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"

namespace {
eng::WheelCollider* wheel(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::WheelCollider*>(c.get()); }
}  // namespace

float mars2CarCrontrol::steerangle(float direction, float speed) const {
    const float d = MaxSpeed > 0 ? DAmax + (WheelAngleMax - DAmax) / MaxSpeed * speed : DAmax;
    return d * direction;
}

void mars2CarCrontrol::start() {
    if (auto* rb = object().get<eng::RigidBody>()) rb->setCenterOfMass({0, -0.8f, 0});
}

void mars2CarCrontrol::drive(float power, float dt) {
    for (auto& c : wheels)
        if (auto* w = wheel(c)) {
            w->brakeTorque = 0;
            w->motorTorque = power * Torque * CoefAcceleration * dt;
        }
}

void mars2CarCrontrol::coast() {
    auto* rb = object().get<eng::RigidBody>();
    const float vy = rb ? rb->velocity().y : 0;
    for (auto& c : wheels)
        if (auto* w = wheel(c)) {
            // While the body is rising, a slight reverse torque is used instead of the brake.
            if (vy > 0) w->motorTorque = -10;
            else w->brakeTorque = holdingbrake;
        }
}

void mars2CarCrontrol::steer(float direction) {
    const float a = steerangle(direction, Speed);
    // Here the first two wheels steer, the next two steer the opposite way and any others stay
    // straight.
    for (std::size_t i = 0; i < wheels.size(); ++i)
        if (auto* w = wheel(wheels[i])) w->steerAngle = i < 2 ? a : i < 4 ? -a : 0;
}

void mars2CarCrontrol::fixedUpdate() {
    const float dt = float(world().clock().fixedDeltaTime());
    auto* rb = object().get<eng::RigidBody>();
    const eng::vec3 v = rb ? rb->velocity() : eng::vec3(0.0f);
    Speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * 3.6f;
    SpeedY = v.y;
    const float p = Rover_Power;
    // Freinage still holds the previous step's state here, so after a stop a positive power starts
    // to drive one step later.
    if (p > 0 && Speed < MaxSpeed && !Freinage) drive(p, dt);
    if ((p == 0 && !Freinage) || Speed > MaxSpeed) coast();
    steer(Rover_Direction);
    if (p != 0) {
        Freinage = false;
    } else {
        Freinage = true;
        // Runs after coast and replaces what it wrote, so a rover with zero power is held by its
        // brakes with no motor torque left.
        for (auto& c : wheels)
            if (auto* w = wheel(c)) {
                w->brakeTorque = holdingbrake;
                w->motorTorque = 0;
            }
    }
    if (p < 0 && Speed < MaxSpeed) drive(p, dt);
    // The meshes follow their wheels.
    for (std::size_t i = 0; i < wheels.size() && i < meshes.size(); ++i)
        if (auto* w = wheel(wheels[i]); w && meshes[i]) {
            // Wheel i moves mesh i, and the loop ends with the shorter list.
            eng::vec3 pos;
            eng::quat rot;
            w->getWorldPose(pos, rot);
            meshes[i]->transform().setPosition(pos);
            meshes[i]->transform().setRotation(rot);
        }
}

const eng::reflect::Type* mars2CarCrontrol::reflectType() const {
    return eng::reflect::Registry::global().of<mars2CarCrontrol>();
}
