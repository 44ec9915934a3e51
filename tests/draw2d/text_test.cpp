#include <gtest/gtest.h>

#include "engine/draw2d/graphics.h"

using namespace eng::draw2d;

namespace {

struct MeasureCase {
    const char* text;
    float size;
    double width, height;
};

// Widths and heights from the font tables: sums of unhinted advances, line spacing of the primary face.
const MeasureCase kCases[] = {
    {"Si ", 32, 37.344, 36.797},        {"Attendre ", 32, 129.859, 36.797}, {"Répéter ", 32, 122.734, 36.797},
    {"Mettre x à 5", 32, 168.953, 36.797}, {"Variables", 20, 83.379, 22.998},  {"...", 20, 16.670, 22.998},
    {"+", 20, 11.680, 22.998},          {"24V", 8, 14.234, 9.199},          {"0V", 8, 9.785, 9.199},
    {"变量 x", 32, 88.891, 36.797},      {"a\nbb", 20, 22.246, 45.996},      {"", 32, 0.0, 36.797},
};

}  // namespace

TEST(Draw2dText, MeasuresAgreeWithTheFontTables) {
    for (const auto& c : kCases) {
        SizeF s = measureString(c.text, Font{"Arial", c.size});
        EXPECT_NEAR(s.width, c.width, 0.001) << c.text;
        EXPECT_NEAR(s.height, c.height, 0.001) << c.text;
    }
}

TEST(Draw2dText, MeasureAtAScaledSizeDividedByTheScaleIsTheUnscaledMeasure) {
    for (const auto& c : kCases)
        for (float k : {0.1f, 0.37f, 2.0f}) {
            SizeF base = measureString(c.text, Font{"Arial", c.size});
            SizeF scaled = measureString(c.text, Font{"Arial", c.size * k});
            EXPECT_NEAR(scaled.width / k, base.width, 1e-3) << c.text << " k=" << k;
            EXPECT_NEAR(scaled.height / k, base.height, 1e-3) << c.text << " k=" << k;
        }
}

TEST(Draw2dText, UnknownFamiliesHugeSizesAndBadUtf8) {
    // Unknown families are drawn in the same face as "Arial".
    EXPECT_EQ(measureString("Si ", {"No Such Family", 32}).width, measureString("Si ", {"Arial", 32}).width);
    // Sizes are capped, zero and NaN sizes measure nothing.
    EXPECT_EQ(measureString("x", {"Arial", 1e30f}).height, measureString("x", {"Arial", maxFontSize}).height);
    EXPECT_EQ(measureString("x", {"Arial", 0}).width, 0);
    EXPECT_EQ(measureString("x", {"Arial", std::nanf("")}).width, 0);
    // A stray continuation byte and a truncated sequence each count as one U+FFFD.
    SizeF bad = measureString("a\x80" "b\xE2\x82", {"Arial", 20});
    SizeF good = measureString("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", {"Arial", 20});
    EXPECT_NEAR(bad.width, good.width, 1e-4);
    EXPECT_GT(bad.width, measureString("ab", {"Arial", 20}).width);
}

TEST(Draw2dText, JapaneseFormsFollowTheLanguage) {
    // 直 has different forms in the Japanese and the Chinese faces of the CJK collection; both advance one em.
    auto draw = [](const char* code) {
        initFonts(code);
        Bitmap b(40, 40);
        Graphics g(b);
        g.drawString("直", {"Arial", 32}, {Color::fromArgb(0xFF000000)}, {0, 0, 40, 40});
        EXPECT_NEAR(measureString("直", {"Arial", 32}).width, 32, 1e-3);
        return b.straightRgba();
    };
    auto jp = draw("jp");
    auto sc = draw("fr");
    initFonts("");
    EXPECT_NE(jp, sc);
}
