#include "engine/draw2d/fontfaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>

#include "engine/core/log.h"

namespace eng::draw2d::detail {

namespace {

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) l = nullptr;
        return l;
    }();
    return lib;
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The first existing file among the usual Debian places of a font file.
std::string findFile(const std::string& name) {
    static const char* dirs[] = {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/",
                                 "/usr/share/fonts/truetype/noto/",        "/usr/share/fonts/opentype/noto/",
                                 "/usr/share/fonts/truetype/dejavu/",      "/usr/share/fonts/truetype/"};
    for (const char* d : dirs)
        if (exists(d + name)) return d + name;
    return {};
}

struct FaceKey {
    std::string file;
    int index;
    bool operator<(const FaceKey& o) const { return file != o.file ? file < o.file : index < o.index; }
};

struct Registry {
    std::map<FaceKey, std::unique_ptr<Face>> faces;
    std::map<std::string, FaceChain> chains;
    std::set<std::string> warned;
    std::string language;
};

Registry& registry() {
    static Registry r;
    return r;
}

Face* faceOf(const std::string& fileName, int index) {
    std::string file = findFile(fileName);
    if (file.empty()) return nullptr;
    auto& faces = registry().faces;
    FaceKey key{file, index};
    auto it = faces.find(key);
    if (it == faces.end()) it = faces.emplace(key, Face::open(file, index)).first;
    return it->second.get();
}

// Known families and their files; everything else is Liberation Sans.
const char* familyFile(const std::string& family) {
    static const std::pair<const char*, const char*> table[] = {
        {"arial", "LiberationSans-Regular.ttf"},      {"liberation sans", "LiberationSans-Regular.ttf"},
        {"helvetica", "LiberationSans-Regular.ttf"},  {"times new roman", "LiberationSerif-Regular.ttf"},
        {"liberation serif", "LiberationSerif-Regular.ttf"}, {"courier new", "LiberationMono-Regular.ttf"},
        {"liberation mono", "LiberationMono-Regular.ttf"},   {"noto sans", "NotoSans-Regular.ttf"},
        {"dejavu sans", "DejaVuSans.ttf"}};
    std::string f = family;
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (auto& [name, file] : table)
        if (f == name) return file;
    return nullptr;
}

void buildChain(FaceChain& chain, const std::string& family) {
    const char* file = familyFile(family);
    if (!file && registry().warned.insert(family).second)
        Log::info("draw2d: unknown font family \"" + family + "\", drawn in Liberation Sans");
    chain.primary = faceOf(file ? file : "LiberationSans-Regular.ttf", 0);
    // Noto Sans CJK is one collection: face 0 Japanese, 2 simplified Chinese.
    int cjk = registry().language == "jp" ? 0 : 2;
    Face* candidates[] = {faceOf("NotoSans-Regular.ttf", 0), faceOf("NotoSansCJK-Regular.ttc", cjk),
                          faceOf("DejaVuSans.ttf", 0)};
    for (Face* f : candidates)
        if (f && f != chain.primary) chain.fallbacks.push_back(f);
    if (!chain.primary && !chain.fallbacks.empty()) {
        chain.primary = chain.fallbacks.front();
        chain.fallbacks.erase(chain.fallbacks.begin());
    }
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

Face::~Face() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

std::unique_ptr<Face> Face::open(const std::string& file, int index) {
    FT_Library lib = library();
    if (!lib) return nullptr;
    FT_Face f = nullptr;
    if (FT_New_Face(lib, file.c_str(), index, &f) || !f) return nullptr;
    if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) {
        FT_Done_Face(f);
        return nullptr;
    }
    FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    std::unique_ptr<Face> face(new Face());
    face->face_ = f;
    face->upem_ = f->units_per_EM;
    face->ascender_ = f->ascender;
    face->descender_ = f->descender;
    face->lineGap_ = double(f->height) - (double(f->ascender) - double(f->descender));
    return face;
}

unsigned Face::glyphIndex(char32_t c) const {
    return FT_Get_Char_Index(static_cast<FT_Face>(face_), FT_ULong(c));
}

const GlyphOutline& Face::glyph(unsigned index) {
    auto it = cache_.find(index);
    if (it != cache_.end()) return it->second;
    GlyphOutline g;
    FT_Face f = static_cast<FT_Face>(face_);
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
    auto& chains = registry().chains;
    auto it = chains.find(family);
    if (it == chains.end()) {
        it = chains.emplace(family, FaceChain{}).first;
        buildChain(it->second, family);
    }
    return it->second.primary ? &it->second : nullptr;
}

void setFontLanguage(const std::string& code) {
    std::string jp = code == "jp" ? "jp" : "";
    if (registry().language == jp) return;
    registry().language = jp;
    registry().chains.clear();  // rebuilt with the other CJK face on next use
}

}  // namespace eng::draw2d::detail
