/*
 * Checks the spatial queries of the physics world and its colliders: rays, sphere overlaps and
 * closest points, against boxes, spheres, capsules and meshes. Each test builds its own Scene and
 * turns automatic simulation off, so objects stay where they are put and the expected distances
 * can be worked out by hand. Objects are mostly created or moved right before a query with no
 * frame between, so the query itself has to pick up pending poses and shapes. Filters are judged
 * by hit counts and nearest distance, mesh hits by triangle index and texture coordinate.
 */
#include <gtest/gtest.h>

#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

TEST(PhysicsQueries, RayWithSteppingOffSeesTheTransformJustWritten) {
    Scene s;
    s.pw.setAutoSimulation(false);
    // Mass 0 gives a collider with no body, while the second box gets one, so both kinds of object
    // are moved below.
    Object* a = s.box({0, 0, 0}, vec3(1), 0, nullptr, "static");
    Object* b = s.box({0, 0, 5}, vec3(1), 1, nullptr, "body");
    // One frame runs with the first poses in place, so the later rays must replace known poses,
    // not just read new objects.
    s.steps(1);
    RaycastHit hit;
    ASSERT_TRUE(s.pw.raycast({{0, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, a->get<BoxCollider>());
    // A gizmo drags both away; the next ray, in the same frame, sees the new poses.
    a->transform().setPosition({20, 0, 0});
    // The second box takes the first one's old place, so a stale pose for the first would name the
    // wrong collider.
    b->transform().setPosition({0, 0, 0});
    ASSERT_TRUE(s.pw.raycast({{0, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, b->get<BoxCollider>());
    // The ray starts at y = 10 and the unit box has its top at 0.5, hence 9.5.
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    ASSERT_TRUE(s.pw.raycast({{20, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, a->get<BoxCollider>());
    // A child moved under a parent: its world pose changes without its own write.
    Object* parent = s.w.create("parent");
    // With a parent given, the position is local. The child's own transform is not written again
    // after this, only the parent's.
    Object* child = s.box({0, 0, 0}, vec3(1), 0, parent, "child");
    parent->transform().setPosition({-30, 0, 0});
    ASSERT_TRUE(s.pw.raycast({{-30, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, child->get<BoxCollider>());
}

TEST(PhysicsQueries, MasksDistancesAndSortedHits) {
    Scene s;
    s.pw.setAutoSimulation(false);
    std::vector<Object*> boxes;
    // Boxes along +x at 3, 6, 9, 12 on layers 0, 21, 0, 21.
    for (int i = 0; i < 4; ++i) {
        // Built from far to near (i = 0 is at x = 12, i = 3 at x = 3), so hits returned in
        // creation order would fail the sorting check.
        boxes.push_back(s.box({3.0f * float(4 - i), 0, 0}, vec3(1), 0));
        boxes.back()->setLayer(i % 2 ? 0 : 21);
    }
    // The direction has length 2. Distances must still be in world units: 2.5 to the first face,
    // not 1.25.
    Ray ray{{0, 0, 0}, {2, 0, 0}};  // direction normalised by the query
    auto all = s.pw.raycastAll(ray);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].distance, all[i].distance);
    EXPECT_NEAR(all[0].distance, 2.5f, 1e-4f);
    EXPECT_NEAR(all[0].point.x, 2.5f, 1e-4f);

    // The near faces lie at 2.5, 5.5, 8.5 and 11.5. A reach of 10 on layer 21 thus finds the box
    // at 5.5 but not the one at 11.5. The first distance is compared only when a hit is expected.
    struct Case {
        float maxDistance;
        std::uint32_t mask;
        int hits;
        float first;
    } cases[] = {
        {100, kAllLayers, 4, 2.5f}, {5, kAllLayers, 1, 2.5f}, {2.4f, kAllLayers, 0, 0},
        {100, 1u << 21, 2, 5.5f},   {10, 1u << 21, 1, 5.5f},  {100, 1u << 5, 0, 0},
    };
    for (auto& c : cases) {
        auto hits = s.pw.raycastAll(ray, c.maxDistance, c.mask);
        ASSERT_EQ(int(hits.size()), c.hits) << c.maxDistance << " " << c.mask;
        RaycastHit h;
        // The single-hit query must agree with raycastAll on whether there is a hit, and must
        // return the nearest one.
        EXPECT_EQ(s.pw.raycast(ray, h, c.maxDistance, c.mask), c.hits > 0);
        if (c.hits) {
            EXPECT_NEAR(h.distance, c.first, 1e-4f);
        }
    }
    // Triggers can be left out.
    boxes[3]->get<BoxCollider>()->setIsTrigger(true);
    // The trigger is the nearest box, at x = 3, so three of the four remain.
    EXPECT_EQ(s.pw.raycastAll(ray, 100, kAllLayers, QueryTriggers::Ignore).size(), 3u);
    // Against one collider only, within its own distance.
    RaycastHit h;
    auto* far = boxes[0]->get<BoxCollider>();  // at x = 12
    // The boxes at 3, 6 and 9 stand in the way but do not count, since only this collider is
    // tested.
    EXPECT_TRUE(far->raycast(ray, h, 20));
    EXPECT_NEAR(h.distance, 11.5f, 1e-4f);
    EXPECT_FALSE(far->raycast(ray, h, 10));
    // A degenerate ray hits nothing.
    EXPECT_TRUE(s.pw.raycastAll({{0, 0, 0}, {0, 0, 0}}).empty());
}

TEST(PhysicsQueries, ClosestPointOnEachShape) {
    Scene s;
    s.pw.setAutoSimulation(false);
    Object* b = s.box({0, 0, 0}, {2, 2, 2}, 0);
    Object* sp = s.sphere({10, 0, 0}, 1, 0);
    Object* cap = s.w.create("capsule");
    cap->transform().setPosition({20, 0, 0});
    auto* cc = cap->add<CapsuleCollider>();
    cc->setRadius(0.5f);
    // The height includes both round ends: the top is at 1.5, half of 3, as the case from above
    // expects.
    cc->setHeight(3);
    Object* hull = s.w.create("hull");
    hull->transform().setPosition({30, 0, 0});
    auto* mc = hull->add<MeshCollider>();
    mc->setConvex(true);
    PhysicsMesh cube;
    // Bits 0, 1 and 2 of i pick the signs of x, y and z, so i = 5 gives (1, -1, 1). No indices are
    // set: the convex collider is built from points alone.
    for (int i = 0; i < 8; ++i) cube.vertices.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    mc->setMesh(cube);
    struct Case {
        Collider* c;
        vec3 p, expected;
    } cases[] = {
        {b->get<BoxCollider>(), {5, 0.5f, 0}, {1, 0.5f, 0}},
        {b->get<BoxCollider>(), {0.2f, 0.1f, 0}, {0.2f, 0.1f, 0}},  // inside: the point itself
        {sp->get<SphereCollider>(), {10, 5, 0}, {10, 1, 0}},
        {cc, {20, 4, 0}, {20, 1.5f, 0}},
        {cc, {22, 0, 0}, {20.5f, 0, 0}},
        {mc, {35, 0, 0}, {31, 0, 0}},
    };
    for (auto& c : cases) {
        vec3 q = c.c->closestPoint(c.p);
        EXPECT_NEAR(glm::length(q - c.expected), 0, 3e-3f) << c.p.x << "," << c.p.y;
    }
}

TEST(PhysicsQueries, ConcaveMeshHitGivesTriangleAndTextureCoordinate) {
    Scene s;
    s.pw.setAutoSimulation(false);
    // A 2 x 2 board in the xz plane made of two triangles, uv (0,0) .. (1,1).
    PhysicsMesh board;
    board.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    board.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both triangles wind counter-clockwise seen from above, so they face the downward rays. They
    // share the diagonal from (-1, -1) to (1, 1).
    board.indices = {0, 2, 1, 0, 3, 2};
    // The same board is tried without and with a body. Scaled to 4 x 4 and set 10 apart, the two
    // do not overlap.
    for (bool withBody : {false, true}) {
        Object* o = s.w.create("board");
        o->transform().setPosition({withBody ? 10.0f : 0.0f, 0, 0});
        o->transform().setLocalScale({2, 1, 2});
        o->add<MeshCollider>()->setMesh(board);
        if (withBody) o->add<RigidBody>()->setIsKinematic(true);
        float x0 = withBody ? 10.0f : 0.0f;
        RaycastHit hit;
        ASSERT_TRUE(s.pw.raycast({{x0 + 1.0f, 5, -1.0f}, {0, -1, 0}}, hit)) << withBody;
        EXPECT_EQ(hit.collider, o->get<MeshCollider>());
        EXPECT_NEAR(hit.distance, 5, 1e-4f);
        // World (x0+1, -1) is local (0.5, -0.5): uv (0.75, 0.25), in the first triangle (0, 2, 1).
        EXPECT_EQ(hit.triangleIndex, 0);
        EXPECT_NEAR(hit.textureCoord.x, 0.75f, 1e-4f);
        EXPECT_NEAR(hit.textureCoord.y, 0.25f, 1e-4f);
        // World (x0-1, 1) is local (-0.5, 0.5), across the diagonal, so it falls in the second
        // triangle at uv (0.25, 0.75).
        ASSERT_TRUE(s.pw.raycast({{x0 - 1.0f, 5, 1.0f}, {0, -1, 0}}, hit));
        EXPECT_EQ(hit.triangleIndex, 1);
        EXPECT_NEAR(hit.textureCoord.x, 0.25f, 1e-4f);
        EXPECT_NEAR(hit.textureCoord.y, 0.75f, 1e-4f);
    }
}

TEST(PhysicsQueries, BadMeshInputLeavesAnInertCollider) {
    Scene s;
    s.pw.setAutoSimulation(false);
    Object* o = s.w.create("bad");
    PhysicsMesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    m.indices = {0, 1, 7, 0, 1};  // an index past the vertex count, and a stray pair
    o->add<MeshCollider>()->setMesh(m);
    RaycastHit hit;
    EXPECT_FALSE(s.pw.raycast({{0.2f, 1, 0.2f}, {0, -1, 0}}, hit));
    // Now the indices are valid but a vertex is not finite, and setting the mesh again on the same
    // collider must still leave nothing to hit.
    m.vertices[1].x = std::numeric_limits<float>::quiet_NaN();
    m.indices = {0, 1, 2};
    o->get<MeshCollider>()->setMesh(m);
    EXPECT_FALSE(s.pw.raycast({{0.2f, 1, 0.2f}, {0, -1, 0}}, hit));
    // The frame loop must also cope with the inert collider.
    s.steps(2);
}

TEST(PhysicsQueries, TriangleIndexCountsTheSourceMeshsTriangles) {
    // The first triangle is broken (index past the vertices) and dropped; hits still name source triangles.
    Scene s;
    s.pw.setAutoSimulation(false);
    PhysicsMesh m;
    m.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    m.indices = {0, 1, 9, 0, 2, 1, 0, 3, 2};
    Object* o = s.w.create("mesh");
    o->add<MeshCollider>()->setMesh(m);
    RaycastHit hit;
    ASSERT_TRUE(s.pw.raycast({{-0.5f, 1, 0.5f}, {0, -1, 0}}, hit));
    // Vertex 3's side of the board is source triangle 2. Numbered after the drop it would be 1.
    EXPECT_EQ(hit.triangleIndex, 2);
    ASSERT_TRUE(s.pw.raycast({{0.5f, 1, -0.5f}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.triangleIndex, 1);
    EXPECT_NEAR(hit.barycentricCoordinate.x + hit.barycentricCoordinate.y + hit.barycentricCoordinate.z, 1, 1e-5f);
}

TEST(PhysicsQueries, OverlapSphereFindsShapesWithinReach) {
    Scene s;
    s.pw.setAutoSimulation(false);
    Object* a = s.box({0, 0, 0}, vec3(1), 0);
    Object* b = s.sphere({3, 0, 0}, 0.5f, 1);
    b->setLayer(4);
    // The sphere spans x from 0.4 to 2.8: the box face at 0.5 is 1.1 away, the small sphere's
    // surface at 2.5 is 0.9 away.
    auto hits = s.pw.overlapSphere({1.6f, 0, 0}, 1.2f);
    ASSERT_EQ(hits.size(), 2u);
    // The box comes first although the sphere is nearer, so this list is not sorted by distance.
    EXPECT_EQ(hits[0], a->get<BoxCollider>());
    EXPECT_EQ(hits[1], b->get<SphereCollider>());
    EXPECT_EQ(s.pw.overlapSphere({1.6f, 0, 0}, 1.2f, 1u << 4).size(), 1u);
    EXPECT_TRUE(s.pw.overlapSphere({1.6f, 0, 0}, 0.05f).empty());
}
