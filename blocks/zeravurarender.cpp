// Layout and drawing of a whole program: top blocks at their stored positions, chains below them, inner
// and else branches, blocks plugged into slots, run outlines and debug notes.
#include <algorithm>
#include <cmath>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"

namespace {

// Blocks drawn in the render in progress: a damaged program's link cycle or shared slot draws a block once.
std::vector<char>* drawn = nullptr;
std::int32_t depth = 0;
constexpr std::int32_t maxdepth = 400;  // nesting beyond this is not drawn (the stack must hold)

bool valid(std::int32_t n, const std::vector<_iSi>& l) { return n >= 0 && std::size_t(n) < l.size(); }

bool drawable(const _iSi& b) { return (b.dontdraw & 1) == 0 || b.preview; }

// Marks n as drawn; false when it already was in this render.
bool claim(std::int32_t n) {
    if (!drawn) return true;
    if (std::size_t(n) >= drawn->size()) drawn->resize(std::size_t(n) + 1, 0);
    if ((*drawn)[std::size_t(n)]) return false;
    (*drawn)[std::size_t(n)] = 1;
    return true;
}

std::int32_t clampi(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, -(std::int64_t(1) << 30), std::int64_t(1) << 30));
}

}  // namespace

void zeravura::beforedraw(float scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    globalscale = scale;
    ++BD;
    if (display::ge) {
        if (BD == 1) {
            initialmat = display::ge->transform();
            display::ge->scaleTransform(scale, scale);
        }
        display::ge->resetClip();
    }
    if (display::kitreplay)
        display::kitreplay->push_back([first = BD == 1, scale](eng::draw2d::Graphics& g) {
            if (first) g.scaleTransform(scale, scale);
            g.resetClip();
        });
}

std::int32_t zeravura::iS_render(std::int32_t calconly, _iS& s, std::int32_t x, std::int32_t y, std::uint32_t cx,
                                 std::uint32_t cy, float scale, std::vector<_iPi>& iPis, std::int32_t highlight,
                                 std::int32_t run, std::vector<_iVi>& piVis, std::uint32_t& maxx, std::uint32_t& maxy,
                                 std::uint32_t offsetx, std::uint32_t offsety) {
    if (drawruncount++ < 10) run = 0;  // the first renders after a reset show no run state
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    if (!calconly) {
        beforedraw(scale);
        display::setclip(x, y, cx, cy, scale);
    }
    iPis.clear();
    std::vector<char> seen(s._iSis.size(), 0);
    std::vector<char>* outer = drawn;
    drawn = &seen;
    const std::int32_t ox = std::int32_t(std::trunc(offsetx / scale)), oy = std::int32_t(std::trunc(offsety / scale));
    std::int32_t r = 0;
    for (std::size_t n = 0; n < s._iSis.size(); ++n) {
        const _iSi& b = s._iSis[n];
        if (b.before != -1 || b.valueof != -1 || !drawable(b)) continue;
        std::uint32_t gcx = 0, gcy = 0;
        if (iS_renderblock(0, 0, calconly, std::uint32_t(n), x, y, clampi(std::int64_t(x) + b.x - ox),
                           clampi(std::int64_t(y) + b.y - oy), std::int32_t(n), gcx, gcy, highlight, 0, 0, iPis,
                           s._iSis, run, piVis, std::uint32_t(ox), std::uint32_t(oy)))
            r = 1;
    }
    drawn = outer;
    if (r) s.edited();  // rebuilt value lists are a change of the program
    for (_iPi& p : iPis) {
        p.x -= x;
        p.y -= y;
    }
    maxx = maxy = 0;
    return r;
}

std::int32_t zeravura::iS_renderblock(std::int32_t dontdrawafters, std::int32_t palette, std::int32_t calconly,
                                      std::uint32_t curpos, std::int32_t xref, std::int32_t yref, std::int32_t x,
                                      std::int32_t y, std::int32_t i, std::uint32_t& getcx, std::uint32_t& getcy,
                                      std::int32_t highligth, std::int32_t drawshadow, std::int32_t lowcol,
                                      std::vector<_iPi>& piPis, std::vector<_iSi>& iSis, std::int32_t run,
                                      std::vector<_iVi>& piVis, std::uint32_t offsetx, std::uint32_t offsety) {
    (void)i;
    getcx = getcy = 0;
    if (curpos >= iSis.size() || depth >= maxdepth || !claim(std::int32_t(curpos))) return 0;
    ++depth;
    std::int32_t result = 0;
    std::vector<_iSu> parts;
    std::int32_t a2 = 0, a3 = 0;
    {
        const _iSi b = iSis[curpos];
        if (drawshadow && b.enclosedlevel == -1) {
            std::uint32_t scx, scy;
            std::vector<_iSu> sp;
            std::int32_t s2 = 0, s3 = 0;
            display::drawblock(palette, calconly, b.type, b.name, x + 10, y + 10, 0xC0404040u, 0xC0404040u,
                               0xC0808080u, 1, scx, scy, sp, curpos, iSis, s2, s3);
        }
        float weight = 1;
        if (run)
            weight = b.stat != 0 ? 10.f : 1.f;
        else
            weight = highligth == std::int32_t(curpos) ? 5.f : 1.f;
        std::uint32_t pen = b.pcolor, fillc = b.fcolor;
        if (b.preview)
            pen = fillc = 0xC0C0C0C0u;
        else if (lowcol)
            pen = getlowcol(pen), fillc = getlowcol(fillc);
        display::drawblock(palette, calconly, b.type, b.name, x, y, pen, fillc, b.textcolor, weight, getcx, getcy,
                           parts, curpos, iSis, a2, a3);
    }
    _iSi& b = iSis[curpos];
    // Window pixels: readers (a tutorial's window around blocks) compare them with the rest of the screen.
    const float sp = iseditor::palettescale;
    const displayplacement& at = display::onscreen;
    b.screenpos[0] = at.x + at.sx * sp * float(x);
    b.screenpos[1] = at.y + at.sy * sp * float(y);
    b.screenpos[2] = at.sx * sp * float(getcx);
    b.screenpos[3] = at.sy * sp * float(getcy);
    if (palette) b.x = x, b.y = y;
    if (run && INTER) {
        std::string note = INTER->is_getdebuginfo(iSis, piVis, std::int32_t(curpos));
        if (!note.empty()) {
            if (iSis[curpos].lastdebuginfos != note) iSis[curpos].lastdebuginfos = note;
            if (!calconly) display::displayinfos(clampi(std::int64_t(x) + getcx), y, note);
        }
    }
    {
        _iSi& c = iSis[curpos];
        c.cx = getcx;
        c.cy = getcy;
        // A label with more parts than the block has literals (a stored program, a changed definition) gets
        // the missing ones with their initial values; what the user wrote and what is plugged stay where
        // they are (the VM and the exports read a slot by its part index). Extra entries are left alone.
        // Layout, not an edit, but the program's lists change, so it counts for the VM through the caller.
        if (c.values.size() < parts.size() || c.valuesblock.size() < parts.size()) {
            for (std::size_t k = c.values.size(); k < parts.size(); ++k) c.values.push_back(parts[k].initvalue);
            c.valuesblock.resize(std::max(c.valuesblock.size(), parts.size()), -1);
            result = 1;
        }
        if (!c.preview) {
            _iPi hit;
            hit.index = curpos;
            hit.x = x;
            hit.y = y;
            hit.cx = std::int32_t(getcx);
            hit.cy = std::int32_t(getcy);
            hit.area2y = a2;
            hit.area3y = a3;
            hit.iSus = parts;
            piPis.push_back(std::move(hit));
        }
    }
    // Plugged value blocks, at the positions drawblock gave them.
    const std::vector<std::int32_t> slots = iSis[curpos].valuesblock;
    for (std::int32_t n : slots) {
        if (!valid(n, iSis) || std::uint32_t(n) == curpos || !drawable(iSis[std::size_t(n)])) continue;
        std::uint32_t ncx, ncy;
        if (iS_renderblock(0, palette, calconly, std::uint32_t(n), xref, yref, iSis[std::size_t(n)].x,
                           iSis[std::size_t(n)].y, n, ncx, ncy, highligth, 0, 0, piPis, iSis, run, piVis, offsetx,
                           offsety))
            result = 1;
        iSis[std::size_t(n)].x = clampi(std::int64_t(iSis[std::size_t(n)].x) + offsetx);
        iSis[std::size_t(n)].y = clampi(std::int64_t(iSis[std::size_t(n)].y) + offsety);
    }
    // The chain below.
    if (!dontdrawafters) {
        std::int64_t Y = y;
        std::uint32_t prevcy = getcy;
        std::vector<char> walked(iSis.size(), 0);
        walked[curpos] = 1;
        for (std::int32_t a = iSis[curpos].after; valid(a, iSis) && !walked[std::size_t(a)];
             a = iSis[std::size_t(a)].after) {
            walked[std::size_t(a)] = 1;
            Y += std::int64_t(prevcy) - 14;
            iSis[std::size_t(a)].x = clampi(std::int64_t(x) + offsetx - xref);
            iSis[std::size_t(a)].y = clampi(std::int64_t(offsety) + Y - yref);
            std::uint32_t acx = 0, acy = iSis[std::size_t(a)].cy;
            if (drawable(iSis[std::size_t(a)])) {
                if (iS_renderblock(1, palette, calconly, std::uint32_t(a), xref, yref, x, clampi(Y), a, acx, acy,
                                   highligth, drawshadow, lowcol, piPis, iSis, run, piVis, offsetx, offsety))
                    result = 1;
            }
            prevcy = acy;
            if (a == iseditor::movingitem && std::uint32_t(iseditor::movingitem) != curpos) break;
        }
    }
    // Inner and else branches.
    const std::int32_t after2 = iSis[curpos].after2, after3 = iSis[curpos].after3;
    for (int k = 0; k < 2; ++k) {
        const std::int32_t first = k == 0 ? after2 : after3;
        if (!valid(first, iSis) || !drawable(iSis[std::size_t(first)])) continue;
        const std::int32_t ax = k == 0 ? iSis[curpos].area2x : iSis[curpos].area3x;
        const std::int32_t ay = k == 0 ? iSis[curpos].area2y : iSis[curpos].area3y;
        iSis[std::size_t(first)].x = clampi(std::int64_t(offsetx) + ax + x - xref);
        iSis[std::size_t(first)].y = clampi(std::int64_t(offsety) + ay + y - yref);
        std::uint32_t fcx, fcy;
        if (iS_renderblock(0, palette, calconly, std::uint32_t(first), xref, yref, clampi(std::int64_t(x) + ax),
                           clampi(std::int64_t(y) + ay), first, fcx, fcy, highligth, drawshadow, lowcol, piPis, iSis,
                           run, piVis, offsetx, offsety))
            result = 1;
    }
    --depth;
    return result;
}
