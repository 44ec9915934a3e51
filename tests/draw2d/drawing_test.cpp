#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "engine/draw2d/graphics.h"

using namespace eng::draw2d;

namespace {

const Color kBlack = Color::fromArgb(0xFF000000);
const Color kRed = Color::fromArgb(0xFFFF0000);

int alphaAt(const Bitmap& b, int x, int y) { return b.getPixel(x, y).a; }

// Ink bounds: pixels whose alpha is above a half.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box ink(const Bitmap& b) {
    Box r;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (alphaAt(b, x, y) > 127) r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y), r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
    return r;
}

}  // namespace

TEST(Draw2dMatrix, ComposesInvertsAndMapsRectangles) {
    Matrix m;
    m.translate(10, 20);
    m.scale(2, 3);  // prepended: scales first, then moves
    PointF p = m.transformPoint({1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    Matrix inv = m;
    ASSERT_TRUE(inv.invert());
    PointF q = inv.transformPoint(p);
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
    Matrix r;
    r.rotate(90);
    RectF box = r.mapRect({0, 0, 10, 20});
    EXPECT_NEAR(box.x, -20, 1e-5);
    EXPECT_NEAR(box.width, 20, 1e-5);
    EXPECT_NEAR(box.height, 10, 1e-5);
    Matrix singular(0, 0, 0, 0, 1, 1);
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(Color::fromArgb(0x80102030), (Color{0x80, 0x10, 0x20, 0x30}));
}

TEST(Draw2dPath, LinesJoinArcsFollowTheRayAndLastPointsAreKept) {
    Path p;
    EXPECT_EQ(p.lastPoint(), (PointF{0, 0}));
    p.addLine(0, 0, 10, 0);
    p.addLine(20, 0, 20, 10);  // joined from (10, 0) by a straight segment
    ASSERT_EQ(p.figures().size(), 1u);
    EXPECT_EQ(p.figures()[0].segments.size(), 3u);
    // The starter hat: the ray angles 200 and 340 degrees meet the ellipse at these points.
    Path hat;
    hat.addArc(0, 0, 180, 120, 200, 140);
    EXPECT_NEAR(hat.figures()[0].x, 11.006, 1e-3);
    EXPECT_NEAR(hat.figures()[0].y, 31.249, 1e-3);
    EXPECT_NEAR(hat.lastPoint().x, 168.994, 1e-3);
    EXPECT_NEAR(hat.lastPoint().y, 31.249, 1e-3);
    // Negative sweeps turn the other way; whole turns give the whole ellipse.
    Path back;
    back.addArc(0, 0, 40, 40, 0, -90);
    EXPECT_NEAR(back.lastPoint().x, 20, 1e-4);
    EXPECT_NEAR(back.lastPoint().y, 0, 1e-4);
    EXPECT_LT(back.figures()[0].segments[0].t1, back.figures()[0].segments[0].t0);
    Path whole;
    whole.addArc(0, 0, 40, 20, 90, 720);
    EXPECT_NEAR(std::fabs(whole.figures()[0].segments[0].t1 - whole.figures()[0].segments[0].t0), 2 * M_PI, 1e-9);
    // Rectangles end at their fourth corner, ellipses at their start; closing keeps the last point.
    Path shapes;
    shapes.addRectangle(1, 2, 3, 4);
    EXPECT_EQ(shapes.lastPoint(), (PointF{1, 6}));
    shapes.addEllipse(0, 0, 10, 20);
    EXPECT_EQ(shapes.lastPoint(), (PointF{10, 10}));
    shapes.closeFigure();
    EXPECT_EQ(shapes.lastPoint(), (PointF{10, 10}));
    EXPECT_EQ(shapes.figures().size(), 2u);
    // Degenerate and non-finite arcs add nothing.
    Path none;
    none.addArc(0, 0, 0, 10, 0, 90);
    none.addArc(0, 0, 10, 10, std::nanf(""), 90);
    EXPECT_TRUE(none.empty());
}

TEST(Draw2dGraphics, PixelOffsetPutsCentresOrEdgesOnWholeCoordinates) {
    Bitmap b(40, 20);
    Graphics g(b);
    g.drawLine({kBlack, 1}, 5, 10, 35, 10);
    EXPECT_EQ(alphaAt(b, 20, 10), 255);  // centres on whole coordinates: one crisp row
    EXPECT_EQ(alphaAt(b, 20, 9), 0);
    EXPECT_EQ(alphaAt(b, 20, 11), 0);
    Bitmap h(40, 20);
    Graphics gh(h);
    gh.setPixelOffsetMode(PixelOffsetMode::Half);
    gh.drawLine({kBlack, 1}, 5, 10, 35, 10);
    EXPECT_NEAR(alphaAt(h, 20, 9), 128, 2);  // edges on whole coordinates: two half rows
    EXPECT_NEAR(alphaAt(h, 20, 10), 128, 2);
    // Thinner than a pixel draws one pixel wide, also under a shrinking scale.
    Bitmap t(40, 20);
    Graphics gt(t);
    gt.scaleTransform(0.5f, 0.5f);
    gt.drawLine({kBlack, 0.1f}, 10, 20, 70, 20);
    EXPECT_EQ(alphaAt(t, 20, 10), 255);
    EXPECT_EQ(alphaAt(t, 20, 9), 0);
}

TEST(Draw2dGraphics, FillModesReversedBoxesAndBlending) {
    auto overlap = [](FillMode m) {
        Bitmap b(60, 40);
        Graphics g(b);
        Path p(m);
        p.addRectangle(0, 0, 40, 40);
        p.addRectangle(20, 0, 40, 40);
        g.fillPath({kBlack}, p);
        return alphaAt(b, 30, 20);
    };
    EXPECT_EQ(overlap(FillMode::Alternate), 0);
    EXPECT_EQ(overlap(FillMode::Winding), 255);

    Bitmap a(60, 60), r(60, 60);
    Graphics ga(a), gr(r);
    ga.fillRectangle({kRed}, {10, 10, 30, 20});
    gr.fillRectangle({kRed}, {40, 30, -30, -20});
    ga.drawEllipse({kBlack, 3}, {5, 5, 40, 30});
    gr.drawEllipse({kBlack, 3}, {45, 35, -40, -30});
    EXPECT_EQ(a.straightRgba(), r.straightRgba());

    // Straight-alpha colours over the premultiplied picture: 0x30 black over white at alpha 100.
    Bitmap w(4, 4);
    Graphics gw(w);
    gw.clear(Color::fromArgb(100, 255, 255, 255));
    EXPECT_EQ(w.getPixel(1, 1), (Color{100, 255, 255, 255}));
    gw.fillRectangle({Color::fromArgb(0x30000000)}, {-1, -1, 10, 10});
    const std::uint8_t* px = w.data();
    EXPECT_NEAR(px[0], 100 * (255 - 0x30) / 255.0, 1);
    EXPECT_NEAR(px[3], 0x30 + 100 * (255 - 0x30) / 255.0, 1);
}

TEST(Draw2dGraphics, ClipsStayInDeviceSpaceAndTakePixelsByTheirCentre) {
    Bitmap b(64, 64);
    Graphics g(b);
    g.scaleTransform(2, 2);
    g.setClip({5, 5, 10, 10});  // device [10, 30)
    g.resetTransform();
    g.fillRectangle({kBlack}, {0, 0, 64, 64});
    Box box = ink(b);
    EXPECT_EQ(box.x0, 10);
    EXPECT_EQ(box.x1, 29);
    EXPECT_EQ(box.y0, 10);
    EXPECT_EQ(box.y1, 29);
    EXPECT_EQ(alphaAt(b, 10, 10), 255);  // a whole pixel, not a covered fraction

    // clear replaces only what the clip lets through; an intersection narrows it.
    g.intersectClip({20, 0, 64, 64});
    g.clear(Color::fromArgb(0));
    EXPECT_EQ(alphaAt(b, 25, 15), 0);
    EXPECT_EQ(alphaAt(b, 15, 15), 255);
    g.resetClip();
    EXPECT_FALSE(g.hasClip());
    // A clip with no pixel inside lets nothing through, clear included.
    g.setClip({20.25f, 20, 0.5f, 30});  // no pixel centre in [20.25, 20.75)
    g.clear(Color::fromArgb(0xFFFF0000));
    g.setClip({-50, -50, 10, 10});
    g.clear(Color::fromArgb(0xFFFF0000));
    g.resetClip();
    EXPECT_NE(b.getPixel(20, 30), kRed);

    // A clip set under a rotation is a polygon: the corners of the square are outside the diamond.
    Bitmap d(64, 64);
    Graphics gd(d);
    gd.translateTransform(32, 32);
    gd.rotateTransform(45);
    gd.setClip({-16, -16, 32, 32});
    gd.resetTransform();
    gd.fillRectangle({kBlack}, {0, 0, 64, 64});
    EXPECT_EQ(alphaAt(d, 32, 32), 255);
    EXPECT_EQ(alphaAt(d, 32, 10), 255);
    EXPECT_EQ(alphaAt(d, 12, 12), 0);
    EXPECT_EQ(alphaAt(d, 2, 32), 0);
    gd.clear(Color::fromArgb(0xFFFF0000));
    EXPECT_EQ(d.getPixel(32, 32), kRed);
    EXPECT_EQ(alphaAt(d, 12, 12), 0);
}

TEST(Draw2dGraphics, TextIsPlacedByTheFormatAndDrawnThroughTheTransform) {
    Font f{"Arial", 20};
    SizeF m = measureString("Hello", f);
    auto drawn = [&](StringFormat fmt, float scale) {
        Bitmap b(200, 80);
        Graphics g(b);
        g.scaleTransform(scale, scale);
        g.drawString("Hello", f, {kBlack}, {10 / scale, 10 / scale, 150 / scale, 60 / scale}, fmt);
        return ink(b);
    };
    Box near = drawn({}, 1);
    Box centre = drawn({StringAlignment::Center, StringAlignment::Center}, 1);
    EXPECT_NEAR(centre.x0 - near.x0, (150 - m.width) / 2, 1.01);
    EXPECT_NEAR(centre.y0 - near.y0, (60 - m.height) / 2, 1.01);
    Box far = drawn({StringAlignment::Far, StringAlignment::Far}, 1);
    EXPECT_NEAR(far.x0 - near.x0, 150 - m.width, 1.01);
    EXPECT_GE(near.x0, 10);
    EXPECT_LE(near.x1, 10 + m.width + 1);
    Box twice = drawn({}, 2);  // the same place, glyphs twice as big
    EXPECT_NEAR(twice.x0, near.x0, 2);
    EXPECT_GT(twice.x1 - twice.x0, 1.8 * (near.x1 - near.x0));
}

TEST(Draw2dGraphics, CentredLinesLeaveEqualSpaceAboveAndBelow) {
    Font f{"Arial", 20};
    for (const char* text : {"Hello\nHello", "Hello\nHello\nHello"}) {
        auto drawn = [&](StringAlignment v) {
            Bitmap b(200, 300);
            Graphics g(b);
            g.drawString(text, f, {kBlack}, {10, 10, 150, 280}, {StringAlignment::Near, v});
            return ink(b);
        };
        Box top = drawn(StringAlignment::Near), mid = drawn(StringAlignment::Center),
            bottom = drawn(StringAlignment::Far);
        // As far down from the top-aligned text as up from the bottom-aligned one.
        EXPECT_GT(mid.y0 - top.y0, 60) << text;
        EXPECT_NEAR(mid.y0 - top.y0, bottom.y1 - mid.y1, 1.01) << text;
    }
}

TEST(Draw2dBitmap, PixelsOutsideTheBitmapAreTransparent) {
    Bitmap b(4, 3);
    Graphics g(b);
    g.clear(kRed);
    EXPECT_EQ(b.getPixel(3, 0), kRed);
    for (auto [x, y] : {std::pair{4, 0}, {4, 1}, {-1, 1}, {0, 3}, {0, -1}, {1 << 30, 0}})
        EXPECT_EQ(b.getPixel(x, y).a, 0) << x << "," << y;  // (4, 0) is no alias of (0, 1)
}

TEST(Draw2dGraphics, HostileGeometryIsDroppedOrClippedQuickly) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float vals[] = {nan, inf, -inf, -2147483648.0f, 2147483648.0f, 1e30f, -1e30f};
    auto t0 = std::chrono::steady_clock::now();
    Bitmap b(64, 64);
    Graphics g(b);
    for (float v : vals) {
        g.drawLine({kBlack, 1}, v, 0, 10, 10);
        g.drawLine({kBlack, v}, 0, 0, 10, 10);
        g.fillRectangle({kBlack}, {v, v, 10, 10});
        g.drawEllipse({kBlack, 2}, {0, 0, v, v});
        Path p;
        p.addArc(-v, -v, 2 * v, 2 * v, 0, 359);
        p.addLine(0, 0, v, 1);
        g.fillPath({kBlack}, p);
        g.drawPath({kBlack, 3}, p);
        g.drawString("x\xff", {"Arial", v}, {kBlack}, {v, 0, 10, 10});
        g.scaleTransform(v, v);
        g.setClip({0, 0, v, v});
        g.drawLine({kBlack, 1}, 0, 0, 10, 10);
        g.drawString("Wq", {"Arial", 12}, {kBlack}, {0, 0, 10, 10});
        g.resetTransform();
        g.resetClip();
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
    // A circle far larger than the picture still draws the part of its edge that crosses it.
    Bitmap c(64, 64);
    Graphics gc(c);
    gc.drawEllipse({kBlack, 4}, {-16777184.0f, -8388576.0f, 16777216.0f, 16777216.0f});  // right edge at x = 32
    EXPECT_EQ(alphaAt(c, 32, 32), 255);
    EXPECT_EQ(alphaAt(c, 20, 32), 0);
    EXPECT_EQ(alphaAt(c, 44, 32), 0);
    gc.clear(Color::fromArgb(0));
    gc.fillEllipse({kBlack}, {32, -1e8f, 2e8f, 2e8f});  // the left edge sits at x = 32
    EXPECT_EQ(alphaAt(c, 40, 32), 255);
    EXPECT_EQ(alphaAt(c, 24, 32), 0);
}
