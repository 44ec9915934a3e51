/*
 * Packs glyph bitmaps into pages, left to right in shelves, and hands out their texture
 * coordinates. A bitmap is first looked up by address; a new one goes on the last page's current
 * shelf, else on a new shelf or a new page, and its slot is remembered. Pages and slots are one
 * state for the whole process and are never freed, so the raw page pointers in slots stay valid.
 */
#include "engine/ui/atlas.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/text/glyphcache.h"

namespace eng::ui {

namespace {
constexpr int kWhite = 4;  // the white block's side; texels are sampled at its centre
constexpr int kPad = 1;    // a blank texel between glyphs
}  // namespace

struct GlyphAtlas::Impl {
    // shelfY is the current shelf's first row, shelfH its tallest bitmap so far, x the next free
    // column.
    struct Page {
        std::shared_ptr<CoverageTexture> tex;
        int shelfY = 0, shelfH = 0, x = 0;
    };
    std::vector<Page> pages;
    std::unordered_map<const text::GlyphBitmap*, AtlasSlot> slots;

    Page& newPage() {
        Page p;
        p.tex = std::make_shared<CoverageTexture>(kPageSize, kPageSize);
        auto& px = p.tex->pixels();
        for (int y = 0; y < kWhite; ++y) std::memset(px.data() + std::size_t(y) * kPageSize, 255, kWhite);
        p.x = kWhite + kPad;
        p.shelfH = kWhite;
        pages.push_back(std::move(p));
        return pages.back();
    }
};

GlyphAtlas& GlyphAtlas::shared() {
    static GlyphAtlas* a = new GlyphAtlas();  // lives as long as the glyph bitmaps it indexes
    return *a;
}

GlyphAtlas::Impl& GlyphAtlas::impl() const {
    static Impl* i = new Impl();
    return *i;
}

// 4 x 0.5 / 1024 = 2/1024 on both axes: two texels from each edge of the block, so filtering there
// picks up no neighbour.
void GlyphAtlas::white(float& u, float& v) {
    u = float(kWhite) * 0.5f / float(kPageSize);
    v = u;
}

int GlyphAtlas::pageCount() const { return int(impl().pages.size()); }

std::shared_ptr<CoverageTexture> GlyphAtlas::firstPage() {
    auto& im = impl();
    if (im.pages.empty()) im.newPage();
    return im.pages.front().tex;
}

// Turns a slot's raw pointer back into an owning one; null when no page matches.
std::shared_ptr<CoverageTexture> GlyphAtlas::page(const CoverageTexture* p) const {
    for (auto& pg : impl().pages)
        if (pg.tex.get() == p) return pg.tex;
    return nullptr;
}

bool GlyphAtlas::place(const text::GlyphBitmap& bm, AtlasSlot& out) {
    auto& im = impl();
    // The address is the key, so a bitmap must stay in place while its slot is in use. A refused
    // bitmap is stored with a null page and fails here without repeating the checks.
    if (auto it = im.slots.find(&bm); it != im.slots.end()) {
        out = it->second;
        return out.page != nullptr;
    }
    AtlasSlot s;
    int w = bm.width, h = bm.height;
    if (w <= 0 || h <= 0 || w + kPad > kPageSize || h + kPad > kPageSize ||
        bm.coverage.size() < std::size_t(w) * std::size_t(h)) {
        im.slots[&bm] = s;
        return false;
    }
    if (im.pages.empty()) im.newPage();
    Impl::Page* pg = &im.pages.back();
    if (pg->x + w + kPad > kPageSize) {  // next shelf
        pg->shelfY += pg->shelfH + kPad;
        pg->shelfH = 0;
        pg->x = 0;
    }
    // Only the last page is filled, so a bitmap too tall for the rows left starts a new one.
    // newPage may move the vector's elements, hence pg is taken afresh.
    if (pg->shelfY + h + kPad > kPageSize) pg = &im.newPage();
    if (pg->x + w + kPad > kPageSize) {
        pg->shelfY += pg->shelfH + kPad;
        pg->shelfH = 0;
        pg->x = 0;
    }
    int x = pg->x, y = pg->shelfY;
    auto& px = pg->tex->pixels();
    for (int r = 0; r < h; ++r)
        std::memcpy(px.data() + std::size_t(y + r) * kPageSize + std::size_t(x),
                    bm.coverage.data() + std::size_t(r) * std::size_t(w), std::size_t(w));
    pg->tex->touch();
    pg->x += w + kPad;
    pg->shelfH = std::max(pg->shelfH, h);
    float k = 1.0f / float(kPageSize);
    s.page = pg->tex.get();
    s.u0 = float(x) * k;
    s.u1 = float(x + w) * k;
    s.v0 = float(y) * k;
    s.v1 = float(y + h) * k;
    im.slots[&bm] = s;
    out = s;
    return true;
}

}  // namespace eng::ui
