// Contacts that last: friction that holds a resting box and lets a sliding one slide, and a box carried by a
// moving kinematic platform.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/scene.h"

using namespace physics_test;

namespace {

struct Slope {
    Scene s{0.01};
    Object* box = nullptr;
    vec3 down{0.0f};  // unit vector down the slope
    // A box on a slope of tan = 0.5 (26.57 degrees), both with the given frictions, averaged.
    Slope(float staticFriction, float dynamicFriction) {
        float angle = std::atan(0.5f) * 180.0f / 3.14159265f;
        Object* slope = s.box({0, 0, 0}, {30, 1, 30}, 0);
        slope->transform().setEulerAngles({0, 0, angle});
        quat q = slope->transform().rotation();
        box = s.box(q * vec3(0, 1.0f, 0), vec3(1), 1);
        box->transform().setRotation(q);
        for (Object* o : {slope, box}) {
            PhysicMaterial& m = o->get<BoxCollider>()->material();
            m.staticFriction = staticFriction;
            m.dynamicFriction = dynamicFriction;
        }
        down = glm::normalize(q * vec3(-1, 0, 0));
        if (down.y > 0) down = -down;
    }
    RigidBody& rb() { return *box->get<RigidBody>(); }
    float along() { return glm::dot(box->transform().position(), down); }
};

}  // namespace

TEST(PhysicsContacts, StaticAndDynamicFrictionAreDistinct) {
    // Static 0.8 holds the box on a slope of 0.5 ...
    Slope rest(0.8f, 0.1f);
    rest.s.steps(20);
    float a0 = rest.along();
    rest.s.steps(100);
    EXPECT_LT(std::abs(rest.along() - a0), 0.01f);
    EXPECT_LT(glm::length(rest.rb().velocity()), 0.02f);
    // ... and once pushed, dynamic 0.1 lets it slide on, faster and faster (g (sin - 0.1 cos) = 3.5 m/s²).
    rest.rb().setVelocity(rest.down * 1.0f);
    float b0 = rest.along();
    rest.s.steps(50);
    float speed = glm::dot(rest.rb().velocity(), rest.down);
    EXPECT_GT(speed, 2.0f);
    EXPECT_GT(rest.along() - b0, 0.85f);  // 1 m/s for 0.5 s, plus 3.5 m/s² over it

    // The other way round: static 0.1 lets it start, dynamic 0.8 stops it again.
    Slope brake(0.1f, 0.8f);
    float c0 = brake.along();
    brake.s.steps(100);
    EXPECT_LT(glm::length(brake.rb().velocity()), 0.05f);
    EXPECT_LT(std::abs(brake.along() - c0), 0.2f);
    // Pushed at 2 m/s it comes to rest within a second (g (0.8 cos - sin) = 2.6 m/s² of braking).
    brake.rb().setVelocity(brake.down * 2.0f);
    brake.s.steps(100);
    EXPECT_LT(glm::length(brake.rb().velocity()), 0.05f);
}

TEST(PhysicsContacts, ABoxRidesAMovingKinematicPlatformWithoutJitter) {
    Scene s(0.02);
    s.box({0, -0.5f, 0}, {40, 1, 40}, 0, nullptr, "ground");
    Object* platform = s.box({0, 0.25f, 0}, {4, 0.5f, 4}, 1, nullptr, "platform");
    auto* prb = platform->get<RigidBody>();
    prb->setIsKinematic(true);
    Object* box = s.box({0, 1.0f, 0}, vec3(1), 1);
    s.steps(50);  // settle
    ASSERT_NEAR(box->transform().position().y, 1.0f, 0.02f);

    // The platform moves along x at 1 m/s, and up 0.1 m/s, for 2 s.
    vec3 p = platform->transform().position();
    vec3 b0 = box->transform().position();
    std::vector<float> heights;
    for (int i = 0; i < 100; ++i) {
        p += vec3(0.02f, 0.002f, 0);
        prb->movePosition(p);
        s.steps(1);
        if (i >= 50) heights.push_back(box->transform().position().y - platform->transform().position().y);
    }
    vec3 b1 = box->transform().position();
    EXPECT_NEAR(b1.x - b0.x, 2.0f, 0.1f);  // carried along by friction
    EXPECT_NEAR(b1.y - b0.y, 0.2f, 0.02f);
    EXPECT_NEAR(b1.z - b0.z, 0.0f, 0.02f);
    // In contact all the while: resting on the platform at the same height, frame after frame.
    float lo = heights[0], hi = heights[0];
    for (float h : heights) {
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    EXPECT_NEAR(lo, 0.75f, 0.02f);
    EXPECT_LT(hi - lo, 0.002f);
    EXPECT_NEAR(box->get<RigidBody>()->velocity().x, 1.0f, 0.05f);

    // It settles when the platform stops.
    for (int i = 0; i < 50; ++i) {
        prb->movePosition(p);
        s.steps(1);
    }
    EXPECT_LT(glm::length(box->get<RigidBody>()->velocity()), 0.01f);
}
