// The colour picker: chart, sliders, hex field, confirm and cancel.
#include <gtest/gtest.h>

#include "engine/widgets/colorpicker.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;
using namespace eng::widgets;

TEST(ColorPickerTest, MovesReportLiveConfirmEntersHistoryCancelReports) {
    UiWorld u;
    std::vector<Color32> changes;
    Color32 confirmed{};
    bool cancelled = false;
    auto& cp = ColorPicker::open(u.w, Color32{255, 0, 0, 255}, true, false, [&](Color32 c) { changes.push_back(c); },
                                 [&](Color32 c) { confirmed = c; }, [&] { cancelled = true; });
    u.frame();
    EXPECT_TRUE(ColorPicker::isShown(u.w));
    // The top-right corner of the chart: full saturation and value of the hue (red).
    glm::vec4 r = rectOf(*cp.chart()).screenRect();
    u.click({r.x + r.z - 1, r.y + r.w - 1});
    ASSERT_FALSE(changes.empty() && cp.color().r != 255);
    // Bottom-left: black.
    u.click({r.x + 1, r.y + 1});
    EXPECT_LT(cp.color().r, 10);
    EXPECT_FALSE(changes.empty());
    // The markers stand where the colour is: a press at (1/4, 3/4) of the chart moves the ring there, and a
    // press on the hue strip moves its bar; neither marker takes the press.
    u.click({r.x + r.z / 4, r.y + r.w * 3 / 4});
    u.frame();
    glm::vec4 m = rectOf(*cp.chart()->findChild("Marker")).screenRect();
    EXPECT_NEAR(m.x + m.z / 2, r.x + r.z / 4, 1.5);
    EXPECT_NEAR(m.y + m.w / 2, r.y + r.w * 3 / 4, 1.5);
    std::size_t before = changes.size();
    u.click({m.x + m.z / 2 + 4, m.y + m.w / 2});  // on the ring: still the chart's press
    EXPECT_GT(changes.size(), before);
    glm::vec4 h = rectOf(*cp.hueStrip()).screenRect();
    u.click({h.x + h.z / 2, h.y + h.w / 3});
    u.frame();
    glm::vec4 hm = rectOf(*cp.hueStrip()->findChild("Marker")).screenRect();
    EXPECT_NEAR(hm.y + hm.w / 2, h.y + h.w / 3, 1.5);
    EXPECT_GT(cp.color().g, cp.color().r);  // a third up the strip: green
    // The hex field sets the colour; a bad text shows the current one again.
    auto* hex = cp.object().findPath("Hex")->get<InputField>();
    u.click(hex->object());
    u.key("ctrl+a");
    u.type("00FF0080");
    u.key("Return");
    EXPECT_EQ(cp.color().g, 255);
    EXPECT_EQ(cp.color().a, 128);
    EXPECT_EQ(cp.object().findPath("G")->get<Slider>()->value(), 255);
    u.click(hex->object());
    u.type("zz");
    u.key("Return");
    EXPECT_EQ(hex->text(), "00FF0080");
    u.click(*cp.object().findPath("OK"));
    u.frame();
    EXPECT_EQ(confirmed.g, 255);
    EXPECT_FALSE(ColorPicker::isShown(u.w));
    ASSERT_EQ(ColorPicker::history(u.w).size(), 1u);
    auto& again = ColorPicker::open(u.w, Color32{1, 2, 3, 255}, true, true, nullptr, nullptr, [&] { cancelled = true; });
    u.frame();
    EXPECT_NE(again.object().findPath("History 0"), nullptr);
    u.click(*again.object().findPath("Cancel"));
    EXPECT_TRUE(cancelled);
}

TEST(ColorPickerTest, HueSectorCentresGiveTheirBytesAndTheHexFieldAgrees) {
    struct Case {
        float hue;
        std::uint8_t r, g, b;
        const char* hex;
    } cases[] = {{30, 255, 128, 0, "FF8000FF"},  {90, 128, 255, 0, "80FF00FF"},  {150, 0, 255, 128, "00FF80FF"},
                 {210, 0, 128, 255, "0080FFFF"}, {270, 128, 0, 255, "8000FFFF"}, {330, 255, 0, 128, "FF0080FF"}};
    UiWorld u;
    auto& cp = ColorPicker::open(u.w, Color32{0, 0, 0, 255}, true, false, nullptr, nullptr, nullptr);
    u.frame();
    auto* hex = cp.object().findPath("Hex")->get<InputField>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        cp.setHsv(c.hue, 1, 1);
        EXPECT_EQ(cp.color().r, c.r);
        EXPECT_EQ(cp.color().g, c.g);
        EXPECT_EQ(cp.color().b, c.b);
        EXPECT_EQ(hex->text(), c.hex);
        // Typed into the hex field from another colour, the same bytes come back.
        cp.setColor(Color32{0, 0, 0, 255});
        u.click(hex->object());
        u.key("ctrl+a");
        u.type(c.hex);
        u.key("Return");
        EXPECT_EQ(cp.color().r, c.r);
        EXPECT_EQ(cp.color().g, c.g);
        EXPECT_EQ(cp.color().b, c.b);
        u.frame();
        glm::vec4 h = rectOf(*cp.hueStrip()).screenRect(), m = rectOf(*cp.hueStrip()->findChild("Marker")).screenRect();
        EXPECT_NEAR(m.y + m.w / 2, h.y + h.w * c.hue / 360, 1.5);  // the hue bar follows the typed colour
    }
}
