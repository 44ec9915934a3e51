#pragma once
// The glyph atlas: coverage bitmaps packed into single-channel pages, shared by every world of the process
// (as the bitmaps are). Each page starts with a white block that plain-colour quads sample, so text and
// flat quads draw in one batch.
#include <memory>

#include "engine/render/uidraw.h"

namespace eng::text {
struct GlyphBitmap;
}

namespace eng::ui {

struct AtlasSlot {
    CoverageTexture* page = nullptr;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // v0 at the bitmap's top row
};

class GlyphAtlas {
public:
    static constexpr int kPageSize = 1024;
    static GlyphAtlas& shared();
    // The slot of a bitmap, packing it on first use (false for an empty bitmap or one larger than a page).
    bool place(const text::GlyphBitmap& bm, AtlasSlot& out);
    // Texture coordinates of the white block of a page.
    static void white(float& u, float& v);
    std::shared_ptr<CoverageTexture> page(const CoverageTexture* p) const;
    std::shared_ptr<CoverageTexture> firstPage();
    int pageCount() const;

private:
    GlyphAtlas() = default;
    struct Impl;
    Impl& impl() const;
};

}  // namespace eng::ui
