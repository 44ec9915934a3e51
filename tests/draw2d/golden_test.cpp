// Golden pictures: every script of cases/ drawn by vantor-draw2d and by oracle.py (Debian's cairo for the
// rasterising, fontTools for glyph outlines and metrics), compared on premultiplied RGBA. A copy shifted by
// one pixel, a flipped fill rule and parametric arc angles must fail the same comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/io/image.h"

namespace fs = std::filesystem;

namespace {

// A width of 0 stands for a failed run: ours() and oracle() return such a picture instead of
// reporting, and compare() scores it beyond every limit.
struct Picture {
    int w = 0, h = 0;
    std::vector<int> px;  // premultiplied RGBA
};

// Three limits, as each misses something. One 16 x 16 tile off by 9 in a 256 x 256 picture moves
// the mean by only 9 / 256 = 0.035 and leaves over32 at 0, but worstTile is 9 and fails.
struct Score {
    double mean = 0, over32 = 0, worstTile = 0;
    bool passes() const { return mean <= 0.6 && over32 <= 0.003 && worstTile <= 8; }
};

// Per process: ctest runs the tests of this file side by side.
std::string tmp(const std::string& name) {
    return (fs::temp_directory_path() / ("vantor-draw2d-" + std::to_string(getpid()) + "-" + name)).string();
}

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

Picture ours(const std::string& script, bool viaSurface = false) {
    std::string out = tmp(fs::path(script).stem().string() + (viaSurface ? "-s.png" : ".png"));
    Picture p;
    if (!run(std::string(VANTOR_BINARY_DIR) + "/bin/vantor-draw2d '" + script + "' --out '" + out + "'" +
             (viaSurface ? " --via-surface" : "") + " > /dev/null"))
        return p;
    std::ifstream f(out, std::ios::binary);
    eng::Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    eng::image::Image img;
    if (!eng::image::decode(bytes, img)) return p;
    p.w = img.width, p.h = img.height;
    p.px.resize(img.rgba.size());
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        int a = img.rgba[i + 3];
        // The PNG holds straight alpha and the oracle's file premultiplied, so the multiplication
        // happens here. Adding 127 rounds to nearest: 129 at alpha 100 gives 13027 / 255 = 51,
        // where plain division would give 50.
        for (int c = 0; c < 3; ++c) p.px[i + std::size_t(c)] = (img.rgba[i + std::size_t(c)] * a + 127) / 255;
        p.px[i + 3] = a;
    }
    return p;
}

Picture oracle(const std::string& script, const std::string& flags = "") {
    // The name leaves out the flags, so a flagged run overwrites the plain one's file; each call
    // reads its file before it returns.
    std::string out = tmp(fs::path(script).stem().string() + ".rgba");
    Picture p;
    // Debian's interpreter, where apt puts python3-cairo and python3-fonttools.
    if (!run("/usr/bin/python3 '" + std::string(VANTOR_SOURCE_DIR) + "/tests/draw2d/oracle.py' '" + script + "' '" + out +
             "' " + flags + " > /dev/null"))
        return p;
    std::ifstream f(out, std::ios::binary);
    std::uint32_t wh[2] = {0, 0};
    f.read(reinterpret_cast<char*>(wh), 8);
    p.w = int(wh[0]), p.h = int(wh[1]);
    std::vector<unsigned char> raw(std::size_t(p.w) * std::size_t(p.h) * 4);
    f.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
    // A file shorter than its header promises leaves the stream failed, and the result is the
    // empty picture.
    if (!f) return {};
    p.px.assign(raw.begin(), raw.end());
    return p;
}

Picture shifted(const Picture& p) {
    // Every pixel takes its left neighbour's value, column 0 becomes transparent and the last
    // column drops out; the size stays, so compare() judges the pixels.
    Picture s = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 4; ++c)
                s.px[(std::size_t(y) * std::size_t(p.w) + std::size_t(x)) * 4 + std::size_t(c)] =
                    x == 0 ? 0 : p.px[(std::size_t(y) * std::size_t(p.w) + std::size_t(x - 1)) * 4 + std::size_t(c)];
    return s;
}

Score compare(const Picture& a, const Picture& b) {
    Score s;
    if (a.w != b.w || a.h != b.h || a.w == 0) return {1e9, 1, 1e9};
    std::vector<int> d(std::size_t(a.w) * std::size_t(a.h));
    double sum = 0;
    std::size_t over = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        int m = 0;
        // A pixel counts with its worst channel, so an error in one channel is not thinned out by
        // the other three: differences of 10, 0, 0, 0 count as 10.
        for (int c = 0; c < 4; ++c) m = std::max(m, std::abs(a.px[i * 4 + std::size_t(c)] - b.px[i * 4 + std::size_t(c)]));
        d[i] = m;
        sum += m;
        over += m > 32;
    }
    s.mean = sum / double(d.size());
    s.over32 = double(over) / double(d.size());
    for (int ty = 0; ty < a.h; ty += 16)
        for (int tx = 0; tx < a.w; tx += 16) {
            double t = 0;
            int n = 0;
            for (int y = ty; y < std::min(ty + 16, a.h); ++y)
                for (int x = tx; x < std::min(tx + 16, a.w); ++x, ++n) t += d[std::size_t(y) * std::size_t(a.w) + std::size_t(x)];
            // Tiles at the right and bottom edges can be smaller, hence the division by the pixels
            // counted: a width of 40 gives tiles 16, 16 and 8 wide.
            s.worstTile = std::max(s.worstTile, t / n);
        }
    return s;
}

std::vector<std::string> cases() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(std::string(VANTOR_SOURCE_DIR) + "/tests/draw2d/cases"))
        if (e.path().extension() == ".json") out.push_back(e.path().string());
    // The directory iterator gives no fixed order; sorting keeps runs and their messages alike.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Draw2dGolden, EveryCaseMatchesTheIndependentRenderer) {
    auto all = cases();
    // Without this an almost empty directory would pass with next to nothing compared.
    ASSERT_GE(all.size(), 10u);
    for (const auto& c : all) {
        Picture a = ours(c), b = oracle(c);
        // Stops here when the reference is missing; a failed run of our own program shows up below
        // as a mean of 1e9.
        ASSERT_GT(b.w, 0) << "oracle failed on " << c;
        Score s = compare(a, b);
        EXPECT_TRUE(s.passes()) << c << ": mean " << s.mean << ", over 32 " << s.over32 * 100 << " %, worst tile "
                                << s.worstTile;
    }
}

TEST(Draw2dGolden, TheComparisonCatchesShiftsFillRulesAndParametricArcs) {
    std::string dir = std::string(VANTOR_SOURCE_DIR) + "/tests/draw2d/cases/";
    Picture block = ours(dir + "block.json");
    EXPECT_FALSE(compare(shifted(block), oracle(dir + "block.json")).passes());
    // The flag goes to the oracle alone, so the two sides disagree on purpose.
    EXPECT_FALSE(compare(ours(dir + "fillrules.json"), oracle(dir + "fillrules.json", "--flip-fill")).passes());
    EXPECT_FALSE(compare(ours(dir + "hat.json"), oracle(dir + "hat.json", "--parametric-arcs")).passes());
}

TEST(Draw2dGolden, APaintSurfaceWritesTheSamePicture) {
    for (const auto& c : cases()) {
        Picture a = ours(c), s = ours(c, true);
        // Two failed runs would give two empty pictures, which compare equal.
        ASSERT_GT(a.w, 0) << c;
        // Exact equality instead of compare(): both pictures come from the same program.
        EXPECT_EQ(a.px, s.px) << c;
    }
}
