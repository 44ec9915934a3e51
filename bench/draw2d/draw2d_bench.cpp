// A block-view frame (1920 x 1080, 150 blocks, 300 labels) and a 512 x 512 schematic board, drawn by the
// 2D drawing kit and, in the same run, by cairo making the same calls.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/draw2d/graphics.h"

using namespace eng::draw2d;

namespace {

// One piece of a block outline: a line, or a circular corner arc in a square box (x, y, d, start, sweep).
struct Piece {
    bool arc;
    // For a line, (a, b) and (c, d) are the two ends. For an arc, (a, b) is the box's corner, c
    // its side, d the start angle and e the sweep, both in degrees; a negative sweep turns the
    // other way.
    float a, b, c, d, e, f;
};

// The walk of a regular block of width 100 at (x, y), as the block view makes it.
std::vector<Piece> blockWalk(float x, float y) {
    // The table is written for a block at (20, 20), so only the difference is added: a block at
    // (40, 20) moves by dx = 20 and dy = 0.
    float dx = x - 20, dy = y - 20;
    const Piece base[] = {
        {false, 20, 60, 20, 40, 0, 0},           {true, 20, 20, 40, 180, 90, 0},
        {false, 40, 20, 71.716f, 20, 0, 0},      {true, 51.716f, 20, 40, -90, 45, 0},
        {false, 85.858f, 25.858f, 90.429f, 30.429f, 0, 0}, {true, 85.858f, 3.787f, 31.213f, 135, -45, 0},
        {false, 101.464f, 35, 121.716f, 35, 0, 0}, {true, 101.716f, -5, 40, 90, -45, 0},
        {false, 135.858f, 29.142f, 140.429f, 24.571f, 0, 0}, {true, 135.858f, 20, 31.213f, -135, 45, 0},
        {false, 151.464f, 20, 180, 20, 0, 0},    {true, 160, 20, 40, -90, 90, 0},
        {false, 200, 40, 200, 80, 0, 0},         {true, 160, 60, 40, 0, 90, 0},
        {false, 180, 100, 153.284f, 100, 0, 0},  {true, 133.284f, 100, 40, -90, -45, 0},
        {false, 139.142f, 105.858f, 134.571f, 110.429f, 0, 0}, {true, 107.929f, 83.787f, 31.213f, 45, 45, 0},
        {false, 123.536f, 115, 103.284f, 115, 0, 0}, {true, 83.284f, 75, 40, 90, 45, 0},
        {false, 89.142f, 109.142f, 84.571f, 104.571f, 0, 0}, {true, 57.929f, 100, 31.213f, -45, -45, 0},
        {false, 73.536f, 100, 40, 100, 0, 0},    {true, 20, 60, 40, 90, 90, 0},
    };
    std::vector<Piece> out;
    for (Piece p : base) {
        p.a += dx, p.b += dy;
        // Only a line's c and d are a point to be moved. In an arc they are the box side and the
        // start angle, and shifting them would bend the outline.
        if (!p.arc) p.c += dx, p.d += dy;
        out.push_back(p);
    }
    return out;
}

struct Block {
    float x, y;
    std::string label1, label2;
};

std::vector<Block> frameBlocks() {
    std::vector<Block> out;
    const char* words[] = {"Avancer", "Tourner de", "Attendre", "Répéter", "Si", "Mettre x à", "Dire", "Moteur"};
    for (int i = 0; i < 150; ++i)
        out.push_back({float(40 + (i % 10) * 185), float(20 + (i / 10) * 70), words[i % 8], std::to_string(i * 7 % 100)});
    return out;
}

void drawFrameKit(Bitmap& bmp, const std::vector<Block>& blocks, bool labels = true) {
    Graphics g(bmp);
    g.setPixelOffsetMode(PixelOffsetMode::HighSpeed);
    g.clear(Color::fromArgb(100, 255, 255, 255));
    g.scaleTransform(0.9f, 0.9f);
    // The labels are drawn with the transform reset, so the 0.9 scale is put into the font size by
    // hand: 32 * 0.9 = 28.8.
    Font label{"Arial", 32 * 0.9f};
    for (const Block& b : blocks) {
        Path p(FillMode::Winding);
        for (const Piece& s : blockWalk(b.x, b.y)) {
            if (s.arc) p.addArc(s.a, s.b, s.c, s.c, s.d, s.e);
            else p.addLine(s.a, s.b, s.c, s.d);
        }
        // The last arc ends at the left edge, 20 below the start of the first line; closing the
        // figure draws that missing stretch.
        p.closeFigure();
        g.fillPath({Color::fromArgb(0xFF4C97FF)}, p);
        g.drawPath({Color::fromArgb(0xFF3373CC), 1}, p);
        if (!labels) continue;
        // Text is placed in unscaled pixels: for a block at (40, 20) the box (45, 45, 120, 40)
        // maps to (40.5, 40.5, 108, 36). The saved transform must come back afterwards, or the
        // next block would be drawn without the scale.
        Matrix saved = g.transform();
        g.resetTransform();
        g.drawString(b.label1, label, {Color::fromArgb(0xFFFFFFFF)}, saved.mapRect({b.x + 5, b.y + 25, 120, 40}));
        g.drawString(b.label2, label, {Color::fromArgb(0xFFFFFFFF)}, saved.mapRect({b.x + 130, b.y + 25, 40, 40}));
        g.setTransform(saved);
    }
}

// Adds one piece to the current path. Only the first line needs a move; later pieces go on from
// the current point, and cairo's arc calls draw the joining line themselves.
void cairoPiece(cairo_t* cr, const Piece& s, bool first) {
    if (!s.arc) {
        if (first) cairo_move_to(cr, s.a, s.b);
        else cairo_line_to(cr, s.a, s.b);
        cairo_line_to(cr, s.c, s.d);
        return;
    }
    // From box to centre and radians: the box (20, 20) of side 40 gives radius 20 and centre (40,
    // 40), and a start of 180 with a sweep of 90 runs from pi to 1.5 pi.
    double r = s.c / 2, cx = s.a + r, cy = s.b + r, a0 = s.d * M_PI / 180, a1 = (s.d + s.e) * M_PI / 180;
    // cairo_arc raises the end angle until it is past the start, so a sweep of -45 would go round
    // by 315 degrees the long way. The negative variant keeps the short turn.
    if (s.e >= 0) cairo_arc(cr, cx, cy, r, a0, a1);
    else cairo_arc_negative(cr, cx, cy, r, a0, a1);
}

void drawFrameCairo(cairo_surface_t* surf, const std::vector<Block>& blocks, bool labels = true) {
    cairo_t* cr = cairo_create(surf);
    // SOURCE replaces the pixels, alpha included, as a clear does. With OVER the translucent white
    // would blend with the previous frame, as the surface is reused; OVER is set again for the
    // shapes.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 1, 1, 100 / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 32 * 0.9);
    for (const Block& b : blocks) {
        // The scale holds for the outline and its stroke alone. It is undone before the labels,
        // whose font size and positions already carry the 0.9.
        cairo_save(cr);
        cairo_scale(cr, 0.9, 0.9);
        cairo_new_path(cr);
        bool first = true;
        for (const Piece& s : blockWalk(b.x, b.y)) {
            cairoPiece(cr, s, first);
            first = false;
        }
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgb(cr, 0x4C / 255.0, 0x97 / 255.0, 1);
        // The path is kept for the stroke below; a plain cairo_fill would clear it and leave
        // nothing to outline.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0x33 / 255.0, 0x73 / 255.0, 0xCC / 255.0);
        cairo_set_line_width(cr, 1);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
        cairo_restore(cr);
        if (!labels) continue;
        cairo_set_source_rgb(cr, 1, 1, 1);
        // Cairo places text by its baseline, not by a box, so 29 * 0.9 = 26.1 is added to the
        // box's top: for b.y = 20 the baseline is at 40.5 + 26.1 = 66.6.
        cairo_move_to(cr, (b.x + 5) * 0.9, (b.y + 25) * 0.9 + 29 * 0.9);
        cairo_show_text(cr, b.label1.c_str());
        cairo_move_to(cr, (b.x + 130) * 0.9, (b.y + 25) * 0.9 + 29 * 0.9);
        cairo_show_text(cr, b.label2.c_str());
    }
    cairo_destroy(cr);
    // Completes any pending drawing, so that it counts in the iteration and the pixels can be read
    // directly.
    cairo_surface_flush(surf);
}

// Argument 1: the whole frame; 0: its shapes alone, without the labels.
void BM_BlockViewFrame_Kit(benchmark::State& state) {
    // Made once, outside the loop, so that its allocation is not timed; the cairo version does the
    // same with its surface.
    Bitmap bmp(1920, 1080);
    auto blocks = frameBlocks();
    for (auto _ : state) {
        drawFrameKit(bmp, blocks, state.range(0) != 0);
        benchmark::DoNotOptimize(bmp.data());
    }
}
BENCHMARK(BM_BlockViewFrame_Kit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BlockViewFrame_Cairo(benchmark::State& state) {
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
    auto blocks = frameBlocks();
    for (auto _ : state) {
        drawFrameCairo(surf, blocks, state.range(0) != 0);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surf));
    }
    cairo_surface_destroy(surf);
}
BENCHMARK(BM_BlockViewFrame_Cairo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The schematic board: grid lines, wires, terminals, symbols and 8-pixel labels.
void BM_Board_Kit(benchmark::State& state) {
    Bitmap bmp(512, 512);
    for (auto _ : state) {
        Graphics g(bmp);
        g.clear(Color::fromArgb(0xFFFFFFFF));
        Pen grey{Color::fromArgb(0xFF808080), 1}, red{Color::fromArgb(0xFFFF0000), 1};
        for (int i = 0; i < 512; i += 10) g.drawLine(grey, float(i), 0, float(i), 511);
        for (int k = 0; k < 60; ++k) {
            // Eight symbols to a row, 60 apart: symbol 13 is at x = 20 + 5 * 60 = 320 and y = 20 +
            // 60 = 80. BM_Board_Cairo repeats these numbers, so a change here must be made there
            // too.
            float x = float(20 + (k % 8) * 60), y = float(20 + (k / 8) * 60);
            g.drawLine(red, x, y, x + 40, y);
            g.drawRectangle({Color::fromArgb(0xFF000000), 1}, {x, y + 5, 30, 20});
            g.drawEllipse({Color::fromArgb(0xFF008000), 1}, {x - 8, y - 8, 16, 16});
            // The box is centred on (x + 40, y), the wire's far end, with radius 4.
            g.fillEllipse({Color::fromArgb(0xFF000000)}, {x + 36, y - 4, 8, 8});
            g.drawString("24V", {"Arial", 8}, {Color::fromArgb(0xFF000000)}, {x, y + 28, 40, 10});
        }
        benchmark::DoNotOptimize(bmp.data());
    }
}
BENCHMARK(BM_Board_Kit)->Unit(benchmark::kMillisecond);

void BM_Board_Cairo(benchmark::State& state) {
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    for (auto _ : state) {
        // A new context for each iteration, as the kit's version makes a new Graphics, so that
        // both pay for the set-up.
        cairo_t* cr = cairo_create(surf);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        // Moves whole coordinates to pixel centres, so that a line of width 1 fills one pixel row
        // or column instead of half covering two.
        cairo_translate(cr, 0.5, 0.5);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 8);
        for (int i = 0; i < 512; i += 10) {
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_move_to(cr, i, 0);
            cairo_line_to(cr, i, 511);
            cairo_stroke(cr);
        }
        for (int k = 0; k < 60; ++k) {
            double x = 20 + (k % 8) * 60, y = 20 + (k / 8) * 60;
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + 40, y);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_rectangle(cr, x, y + 5, 30, 20);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0.5, 0);
            // An arc is joined by a line to the current point if there is one; a new sub-path has
            // none, so the circle stands alone.
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + 40, y, 4, 0, 2 * M_PI);
            cairo_fill(cr);
            // The label's box starts at y + 28 in the kit's version; 7.2 more goes from its top to
            // the baseline.
            cairo_move_to(cr, x, y + 28 + 7.2);
            cairo_show_text(cr, "24V");
        }
        cairo_destroy(cr);
        cairo_surface_flush(surf);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surf));
    }
    cairo_surface_destroy(surf);
}
BENCHMARK(BM_Board_Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
