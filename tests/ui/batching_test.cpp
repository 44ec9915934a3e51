// Frame reuse and batching of the interface on the null backend: an unchanged frame keeps its draw list and
// batches, every kind of change draws again, and a screen of many controls needs few batches.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/text/glyphcache.h"
#include "engine/ui/atlas.h"
#include "engine/ui/inputfield.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;

TEST(FrameReuse, UnchangedFramesKeepTheirBatchesAndEveryChangeDrawsAgain) {
    UiWorld u(800, 600);
    auto* panel = makePanel(&u.root(), "Panel", {200, 100}, Color{0, 0, 1, 1});
    auto* label = makeText(&panel->object(), "Label", "Hello", {180, 40});
    auto* field = makeInputField(&u.root(), "Field", {200, 30});
    rectOf(field->object()).setAnchoredPosition({0, -200});
    auto& ui = u.w.service<UiSystem>();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in order on one world and build on each other: the second alpha case needs the
    // CanvasGroup added by the first, back undoes parent, and disabled is the last switch of the
    // panel itself, which the check after the loop relies on.
    const Case cases[] = {
        {"colour", [&] { panel->color = Color{1, 0, 0, 1}; }},
        {"text", [&] { label->setText("World"); }},
        {"font size", [&] { label->setFontSize(30); }},
        {"size", [&] { rectOf(panel->object()).setSizeDelta({300, 120}); }},
        {"position", [&] { rectOf(panel->object()).setAnchoredPosition({10, 20}); }},
        {"rotation", [&] { panel->transform().setLocalEulerAngles({0, 0, 30}); }},
        {"sibling order", [&] { panel->object().setSiblingIndex(1); }},
        {"group alpha", [&] { panel->object().add<CanvasGroup>()->alpha = 0.5f; }},
        {"group alpha again", [&] { panel->object().get<CanvasGroup>()->alpha = 0.25f; }},
        {"parent", [&] { label->object().setParent(&field->object(), false); }},
        {"back", [&] { label->object().setParent(&panel->object(), false); }},
        {"inactive", [&] { label->object().setActive(false); }},
        {"disabled", [&] { panel->setEnabled(false); }},
        {"screen", [&] { u.w.service<RenderSystem>().setScreenSize(640, 480); }},
        {"focus", [&] { field->activate(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two frames let the previous change settle, so the next one is a true repeat: it must
        // raise reusedFrames() by one and keep the geometry version. The frame after the change
        // must leave the counter there and give a new version.
        u.frame(2);
        int reused = ui.reusedFrames();
        std::uint64_t version = ui.geometry().version;
        auto commands = ui.drawList().commands.size();
        u.frame();
        EXPECT_EQ(ui.reusedFrames(), reused + 1);
        EXPECT_EQ(ui.geometry().version, version);
        EXPECT_EQ(ui.drawList().commands.size(), commands);
        c.change();
        u.frame();
        EXPECT_EQ(ui.reusedFrames(), reused + 1);
        EXPECT_NE(ui.geometry().version, version);
    }
    // What was drawn again shows the changes.
    bool red = false;
    for (auto& cmd : ui.drawList().commands)
        if (cmd.owner == &panel->object()) red = red || cmd.color.r == 255;
    EXPECT_FALSE(red);  // the panel was switched off last
    panel->setEnabled(true);
    u.frame();
    for (auto& cmd : ui.drawList().commands)
        if (cmd.owner == &panel->object()) red = red || cmd.color.r == 255;
    // The colour set in the first case has been kept while the panel was off.
    EXPECT_TRUE(red);
}

TEST(FrameReuse, TheImmediatePassIsDrawnEveryFrameOverKeptGraphics) {
    UiWorld u(400, 300);
    makePanel(&u.root(), "Panel", {100, 100});
    auto& ui = u.w.service<UiSystem>();
    int n = 0;
    // The listener captures n by reference, so raising n to 1 widens its quad from 10 to 11 in the
    // next frame.
    ui.onDraw.add([&](DrawList& l) {
        DrawCommand d;
        d.corners[0] = {0, 0}, d.corners[1] = {0, 10}, d.corners[2] = {float(10 + n), 10}, d.corners[3] = {float(10 + n), 0};
        l.commands.push_back(d);
    });
    u.frame(2);
    auto graphics = ui.reusedFrames();
    auto v = ui.geometry().version;
    ++n;
    u.frame();
    EXPECT_EQ(ui.reusedFrames(), graphics + 1);  // the panel is kept, the late quad is new
    EXPECT_NE(ui.geometry().version, v);
    ASSERT_FALSE(ui.geometry().vertices.empty());
    // The late quad is appended after the graphics and its last corner is the lower right one, so
    // the last vertex shows the new width.
    EXPECT_FLOAT_EQ(ui.geometry().vertices.back().x, 11);
    v = ui.geometry().version;
    u.frame();
    EXPECT_EQ(ui.geometry().version, v);  // and the same late quad again changes nothing
}

TEST(Batching, ManyControlsWithTheirOwnClipsDrawInOneBatch) {
    UiWorld u(1024, 768);
    for (int i = 0; i < 120; ++i) {
        Object* o = i % 3 == 0   ? &makeInputField(&u.root(), "F", {90, 24}, "field")->object()
                    : i % 3 == 1 ? &makeButton(&u.root(), "B", "Button", {90, 24})->object()
                                 : &makeText(&u.root(), "L", "Label", {90, 20})->object();
        // Ten columns stand 100 apart from -450 to 450 and twelve rows 30 apart from -300 to 30; i
        // = 119 lands at 450, 30.
        rectOf(*o).setAnchoredPosition({float(i % 10) * 100 - 450, float(i / 10) * 30 - 300});
    }
    u.frame();
    auto& ui = u.w.service<UiSystem>();
    EXPECT_EQ(ui.drawCalls(), 1);
    // Clips ride on the vertices instead of splitting batches.
    int clipped = 0;
    // A vertex counts as clipped when its clip[0] is above -1e8; each true adds 1.
    for (auto& v : ui.geometry().vertices) clipped += v.clip[0] > -1e8f;
    EXPECT_GT(clipped, 0);
}

TEST(Batching, SevenTexturesShareABatchAndAnEighthOpensTheNext) {
    UiWorld u(400, 300);
    std::vector<std::shared_ptr<Texture2D>> texs;
    for (int i = 0; i < 8; ++i) {
        texs.push_back(std::make_shared<Texture2D>(4, 4));
        auto* img = makePanel(&u.root(), "P", {10, 10});
        img->sprite = Sprite::fromTexture(texs.back());
    }
    u.frame();
    auto& g = u.w.service<UiSystem>().geometry();
    ASSERT_EQ(g.batches.size(), 2u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g.batches[0].textures[i], texs[std::size_t(i)]);
    EXPECT_EQ(g.batches[1].textures[0], texs[7]);
    // The eighth image's quad comes last. Its texture stands at place 0 of the second batch but
    // has slot 1, so the slot number runs one ahead of the array index.
    EXPECT_EQ(g.vertices.back().slot, 1.0f);
}

TEST(Batching, GlyphQuadsSampleTheirCoverageInTheAtlas) {
    UiWorld u(400, 300);
    // One canvas unit has to equal one pixel here, or scaling would keep the glyph quads from
    // matching their bitmaps texel for texel.
    u.canvas->object().get<CanvasScaler>()->mode = CanvasScaler::Mode::ConstantPixelSize;
    makePanel(&u.root(), "Back", {300, 100}, Color{1, 1, 1, 1});
    makeText(&u.root(), "T", "Ag", {300, 100});
    u.frame();
    auto& ui = u.w.service<UiSystem>();
    const DrawCommand* glyphs = nullptr;
    for (auto& c : ui.drawList().commands)
        if (c.kind == DrawCommand::Glyphs) glyphs = &c;
    ASSERT_NE(glyphs, nullptr);
    ASSERT_EQ(glyphs->glyphs.size(), 2u);
    auto& g = ui.geometry();
    ASSERT_EQ(g.batches.size(), 1u);  // the plain quad samples the same page's white block
    const CoverageTexture& page = *g.batches[0].coverage;
    float wu, wv;
    GlyphAtlas::white(wu, wv);
    int W = page.width(), H = page.height();
    // white() gives a point in 0 to 1 coordinates; multiplied by the page size it names a texel.
    // Its coverage must be 255, or plain quads, which sample it, would come out fainter than their
    // colour.
    EXPECT_EQ(page.pixels()[std::size_t(int(wv * float(H))) * std::size_t(W) + std::size_t(int(wu * float(W)))], 255);
    // The last quad is "g": its quad covers the bitmap on whole pixels and its texels hold the coverage.
    const auto& bm = *glyphs->glyphs[1].bitmap;
    const UiVertex* v = &g.vertices[g.vertices.size() - 4];  // BL, TL, TR, BR
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, float(bm.width));
    EXPECT_FLOAT_EQ(v[2].y - v[0].y, float(bm.height));
    EXPECT_FLOAT_EQ(v[0].x, std::round(v[0].x));
    // The top left vertex holds the place of the bitmap's first texel. lround() recovers the whole
    // texel from the normalised value, and rows then run on in the page as they do in the bitmap.
    int ax = int(std::lround(v[1].u * float(W))), ay = int(std::lround(v[1].v * float(H)));
    for (int r = 0; r < bm.height; ++r)
        for (int c = 0; c < bm.width; ++c)
            ASSERT_EQ(page.pixels()[std::size_t(ay + r) * std::size_t(W) + std::size_t(ax + c)],
                      bm.coverage[std::size_t(r * bm.width + c)]);
}

TEST(Batching, CameraCanvasesComeBeforeTheOverlayInTheirOwnRange) {
    UiWorld u(400, 300);
    auto* camObj = u.w.create("Cam");
    auto* cam = camObj->add<Camera>();
    // This canvas is made after the world's own overlay canvas, so its place as the first range
    // does not come from creation order.
    auto& cc = *u.w.create("CamCanvas")->add<Canvas>();
    rectOf(cc.object());
    cc.renderMode = Canvas::RenderMode::Camera;
    cc.camera = cam;
    makePanel(&cc.object(), "Through", {50, 50});
    makePanel(&u.root(), "Over", {50, 50});
    u.frame();
    const auto& l = u.w.service<UiSystem>().drawList();
    ASSERT_EQ(l.ranges.size(), 2u);
    EXPECT_EQ(l.ranges[0].camera, cam);
    EXPECT_EQ(l.commands[l.ranges[0].begin].owner->name(), "Through");
    EXPECT_EQ(l.ranges[1].camera, nullptr);
    EXPECT_EQ(l.commands[l.ranges[1].begin].owner->name(), "Over");
}

TEST(Batching, ATurnedLabelTurnsItsGlyphs) {
    UiWorld u(400, 400);
    u.canvas->object().get<CanvasScaler>()->mode = CanvasScaler::Mode::ConstantPixelSize;
    auto& ui = u.w.service<UiSystem>();
    // composite() is read below as a buffer of 400 x 400 pixels, so headless compositing is
    // switched on before the first frame.
    ui.compositeHeadless = true;
    auto* t = makeText(&u.root(), "T", "IIIIIIIIIIII", {200, 30});
    t->setFontSize(20);
    auto inkBox = [&] {
        u.frame();
        // The box starts inverted and the first inked pixel replaces it. Only alpha above 128
        // counts, which leaves out faint edge pixels.
        glm::ivec4 b(400, 400, -1, -1);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (ui.composite()[std::size_t(y * 400 + x)].a > 128) b = {std::min(b.x, x), std::min(b.y, y), std::max(b.z, x), std::max(b.w, y)};
        return glm::ivec2(b.z - b.x, b.w - b.y);
    };
    glm::ivec2 flat = inkBox();
    EXPECT_GT(flat.x, 2 * flat.y);
    t->transform().setLocalEulerAngles({0, 0, 90});
    glm::ivec2 turned = inkBox();
    EXPECT_GT(turned.y, 2 * turned.x);
    // A quarter turn swaps the box's sides: the turned height must come back to the flat width
    // within 2 px.
    EXPECT_NEAR(turned.y, flat.x, 2);
    // The batches place the same turned quads.
    const UiVertex* v = ui.geometry().vertices.data();
    // v[0] and v[3] are the bottom corners, v[1] and v[2] the top ones; both edges must have the
    // same run in x, as parallel edges of one length do.
    EXPECT_NEAR(v[0].x - v[3].x, v[1].x - v[2].x, 1e-3f);
    EXPECT_GT(std::abs(v[3].y - v[0].y), 0.5f);  // a glyph's bottom edge now runs up the screen
    EXPECT_EQ(v[0].slot, 8.0f);  // turned glyphs are read filtered
    // Magnified three times: filtering gives coverage between the bitmap's own values (nearest texels
    // would only repeat them in 3 x 3 blocks).
    t->transform().setLocalEulerAngles({0, 0, 0});
    t->transform().setLocalScale({3, 3, 1});
    u.frame();
    // Gathers the coverage values found in the glyph bitmaps in use, so that an alpha missing from
    // the set must come from blending between texels.
    std::set<int> own;
    for (auto& c : ui.drawList().commands)
        for (auto& g : c.glyphs)
            if (g.bitmap) own.insert(g.bitmap->coverage.begin(), g.bitmap->coverage.end());
    int between = 0;
    for (auto& p : ui.composite()) between += p.a > 0 && !own.count(p.a);
    EXPECT_GT(between, 50);
}
