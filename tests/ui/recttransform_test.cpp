// Rect transforms, canvas scaling and layout groups, against worked numbers.
#include <gtest/gtest.h>

#include "engine/core/transform.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;

namespace {
// Compares x and y only; the z of the first vector is ignored.
void expectVec(glm::vec3 a, glm::vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}
}  // namespace

TEST(RectTransform, WorkedNumbersOfAnchorsPivotsAndCorners) {
    World w;
    Object* parent = w.create("Parent");
    auto& pr = rectOf(*parent);
    pr.setSizeDelta({400, 300});
    parent->transform().setLocalPosition({500, 400, 0});
    Object* child = w.create("Child", parent);
    auto& cr = rectOf(*child);
    cr.setAnchors({0, 1}, {0, 1});
    cr.setPivot({0, 0});
    cr.setAnchoredPosition({350, -15});
    cr.setSizeDelta({200, 30});
    // The parent's pivot is its centre, so its top-left corner is at (-200, 150) in its own space.
    // Adding (350, -15) gives (150, 135).
    expectVec(child->transform().localPosition(), {150, 135});
    // The corners go clockwise from the bottom left. The first is the parent's (500, 400) plus
    // (150, 135); the others add the 200 x 30 size.
    auto c = cr.worldCorners();
    expectVec(c[0], {650, 535});
    expectVec(c[1], {650, 565});
    expectVec(c[2], {850, 565});
    expectVec(c[3], {850, 535});

    Object* s = w.create("Stretch", parent);
    auto& sr = rectOf(*s);
    sr.setAnchors({0, 0}, {1, 1});
    sr.setPivot({0.5f, 0.5f});
    sr.setOffsetMin({10, 10});
    sr.setOffsetMax({-10, -20});
    // The offsets are insets from the parent's corners: 400 - 10 - 10 = 380 wide and 300 - 10 - 20
    // = 270 high. The centre moves by (10 - 20) / 2 = -5 in y, and sizeDelta is offsetMax minus
    // offsetMin.
    EXPECT_NEAR(sr.size().x, 380, 1e-3f);
    EXPECT_NEAR(sr.size().y, 270, 1e-3f);
    EXPECT_NEAR(sr.anchoredPosition().x, 0, 1e-3f);
    EXPECT_NEAR(sr.anchoredPosition().y, -5, 1e-3f);
    EXPECT_NEAR(sr.sizeDelta().x, -20, 1e-3f);
    EXPECT_NEAR(sr.sizeDelta().y, -30, 1e-3f);

    // A parent's resize keeps the children's anchoredPosition and sizeDelta; the stretch child follows.
    pr.setSizeDelta({500, 300});
    EXPECT_NEAR(cr.anchoredPosition().x, 350, 1e-3f);
    EXPECT_NEAR(sr.size().x, 480, 1e-3f);
    // The left edge of the wider parent is at -250, and -250 + 350 = 100. The height did not
    // change, so y stays at 135.
    expectVec(child->transform().localPosition(), {100, 135});
    // Writing the Transform moves the anchored position, z kept.
    child->transform().setLocalPosition({110, 140, 7});
    // Measured from the anchor at (-250, 150): 110 + 250 = 360 and 140 - 150 = -10.
    EXPECT_NEAR(cr.anchoredPosition().x, 360, 1e-3f);
    EXPECT_NEAR(cr.anchoredPosition().y, -10, 1e-3f);
    cr.setAnchoredPosition({0, 0});
    EXPECT_FLOAT_EQ(child->transform().localPosition().z, 7);
    // Rotation of an ancestor reaches corners and hit tests.
    parent->transform().setLocalEulerAngles({0, 0, 90});
    // Before the turn, the stretched rect spans x from -240 to 240 and y from -140 to 130 around
    // the parent's pivot. A quarter turn takes (x, y) to (-y, x), so (-240, -140) lands at (140,
    // -240).
    auto rc = sr.worldCorners();
    EXPECT_NEAR(rc[0].x, 500 + 5 + 135, 1e-2f);  // bottom-left corner turned to the right side
    EXPECT_TRUE(sr.containsScreenPoint({500 + 130, 400}));
    // Turned back, this point is (0, -200), below the rect's lower edge at -140. A test that
    // ignored the rotation would see (200, 0) and accept it.
    EXPECT_FALSE(sr.containsScreenPoint({500 + 200, 400}));
}

TEST(CanvasScaler, ScaleWithScreenSizeTable) {
    struct Case {
        glm::vec2 screen;
        float match, scale;
    };
    // Match 0 takes the width ratio, 1920 / 1024, and match 1 the height ratio, 1080 / 1024.
    // Halfway is their geometric mean, 1.40625, not the arithmetic mean of about 1.465.
    const Case cases[] = {{{1920, 1080}, 0, 1.875f},
                          {{1920, 1080}, 1, 1.0546875f},
                          {{1920, 1080}, 0.5f, 1.40625f},
                          {{800, 600}, 0, 0.78125f}};
    CanvasScaler s;
    s.mode = CanvasScaler::Mode::ScaleWithScreenSize;
    s.referenceResolution = {1024, 1024};
    for (auto& c : cases) {
        s.matchWidthOrHeight = c.match;
        EXPECT_NEAR(s.scaleFor(c.screen), c.scale, 1e-5f) << c.screen.x << " " << c.match;
    }
    UiWorld u(800, 600);
    u.frame();
    EXPECT_NEAR(u.canvas->scaleFactor, 0.78125f, 1e-6f);
    auto& r = rectOf(u.root());
    // The root is sized in canvas units, 800 / 0.78125 = 1024, while its screen rect stays in
    // pixels.
    EXPECT_NEAR(r.size().x, 1024, 1e-3f);
    EXPECT_NEAR(r.screenRect().z, 800, 1e-3f);
}

TEST(LayoutGroups, TableRowCellsAndSwitchedOffLayout) {
    UiWorld u(1024, 1024);
    // A table: header cells at x = sum of earlier widths, y = -15; content 32 x n high.
    const float cx[] = {200, 150, 200, 200, 200, 200};
    // Starts with no height, so the 96 checked later can only come from the fitter adding up three
    // lines of 32.
    Object* content = makeElement(&u.root(), "Content", {1310, 0});
    auto& cr = rectOf(*content);
    cr.setAnchors({0, 1}, {0, 1});
    cr.setPivot({0, 1});
    auto* v = content->add<VerticalLayoutGroup>();
    v->childControlHeight = false;
    v->childControlWidth = false;
    v->childForceExpandHeight = false;
    v->childForceExpandWidth = false;
    auto* fit = content->add<ContentSizeFitter>();
    fit->verticalFit = ContentSizeFitter::Fit::PreferredSize;
    std::vector<HorizontalLayoutGroup*> rows;
    for (int i = 0; i < 3; ++i) {
        Object* line = makeElement(content, "line" + std::to_string(i), {1310, 32});
        auto* h = line->add<HorizontalLayoutGroup>();
        h->childControlWidth = true;
        h->childForceExpandWidth = false;
        h->childControlHeight = false;
        rows.push_back(h);
        for (float w : cx) {
            Object* cell = makeElement(line, "cell", {w, 30});
            auto* le = cell->add<LayoutElement>();
            // Equal minimum and preferred widths leave the layout no room to shrink or grow a
            // cell.
            le->minWidth = le->preferredWidth = w;
        }
        Object* button = makeElement(line, "button", {160, 30});
        auto* le = button->add<LayoutElement>();
        le->minWidth = le->preferredWidth = 160;
    }
    LayoutRebuilder::forceRebuild(u.w);
    EXPECT_NEAR(cr.size().y, 32 * 3, 1e-3f);
    float x = 0;
    Object* line0 = content->child(0);
    for (int i = 0; i < 7; ++i) {
        auto& c = rectOf(*line0->child(i));
        // Subtracting size times pivot turns the anchored position into the cell's left edge, so
        // the sum of earlier widths holds for any pivot: 350 for the third cell.
        EXPECT_NEAR(c.anchoredPosition().x - c.size().x * c.pivot().x, x, 1e-3f) << i;
        EXPECT_NEAR(c.size().x, i < 6 ? cx[i] : 160, 1e-3f);
        x += i < 6 ? cx[i] : 160;
    }
    // One line of 32 lies above, and the position is that of the line's middle, 16 further down.
    EXPECT_NEAR(rectOf(*content->child(1)).anchoredPosition().y, -32 - 16, 1e-3f);
    // Switching off the horizontal layout of a line: hidden cells leave their places empty.
    rows[1]->setEnabled(false);
    Object* line1 = content->child(1);
    float before = rectOf(*line1->child(2)).anchoredPosition().x;
    // The layout is already off at this point. Were it still on, the rebuild would close the gap
    // and move the next cell left by 150.
    line1->child(1)->setActive(false);
    LayoutRebuilder::forceRebuild(u.w);
    EXPECT_NEAR(rectOf(*line1->child(2)).anchoredPosition().x, before, 1e-3f);
}
