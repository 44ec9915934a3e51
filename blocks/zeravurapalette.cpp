// The palette: category column, the current category's blocks with their buttons, the Variables category
// rebuilt from the program's variables, and the drop zones while a program block is moved.
#include <cmath>

#include "blocks/blocklang.h"
#include "blocks/display.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "engine/core/object.h"
#include "engine/ui/recttransform.h"
#include "core/tuto.h"

namespace {

// Both anchors get the same point, so the position is a plain offset from that point of the
// parent. A missing object or one without a RectTransform is left alone.
void placeicon(const eng::Ref<eng::Object>& o, glm::vec2 anchor, glm::vec2 at) {
    if (eng::Object* p = o.get())
        if (auto* r = p->get<eng::ui::RectTransform>()) {
            r->setAnchors(anchor, anchor);
            r->setAnchoredPosition(at);
        }
}

constexpr std::uint32_t limitcolor = zeravura::K::PALETTELIMITLINECOLOR;

// Positions count from 1, and only the last category can match: with 8 categories, only position
// 8. An empty list fails the size comparison first, so back() is not reached.
bool variablescategory(std::int32_t position) {
    return position >= 1 && std::size_t(position) == zeravura::_iScs.size() &&
           zeravura::_iScs.back().id == blockcat::variables;
}

}  // namespace

// Returns 1 when a block's value lists grew during layout or variable blocks were rebuilt, else 0.
// With calconly the lines, clip and buttons are not drawn, but iPis and piUis are still filled.
// Variable blocks are rebuilt after the layout loop, so new ones get their place in the next call.
std::int32_t zeravura::iS_renderpalette(std::int32_t calconly, std::int32_t cat, std::vector<_iSi>& iSis,
                                        std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy,
                                        float scale, std::vector<_iPi>& iPis, std::int32_t highlight,
                                        std::vector<_iUi>& piUis, _iS& piS, std::int32_t forceupdate,
                                        std::uint32_t& maxcy, std::int32_t offsetscrollpalettey) {
    // The negated test also catches NaN. The scroll offset is divided by scale further down, so
    // zero must not get through.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    // While a tutorial step is shown the palette stays empty; its zones keep what they held.
    if (tuto::tutostat == 1) return 0;
    std::int32_t result = 0;
    iPis.clear();
    beforedraw(scale);
    // Blocks wider than the column stop at its limit line: drawn after the program (the pointer over the
    // palette), they would cover it.
    if (!calconly) display::setclip(x, y, std::uint32_t(std::ceil((double(cx) + 1) * scale)),
                                    std::uint32_t(std::ceil(double(cy) * scale)), scale);
    // The names take the left third and the blocks the rest: cx 300 gives col 100 and w 200.
    const std::int32_t col = std::int32_t(cx / 3);
    // Bottom edge of the current category's row, rows being 80 high and cat counting from 1: with
    // y 0 and cat 3, r is 240 and the row spans 160 to 240.
    const std::int64_t r = std::int64_t(y) + 80 * std::int64_t(cat);
    if (!calconly) {
        display::line(x + std::int32_t(cx), y, x + std::int32_t(cx), y + std::int32_t(cy), limitcolor, 1);
        // The lines leave the current row open towards its blocks. The first category has nothing
        // above it to close off.
        if (cat > 1) {
            display::line(x, std::int32_t(r - 80), x + col, std::int32_t(r - 80), limitcolor, 1);
            display::line(x + col, std::int32_t(r - 80), x + col, y, limitcolor, 1);
        }
        if (80 * std::int64_t(cat) < std::int64_t(cy)) {
            display::line(x, std::int32_t(r), x + col, std::int32_t(r), limitcolor, 1);
            display::line(x + col, std::int32_t(r), x + col, y + std::int32_t(cy), limitcolor, 1);
        }
    }
    for (std::size_t k = 0; k < _iScs.size(); ++k) {
        _iSc& c = _iScs[k];
        std::int32_t rx, ry;
        std::uint32_t rcx, rcy, ccx, ccy;
        display::rendercatname(0, std::int32_t(std::int64_t(y) + 80 * std::int64_t(k)), c.name, c.color, rx, ry, rcx,
                               rcy, ccx, ccy, cat == std::int32_t(k) + 1);
        c.x = rx;
        c.y = ry;
        c.cx = rcx;
        c.cy = rcy;
    }
    // Cleared on each pass that gets here, so the flags reflect only the present position of the
    // moved block.
    onduplicate = ondelete = 0;

    if (iseditor::movingitem != -1) {
        // The palette becomes two drop zones: duplicate above the middle, delete below.
        const std::int32_t h = std::int32_t(cy / 2), d = y + h;
        // Right of the names only: cx 300 gives 100 to 300.
        palmidx1 = std::int32_t(cx / 3);
        palmidx2 = std::int32_t(cx / 3 + (2 * cx) / 3);
        palmidy11 = y;
        palmidy12 = d - 15;
        palmidy21 = d + 15;
        palmidy22 = d + h;
        // movex counts from the palette's right edge, so it is negative over the palette: x 0, cx
        // 300 and movex -150 give 150, inside 100 to 300.
        const std::int64_t tx = std::int64_t(x) + cx + iseditor::movex;
        const bool inx = palmidx1 <= tx && tx <= palmidx2;
        if (inx && palmidy11 <= iseditor::movey && iseditor::movey <= palmidy21) onduplicate = 1;
        if (inx && palmidy21 <= iseditor::movey && iseditor::movey <= palmidy22) ondelete = 1;
        // The icons: duplicate in the upper zone (down from the top), delete near the bottom.
        const float sp = iseditor::palettescale, mid = sp * float(palmidx1 + (palmidx2 - palmidx1) / 2);
        placeicon(iseditor::gduplicatescratchblock, {0, 1}, {mid, -sp * float(palmidy11 + (palmidy12 - palmidy11) / 2)});
        placeicon(iseditor::gdeletescratchblock, {0, 0}, {mid, 250 - sp * 100});
        // Leaves piUis and maxcy as the caller passed them, while iPis is already empty.
        return 0;
    }

    piUis.clear();
    const std::int32_t bx = x + col;
    const std::int32_t w = std::int32_t(cx) - col;
    // Scroll offset in layout units, negated so that scrolling down moves blocks up: 120 at scale
    // 2 gives -60.
    const std::int32_t o = std::int32_t(std::trunc(-double(offsetscrollpalettey) / scale));
    std::int64_t t = y;
    std::vector<_iVi> scratchvars;
    for (std::size_t i = 0; i < iSis.size(); ++i) {
        const bool shown = cat == -1 || iSis[i].cat == cat;
        std::uint32_t bcx = 0, bcy = 0;
        if (shown) {
            const std::int32_t px = bx + 10, py = std::int32_t(std::int64_t(o) + 10 + t);
            if (iS_renderblock(0, 1, calconly, std::uint32_t(i), px, py, px, py, std::int32_t(i), bcx, bcy, highlight,
                               0, iSis[i].dontdraw == 2, iPis, iSis, 0, scratchvars, 0, 0))
                result = 1;
            // A variable's reporter gets a button over the right tenth of the block column: w 200
            // puts it at bx + 180, 20 wide. It is recorded even when nothing is drawn.
            if (blockid::isvariable(iSis[i].id)) {
                _iUi b;
                b.id = std::int32_t(iSis[i].id - 0xFFFF000u);
                b.type = 1;
                b.x = bx + (9 * w) / 10;
                b.y = py;
                b.cx = std::uint32_t(w / 10);
                b.cy = 80;
                if (!calconly) display::drawbutton(b.x, b.y, b.cx, b.cy, "...");
                piUis.push_back(b);
            }
        }
        t += std::int64_t(bcy) + 10;
        // The cap keeps the sum within 32 bits when it is cast to a block position.
        t = std::min<std::int64_t>(t, 1 << 28);
    }
    // The scroll offset is not part of t, so scrolling does not change the reported height.
    maxcy = std::uint32_t(std::max<std::int64_t>(0, t));
    if (variablescategory(cat)) {
        _iUi b;
        b.id = std::int32_t(blockcat::variables);
        b.type = 1;
        b.x = bx + w / 4;
        b.y = o + 10;
        b.cx = std::uint32_t(w / 2);
        b.cy = 80;
        if (!calconly) display::drawbutton(b.x, b.y, b.cx, b.cy, "+");
        piUis.push_back(b);
    }

    // Variables category: one reporter per variable and a set-variable block naming them all.
    const std::int32_t nvars = std::int32_t(piS._iVis.size());
    // Only a change of category or of the variable count is noticed here. A rename keeps the
    // count, so it needs forceupdate.
    if (forceupdate || cat != lastcat || nvars != lastnvars) {
        lastnvars = nvars;
        const std::int32_t last = std::int32_t(_iScs.size());
        // Old variable blocks go whichever category is shown, so a rebuild cannot double them.
        // Erasing from the back keeps the indexes still to be visited valid.
        if (variablescategory(last))
            for (std::size_t i = iSis.size(); i-- > 0;)
                if (iSis[i].cat == last) iSis.erase(iSis.begin() + std::ptrdiff_t(i));
        lastcat = cat;
        if (variablescategory(cat)) {
            auto make = [&](std::uint32_t id, std::string name, std::int32_t type) {
                _iSi b = newblock();
                b.id = id;
                b.name = std::move(name);
                b.pcolor = 0x104080;
                b.fcolor = 0x1A8CFF;
                b.textcolor = gettextcolorfromfillcolor(b.fcolor);
                b.type = type;
                b.cat = cat;
                iSis.push_back(std::move(b));
            };
            // The id carries the variable's index: the third variable gets variable0 + 2. Loading
            // a program renumbers reporters by the same rule.
            for (std::int32_t n = 0; n < nvars; ++n)
                make(blockid::variable0 + std::uint32_t(n), piS._iVis[std::size_t(n)].name, bt::value);
            // The label needs a first name as its default, so without variables there is no set
            // block.
            if (nvars > 0) {
                std::string names;
                // The names become a ";" option list: x and y give {V[x;y]:x}.
                for (std::int32_t n = 0; n < nvars; ++n) names += (n ? ";" : "") + piS._iVis[std::size_t(n)].name;
                const std::string label = blocklang::tr("Mettre") + " {V[" + names + "]:" + piS._iVis[0].name +
                                          "} " + blocklang::tr("à") + " {V:0}";
                make(blockid::setvariable, label, bt::regular);
                bool changed = false;
                // Set blocks already in the program take the new list too, but edited() is called
                // only when a label really differed.
                for (_iSi& b : piS._iSis)
                    if (b.id == blockid::setvariable && b.name != label) b.name = label, changed = true;
                if (changed) piS.edited();
                result = 1;
            }
        }
    }
    return result;
}
