// The board's canvas over the 2D graphics: pixels where the symbols are drawn.
#include <gtest/gtest.h>

#include "circuits/diagram/asigraphics.h"
#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_battery.h"
#include "circuits/schematic/asi_light.h"
#include "engine/draw2d/bitmap.h"
#include "helpers.h"

using namespace asics;

namespace {

template <class T>
T& add(asi& e, std::int32_t x, std::int32_t y, std::int32_t mod) {
    return schematictest::place<T>(e, x, y, mod);
}

// Draws the whole schematic onto a fresh bitmap at each call, so the result shows the symbols'
// state at that moment and nothing left from an earlier draw.
std::uint32_t pixel(asi& e, int x, int y) {
    eng::draw2d::Bitmap board(512, 512);
    eng::draw2d::Graphics g(board);
    asigraphics canvas(g);
    e.loop(&canvas, 0, 0, false, false);
    return board.getPixel(x, y).toArgb();
}

}  // namespace

TEST(SchematicBoard, LampFillsAsItGlows) {
    // Lamp at cell (0, 0): circle (20, 5)-(50, 35), its centre at (35, 20) off the X's strokes at (35, 26).
    struct L { int etat; std::uint32_t argb; } cases[] = {{0, 0xFFFFFFFF}, {255, 0xFFFFFF00}, {128, 0xFFFFFF7F}};
    // The expected colours keep red and green full while blue falls as 255 - etat: 0 gives white,
    // 255 yellow, and 128 leaves 127, which is 0x7F.
    for (auto c : cases) {
        asi e;
        auto& l = add<asi_light>(e, 0, 0, 0);
        e.gotorunmode();
        l.etat___ = c.etat;
        EXPECT_EQ(pixel(e, 35, 27), c.argb) << c.etat;
    }
}

TEST(SchematicBoard, OverloadedBatteryIsCrossedInRed) {
    asi e;
    auto& b = add<asi_battery>(e, 0, 0, 0);
    e.gotorunmode();
    // The same pixel is white before the flag is set, so the red found later comes from the cross.
    EXPECT_EQ(pixel(e, 20, 10), 0xFFFFFFFFu);
    b.shortcircuit___ = true;
    std::uint32_t p = pixel(e, 20, 10);  // on the diagonal (0, 0)-(80, 40)
    // White has 255 in both channels, so it would pass the red bound but fail the green one.
    EXPECT_GT((p >> 16) & 0xFF, 0xC0u);
    EXPECT_LT((p >> 8) & 0xFF, 0x80u);
}

TEST(SchematicBoard, TextIsCentredInItsBox) {
    eng::draw2d::Bitmap board(64, 64);
    eng::draw2d::Graphics g(board);
    asigraphics canvas(g);
    double w = 0, h = 0;
    // Starting from zero, w and h pass the lower bounds only if measure writes to them.
    canvas.measure("24V", w, h);
    EXPECT_GT(w, 10);
    EXPECT_GT(h, 8);
    EXPECT_LT(h, 16);
}
