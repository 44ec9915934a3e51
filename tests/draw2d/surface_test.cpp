/*
 * Checks that a PaintSurface calls its paint handlers within World::frame and shows the bitmap
 * they draw as a texture. The fixture holds a world with one 8 x 4 surface and a handler that
 * counts its calls; its tests ask for paints with invalidate() or resize(), run frames, then look
 * at the count, the texture or the log. Setup already runs a frame and resets the count, so each
 * of these tests starts with no paint pending. The tests outside the fixture build their own
 * worlds, for the registered members and for what a camera renders.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"

using namespace eng::draw2d;

namespace {

struct SurfaceFixture : ::testing::Test {
    eng::World world;
    PaintSurface* surface = nullptr;
    int paints = 0;
    void SetUp() override {
        surface = world.create("board")->add<PaintSurface>();
        surface->resize(8, 4);
        surface->paint.add([this](PaintEvent& e) {
            ++paints;
            // Alpha 100 under full white lets the texture test tell straight from premultiplied
            // alpha.
            e.graphics.clear(Color::fromArgb(100, 255, 255, 255));
            e.graphics.fillRectangle({Color::fromArgb(0xFFFF0000)}, {-0.5f, -0.5f, 1, 1});  // pixel (0, 0): centres sit on whole coordinates
            // Checked on every paint, so it also covers the sizes set later by the tests, 0 x 0
            // included.
            EXPECT_EQ(e.clipRectangle, (RectF{0, 0, float(surface->width()), float(surface->height())}));
        });
        // Uses up the paint that is pending after setup, so that paints counts only what a test
        // asks for.
        world.frame(1.0 / 60);
        paints = 0;
    }
};

}  // namespace

TEST_F(SurfaceFixture, OnePaintPerFrameOnlyWhenAsked) {
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 0);
    surface->invalidate();
    // The second request before the same frame merges with the first.
    surface->invalidate();
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 1);
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 1);
    // A repaint asked during a paint waits for the next frame.
    surface->paint.add([this](PaintEvent&) { surface->invalidate(); });
    surface->invalidate();
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 2);
    // Nothing is asked for here; this paint comes from the request the handler made during the
    // frame before.
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 3);
}

TEST_F(SurfaceFixture, TextureRowsAreFlippedStraightAlphaAndTheSameTexture) {
    auto tex = surface->texture();
    surface->invalidate();
    world.frame(1.0 / 60);
    // A repaint writes into the existing texture, so a material that holds it shows the new
    // picture without being set again.
    EXPECT_EQ(surface->texture(), tex);
    ASSERT_EQ(tex->width(), 8);
    ASSERT_EQ(tex->height(), 4);
    // Bitmap pixel (x, y) is texel (x, h - 1 - y).
    EXPECT_EQ(tex->getPixel32(0, 3), (eng::Color32{255, 0, 0, 255}));
    // Premultiplied storage would read 100 in all four channels.
    EXPECT_EQ(tex->getPixel32(1, 3), (eng::Color32{255, 255, 255, 100}));
    // This texel is bitmap pixel (0, 3); red here would mean the rows were not flipped.
    EXPECT_EQ(tex->getPixel32(0, 0), (eng::Color32{255, 255, 255, 100}));
    // The PNG of the texture is the bitmap's PNG.
    EXPECT_EQ(tex->encodeToPNG(), surface->bitmap().encodePng());
}

TEST_F(SurfaceFixture, ResizeRepaintsAndAnEmptySurfaceIsHarmless) {
    auto tex = surface->texture();
    surface->resize(16, 2);
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 1);
    // tex was fetched before the resize: the same texture object takes the new size.
    EXPECT_EQ(tex->width(), 16);
    EXPECT_EQ(tex->height(), 2);
    surface->resize(0, 0);
    world.frame(1.0 / 60);
    EXPECT_EQ(paints, 2);
    // The bitmap is 0 x 0, but the texture keeps one transparent texel.
    EXPECT_EQ(tex->width(), 1);
    EXPECT_EQ(tex->getPixel32(0, 0).a, 0);
    // Both sides are clamped at once, with no frame needed: the width ends at maxSide, the
    // negative height at 0.
    surface->resize(1 << 20, -5);
    EXPECT_EQ(surface->width(), Bitmap::maxSide);
    EXPECT_EQ(surface->height(), 0);
}

TEST_F(SurfaceFixture, AFailingHandlerIsLoggedOnceAndTheFrameGoesOn) {
    eng::Log::clear();
    // Added after the fixture's counting handler, which is why paints still reaches 3.
    surface->paint.add([](PaintEvent&) -> void { throw std::runtime_error("boom"); });
    for (int i = 0; i < 3; ++i) {
        surface->invalidate();
        world.frame(1.0 / 60);
    }
    EXPECT_EQ(paints, 3);
    int lines = 0;
    for (const auto& e : eng::Log::recent()) lines += e.text.find("boom") != std::string::npos;
    // Three throws, one log line: a handler failing on every frame does not flood the log.
    EXPECT_EQ(lines, 1);
}

TEST_F(SurfaceFixture, PaintsBeforeTheRenderPassOfTheSameFrame) {
    auto& rs = world.service<eng::RenderSystem>();
    // -1 is no possible count, so it would show that the hook never ran.
    std::int64_t seenAtRender = -1;
    rs.beforeRender.add([&] { seenAtRender = surface->paintCount(); });
    world.frame(1.0 / 60);  // the paint service finds the render system
    surface->invalidate();
    std::int64_t before = surface->paintCount();
    world.frame(1.0 / 60);
    EXPECT_EQ(seenAtRender, before + 1);
}

TEST(Draw2dSurface, WidthAndHeightAreRegisteredMembers) {
    eng::World world;
    auto* s = world.create("s")->add<PaintSurface>();
    const auto* t = s->reflectType();
    ASSERT_NE(t, nullptr);
    int found = 0;
    for (const auto* m : t->allMembers()) found += m->name == "width" || m->name == "height";
    // Each match adds one, so 2 means both names are there.
    EXPECT_EQ(found, 2);
    s->resize(30, 20);
    eng::Object* copy = world.instantiate(s->object());
    auto* c = copy->get<PaintSurface>();
    ASSERT_NE(c, nullptr);
    // The copy was never resized itself; its size can only come from the registered members.
    EXPECT_EQ(c->width(), 30);
    EXPECT_EQ(c->height(), 20);
}

TEST(Draw2dSurface, TheSameFramesPictureShowsANewPaint) {
    eng::World world;
    auto& rs = world.service<eng::RenderSystem>();
    ASSERT_TRUE(rs.start(eng::RenderBackendKind::Headless, 64, 64));
    eng::Object* camObj = world.create("Camera");
    auto* cam = camObj->add<eng::Camera>();
    cam->clearFlags = eng::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 0, 1};
    camObj->transform().setPosition({0, 0, -2});
    eng::Object* board = world.create("Board");
    board->add<eng::MeshFilter>()->setSharedMesh(eng::Mesh::primitive(eng::PrimitiveType::Quad));
    auto* surface = board->add<PaintSurface>();
    surface->resize(16, 16);
    auto mat = std::make_shared<eng::Material>("Unlit/Texture");
    mat->setMainTexture(surface->texture());
    board->add<eng::MeshRenderer>()->setSharedMaterial(mat);
    Color fill = Color::fromArgb(0xFFFF0000);
    // Captures fill by reference, so assigning a new colour later changes the next paint.
    surface->paint.add([&](PaintEvent& e) { e.graphics.clear(fill); });
    auto centre = [&] {
        auto px = rs.readScreen();
        // Row 32, column 32 of the 64 x 64 screen. So close to the middle, it does not matter
        // whether rows run from the top or the bottom.
        return px[32 * 64 + 32];
    };
    surface->invalidate();
    world.frame(1.0 / 60);
    EXPECT_GT(centre().r, 200);
    fill = Color::fromArgb(0xFF0000FF);
    surface->invalidate();
    world.frame(1.0 / 60);
    EXPECT_GT(centre().b, 200);  // painted before this frame's render pass
    EXPECT_LT(centre().r, 50);
}
