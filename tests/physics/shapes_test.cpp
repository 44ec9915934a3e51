/*
 * Tests the convex hull builder, mesh colliders on falling bodies, and the reflection data through
 * which physics components are named, set and cloned. The hull tests call convexHull directly on
 * point lists. The collider test lets bodies drop in a Scene and looks at where they settle. The
 * reflection tests look up types and members by name, write values through them and read them back
 * from the component, then clone objects and compare the copies with their sources.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/reflect.h"
#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

TEST(PhysicsConvexHull, CubePointsGiveTwelveOutwardTriangles) {
    std::vector<vec3> pts;
    // The three low bits of i choose the signs of x, y and z, giving the eight corners of a cube
    // of side 2.
    for (int i = 0; i < 8; ++i) pts.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    pts.push_back({0, 0, 0});  // inside: not on the hull
    pts.push_back({0.5f, 0.2f, -0.1f});
    ConvexHullResult h;
    ASSERT_TRUE(convexHull(pts, h));
    // Twelve triangles, two for each cube face, with three indices each.
    EXPECT_EQ(h.triangles.size(), 36u);
    EXPECT_EQ(h.faceNormals.size(), 12u);
    // Corners are not shared between faces: each is stored once for each of the three faces that
    // meet there, so 24 and not 8.
    EXPECT_EQ(h.vertices.size(), 24u);  // 6 faces x 4 corners
    for (std::size_t t = 0; t < h.faceNormals.size(); ++t) {
        vec3 a = h.vertices[h.triangles[3 * t]], b = h.vertices[h.triangles[3 * t + 1]],
             c = h.vertices[h.triangles[3 * t + 2]];
        // The normal is worked out again from the corner order, so a triangle wound the wrong way
        // gives -1 against the stored normal.
        vec3 n = glm::normalize(glm::cross(b - a, c - a));
        EXPECT_NEAR(glm::dot(n, h.faceNormals[t]), 1, 1e-5f);  // counter-clockwise from outside
        // The cube is centred on the origin, so a triangle's centre lies 1 along its outward
        // normal. An inward normal would give -1.
        EXPECT_GT(glm::dot(h.faceNormals[t], (a + b + c) / 3.0f), 0.5f);
        // For a unit vector this sum is 1 only along an axis. A tilted normal such as (0.71, 0.71,
        // 0) would give about 1.41.
        EXPECT_NEAR(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1, 1e-5f);  // axis-aligned faces
    }
}

TEST(PhysicsConvexHull, FailsWithoutVolume) {
    // One result is passed to all three failing calls, and it must hold no triangles at the end.
    ConvexHullResult h;
    // Three points span a plane at most, so there is no volume to enclose.
    EXPECT_FALSE(convexHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, h));
    EXPECT_FALSE(convexHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 3, 0}}, h));  // flat
    EXPECT_FALSE(convexHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}}, h));
    EXPECT_TRUE(h.triangles.empty());
}

TEST(PhysicsMeshColliders, ConvexAndConcaveOnMovingBodies) {
    Scene s;
    // Centred at -0.5 and 1 thick, the ground has its top at y = 0.
    s.box({0, -0.5f, 0}, {20, 1, 20}, 0);
    PhysicsMesh tetra;
    // The base lies at local y = 0, so an object standing on it rests with its position at ground
    // level.
    tetra.vertices = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}, {0, 0.8f, 0}};
    tetra.indices = {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0};
    for (bool convex : {true, false}) {
        Object* o = s.w.create(convex ? "convex" : "concave");
        // The two bodies fall 6 apart, so they do not touch each other.
        o->transform().setPosition({convex ? -3.0f : 3.0f, 3, 0});
        auto* mc = o->add<MeshCollider>();
        mc->setConvex(convex);
        mc->setMesh(tetra);
        o->add<RigidBody>();
    }
    // 150 steps of 0.02 s are 3 s. The 3 m fall takes about 0.8 s, which leaves the rest for
    // settling.
    s.steps(150);
    // Both came to rest on the ground, not through it.
    EXPECT_NEAR(s.w.find("convex")->transform().position().y, 0, 0.1f);
    // The concave body gets a wider band than the convex one: it must not sink through the ground
    // nor stay up in the air, but its exact resting pose is left open.
    EXPECT_GT(s.w.find("concave")->transform().position().y, -0.15f);
    EXPECT_LT(s.w.find("concave")->transform().position().y, 0.8f);
}

TEST(PhysicsReflection, MemberNamesTheObjectStreamStores) {
    registerPhysicsTypes();
    registerPhysicsTypes();  // twice is harmless
    const reflect::Type& rb = reflect::typeOf<RigidBody>();
    EXPECT_EQ(rb.fullName, "eng.RigidBody");
    EXPECT_EQ(rb.kind, reflect::Kind::Component);
    EXPECT_TRUE(rb.member("mass"));
    // The second argument makes the lookup ignore case, so the lower-case spelling still finds the
    // member.
    EXPECT_TRUE(rb.member("iskinematic", true));
    const reflect::Type& hj = reflect::typeOf<HingeJoint>();
    for (const char* n : {"useMotor", "motor", "useSpring", "spring", "connectedMassScale", "connectedBody"})
        EXPECT_TRUE(hj.member(n)) << n;
    const reflect::Type& motor = *hj.member("motor")->type;
    EXPECT_EQ(motor.kind, reflect::Kind::Struct);
    // The members are indexed next, so a wrong count has to end the test here. Their order is
    // checked as well as their names.
    ASSERT_EQ(motor.members.size(), 3u);
    EXPECT_EQ(motor.members[0].name, "targetVelocity");
    EXPECT_EQ(motor.members[1].name, "force");
    EXPECT_EQ(motor.members[2].name, "freeSpin");
    // freeSpin is an integer here, not a bool, which is why the motors below are given 1.
    EXPECT_EQ(motor.members[2].type->kind, reflect::Kind::Int32);
    const reflect::Type& spring = *hj.member("spring")->type;
    ASSERT_EQ(spring.members.size(), 3u);
    EXPECT_EQ(spring.members[2].name, "targetPosition");
    EXPECT_TRUE(spring.ownFields);
    for (const char* k : {"eng.FixedJoint", "eng.MeshCollider", "eng.BoxCollider", "eng.Rope", "eng.WheelCollider"})
        EXPECT_TRUE(reflect::Registry::global().find(k)) << k;

    // Members work through the registry: set a hinge's motor by its stored names.
    Scene s;
    Object* o = s.w.create("o");
    o->add<RigidBody>();
    auto* h = o->add<HingeJoint>();
    // Addresses are compared: the instance must report the very same Type object that typeOf
    // returns.
    EXPECT_EQ(h->reflectType(), &hj);
    EXPECT_TRUE(hj.member("useMotor")->set(h, std::any(true)));
    // A struct member is set whole, from a std::any holding exactly that struct type.
    EXPECT_TRUE(hj.member("motor")->set(h, std::any(JointMotor{45, 10, 1})));
    EXPECT_TRUE(h->useMotor());
    EXPECT_EQ(h->motor(), (JointMotor{45, 10, 1}));
    // The configurable joint's angular drives and target rotation, by their stored names.
    const reflect::Type& cjt = reflect::typeOf<ConfigurableJoint>();
    Object* c = s.w.create("c");
    c->add<RigidBody>();
    auto* cj = c->add<ConfigurableJoint>();
    EXPECT_TRUE(cjt.member("angularXDrive")->set(cj, std::any(JointDrive{5, 1, 7})));
    EXPECT_TRUE(cjt.member("angularYZDrive")->set(cj, std::any(JointDrive{6, 2, 8})));
    quat r = glm::angleAxis(0.5f, vec3(0, 1, 0));
    EXPECT_TRUE(cjt.member("targetRotation")->set(cj, std::any(r)));
    EXPECT_EQ(cj->angularXDrive, (JointDrive{5, 1, 7}));
    EXPECT_EQ(cj->angularYZDrive, (JointDrive{6, 2, 8}));
    // Exact equality is right here, because the value is only stored and never recomputed.
    EXPECT_EQ(cj->targetRotation, r);
    // Both drives must share one Type object, not two that look alike.
    EXPECT_EQ(cjt.member("angularYZDrive")->type, cjt.member("xDrive")->type);
    // A component kind the registry can add.
    auto* added = reflect::Registry::global().find("eng.FixedJoint")->addTo(*o);
    // The cast gives null both for a failed add and for a component of another type.
    EXPECT_TRUE(dynamic_cast<FixedJoint*>(added));
}

TEST(PhysicsReflection, InstantiateCopiesPhysicsComponents) {
    Scene s;
    s.box({0, -0.5f, 0}, {20, 1, 20}, 0);
    Object* src = s.box({0, 3, 0}, {1, 2, 1}, 4, nullptr, "arm");
    src->get<RigidBody>()->setIsKinematic(false);
    auto mat = std::make_shared<PhysicMaterial>();
    mat->bounciness = 0.3f;
    // The material is held by shared pointer, and the copy is later expected to point to this same
    // material, not to a duplicate.
    src->get<BoxCollider>()->setSharedMaterial(mat);
    auto* h = src->add<HingeJoint>();
    h->setAxis({0, 0, 1});
    h->setUseSpring(true);
    h->setSpring({20, 2, 15});
    Object* copy = s.w.instantiate(*src);
    // The copy is moved before the first step, so its hinge has to hold it at the new place and
    // not at the source's.
    copy->transform().setPosition({5, 3, 0});
    EXPECT_EQ(copy->name(), "arm(Clone)");
    EXPECT_FLOAT_EQ(copy->get<RigidBody>()->mass(), 4);
    EXPECT_EQ(copy->get<BoxCollider>()->size(), vec3(1, 2, 1));
    EXPECT_EQ(copy->get<BoxCollider>()->sharedMaterial(), mat);
    auto* hc = copy->get<HingeJoint>();
    ASSERT_TRUE(hc);
    EXPECT_TRUE(hc->useSpring());
    EXPECT_EQ(hc->spring(), (JointSpring{20, 2, 15}));
    s.steps(200);
    // Running the copy for 4 s shows that the cloned spring really drives it to 15 degrees, beyond
    // merely having equal settings.
    EXPECT_NEAR(hc->angle(), 15, 2.0f);
    EXPECT_NEAR(glm::length(copy->transform().position() - vec3(5, 3, 0)), 0, 0.05f);
}

TEST(PhysicsReflection, InstantiateCopiesAConfigurableJointWhole) {
    Scene s;
    Object* src = s.box({0, 3, 0}, vec3(1), 2, nullptr, "slider");
    auto* j = src->add<ConfigurableJoint>();
    j->setSecondaryAxis({0, 0, 1});
    // The limits and drives below all have different values, so a copy that swapped two of them
    // would fail.
    j->angularXMotion = ConfigurableJointMotion::Limited;
    j->lowAngularXLimit = {-20, 0.1f, 0};
    j->highAngularXLimit = {30, 0, 0};
    j->angularYLimit = {15, 0, 0};
    j->angularZLimit = {25, 0, 0};
    j->targetPosition = {0.5f, 0, 0};
    j->xDrive = {40, 4, 100};
    j->angularXDrive = {10, 1, 50};
    j->angularYZDrive = {11, 2, 60};
    j->targetRotation = glm::angleAxis(0.3f, vec3(1, 0, 0));
    // The fields above are written directly, not through setters, so one apply() follows before
    // the object is cloned.
    j->apply();
    auto* c = s.w.instantiate(*src)->get<ConfigurableJoint>();
    ASSERT_TRUE(c);
    // No step has run, so the values are compared exactly as they were copied.
    EXPECT_EQ(c->secondaryAxis(), vec3(0, 0, 1));
    EXPECT_EQ(c->angularXMotion, ConfigurableJointMotion::Limited);
    EXPECT_EQ(c->lowAngularXLimit, j->lowAngularXLimit);
    EXPECT_EQ(c->highAngularXLimit, j->highAngularXLimit);
    EXPECT_EQ(c->angularYLimit, j->angularYLimit);
    EXPECT_EQ(c->angularZLimit, j->angularZLimit);
    EXPECT_EQ(c->targetPosition, j->targetPosition);
    EXPECT_EQ(c->xDrive, j->xDrive);
    EXPECT_EQ(c->angularXDrive, j->angularXDrive);
    EXPECT_EQ(c->angularYZDrive, j->angularYZDrive);
    EXPECT_EQ(c->targetRotation, j->targetRotation);
}
