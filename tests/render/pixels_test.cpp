// Real pixels through the display-less OpenGL backend (Mesa's software renderer on machines without a GPU).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.h"
#include "engine/io/image.h"
#include "engine/render/effects.h"
#include "engine/render/rendersystem.h"

using namespace eng;

namespace {

struct Scene {
    World w;
    RenderSystem* rs = nullptr;
    Camera* cam = nullptr;
    Light* light = nullptr;
    MeshRenderer* cube = nullptr;

    explicit Scene(int width = 64, int height = 48) {
        rs = &w.service<RenderSystem>();
        std::string error;
        started = rs->start(RenderBackendKind::Headless, width, height, "test", &error);
        why = error;
        rs->ambientLight = {0.1f, 0.1f, 0.1f, 1};
        Object* co = w.create("Main Camera");
        co->setTag("MainCamera");
        cam = co->add<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0, 0, 1, 1};
        co->transform().setPosition({0, 0, -4});
        Object* lo = w.create("Directional Light");
        light = lo->add<Light>();
        lo->transform().setEulerAngles({30, 20, 0});  // shines forward and down onto the front faces
        Object* cube_o = w.create("cube");
        cube_o->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
        cube = cube_o->add<MeshRenderer>();
        auto m = std::make_shared<Material>();
        m->setColor({1, 0, 0, 1});
        cube->setSharedMaterial(m);
    }
    bool started = false;
    std::string why;
};

Color32 at(const std::vector<Color32>& px, int w, int x, int y) {
    return px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
}

}  // namespace

TEST(PixelsTest, LitRedCubeOnBackground) {
    Scene s;
    ASSERT_TRUE(s.started) << s.why;
    EXPECT_TRUE(s.rs->drawsPixels());
    s.w.frame(0.02);
    auto px = s.rs->readScreen();
    ASSERT_EQ(px.size(), 64u * 48u);
    Color32 centre = at(px, 64, 32, 24);
    EXPECT_GT(centre.r, 120);
    EXPECT_LT(centre.g, 40);
    EXPECT_LT(centre.b, 40);
    // Corners show the clear colour.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}})
        EXPECT_EQ(at(px, 64, x, y), (Color32{0, 0, 255, 255}));
    // The cube's projected outline: where world-to-screen puts its silhouette edge, red stops.
    glm::vec3 edge = s.cam->worldToScreenPoint({0.5f, 0, -0.5f});
    EXPECT_GT(at(px, 64, int(edge.x) - 2, 24).r, 100);
    EXPECT_EQ(at(px, 64, int(edge.x) + 3, 24).b, 255);
    EXPECT_GT(s.rs->lastDrawCount(), 0);
}

TEST(PixelsTest, SmallRenderTextureReadBackFollowsTheLight) {
    Scene s;
    ASSERT_TRUE(s.started) << s.why;
    auto rt = std::make_shared<RenderTexture>(16, 16);
    s.cam->targetTexture = rt;
    s.cam->backgroundColor = {0, 0, 0, 1};
    s.cam->transform().setPosition({0, 0, -2.5f});
    auto mean = [&] {
        double sum = 0;
        for (auto& p : rt->texture()->getPixels32()) sum += p.r + p.g + p.b;
        return sum / (16.0 * 16.0 * 3.0);
    };
    s.w.frame(0.02);
    EXPECT_EQ(rt->renderCount(), 1u);
    EXPECT_GT(rt->texture()->getPixel32(8, 8).r, 120);  // the cube fills the middle
    EXPECT_EQ(rt->texture()->getPixel32(0, 0), (Color32{0, 0, 0, 255}));
    double lit = mean();
    s.light->setEnabled(false);
    s.w.frame(0.02);
    EXPECT_EQ(rt->renderCount(), 2u);
    double dark = mean();
    EXPECT_GT(lit, 2 * dark + 5) << lit << " vs " << dark;
    EXPECT_GT(dark, 0.5);  // ambient light still shows the cube
}

TEST(PixelsTest, TransparentPremultipliedBlendsOverTheBackground) {
    Scene s(32, 32);
    ASSERT_TRUE(s.started) << s.why;
    s.cube->object().setActive(false);
    auto quadObj = s.w.create("quad");
    quadObj->transform().setLocalScale({4, 4, 1});
    quadObj->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Quad));
    auto* qr = quadObj->add<MeshRenderer>();
    auto m = std::make_shared<Material>("Unlit/Color");
    m->setColor({1, 0, 0, 0.5f});
    m->setTransparentMode();
    qr->setSharedMaterial(m);
    s.w.frame(0.02);
    Color32 c = at(s.rs->readScreen(), 32, 16, 16);
    // Premultiplied: 0.5 * red + (1 - 0.5) * blue.
    EXPECT_NEAR(c.r, 128, 3);
    EXPECT_EQ(c.g, 0);
    EXPECT_NEAR(c.b, 128, 3);
    m->setOpaqueMode();
    s.w.frame(0.02);
    c = at(s.rs->readScreen(), 32, 16, 16);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.b, 0);
}

TEST(PixelsTest, ScreenshotIsAPngOfTheScreen) {
    Scene s(40, 30);
    ASSERT_TRUE(s.started) << s.why;
    s.w.frame(0.02);
    Bytes png = s.rs->screenshotPng();
    image::Image img;
    ASSERT_TRUE(image::decode(png, img));
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.height, 30);
    // Top-left of the file is the top-left of the screen: background blue.
    EXPECT_EQ(img.rgba[2], 255);
    std::size_t mid = (std::size_t(15) * 40 + 20) * 4;
    EXPECT_GT(img.rgba[mid], 120);
}

TEST(PixelsTest, CamerasDrawInDepthOrderIntoTheirViewports) {
    Scene s(40, 20);
    ASSERT_TRUE(s.started) << s.why;
    Object* o2 = s.w.create("second");
    Camera* c2 = o2->add<Camera>();
    c2->clearFlags = CameraClearFlags::SolidColor;
    c2->backgroundColor = {0, 1, 0, 1};
    c2->rect = {0.5f, 0, 0.5f, 1};
    c2->depth = 1;
    o2->transform().setPosition({0, 0, -100});
    o2->transform().setEulerAngles({0, 180, 0});  // looks away from the cube
    s.w.frame(0.02);
    auto px = s.rs->readScreen();
    EXPECT_EQ(at(px, 40, 35, 10), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(at(px, 40, 2, 10), (Color32{0, 0, 255, 255}));
    c2->depth = -1;  // now the full-screen camera draws over it
    s.w.frame(0.02);
    px = s.rs->readScreen();
    EXPECT_EQ(at(px, 40, 38, 1), (Color32{0, 0, 255, 255}));
}

TEST(PixelsTest, EmissionAndPointLightRange) {
    Scene s(32, 32);
    ASSERT_TRUE(s.started) << s.why;
    s.light->setEnabled(false);
    s.rs->ambientLight = {0, 0, 0, 1};
    s.cam->backgroundColor = {0, 0, 0, 1};
    auto m = s.cube->sharedMaterial();
    m->setColor({1, 1, 1, 1});
    s.w.frame(0.02);
    EXPECT_EQ(at(s.rs->readScreen(), 32, 16, 16), (Color32{0, 0, 0, 255}));  // no light at all
    // Emission lights the surface by itself, but only with its keyword.
    m->setColor("_EmissionColor", {0, 0.5f, 0, 1});
    s.w.frame(0.02);
    EXPECT_EQ(at(s.rs->readScreen(), 32, 16, 16).g, 0);
    m->enableKeyword("_EMISSION");
    s.w.frame(0.02);
    EXPECT_NEAR(at(s.rs->readScreen(), 32, 16, 16).g, 128, 2);
    m->disableKeyword("_EMISSION");
    // A point light in front of the cube lights it while the cube is within its range.
    Object* lamp = s.w.create("lamp");
    auto* pl = lamp->add<Light>();
    pl->type = LightType::Point;
    pl->range = 3;
    lamp->transform().setPosition({0, 0, -1.5f});
    s.w.frame(0.02);
    EXPECT_GT(at(s.rs->readScreen(), 32, 16, 16).r, 100);
    pl->range = 0.9f;  // the face is 1 away
    s.w.frame(0.02);
    EXPECT_EQ(at(s.rs->readScreen(), 32, 16, 16).r, 0);
    // A spot light aimed away from the cube does not light it.
    pl->range = 3;
    pl->type = LightType::Spot;
    lamp->transform().setEulerAngles({0, 180, 0});
    s.w.frame(0.02);
    EXPECT_EQ(at(s.rs->readScreen(), 32, 16, 16).r, 0);
    lamp->transform().setEulerAngles({0, 0, 0});
    s.w.frame(0.02);
    EXPECT_GT(at(s.rs->readScreen(), 32, 16, 16).r, 100);
}

TEST(PixelsTest, TwoWorldsRenderSideBySide) {
    Scene a(16, 16), b(16, 16);
    ASSERT_TRUE(a.started && b.started) << a.why << b.why;
    b.cam->backgroundColor = {0, 1, 0, 1};
    for (int i = 0; i < 2; ++i) {
        a.w.frame(0.02);
        b.w.frame(0.02);
        EXPECT_EQ(at(a.rs->readScreen(), 16, 0, 0), (Color32{0, 0, 255, 255}));
        EXPECT_EQ(at(b.rs->readScreen(), 16, 0, 0), (Color32{0, 255, 0, 255}));
    }
    {
        Scene c(8, 8);  // made and dropped while the others live
        ASSERT_TRUE(c.started);
        c.w.frame(0.02);
    }
    a.w.frame(0.02);
    Color32 c = at(a.rs->readScreen(), 16, 8, 8);
    EXPECT_GT(c.r, 100);
    EXPECT_GT(c.r, 3 * c.g);
}

TEST(PixelsTest, TheDriversThreadsEndWithTheLastContext) {
    // Threads the driver leaves running at exit race the leak checker's walk of the process.
    auto threads = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    std::size_t before = threads();
    for (int round = 0; round < 2; ++round) {  // and a context after the display closed works again
        Scene a(16, 16);
        ASSERT_TRUE(a.started) << a.why;
        {
            Scene b(8, 8);
            ASSERT_TRUE(b.started) << b.why;
            b.w.frame(0.02);
        }
        a.w.frame(0.02);
        EXPECT_EQ(at(a.rs->readScreen(), 16, 0, 0), (Color32{0, 0, 255, 255}));
    }
    EXPECT_EQ(threads(), before);
}

TEST(PixelsTest, SkyboxClearShowsSkyAboveAndGroundBelowTheHorizon) {
    Scene s(32, 32);
    ASSERT_TRUE(s.started) << s.why;
    s.cube->object().setActive(false);
    s.cam->clearFlags = CameraClearFlags::Skybox;
    s.w.frame(0.02);
    auto px = s.rs->readScreen();
    Color32 top = at(px, 32, 16, 31), bottom = at(px, 32, 16, 0), above = at(px, 32, 16, 17);
    EXPECT_GT(top.b, top.r + 60);                   // zenith blue
    EXPECT_GT(above.r, top.r + 40);                 // lighter at the horizon
    EXPECT_LT(std::abs(bottom.r - bottom.b), 20);   // grey ground
    s.cam->transform().setEulerAngles({90, 0, 0});  // looking straight down
    s.w.frame(0.02);
    px = s.rs->readScreen();
    EXPECT_EQ(at(px, 32, 16, 31), at(px, 32, 16, 0));
}

TEST(PixelsTest, WindowAndHeadlessContextsTakeTurns) {
    // SDL's off-screen video driver gives a window without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Scene a(16, 16);
    ASSERT_TRUE(a.started) << a.why;
    World w;
    auto& rs = w.service<RenderSystem>();
    std::string why;
    if (!rs.start(RenderBackendKind::Window, 16, 16, "test", &why)) GTEST_SKIP() << why;
    Object* co = w.create("cam");
    auto* cam = co->add<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {1, 0, 0, 1};
    for (int i = 0; i < 2; ++i) {
        a.w.frame(0.02);
        w.frame(0.02);
        EXPECT_EQ(at(a.rs->readScreen(), 16, 0, 0), (Color32{0, 0, 255, 255}));
        EXPECT_EQ(at(rs.readScreen(), 16, 0, 0), (Color32{255, 0, 0, 255}));
    }
    // Back to a headless context in the same world.
    ASSERT_TRUE(rs.start(RenderBackendKind::Headless, 16, 16, "test", &why)) << why;
    w.frame(0.02);
    EXPECT_EQ(at(rs.readScreen(), 16, 0, 0), (Color32{255, 0, 0, 255}));
    unsetenv("SDL_VIDEODRIVER");
}

TEST(PixelsTest, TrilinearTextureAveragesFineDetailFarAwayAndFollowsNewPixels) {
    // Black and white noise, 256 texels across a quad about 16 pixels wide: sampled from the full image it
    // stays noise, from the smaller levels it is an even grey.
    Scene s(64, 64);
    ASSERT_TRUE(s.started) << s.why;
    s.cube->object().setActive(false);
    auto tex = std::make_shared<Texture2D>(256, 256);
    std::mt19937 bits(7);
    std::vector<Color32> noise(256 * 256);
    for (auto& p : noise) p = (bits() & 1) ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 255};
    ASSERT_TRUE(tex->setPixels32(noise));
    auto quadObj = s.w.create("quad");
    quadObj->transform().setLocalScale({1.2f, 1.2f, 1});
    quadObj->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Quad));
    auto m = std::make_shared<Material>("Unlit/Texture");
    m->setMainTexture(tex);
    quadObj->add<MeshRenderer>()->setSharedMaterial(m);
    auto middle = [&] {
        s.w.frame(0.02);
        auto px = s.rs->readScreen();
        std::vector<Color32> out;
        for (int y = 27; y < 37; ++y)
            for (int x = 27; x < 37; ++x) out.push_back(at(px, 64, x, y));
        return out;
    };
    auto spread = [](const std::vector<Color32>& px) {
        double sum = 0, sq = 0;
        for (auto& p : px) sum += p.r, sq += double(p.r) * p.r;
        double mean = sum / double(px.size());
        return std::sqrt(sq / double(px.size()) - mean * mean);
    };
    tex->setFilterMode(FilterMode::Bilinear);
    double bilinear = spread(middle());
    tex->setFilterMode(FilterMode::Trilinear);
    auto grey = middle();
    EXPECT_GT(bilinear, 50);
    EXPECT_LT(spread(grey), 25) << "bilinear spread " << bilinear;
    for (auto& p : grey) EXPECT_NEAR(p.r, 128, 50);
    // New pixels of the same size, then of another size: the smaller levels are built again each time.
    tex->fill(Color32{255, 0, 0, 255});
    for (auto& p : middle()) EXPECT_EQ(p, (Color32{255, 0, 0, 255}));
    tex->resize(128, 128);
    tex->fill(Color32{0, 255, 0, 255});
    for (auto& p : middle()) EXPECT_EQ(p, (Color32{0, 255, 0, 255}));
}

// Draws left out (outside the view, or small and far enough to fall between pixel centres of a sensor-sized
// target) change no pixel: the pass's image equals the same draws made without leaving any out.
TEST(PixelsTest, DrawsLeftOutChangeNoPixel) {
    Scene s(32, 32);
    ASSERT_TRUE(s.started) << s.why;
    s.cube->object().setActive(false);
    auto rt = std::make_shared<RenderTexture>(16, 16);
    s.cam->targetTexture = rt;
    s.cam->backgroundColor = {0, 0, 0, 1};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    auto sphere = Mesh::primitive(PrimitiveType::Sphere);
    std::vector<MeshRenderer*> all;
    for (int i = 0; i < 400; ++i) {
        Object* o = s.w.create("s" + std::to_string(i));
        // Ahead of the camera at 0.2 to 40 units, a few beside or behind it, some across the near plane.
        const float d = 0.2f + 39.8f * (u(rng) * 0.5f + 0.5f) * (u(rng) * 0.5f + 0.5f);
        o->transform().setPosition({u(rng) * d * 0.7f, u(rng) * d * 0.7f, -4 + (i % 25 == 0 ? -d : d)});
        const float r = 0.02f + 0.2f * (u(rng) * 0.5f + 0.5f);
        o->transform().setLocalScale({r, r, r});
        o->add<MeshFilter>()->setSharedMesh(sphere);
        auto* mr = o->add<MeshRenderer>();
        auto m = std::make_shared<Material>("Unlit/Color");
        m->setColor({u(rng) * 0.5f + 0.5f, u(rng) * 0.5f + 0.5f, u(rng) * 0.5f + 0.5f, 1});
        mr->setSharedMaterial(m);
        all.push_back(mr);
    }
    s.w.frame(0.02);
    EXPECT_LT(s.rs->lastDrawCount(), 200) << "nothing was left out";
    EXPECT_GT(s.rs->lastDrawCount(), 10);
    const CameraView view = s.cam->view();
    std::vector<DrawItem> items;
    for (auto* mr : all) mr->collect(view, items);
    RenderTexture every(16, 16);
    s.rs->renderItems(every, view, items, {0, 0, 0, 1}, {0, 0, 1});
    const auto& a = rt->texture()->getPixels32();
    const auto& b = every.texture()->getPixels32();
    ASSERT_EQ(a.size(), b.size());
    int differ = 0, lit = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differ += a[i] != b[i];
        lit += b[i] != Color32{0, 0, 0, 255};
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 40);  // the spheres fill much of the image
}

// Small targets (sensor probes) share one image in the backend, each in its own part: the same view draws the
// same pixels in every one of them and nothing of a neighbour; a target that is not cleared keeps its image
// while more targets come (the shared image grows) and others go; a target taking a dead one's place starts
// empty.
TEST(PixelsTest, SmallTargetsKeepToThemselves) {
    Scene s(32, 32);
    ASSERT_TRUE(s.started) << s.why;
    std::vector<Camera*> probes;
    auto probe = [&](CameraClearFlags clear) {
        Object* o = s.w.create("probe" + std::to_string(probes.size()));
        o->transform().setPosition({0.3f, 0.2f, -3});
        auto* c = o->add<Camera>();
        c->clearFlags = clear;
        c->backgroundColor = {0, float(probes.size()) / 32, 1, 1};  // each its own background
        c->targetTexture = std::make_shared<RenderTexture>(16, 16);
        probes.push_back(c);
        return c;
    };
    for (int i = 0; i < 10; ++i) probe(CameraClearFlags::SolidColor);
    s.w.frame(0.02);
    auto pixels = [&](int i) { return probes[std::size_t(i)]->targetTexture->texture()->getPixels32(); };
    auto background = [&](int i) { return toColor32(probes[std::size_t(i)]->backgroundColor); };
    const auto first = pixels(0);
    int cube = 0;
    for (auto& p : first) cube += p != background(0);
    EXPECT_GT(cube, 20);
    EXPECT_LT(cube, 200);
    for (int i = 1; i < 10; ++i) {
        const auto px = pixels(i);
        int differ = 0;
        for (std::size_t k = 0; k < px.size(); ++k) differ += px[k] != (first[k] == background(0) ? background(i) : first[k]);
        EXPECT_EQ(differ, 0) << "probe " << i;
    }
    // The cube goes; probe 3 draws nothing over its image, probe 5 goes, eight more come (a third row).
    s.cube->object().transform().setPosition({100, 0, 0});
    probes[3]->clearFlags = CameraClearFlags::Nothing;
    s.w.destroy(&probes[5]->object());
    s.w.frame(0.02);
    probes.erase(probes.begin() + 5);
    Camera* fresh = probe(CameraClearFlags::Nothing);
    for (int i = 0; i < 8; ++i) probe(CameraClearFlags::SolidColor);
    s.w.frame(0.02);
    auto kept = first;
    for (auto& p : kept)
        if (p == background(0)) p = background(3);
    EXPECT_EQ(pixels(3), kept);
    for (int i = 0; i < int(probes.size()); ++i) {
        if (i == 3 || probes[std::size_t(i)] == fresh) continue;
        for (auto& p : pixels(i)) ASSERT_EQ(p, background(i)) << "probe " << i;
    }
    for (auto& p : fresh->targetTexture->texture()->getPixels32()) ASSERT_EQ(p, (Color32{0, 0, 0, 0}));
}

// A sensor camera draws on the side pass (its own context and thread) what the same camera draws with the
// others: sky, lights, immediate draws, its viewport, read back in the same pass.
TEST(PixelsTest, SensorCamerasDrawAlongsideWithTheSamePixels) {
    Scene s(32, 32);
    ASSERT_TRUE(s.started) << s.why;
    auto probe = [&](bool sensor) {
        Object* o = s.w.create(sensor ? "sensor" : "plain");
        o->transform().setPosition({0.3f, 0.6f, -3});
        o->transform().setEulerAngles({12, 0, 0});
        auto* c = o->add<Camera>();
        c->clearFlags = CameraClearFlags::Skybox;
        c->rect = {0.125f, 0, 0.75f, 1};
        c->sensor = sensor;
        c->targetTexture = std::make_shared<RenderTexture>(16, 16);
        return c;
    };
    Camera* aside = probe(true);
    Camera* plain = probe(false);
    // A line faces each camera that draws it: the screen's camera builds it again after the sensor's.
    auto* line = s.w.create("line")->add<LineRenderer>();
    line->setPositions({{-1, -0.6f, -0.7f}, {1, -0.4f, -0.7f}});
    line->startWidth = line->endWidth = 0.2f;
    auto yellow = std::make_shared<Material>("Unlit/Color");
    yellow->setColor({1, 1, 0, 1});
    line->setSharedMaterial(yellow);
    auto green = std::make_shared<Material>();
    green->setColor({0, 1, 0, 1});
    std::vector<Color32> before;
    for (int frame = 0; frame < 2; ++frame) {
        s.rs->drawMesh(Mesh::primitive(PrimitiveType::Sphere), glm::translate(glm::mat4(1.0f), glm::vec3(0.6f, 0, -0.8f)) *
                                                                    glm::scale(glm::mat4(1.0f), glm::vec3(0.4f)),
                       green);
        s.w.frame(0.02);
        const auto& a = aside->targetTexture->texture()->getPixels32();
        EXPECT_EQ(a, plain->targetTexture->texture()->getPixels32()) << "frame " << frame;
        EXPECT_EQ(aside->targetTexture->renderCount(), std::uint64_t(frame + 1));
        int red = 0, sphere = 0, lit = 0;
        for (auto& p : a) red += p.r > 100 && p.g < 60, sphere += p.g > 100 && p.r < 60, lit += p == Color32{255, 255, 0, 255};
        EXPECT_GT(red, 10);
        EXPECT_GT(sphere, 3);
        EXPECT_GT(lit, 3);
        if (frame == 0) before = a;
        s.cube->object().transform().setPosition({-0.4f, 0, 0});
    }
    EXPECT_NE(aside->targetTexture->texture()->getPixels32(), before);
}
