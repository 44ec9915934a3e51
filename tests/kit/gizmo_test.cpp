#include "kit_fixture.h"

#include <cmath>

namespace kittest {

namespace {

struct GizmoScene : KitScene {
    Object* a = nullptr;
    float L = 0;
    void SetUp() override {
        KitScene::SetUp();
        a = cube("A", {0, 0, 0});
        kit->setSelection({a});
        L = gizmoLength(*cam, {0, 0, 0});
        events.clear();
    }
    void only(const char* id) {
        for (const auto& g : kit->gizmos()) kit->gizmo(g.id)->enabled = g.id == id;
    }
    // Press at one world point, move the pointer through the others, release.
    void drag(std::vector<glm::vec3> path, bool releaseAtEnd = true) {
        move(screen(path.front()));
        press();
        for (std::size_t i = 1; i < path.size(); ++i) move(screen(path[i]));
        if (releaseAtEnd) release();
    }
};

}  // namespace

TEST_F(GizmoScene, SizeIsAHundredPixelsAtThePivot) {
    EXPECT_NEAR(L, 100 * 2 * 10 * std::tan(glm::radians(30.0)) / 480, 1e-5);
    float sx = screen({L, 0, 0}).x - screen({0, 0, 0}).x;
    EXPECT_NEAR(sx, 100, 0.01);
}

TEST_F(GizmoScene, MoveAlongAnAxisRaisesHooksInOrderOnlyForRealChanges) {
    drag({{0.6f * L, 0, 0}, {0.6f * L + 1, 0, 0}}, false);
    EXPECT_NEAR(a->transform().position().x, 1, 1e-3);
    EXPECT_NEAR(a->transform().position().y, 0, 1e-4);
    frame(3);  // still frames: no updates
    EXPECT_EQ(events, (std::vector<std::string>{"pre move 0", "update move 0"}));
    release();
    EXPECT_EQ(events, (std::vector<std::string>{"pre move 0", "update move 0", "end move 0"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));  // a release on a handle is no tap
    // A press and release that moves nothing raises nothing.
    events.clear();
    glm::vec3 p = a->transform().position();
    drag({p + glm::vec3(0.6f * L, 0, 0)});
    EXPECT_TRUE(events.empty());
}

TEST_F(GizmoScene, EscapeRestoresThePosesOfThePress) {
    drag({{0.6f * L, 0, 0}, {0.6f * L + 1, 0, 0}, {0.6f * L + 2, 0, 0}}, false);
    EXPECT_NEAR(a->transform().position().x, 2, 1e-3);
    events.clear();
    input().injectKeyPress(key::Escape);
    frame();
    EXPECT_NEAR(a->transform().position().x, 0, 1e-6);
    EXPECT_EQ(events, (std::vector<std::string>{"pre move 0", "update move 0", "end move 0"}));
    events.clear();
    move(screen({3, 0, 0}));
    release();
    EXPECT_TRUE(events.empty());
    EXPECT_NEAR(a->transform().position().x, 0, 1e-6);
}

TEST_F(GizmoScene, PlanesCentreSnappingAndLocalSpace) {
    // The xy square handle moves in the plane.
    drag({{0.3f * L, 0.3f * L, 0}, {0.3f * L + 1, 0.3f * L + 2, 0}});
    EXPECT_NEAR(a->transform().position().x, 1, 1e-3);
    EXPECT_NEAR(a->transform().position().y, 2, 1e-3);
    // Ctrl snaps to half units, as does the snap switch.
    a->transform().setPosition({0, 0, 0});
    input().injectKeyDown(key::LeftControl);
    drag({{0.6f * L, 0, 0}, {0.6f * L + 0.7f, 0, 0}});
    input().injectKeyUp(key::LeftControl);
    EXPECT_NEAR(a->transform().position().x, 0.5f, 1e-5);
    // Local space: the axes are the object's own.
    a->transform().setPosition({0, 0, 0});
    a->transform().setEulerAngles({0, 0, 45});
    kit->space = GizmoSpace::Local;
    glm::vec3 ax = a->transform().right();
    drag({ax * (0.6f * L), ax * (0.6f * L + 1)});
    EXPECT_NEAR(a->transform().position().x, ax.x, 1e-3);
    EXPECT_NEAR(a->transform().position().y, ax.y, 1e-3);
}

TEST_F(GizmoScene, OnlyTopmostObjectsMoveAndSeveralTurnAboutTheirCentre) {
    Object* child = cube("Child", {0, 2, 0}, a);
    Object* b = cube("B", {4, 0, 0});
    kit->setSelection({a, child, b});
    auto f = kit->gizmoFrame();
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->pivot.x, 2, 1e-5);  // the centre of the selection's box
    glm::vec3 pv = f->pivot;
    drag({pv + glm::vec3(0.6f * L, 0, 0), pv + glm::vec3(0.6f * L + 1, 0, 0)});
    EXPECT_NEAR(a->transform().position().x, 1, 1e-3);
    EXPECT_NEAR(child->transform().position().x, 1, 1e-3);  // carried by its parent once
    EXPECT_NEAR(b->transform().position().x, 5, 1e-3);
}

TEST_F(GizmoScene, RingsTurnBySignedAnglesAndSnapToFifteenDegrees) {
    only("rotate");
    float c = std::cos(glm::radians(45.0f)) * L, s = std::sin(glm::radians(45.0f)) * L;
    drag({{c, s, 0}, {-c, s, 0}});  // a quarter turn about z, counter-clockwise seen from -z
    glm::vec3 x = a->transform().right();
    EXPECT_NEAR(x.x, 0, 1e-3);
    EXPECT_NEAR(x.y, 1, 1e-3);
    EXPECT_EQ(events.front(), "pre rotate 2");
    a->transform().setRotation(glm::quat(1, 0, 0, 0));
    input().injectKeyDown(key::LeftControl);
    float c20 = std::cos(glm::radians(65.0f)) * L, s20 = std::sin(glm::radians(65.0f)) * L;
    drag({{c, s, 0}, {c20, s20, 0}});  // 20 degrees snaps to 15
    input().injectKeyUp(key::LeftControl);
    EXPECT_NEAR(a->transform().eulerAngles().z, 15, 1e-2);
}

TEST_F(GizmoScene, ScaleBoxScaleAndExtrude) {
    only("scale");
    drag({{0, 0.6f * L, 0}, {0, 1.2f * L, 0}});
    EXPECT_NEAR(a->transform().localScale().y, 2, 1e-3);
    EXPECT_NEAR(a->transform().localScale().x, 1, 1e-6);
    // The centre scales uniformly by 1 + pixels / 100.
    a->transform().setLocalScale({1, 1, 1});
    move(screen({0, 0, 0}));
    press();
    move(screen({0, 0, 0}) + glm::vec2(50, 0));
    release();
    EXPECT_NEAR(a->transform().localScale().z, 1.5f, 1e-3);

    // A box face moves one side and keeps the opposite one.
    a->transform().setLocalScale({1, 1, 1});
    only("boxscale");
    drag({{0.5f, 0, 0}, {1.5f, 0, 0}});
    EXPECT_NEAR(a->transform().localScale().x, 2, 1e-3);
    EXPECT_NEAR(a->transform().position().x, 0.5f, 1e-3);
    // Extrude moves a face in whole half-unit steps.
    a->transform().setLocalScale({1, 1, 1});
    a->transform().setPosition({0, 0, 0});
    only("extrude");
    events.clear();
    drag({{0.5f, 0, 0}, {1.2f, 0, 0}});
    EXPECT_NEAR(a->transform().localScale().x, 1.5f, 1e-3);
    EXPECT_NEAR(a->transform().position().x, 0.25f, 1e-3);
    EXPECT_EQ(events.back(), "end extrude 9");
}

}  // namespace kittest
