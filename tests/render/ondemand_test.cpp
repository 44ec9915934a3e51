// A headless run that draws the screen only when it is read: sensor targets still draw every pass, the
// screen asked for shows the same image an every-frame pass shows, and a run that reads nothing starts no
// context at all.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.h"
#include "engine/render/rendersystem.h"

using namespace eng;

namespace {

struct Stage {
    World w;
    RenderSystem* rs = nullptr;
    bool started = false;

    Stage(bool onDemand, bool withSensor) {
        rs = &w.service<RenderSystem>();
        rs->setScreenOnDemand(onDemand);
        started = rs->start(RenderBackendKind::Headless, 48, 32, "test");
        Object* co = w.create("camera");
        auto* cam = co->add<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0, 0, 1, 1};
        co->transform().setPosition({0, 0, -4});
        w.create("light")->add<Light>();
        Object* cube = w.create("cube");
        cube->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
        auto m = std::make_shared<Material>();
        m->setColor({1, 0, 0, 1});
        cube->add<MeshRenderer>()->setSharedMaterial(m);
        if (withSensor) {
            Object* so = w.create("sensor");
            sensor = so->add<Camera>();
            sensor->targetTexture = std::make_shared<RenderTexture>(8, 8);
            sensor->backgroundColor = {0, 0, 0, 1};
            so->transform().setPosition({0, 0, -2.5f});
        }
    }
    // One pass with an immediate draw and a screen texture, both of this frame only.
    void frame() {
        auto m = std::make_shared<Material>();
        m->setColor({0, 1, 0, 1});
        rs->drawMesh(Mesh::primitive(PrimitiveType::Cube), glm::translate(glm::mat4(1), glm::vec3(1.2f, 0, 0)) *
                                                               glm::scale(glm::mat4(1), glm::vec3(0.5f)), m);
        auto tex = std::make_shared<Texture2D>(2, 2);
        tex->setPixels32(std::vector<Color32>(4, Color32{255, 255, 255, 255}));
        rs->drawScreenTexture(tex, {2, 2, 6, 6});
        w.frame(0.02);
    }
    Camera* sensor = nullptr;
};

}  // namespace

TEST(ScreenOnDemand, TheScreenAskedForIsTheEveryFramePassImage) {
    Stage every(false, true), lazy(true, true);
    ASSERT_TRUE(every.started && lazy.started);
    for (int i = 0; i < 3; ++i) {
        every.frame();
        lazy.frame();
    }
    // The sensor drew every pass, the screen not once.
    EXPECT_EQ(lazy.sensor->targetTexture->renderCount(), 3u);
    EXPECT_EQ(lazy.rs->screenDraws(), 0u);
    EXPECT_EQ(lazy.sensor->targetTexture->texture()->getPixels32(),
              every.sensor->targetTexture->texture()->getPixels32());
    // Asked for: the last pass's scene, its immediate draw and its screen texture, drawn once however often read.
    auto a = every.rs->readScreen(), b = lazy.rs->readScreen();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b[std::size_t(4) * 48 + 4], (Color32{255, 255, 255, 255}));  // the screen texture
    EXPECT_TRUE(lazy.rs->readScreen() == b);
    EXPECT_EQ(lazy.rs->screenDraws(), 1u);
    // Targets are not drawn again by the screen's read.
    EXPECT_EQ(lazy.sensor->targetTexture->renderCount(), 3u);
    // The next pass leaves the screen stale again.
    lazy.frame();
    EXPECT_EQ(lazy.rs->screenDraws(), 1u);
    EXPECT_FALSE(lazy.rs->screenshotPng().empty());
    EXPECT_EQ(lazy.rs->screenDraws(), 2u);
}

TEST(ScreenOnDemand, ARunThatReadsNoPixelsStartsNoContext) {
    Stage s(true, false);
    ASSERT_TRUE(s.started);
    for (int i = 0; i < 5; ++i) s.frame();
    // Still drawing pixels for whoever asks (interfaces pick their drawing by it), but nothing started.
    EXPECT_TRUE(s.rs->drawsPixels());
    EXPECT_NE(s.rs->backendName().find("first draw"), std::string::npos) << s.rs->backendName();
    auto px = s.rs->readScreen();
    EXPECT_EQ(s.rs->backendName().find("first draw"), std::string::npos) << s.rs->backendName();
    EXPECT_GT(px[std::size_t(16) * 48 + 24].r, 120);  // the cube, drawn on the read
}
