// A body on driven sphere wheels: the wheels keep their ground contact every step.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physicsworld.h"
#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

namespace {

// Counts the steps in which the collider lost a contact it had.
struct Lost : Component {
    int exits = 0;
    void onCollisionExit(const Collision&) override { ++exits; }
};

// A chassis on two sphere wheels (hinged across it, driven by their springs as a brick motor drives its
// tyre) and a frictionless ball at the back, on a wide floor.
struct Cart {
    Scene s;
    Object* chassis;
    Object* wheel[2];
    HingeJoint* hinge[2];
    Lost* lost[2];
    float angle[2] = {0, 0};
    explicit Cart() {
        s.box({0, -0.05f, 0}, {40, 0.1f, 40}, 0, nullptr, "floor");
        chassis = s.box({0, 0.5f, 0}, {1, 0.6f, 1.2f}, 1, nullptr, "chassis");
        for (int i = 0; i < 2; ++i) {
            wheel[i] = s.w.create(i ? "right" : "left", chassis);
            wheel[i]->transform().setLocalPosition({i ? 0.9f : -0.9f, -0.2f, 0.4f});
            wheel[i]->add<SphereCollider>()->setRadius(0.3f);
            wheel[i]->add<RigidBody>()->setMass(0.1f);
            hinge[i] = wheel[i]->add<HingeJoint>();
            hinge[i]->setAxis({1, 0, 0});
            hinge[i]->setUseSpring(true);
            hinge[i]->setSpring({200, 2, 0});
            lost[i] = wheel[i]->add<Lost>();
        }
        Object* ball = s.w.create("ball", chassis);
        ball->transform().setLocalPosition({0, -0.4f, -0.5f});
        auto* bc = ball->add<SphereCollider>();
        bc->setRadius(0.1f);
        PhysicMaterial slick;
        slick.staticFriction = slick.dynamicFriction = 0;
        slick.frictionCombine = PhysicMaterialCombine::Minimum;
        bc->setMaterial(slick);
        ball->add<RigidBody>()->setMass(0.1f);
        ball->add<FixedJoint>()->setConnectedBody(chassis->get<RigidBody>());
        connect();
    }
    void connect() {
        for (auto* h : hinge) h->setConnectedBody(chassis->get<RigidBody>());
    }
    // Both wheels turned by `deg` degrees a step, for n steps; the lowest a wheel's centre went.
    float drive(float degl, float degr, int n) {
        float lowest = 1e9f;
        for (int k = 0; k < n; ++k) {
            const float d[2] = {degl, degr};
            for (int i = 0; i < 2; ++i) {
                angle[i] = std::remainder(angle[i] + d[i], 360.0f);
                JointSpring sp = hinge[i]->spring();
                sp.targetPosition = angle[i];
                hinge[i]->setSpring(sp);
            }
            s.steps(1);
            for (auto* w : wheel) lowest = std::min(lowest, w->transform().position().y);
        }
        return lowest;
    }
    float heading() const {
        const vec3 f = chassis->transform().rotation() * vec3(0, 0, 1);
        return glm::degrees(std::atan2(f.x, f.z));
    }
};

}  // namespace

TEST(PhysicsWheels, DrivenSphereWheelsKeepTheirGroundContactEveryStep) {
    Cart c;
    const float lowest = c.drive(9.6f, 9.6f, 250);
    EXPECT_EQ(c.lost[0]->exits, 0);
    EXPECT_EQ(c.lost[1]->exits, 0);
    // A wheel that lost its contact for a step fell into the floor by several millimetres.
    EXPECT_GT(lowest, 0.3f - 0.001f);
    EXPECT_GT(c.chassis->transform().position().z, 8.0f);
    EXPECT_LT(std::fabs(c.heading()), 1.0f);
}
