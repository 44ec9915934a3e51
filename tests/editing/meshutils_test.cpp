// Mesh utilities: one sub-mesh copied out, a mesh split per sub-mesh, meshes merged into one, a mesh put
// in the world frame; channels always match the vertex count.
#include <gtest/gtest.h>

#include "core/meshutils.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace {

// n vertices on a line, sub-mesh s using triangles (3s, 3s+1, 3s+2).
std::shared_ptr<eng::Mesh> strip(int n, int subs, bool uvs = true) {
    auto m = std::make_shared<eng::Mesh>();
    std::vector<glm::vec3> v;
    std::vector<glm::vec2> uv;
    for (int i = 0; i < n; ++i) {
        v.push_back({float(i), 0, 0});
        uv.push_back({0.5f, 0.5f});
    }
    // An index format has to reach the highest vertex number. The 40000-vertex strips used below
    // still fit 16 bits, which lets the merge test start from two narrow meshes.
    m->setIndexFormat(n > 65535 ? eng::IndexFormat::UInt32 : eng::IndexFormat::UInt16);
    m->setVertices(v);
    if (uvs) m->setUv(uv);
    m->setSubMeshCount(subs);
    // Needs n to be at least 3 * subs, or the last triangles would point past the vertices:
    // strip(9, 3) uses all nine, strip(100, 2) only the first six.
    for (int s = 0; s < subs; ++s) m->setTriangles({3 * s, 3 * s + 1, 3 * s + 2}, s);
    return m;
}

TEST(MeshUtils, SubmeshKeepsOnlyItsVertices) {
    auto m = strip(100, 2);
    // Valid numbers here are 0 and 1, so 2 is the first one past the end; out of range on either
    // side gives null.
    EXPECT_EQ(meshutils::GetSubmesh(*m, 2), nullptr);
    EXPECT_EQ(meshutils::GetSubmesh(*m, -1), nullptr);
    auto s = meshutils::GetSubmesh(*m, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vertexCount(), 3);
    EXPECT_EQ(s->uv().size(), 3u);
    // Sub-mesh 1 used vertices 3, 4 and 5. The copy renumbers them from 0, so its vertex 0 is the
    // old vertex 3, with x = 3.
    EXPECT_EQ(s->triangles(0), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(s->vertices()[0].x, 3);
}

TEST(MeshUtils, ExplodeMakesAChildPerSubmeshWithTheLastMaterialPastTheList) {
    eng::World w;
    w.makeCurrent();
    auto* o = w.create("o");
    o->add<eng::MeshFilter>()->setSharedMesh(strip(9, 1));
    auto* r = o->add<eng::MeshRenderer>();
    meshutils::explode(*o);
    EXPECT_TRUE(o->children().empty()) << "one sub-mesh: nothing to split";
    // The same object gets three sub-meshes, so the second call does split it.
    o->get<eng::MeshFilter>()->setSharedMesh(strip(9, 3));
    auto a = std::make_shared<eng::Material>(), b = std::make_shared<eng::Material>();
    a->setName("a");
    b->setName("b");
    // Two materials for three sub-meshes: child 2 has no entry of its own and falls back to the
    // last, b.
    r->setSharedMaterials({a, b});
    meshutils::explode(*o);
    ASSERT_EQ(o->children().size(), 3u);
    EXPECT_EQ(o->children()[2]->name(), "2");
    EXPECT_EQ(o->children()[2]->get<eng::MeshRenderer>()->sharedMaterial()->name(), "b");
    // The parent gives up its mesh and materials, otherwise each piece would be drawn twice.
    EXPECT_EQ(o->get<eng::MeshFilter>()->sharedMesh(), nullptr);
    EXPECT_TRUE(r->sharedMaterials().empty());
}

TEST(MeshUtils, MergeKeepsChannelsWholeAndWidensIndexes) {
    eng::World w;
    w.makeCurrent();
    auto* F = w.create("F");
    F->add<eng::MeshFilter>();
    auto* R = F->add<eng::MeshRenderer>();
    auto* o = w.create("o");
    o->transform().setPosition({0, 5, 0});
    // Each mesh alone fits 16-bit indices, but the 80000 vertices together do not.
    o->add<eng::MeshFilter>()->setSharedMesh(strip(40000, 1, false));
    o->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
    // The child inherits o's offset and has no renderer, so it adds two sub-meshes but no
    // material: three sub-meshes end up with one material.
    auto* c = w.create("c", o);
    c->add<eng::MeshFilter>()->setSharedMesh(strip(40000, 2));
    meshutils::merge(*o, *R, *F);
    const auto& m = *F->get<eng::MeshFilter>()->sharedMesh();
    ASSERT_EQ(m.vertexCount(), 80000);
    EXPECT_EQ(m.normals().size(), 80000u);
    EXPECT_EQ(m.uv().size(), 80000u);
    EXPECT_EQ(m.uv()[0], glm::vec2(0)) << "a mesh without UVs gives zeros";
    EXPECT_EQ(m.indexFormat(), eng::IndexFormat::UInt32);
    ASSERT_EQ(m.subMeshCount(), 3);
    // o fills sub-mesh 0 and the first 40000 vertices. The child's second triangle (3, 4, 5)
    // therefore becomes sub-mesh 2 with each index raised by 40000.
    EXPECT_EQ(m.triangles(2), (std::vector<std::int32_t>{40003, 40004, 40005}));
    EXPECT_FLOAT_EQ(m.vertices()[0].y, 5) << "in F's frame";
    EXPECT_EQ(R->sharedMaterials().size(), 1u);
}

TEST(MeshUtils, NormalizeKeepsPlaceAndShape) {
    eng::World w;
    w.makeCurrent();
    auto* o = w.create("o");
    o->transform().setPosition({2, 0, 0});
    o->transform().setLocalScale({2, 2, 2});
    o->transform().setEulerAngles({0, 90, 0});
    o->add<eng::MeshFilter>()->setSharedMesh(strip(3, 1));
    auto* child = w.create("child", o);
    child->transform().setLocalPosition({1, 0, 0});
    // Read before the call, because resetting the parent's scale would move the child unless its
    // local pose is corrected.
    const glm::vec3 childworld = child->transform().position();
    // (2, 0, 0) is vertex 2 of the strip. It is compared with v[2] afterwards, so normalize must
    // also keep the vertex order.
    const glm::vec3 before = glm::vec3(o->transform().localToWorldMatrix() * glm::vec4(2, 0, 0, 1));
    meshutils::normalize(*o, false);
    const auto& v = o->get<eng::MeshFilter>()->sharedMesh()->vertices();
    const glm::vec3 after = glm::vec3(o->transform().localToWorldMatrix() * glm::vec4(v[2], 1));
    EXPECT_NEAR(glm::distance(before, after), 0, 1e-4);
    EXPECT_EQ(o->transform().localScale(), glm::vec3(1));
    EXPECT_NEAR(glm::distance(child->transform().position(), childworld), 0, 1e-4);
}

// The mesh collider takes the normalized shape, so the body collides where the mesh is drawn.
TEST(MeshUtils, NormalizeFeedsTheMeshCollider) {
    eng::World w;
    w.makeCurrent();
    auto* o = w.create("o");
    o->transform().setLocalScale({3, 1, 1});
    o->add<eng::MeshFilter>()->setSharedMesh(strip(3, 1));
    auto* mc = o->add<eng::MeshCollider>();
    meshutils::normalize(*o, true);
    ASSERT_TRUE(mc->sharedMesh());
    const auto& drawn = o->get<eng::MeshFilter>()->sharedMesh()->vertices();
    ASSERT_EQ(mc->sharedMesh()->vertices.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(mc->sharedMesh()->vertices[i], drawn[i]);
    // Vertex 2 sits at x = 2 and the object's scale of 3 is baked in, giving 6.
    EXPECT_EQ(mc->sharedMesh()->vertices[2], glm::vec3(6, 0, 0));
    EXPECT_EQ(mc->sharedMesh()->indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

}  // namespace
