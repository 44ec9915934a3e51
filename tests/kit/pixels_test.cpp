// Real pixels through the display-less OpenGL backend: thumbnails, highlight and outline, gizmos over walls.
#include "kit_fixture.h"

#include "engine/core/log.h"
#include "engine/kit/highlight.h"
#include "engine/render/texture.h"

namespace kittest {

namespace {

// Adds a started render backend, a black background and a light to the editing scene, so that
// tests can read back what was drawn.
struct PixelScene : KitScene {
    bool started = false;
    void SetUp() override {
        KitScene::SetUp();
        // The result is stored and not checked here; the tests assert it first, since their pixel
        // reads need a running backend.
        started = world.service<RenderSystem>().start(RenderBackendKind::Headless, 160, 120);
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0, 0, 0, 1};
        world.create("Light")->add<Light>()->transform().setEulerAngles({30, 20, 0});
    }
    // The point is cut to whole pixels and looked up row by row: (80, 60) in a picture 160 wide is
    // entry 60 * 160 + 80 = 9680. It must lie inside the picture, and a frame has to run after a
    // change before the new pixels can be read.
    Color32 at(glm::vec2 p) {
        auto px = world.service<RenderSystem>().readScreen();
        int w = world.service<RenderSystem>().screenWidth();
        return px[std::size_t(int(p.y)) * std::size_t(w) + std::size_t(int(p.x))];
    }
    void paint(Object* o, Color c) {
        auto m = std::make_shared<Material>();
        m->setColor(c);
        o->get<MeshRenderer>()->setSharedMaterial(m);
    }
};

}  // namespace

TEST_F(PixelScene, ThumbnailOfARedCube) {
    ASSERT_TRUE(started);
    Object* t = cube("Red", {3, 0, 0}, nullptr, false);
    paint(t, {1, 0, 0, 1});
    // The cube is inactive, unregistered and off centre, yet the thumbnail has to show it in the
    // middle and leave it inactive.
    t->setActive(false);
    auto thumb = renderThumbnail(*t);
    ASSERT_EQ(thumb->width(), 100);
    Color32 c = thumb->getPixel32(50, 50), corner = thumb->getPixel32(2, 2);
    EXPECT_GT(c.r, 60);
    EXPECT_LT(c.g, 30);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(corner.a, 0);  // transparent around it
    EXPECT_FALSE(t->activeSelf());
}

TEST_F(PixelScene, HighlightTintsAndTheSelectionIsOutlined) {
    ASSERT_TRUE(started);
    Object* a = cube("A", {0, 0, 0});
    paint(a, {0.2f, 0.2f, 0.2f, 1});
    // The gizmo is drawn over the scene at the selected object, so its handles would cover the
    // pixels measured here.
    kit->gizmo("move")->enabled = false;
    frame();
    // The near face is at depth 9.5, not 10, and so appears 10 / 9.5 = 1.05 times as wide as the
    // projected point at z = 0 suggests. The extra 1.5 pixels step past that edge too.
    glm::vec2 centre = screen({0, 0, 0}), rim = screen({0.5f, 0, 0}) + glm::vec2(1.5f, 0);
    Color32 plain = at(centre);
    EXPECT_EQ(at(rim).r, 0);
    auto* h = a->add<Highlight>();
    h->on = true;
    // With the outline off, the change at the centre comes from the tint alone.
    h->outline = false;
    frame();
    Color32 tinted = at(centre);
    EXPECT_GT(tinted.g, plain.g + 40);  // toward cyan
    EXPECT_LT(tinted.r, plain.r + 5);
    h->on = false;
    kit->setSelection({a});
    frame();
    EXPECT_NEAR(at(centre).r, plain.r, 3);  // the object itself is not covered
    Color32 o = at(rim);
    EXPECT_GT(o.r, 200);  // orange just outside the silhouette
    EXPECT_GT(o.g, 100);
    EXPECT_LT(o.b, 60);
}

TEST_F(KitScene, HighlightsAreNeitherCopiedNorPartOfTheRegistry) {
    Object* a = cube("A", {0, 0, 0});
    a->add<Highlight>()->on = true;
    kit->setSelection({a});
    // Empties the log so that a "not copied" entry found below can only stem from this
    // duplication.
    eng::Log::clear();
    auto copies = kit->duplicateSelection();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->get<Highlight>(), nullptr);
    EXPECT_FALSE(eng::Log::contains("not copied")) << "a highlight is left out on purpose, without a warning";
    EXPECT_NE(copies[0]->get<MeshRenderer>(), nullptr);
    EXPECT_EQ(a->get<Highlight>()->reflectType(), nullptr);
}

TEST_F(PixelScene, GizmoIsDrawnOverAnOccludingWall) {
    ASSERT_TRUE(started);
    Object* a = cube("A", {0, 0, 0});
    Object* wall = cube("Wall", {0, 0, -3}, nullptr, false);
    wall->transform().setLocalScale({10, 10, 0.1f});
    // Grey has equal red, green and blue, so an axis pixel with strong red and almost no green
    // cannot be the wall or a blend with it.
    paint(wall, {0.5f, 0.5f, 0.5f, 1});
    kit->setSelection({a});
    frame();
    float L = gizmoLength(*cam, {0, 0, 0});
    Color32 axis = at(screen({0.5f * L, 0, 0}));
    EXPECT_GT(axis.r, 200);
    EXPECT_LT(axis.g, 40);
    Color32 yaxis = at(screen({0, 0.5f * L, 0}));
    EXPECT_GT(yaxis.g, 200);
    EXPECT_LT(yaxis.r, 40);
}

}  // namespace kittest
