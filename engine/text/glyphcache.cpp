/*
 * Renders glyphs with FreeType on first request and keeps the bitmaps in one map for the rest of
 * the run. Entries are not removed or replaced, so a returned reference stays valid. The lock
 * covers rendering too, because a FreeType face has one glyph slot that each load overwrites.
 */
#include "engine/text/glyphcache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <tuple>

namespace eng::text {

namespace {
struct Cache {
    std::mutex mutex;
    // Keyed by face address, so a face must outlive its entries.
    std::map<std::tuple<const Face*, std::uint32_t, int>, std::unique_ptr<GlyphBitmap>> glyphs;
};
Cache& cache() {
    static Cache* c = new Cache();  // faces live for the run too
    return *c;
}
}  // namespace

const GlyphBitmap& GlyphCache::get(const Face& face, std::uint32_t glyph, int px) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto key = std::make_tuple(&face, glyph, px);
    auto it = c.glyphs.find(key);
    if (it != c.glyphs.end()) return *it->second;
    auto bm = std::make_unique<GlyphBitmap>();
    FT_Face f = face.sized(px);
    if (f && FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = f->glyph->bitmap;
        bm->width = int(b.width);
        bm->height = int(b.rows);
        bm->left = f->glyph->bitmap_left;
        bm->top = f->glyph->bitmap_top;
        bm->coverage.resize(std::size_t(bm->width) * std::size_t(bm->height));
        // Rows in FreeType's buffer may be padded: with width 5 and pitch 8, row 2 starts at byte
        // 16 there and at byte 10 in coverage.
        for (int y = 0; y < bm->height; ++y)
            for (int x = 0; x < bm->width; ++x)
                bm->coverage[std::size_t(y * bm->width + x)] = b.buffer[y * b.pitch + x];
    }
    auto& ref = *bm;
    c.glyphs.emplace(key, std::move(bm));
    return ref;
}

std::size_t GlyphCache::size() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.glyphs.size();
}

}  // namespace eng::text
