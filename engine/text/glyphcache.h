#pragma once
// Coverage bitmaps of glyphs at their final pixel size, rendered by FreeType once and shared by every world
// of the process (single-channel, 0..255, rows top first).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/text/fonts.h"

namespace eng::text {

struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;  // from the pen: left bearing, and rows above the baseline
    std::vector<std::uint8_t> coverage;
};

class GlyphCache {
public:
    // Never nullptr: a glyph FreeType cannot render is an empty bitmap.
    static const GlyphBitmap& get(const Face& face, std::uint32_t glyph, int pixelSize);
    static std::size_t size();
};

}  // namespace eng::text
