// Pixels of the interface drawn through OpenGL in an EGL context, driven only through eng::Input.
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;

namespace {
// Pixels inside (and outside) a screen rectangle that differ from a background colour.
struct Ink {
    int inside = 0, outside = 0;
};
// Reads the whole screen back and counts the pixels whose red, green and blue differences from bg
// add up to more than tol; alpha plays no part. Against white with tol 40, a grey of 240 differs
// by 45 and counts, while one of 245 differs by 30 and does not. r is x, y, width, height from the
// bottom left.
Ink inkOf(World& w, glm::vec4 r, Color32 bg, int tol = 40) {
    auto px = w.service<RenderSystem>().readScreen();
    int W = w.service<RenderSystem>().screenWidth(), H = w.service<RenderSystem>().screenHeight();
    Ink ink;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Color32 c = px[std::size_t(y * W + x)];
            int d = std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b);
            if (d <= tol) continue;
            // Half-open bounds: a rect at x 10 with width 5 takes columns 10 to 14, so touching
            // rects share no pixel.
            bool in = x >= r.x && x < r.x + r.z && y >= r.y && y < r.y + r.w;
            (in ? ink.inside : ink.outside)++;
        }
    return ink;
}
// Each call reads the screen again, so it sees the last drawn frame. The coordinates are cut to
// whole pixels, and p must lie on the screen because the index is not checked.
Color32 at(World& w, glm::vec2 p) {
    auto px = w.service<RenderSystem>().readScreen();
    int W = w.service<RenderSystem>().screenWidth();
    return px[std::size_t(int(p.y) * W + int(p.x))];
}
}  // namespace

class UiPixels : public ::testing::Test {
protected:
    void SetUp() override {
        u = std::make_unique<UiWorld>(400, 400, true);
        // A skip inside SetUp returns at once and keeps the test body from running, so no test
        // reads pixels without a context.
        if (!u->started) GTEST_SKIP() << "no EGL context";
        // Sizes in these tests are meant as pixels. The scaler that UiWorld's canvas starts with
        // would shrink a 400 pixel wide screen by 400 / 1024, about 0.39.
        u->canvas->object().get<CanvasScaler>()->mode = CanvasScaler::Mode::ConstantPixelSize;
    }
    std::unique_ptr<UiWorld> u;
};

TEST_F(UiPixels, ClickedButtonRunsItsHandlerAndTints) {
    auto* b = makeButton(&u->root(), "Button", "OK", {120, 40});
    ColorBlock cb = b->colors();
    cb.pressedColor = Color{1, 0, 0, 1};
    // press() runs a single frame, so the tint has to arrive in full at once; a fade would leave a
    // mixed colour at the probe.
    cb.fadeDuration = 0;
    b->setColors(cb);
    int ran = 0;
    b->onClick.addListener([&] { ++ran; });
    u->frame();
    glm::vec2 c = UiWorld::centre(b->object());
    // 50 left and 12 up stays within the half size of 60 x 20, yet clear of the middle, where the
    // label's glyphs could change the colour read.
    glm::vec2 probe = c + glm::vec2(-50, 12);
    Color32 before = at(u->w, probe);
    EXPECT_GT(before.g, 200);
    u->press(c);
    Color32 pressed = at(u->w, probe);
    EXPECT_GT(pressed.r, 200);
    EXPECT_LT(pressed.g, 50);
    u->release(c);
    EXPECT_EQ(ran, 1);
}

TEST_F(UiPixels, TypedTextInksTheFieldOnly) {
    auto* f = makeInputField(&u->root(), "InputField", {300, 40});
    // A blinking caret could be lit in one reading and dark in the other, which would upset the
    // comparison of ink counts.
    f->caretBlinkRate = 0;
    u->frame();
    // The rect of the text, not of the field, so the field's frame counts as outside.
    glm::vec4 r = rectOf(f->textComponent->object()).screenRect();
    u->click(f->object());
    // Taken after the click, so whatever focus changes in the look of the field is already part of
    // the baseline.
    Ink empty = inkOf(u->w, r, Color32{255, 255, 255, 255});
    // The characters take one, two, three and four bytes in UTF-8, so each encoded length passes
    // through the input path.
    u->type("Zoé aé中😀");
    u->key("End");
    Ink typed = inkOf(u->w, r, Color32{255, 255, 255, 255});
    EXPECT_GT(typed.inside, empty.inside + 100);
    // Outside the text rect only the frame and the background (unchanged by typing).
    EXPECT_EQ(typed.outside, empty.outside);
}

TEST_F(UiPixels, SliderDraggedToThreeQuartersReadsThreeQuarters) {
    auto* s = makeSlider(&u->root(), "Slider", {200, 20});
    u->frame();
    // The handle's parent is the area it travels in. Its rect, rather than the slider's, is what
    // maps to values from 0 to 1.
    auto* area = s->handleRect->object().parent()->get<RectTransform>();
    glm::vec4 tr = area->screenRect();
    glm::vec2 start = UiWorld::centre(s->object());
    glm::vec2 end(tr.x + tr.z * 0.75f, start.y);
    u->press(start);
    for (int i = 1; i <= 10; ++i) u->move(start + (end - start) * (float(i) / 10));
    u->release(end);
    EXPECT_NEAR(s->value(), 0.75f, 0.01f);
    // The fill's blue reaches 3/4 of the track and no further.
    Color32 filled = at(u->w, {tr.x + tr.z * 0.7f, start.y});
    // The two probes stand on either side of 0.75: the one at 0.7 must be clearly blue, the one at
    // 0.9 close to grey, with blue and red nearly equal.
    Color32 empty = at(u->w, {tr.x + tr.z * 0.9f, start.y});
    EXPECT_GT(filled.b, filled.r + 60);
    EXPECT_LT(std::abs(int(empty.b) - int(empty.r)), 40);
}

TEST_F(UiPixels, NineSliceKeepsItsCorners) {
    // A 32 x 32 frame: an 8-texel red border around green. Stretched to 300 x 100, the border stays 8
    // pixels on every side and the corners red.
    auto tex = std::make_shared<Texture2D>(32, 32);
    // Point sampling keeps the edge between red and green sharp; blended texels would spoil the
    // checks half a pixel either side of it.
    tex->setFilterMode(FilterMode::Point);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Columns and rows 0 to 7 and 24 to 31 are red, which leaves a 16 x 16 green centre.
            bool border = x < 8 || y < 8 || x >= 24 || y >= 24;
            tex->setPixel(x, y, border ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1});
        }
    auto sp = Sprite::fromTexture(tex, "frame");
    sp->border = {8, 8, 8, 8};
    auto* img = makePanel(&u->root(), "Sliced", {300, 100});
    img->sprite = sp;
    // Stretched as a plain image, the 8 texel border would grow to 8 * 300 / 32 = 75 pixels
    // across, and the green checks near the left and right edges would fail.
    img->type = Image::Type::Sliced;
    u->frame();
    glm::vec4 r = rectOf(img->object()).screenRect();  // x, y from the bottom, w, h
    auto red = [&](float x, float y) {
        Color32 c = at(u->w, {r.x + x, r.y + y});
        return c.r > 200 && c.g < 50;
    };
    auto green = [&](float x, float y) {
        Color32 c = at(u->w, {r.x + x, r.y + y});
        return c.g > 200 && c.r < 50;
    };
    float mx = r.z / 2, my = r.w / 2;
    // The far points mirror the near ones: in a width of 300 the last column is 299, and 300 - 4 =
    // 296 is as far from it as column 3 is from column 0.
    for (glm::vec2 corner : {glm::vec2(3, 3), glm::vec2(r.z - 4, 3), glm::vec2(3, r.w - 4), glm::vec2(r.z - 4, r.w - 4)})
        EXPECT_TRUE(red(corner.x, corner.y)) << corner.x << " " << corner.y;
    // With r.x on a whole pixel, 7.5 falls in column 7, the last of the border, and 8.5 in column
    // 8, the first green one. On the right, 300 - 7.5 falls in column 292, where the border
    // begins, and 300 - 8.5 in 291.
    EXPECT_TRUE(red(7.5f, my));
    EXPECT_TRUE(green(8.5f, my));
    EXPECT_TRUE(red(r.z - 7.5f, my));
    EXPECT_TRUE(green(r.z - 8.5f, my));
    EXPECT_TRUE(red(mx, 7.5f));
    EXPECT_TRUE(green(mx, 8.5f));
    EXPECT_TRUE(green(mx, my));
}

TEST_F(UiPixels, ScrollViewMaskLeavesTheOutsideUntouched) {
    // Black over the whole screen, made first so that it lies under the rest: a lit pixel outside
    // the view can then only come from the scroll view.
    auto* bg = makePanel(&u->root(), "Bg", {400, 400}, Color{0, 0, 0, 1});
    (void)bg;
    auto* sv = makeScrollView(&u->root(), "ScrollView", {200, 100});
    // Twenty rows at steps of 30 fill 600, six times the height of the view, so most rows rely on
    // the mask to stay hidden.
    sv->content->setSizeDelta({0, 600});
    for (int i = 0; i < 20; ++i) {
        auto* p = makePanel(&sv->content->object(), "Row", {180, 28}, Color{1, 1, 0, 1});
        auto& r = p->rectTransform();
        // With anchor and pivot both at the top left, positions count down from the content's top:
        // row 19 starts at -570.
        r.setAnchors({0, 1}, {0, 1});
        r.setPivot({0, 1});
        r.setAnchoredPosition({0, -30.0f * float(i)});
    }
    u->frame();
    glm::vec4 v = rectOf(sv->object()).screenRect();
    // The tolerance is tighter than the default, so even a faint leak past the mask is counted.
    Ink ink = inkOf(u->w, v, Color32{0, 0, 0, 255}, 10);
    EXPECT_GT(ink.inside, 1000);
    EXPECT_EQ(ink.outside, 0);
}

TEST_F(UiPixels, ScriptSamplesInkTheirRects) {
    const char* samples[] = {"Annuler", "Cancel", "Отменить", "取消", "キャンセル", "Zoé č ć đ š ž"};
    std::vector<Text*> texts;
    for (int i = 0; i < 6; ++i) {
        auto* t = makeText(&u->root(), "Glyph", samples[i], {360, 40}, 24);
        // Centres run from 150 down to -150 in steps of 60, and each rect is 40 high, so 20 pixels
        // separate neighbours and no sample can ink another's rect.
        t->rectTransform().setAnchoredPosition({0, 150 - 60.0f * float(i)});
        t->color = Color{0, 0, 0, 1};
        texts.push_back(t);
    }
    // Text over a white panel: each sample inks its own rect.
    auto* white = makePanel(&u->root(), "White", {400, 400}, Color{1, 1, 1, 1});
    // Siblings are drawn in order. The panel was made last and would cover the texts if it were
    // not moved to the front of the list.
    white->object().setSiblingIndex(0);
    u->frame();
    for (auto* t : texts) {
        glm::vec4 r = t->rectTransform().screenRect();
        auto px = u->w.service<RenderSystem>().readScreen();
        int dark = 0;
        // Each comparison adds 0 or 1, so dark counts pixels. The 400 in the index is the screen
        // width set by the fixture.
        for (int y = int(r.y); y < int(r.y + r.w); ++y)
            for (int x = int(r.x); x < int(r.x + r.z); ++x) dark += px[std::size_t(y * 400 + x)].r < 128;
        EXPECT_GT(dark, 40) << t->text();
    }
}

TEST_F(UiPixels, ALongSingleLineScrollsInsideItsFieldAndKeepsTheCaretInView) {
    auto* f = makeInputField(&u->root(), "InputField", {120, 30});
    u->frame();
    glm::vec4 r = rectOf(f->object()).screenRect();
    u->click(f->object());
    // The whole field is the rect here, and the reading follows the click, so the focused look is
    // in both counts.
    Ink before = inkOf(u->w, r, Color32{255, 255, 255, 255});
    u->type("a long line of text that is far wider than the field");
    Ink after = inkOf(u->w, r, Color32{255, 255, 255, 255});
    EXPECT_GT(after.inside, before.inside + 100);
    EXPECT_EQ(after.outside, before.outside);  // nothing inks past the frame
    // The caret at the end is inside the field.
    auto& t = *f->textComponent;
    // The layout measures the caret from the left edge of the text rect, so rect().x is added
    // before the point goes to the screen. Only x is used, hence the 0 for y.
    float caretX = t.rectTransform().localToScreen({t.rectTransform().rect().x + t.layout().caret(f->caretPosition()).x, 0}).x;
    EXPECT_LE(caretX, r.x + r.z);
    EXPECT_GE(caretX, r.x);
    // The start of the line has scrolled out to the left by now; the check after this passes only
    // if the text scrolls back.
    u->key("Home");
    caretX = t.rectTransform().localToScreen({t.rectTransform().rect().x + t.layout().caret(0).x, 0}).x;
    EXPECT_GE(caretX, r.x);
}

TEST_F(UiPixels, BatchedDrawingMatchesTheCpuCompositor) {
    makePanel(&u->root(), "Back", {300, 200}, Color{0.9f, 0.9f, 0.2f, 1});
    // Half transparent over the first panel, so both drawing paths must blend in the same order to
    // agree.
    auto* half = makePanel(&u->root(), "Half", {120, 80}, Color{0, 0, 1, 0.5f});
    half->transform().setLocalEulerAngles({0, 0, 20});
    makeText(&u->root(), "T", "Annuler Отменить キャンセル", {280, 60});
    auto* f = makeInputField(&u->root(), "F", {100, 30});
    rectOf(f->object()).setAnchoredPosition({0, -120});
    // Set from code, without a click, so the field does not take focus between the two drawings.
    f->setTextWithoutNotify("clipped text well past the field's frame");
    auto* turned = makeText(&u->root(), "Turned", "Turned text", {160, 30});
    rectOf(turned->object()).setAnchoredPosition({140, 0});
    turned->transform().setLocalEulerAngles({0, 0, 90});
    // Over the bare scene: its partly covered pixels show as the batched drawing shows them.
    auto* scaled = makeText(&u->root(), "Scaled", "Scaled", {80, 20});
    rectOf(scaled->object()).setAnchoredPosition({-60, 150});
    scaled->transform().setLocalScale({2.5f, 2.5f, 1});
    scaled->transform().setLocalEulerAngles({0, 0, 25});
    auto& ui = u->w.service<UiSystem>();
    u->frame();
    // Read straight after the batched frame, before the second frame. Panels, turned quads,
    // clipped text and several scripts together must fit in two draw calls.
    EXPECT_LE(u->w.service<RenderSystem>().lastUiDrawCalls(), 2);
    auto gpu = u->w.service<RenderSystem>().readScreen();
    // The same untouched scene is drawn again by the other path; a change made between the two
    // frames would count as a mismatch.
    ui.useGpu = false;
    u->frame();
    auto cpu = u->w.service<RenderSystem>().readScreen();
    ASSERT_EQ(gpu.size(), cpu.size());
    int off = 0, inked = 0;
    for (std::size_t i = 0; i < gpu.size(); ++i) {
        // The largest difference of the three channels decides: 100 against 103 passes as
        // rounding, 100 against 104 counts as off.
        int d = std::max({std::abs(gpu[i].r - cpu[i].r), std::abs(gpu[i].g - cpu[i].g), std::abs(gpu[i].b - cpu[i].b)});
        off += d > 3;
        inked += cpu[i].r + cpu[i].g + cpu[i].b > 0;
    }
    // Two blank images would agree as well. The 300 x 200 panel alone covers 60000 pixels, so a
    // scene that was really drawn passes this bound.
    EXPECT_GT(inked, 50000);
    // Edges of the turned quad may fall either side of a pixel centre.
    EXPECT_LT(off, 400) << "of " << gpu.size();
}

TEST_F(UiPixels, ACameraCanvasDrawsRightAfterItsCameraAndUnderLaterCameras) {
    auto* a = u->w.create("A")->add<Camera>();
    a->clearFlags = CameraClearFlags::SolidColor;
    a->backgroundColor = Color{1, 0, 0, 1};
    auto* b = u->w.create("B")->add<Camera>();
    // The higher depth makes this camera draw after the first one, and its rect covers the right
    // half, from column 200.
    b->depth = 1;
    b->rect = {0.5f, 0, 0.5f, 1};
    b->clearFlags = CameraClearFlags::SolidColor;
    b->backgroundColor = Color{0, 0, 1, 1};
    auto& cc = *u->w.create("Through")->add<Canvas>();
    cc.renderMode = Canvas::RenderMode::Camera;
    cc.camera = a;
    auto* green = makePanel(&cc.object(), "Green", {400, 100}, Color{0, 1, 0, 1});
    // Moved 100 up from the centre, the band covers rows 250 to 349 across both halves, so both
    // probes at y 300 would be green without the second camera.
    rectOf(green->object()).setAnchoredPosition({0, 100});
    auto* white = makePanel(&u->root(), "Over", {400, 40}, Color{1, 1, 1, 1});
    rectOf(white->object()).setAnchoredPosition({0, -100});
    u->frame();
    Color32 left = at(u->w, {100, 300}), right = at(u->w, {300, 300});
    EXPECT_EQ(left.g, 255);
    EXPECT_EQ(left.r, 0);
    EXPECT_EQ(right.b, 255);  // the later camera cleared over the first camera's canvas
    EXPECT_EQ(right.g, 0);
    // Row 100 is the middle of the white band, and column 300 lies in the later camera's half,
    // where an overlay drawn too early would have been cleared to blue.
    Color32 over = at(u->w, {300, 100});
    EXPECT_EQ(over.r + over.g + over.b, 765);  // the overlay is over every camera
}
