// Glyph outlines from FreeType, flattened and triangulated with the GLU tessellator into flat text meshes.
// Fonts come from the shared lookup (Noto Sans and its fallback chain); each glyph is taken from the first
// font that has it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <GL/glu.h>

#include <map>
#include <mutex>

#include "engine/core/log.h"
#include "engine/render/effects.h"
#include "engine/text/fonts.h"

namespace eng {

namespace {

constexpr int kPixels = 64;  // glyph outlines are loaded at 64 units per em, then scaled to 1 per line

// A cached glyph with its origin on the baseline; a blank one such as a space has an advance and
// no triangles.
struct Glyph {
    std::vector<glm::vec2> triangles;  // in em units, 3 per triangle
    float advance = 0;
};

// Reached by the GLU callbacks through their user pointer. GLU keeps raw pointers to the combined
// vertices until the polygon ends; growing extra moves the owners, not the arrays they point to.
struct Tess {
    std::vector<glm::vec2>* out;
    std::vector<std::unique_ptr<GLdouble[]>> extra;  // vertices made by the combine callback
};

// data is the pointer given to gluTessVertex, or the one onCombine returned; both lead to three
// doubles.
void GLAPIENTRY onVertex(void* data, void* user) {
    auto* t = static_cast<Tess*>(user);
    auto* d = static_cast<GLdouble*>(data);
    t->out->emplace_back(float(d[0]), float(d[1]));
}
// GLU calls this where edges cross or points coincide and a new vertex is needed. Without it such
// an outline fails to tessellate. The neighbours and weights go unused because a vertex carries
// nothing but its position.
void GLAPIENTRY onCombine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* user) {
    auto* t = static_cast<Tess*>(user);
    auto p = std::make_unique<GLdouble[]>(3);
    p[0] = coords[0];
    p[1] = coords[1];
    p[2] = coords[2];
    *outData = p.get();
    t->extra.push_back(std::move(p));
}
void GLAPIENTRY onEdgeFlag(GLboolean) {}  // asking for edge flags makes the tessellator emit plain triangles
void GLAPIENTRY onBegin(GLenum) {}
void GLAPIENTRY onEnd() {}

// Receives the outline from FreeType's callbacks. They pass no start point for a segment, so last
// keeps where the one before ended.
struct Contours {
    std::vector<std::vector<glm::dvec2>> list;
    glm::dvec2 last{0.0};
};

// Returning 0 here and in the callbacks below lets the decomposition go on; another value would
// stop it.
int moveTo(const FT_Vector* to, void* u) {
    auto* c = static_cast<Contours*>(u);
    c->list.emplace_back();
    c->last = {double(to->x), double(to->y)};
    c->list.back().push_back(c->last);
    return 0;
}
int lineTo(const FT_Vector* to, void* u) {
    auto* c = static_cast<Contours*>(u);
    c->last = {double(to->x), double(to->y)};
    if (!c->list.empty()) c->list.back().push_back(c->last);
    return 0;
}
// Six straight steps replace the quadratic curve. They start at i = 1 because p0 is already in the
// contour. At i = 3 the weights are 1/4, 1/2, 1/4: from (0,0) by (64,128) to (128,0) that gives
// (64,64).
int conicTo(const FT_Vector* ctl, const FT_Vector* to, void* u) {
    auto* c = static_cast<Contours*>(u);
    if (c->list.empty()) return 0;
    glm::dvec2 p0 = c->last, p1{double(ctl->x), double(ctl->y)}, p2{double(to->x), double(to->y)};
    for (int i = 1; i <= 6; ++i) {
        double t = i / 6.0, s = 1 - t;
        c->list.back().push_back(s * s * p0 + 2 * s * t * p1 + t * t * p2);
    }
    c->last = p2;
    return 0;
}
// The same for a cubic curve, in eight steps; at i = 4 the weights are 1/8, 3/8, 3/8, 1/8.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* c = static_cast<Contours*>(u);
    if (c->list.empty()) return 0;
    glm::dvec2 p0 = c->last, p1{double(c1->x), double(c1->y)}, p2{double(c2->x), double(c2->y)},
               p3{double(to->x), double(to->y)};
    for (int i = 1; i <= 8; ++i) {
        double t = i / 8.0, s = 1 - t;
        c->list.back().push_back(s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3);
    }
    c->last = p3;
    return 0;
}

// Owns the faces in fallback order and the glyphs built so far. It has no lock of its own, yet
// glyph() changes both the cache and a face's loaded glyph, so callers hold fontMutex.
class Fonts {
public:
    static Fonts& get() {
        static Fonts* f = new Fonts();  // lives for the whole run, like the font files
        return *f;
    }
    bool any() const { return !faces_.empty(); }

    // The pointer stays valid: map nodes do not move and nothing is erased. When no face can load
    // the character, an empty glyph with advance 0 is cached, so the result is never null.
    const Glyph* glyph(char32_t cp) {
        auto it = cache_.find(cp);
        if (it != cache_.end()) return &it->second;
        Glyph g;
        for (FT_Face face : faces_) {
            FT_UInt index = FT_Get_Char_Index(face, FT_ULong(cp));
            // Index 0 means the face lacks the character. The last face is used even so, which
            // gives its missing-glyph shape.
            if (index == 0 && face != faces_.back()) continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) continue;
            // FreeType's 1/64 pixels become pixels, then em: 2048 / 64 / 64 = 0.5.
            g.advance = float(face->glyph->advance.x) / 64.0f / float(kPixels);
            if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) triangulate(face->glyph->outline, g.triangles);
            break;
        }
        return &cache_.emplace(cp, std::move(g)).first->second;
    }
    float ascender() const { return ascender_; }

private:
    Fonts() {
        if (FT_Init_FreeType(&lib_) != 0) return;
        // Faces of our own at 64 units per em: the shared faces are sized by whoever draws with them.
        for (auto& f : text::Fonts::chain("Noto Sans")) {
            FT_Face face = nullptr;
            if (FT_New_Face(lib_, f.path.c_str(), f.index, &face) != 0) continue;
            // The height is in 1/64 point, and at 72 dpi a point is a pixel, so 4096 means 64
            // pixels per em. Width 0 takes the height's value.
            FT_Set_Char_Size(face, 0, kPixels * 64, 72, 72);
            if (faces_.empty()) ascender_ = float(face->size->metrics.ascender) / 64.0f / float(kPixels);
            faces_.push_back(face);
        }
        if (faces_.empty()) Log::warning("text meshes: no font found");
    }

    // Appends the filled outline as triangles in em units; when FreeType or GLU cannot start the
    // work, out stays as it was.
    static void triangulate(FT_Outline& outline, std::vector<glm::vec2>& out) {
        Contours c;
        FT_Outline_Funcs funcs{};
        funcs.move_to = moveTo;
        funcs.line_to = lineTo;
        funcs.conic_to = conicTo;
        funcs.cubic_to = cubicTo;
        if (FT_Outline_Decompose(&outline, &funcs, &c) != 0) return;
        GLUtesselator* tess = gluNewTess();
        if (!tess) return;
        Tess state{&out, {}};
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(onVertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(onCombine));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(onEdgeFlag));
        gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(onBegin));
        gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(onEnd));
        // Nonzero winding merges overlapping strokes of the same direction and leaves holes where
        // an inner contour runs the other way.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // The fixed normal makes the triangles counter-clockwise seen from +z, whichever way the
        // font winds its contours; buildTextMesh relies on that.
        gluTessNormal(tess, 0, 0, 1);
        std::vector<std::unique_ptr<GLdouble[]>> coords;
        const double scale = 1.0 / 64.0 / double(kPixels);
        gluTessBeginPolygon(tess, &state);
        for (auto& contour : c.list) {
            if (contour.size() < 3) continue;
            gluTessBeginContour(tess);
            for (auto& p : contour) {
                auto d = std::make_unique<GLdouble[]>(3);
                d[0] = p.x * scale;
                d[1] = p.y * scale;
                d[2] = 0;
                // The first pointer is the position, the second is what onVertex gets back. GLU
                // may read them as late as gluTessEndPolygon, so coords keeps the arrays until
                // after it.
                gluTessVertex(tess, d.get(), d.get());
                coords.push_back(std::move(d));
            }
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        // Drops an incomplete last triangle: 7 points become 6.
        out.resize(out.size() / 3 * 3);
    }

    FT_Library lib_ = nullptr;
    std::vector<FT_Face> faces_;
    std::map<char32_t, Glyph> cache_;
    float ascender_ = 0.8f;
};

// Turns bytes into code points. A malformed or cut-off sequence gives U+FFFD and skips one byte
// only, so a valid character right after it is still read.
std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // n counts the continuation bytes the lead byte announces, -1 for a byte that cannot lead.
        // E2 82 AC has n = 2 and builds 0x2, 0x82, then 0x20AC.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            if (i + std::size_t(k) >= s.size()) {
                ok = false;
                break;
            }
            auto cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        i += ok ? std::size_t(n) + 1 : 1;
    }
    return out;
}

// Held for the whole of both functions below, since they share the one Fonts object and its
// FreeType faces.
std::mutex fontMutex;

}  // namespace

bool textFontsAvailable() {
    std::lock_guard<std::mutex> lock(fontMutex);
    return Fonts::get().any();
}

// With no font or no text the result is a mesh without vertices, not null.
std::shared_ptr<Mesh> buildTextMesh(const std::string& utf8, float lineHeight, TextAnchor anchor, TextAlignment align) {
    std::lock_guard<std::mutex> lock(fontMutex);
    auto mesh = std::make_shared<Mesh>();
    mesh->setName("Text");
    Fonts& fonts = Fonts::get();
    if (!fonts.any() || utf8.empty()) return mesh;
    // Lay out lines in em units (line height 1), then align, anchor and scale.
    struct Line {
        std::vector<glm::vec2> tris;
        float width = 0;
    };
    // One line exists from the start, and a final newline adds an empty one that still counts for
    // the height: "a\n" is two lines.
    std::vector<Line> lines(1);
    for (char32_t cp : decodeUtf8(utf8)) {
        if (cp == '\n') {
            lines.emplace_back();
            continue;
        }
        if (cp == '\r') continue;
        const Glyph* g = fonts.glyph(cp);
        // The line's width so far is the pen position, so each glyph starts where the last one's
        // advance ended.
        for (auto& p : g->triangles) lines.back().tris.push_back(p + glm::vec2(lines.back().width, 0));
        lines.back().width += g->advance;
    }
    float maxWidth = 0;
    for (auto& l : lines) maxWidth = std::max(maxWidth, l.width);
    const float total = float(lines.size());
    int col = int(anchor) % 3, row = int(anchor) / 3;
    float ax = col == 0 ? 0 : col == 1 ? maxWidth * 0.5f : maxWidth;
    // Rows: the top of the first line at y = 0 for upper anchors.
    float top = fonts.ascender();
    // With an ascender of 0.8 and two lines, the middle row gives ay = -0.2: baselines fall at 0.2
    // and -0.8, and the block spans 1 to -1.
    float ay = row == 0 ? top : row == 1 ? top - total * 0.5f : top - total;
    std::vector<glm::vec3> v;
    std::vector<std::int32_t> t;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines align within the widest one: with widths 2 and 4 the shorter moves by 1 when
        // centred and by 2 when right-aligned.
        float shift = align == TextAlignment::Left     ? 0
                      : align == TextAlignment::Center ? (maxWidth - lines[i].width) * 0.5f
                                                       : maxWidth - lines[i].width;
        float base = -float(i);
        for (std::size_t k = 0; k + 2 < lines[i].tris.size(); k += 3) {
            // Outlines are counter-clockwise seen from +z; we look from -z, so keep them as they are
            // (clockwise for the viewer).
            for (int j = 0; j < 3; ++j) {
                glm::vec2 p = lines[i].tris[k + std::size_t(j)];
                v.emplace_back((p.x + shift - ax) * lineHeight, (p.y + base - ay) * lineHeight, 0.0f);
                t.push_back(std::int32_t(v.size()) - 1);
            }
        }
    }
    std::vector<glm::vec3> n(v.size(), glm::vec3(0, 0, -1));
    mesh->setVertices(std::move(v));
    mesh->setNormals(std::move(n));
    mesh->setSubMeshCount(1);
    mesh->setTriangles(t, 0);
    // Corners are not shared, so 21845 triangles make exactly 65535 vertices; one more triangle
    // switches to 32-bit indices.
    if (mesh->vertexCount() > 65535) mesh->setIndexFormat(IndexFormat::UInt32);
    return mesh;
}

}  // namespace eng
