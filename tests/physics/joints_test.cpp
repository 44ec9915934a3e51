#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

namespace {
// A door-like bar on a vertical hinge (no gravity torque about a vertical axis).
HingeJoint* door(Scene& s, Object*& bar) {
    bar = s.box({1, 0, 0}, {2, 0.2f, 0.2f}, 2);
    auto* h = bar->add<HingeJoint>();
    h->setAnchor({-1, 0, 0});
    h->setAxis({0, 1, 0});
    return h;
}
}  // namespace

TEST(PhysicsJoints, HingeSpringReachesAndHoldsItsTarget) {
    for (float target : {40.0f, -60.0f}) {
        Scene s;
        Object* bar;
        HingeJoint* h = door(s, bar);
        h->setUseSpring(true);
        h->setSpring({50, 10, target});
        s.steps(250);
        EXPECT_NEAR(h->angle(), target, 1.0f) << target;
        EXPECT_NEAR(h->velocity(), 0, 1.0f);
        s.steps(50);
        EXPECT_NEAR(h->angle(), target, 1.0f);
        // The pivot stays put.
        EXPECT_NEAR(glm::length(bar->transform().transformPoint({-1, 0, 0}) - vec3(0, 0, 0)), 0, 0.01f);
    }
}

TEST(PhysicsJoints, StiffSpringStaysStable) {
    Scene s;
    Object* bar;
    HingeJoint* h = door(s, bar);
    h->setUseSpring(true);
    h->setSpring({100000, 1000, 30});
    s.steps(100);
    EXPECT_NEAR(h->angle(), 30, 1.0f);
}

TEST(PhysicsJoints, HingeMotorReachesItsTargetVelocity) {
    Scene s;
    Object* bar;
    HingeJoint* h = door(s, bar);
    h->setUseMotor(true);
    h->setMotor({90, 50, 0});
    s.steps(100);
    EXPECT_NEAR(h->velocity(), 90, 1.0f);
    EXPECT_NEAR(glm::length(bar->get<RigidBody>()->angularVelocity()), 90 * 3.14159265f / 180, 0.02f);
    // Positive velocity turns the body positively about the axis: the angle grows.
    float a0 = h->angle();
    s.steps(5);
    float turned = std::remainder(h->angle() - a0, 360.0f);
    EXPECT_NEAR(turned, 90 * 0.1f, 0.5f);
    // freeSpin: with the motor's target below the present speed it does not brake.
    h->setMotor({10, 50, 1});
    s.steps(20);
    EXPECT_GT(h->velocity(), 80);
}

TEST(PhysicsJoints, HingeLimitsStopTheMotor) {
    Scene s;
    Object* bar;
    HingeJoint* h = door(s, bar);
    h->setUseMotor(true);
    h->setMotor({120, 30, 0});
    h->setUseLimits(true);
    h->setLimits({-10, 45});
    s.steps(150);
    EXPECT_NEAR(h->angle(), 45, 2.0f);
}

TEST(PhysicsJoints, HingeLimitBouncinessSetsTheRebound) {
    // A door swung at 90 deg/s into its 45 degree stop comes back at bounciness x 90 deg/s, unless it
    // comes slower than bounceMinVelocity.
    struct Case {
        float bounciness, minVelocity, rebound;
    };
    for (Case c : {Case{0, 0.2f, 0}, Case{0.5f, 0.2f, 45}, Case{1, 0.2f, 90}, Case{0.8f, 120, 0}}) {
        Scene s;
        Object* bar;
        HingeJoint* h = door(s, bar);
        h->setUseLimits(true);
        h->setLimits({-60, 45, c.bounciness, c.minVelocity, 0});
        s.steps(2);
        float w = 90 * 3.14159265f / 180;
        bar->get<RigidBody>()->setAngularVelocity({0, w, 0});
        bar->get<RigidBody>()->setVelocity(glm::cross(vec3(0, w, 0), vec3(1, 0, 0)));
        s.steps(1);
        ASSERT_NEAR(h->velocity(), 90, 3);
        float back = 0, peak = -1e9f;
        for (int i = 0; i < 40; ++i) {
            s.steps(1);
            back = std::max(back, -h->velocity());
            peak = std::max(peak, h->angle());
        }
        EXPECT_NEAR(back, c.rebound, 9) << c.bounciness;
        EXPECT_LT(peak, 47) << c.bounciness;
    }
}

TEST(PhysicsJoints, ReconnectingMakesThePresentPoseAngleZero) {
    Scene s;
    Object* bar;
    HingeJoint* h = door(s, bar);
    h->setUseMotor(true);
    h->setMotor({90, 50, 0});
    s.steps(30);
    EXPECT_GT(h->angle(), 20);
    h->setUseMotor(false);
    h->setConnectedBody(nullptr);
    s.steps(1);
    EXPECT_NEAR(h->angle(), 0, 2.0f);
}

TEST(PhysicsJoints, FixedJointHoldsTwoBodies) {
    Scene s;
    Object* a = s.box({0, 5, 0}, vec3(1), 1);
    Object* b = s.box({1.5f, 5, 0}, vec3(1), 1);
    // Anchored to the world by a, and b welded to a.
    a->add<FixedJoint>();
    auto* weld = b->add<FixedJoint>();
    weld->setConnectedBody(a->get<RigidBody>());
    s.steps(100);
    EXPECT_NEAR(glm::length(a->transform().position() - vec3(0, 5, 0)), 0, 0.02f);
    EXPECT_NEAR(glm::length(b->transform().position() - vec3(1.5f, 5, 0)), 0, 0.05f);
    EXPECT_LT(angleBetween(b->transform().rotation(), quat(1, 0, 0, 0)), 1.0f);
    EXPECT_NEAR(glm::length(weld->connectedAnchor() - vec3(1.5f, 0, 0)), 0, 1e-4f);
    EXPECT_GT(glm::length(weld->currentForce()), 5.0f);  // holding b's weight
}

TEST(PhysicsJoints, BrokenJointIsDestroyedAndReported) {
    Scene s;
    Object* a = s.box({0, 5, 0}, vec3(1), 10);
    auto* j = a->add<FixedJoint>();
    j->setBreakForce(50);  // less than the weight, 98 N
    int broken = 0;
    s.pw.jointBroken.add([&](Joint&, float f) {
        ++broken;
        EXPECT_GT(f, 50);
    });
    s.steps(3);
    EXPECT_EQ(broken, 1);
    EXPECT_TRUE(a->getAll<FixedJoint>().empty());
    s.steps(20);
    EXPECT_LT(a->transform().position().y, 4.5f);
}

TEST(PhysicsJoints, SeveralJointsPerObjectInOrderAdded) {
    Scene s;
    Object* a = s.box({0, 5, 0}, vec3(1), 1);
    Object* b = s.box({2, 5, 0}, vec3(1), 1);
    auto* h1 = a->add<HingeJoint>();
    auto* h2 = a->add<HingeJoint>();
    h2->setConnectedBody(b->get<RigidBody>());
    auto all = a->getAll<HingeJoint>();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], h1);
    EXPECT_EQ(all[1], h2);
    s.steps(20);
    h2->destroy();
    s.steps(20);
    EXPECT_EQ(a->getAll<HingeJoint>().size(), 1u);
}

TEST(PhysicsJoints, ConfigurableJointDriveAndLocks) {
    Scene s;
    s.pw.setGravity({0, 0, 0});
    Object* a = s.box({0, 0, 0}, vec3(0.5f), 1);
    auto* j = a->add<ConfigurableJoint>();
    j->setAxis({1, 0, 0});
    j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    j->xMotion = ConfigurableJointMotion::Limited;
    j->linearLimit.limit = 2;
    j->xDrive = {100, 20, 1e9f};
    j->targetPosition = {-1, 0, 0};
    j->apply();
    a->get<RigidBody>()->setVelocity({0, 3, 3});
    s.steps(200);
    vec3 p = a->transform().position();
    EXPECT_NEAR(p.x, 1.0f, 0.05f);  // the connected anchor sits at target: the body the other way
    EXPECT_NEAR(p.y, 0, 0.02f);
    EXPECT_NEAR(p.z, 0, 0.02f);
    // The limit holds a push beyond it.
    j->xDrive = {};
    j->apply();
    a->get<RigidBody>()->setVelocity({20, 0, 0});
    s.steps(50);
    EXPECT_LT(a->transform().position().x, 2.1f);
}

namespace {
// A body on a slider along `axis` through the origin, every other axis locked.
ConfigurableJoint* slider(Scene& s, Object*& body, const vec3& axis, float mass) {
    body = s.box({0, 0, 0}, vec3(0.5f), mass);
    auto* j = body->add<ConfigurableJoint>();
    j->setAxis(axis);
    j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    j->apply();
    return j;
}
}  // namespace

TEST(PhysicsJoints, DriveForceIsCappedAtItsMaximumForce) {
    {
        // A stiff spring far from its target pulls with just the cap: 4 N on 2 kg, 2 m/s^2 for 0.5 s.
        Scene s;
        s.pw.setGravity({0, 0, 0});
        Object* a;
        ConfigurableJoint* j = slider(s, a, {1, 0, 0}, 2);
        j->setXDrive({1e5f, 0, 4});
        j->setTargetPosition({-10, 0, 0});
        s.steps(25);
        EXPECT_NEAR(a->transform().position().x, 0.25f, 0.03f);
        EXPECT_NEAR(a->get<RigidBody>()->velocity().x, 1.0f, 0.05f);
        EXPECT_LT(std::abs(j->currentForce().x), 4.5f);
    }
    // A vertical slider holding 1 kg (9.81 N): a cap below the weight lets it drop, one above holds it.
    for (float cap : {5.0f, 20.0f, std::numeric_limits<float>::max()}) {
        Scene s;
        Object* a;
        ConfigurableJoint* j = slider(s, a, {0, 1, 0}, 1);
        j->setXDrive({2000, 60, cap});
        s.steps(100);
        float y = a->transform().position().y;
        if (cap < 9.81f) EXPECT_LT(y, -5.0f) << cap;
        else EXPECT_NEAR(y, -9.81f / 2000, 0.01f) << cap;
    }
}

namespace {
// The body's turn about `axis` (degrees, signed).
float turnAbout(Object* o, const vec3& axis) {
    quat q = o->transform().rotation();
    vec3 v(q.x, q.y, q.z);
    return 2 * std::atan2(glm::dot(v, axis), q.w) * 180 / 3.14159265f;
}
}  // namespace

TEST(PhysicsJoints, AngularDrivesTurnTowardTheTargetRotation) {
    struct Case {
        vec3 axis;                  // the turn asked of the connected side, in the joint frame
        bool yz;                    // driven by angularYZDrive (else angularXDrive)
    };
    for (Case c : {Case{{1, 0, 0}, false}, Case{{0, 1, 0}, true}, Case{{0, 0, 1}, true}}) {
        Scene s;
        s.pw.setGravity({0, 0, 0});
        Object* a;
        ConfigurableJoint* j = slider(s, a, {1, 0, 0}, 1);
        j->xMotion = ConfigurableJointMotion::Locked;
        j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Free;
        JointDrive d{20, 2, std::numeric_limits<float>::max()};
        if (c.yz) j->angularYZDrive = d;
        else j->angularXDrive = d;
        j->setTargetRotation(glm::angleAxis(glm::radians(40.0f), c.axis));
        s.steps(200);
        // The body turns the other way (the target is the connected side relative to the body).
        EXPECT_NEAR(turnAbout(a, c.axis), -40.0f, 1.0f) << c.axis.x << c.axis.y << c.axis.z;
        EXPECT_LT(glm::length(a->get<RigidBody>()->angularVelocity()), 0.02f);
        EXPECT_NEAR(glm::length(a->transform().position()), 0, 0.01f);
        // The other drive leaves this axis alone: pushed, it turns on freely (0.5 rad/s for 1 s).
        if (c.yz) j->setAngularYZDrive({});
        else j->setAngularXDrive({});
        if (c.yz) j->setAngularXDrive(d);
        else j->setAngularYZDrive(d);
        a->get<RigidBody>()->setAngularVelocity(c.axis * 0.5f);
        s.steps(50);
        EXPECT_NEAR(turnAbout(a, c.axis), -40.0f + 28.6f, 2.0f);
    }
    {
        // The torque is capped: 0.1 N m on a 1 kg cube of 0.5 m (I = 1/24) spins it up at 2.4 rad/s^2.
        Scene s;
        s.pw.setGravity({0, 0, 0});
        Object* a;
        ConfigurableJoint* j = slider(s, a, {1, 0, 0}, 1);
        j->xMotion = ConfigurableJointMotion::Locked;
        j->angularXMotion = ConfigurableJointMotion::Free;
        j->setAngularXDrive({1e5f, 0, 0.1f});
        j->setTargetRotation(glm::angleAxis(glm::radians(170.0f), vec3(1, 0, 0)));
        s.steps(25);
        EXPECT_NEAR(std::abs(a->get<RigidBody>()->angularVelocity().x), 1.2f, 0.06f);
    }
}

TEST(PhysicsJoints, JointToItsOwnBodyJoinsNothing) {
    Scene s;
    Log::setPrintLevel(LogLevel::Error);
    Object* a = s.box({0, 5, 0}, vec3(1), 1);
    a->add<FixedJoint>()->setConnectedBody(a->get<RigidBody>());
    s.steps(10);
    EXPECT_LT(a->transform().position().y, 5.0f);  // falls: nothing holds it
    EXPECT_TRUE(Log::contains("connected to its own body"));
    Log::setPrintLevel(LogLevel::Info);
}
