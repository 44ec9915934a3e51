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

struct Registry {
    std::map<const text::Face*, std::unique_ptr<Face>> faces;
    std::map<std::string, FaceChain> chains;
    std::string language;  // the CJK choice the chains were built with
};

Registry& registry() {
    static Registry r;
    return r;
}

Face* wrap(const std::shared_ptr<text::Face>& f) {
    if (!f || !f->ft() || !FT_IS_SCALABLE(f->ft()) || f->ft()->units_per_EM == 0) return nullptr;
    auto& faces = registry().faces;
    auto it = faces.find(f.get());
    if (it == faces.end()) it = faces.emplace(f.get(), std::make_unique<Face>(f)).first;
    return it->second.get();
}

// Flattens FreeType outlines in font units: curves become chords no further than `tol` units off.
struct Flattener {
    std::vector<std::vector<double>>* out;
    double tol;
    double x = 0, y = 0;
    void line(double nx, double ny) {
        out->back().push_back(nx);
        out->back().push_back(ny);
        x = nx, y = ny;
    }
    static int moveTo(const FT_Vector* to, void* u) {
        auto* f = static_cast<Flattener*>(u);
        f->out->emplace_back();
        f->line(double(to->x), double(to->y));
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* u) {
        static_cast<Flattener*>(u)->line(double(to->x), double(to->y));
        return 0;
    }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
        auto* f = static_cast<Flattener*>(u);
        double x0 = f->x, y0 = f->y, x1 = double(c->x), y1 = double(c->y), x2 = double(to->x), y2 = double(to->y);
        double d = std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2);
        int n = int(std::clamp(std::ceil(std::sqrt(d / (4 * f->tol))), 1.0, 64.0));
        for (int i = 1; i <= n; ++i) {
            double t = double(i) / n, a = (1 - t) * (1 - t), b = 2 * t * (1 - t), e = t * t;
            f->line(a * x0 + b * x1 + e * x2, a * y0 + b * y1 + e * y2);
        }
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        auto* f = static_cast<Flattener*>(u);
        double x0 = f->x, y0 = f->y, x1 = double(c1->x), y1 = double(c1->y), x2 = double(c2->x), y2 = double(c2->y),
               x3 = double(to->x), y3 = double(to->y);
        double d = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
        int n = int(std::clamp(std::ceil(std::sqrt(3 * d / (4 * f->tol))), 1.0, 64.0));
        for (int i = 1; i <= n; ++i) {
            double t = double(i) / n, s = 1 - t;
            double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
            f->line(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
        }
        return 0;
    }
};

}  // namespace

Face::Face(std::shared_ptr<text::Face> face) : face_(std::move(face)) {
    FT_Face f = face_->ft();
    upem_ = f->units_per_EM;
    ascender_ = f->ascender;
    descender_ = f->descender;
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
    if (!FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
        g.advance = double(f->glyph->metrics.horiAdvance);
        if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Funcs funcs{};
            funcs.move_to = &Flattener::moveTo;
            funcs.line_to = &Flattener::lineTo;
            funcs.conic_to = &Flattener::conicTo;
            funcs.cubic_to = &Flattener::cubicTo;
            Flattener fl{&g.contours, upem_ / 8192.0};
            FT_Outline_Decompose(&f->glyph->outline, &funcs, &fl);
        }
    }
    return cache_.emplace(index, std::move(g)).first->second;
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
    return it->second.primary ? &it->second : nullptr;
}

}  // namespace eng::draw2d::detail
