/*
 * Turns the font lookup's faces into drawable chains and FreeType glyphs into cached outlines in
 * font units. faceChain wraps the faces found for a family and keeps both chain and wrappers in
 * one process-wide registry; Face::glyph then loads an outline on first request and flatten makes
 * polygons of it. Wrappers outlive a language change, chains do not, so a FaceChain pointer must
 * not be kept across one.
 */
#include "engine/draw2d/fontfaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/text/fonts.h"

namespace eng::draw2d::detail {

namespace {

// Holds what faceChain and wrap hand out as raw pointers. Each map keeps its nodes in place, so
// adding a family or face moves nothing already handed out. A wrapper shares ownership of its
// text::Face, so the address used as key is not reused by another face.
struct Registry {
    std::map<const text::Face*, std::unique_ptr<Face>> faces;
    std::map<std::string, FaceChain> chains;
    std::string language;  // the CJK choice the chains were built with
};

Registry& registry() {
    static Registry r;
    return r;
}

// Gives one wrapper per face, so chains that share a face share its glyph cache. Bitmap-only faces
// and those with zero units per em give nullptr: there is no outline to scale, and sizes are
// divided by unitsPerEm.
Face* wrap(const std::shared_ptr<text::Face>& f) {
    if (!f || !f->ft() || !FT_IS_SCALABLE(f->ft()) || f->ft()->units_per_EM == 0) return nullptr;
    auto& faces = registry().faces;
    auto it = faces.find(f.get());
    if (it == faces.end()) it = faces.emplace(f.get(), std::make_unique<Face>(f)).first;
    return it->second.get();
}

// Records FreeType outlines as segments.
struct Recorder {
    std::vector<GlyphOutline::Segment>* out;
    // Stores the control points first and the end point last, so the end is x[0] for a move or
    // line, x[1] for a quadratic and x[2] for a cubic.
    static GlyphOutline::Segment seg(int order, std::initializer_list<const FT_Vector*> pts) {
        GlyphOutline::Segment s{order, {0, 0, 0}, {0, 0, 0}};
        int i = 0;
        for (const FT_Vector* p : pts) s.x[i] = double(p->x), s.y[i] = double(p->y), ++i;
        return s;
    }
    static int moveTo(const FT_Vector* to, void* u) {
        static_cast<Recorder*>(u)->out->push_back(seg(0, {to}));
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* u) {
        static_cast<Recorder*>(u)->out->push_back(seg(1, {to}));
        return 0;
    }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
        static_cast<Recorder*>(u)->out->push_back(seg(2, {c, to}));
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        static_cast<Recorder*>(u)->out->push_back(seg(3, {c1, c2, to}));
        return 0;
    }
};

}  // namespace

Face::Face(std::shared_ptr<text::Face> face) : face_(std::move(face)) {
    FT_Face f = face_->ft();
    upem_ = f->units_per_EM;
    ascender_ = f->ascender;
    descender_ = f->descender;
    // FreeType's height is the distance between baselines, so the gap is what ascent and descent
    // leave of it: 1150 - (900 - (-200)) = 50.
    lineGap_ = double(f->height) - (double(f->ascender) - double(f->descender));
}

unsigned Face::glyphIndex(char32_t c) const {
    return FT_Get_Char_Index(face_->ft(), FT_ULong(c));
}

const GlyphOutline& Face::glyph(unsigned index) {
    auto it = cache_.find(index);
    if (it != cache_.end()) return it->second;
    GlyphOutline g;
    FT_Face f = face_->ft();
    // FT_Load_Glyph returns 0 on success. On failure the empty outline with advance 0 is cached
    // all the same, so the load is not tried again.
    if (!FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
        g.advance = double(f->glyph->metrics.horiAdvance);
        if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Funcs funcs{};
            funcs.move_to = &Recorder::moveTo;
            funcs.line_to = &Recorder::lineTo;
            funcs.conic_to = &Recorder::conicTo;
            funcs.cubic_to = &Recorder::cubicTo;
            Recorder rec{&g.segments};
            FT_Outline_Decompose(&f->glyph->outline, &funcs, &rec);
        }
    }
    return cache_.emplace(index, std::move(g)).first->second;
}

void GlyphOutline::flatten(double tol, std::vector<std::vector<double>>& out) const {
    out.clear();
    if (!(tol >= 1e-6)) tol = 1e-6;  // NaN too
    double x = 0, y = 0;
    for (const Segment& s : segments) {
        // A move opens a new contour, and so does a first segment that is no move, so back() has
        // something to return.
        if (s.order == 0 || out.empty()) out.emplace_back();
        std::vector<double>& c = out.back();
        auto put = [&](double nx, double ny) {
            c.push_back(nx);
            c.push_back(ny);
        };
        if (s.order <= 1) {
            put(s.x[0], s.y[0]);
            x = s.x[0], y = s.y[0];
        } else if (s.order == 2) {
            // A quadratic cut into n equal steps strays at most d / (4 n²) from its chords, which
            // gives n: d = 40 with tol = 0.1 needs sqrt(100) = 10 pieces. n is held between 1 and
            // 64.
            double d = std::hypot(x - 2 * s.x[0] + s.x[1], y - 2 * s.y[0] + s.y[1]);
            int n = int(std::clamp(std::ceil(std::sqrt(d / (4 * tol))), 1.0, 64.0));
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, a = (1 - t) * (1 - t), b = 2 * t * (1 - t), e = t * t;
                put(a * x + b * s.x[0] + e * s.x[1], a * y + b * s.y[0] + e * s.y[1]);
            }
            x = s.x[1], y = s.y[1];
        } else {
            // For a cubic the larger of the two second differences bounds the error by 3d / (4
            // n²): d = 30 with tol = 0.1 needs sqrt(225) = 15 pieces.
            double d = std::max(std::hypot(x - 2 * s.x[0] + s.x[1], y - 2 * s.y[0] + s.y[1]),
                                std::hypot(s.x[0] - 2 * s.x[1] + s.x[2], s.y[0] - 2 * s.y[1] + s.y[2]));
            int n = int(std::clamp(std::ceil(std::sqrt(3 * d / (4 * tol))), 1.0, 64.0));
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, u = 1 - t;
                double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, e = t * t * t;
                put(a * x + b * s.x[0] + cc * s.x[1] + e * s.x[2], a * y + b * s.y[0] + cc * s.y[1] + e * s.y[2]);
            }
            // Moved only after the loop, since every step is computed from the curve's start
            // point.
            x = s.x[2], y = s.y[2];
        }
    }
}

FaceChain* faceChain(const std::string& family) {
    Registry& r = registry();
    std::string lang = text::Fonts::cjkLanguage();
    if (lang != r.language) {
        r.chains.clear();  // rebuilt with the other CJK face
        r.language = lang;
    }
    auto it = r.chains.find(family);
    if (it == r.chains.end()) {
        FaceChain chain;
        for (const auto& f : text::Fonts::faces(family.empty() ? text::Fonts::defaultFamily : family))
            if (Face* face = wrap(f)) {
                if (!chain.primary) chain.primary = face;
                else chain.fallbacks.push_back(face);
            }
        it = r.chains.emplace(family, std::move(chain)).first;
    }
    // A family without a usable face stays cached with an empty chain, and callers get nullptr for
    // it.
    return it->second.primary ? &it->second : nullptr;
}

}  // namespace eng::draw2d::detail
