// The model display components on parts built in a world: the tread texture following a roller, the
// copied rotation, and the boxes that replace listed parts' meshes.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "robots/display.h"
#include "robots/robots.h"

namespace {

eng::Object* cube(eng::World& w, const std::string& name) {
    eng::Object* o = w.create(name);
    o->add<eng::MeshFilter>()->setSharedMesh(eng::Mesh::primitive(eng::PrimitiveType::Cube));
    o->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
    return o;
}

void expectnear(const eng::vec3& a, const eng::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST(Display, TreadTextureFollowsTheRollerAndRotationIsCopied) {
    robots::registertypes();
    eng::World w;
    w.makeCurrent();
    eng::Object* roller = w.create("roller");
    roller->transform().setRotation(eng::eulerToQuat({0, 0, 30}));
    eng::Object* tread = cube(w, "tread");
    tread->add<managecat>()->wref1 = eng::Ref<eng::Object>(roller);
    eng::Object* follower = w.create("follower");
    auto* pr = follower->add<processrot>();
    pr->wref1 = eng::Ref<eng::Object>(roller);
    pr->wref2 = eng::Ref<eng::Object>(roller);
    w.frame(0.02);
    const glm::vec2 off = tread->get<eng::MeshRenderer>()->material()->mainTextureOffset();
    EXPECT_NEAR(off.x, 2, 1e-4);
    EXPECT_EQ(off.y, 0);
    // One reference unset: nothing happens; all three set: a turn about x by the roller's angle about z.
    EXPECT_EQ(follower->transform().localRotation(), eng::quat(1, 0, 0, 0));
    pr->wref3 = eng::Ref<eng::Object>(roller);
    w.frame(0.02);
    EXPECT_NEAR(follower->transform().localEulerAngles().x, 30, 1e-3);
}

// The box covers what the part draws: for a part at the origin it is the same box; for a moved, scaled and
// turned part its drawn bounds still match the part's own.
TEST(Display, BoxesCoverThePartsDrawnBounds) {
    robots::registertypes();
    eng::World w;
    w.makeCurrent();
    eng::Object* plain = cube(w, "plain");
    eng::Object* moved = cube(w, "moved");
    moved->transform().setPosition({3, 1, -2});
    moved->transform().setLocalScale({2, 0.5f, 1});
    moved->transform().setRotation(eng::eulerToQuat({0, 90, 0}));
    eng::Object* bare = w.create("bare");
    const eng::Bounds before = moved->get<eng::MeshRenderer>()->bounds();
    auto* bb = w.create("hider")->add<byebyembot>();
    bb->pleasehide = {eng::Ref<eng::Object>(plain), eng::Ref<eng::Object>(moved), eng::Ref<eng::Object>(bare)};
    w.frame(0.02);
    const auto& v = plain->get<eng::MeshFilter>()->sharedMesh()->vertices();
    ASSERT_EQ(v.size(), 8u);
    expectnear(v[0], {-0.5f, -0.5f, -0.5f});
    expectnear(v[1], {0.5f, 0.5f, 0.5f});
    expectnear(v[2], {-0.5f, -0.5f, 0.5f});
    EXPECT_EQ(plain->get<eng::MeshFilter>()->sharedMesh()->allTriangles().size(), 36u);
    const eng::Bounds after = moved->get<eng::MeshRenderer>()->bounds();
    expectnear(after.center, before.center);
    expectnear(after.extents, before.extents);
}

}  // namespace
