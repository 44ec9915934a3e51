// Independent references: HarfBuzz's own hb-shape for glyph advances, Pillow for a rendered line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "engine/text/glyphcache.h"
#include "engine/text/layout.h"

using namespace eng;
using namespace eng::text;

namespace {
// Collects everything the command writes to standard output; fgets() hands over long lines in
// pieces, which are joined again here. If the pipe cannot be opened the result is empty, and the
// callers' count checks then fail.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

// One sample a language (fr, en, cn, sp, cl, cr, pt, it, ru, jp).
const char* kSamples[] = {"Annuler", "Cancel", "取消", "Cancelar", "Cancel·la",
                          "Odustani č ć đ š ž", "Cancelar", "Annulla", "Отменить", "キャンセル"};

TEST(Oracle, GlyphAdvancesEqualHbShape) {
    if (!have("hb-shape")) GTEST_SKIP() << "hb-shape missing";
    const int px = 20;
    for (const char* sample : kSamples) {
        TextSettings s;
        s.family = "Arial";
        s.fontSize = px;
        s.wrap = false;
        TextLayout l;
        l.build(sample, {2000, 100}, s);
        ASSERT_FALSE(l.glyphs().empty());
        auto face = l.glyphs()[0].face;
        bool oneFace = true;
        for (auto& g : l.glyphs()) oneFace = oneFace && g.face == face;
        if (!oneFace) continue;  // fallback runs: each run is checked by its own sample
        // A font size of 20 * 64 = 1280 units for 20 pixels makes the advances come out in 64ths
        // of a pixel. Glyph names are turned off because the pattern below reads numeric ids.
        std::string cmd = "hb-shape --font-funcs=ft --font-size=" + std::to_string(px * 64) +
                          " --font-ppem=" + std::to_string(px) + " --no-glyph-names --face-index=" +
                          std::to_string(face->file().index) + " '" + face->file().path + "' '" + sample + "'";
        std::string out = run(cmd);
        // Each item reads glyph=cluster, an optional @x,y offset, then +advance. For example
        // 36=0+854 gives glyph 36 and advance 854, that is 13.34 px; the offset is matched but
        // dropped.
        std::regex item(R"((\d+)=(\d+)(?:@-?\d+,-?\d+)?\+(-?\d+))");
        std::vector<std::pair<unsigned, int>> ref;
        for (std::sregex_iterator it(out.begin(), out.end(), item), end; it != end; ++it)
            ref.push_back({unsigned(std::stoul((*it)[1])), std::stoi((*it)[3])});
        ASSERT_EQ(ref.size(), l.glyphs().size()) << sample << ": " << out;
        // Starting at the first pen takes the layout's own left offset out of the comparison. Each
        // pen is checked before its advance is added, so a wrong advance shows up at the next
        // glyph.
        float x = l.glyphs()[0].pen.x;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            EXPECT_EQ(l.glyphs()[i].glyph, ref[i].first) << sample << " glyph " << i;
            EXPECT_NEAR(l.glyphs()[i].pen.x, x, 1.0f / 64 + 1e-3f) << sample << " glyph " << i;
            x += float(ref[i].second) / 64.0f;
        }
    }
}

TEST(Oracle, RenderedLineMatchesPillowInkBox) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "Pillow missing";
    const int px = 24;
    for (const char* sample : {"Annuler Cancel", "Отменить", "キャンセル"}) {
        TextSettings s;
        s.fontSize = px;
        s.wrap = false;
        TextLayout l;
        l.build(sample, {1000, 60}, s);
        // Pillow gets only this first glyph's file, so a sample has to come from one face
        // throughout.
        auto face = l.glyphs()[0].face;
        // Our coverage into a 1000 x 60 buffer (y down for comparison), origin at the first pen.
        const int W = 1000, H = 60;
        std::vector<int> cov(W * H, 0);
        float base = l.glyphs()[0].pen.y;
        for (auto& g : l.glyphs()) {
            const GlyphBitmap& bm = GlyphCache::get(*g.face, g.glyph, g.pixelSize);
            // Pillow draws at x 10 with its baseline on row 40, so the same offsets are used here.
            // Rows count downward while pens count upward: a pen 2 px above the first gives base -
            // pen.y = -2 and moves the bitmap up two rows.
            int gx = int(std::lround(g.pen.x)) + bm.left + 10, gy = 40 - bm.top + int(std::lround(base - g.pen.y));
            for (int r = 0; r < bm.height; ++r)
                for (int c = 0; c < bm.width; ++c) {
                    int x = gx + c, y = gy + r;
                    if (x < 0 || y < 0 || x >= W || y >= H) continue;
                    // Where neighbouring bitmaps overlap, their coverage adds up and stops at 255.
                    cov[std::size_t(y * W + x)] = std::min(255, cov[std::size_t(y * W + x)] + bm.coverage[std::size_t(r * bm.width + c)]);
                }
        }
        // The box starts inverted: the first inked pixel sets all four sides, and with no ink the
        // right side stays at -1.
        int x0 = W, y0 = H, x1 = -1, y1 = -1;
        long sum = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (cov[std::size_t(y * W + x)] > 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                    sum += cov[std::size_t(y * W + x)];
                }
        // The script prints the ink box and the sum of all pixels. getbbox() gives right and lower
        // sides one past the ink, hence the - 1 to match x1 and y1; anchor ls puts the left end of
        // the baseline at the given point.
        std::string py = "/usr/bin/python3 -c \"import sys\nfrom PIL import Image, ImageDraw, ImageFont\n"
                         "f = ImageFont.truetype(sys.argv[1], " + std::to_string(px) + ", index=" +
                         std::to_string(face->file().index) + ")\n"
                         "im = Image.new('L', (1000, 60), 0)\nImageDraw.Draw(im).text((10, 40), sys.argv[2], fill=255, font=f, anchor='ls')\n"
                         "b = im.getbbox()\nprint(b[0], b[1], b[2] - 1, b[3] - 1, sum(im.getdata()))\" '" +
                         face->file().path + "' '" + sample + "'";
        std::string out = run(py);
        int px0, py0, px1, py1;
        long psum;
        // All five numbers must be read before they are used; a script that fails prints none and
        // the test stops here.
        ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %ld", &px0, &py0, &px1, &py1, &psum), 5) << out;
        EXPECT_NEAR(x0, px0, 1) << sample;
        EXPECT_NEAR(y0, py0, 1) << sample;
        EXPECT_NEAR(x1, px1, 1) << sample;
        EXPECT_NEAR(y1, py1, 1) << sample;
        // Coverage within 5 %: both are FreeType's antialiasing, hinting may differ a little.
        EXPECT_NEAR(double(sum), double(psum), double(psum) * 0.05) << sample;
    }
}
