// Hover tooltips: where the tip goes on the screen, the highlight's fade, the tip after half a second,
// and a mouse button held on entering.
#include <gtest/gtest.h>

#include "core/highlightandtooltip.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/builders.h"
#include "localisation/language.h"

namespace {

TEST(Tooltip, PositionsOnAFullHdScreen) {
    struct Case {
        float px, py, x, y;
    } cases[] = {{1900, 50, 1820, 200}, {10, 1070, 110, 970}, {960, 540, 1060, 440}};
    for (auto c : cases) {
        auto p = highlightandtooltip::tipposition(c.px, c.py, 200, 40, 1920, 1080);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.px << "," << c.py;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.px << "," << c.py;
    }
    EXPECT_FLOAT_EQ(highlightandtooltip::alphaat(0.25), 32 / 255.0f);
    EXPECT_FLOAT_EQ(highlightandtooltip::alphaat(0.49), 62 / 255.0f);
    EXPECT_FLOAT_EQ(highlightandtooltip::alphaat(0.5), 64 / 255.0f);
}

TEST(Tooltip, FadesInThenShowsTheTranslatedTip) {
    eng::World w;
    w.makeCurrent();
    auto& input = w.service<eng::Input>();
    language::newlang = "en";
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto* label = eng::ui::makeText(&canvas.object(), "tip", "", {200, 40});
    auto* b = eng::ui::makeButton(&canvas.object(), "b", "b", {40, 40});
    auto* h = b->object().add<highlightandtooltip>();
    h->tooltip = "Annuler";
    h->tooltiptext = eng::Ref<eng::ui::Text>(label);
    h->highlight = eng::Ref<eng::ui::Image>(b->object().get<eng::ui::Image>());
    w.frame(0.02);
    EXPECT_FALSE(label->enabled());
    h->enter(960, 540, 1920, 1080);
    EXPECT_TRUE(h->over);
    for (int i = 0; i < 30; ++i) w.frame(0.02);  // 0.6 s
    EXPECT_TRUE(h->oversinceawhile);
    EXPECT_TRUE(label->enabled());
    EXPECT_EQ(label->text(), "Cancel");
    EXPECT_NEAR(h->highlight->color.a, 64 / 255.0f, 1e-6);
    h->leave();
    EXPECT_FALSE(label->enabled());
    EXPECT_EQ(h->highlight->color.a, 0);
    // A button held on entering: nothing.
    input.injectMouseButton(0, true);
    w.frame(0.02);
    h->enter(960, 540, 1920, 1080);
    EXPECT_FALSE(h->over);
    input.injectMouseButton(0, false);
    language::newlang = "fr";
}

}  // namespace
