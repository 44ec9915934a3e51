#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

namespace {
// A 1000 kg box car with four wheels at its corners on a large flat ground.
Object* car(Scene& s) {
    s.box({0, -0.5f, 0}, {400, 1, 400}, 0, nullptr, "ground");
    Object* body = s.box({0, 1.0f, 0}, {1.6f, 0.5f, 3.6f}, 1000, nullptr, "car");
    for (int i = 0; i < 4; ++i) {
        Object* w = s.w.create("wheel", body);
        w->transform().setLocalPosition({i & 1 ? 0.8f : -0.8f, -0.1f, i & 2 ? 1.3f : -1.3f});
        auto* wc = w->add<WheelCollider>();
        wc->radius = 0.35f;
        wc->suspensionDistance = 0.3f;
    }
    body->add<CarController>();
    return body;
}
}  // namespace

TEST(PhysicsVehicle, CarAcceleratesSteersAndStopsUnderBrake) {
    Scene s;
    Object* body = car(s);
    auto* cc = body->get<CarController>();
    s.steps(100);  // settle on the springs
    for (WheelCollider* w : cc->wheels()) EXPECT_TRUE(w->isGrounded());
    EXPECT_NEAR(cc->speedKmh(), 0, 0.5f);
    cc->setInput(1, 0, 0);
    s.steps(200);
    float speed = cc->speedKmh();
    EXPECT_GT(speed, 10);
    EXPECT_GT(body->transform().position().z, 5);
    EXPECT_NEAR(body->transform().position().x, 0, 0.5f);
    EXPECT_GT(cc->wheels()[0]->rpm(), 10);
    // Steering right (positive) turns the heading toward +x.
    cc->setInput(0.5f, 0, 1);
    s.steps(100);
    EXPECT_GT(body->transform().forward().x, 0.2f);
    // Full brake stops it and holds it.
    cc->setInput(0, 1, 0);
    s.steps(250);
    EXPECT_NEAR(cc->speedKmh(), 0, 0.2f);
    vec3 held = body->transform().position();
    s.steps(50);
    EXPECT_LT(glm::length(body->transform().position() - held), 0.1f);
    EXPECT_NEAR(cc->speedKmh(), 0, 0.05f);
    // Reverse drives backwards.
    cc->setReverse(true);
    cc->setInput(1, 0, 0);
    s.steps(150);
    EXPECT_LT(cc->speedKmh(), -3);
    EXPECT_EQ(cc->gear(), -1);
}

TEST(PhysicsVehicle, FullBrakeHoldsARestingCarStill) {
    // Flat ground, slopes the car faces up and down (about x) and one it stands across (about z).
    struct Case {
        vec3 tilt;
        bool rollsWhenReleased;
    };
    for (Case c : {Case{{0, 0, 0}, false}, Case{{8, 0, 0}, true}, Case{{-8, 0, 0}, true}, Case{{0, 0, 8}, false}}) {
        Scene s;
        Object* body = car(s);
        s.w.find("ground")->transform().setEulerAngles(c.tilt);
        body->transform().setEulerAngles(c.tilt);
        auto* cc = body->get<CarController>();
        cc->setInput(0, 1, 0);
        s.steps(100);  // settle on the springs, braked
        vec3 held = body->transform().position();
        s.steps(250);  // 5 s
        EXPECT_LT(glm::length(body->transform().position() - held), 0.002f) << c.tilt.x << " " << c.tilt.z;
        EXPECT_LT(glm::length(body->get<RigidBody>()->velocity()), 0.001f) << c.tilt.x << " " << c.tilt.z;
        EXPECT_LT(glm::length(body->get<RigidBody>()->angularVelocity()), 0.001f) << c.tilt.x << " " << c.tilt.z;
        // Let go of the brake: it rolls down a slope it faces.
        cc->setInput(0, 0, 0);
        s.steps(50);
        if (c.rollsWhenReleased) {
            EXPECT_GT(glm::length(body->transform().position() - held), 0.1f) << c.tilt.x;
        }
    }
}

TEST(PhysicsVehicle, FrictionCurveIsPiecewiseInSlip) {
    WheelFrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
    struct Point {
        float slip, value;
    };
    for (Point p : {Point{0, 0}, Point{0.2f, 1}, Point{0.4f, 2}, Point{0.6f, 1.5f}, Point{0.8f, 1}, Point{3, 1},
                    Point{-0.6f, 1.5f}})
        EXPECT_NEAR(c.evaluate(p.slip), p.value, 1e-5f) << p.slip;
    // Degenerate curves: no rising part, a drop straight to the asymptote, no stiffness, bad numbers.
    EXPECT_FLOAT_EQ((WheelFrictionCurve{0, 1, 0.5f, 0.5f, 1}).evaluate(0), 1);
    EXPECT_FLOAT_EQ((WheelFrictionCurve{0.4f, 1, 0.2f, 0.5f, 1}).evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ((WheelFrictionCurve{0.4f, 1, 0.8f, 0.5f, 0}).evaluate(0.4f), 0);
    EXPECT_FLOAT_EQ(c.evaluate(std::nanf("")), 0);
}

namespace {
// Distance a car settled at rest slides before it stops after being set moving at 10 m/s along `dir`
// (local to the car), under full brake, with the given tyre curves.
float skid(const vec3& dir, const WheelFrictionCurve& fwd, const WheelFrictionCurve& side, float brake) {
    Scene s;
    Object* body = car(s);
    auto* cc = body->get<CarController>();
    for (WheelCollider* w : cc->wheels()) {
        w->forwardFriction = fwd;
        w->sidewaysFriction = side;
    }
    cc->maxBrakeTorque = brake;
    cc->setInput(0, 1, 0);
    s.steps(100);
    vec3 start = body->transform().position();
    body->get<RigidBody>()->setVelocity(dir * 10.0f);
    for (int i = 0; i < 500 && glm::length(body->get<RigidBody>()->velocity()) > 0.01f; ++i) s.steps(1);
    return glm::length(body->transform().position() - start);
}
}  // namespace

TEST(PhysicsVehicle, SlidingTyresGripAsTheirCurvesSay) {
    // A locked wheel slides on the asymptote: stopping from 10 m/s takes v^2 / (2 mu g).
    WheelFrictionCurve grippy{0.4f, 1, 0.8f, 0.5f, 1}, slippery{0.4f, 1, 0.8f, 0.25f, 1};
    float locked = skid({0, 0, 1}, grippy, grippy, 1e6f);
    float lockedSlippery = skid({0, 0, 1}, slippery, grippy, 1e6f);
    EXPECT_NEAR(locked, 100 / (2 * 0.5f * 9.81f), 1.5f);
    EXPECT_NEAR(lockedSlippery, 100 / (2 * 0.25f * 9.81f), 3.0f);
    // A brake below the tyre's peak keeps the wheels rolling: the brake alone sets the stopping distance
    // (4 x 400 N m on 0.35 m wheels: 4.6 kN on 1000 kg), whatever the asymptote.
    float rolling = skid({0, 0, 1}, slippery, grippy, 400);
    EXPECT_NEAR(rolling, 100 / (2 * 4 * 400 / 0.35f / 1000), 0.8f);
    // Sideways the sideways curve decides.
    float across = skid({1, 0, 0}, grippy, grippy, 1e6f);
    float acrossSlippery = skid({1, 0, 0}, grippy, slippery, 1e6f);
    EXPECT_NEAR(acrossSlippery / across, 2.0f, 0.3f);
}

TEST(PhysicsVehicle, InfiniteBrakeTorqueAndWheelPose) {
    Scene s;
    Object* body = car(s);
    s.steps(80);
    for (WheelCollider* w : body->get<CarController>()->wheels()) w->brakeTorque = std::numeric_limits<float>::infinity();
    body->get<CarController>()->setEnabled(false);
    body->get<RigidBody>()->addForce({0, 0, 2000}, ForceMode::Force);
    s.steps(20);
    EXPECT_NEAR(body->get<RigidBody>()->velocity().z, 0, 0.05f);
    WheelCollider* w = body->get<CarController>()->wheels()[0];
    vec3 pos;
    quat rot;
    w->getWorldPose(pos, rot);
    // The wheel's centre sits one radius above the ground.
    EXPECT_NEAR(pos.y, 0.35f, 0.03f);
    WheelHit hit;
    ASSERT_TRUE(w->getGroundHit(hit));
    EXPECT_NEAR(hit.force, 1000 * 9.81f / 4, 150);
}

TEST(PhysicsRope, HangsBetweenTwoPins) {
    Scene s;
    s.pw.setAutoSimulation(false);  // ropes run their own solver
    Object* left = s.w.create("left");
    left->transform().setPosition({-1, 2, 0});
    Object* right = s.w.create("right");
    right->transform().setPosition({1, 2, 0});
    Object* ro = s.w.create("rope");
    auto* rope = ro->add<Rope>();
    // 21 particles over 3 m of rope spanning 2 m: it must sag.
    for (int i = 0; i <= 20; ++i) rope->spawnPoints.push_back({-1.5f + 0.15f * float(i), 2, 0});
    // Pins as the rope package gives them: components on the rope's object.
    auto* p0 = ro->add<RopePin>();
    p0->location = 0;
    p0->target = left;
    auto* p1 = ro->add<RopePin>();
    p1->location = 1;
    p1->target = right;
    s.steps(400);
    ASSERT_EQ(rope->particleCount(), 21);
    EXPECT_EQ(rope->measurements().particleCount, 21);
    EXPECT_NEAR(glm::length(rope->positionAt(0) - vec3(-1, 2, 0)), 0, 1e-5f);
    EXPECT_NEAR(glm::length(rope->positionAt(20) - vec3(1, 2, 0)), 0, 1e-5f);
    float lowest = rope->positionAt(10).y;
    for (int i = 0; i <= 20; ++i) EXPECT_GE(rope->positionAt(i).y, lowest - 1e-4f);
    // A 3 m catenary over a 2 m span sags by about 0.95 m.
    EXPECT_NEAR(2 - lowest, 0.95f, 0.12f);
    EXPECT_NEAR(rope->positionAt(10).x, 0, 0.02f);
    // At rest: the middle does not move any more.
    s.steps(20);
    EXPECT_NEAR(rope->positionAt(10).y, lowest, 2e-3f);
    // Tube mesh: 8 vertices per particle, 6 indices per ring segment.
    EXPECT_EQ(rope->meshVertices().size(), 21u * 8u);
    EXPECT_EQ(rope->meshIndices().size(), 20u * 8u * 6u);
    std::uint64_t v = rope->meshVersion();
    rope->suppressRebuild = true;
    s.steps(3);
    EXPECT_EQ(rope->meshVersion(), v);
    // A live radius change and moving a pin.
    rope->suppressRebuild = false;
    rope->radius = 0.05f;
    right->transform().setPosition({2, 2, 0});
    s.steps(200);
    EXPECT_NEAR(glm::length(rope->meshVertices()[0] - rope->positionAt(0)), 0.05f, 1e-4f);
    EXPECT_NEAR(glm::length(rope->positionAt(20) - vec3(2, 2, 0)), 0, 1e-5f);
}

TEST(PhysicsRope, RestsOnAColliderAndSetPositionAt) {
    Scene s;
    s.box({0, 0, 0}, {4, 1, 4}, 0);
    Object* ro = s.w.create("rope");
    auto* rope = ro->add<Rope>();
    rope->radius = 0.05f;
    for (int i = 0; i < 10; ++i) rope->spawnPoints.push_back({-0.9f + 0.2f * float(i), 1.5f, 0});
    s.steps(150);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(rope->positionAt(i).y, 0.55f, 0.03f) << i;
    rope->setPositionAt(3, {0, 3, 0});
    EXPECT_EQ(rope->positionAt(3), vec3(0, 3, 0));
    rope->setPositionAt(99, {0, 3, 0});  // out of range: ignored
}

TEST(PhysicsVehicle, GearRequestsAndRestCountdown) {
    Scene s;
    Object* body = car(s);
    auto* cc = body->get<CarController>();
    s.steps(10);
    // Requests the controller ignores: below -1, past its gears, the gear it is in.
    for (int g : {-2, cc->numberOfGears(), 0}) {
        cc->shiftGear(g);
        EXPECT_FALSE(cc->changingGear()) << g;
    }
    cc->shiftGear(2);
    EXPECT_TRUE(cc->changingGear());
    EXPECT_EQ(cc->currentGear(), 0);
    s.steps(int(cc->shiftTime / 0.02f) + 1);
    EXPECT_FALSE(cc->changingGear());
    EXPECT_EQ(cc->currentGear(), 2);
    cc->shiftGear(-1);
    s.steps(20);
    EXPECT_EQ(cc->direction(), -1);

    // A countdown of 20 holds the car for 19 steps and releases it on the 20th.
    cc->shiftGear(0);
    s.steps(20);
    cc->setInput(1, 0, 0.5f);
    cc->pleaseresetphysic = 20;
    auto* rb = body->get<RigidBody>();
    for (int i = 1; i <= 19; ++i) {
        s.steps(1);
        EXPECT_TRUE(rb->isKinematic()) << i;
        EXPECT_FALSE(cc->wheels()[0]->enabled());
    }
    EXPECT_EQ(cc->throttle(), 0);
    s.steps(1);
    EXPECT_FALSE(rb->isKinematic());
    EXPECT_TRUE(cc->wheels()[0]->enabled());
    EXPECT_EQ(cc->wheels()[0]->brakeTorque, 0);
}

TEST(PhysicsVehicle, RevLimitHoldsAWheelSpinningOffTheGround) {
    // The car held in the air: the driven wheels turn by the engine alone.
    struct Case {
        float revLimit;
        int gear;
        float top;  // the wheel speed the limit allows, rpm
    };
    for (Case c : {Case{600, 0, 600}, Case{600, 1, 600 / 0.7f}, Case{300, 0, 300}}) {
        Scene s;
        Object* body = car(s);
        body->transform().setPosition({0, 50, 0});
        body->get<RigidBody>()->setIsKinematic(true);
        auto* cc = body->get<CarController>();
        cc->revLimit = c.revLimit;
        cc->shiftGear(c.gear);
        cc->setInput(1, 0, 0);
        float last = 0;
        for (int i = 0; i < 1000; ++i) {
            s.steps(1);
            float rpm = 0;
            for (WheelCollider* w : cc->wheels()) rpm = std::max(rpm, std::abs(w->rpm()));
            ASSERT_LE(rpm, c.top) << i;
            ASSERT_GE(rpm, last - 1e-3f) << i;
            last = rpm;
        }
        EXPECT_GT(last, c.top * 0.95f) << c.gear;
    }
    // Without the limit the same wheels spin far past it.
    Scene s;
    Object* body = car(s);
    body->transform().setPosition({0, 50, 0});
    body->get<RigidBody>()->setIsKinematic(true);
    auto* cc = body->get<CarController>();
    cc->revLimit = 0;
    cc->setInput(1, 0, 0);
    s.steps(1000);
    float top = 0;
    for (WheelCollider* w : cc->wheels()) top = std::max(top, std::abs(w->rpm()));
    EXPECT_GT(top, 2000);
}
