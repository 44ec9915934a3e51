// Lines, trails, particles, light beams, 3D texts and immediate meshes: logic on the null backend, looks
// through the headless one.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/effects.h"
#include "engine/render/rendersystem.h"

using namespace eng;

namespace {

// Runs line, trail, particle, beam, text and immediate drawing effects through whole world frames
// and checks the outcome. Each test builds a World with one camera at z = -5 looking along +z,
// adds a component or queues a draw, advances with frame(), then inspects component state or
// pixels read back. Pixel tests need the 64x64 headless backend to have started, while logic tests
// leave it off and use only counts, bounds and copied fields. The raw pointers lead into w, so
// they must not outlive this struct.
struct View {
    World w;
    RenderSystem* rs = nullptr;
    Camera* cam = nullptr;
    bool started = false;
    std::string why;
    // With pixels false, start() is not called and started stays false, so such a test must not
    // look at the screen. A failed start leaves its reason in why for the assertion message.
    explicit View(bool pixels, Color background = {0, 0, 0, 1}) {
        rs = &w.service<RenderSystem>();
        if (pixels) started = rs->start(RenderBackendKind::Headless, 64, 64, "test", &why);
        Object* co = w.create("cam");
        cam = co->add<Camera>();
        // A plain clear colour gives untouched pixels a known value that tests can compare
        // exactly.
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = background;
        co->transform().setPosition({0, 0, -5});
    }
    // Row-major lookup with y counted as worldToScreenPoint counts it, so projected coordinates
    // can be passed straight in. Both must lie in 0..63, as there is no range check.
    Color32 pixel(int x, int y) { return rs->readScreen()[std::size_t(y) * 64 + std::size_t(x)]; }
};

}  // namespace

TEST(EffectsTest, LineRendererDrawsItsPoints) {
    View v(true);
    ASSERT_TRUE(v.started) << v.why;
    auto* line = v.w.create("line")->add<LineRenderer>();
    line->setPositionCount(2);
    line->setPosition(0, {-3, 0, 0});
    line->setPosition(1, {3, 0, 0});
    line->setPosition(5, {9, 9, 9});  // ignored
    line->startWidth = line->endWidth = 0.3f;
    line->startColor = line->endColor = {1, 0, 0, 1};
    // Half the length plus half the width: 3 + 0.3 / 2 = 3.15. Had the point at index 5 been
    // stored, the box would reach to 9.
    EXPECT_NEAR(line->bounds().extents.x, 3.15f, 1e-4f);
    v.w.frame(0.02);
    EXPECT_GT(v.pixel(32, 32).r, 200);
    EXPECT_EQ(v.pixel(32, 50).r, 0);
    // The points now count relative to the object, so raising it to y = 1 moves the line off the
    // centre pixel.
    line->useWorldSpace = false;
    line->object().transform().setPosition({0, 1, 0});  // now the line sits 1 higher
    v.w.frame(0.02);
    glm::vec3 s = v.cam->worldToScreenPoint({0, 1, 0});
    EXPECT_GT(v.pixel(int(s.x), int(s.y)).r, 200);
    EXPECT_EQ(v.pixel(32, 32).r, 0);
}

TEST(EffectsTest, TrailFollowsTheObjectAndForgetsOldPoints) {
    View v(false);
    Object* o = v.w.create("runner");
    auto* trail = o->add<TrailRenderer>();
    trail->time = 0.5f;
    for (int i = 0; i < 10; ++i) {
        o->transform().setPosition({float(i), 0, 0});
        v.w.frame(0.05);
    }
    // Ten frames of 0.05 s put the first point at an age of about 0.45 s, still under the 0.5 s
    // limit.
    EXPECT_EQ(trail->pointCount(), 10);
    EXPECT_NEAR(trail->bounds().min().x, -0.05f, 1e-4f);
    for (int i = 0; i < 20; ++i) v.w.frame(0.05);  // standing still: the old points expire
    EXPECT_EQ(trail->pointCount(), 1);             // only the head is left
    trail->setEmitting(false);
    // Twelve frames last 0.6 s, longer than the trail time, so the remaining head expires too, and
    // moving adds no points while emission is off.
    for (int i = 0; i < 12; ++i) {
        o->transform().setPosition({20.0f + float(i), 0, 0});
        v.w.frame(0.05);
    }
    EXPECT_EQ(trail->pointCount(), 0);
}

TEST(EffectsTest, ParticleSystemPlaysStopsAndRespectsItsLimit) {
    View v(false);
    Object* o = v.w.create("smoke");
    auto* ps = o->add<ParticleSystem>();
    ps->seed(7);
    ps->emissionRate = 100;
    ps->startLifetime = 0.5f;
    ps->maxParticles = 30;
    ps->startSpeed = 1;
    v.w.frame(0.02);
    EXPECT_TRUE(ps->isPlaying());  // plays on awake
    // Eleven frames in total make 0.22 s, about 22 particles at 100 per second. None has reached
    // its 0.5 s lifetime yet.
    for (int i = 0; i < 10; ++i) v.w.frame(0.02);
    EXPECT_GT(ps->particleCount(), 10);
    EXPECT_LE(ps->particleCount(), 30);
    // Particles move forward (+z) inside the cone.
    Bounds b = ps->bounds();
    EXPECT_GT(b.max().z, 0.05f);
    // A plain stop ends emission but lets live particles finish; the 0.6 s that follow outlast
    // their 0.5 s. stop(true) further down removes them at once, without a frame.
    ps->stop();
    EXPECT_FALSE(ps->isPlaying());
    for (int i = 0; i < 30; ++i) v.w.frame(0.02);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->play();
    // No frame runs between play() and the count, so the emission rate adds nothing and exactly
    // five are present.
    ps->emit(5);
    EXPECT_EQ(ps->particleCount(), 5);
    ps->stop(true);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST(EffectsTest, ParticlesAndBeamsBrightenAdditively) {
    View v(true, {0.2f, 0.2f, 0.2f, 1});
    ASSERT_TRUE(v.started) << v.why;
    Object* b = v.w.create("beam");
    b->transform().setPosition({0, 2, 0});
    b->transform().setEulerAngles({90, 0, 0});  // shining down
    auto* beam = b->add<LightBeam>();
    beam->color = {0, 1, 0, 1};
    beam->fallOffEnd = 4;
    // Turned 90 degrees about x, the beam points along -y: from y = 2 over a length of 4 it ends
    // at y = -2.
    EXPECT_NEAR(beam->bounds().min().y, -2, 1e-3f);
    v.w.frame(0.02);
    glm::vec3 s = v.cam->worldToScreenPoint({0, 1.5f, 0});
    Color32 c = v.pixel(int(s.x), int(s.y));
    // The background 0.2 is 51 of 255, so green must gain more than 30 here, half a unit below the
    // beam's start.
    EXPECT_GT(c.g, 51 + 30);
    EXPECT_EQ(c.r, 51);  // additive green leaves red alone
    EXPECT_EQ(v.pixel(2, 2).g, 51);
}

// Checks sizes loosely, since glyph shapes depend on the installed fonts. The malformed string is
// written as two literals because a "b" directly after \xfe would be read as another hex digit of
// the escape.
TEST(EffectsTest, TextMeshesCoverLatinCyrillicChineseAndJapanese) {
    if (!textFontsAvailable()) GTEST_SKIP() << "no fonts installed";
    for (const char* t : {"Abc", "Привет", "你好", "こんにちは", "Ça été"}) {
        auto m = buildTextMesh(t, 1, TextAnchor::LowerLeft, TextAlignment::Left);
        EXPECT_GT(m->vertexCount(), 30) << t;
        EXPECT_GT(m->bounds().size().x, 0.8f) << t;
        EXPECT_LT(m->bounds().size().y, 1.3f) << t;
    }
    auto one = buildTextMesh("ab", 1, TextAnchor::MiddleCenter, TextAlignment::Center);
    auto two = buildTextMesh("ab\nab", 1, TextAnchor::MiddleCenter, TextAlignment::Center);
    EXPECT_NEAR(one->bounds().center.x, 0, 0.1f);
    // Width is that of the widest line, so repeating the same line changes only the height.
    EXPECT_NEAR(two->bounds().size().x, one->bounds().size().x, 1e-4f);
    EXPECT_GT(two->bounds().size().y, one->bounds().size().y + 0.8f);
    EXPECT_EQ(buildTextMesh("", 1, TextAnchor::LowerLeft, TextAlignment::Left)->vertexCount(), 0);
    // Broken UTF-8 draws replacement glyphs, not a crash.
    EXPECT_GT(buildTextMesh("a\xff\xfe"
                            "b",
                            1, TextAnchor::LowerLeft, TextAlignment::Left)
                  ->vertexCount(),
              0);
}

TEST(EffectsTest, TextMeshShowsItsTextInItsColour) {
    View v(true, {1, 1, 1, 1});
    ASSERT_TRUE(v.started) << v.why;
    if (!textFontsAvailable()) GTEST_SKIP() << "no fonts installed";
    Object* o = v.w.create("label");
    auto* t = o->add<TextMesh>();
    t->setText("HHHH");
    t->setCharacterSize(2);
    t->setAnchor(TextAnchor::MiddleCenter);
    t->setColor({0, 0, 1, 1});
    v.w.frame(0.02);
    int blue = 0;
    for (auto& p : v.rs->readScreen())
        if (p.b > 200 && p.r < 50) ++blue;
    EXPECT_GT(blue, 100);
    o->setActive(false);  // hidden with its object
    v.w.frame(0.02);
    blue = 0;
    for (auto& p : v.rs->readScreen())
        if (p.b > 200 && p.r < 50) ++blue;
    EXPECT_EQ(blue, 0);
}

TEST(EffectsTest, ImmediateMeshesDrawForOneFrame) {
    View v(true);
    ASSERT_TRUE(v.started) << v.why;
    auto m = std::make_shared<Material>("Unlit/Color");
    m->setColor({1, 1, 0, 1});
    // Queued before frame(), which draws it once. The unlit material needs no lamp in the scene,
    // so the centre pixel can be compared exactly; the second frame shows the black background
    // again.
    v.rs->drawMesh(Mesh::primitive(PrimitiveType::Cube), glm::mat4(1.0f), m);
    v.w.frame(0.02);
    EXPECT_EQ(v.pixel(32, 32), (Color32{255, 255, 0, 255}));
    v.w.frame(0.02);
    EXPECT_EQ(v.pixel(32, 32), (Color32{0, 0, 0, 255}));
}

// Sets values on four components of one object, then reads them from the clone, including the
// line's point list and not just its plain fields.
TEST(EffectsTest, ClonesCarryTheirSettings) {
    View v(false);
    Object* o = v.w.create("fx");
    auto* t = o->add<TextMesh>();
    t->setText("Привет");
    t->setColor({1, 0, 0, 1});
    auto* line = o->add<LineRenderer>();
    line->setPositions({{0, 0, 0}, {1, 2, 3}});
    line->startWidth = 0.5f;
    auto* ps = o->add<ParticleSystem>();
    ps->emissionRate = 42;
    ps->playOnAwake = false;
    auto* beam = o->add<LightBeam>();
    beam->color = {0, 0, 1, 1};
    Object* c = v.w.instantiate(*o);
    EXPECT_EQ(c->get<TextMesh>()->text(), "Привет");
    EXPECT_EQ(c->get<TextMesh>()->color(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(c->get<LineRenderer>()->positionCount(), 2);
    EXPECT_EQ(c->get<LineRenderer>()->getPosition(1), glm::vec3(1, 2, 3));
    EXPECT_EQ(c->get<LineRenderer>()->startWidth, 0.5f);
    EXPECT_EQ(c->get<ParticleSystem>()->emissionRate, 42);
    EXPECT_FALSE(c->get<ParticleSystem>()->playOnAwake);
    EXPECT_EQ(c->get<LightBeam>()->color, (Color{0, 0, 1, 1}));
}

TEST(EffectsTest, ScreenTexturesDrawOverTheScene) {
    View v(true, {0, 0, 1, 1});
    ASSERT_TRUE(v.started) << v.why;
    auto tex = std::make_shared<Texture2D>(2, 2, Color32{255, 0, 0, 255});
    tex->setPixel32(0, 0, Color32{0, 255, 0, 128});  // bottom-left half transparent green
    // Point filtering keeps the four texels from blending into each other, so each fills a flat
    // 16x16 block of the 32x32 rectangle.
    tex->setFilterMode(FilterMode::Point);
    v.rs->drawScreenTexture(tex, {16, 16, 32, 32});
    v.w.frame(0.02);
    EXPECT_EQ(v.pixel(40, 40), (Color32{255, 0, 0, 255}));  // top right of the picture
    Color32 c = v.pixel(20, 20);                            // bottom left: green over blue
    // Alpha 128 / 255 is about 0.502: green gives 255 * 0.502 = 128 and the blue behind keeps 255
    // * 0.498 = 127, with 2 allowed for rounding.
    EXPECT_NEAR(c.g, 128, 2);
    EXPECT_NEAR(c.b, 127, 2);
    EXPECT_EQ(v.pixel(5, 5), (Color32{0, 0, 255, 255}));
    v.w.frame(0.02);  // one frame only
    EXPECT_EQ(v.pixel(40, 40), (Color32{0, 0, 255, 255}));
}
