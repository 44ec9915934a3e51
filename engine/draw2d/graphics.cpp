/*
 * Draws shapes and text into a Bitmap with AGG. Most draws follow one path: reset the rasteriser,
 * set its filling rule, send user-space contours through a Sink that maps and clips them, then let
 * rasterise blend the result under the current clip and reset again. Lone axis-aligned boxes and
 * unrotated text take shortcuts, by exact box coverage and by cached glyph masks. Clips are kept
 * in device space, either as a rectangle or as Clipper polygons that become a pixel mask when
 * something is drawn.
 */
#include "engine/draw2d/graphics.h"

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/draw2d/fontfaces.h"
#include "engine/text/fonts.h"

namespace eng::draw2d {

namespace {

using PixFmt = agg::pixfmt_rgba32_pre;
using RenBase = agg::renderer_base<PixFmt>;
using Raster = agg::rasterizer_scanline_aa<>;
constexpr double kMargin = 4;          // pixels kept around the bitmap when clipping geometry
constexpr double kClipLimit = 1e9;     // clip rectangles are bounded to this before Clipper sees them
constexpr double kClipScale = 256;     // Clipper works in integers: 1/256 pixel

bool finite(double v) { return std::isfinite(v); }

// Decodes UTF-8; a sequence cut short gives one U+FFFD, any other malformed byte one U+FFFD of its own.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Counts the continuation bytes from the leading bits: 0xE2 >> 4 is 14, so two follow. A
        // stray continuation byte or one from 0xF8 up gives -1, which leaves ok false and skips
        // the loop.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n == 0) {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = n > 0;
        int good = 0;  // continuation bytes read before the sequence broke off
        for (int k = 1; ok && k <= n; ++k) {
            if (i + std::size_t(k) >= s.size()) {
                ok = false;
                break;
            }
            unsigned char d = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((d >> 6) != 2) {
                ok = false;
            } else {
                cp = (cp << 6) | (d & 0x3F);
                ++good;
            }
        }
        // Smallest code point that needs each length. C0 80 decodes to 0, below 0x80, so it is
        // overlong. The table is read only when ok holds, so n = -1 never indexes it.
        static const char32_t minOf[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < minOf[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            out.push_back(0xFFFD);  // overlong or out of range: every byte is its own replacement
            ++i;
        } else if (ok) {
            out.push_back(cp);
            i += std::size_t(n) + 1;
        } else {
            out.push_back(0xFFFD);  // a sequence cut short is one replacement
            // Steps over the lead byte and the continuation bytes that were good, not the byte
            // that broke the sequence: E2 82 41 gives one replacement and then 'A'.
            i += std::size_t(good) + 1;
        }
    }
    return out;
}

// Zero tells measureString and drawString that there is nothing to do; an infinite size ends up at
// maxFontSize.
float fontSize(const Font& f) {
    float s = f.size;
    if (!(s > 0)) return 0;  // also NaN
    return std::min(s, maxFontSize);
}

// A glyph of a line: the face that draws it and its index there.
struct Placed {
    detail::Face* face;
    unsigned glyph;
};

// Asks the primary face, then the fallbacks in their order. When none has the character, glyph 0
// of the primary face stands in, so the result always names a face. chain.primary must not be
// null, which faceChain ensures by returning nullptr for such a chain.
Placed lookup(detail::FaceChain& chain, char32_t c) {
    if (unsigned g = chain.primary->glyphIndex(c)) return {chain.primary, g};
    for (detail::Face* f : chain.fallbacks)
        if (unsigned g = f->glyphIndex(c)) return {f, g};
    return {chain.primary, 0};
}

// Starts with one line, so empty text counts as one line and "a\n" as two. Carriage returns stay
// in the lines; lineWidth and drawString skip them.
std::vector<std::u32string> splitLines(const std::u32string& t) {
    std::vector<std::u32string> lines(1);
    for (char32_t c : t) {
        if (c == U'\n') lines.emplace_back();
        else lines.back().push_back(c);
    }
    return lines;
}

// Each advance is scaled by the units per em of the face that supplies the glyph, since a fallback
// may use another grid than the primary: 1024 units of 2048 at size 10 are 5 wide. drawString
// steps its pen in the same way, and the two must stay alike or centred and far-aligned lines
// shift.
double lineWidth(detail::FaceChain& chain, const std::u32string& line, double size) {
    double w = 0;
    for (char32_t c : line) {
        if (c == U'\r') continue;
        Placed p = lookup(chain, c);
        w += p.face->glyph(p.glyph).advance * size / p.face->unitsPerEm();
    }
    return w;
}

// The descender is negative, so subtracting it adds its depth: (900 + 200 + 0) * 10 / 1000 = 11.
double lineHeight(const detail::Face& f, double size) {
    return (f.ascender() - f.descender() + f.lineGap()) * size / f.unitsPerEm();
}

// Sutherland-Hodgman against a box: each contour on its own, which keeps the winding number of every point
// inside the box, so both fill rules give the same picture there.
void clipToBox(std::vector<double>& xy, double x0, double y0, double x1, double y1) {
    std::vector<double> in, out;
    // One pass cuts the contour, taken as closed, against one side of the box: points inside are
    // kept, and an edge that changes side adds its crossing. The swap makes the output of the last
    // pass the input of this one. cross runs only when the two ends lie on different sides, so its
    // divisor is not zero. The edge (-10, 0) to (10, 20) cut at x0 = 0 adds (0, 10).
    auto pass = [&](auto inside, auto cross) {
        in.swap(xy);
        xy.clear();
        std::size_t n = in.size() / 2;
        for (std::size_t i = 0; i < n; ++i) {
            double ax = in[2 * i], ay = in[2 * i + 1];
            std::size_t j = (i + 1) % n;
            double bx = in[2 * j], by = in[2 * j + 1];
            bool ia = inside(ax, ay), ib = inside(bx, by);
            if (ia) xy.push_back(ax), xy.push_back(ay);
            if (ia != ib) {
                double cx, cy;
                cross(ax, ay, bx, by, cx, cy);
                xy.push_back(cx), xy.push_back(cy);
            }
        }
    };
    pass([&](double x, double) { return x >= x0; },
         [&](double ax, double ay, double bx, double by, double& cx, double& cy) {
             cx = x0, cy = ay + (by - ay) * (x0 - ax) / (bx - ax);
         });
    pass([&](double x, double) { return x <= x1; },
         [&](double ax, double ay, double bx, double by, double& cx, double& cy) {
             cx = x1, cy = ay + (by - ay) * (x1 - ax) / (bx - ax);
         });
    pass([&](double, double y) { return y >= y0; },
         [&](double ax, double ay, double bx, double by, double& cx, double& cy) {
             cy = y0, cx = ax + (bx - ax) * (y0 - ay) / (by - ay);
         });
    pass([&](double, double y) { return y <= y1; },
         [&](double ax, double ay, double bx, double by, double& cx, double& cy) {
             cy = y1, cx = ax + (bx - ax) * (y1 - ay) / (by - ay);
         });
}

}  // namespace

// What a Graphics keeps between calls: the clip, and the rasteriser with notes on what was put
// into it. Only the fields of the current clip kind count. The clip coordinates leave out the
// pixel offset, which is applied when something is drawn, so changing the offset mode moves the
// pixels a clip selects.
struct Graphics::Impl {
    enum class ClipKind { None, Rect, Polygon };
    ClipKind clip = ClipKind::None;
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;  // device rectangle of a Rect clip
    ClipperLib::Paths polygon;                  // device polygons (x 256) of a Polygon clip
    // Coverage mask of the polygon clip, made for one pixel offset.
    std::vector<std::uint8_t> mask;
    int maskW = 0, maskH = 0;
    // -1 marks the mask as stale, since the offsets in use are 0 and 0.5. Whatever changes the
    // polygon must set it, or buildMask keeps the old mask.
    double maskOffset = -1;
    int mx0 = 0, my0 = 0, mx1 = -1, my1 = -1;  // bounds of the set mask pixels

    Raster ras;
    // What went into the rasteriser since its last reset: a lone axis-aligned rectangle is filled directly
    // with exact area coverage (lines, grid strokes, filled boxes), everything else is rasterised.
    int contours = 0;
    // True only while exactly one contour has been added and it is a box; a second contour clears
    // it again.
    bool lonelyRect = false;
    double rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    // Cached glyph coverage to blend at whole-pixel positions (text under a plain scale and translation).
    struct Stamp {
        const void* mask;  // GlyphMask
        int x, y;
    };
    std::vector<Stamp> stamps;
    // Each way out of rasterise comes through here, so no contour or stamp leaks into the next
    // draw. The gamma set in the constructor stays; the filling rule is set by each draw after the
    // reset.
    void resetRaster() {
        ras.reset();
        contours = 0;
        lonelyRect = false;
        stamps.clear();
    }

    // Gives the clip in Clipper's units. With no clip the rectangle fields mean nothing, so
    // intersectClip sends that case to setClip before it gets here.
    ClipperLib::Paths clipAsPolygon() const {
        if (clip == ClipKind::Polygon) return polygon;
        auto P = [](double x, double y) {
            return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(x * kClipScale)),
                                        ClipperLib::cInt(std::llround(y * kClipScale)));
        };
        return {{P(cx0, cy0), P(cx1, cy0), P(cx1, cy1), P(cx0, cy1)}};
    }

    // Marks the pixels whose centre lies inside the clip polygon, by finding where each row's
    // centre line crosses the edges and filling between pairs of crossings. A mask byte is 0 or
    // 255, so a slanted clip has hard edges. The mask is kept until the size, the offset or the
    // polygon changes.
    void buildMask(int w, int h, double o) {
        if (maskOffset == o && maskW == w && maskH == h) return;
        maskW = w, maskH = h, maskOffset = o;
        mask.assign(std::size_t(w) * std::size_t(h), 0);
        mx0 = w, my0 = h, mx1 = -1, my1 = -1;
        std::vector<double> xs;
        for (int j = 0; j < h; ++j) {
            // The row's centre line in Clipper units: row 3 with offset 0.5 lies at 3.5 * 256 =
            // 896.
            double y = (j + o) * kClipScale;
            xs.clear();
            for (const auto& path : polygon)
                for (std::size_t i = 0, n = path.size(); i < n; ++i) {
                    const auto& a = path[i];
                    const auto& b = path[(i + 1) % n];
                    double ay = double(a.Y), by = double(b.Y);
                    // Counting one end as on the line and the other as past it makes a vertex that
                    // two edges pass through count once, not twice. Horizontal edges never pass
                    // the test, so by - ay is not zero below.
                    if ((ay <= y) != (by <= y))
                        xs.push_back(double(a.X) + (y - ay) * (double(b.X) - double(a.X)) / (by - ay));
                }
            std::sort(xs.begin(), xs.end());
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
                // Pixels whose centre (i + o) lies in [xs[k], xs[k + 1]).
                double l = xs[k] / kClipScale - o, r = xs[k + 1] / kClipScale - o;
                // Crossings at 2.5 and 5.5 with offset 0.5 give l = 2 and r = 5, so pixels 2 to 4
                // are set: centre 2.5 is in, centre 5.5 is out. Two clips that share an edge
                // therefore never both claim a pixel on it.
                int i0 = int(std::max(0.0, std::ceil(l))), i1 = int(std::min(double(w), std::ceil(r))) - 1;
                if (i0 > i1) continue;
                std::memset(&mask[std::size_t(j) * std::size_t(w) + std::size_t(i0)], 255, std::size_t(i1 - i0 + 1));
                mx0 = std::min(mx0, i0), mx1 = std::max(mx1, i1), my0 = std::min(my0, j), my1 = std::max(my1, j);
            }
        }
    }
};

Graphics::Graphics(Bitmap& target) : bitmap_(target), impl_(std::make_unique<Impl>()) {
    // Coverage is used as computed, without a gamma curve. glyphMask sets the same on its own
    // rasteriser, so cached and directly drawn glyphs follow one rule.
    impl_->ras.gamma(agg::gamma_none());
}
Graphics::~Graphics() = default;

namespace {

// Device-space contours on their way to the rasteriser.
struct Sink {
    Graphics::Impl& impl;
    const Matrix& m;
    double offset;  // added to device coordinates: AGG's pixel i covers [i, i + 1]
    double w, h;
    std::vector<double> buf;
    // A user-space closed contour: mapped, checked, clipped, added.
    void addUser(const double* xy, std::size_t n) {
        buf.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
            double x, y;
            m.map(xy[2 * i], xy[2 * i + 1], x, y);
            // One point that is not finite drops the whole contour, since the rest would enclose a
            // different shape.
            if (!finite(x) || !finite(y)) return;
            // From here on the coordinates are AGG's, with the pixel offset included; the clipping
            // box and the box noted by noteShape are in the same space.
            buf[2 * i] = x + offset, buf[2 * i + 1] = y + offset;
        }
        addDevice();
    }
    // Called once per contour, after clipping and before its points reach the rasteriser. Only the
    // first contour since the reset can count as a lone box.
    void noteShape() {
        ++impl.contours;
        impl.lonelyRect = false;
        if (impl.contours != 1) return;
        std::size_t n = buf.size() / 2;
        // A fifth point that repeats the first is just the closing point of the box.
        if (n == 5 && buf[0] == buf[8] && buf[1] == buf[9]) n = 4;
        if (n != 4) return;
        // Four corners on two x and two y values, each edge along an axis.
        for (std::size_t i = 0; i < 4; ++i) {
            std::size_t j = (i + 1) % 4;
            // An edge that changes both x and y is slanted, which leaves the contour to the
            // rasteriser. Exact comparison is enough, as corners that share a coordinate map to
            // the same value when there is no rotation.
            if (buf[2 * i] != buf[2 * j] && buf[2 * i + 1] != buf[2 * j + 1]) return;
        }
        impl.rx0 = std::min({buf[0], buf[2], buf[4], buf[6]}), impl.rx1 = std::max({buf[0], buf[2], buf[4], buf[6]});
        impl.ry0 = std::min({buf[1], buf[3], buf[5], buf[7]}), impl.ry1 = std::max({buf[1], buf[3], buf[5], buf[7]});
        impl.lonelyRect = true;
    }
    void addDevice() {
        // Fewer than three points enclose no area. The test comes again after clipping, which may
        // leave nothing.
        if (buf.size() < 6) return;
        bool inside = true;
        for (std::size_t i = 0; i + 1 < buf.size() && inside; i += 2)
            inside = buf[i] >= -kMargin && buf[i] <= w + kMargin && buf[i + 1] >= -kMargin && buf[i + 1] <= h + kMargin;
        // AGG turns coordinates into integers of 1/256 pixel, so far-off points have to be cut
        // before they get there. The margin keeps the cut edges outside the bitmap, where they do
        // not show.
        if (!inside) clipToBox(buf, -kMargin, -kMargin, w + kMargin, h + kMargin);
        if (buf.size() < 6) return;
        noteShape();
        impl.ras.move_to_d(buf[0], buf[1]);
        for (std::size_t i = 2; i + 1 < buf.size(); i += 2) impl.ras.line_to_d(buf[i], buf[i + 1]);
        impl.ras.close_polygon();
    }
};

}  // namespace

namespace {

// Exact-area coverage of a box in AGG's pixel coordinates (pixel i covers [i, i + 1]).
void fillBox(RenBase& ren, const Graphics::Impl& impl, const agg::rgba8& col) {
    // The pixels the box touches, cut to the renderer's clip box: from 2.25 to 4.5 these are
    // pixels 2, 3 and 4.
    int x0 = std::max(int(std::floor(impl.rx0)), ren.xmin()), x1 = std::min(int(std::ceil(impl.rx1)) - 1, ren.xmax());
    int y0 = std::max(int(std::floor(impl.ry0)), ren.ymin()), y1 = std::min(int(std::ceil(impl.ry1)) - 1, ren.ymax());
    if (x0 > x1 || y0 > y1) return;
    // Length of the overlap between [lo, hi] and pixel i. For 2.25 to 4.5 it gives 0.75, 1 and
    // 0.5.
    auto cover = [](double lo, double hi, int i) { return std::clamp(std::min(hi, i + 1.0) - std::max(lo, double(i)), 0.0, 1.0); };
    std::vector<double> cx(std::size_t(x1 - x0 + 1));
    for (int x = x0; x <= x1; ++x) cx[std::size_t(x - x0)] = cover(impl.rx0, impl.rx1, x);
    std::vector<agg::int8u> covers(cx.size()), full(cx.size());
    // Column coverage as bytes for rows that are covered in full: 0.75 becomes 191.
    for (std::size_t i = 0; i < cx.size(); ++i) full[i] = agg::int8u(std::lround(cx[i] * 255));
    for (int y = y0; y <= y1; ++y) {
        double cy = cover(impl.ry0, impl.ry1, y);
        // Rows covered from top to bottom share one row of coverage.
        const agg::int8u* row = full.data();
        if (cy < 1) {
            // A row covered in part scales each column: 0.75 wide and 0.5 high gives 0.375 * 255,
            // rounded to 96. Multiplying before the rounding avoids rounding twice.
            for (std::size_t i = 0; i < cx.size(); ++i) covers[i] = agg::int8u(std::lround(cx[i] * cy * 255));
            row = covers.data();
        }
        ren.blend_solid_hspan(x0, y, int(cx.size()), col, row);
    }
}

// Coverage of one glyph at one device size and one of 16 x 16 sub-pixel phases, rasterised from its
// outline like any path; reused wherever the same glyph lands at the same phase (at most 1/32 pixel away).
struct GlyphMask {
    int ox = 0, oy = 0, w = 0, h = 0;  // offset from the whole-pixel origin, size
    std::vector<agg::int8u> cover;
    std::vector<std::pair<int, int>> rows;  // per row, the covered columns [first, last) (empty: none)
};
constexpr int kPhases = 16;
constexpr double kMaxCachedSize = 256;  // device pixels; bigger glyphs are rasterised each time

// Everything that changes a glyph's coverage. The size is compared exactly, so each scale has
// masks of its own. The face pointer can serve as a key because the font registry does not free
// its wrappers.
struct MaskKey {
    const void* face;
    unsigned glyph;
    double size;
    int phase;
    bool operator==(const MaskKey&) const = default;
};
// Only spreads the keys over the buckets; keys with the same hash are still told apart by
// operator==.
struct MaskKeyHash {
    std::size_t operator()(const MaskKey& k) const {
        std::size_t h = std::hash<const void*>()(k.face) ^ (std::size_t(k.glyph) * 0x9E3779B97F4A7C15ull);
        return h ^ (std::hash<double>()(k.size) << 1) ^ (std::size_t(k.phase) << 40);
    }
};

// Returns the coverage of a glyph whose origin lies px / 16 and py / 16 into a pixel, rasterised
// on first use. The mask's ox and oy place it relative to that whole pixel, so one mask serves
// every position with the same phase.
const GlyphMask& glyphMask(detail::Face& face, unsigned glyph, double devSize, int px, int py) {
    static std::unordered_map<MaskKey, GlyphMask, MaskKeyHash> cache;
    // Both phases run from 0 to 15, so px * 16 + py is a different number for each pair: phases 5
    // and 3 give 83.
    MaskKey key{&face, glyph, devSize, px * kPhases + py};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() > 20000) cache.clear();
    GlyphMask& m = cache[key];
    const detail::GlyphOutline& g = face.glyph(glyph);
    double s = devSize / face.unitsPerEm(), fx = double(px) / kPhases, fy = double(py) / kPhases;
    std::vector<std::vector<double>> contours;
    // A tenth of a device pixel in font units: at size 20 on a 1000-unit face s is 0.02, so the
    // tolerance is 5 units.
    g.flatten(0.1 / std::max(s, 1e-12), contours);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto& c : contours)
        for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
            // Font outlines have y up and the bitmap has y down, hence the minus sign.
            c[i] = fx + c[i] * s, c[i + 1] = fy - c[i + 1] * s;
            x0 = std::min(x0, c[i]), x1 = std::max(x1, c[i]), y0 = std::min(y0, c[i + 1]), y1 = std::max(y1, c[i + 1]);
        }
    // No points at all, as for a space: the mask stays cached with w = 0, and drawString places no
    // stamp for it.
    if (x0 > x1) return m;
    m.ox = int(std::floor(x0)), m.oy = int(std::floor(y0));
    // One column and one row more than the outline needs: from x = 1.3 to 6.2, ox is 1 and w is 7,
    // which covers columns 1 to 7.
    m.w = int(std::ceil(x1)) - m.ox + 1, m.h = int(std::ceil(y1)) - m.oy + 1;
    m.cover.assign(std::size_t(m.w) * std::size_t(m.h), 0);
    Raster ras;
    ras.gamma(agg::gamma_none());
    ras.filling_rule(agg::fill_non_zero);
    for (const auto& c : contours) {
        if (c.size() < 6) continue;
        // Shifted so that the mask's first pixel is (0, 0). The shift is a whole number of pixels,
        // so the coverage does not change.
        ras.move_to_d(c[0] - m.ox, c[1] - m.oy);
        for (std::size_t i = 2; i + 1 < c.size(); i += 2) ras.line_to_d(c[i] - m.ox, c[i + 1] - m.oy);
        ras.close_polygon();
    }
    // Unpacked scanlines carry one coverage byte for each pixel of a span, so the copy below can
    // index them; packed ones would hold solid runs with a negative length.
    agg::scanline_u8 sl;
    if (ras.rewind_scanlines()) {
        sl.reset(0, m.w);
        while (ras.sweep_scanline(sl)) {
            int y = sl.y();
            if (y < 0 || y >= m.h) continue;
            auto span = sl.begin();
            for (unsigned n = sl.num_spans(); n--; ++span)
                for (int i = 0; i < span->len; ++i) {
                    int x = span->x + i;
                    if (x >= 0 && x < m.w) m.cover[std::size_t(y) * std::size_t(m.w) + std::size_t(x)] = span->covers[i];
                }
        }
    }
    m.rows.assign(std::size_t(m.h), {0, 0});
    for (int y = 0; y < m.h; ++y) {
        const agg::int8u* c = &m.cover[std::size_t(y) * std::size_t(m.w)];
        // Trims the empty columns at both ends. In a row without coverage a runs up to m.w and b
        // stays there, which makes the range empty.
        int a = 0, b = m.w;
        while (a < b && !c[a]) ++a;
        while (b > a && !c[b - 1]) --b;
        m.rows[std::size_t(y)] = {a, b};
    }
    return m;
}

// One row of glyph coverage over premultiplied RGBA pixels, with the pixel format's own rounding so the
// pictures match the generic path to the bit; empty pixels are skipped and full ones of an opaque colour
// stored, which is most of a glyph.
inline unsigned mul8(unsigned a, unsigned b) {
    // a * b / 255 rounded, without a division: for 128 * 128, t is 16512 and the result 64, where
    // the exact value is 64.25.
    unsigned t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}
void blendCoverRow(agg::int8u* p, const agg::int8u* cov, int n, const agg::rgba8& c) {
    const bool opaque = c.a == 255;
    for (int i = 0; i < n; ++i, p += 4) {
        unsigned k = cov[i];
        // Zero coverage leaves the pixel alone and saves four blends.
        if (!k) continue;
        if (k == 255 && opaque) {
            p[PixFmt::order_type::R] = c.r, p[PixFmt::order_type::G] = c.g;
            p[PixFmt::order_type::B] = c.b, p[PixFmt::order_type::A] = c.a;
            continue;
        }
        unsigned a = mul8(c.a, k);
        // Source over destination for premultiplied colours: v + q - v * a. With v = 200, an
        // opaque colour value of 100 and coverage 128, q is 50 and the part taken away is 100, so
        // v becomes 150. c must already be premultiplied, as rasterise sees to.
        auto lerp = [a](agg::int8u& v, unsigned q) { v = agg::int8u(v + q - mul8(v, a)); };
        lerp(p[PixFmt::order_type::R], mul8(c.r, k));
        lerp(p[PixFmt::order_type::G], mul8(c.g, k));
        lerp(p[PixFmt::order_type::B], mul8(c.b, k));
        lerp(p[PixFmt::order_type::A], a);
    }
}

// Blends the stamped glyphs in the order they were placed. Without a mask only a row's covered
// columns are visited and written straight to the pixels, so this code has to cut them to the clip
// box itself. With a mask the row goes through the renderer, which does its own cutting.
void blendStamps(RenBase& ren, const Graphics::Impl& impl, const agg::rgba8& col, bool masked) {
    std::vector<agg::int8u> row;
    for (const auto& st : impl.stamps) {
        const GlyphMask& m = *static_cast<const GlyphMask*>(st.mask);
        for (int y = 0; y < m.h; ++y) {
            int dy = st.y + m.oy + y;
            // Rows outside the clip box are dropped before any pointer is made. When masked, that
            // box is the mask's bounds, so dy is also a valid mask row.
            if (dy < ren.ymin() || dy > ren.ymax()) continue;
            const agg::int8u* cov = &m.cover[std::size_t(y) * std::size_t(m.w)];
            if (!masked) {
                auto [a, b] = m.rows[std::size_t(y)];
                int x0 = st.x + m.ox + a, x1 = st.x + m.ox + b;  // [x0, x1)
                // xmax is the last column inside, while r is one past the end, hence the + 1.
                int l = std::max(x0, ren.xmin()), r = std::min(x1, ren.xmax() + 1);
                // The coverage pointer moves along with the left cut: with a = 2, x0 = -3 and l =
                // 0 it starts at cov + 5, the column that falls on pixel 0.
                if (l < r) blendCoverRow(ren.ren().pix_ptr(l, dy), cov + a + (l - x0), r - l, col);
                continue;
            }
            // Worked on as a copy: the glyph's coverage is shared by later draws and must not take
            // on this clip.
            row.assign(cov, cov + m.w);
            for (int x = 0; x < m.w; ++x) {
                int dx = st.x + m.ox + x;
                if (dx < 0 || dx >= impl.maskW || !impl.mask[std::size_t(dy) * std::size_t(impl.maskW) + std::size_t(dx)]) row[std::size_t(x)] = 0;
            }
            ren.blend_solid_hspan(st.x + m.ox, dy, m.w, col, row.data());
        }
    }
}

// Last step of the draws: blends what the Sink and the stamps gathered, in one colour, then
// empties both. o is the place of a pixel's centre within the pixel, needed to turn the clip into
// whole pixels. A lone box under no clip or a rectangular one goes to fillBox; under a polygon
// clip it needs the mask and is rasterised like the rest.
void rasterise(Graphics& g, Graphics::Impl& impl, Color c, double o) {
        Bitmap& bmp = g.bitmap();
        if (bmp.width() == 0 || bmp.height() == 0 || c.a == 0) {
            impl.resetRaster();
            return;
        }
        agg::rendering_buffer rb(bmp.data(), unsigned(bmp.width()), unsigned(bmp.height()), bmp.stride());
        PixFmt pf(rb);
        RenBase ren(pf);
        agg::rgba8 col(c.r, c.g, c.b, c.a);
        // The pixel format expects premultiplied colours, as the bitmap stores them.
        col.premultiply();
        using K = Graphics::Impl::ClipKind;
        if (impl.clip == K::Rect) {
            // Keeps the pixels whose centre lies in [cx0, cx1). A clip from 10 to 20 with o = 0.5
            // gives ceil(9.5) = 10 to ceil(19.5) - 1 = 19, ten pixels. The work is done in double,
            // and int is used only after the bitmap's bounds are applied, because a clip may reach
            // 1e9.
            double x0 = std::ceil(impl.cx0 - o), x1 = std::ceil(impl.cx1 - o) - 1;
            double y0 = std::ceil(impl.cy0 - o), y1 = std::ceil(impl.cy1 - o) - 1;
            x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
            x1 = std::min(x1, double(bmp.width() - 1)), y1 = std::min(y1, double(bmp.height() - 1));
            if (x0 > x1 || y0 > y1) {
                impl.resetRaster();
                return;
            }
            ren.clip_box(int(x0), int(y0), int(x1), int(y1));
        }
        if (impl.lonelyRect && impl.clip != K::Polygon) {
            fillBox(ren, impl, col);
            impl.resetRaster();
            return;
        }
        if (impl.clip == K::Polygon) {
            impl.buildMask(bmp.width(), bmp.height(), o);
            // The polygon holds no pixel centre, so nothing may be drawn.
            if (impl.mx1 < 0) {
                impl.resetRaster();
                return;
            }
            // Limits the work to the mask's bounds; inside them the mask decides pixel by pixel.
            ren.clip_box(impl.mx0, impl.my0, impl.mx1, impl.my1);
            blendStamps(ren, impl, col, true);
            agg::rendering_buffer mb(impl.mask.data(), unsigned(impl.maskW), unsigned(impl.maskH), impl.maskW);
            agg::alpha_mask_gray8 am(mb);
            // This scanline type multiplies each span's coverage by the mask before it is blended.
            agg::scanline_u8_am<agg::alpha_mask_gray8> sl(am);
            agg::render_scanlines_aa_solid(impl.ras, sl, ren, col);
        } else {
            blendStamps(ren, impl, col, false);
            // Packed scanlines give runs of full coverage as solid spans: filled, not blended pixel by pixel.
            agg::scanline_p8 sl;
            agg::render_scanlines_aa_solid(impl.ras, sl, ren, col);
        }
        impl.resetRaster();
}

// What to add to device coordinates to get AGG's, where pixel i covers [i, i + 1]. Under Half a
// device coordinate already counts from the pixel's edge; otherwise a whole number is a pixel's
// centre and has to move by 0.5.
double pixelOffset(PixelOffsetMode m) { return m == PixelOffsetMode::Half ? 0.0 : 0.5; }
// The same choice seen from the pixel: its centre in device coordinates is i + 0.5 under Half and
// i otherwise. For each mode the two offsets add up to 0.5, and they must be changed together or
// clips and shapes part.
double centreOffset(PixelOffsetMode m) { return m == PixelOffsetMode::Half ? 0.5 : 0.0; }

}  // namespace

// Stores the colour instead of blending it, so clearing to a transparent colour erases. The clip
// still holds.
void Graphics::clear(Color c) {
    int w = bitmap_.width(), h = bitmap_.height();
    if (w == 0 || h == 0) return;
    agg::rgba8 col(c.r, c.g, c.b, c.a);
    col.premultiply();
    std::uint8_t px[4] = {col.r, col.g, col.b, col.a};
    double o = centreOffset(offset_);
    int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
    if (impl_->clip == Impl::ClipKind::Rect) {
        // Same rounding as in rasterise, so a clear reaches exactly the pixels that drawing under
        // this clip can touch.
        x0 = int(std::max(0.0, std::ceil(impl_->cx0 - o))), x1 = int(std::min(double(w - 1), std::ceil(impl_->cx1 - o) - 1));
        y0 = int(std::max(0.0, std::ceil(impl_->cy0 - o))), y1 = int(std::min(double(h - 1), std::ceil(impl_->cy1 - o) - 1));
    }
    const std::uint8_t* mask = nullptr;
    if (impl_->clip == Impl::ClipKind::Polygon) {
        impl_->buildMask(w, h, o);
        mask = impl_->mask.data();
        // A mask without set pixels has mx0 = w and mx1 = -1, which the test below turns into an
        // early return.
        x0 = impl_->mx0, x1 = impl_->mx1, y0 = impl_->my0, y1 = impl_->my1;
    }
    if (x0 > x1 || y0 > y1) return;  // nothing of the bitmap is inside the clip
    std::uint32_t value;
    std::memcpy(&value, px, 4);
    // One finished row is copied to each line of the rectangle. Under a mask it stays empty,
    // because pixels are then written one at a time.
    std::vector<std::uint32_t> line(mask ? 0 : std::size_t(x1 - x0 + 1), value);
    for (int y = y0; y <= y1; ++y) {
        std::uint8_t* row = bitmap_.data() + std::size_t(y) * std::size_t(bitmap_.stride());
        if (!mask) {
            std::memcpy(row + x0 * 4, line.data(), line.size() * 4);
            continue;
        }
        for (int x = x0; x <= x1; ++x)
            if (mask[std::size_t(y) * std::size_t(w) + std::size_t(x)]) std::memcpy(row + x * 4, px, 4);
    }
}

// Fills each figure, open ones too, since the Sink closes every contour. The flattened points are
// still in user space: the matrix given to flatten does not replace the mapping in addUser.
void Graphics::fillPath(const SolidBrush& brush, const Path& path) {
    std::vector<Path::Polyline> lines;
    path.flatten(matrix_, lines);
    Sink sink{*impl_, matrix_, pixelOffset(offset_), double(bitmap_.width()), double(bitmap_.height()), {}};
    // The reset comes before the contours and clears what an earlier draw may have left; the rule
    // set next holds for all of them together, so one figure can cut a hole into another.
    impl_->resetRaster();
    impl_->ras.filling_rule(path.fillMode() == FillMode::Winding ? agg::fill_non_zero : agg::fill_even_odd);
    for (const auto& l : lines) sink.addUser(l.xy.data(), l.xy.size() / 2);
    rasterise(*this, *impl_, brush.color, centreOffset(offset_));
}

// Strokes in user space and maps the stroke's outline afterwards, so a matrix that stretches one
// axis stretches the pen as well. Each flattened figure goes through AGG's stroker, and the
// outlines it returns are filled together.
void Graphics::drawPath(const Pen& pen, const Path& path) {
    double scale = matrix_.scaleFactor();
    // Without a usable scale there is no width for one device pixel, and the division below would
    // fail.
    if (!finite(scale) || scale == 0 || !finite(pen.width)) return;
    // Thinner than one device pixel draws one pixel wide.
    double width = std::max(double(pen.width), 1.0 / scale);
    if (!finite(width)) return;
    std::vector<Path::Polyline> lines;
    path.flatten(matrix_, lines);
    Sink sink{*impl_, matrix_, pixelOffset(offset_), double(bitmap_.width()), double(bitmap_.height()), {}};
    impl_->resetRaster();
    // Outlines of a stroke overlap at joins and where the path crosses itself; non-zero filling
    // keeps those places solid, where even-odd would leave holes.
    impl_->ras.filling_rule(agg::fill_non_zero);
    agg::path_storage ps;
    agg::conv_stroke<agg::path_storage> stroke(ps);
    stroke.width(width);
    stroke.line_cap(agg::butt_cap);
    stroke.line_join(agg::miter_join);
    stroke.miter_limit(10);
    stroke.approximation_scale(scale);
    std::vector<double> contour;
    // A segment shorter than a 256th of a device pixel (a line starting within rounding of an arc's computed
    // end) has no direction worth joining to: the miter join would draw a spike along its chance direction.
    const double tiny = 1.0 / 256 / std::fabs(scale);
    for (const auto& l : lines) {
        std::size_t n = l.xy.size() / 2;
        if (n < 2) continue;
        ps.remove_all();
        ps.move_to(l.xy[0], l.xy[1]);
        double px = l.xy[0], py = l.xy[1];
        for (std::size_t i = 1; i < n; ++i) {
            double x = l.xy[2 * i], y = l.xy[2 * i + 1];
            // Measured from the last point kept, not the last one seen, so a long run of tiny
            // steps still yields a point once it has moved far enough.
            if (std::fabs(x - px) < tiny && std::fabs(y - py) < tiny) continue;
            ps.line_to(x, y);
            px = x, py = y;
        }
        // A closed figure gets a join at its start instead of two caps, and its stroke comes back
        // as two outlines, one on each side.
        if (l.closed) ps.close_polygon();
        stroke.rewind(0);
        double x, y;
        unsigned cmd;
        contour.clear();
        // Hands over a finished outline and starts the next; fewer than three points are dropped.
        auto flush = [&] {
            if (contour.size() >= 6) sink.addUser(contour.data(), contour.size() / 2);
            contour.clear();
        };
        while (!agg::is_stop(cmd = stroke.vertex(&x, &y))) {
            // Tested first, because AGG's is_vertex accepts a move as well.
            if (agg::is_move_to(cmd)) {
                flush();
                contour.push_back(x), contour.push_back(y);
            } else if (agg::is_vertex(cmd)) {
                contour.push_back(x), contour.push_back(y);
            } else if (agg::is_end_poly(cmd)) {
                flush();
            }
        }
        flush();
    }
    rasterise(*this, *impl_, pen.color, centreOffset(offset_));
}

void Graphics::drawLine(const Pen& pen, float x1, float y1, float x2, float y2) {
    // A horizontal or vertical line under a transform without rotation is the box its butt-capped stroke
    // covers: filled with exact coverage, without stroking and scan conversion (the board's lines).
    bool axes = matrix_.m12() == 0 && matrix_.m21() == 0;
    if (axes && (x1 == x2 || y1 == y2) && finite(x1) && finite(y1) && finite(x2) && finite(y2)) {
        double scale = matrix_.scaleFactor();
        if (!finite(scale) || scale == 0 || !finite(pen.width)) return;
        if (x1 == x2 && y1 == y2) return;  // butt caps: a point draws nothing
        // Half the width, at least half a device pixel: at scale 0.5 a pen of 1 is widened to 2
        // user units, so hw is 1.
        double hw = std::max(double(pen.width), 1.0 / scale) / 2;
        if (!finite(hw)) return;
        double box[8];
        if (y1 == y2) {
            // Ends are put in order and the box widened across the line only, as butt caps add no
            // length: a pen of 3 from (8, 5) to (2, 5) covers x 2 to 8 and y 3.5 to 6.5.
            double a = std::min(x1, x2), b = std::max(x1, x2);
            double q[8] = {a, y1 - hw, b, y1 - hw, b, y1 + hw, a, y1 + hw};
            std::copy(q, q + 8, box);
        } else {
            double a = std::min(y1, y2), b = std::max(y1, y2);
            double q[8] = {x1 - hw, a, x1 + hw, a, x1 + hw, b, x1 - hw, b};
            std::copy(q, q + 8, box);
        }
        Sink sink{*impl_, matrix_, pixelOffset(offset_), double(bitmap_.width()), double(bitmap_.height()), {}};
        impl_->resetRaster();
        impl_->ras.filling_rule(agg::fill_non_zero);
        // A single contour with axis-parallel edges, so noteShape marks it and rasterise can use
        // fillBox.
        sink.addUser(box, 4);
        rasterise(*this, *impl_, pen.color, centreOffset(offset_));
        return;
    }
    Path p;
    p.addLine(x1, y1, x2, y2);
    drawPath(pen, p);
}

void Graphics::drawRectangle(const Pen& pen, const RectF& r) {
    // Under a transform without rotation the miter-joined outline of a box is the outer box less the inner
    // one: two contours for the rasteriser instead of a stroke.
    RectF n = r.normalized();
    double scale = matrix_.scaleFactor();
    if (matrix_.m12() == 0 && matrix_.m21() == 0 && finite(n.x) && finite(n.y) && finite(n.width) && finite(n.height) &&
        finite(scale) && scale != 0 && finite(pen.width)) {
        double hw = std::max(double(pen.width), 1.0 / scale) / 2;
        double x0 = n.x, y0 = n.y, x1 = n.right(), y1 = n.bottom();
        // The pen must leave a hole in the middle. Otherwise the inner box would be empty or
        // turned inside out, and the general stroke takes over.
        if (finite(hw) && x1 - x0 > 2 * hw && y1 - y0 > 2 * hw) {
            double outer[8] = {x0 - hw, y0 - hw, x1 + hw, y0 - hw, x1 + hw, y1 + hw, x0 - hw, y1 + hw};
            // Runs the opposite way round to the outer box, so the windings cancel inside it and
            // non-zero filling leaves it empty. A pen of 2 around a box from 0 to 10 fills between
            // -1..11 and 1..9.
            double inner[8] = {x0 + hw, y0 + hw, x0 + hw, y1 - hw, x1 - hw, y1 - hw, x1 - hw, y0 + hw};
            Sink sink{*impl_, matrix_, pixelOffset(offset_), double(bitmap_.width()), double(bitmap_.height()), {}};
            impl_->resetRaster();
            impl_->ras.filling_rule(agg::fill_non_zero);
            sink.addUser(outer, 4);
            sink.addUser(inner, 4);
            rasterise(*this, *impl_, pen.color, centreOffset(offset_));
            return;
        }
    }
    Path p;
    p.addRectangle(r.normalized());
    drawPath(pen, p);
}

void Graphics::fillRectangle(const SolidBrush& brush, const RectF& r) {
    Path p;
    p.addRectangle(r.normalized());
    fillPath(brush, p);
}

void Graphics::drawEllipse(const Pen& pen, const RectF& r) {
    Path p;
    RectF n = r.normalized();
    p.addEllipse(n.x, n.y, n.width, n.height);
    drawPath(pen, p);
}

void Graphics::fillEllipse(const SolidBrush& brush, const RectF& r) {
    Path p;
    RectF n = r.normalized();
    p.addEllipse(n.x, n.y, n.width, n.height);
    fillPath(brush, p);
}

void Graphics::drawPolygon(const Pen& pen, const std::vector<PointF>& points) {
    if (points.size() < 2) return;
    Path p;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        p.addLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    // Adds the edge from the last point back to the first, so three points make a triangle out of
    // two added lines.
    p.closeFigure();
    drawPath(pen, p);
}

void initFonts(const std::string& languageCode) { text::Fonts::init(languageCode); }

// Width of the widest line, and line count times the primary face's line height, even when
// fallback faces supply glyphs. Empty text measures 0 wide and one line high. There is no
// wrapping, which matches drawString.
SizeF measureString(std::string_view text, const Font& font) {
    double size = fontSize(font);
    detail::FaceChain* chain = detail::faceChain(font.family);
    if (!chain || size == 0) return {0, 0};
    auto lines = splitLines(decodeUtf8(text));
    double w = 0;
    for (const auto& l : lines) w = std::max(w, lineWidth(*chain, l, size));
    return {float(w), float(double(lines.size()) * lineHeight(*chain->primary, size))};
}

// Places lines by the alignment within the layout and draws each glyph either as a cached stamp or
// as an outline. The choice is made once per call, so stamps and contours do not mix in one draw.
// The layout only positions the text: it neither wraps nor clips it.
void Graphics::drawString(std::string_view text, const Font& font, const SolidBrush& brush, const RectF& layout,
                          const StringFormat& format) {
    double size = fontSize(font);
    detail::FaceChain* chain = detail::faceChain(font.family);
    if (!chain || size == 0 || brush.color.a == 0) return;
    if (!(finite(layout.x) && finite(layout.y) && finite(layout.width) && finite(layout.height))) return;
    if (!finite(matrix_.scaleFactor()) || !finite(matrix_.dx()) || !finite(matrix_.dy())) return;
    auto lines = splitLines(decodeUtf8(text));
    const detail::Face& primary = *chain->primary;
    double lh = lineHeight(primary, size), ascent = primary.ascender() * size / primary.unitsPerEm();
    double total = lh * double(lines.size());
    double top = layout.y;
    // With a layout 100 high and 40 of text, Center moves the top by 30 and Far by 60. Text taller
    // than the layout gives a negative shift and runs out above it.
    if (format.lineAlignment == StringAlignment::Center) top += (double(layout.height) - total) / 2;
    if (format.lineAlignment == StringAlignment::Far) top += double(layout.height) - total;
    Sink sink{*impl_, matrix_, pixelOffset(offset_), double(bitmap_.width()), double(bitmap_.height()), {}};
    impl_->resetRaster();
    impl_->ras.filling_rule(agg::fill_non_zero);
    std::vector<double> user;
    std::vector<std::vector<double>> contours;
    // The larger stretch of the two axes, so the flattening is fine enough in the direction that
    // is enlarged most.
    double stretch = std::max(std::hypot(double(matrix_.m11()), double(matrix_.m12())),
                              std::hypot(double(matrix_.m21()), double(matrix_.m22())));
    // Under a plain positive scale and translation every glyph is a stamp of cached coverage.
    bool stamping = matrix_.axisAligned() && matrix_.m11() == matrix_.m22() && matrix_.m11() > 0 &&
                    size * matrix_.m11() <= kMaxCachedSize;
    // Stamps bypass the Sink, so the offset it would add is added to their position by hand.
    double po = pixelOffset(offset_);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        double lw = lineWidth(*chain, lines[k], size);
        double x = layout.x;
        if (format.alignment == StringAlignment::Center) x += (double(layout.width) - lw) / 2;
        if (format.alignment == StringAlignment::Far) x += double(layout.width) - lw;
        double baseline = top + double(k) * lh + ascent;
        for (char32_t c : lines[k]) {
            if (c == U'\r') continue;
            Placed p = lookup(*chain, c);
            const detail::GlyphOutline& g = p.face->glyph(p.glyph);
            double s = size / p.face->unitsPerEm();
            if (stamping) {
                double dx, dy;
                matrix_.map(x, baseline, dx, dy);
                dx += po, dy += po;
                // The bound keeps the conversions to int below within range.
                if (finite(dx) && finite(dy) && std::fabs(dx) < 1e7 && std::fabs(dy) < 1e7) {
                    double ix = std::floor(dx), iy = std::floor(dy);
                    // Rounds the fraction to sixteenths: 10.3 gives 4.8, so phase 5, and the glyph
                    // is drawn at 10.3125.
                    int px = int(std::lround((dx - ix) * kPhases)), py = int(std::lround((dy - iy) * kPhases));
                    // A fraction of 0.98 rounds to 16, which is phase 0 of the next pixel.
                    if (px == kPhases) px = 0, ix += 1;
                    if (py == kPhases) py = 0, iy += 1;
                    const GlyphMask& m = glyphMask(*p.face, p.glyph, size * matrix_.m11(), px, py);
                    // Keeps only stamps that can touch the bitmap, with a pixel to spare on each
                    // side.
                    if (m.w > 0 && ix + m.ox < bitmap_.width() + 1 && iy + m.oy < bitmap_.height() + 1 &&
                        ix + m.ox + m.w > -1 && iy + m.oy + m.h > -1)
                        impl_->stamps.push_back({&m, int(ix), int(iy)});
                }
                // The pen moves on even when no stamp was placed, so glyphs off the bitmap and
                // blank ones still take up their width.
                x += g.advance * s;
                continue;
            }
            // A tenth of a device pixel, in font units.
            g.flatten(0.1 / std::max(s * stretch, 1e-12), contours);
            for (const auto& contour : contours) {
                user.resize(contour.size());
                for (std::size_t i = 0; i + 1 < contour.size(); i += 2) {
                    user[i] = x + contour[i] * s;
                    user[i + 1] = baseline - contour[i + 1] * s;
                }
                sink.addUser(user.data(), user.size() / 2);
            }
            x += g.advance * s;
        }
    }
    rasterise(*this, *impl_, brush.color, centreOffset(offset_));
}

namespace {

// Maps a user rectangle to the device, as corners in Clipper units and as a bounding box that
// setClip and intersectClip use only when axis is set. Returns false, and the callers leave the
// clip alone, when a coordinate is NaN or a mapped corner is not finite.
bool clampRect(const Matrix& m, const RectF& r, ClipperLib::Path& corners, double box[4], bool& axis) {
    if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height)) return false;
    // Infinite sizes become a very large rectangle. At 1e9 * 256 the coordinates still fit
    // Clipper's 64-bit integers.
    auto c = [](double v) { return std::clamp(v, -kClipLimit, kClipLimit); };
    double x0 = c(r.x), y0 = c(r.y), x1 = c(c(r.x) + c(r.width)), y1 = c(c(r.y) + c(r.height));
    double px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
    double dx[4], dy[4];
    for (int i = 0; i < 4; ++i) {
        m.map(px[i], py[i], dx[i], dy[i]);
        if (!finite(dx[i]) || !finite(dy[i])) return false;
        dx[i] = c(dx[i]), dy[i] = c(dy[i]);
        corners.emplace_back(ClipperLib::cInt(std::llround(dx[i] * kClipScale)),
                             ClipperLib::cInt(std::llround(dy[i] * kClipScale)));
    }
    axis = m.axisAligned();
    // Taken by minimum and maximum, so a mirroring matrix or a negative size still gives an
    // ordered box.
    box[0] = *std::min_element(dx, dx + 4), box[2] = *std::max_element(dx, dx + 4);
    box[1] = *std::min_element(dy, dy + 4), box[3] = *std::max_element(dy, dy + 4);
    return true;
}

}  // namespace

// Replaces the clip with the rectangle as the current matrix maps it. The result is stored in
// device space, so later changes of the matrix do not move it.
void Graphics::setClip(const RectF& r) {
    ClipperLib::Path corners;
    double box[4];
    bool axis;
    if (!clampRect(matrix_, r, corners, box, axis)) return;  // a NaN rectangle leaves the clip as it was
    impl_->maskOffset = -1;
    if (axis) {
        impl_->clip = Impl::ClipKind::Rect;
        impl_->cx0 = box[0], impl_->cy0 = box[1], impl_->cx1 = box[2], impl_->cy1 = box[3];
        return;
    }
    impl_->clip = Impl::ClipKind::Polygon;
    ClipperLib::Paths simple;
    // Clipper resolves the mapped corners into plain polygons that buildMask can fill by pairs of
    // crossings. With the non-zero rule a matrix that mirrors, and so reverses the corners, makes
    // no difference.
    ClipperLib::SimplifyPolygon(corners, simple, ClipperLib::pftNonZero);
    impl_->polygon = simple;
}

// Narrows the clip. Two upright rectangles stay a rectangle, which is cheaper to draw under; any
// other pairing goes through Clipper and ends as a polygon.
void Graphics::intersectClip(const RectF& r) {
    if (impl_->clip == Impl::ClipKind::None) return setClip(r);
    ClipperLib::Path corners;
    double box[4];
    bool axis;
    if (!clampRect(matrix_, r, corners, box, axis)) return;
    impl_->maskOffset = -1;
    if (axis && impl_->clip == Impl::ClipKind::Rect) {
        impl_->cx0 = std::max(impl_->cx0, box[0]), impl_->cy0 = std::max(impl_->cy0, box[1]);
        impl_->cx1 = std::min(impl_->cx1, box[2]), impl_->cy1 = std::min(impl_->cy1, box[3]);
        // Rectangles that do not meet collapse to zero width instead of turning inside out. A
        // later clipAsPolygon would take reversed corners for a real area under the non-zero rule;
        // with cx1 = cx0 the pixel range in rasterise is empty as well.
        if (impl_->cx1 < impl_->cx0) impl_->cx1 = impl_->cx0;
        if (impl_->cy1 < impl_->cy0) impl_->cy1 = impl_->cy0;
        return;
    }
    ClipperLib::Clipper cl;
    ClipperLib::Paths current = impl_->clipAsPolygon();
    cl.AddPaths(current, ClipperLib::ptSubject, true);
    cl.AddPath(corners, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    // An empty result still counts as a polygon clip: buildMask then sets no pixel and nothing is
    // drawn, unlike ClipKind::None, which lets everything through.
    cl.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    impl_->clip = Impl::ClipKind::Polygon;
    impl_->polygon = std::move(out);
}

void Graphics::resetClip() {
    impl_->clip = Impl::ClipKind::None;
    impl_->polygon.clear();
    impl_->maskOffset = -1;
}

// True for an empty clip as well, under which nothing is drawn.
bool Graphics::hasClip() const { return impl_->clip != Impl::ClipKind::None; }

}  // namespace eng::draw2d
