/*
 * Checks the rotation convention and the poses of nested transforms. Angles in degrees are turned
 * into quaternions and back, then held against a matrix product from glm, so that a mistake made
 * equally in both directions would still show. The later tests build small object trees in a World
 * and read positions and directions through the parents.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>

#include "engine/core/world.h"

using namespace eng;

namespace {

// Compares each component with an absolute tolerance, since the values pass through sines, square
// roots and float rounding.
void expectNear(vec3 a, vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Angles as given and as they are expected back; the two differ wherever the given ones lie
// outside the normal ranges.
struct EulerCase {
    vec3 set;
    vec3 read;
};

TEST(TransformTest, EulerConventionTable) {
    // z about Z, then x about X, then y about Y; read back in [0, 360) with x in [0, 90] or [270, 360).
    const EulerCase cases[] = {
        {{30, 0, 0}, {30, 0, 0}},
        {{30, 180, 180}, {30, 180, 180}},
        {{0, -90, 0}, {0, 270, 0}},     // a device turned -90 degrees about Y
        {{-30, 0, 0}, {330, 0, 0}},
        {{150, 0, 0}, {30, 180, 180}},  // x past 90 comes back as the equivalent angles
        {{10, 20, 30}, {10, 20, 30}},
        {{0, 0, 370}, {0, 0, 10}},
        {{45, 400, -45}, {45, 40, 315}},
    };
    for (auto& c : cases) {
        vec3 got = quatToEuler(eulerToQuat(c.set));
        SCOPED_TRACE(testing::Message() << c.set.x << "," << c.set.y << "," << c.set.z);
        expectNear(got, c.read);
        EXPECT_GE(got.x, 0.0f);
        EXPECT_LT(got.y, 360.0f);
        EXPECT_TRUE(got.x <= 90.0f || got.x >= 270.0f);
    }
}

TEST(TransformTest, EulerMatchesYxzMatrixProduct) {
    vec3 d(10, 20, 30);
    vec3 r = glm::radians(d);
    glm::mat4 m = glm::eulerAngleYXZ(r.y, r.x, r.z);  // Ry * Rx * Rz
    glm::quat expected = glm::quat_cast(m);
    glm::quat got = eulerToQuat(d);
    // q and -q are the same rotation, so the dot product may be 1 or -1; its absolute value tells
    // whether the rotations agree.
    EXPECT_NEAR(std::abs(glm::dot(got, expected)), 1.0f, 1e-5f);
}

TEST(TransformTest, WorldAndLocalPoseThroughParents) {
    World w;
    auto* parent = w.create("p");
    parent->transform().setLocalPosition({10, 0, 0});
    parent->transform().setLocalEulerAngles({0, 90, 0});
    parent->transform().setLocalScale({2, 2, 2});
    auto* child = w.create("c", parent);
    child->transform().setLocalPosition({0, 0, 1});
    // The parent turns +z into +x and doubles it.
    expectNear(child->transform().position(), {12, 0, 0});
    // Directions leave the scale out and stay unit vectors, while the vector two lines below is
    // doubled.
    expectNear(child->transform().forward(), {1, 0, 0});
    // The way back: 12 - 10 = 2, halved by the scale to 1, then turned from +x to +z.
    expectNear(parent->transform().inverseTransformPoint({12, 0, 0}), {0, 0, 1});
    expectNear(parent->transform().transformVector({0, 0, 1}), {2, 0, 0});
    expectNear(parent->transform().transformDirection({0, 0, 1}), {1, 0, 0});

    // Re-parenting keeps the world pose or the local pose, as asked.
    auto* other = w.create("o");
    other->transform().setLocalPosition({0, 5, 0});
    // Keeping the world pose changes the local one: below a parent at (0, 5, 0) the child at (12,
    // 0, 0) becomes (12, -5, 0).
    child->setParent(other, true);
    expectNear(child->transform().position(), {12, 0, 0});
    expectNear(child->transform().forward(), {1, 0, 0});
    // The local (12, -5, 0) is kept this time, so the child moves in the world, now turned and
    // doubled by the old parent.
    child->setParent(parent, false);
    expectNear(child->transform().localPosition(), {12, -5, 0});
    expectNear(child->transform().position(), vec3(10, 0, 0) + parent->transform().transformVector({12, -5, 0}));
}

TEST(TransformTest, LookAtAndRotateTowards) {
    World w;
    auto* o = w.create("o");
    o->transform().lookAt({0, 0, -5});
    expectNear(o->transform().forward(), {0, 0, -1});
    quat a = eulerToQuat({0, 0, 0}), b = eulerToQuat({0, 90, 0});
    // The two rotations are 90 degrees apart. A step of 30 goes that far; a step of 120 would
    // overshoot and has to stop at b.
    EXPECT_NEAR(angleBetween(a, rotateTowards(a, b, 30)), 30.0f, 1e-3f);
    EXPECT_NEAR(angleBetween(b, rotateTowards(a, b, 120)), 0.0f, 1e-3f);
}

}  // namespace
