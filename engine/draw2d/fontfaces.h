#pragma once
// Faces of the drawing kit's text: a family's primary face and its fallback chain, glyph outlines in font
// units (cached) and the metrics of the font tables. Every lookup goes through faceChain(), the one place
// that decides which files serve a family.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::draw2d::detail {

struct GlyphOutline {
    std::vector<std::vector<double>> contours;  // closed polygons x0, y0, x1, y1, ... in font units, y up
    double advance = 0;                         // font units
};

class Face {
public:
    ~Face();
    static std::unique_ptr<Face> open(const std::string& file, int index);

    double unitsPerEm() const { return upem_; }
    double ascender() const { return ascender_; }    // hhea, font units
    double descender() const { return descender_; }  // negative
    double lineGap() const { return lineGap_; }
    // 0 when the face has no glyph for the character.
    unsigned glyphIndex(char32_t c) const;
    const GlyphOutline& glyph(unsigned index);

private:
    Face() = default;
    void* face_ = nullptr;  // FT_Face
    double upem_ = 1000, ascender_ = 0, descender_ = 0, lineGap_ = 0;
    std::unordered_map<unsigned, GlyphOutline> cache_;
};

struct FaceChain {
    Face* primary = nullptr;         // metrics and .notdef come from it
    std::vector<Face*> fallbacks;    // asked in order for characters the primary face lacks
};

// The chain of a family; "Arial" and unknown families (logged once) take Liberation Sans. nullptr only when
// no face file could be opened at all.
FaceChain* faceChain(const std::string& family);
// The CJK fallback face: Japanese for "jp", simplified Chinese for every other code.
void setFontLanguage(const std::string& code);

}  // namespace eng::draw2d::detail
