#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/log.h"

#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

TEST(PhysicsBodies, FallsHalfGTSquaredInOneSecond) {
    // Integration error shrinks with the step: at 200 steps per second it is well inside 1 %.
    Scene s(0.005);
    Object* o = s.sphere({0, 100, 0}, 0.5f, 1);
    s.steps(200);
    float fell = 100 - o->transform().position().y;
    EXPECT_NEAR(fell, 4.905f, 4.905f * 0.01f);
    EXPECT_NEAR(o->get<RigidBody>()->velocity().y, -9.81f, 0.05f);
}

TEST(PhysicsBodies, SubstepsMakeTheEnginesStepExact) {
    Scene s;  // 0.02 s
    s.pw.setSubsteps(4);
    Object* o = s.sphere({0, 100, 0}, 0.5f, 1);
    s.steps(50);
    EXPECT_NEAR(100 - o->transform().position().y, 4.905f, 4.905f * 0.01f);
    // A force added before a step acts over all of it.
    Object* p = s.sphere({10, 0, 0}, 0.5f, 2);
    p->get<RigidBody>()->setUseGravity(false);
    p->get<RigidBody>()->addForce({10, 0, 0});
    s.steps(1);
    EXPECT_NEAR(p->get<RigidBody>()->velocity().x, 10 * 0.02f / 2, 1e-4f);
}

TEST(PhysicsBodies, GravityIsSettable) {
    Scene s(0.005);
    Object* o = s.sphere({0, 100, 0}, 0.5f, 1);
    s.pw.setGravity({0, -3.721f, 0});
    s.steps(200);
    EXPECT_NEAR(100 - o->transform().position().y, 0.5f * 3.721f, 0.5f * 3.721f * 0.01f);
}

TEST(PhysicsBodies, ChildColliderWithoutBodyMovesWithAncestorBody) {
    Scene s;
    Object* root = s.w.create("root");
    root->transform().setPosition({0, 10, 0});
    root->add<RigidBody>();
    Object* mid = s.w.create("mid", root);
    Object* leaf = s.box({2, 0, 0}, vec3(1), 0, mid, "leaf");
    s.box({0, 0, 0}, {40, 1, 40}, 0, nullptr, "ground");
    s.steps(1);
    auto* col = leaf->get<BoxCollider>();
    EXPECT_EQ(col->attachedRigidbody(), root->get<RigidBody>());
    s.steps(100);
    // The root fell until the leaf's box rested on the ground (top at 0.5; the box half height 0.5).
    EXPECT_NEAR(leaf->transform().position().y, 1.0f, 0.05f);
    EXPECT_NEAR(root->transform().position().y, 1.0f, 0.05f);
    // The leaf stays where the compound holds it.
    EXPECT_NEAR(leaf->transform().position().x - root->transform().position().x, 2.0f, 1e-3f);
    Bounds b = col->bounds();
    EXPECT_NEAR(b.center.y, 1.0f, 0.06f);
}

TEST(PhysicsBodies, SteppingOffFreezesBodiesButFixedStepsRun) {
    struct Counter : Component {
        int n = 0;
        void fixedUpdate() override { ++n; }
    };
    Scene s;
    Object* o = s.sphere({0, 10, 0}, 0.5f, 1);
    auto* c = o->add<Counter>();
    s.pw.setAutoSimulation(false);
    EXPECT_FALSE(s.w.autoSimulation());
    s.steps(50);
    EXPECT_EQ(o->transform().position().y, 10.0f);
    EXPECT_GE(c->n, 49);
    // A manual step of 1 ms moves it, stepping still off.
    s.pw.simulate(0.001);
    EXPECT_LT(o->transform().position().y, 10.0f);
    s.pw.setAutoSimulation(true);
    s.steps(10);
    EXPECT_LT(o->transform().position().y, 9.9f);
}

namespace {
std::vector<float> runStack(Scene& s) {
    s.box({0, 0, 0}, {20, 1, 20}, 0);
    std::vector<Object*> objs;
    for (int i = 0; i < 8; ++i) {
        objs.push_back(s.box({0.1f * float(i % 3), 1.0f + 1.05f * float(i), 0.07f * float(i)}, vec3(1), 1));
        objs.back()->transform().setEulerAngles({0, 7.0f * float(i), 0});
    }
    Object* ball = s.sphere({-3, 4, 0}, 0.4f, 2);
    ball->get<RigidBody>()->setVelocity({6, 0, 0.3f});
    s.steps(120);
    std::vector<float> out;
    for (Object* o : objs) {
        vec3 p = o->transform().position();
        quat q = o->transform().rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}
}  // namespace

TEST(PhysicsBodies, SameSceneTwiceGivesBitIdenticalPoses) {
    Scene s1, s2;
    auto a = runStack(s1);
    auto b = runStack(s2);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
    // Again in the first world after its scene was torn down (a scene reload).
    for (Object* o : s1.w.roots()) o->destroy();
    s1.steps(1);
    auto c = runStack(s1);
    ASSERT_EQ(a.size(), c.size());
    EXPECT_EQ(0, std::memcmp(a.data(), c.data(), a.size() * sizeof(float)));
}

TEST(PhysicsBodies, ForceModes) {
    // Each mode's velocity after one step of 0.02 s on a 2 kg body without gravity.
    struct Case {
        ForceMode mode;
        float expected;
    } cases[] = {{ForceMode::Force, 10 * 0.02f / 2}, {ForceMode::Acceleration, 10 * 0.02f},
                 {ForceMode::Impulse, 10 / 2.0f}, {ForceMode::VelocityChange, 10}};
    for (auto& c : cases) {
        Scene s;
        Object* o = s.sphere({0, 0, 0}, 0.5f, 2);
        auto* rb = o->get<RigidBody>();
        rb->setUseGravity(false);
        rb->setAngularDrag(0);
        rb->addForce({10, 0, 0}, c.mode);
        s.steps(1);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f) << int(c.mode);
    }
}

TEST(PhysicsBodies, ConstraintsFreezeAxesAndKinematicIgnoresForces) {
    Scene s;
    Object* o = s.sphere({0, 5, 0}, 0.5f, 1);
    auto* rb = o->get<RigidBody>();
    rb->setConstraints(FreezePositionY | FreezeRotation);
    rb->addForce({5, 0, 0}, ForceMode::VelocityChange);
    rb->addTorque({0, 3, 0}, ForceMode::VelocityChange);
    s.steps(10);
    EXPECT_FLOAT_EQ(o->transform().position().y, 5.0f);
    EXPECT_GT(o->transform().position().x, 0.5f);
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 0, 1e-6f);

    Object* k = s.sphere({3, 5, 0}, 0.5f, 1);
    k->get<RigidBody>()->setMass(0);  // allowed with kinematic, and read back as set
    k->get<RigidBody>()->setIsKinematic(true);
    EXPECT_EQ(k->get<RigidBody>()->mass(), 0.0f);
    k->get<RigidBody>()->addForce({100, 0, 0}, ForceMode::Impulse);
    s.steps(10);
    EXPECT_EQ(k->transform().position(), vec3(3, 5, 0));
}

TEST(PhysicsBodies, TransformWriteTeleportsADynamicBody) {
    Scene s;
    Object* o = s.sphere({0, 5, 0}, 0.5f, 1);
    s.steps(5);
    o->transform().setPosition({10, 20, 30});
    s.steps(1);
    vec3 p = o->transform().position();
    EXPECT_NEAR(p.x, 10, 1e-4f);
    EXPECT_NEAR(p.z, 30, 1e-4f);
    EXPECT_NEAR(p.y, 20, 0.1f);
}

TEST(PhysicsBodies, KinematicMovePushesAndTransformWriteTeleports) {
    Scene s;
    s.pw.setGravity({0, 0, 0});
    Object* pusher = s.box({0, 0, 0}, vec3(1), 1);
    auto* rb = pusher->get<RigidBody>();
    rb->setIsKinematic(true);
    Object* ball = s.sphere({1.2f, 0, 0}, 0.5f, 1);
    for (int i = 0; i < 20; ++i) {
        rb->movePosition({0.05f * float(i + 1), 0, 0});
        s.steps(1);
    }
    EXPECT_NEAR(rb->velocity().x, 2.5f, 1e-3f);  // 5 cm per 0.02 s step
    EXPECT_GT(ball->transform().position().x, 1.5f);
    EXPECT_GT(ball->get<RigidBody>()->velocity().x, 1.0f);
    // A gizmo jump of 10 m is a teleport: no velocity, nothing flung.
    pusher->transform().setPosition({-10, 0, 0});
    s.steps(1);
    EXPECT_EQ(rb->velocity(), vec3(0.0f));
    EXPECT_NEAR(pusher->transform().position().x, -10, 1e-5f);
}

TEST(PhysicsBodies, DestroyAndDisableDropBulletObjects) {
    Scene s;
    Object* ground = s.box({0, 0, 0}, {10, 1, 10}, 0);
    Object* o = s.sphere({0, 3, 0}, 0.5f, 1);
    s.steps(2);
    ground->destroy();
    s.steps(1);
    o->get<RigidBody>()->setEnabled(false);
    s.steps(10);
    RaycastHit hit;
    // Only the sphere's collider is left: static now that its body is disabled.
    EXPECT_TRUE(s.pw.raycast({{0, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, o->get<SphereCollider>());
    EXPECT_EQ(hit.rigidbody(), nullptr);
    o->destroy();
    s.steps(1);
    EXPECT_FALSE(s.pw.raycast({{0, 10, 0}, {0, -1, 0}}, hit));
}

TEST(PhysicsBodies, ConveyorHeldInPlaceCarriesWhatLiesOnIt) {
    // A belt body set back to its pose every frame with a velocity along x carries a box on it.
    Scene s;
    Object* belt = s.box({0, 0, 0}, {10, 0.5f, 2}, 5, nullptr, "belt");
    belt->get<RigidBody>()->setUseGravity(false);
    Object* load = s.box({-3, 0.75f, 0}, vec3(0.5f), 1, nullptr, "load");
    for (int i = 0; i < 100; ++i) {
        belt->transform().setPositionAndRotation({0, 0, 0}, quat(1, 0, 0, 0));
        belt->get<RigidBody>()->setVelocity({1, 0, 0});
        belt->get<RigidBody>()->setAngularVelocity({0, 0, 0});
        s.steps(1);
    }
    EXPECT_NEAR(belt->transform().position().x, 0.02f, 0.03f);
    EXPECT_GT(load->transform().position().x, -1.4f);  // about 1 m/s for 2 s, less the start
    EXPECT_NEAR(load->transform().position().y, 0.5f, 0.05f);
}

TEST(PhysicsBodies, NonFinitePosesAndValuesAreRefused) {
    Scene s;
    Log::setPrintLevel(LogLevel::Error);
    s.box({0, 0, 0}, {10, 1, 10}, 0);
    Object* o = s.sphere({0, 3, 0}, 0.5f, 1);
    Object* st = s.box({5, 0, 0}, vec3(1), 0);
    s.steps(2);
    float nan = std::numeric_limits<float>::quiet_NaN();
    o->transform().setPosition({nan, 0, 0});
    st->transform().setPosition({0, nan, 0});
    o->get<RigidBody>()->setVelocity({nan, 1, 1});
    st->get<BoxCollider>()->setSize({nan, 1, 1});
    s.steps(5);
    RaycastHit hit;
    EXPECT_TRUE(s.pw.raycast({{0, 10, 0}, {0, -1, 0}}, hit));  // the ground still answers
    EXPECT_TRUE(Log::contains("non-finite"));
    // A sound pose again: the body carries on.
    o->transform().setPosition({0, 3, 0});
    s.steps(20);
    EXPECT_LT(o->transform().position().y, 3.0f);
    EXPECT_TRUE(std::isfinite(o->transform().position().y));
    Log::setPrintLevel(LogLevel::Info);
}

TEST(PhysicsBodies, SleepingBodyWakesWhenWhatHoldsItMovesOrGoes) {
    Scene s;
    Object* ground = s.box({0, 0, 0}, {4, 1, 4}, 0, nullptr, "ground");
    Object* box = s.box({0, 1.0f, 0}, vec3(1), 1);
    Object* far = s.box({50, 1.0f, 0}, vec3(1), 1);  // asleep elsewhere, on its own ground
    s.box({50, 0, 0}, {4, 1, 4}, 0);
    s.steps(200);
    ASSERT_TRUE(box->get<RigidBody>()->isSleeping());
    ASSERT_TRUE(far->get<RigidBody>()->isSleeping());
    ground->transform().setPosition({0, -5, 0});  // dragged away by a gizmo
    s.steps(30);
    EXPECT_LT(box->transform().position().y, 0.0f);
    EXPECT_TRUE(far->get<RigidBody>()->isSleeping());  // nothing moved near it

    Object* platform = s.box({0, -20, 0}, {4, 1, 4}, 1, nullptr, "platform");
    platform->get<RigidBody>()->setIsKinematic(true);
    Object* rider = s.box({0, -19.0f, 0}, vec3(1), 1);
    s.steps(200);  // (bodies touching a kinematic body stay awake: Bullet keeps them so)
    for (int i = 1; i <= 50; ++i) {
        platform->get<RigidBody>()->movePosition({0, -20 + 0.02f * float(i), 0});
        s.steps(1);
    }
    EXPECT_NEAR(rider->transform().position().y, -18.0f, 0.05f);
}

// Bodies write their poses back parents first, whatever order they came in: a body held still (no
// gravity) under a falling one stays where it is, as do its own child and a body added after them.
TEST(PhysicsBodies, NestedBodiesAddedInAnyOrderWriteBackParentsFirst) {
    Scene s;
    Object* parent = s.w.create("parent");
    parent->transform().setPosition({0, 50, 0});
    Object* child = s.box({1, 0, 0}, vec3(0.5f), 0, parent, "child");
    Object* grandchild = s.box({0, 1, 0}, vec3(0.5f), 0, child, "grandchild");
    auto still = [](Object* o) {
        auto* rb = o->add<RigidBody>();
        rb->setMass(1);
        rb->setUseGravity(false);
    };
    still(child);  // deeper first
    parent->add<SphereCollider>()->setRadius(0.5f);
    parent->add<RigidBody>()->setMass(1);  // then its parent, which goes before it
    still(grandchild);                     // deeper than every body before it
    Object* other = s.sphere({10, 50, 0}, 0.5f, 1);
    other->get<RigidBody>()->setUseGravity(false);
    s.steps(50);
    EXPECT_LT(parent->transform().position().y, 47.0f);  // fell
    EXPECT_NEAR(child->transform().position().y, 50.0f, 1e-4f);
    EXPECT_NEAR(grandchild->transform().position().y, 51.0f, 1e-4f);
    EXPECT_NEAR(other->transform().position().y, 50.0f, 1e-4f);
}
