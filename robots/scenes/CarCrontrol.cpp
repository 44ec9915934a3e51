/*
 * Drives a six-wheeled rover from the keyboard and decides whether its landing destroys it. Each
 * fixed step measures speed and altitude, then writes torque, brake and steering to the wheels,
 * turns the visible meshes to match, and lastly handles release and impact. The order counts,
 * because later writes to a wheel replace earlier ones.
 */
#include "robots/scenes/CarCrontrol.h"

#include <cmath>
#include <string>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"
#include "robots/scenes/motion.h"
#include "robots/scenes/scenekit.h"

std::array<eng::WheelCollider*, 6> CarCrontrol::wheels() const {
    auto w = [](const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::WheelCollider*>(c.get()); };
    return {w(front_left), w(front_right), w(middle_left), w(middle_right), w(back_left), w(back_right)};
}

// The largest angle changes linearly with speed, from DAmax at rest to WheelAngleMax at MaxSpeed.
// With the defaults, 25 km/h gives 20 - 10 / 50 * 25 = 15 degrees, and direction -1 makes it -15.
// A MaxSpeed of 0 would divide by zero, hence the test.
float CarCrontrol::steerangle(float direction, float speed) const {
    const float d = MaxSpeed > 0 ? DAmax + (WheelAngleMax - DAmax) / MaxSpeed * speed : DAmax;
    return d * direction;
}

void CarCrontrol::start() {
    if (auto* rb = object().get<eng::RigidBody>()) rb->setCenterOfMass({0, -0.8f, 0});
}

void CarCrontrol::drive(float power, float dt) {
    for (auto* w : wheels())
        if (w) {
            w->brakeTorque = 0;
            w->motorTorque = power * Torque * CoefAcceleration * dt;
        }
}

void CarCrontrol::coast() {
    auto* rb = object().get<eng::RigidBody>();
    const float vy = rb ? rb->velocity().y : 0;
    for (auto* w : wheels())
        if (w) {
            if (vy > 0) w->motorTorque = -10;
            else w->brakeTorque = holdingbrake;
        }
}

void CarCrontrol::steer(float direction) {
    const float a = steerangle(direction, Speed);
    const auto w = wheels();
    // The back pair turns against the front pair, which tightens the curve, and the middle pair
    // stays straight. This relies on the order given by wheels().
    for (int i = 0; i < 6; ++i)
        if (w[std::size_t(i)]) w[std::size_t(i)]->steerAngle = i < 2 ? a : i >= 4 ? -a : 0;
}

void CarCrontrol::turnmeshes(float dt) {
    const auto w = wheels();
    const eng::Ref<eng::Object>* m[6] = {&FL, &FR, &ML, &MR, &BL, &BR};
    for (int i = 0; i < 6; ++i) {
        auto* wc = w[std::size_t(i)];
        eng::Object* o = m[i]->get();
        if (!wc || !o) continue;
        // Revolutions per minute become degrees for this step: 60 rpm is 360 degrees per second,
        // or 7.2 degrees in a 0.02 s step.
        o->transform().rotate({wc->rpm() / 60 * 360 * dt, 0, 0});
        if (i == 2 || i == 3) continue;  // the middle pair does not steer
        const eng::vec3 e = o->transform().localEulerAngles();
        o->transform().setLocalEulerAngles({e.x, wc->steerAngle - e.z, e.z});
    }
}

// Each piece is looked up and skipped if absent, so a crash after a release may call this again.
void CarCrontrol::cut() {
    if (auto* j = object().get<eng::FixedJoint>()) j->destroy();
    if (auto* cable = dynamic_cast<::Line*>(Line.get()))
        if (auto* r = cable->lr.get()) r->destroy();
}

void CarCrontrol::fixedUpdate() {
    const float dt = float(world().clock().fixedDeltaTime());
    auto* rb = object().get<eng::RigidBody>();
    const eng::vec3 v = rb ? rb->velocity() : eng::vec3(0.0f);
    Speed = glm::length(v) * 3.6f;
    // The value is in km/h and says so (a pupil compares it with MaxSpeed).
    scenekit::settext(TxtSpeed, "Speed : " + std::to_string(int(Speed)) + " km/h");
    SpeedY = v.y;
    Altitude = transform().position().y - landing_altitude;

    const auto& in = world().service<eng::Input>();
    const bool up = in.getKey(eng::key::UpArrow), down = in.getKey(eng::key::DownArrow);
    const float vertical = in.getAxis("Vertical"), horizontal = in.getAxis("Horizontal");
    if (up && Speed < MaxSpeed && !Freinage) drive(vertical, dt);
    if ((!up && !Freinage) || Speed > MaxSpeed) coast();
    steer(horizontal);
    if (in.getKey(eng::key::Space)) {
        Freinage = true;
        for (auto* w : wheels())
            if (w) {
                w->brakeTorque = holdingbrake;
                w->motorTorque = 0;
            }
    } else {
        Freinage = false;
    }
    // Comes after coast, which has just set the brakes because the up key is not held; drive
    // clears them again, otherwise reversing would be blocked.
    if (down && Speed < MaxSpeed) drive(vertical, dt);
    turnmeshes(dt);

    // Release is a one-shot request. It is handled before the impact test, so a rover released in
    // this very step no longer takes the crane with it.
    if (Release) {
        cut();
        Release = false;
        Released = true;
    }
    // SpeedY is positive upwards, so the limit is a signed value: with -3, falling at -5 is a
    // crash and falling at -2 is not. The destroyed flag lets this run only once.
    if (Altitude <= Marge_landing && SpeedY < MaxSpeed_landing && !destroyed && !Mode_test) {
        cut();
        scenekit::play(explosion);
        scenekit::show(Rover_to_explode, false);
        if (!Released)
            if (auto* crane = dynamic_cast<Destruction*>(Skycrane_Explosion.get())) crane->blowup();
        Released = destroyed = true;
    }
}

const eng::reflect::Type* CarCrontrol::reflectType() const {
    return eng::reflect::Registry::global().of<CarCrontrol>();
}
