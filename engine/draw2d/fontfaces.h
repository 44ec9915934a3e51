#pragma once
// Faces of the drawing kit's text: a family's primary face and its fallback chain (engine/text's lookup),
// glyph outlines in font units (cached) and the metrics of the font tables.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::text {
class Face;
}

namespace eng::draw2d::detail {

// A glyph's outline as FreeType gives it, in font units with y up: closed contours of lines and quadratic
// and cubic curves, flattened when drawn at the precision the device needs.
struct GlyphOutline {
    struct Segment {
        int order;  // 0 move, 1 line, 2 quadratic, 3 cubic; the last point is the end
        double x[3], y[3];
    };
    std::vector<Segment> segments;
    double advance = 0;  // font units
    // Closed polygons x0, y0, x1, y1, ... with no chord further than `tolerance` font units off the curve.
    void flatten(double tolerance, std::vector<std::vector<double>>& out) const;
};

// A face of engine/text's lookup, read unhinted in font units.
class Face {
public:
    explicit Face(std::shared_ptr<text::Face> face);

    double unitsPerEm() const { return upem_; }
    double ascender() const { return ascender_; }    // hhea, font units
    double descender() const { return descender_; }  // negative
    double lineGap() const { return lineGap_; }
    // 0 when the face has no glyph for the character.
    unsigned glyphIndex(char32_t c) const;
    const GlyphOutline& glyph(unsigned index);

private:
    std::shared_ptr<text::Face> face_;
    double upem_ = 1000, ascender_ = 0, descender_ = 0, lineGap_ = 0;
    std::unordered_map<unsigned, GlyphOutline> cache_;
};

struct FaceChain {
    Face* primary = nullptr;         // metrics and .notdef come from it
    std::vector<Face*> fallbacks;    // asked in order for characters the primary face lacks
};

// The chain of a family; "Arial" and unknown families take Liberation Sans. nullptr only when no face file
// could be opened at all. Follows the language of text::Fonts::init.
FaceChain* faceChain(const std::string& family);

}  // namespace eng::draw2d::detail
