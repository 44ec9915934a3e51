/*
 * Measures draw commands, counts the batches they need and paints them in software into an array
 * of Color32. rasterize walks the list in order and sends each command to the painter for its
 * kind; the painters end in blend, so later commands cover earlier ones. Coordinates are pixels
 * with y up, and a pixel belongs to a shape or clip when its centre does. Clips hold their low
 * corner in x and y and their high corner in z and w. Upright glyphs are copied texel by texel,
 * while turned or scaled ones are mapped back through their basis.
 */
#include <algorithm>
#include <cmath>

#include "engine/render/texture.h"
#include "engine/text/glyphcache.h"
#include "engine/ui/drawlist.h"

namespace eng::ui {

glm::vec4 DrawCommand::bounds() const {
    // The limits start inverted, so a command with no glyph bitmaps yields a box whose maximum
    // lies below its minimum; callers must treat that as empty. Triangles are measured by their
    // corners, not by their points.
    glm::vec2 mn(1e9f), mx(-1e9f);
    if (kind == Quad || kind == Triangles) {
        for (auto& c : corners) {
            mn = glm::min(mn, c);
            mx = glm::max(mx, c);
        }
    } else {
        for (auto& g : glyphs) {
            if (!g.bitmap) continue;
            glm::vec2 q[4];
            glyphCorners(g, q);
            for (auto& p : q) mn = glm::min(mn, p), mx = glm::max(mx, p);
        }
    }
    return {std::max(mn.x, clip.x), std::max(mn.y, clip.y), std::min(mx.x, clip.z), std::min(mx.y, clip.w)};
}

void DrawCommand::glyphCorners(const GlyphQuad& g, glm::vec2 (&out)[4]) const {
    // The bitmap must not be null; bounds() and drawTurnedGlyphs check before calling. With left
    // 1, width 8, top 9 and height 12, the box runs from 1 to 9 across and from -3 to 9 up.
    const text::GlyphBitmap& b = *g.bitmap;
    float l = float(b.left), r = float(b.left + b.width), t = float(b.top), bt = float(b.top - b.height);
    if (upright()) {
        // Rounded the same way as in drawGlyphs, so the measured box matches the pixels that are
        // painted.
        glm::vec2 o(std::lround(g.origin.x), std::lround(g.origin.y));
        out[0] = o + glm::vec2(l, bt), out[1] = o + glm::vec2(l, t), out[2] = o + glm::vec2(r, t), out[3] = o + glm::vec2(r, bt);
        return;
    }
    out[0] = g.origin + glyphBasis * glm::vec2(l, bt);
    out[1] = g.origin + glyphBasis * glm::vec2(l, t);
    out[2] = g.origin + glyphBasis * glm::vec2(r, t);
    out[3] = g.origin + glyphBasis * glm::vec2(r, bt);
}

int DrawList::batches() const {
    int n = 0;
    const DrawCommand* prev = nullptr;
    for (auto& c : commands) {
        // Glyphs share one atlas page; quads with no texture share the white pixel of it.
        auto key = [](const DrawCommand& d) {
            // Adding 1 keeps a texture with id 0 apart from the shared page, whose key is 0.
            return d.kind == DrawCommand::Glyphs || !d.texture ? std::uint64_t(0) : d.texture->id() + 1;
        };
        // Only neighbours can merge, because drawing order must hold. Under one clip, plain quad,
        // glyphs, textured quad, glyphs makes three batches. A changed clip also starts a new one.
        if (!prev || key(*prev) != key(c) || prev->clip != c.clip) ++n;
        prev = &c;
    }
    return n;
}

namespace {

// Mixes the source over the pixel by its alpha; colours are not premultiplied. Adding 127 rounds
// the division by 255: 200 over 100 at alpha 128 is (25600 + 12700 + 127) / 255 = 150.
inline void blend(Color32& d, int r, int g, int b, int a) {
    if (a <= 0) return;
    if (a >= 255) {
        d = Color32{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
        return;
    }
    int ia = 255 - a;
    d.r = std::uint8_t((r * a + d.r * ia + 127) / 255);
    d.g = std::uint8_t((g * a + d.g * ia + 127) / 255);
    d.b = std::uint8_t((b * a + d.b * ia + 127) / 255);
    d.a = std::uint8_t(std::min(255, a + (d.a * ia + 127) / 255));
}

Color32 sample(const Texture2D* tex, glm::vec2 uv) {
    int tw = tex->width(), th = tex->height();
    // Takes the nearest texel without filtering. Clamping keeps a coordinate of exactly 1 inside:
    // in a texture 4 wide it would give column 4 and becomes 3. Coordinates outside 0..1 repeat
    // the edge texel.
    int sx = std::clamp(int(uv.x * float(tw)), 0, tw - 1), sy = std::clamp(int(uv.y * float(th)), 0, th - 1);
    return tex->getPixels32()[std::size_t(sy * tw + sx)];
}

void drawQuad(const DrawCommand& c, int w, int h, std::vector<Color32>& px) {
    glm::vec4 b = c.bounds();
    // Rounding outwards takes in every pixel the box touches; the centre tests below decide which
    // ones are painted.
    int x0 = std::max(0, int(std::floor(b.x))), y0 = std::max(0, int(std::floor(b.y)));
    int x1 = std::min(w, int(std::ceil(b.z))), y1 = std::min(h, int(std::ceil(b.w)));
    if (x0 >= x1 || y0 >= y1) return;
    // The quad is an affine image of a rectangle: invert it to find each pixel's (u, v) in 0..1.
    glm::vec2 o = c.corners[0], eu = c.corners[3] - o, ev = c.corners[1] - o;
    // The signed area of the parallelogram. A collapsed quad has none and is skipped, since u and
    // v divide by it. A mirrored quad has a negative area, and the signs cancel in the division.
    float det = eu.x * ev.y - eu.y * ev.x;
    if (std::abs(det) < 1e-9f) return;
    const Texture2D* tex = c.texture.get();
    for (int y = y0; y < y1; ++y) {
        float cy = float(y) + 0.5f;
        if (cy < c.clip.y || cy >= c.clip.w) continue;
        for (int x = x0; x < x1; ++x) {
            float cx = float(x) + 0.5f;
            if (cx < c.clip.x || cx >= c.clip.z) continue;
            glm::vec2 d(cx - o.x, cy - o.y);
            // For a quad 100 by 50 at the origin, det is 5000 and pixel column 25 has its centre
            // at 25.5, so u = 25.5 * 50 / 5000 = 0.255.
            float u = (d.x * ev.y - d.y * ev.x) / det, v = (eu.x * d.y - eu.y * d.x) / det;
            // The upper ends are excluded, so two quads meeting at an edge do not both paint a
            // centre lying on it, which would show as a darker line when they are translucent.
            if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
            int r = c.color.r, g = c.color.g, bl = c.color.b, a = c.color.a;
            if (tex) {
                Color32 t = sample(tex, {c.uv.x + (c.uv.z - c.uv.x) * u, c.uv.y + (c.uv.w - c.uv.y) * v});
                r = r * t.r / 255;
                g = g * t.g / 255;
                bl = bl * t.b / 255;
                a = a * t.a / 255;
            }
            blend(px[std::size_t(y * w + x)], r, g, bl, a);
        }
    }
}

// Calls fn(x, y, centre x, centre y) for each screen pixel of a box whose centre lies inside the clip.
template <class F>
void eachPixel(glm::vec2 mn, glm::vec2 mx, const glm::vec4& clip, int w, int h, F&& fn) {
    // Screen, shape and clip are intersected before the loops, so a shape reaching far off screen
    // costs only its visible part. With a clip starting at 10.6 the range begins at column 10, but
    // its centre, 10.5, then fails the test.
    int x0 = std::max({0, int(std::floor(mn.x)), int(std::floor(clip.x))});
    int y0 = std::max({0, int(std::floor(mn.y)), int(std::floor(clip.y))});
    int x1 = std::min({w, int(std::ceil(mx.x)), int(std::ceil(clip.z))});
    int y1 = std::min({h, int(std::ceil(mx.y)), int(std::ceil(clip.w))});
    for (int y = y0; y < y1; ++y) {
        float cy = float(y) + 0.5f;
        if (cy < clip.y || cy >= clip.w) continue;
        for (int x = x0; x < x1; ++x) {
            float cx = float(x) + 0.5f;
            if (cx >= clip.x && cx < clip.z) fn(x, y, cx, cy);
        }
    }
}

void drawTriangles(const DrawCommand& c, int w, int h, std::vector<Color32>& px) {
    const Texture2D* tex = c.texture.get();
    // Points come in threes, each needing its own uv; an incomplete triple at the end is ignored.
    for (std::size_t t = 0; t + 2 < c.points.size() && t + 2 < c.pointUvs.size(); t += 3) {
        glm::vec2 a = c.points[t], b = c.points[t + 1], d = c.points[t + 2];
        // Twice the signed area. Dividing the weights by it makes them positive inside for either
        // winding, and a triangle without area is skipped.
        float area = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
        if (std::abs(area) < 1e-9f) continue;
        glm::vec2 mn = glm::min(a, glm::min(b, d)), mx = glm::max(a, glm::max(b, d));
        eachPixel(mn, mx, c.clip, w, h, [&](int x, int y, float cx, float cy) {
            // Barycentric weights; a pixel centre on a shared edge belongs to one side only.
            float w0 = ((b.x - cx) * (d.y - cy) - (b.y - cy) * (d.x - cx)) / area;
            float w1 = ((d.x - cx) * (a.y - cy) - (d.y - cy) * (a.x - cx)) / area;
            float w2 = 1 - w0 - w1;
            // A centre exactly on the edge from the first to the second point is dropped, except
            // at the first point itself. For a quad split into a, b, c and a, c, d, the diagonal
            // a-c is that edge only in the second triangle, so the first one paints it.
            if (w0 < 0 || w1 < 0 || w2 < 0 || (w2 == 0 && w1 > 0)) return;
            int r = c.color.r, g = c.color.g, bl = c.color.b, al = c.color.a;
            if (tex) {
                glm::vec2 uv = c.pointUvs[t] * w0 + c.pointUvs[t + 1] * w1 + c.pointUvs[t + 2] * w2;
                Color32 s = sample(tex, uv);
                r = r * s.r / 255, g = g * s.g / 255, bl = bl * s.b / 255, al = al * s.a / 255;
            }
            blend(px[std::size_t(y * w + x)], r, g, bl, al);
        });
    }
}

// A turned or scaled glyph: each pixel centre mapped back into the bitmap, its coverage read between
// texels (outside the bitmap counts as empty), as the batched drawing does.
void drawTurnedGlyphs(const DrawCommand& c, int w, int h, std::vector<Color32>& px) {
    // A basis that flattens glyphs to a line has no inverse, so nothing is drawn.
    float det = glm::determinant(c.glyphBasis);
    if (std::abs(det) < 1e-9f) return;
    glm::mat2 inv = glm::inverse(c.glyphBasis);
    for (auto& q : c.glyphs) {
        const text::GlyphBitmap* bm = q.bitmap;
        // Blank glyphs have no texels to read.
        if (!bm || bm->width == 0) continue;
        glm::vec2 k[4];
        c.glyphCorners(q, k);
        glm::vec2 mn = glm::min(glm::min(k[0], k[1]), glm::min(k[2], k[3]));
        glm::vec2 mx = glm::max(glm::max(k[0], k[1]), glm::max(k[2], k[3]));
        eachPixel(mn, mx, c.clip, w, h, [&](int x, int y, float cx, float cy) {
            glm::vec2 l = inv * (glm::vec2(cx, cy) - q.origin);
            // Texel space: x from the bitmap's left edge, y down from its top row.
            float fx = l.x - float(bm->left) - 0.5f, fy = float(bm->top) - l.y - 0.5f;
            // Only inside the glyph's quad, as the batched drawing covers it.
            if (fx < -0.5f || fy < -0.5f || fx >= float(bm->width) - 0.5f || fy >= float(bm->height) - 0.5f) return;
            int c0 = int(std::floor(fx)), r0 = int(std::floor(fy));
            float ax = fx - float(c0), ay = fy - float(r0);
            auto cov = [&](int col, int row) {
                if (col < 0 || row < 0 || col >= bm->width || row >= bm->height) return 0.0f;
                return float(bm->coverage[std::size_t(row * bm->width + col)]);
            };
            // Blends the four nearest texels, first across and then down. At fx = -0.25 the left
            // neighbour is column -1, which counts as 0, so the result is 75% of column 0 and the
            // glyph's rim fades out.
            float top = cov(c0, r0) + (cov(c0 + 1, r0) - cov(c0, r0)) * ax;
            float bottom = cov(c0, r0 + 1) + (cov(c0 + 1, r0 + 1) - cov(c0, r0 + 1)) * ax;
            int a = int(std::lround(top + (bottom - top) * ay));
            if (a > 0) blend(px[std::size_t(y * w + x)], q.color.r, q.color.g, q.color.b, q.color.a * a / 255);
        });
    }
}

void drawGlyphs(const DrawCommand& c, int w, int h, std::vector<Color32>& px) {
    if (!c.upright()) {
        drawTurnedGlyphs(c, w, h, px);
        return;
    }
    for (auto& q : c.glyphs) {
        const text::GlyphBitmap* bm = q.bitmap;
        if (!bm || bm->width == 0) continue;
        int gx = int(std::lround(q.origin.x)) + bm->left;
        int gtop = int(std::lround(q.origin.y)) + bm->top;  // y of the bitmap's top row, y up
        for (int row = 0; row < bm->height; ++row) {
            // Bitmap rows run downwards while y runs up. With the origin at 100 and top 9, gtop is
            // 109 and row 0 fills pixel row 108.
            int y = gtop - 1 - row;
            if (y < 0 || y >= h || float(y) + 0.5f < c.clip.y || float(y) + 0.5f >= c.clip.w) continue;
            for (int col = 0; col < bm->width; ++col) {
                int x = gx + col;
                if (x < 0 || x >= w || float(x) + 0.5f < c.clip.x || float(x) + 0.5f >= c.clip.z) continue;
                int cov = bm->coverage[std::size_t(row * bm->width + col)];
                if (!cov) continue;
                // Coverage scales the colour's own alpha: alpha 128 at coverage 128 blends with
                // 64.
                blend(px[std::size_t(y * w + x)], q.color.r, q.color.g, q.color.b, q.color.a * cov / 255);
            }
        }
    }
}

}  // namespace

void rasterize(const DrawList& list, int w, int h, std::vector<Color32>& px) {
    if (w <= 0 || h <= 0) return;
    // Existing pixels are kept as the background to draw over, and added ones start zeroed. The
    // caller should pass an array already of this size, because resizing does not rearrange rows
    // of another width. Row 0 is the bottom of the screen.
    px.resize(std::size_t(w) * std::size_t(h));
    for (auto& c : list.commands) {
        if (c.kind == DrawCommand::Quad)
            drawQuad(c, w, h, px);
        else if (c.kind == DrawCommand::Triangles)
            drawTriangles(c, w, h, px);
        else
            drawGlyphs(c, w, h, px);
    }
}

}  // namespace eng::ui
