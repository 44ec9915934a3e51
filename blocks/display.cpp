/*
 * Keeps the block view painted and supplies the deep copies of programs that its previews are
 * drawn on. Other code raises the shared counter pleaseinvalidate; update turns it into surface
 * invalidations, and the surface's paint event comes back through Paint_onPaint, which opens the
 * pass, calls draw and closes the pass even after a failure. draw lays out palette and program,
 * adds the block in hand, then settles the scroll ranges from what it measured. Because scrolling
 * is clamped after drawing, a corrected program offset asks for another pass. Editor state is read
 * from and written to the statics of iseditor.
 */
#include "blocks/display.h"

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"

#include <cmath>
#include <exception>
#include <optional>

_iS display::duplicate(const _iS& I) {
    // Records are values here, so copying the record copies every list; written out so the rule that a
    // copy shares nothing stays visible if a list ever becomes a shared handle.
    _iS r = I;
    r._iVis = std::vector<_iVi>(I._iVis.begin(), I._iVis.end());
    r._iSis.clear();
    r._iSis.reserve(I._iSis.size());
    // The lists inside each block are cloned one by one. Links between blocks are indexes into
    // _iSis, so they stay valid in the copy as long as the order of the blocks is kept.
    for (const _iSi& b : I._iSis) {
        _iSi c = b;
        c.values = clonelist(b.values);
        c.valuesblock = clonelist(b.valuesblock);
        c.pcvalues = clonelist(b.pcvalues);
        c.isnum = clonelist(b.isnum);
        c.pccvalues = clonelist(b.pccvalues);
        c.varindex = clonelist(b.varindex);
        r._iSis.push_back(std::move(c));
    }
    return r;
}

// Works off a stack of block indexes and marks whatever can be reached from pos through after,
// after2, after3 and valuesblock. It does not follow before or valueof, so blocks above pos stay
// unmarked.
void display::propagetepreview(_iS& iS, std::int32_t pos) {
    // Iterative, with a visited mark: a damaged program with a cycle of links must not recurse forever.
    std::vector<std::int32_t> todo{pos};
    std::vector<char> seen(iS._iSis.size(), 0);
    while (!todo.empty()) {
        std::int32_t p = todo.back();
        todo.pop_back();
        // Every index is checked here, when it is taken off the stack, so pushing needs no range
        // test and a block pushed twice is handled once. An out-of-range pos marks nothing.
        if (p < 0 || std::size_t(p) >= iS._iSis.size() || seen[std::size_t(p)]) continue;
        seen[std::size_t(p)] = 1;
        _iSi& b = iS._iSis[std::size_t(p)];
        b.preview = 1;
        // Pushed in reverse so the marking order stays after, after2, after3, then the plugged blocks.
        for (auto it = b.valuesblock.rbegin(); it != b.valuesblock.rend(); ++it)
            if (*it != -1) todo.push_back(*it);
        for (std::int32_t l : {b.after3, b.after2, b.after})
            if (l != -1) todo.push_back(l);
    }
}

void display::propagetepreview(std::int32_t pos) {
    if (zeravura::INTER) propagetepreview(zeravura::INTER->myiS, pos);
}

// --- The paint-surface component ---

#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"

// Without a PaintSurface on the same object the display stays inert: no hook is added, and
// initialized and current are left as they were.
void display::start() {
    surface_ = object().get<eng::draw2d::PaintSurface>();
    if (!surface_) return;
    // The handler captures this, so the hook must not outlive the display; onDestroy removes it
    // with the id kept here.
    paintid_ = surface_->paint.add([this](eng::draw2d::PaintEvent& e) { Paint_onPaint(e); });
    iS._iSis.clear();
    iS._iVis.clear();
    initialized = true;
    current = this;
}

void display::onDestroy() {
    if (surface_) surface_->paint.remove(paintid_);
    surface_ = nullptr;
    // Cleared only if it still points here, since a display started later may have taken over
    // current.
    if (current == this) current = nullptr;
}

// Uses up one request per frame: a counter of 3 gives three frames with an invalidate, then none
// until something raises it again. The counter is static, so all displays draw on the same one.
void display::update() {
    if (pleaseinvalidate <= 0 || !surface_) return;
    // During the editor's first second every frame repaints without using the counter up.
    if (eng::Clock::tickDiff(world().clock().tickMs(), vantormain::openscratchtime) > 1000) --pleaseinvalidate;
    surface_->invalidate();
}

// Frames one paint pass: ge and indraw are set before any drawing and reset after it. A
// std::exception from draw is logged and ends only the drawing of this pass.
void display::Paint_onPaint(eng::draw2d::PaintEvent& e) {
    // A paint event raised while a pass is running is dropped, as a nested pass would replace ge
    // and set it to null under the outer one.
    if (indraw) return;
    ge = &e.graphics;
    indraw = true;
    painttick = world().clock().tickMs();
    try {
        ge->setPixelOffsetMode(eng::draw2d::PixelOffsetMode::HighSpeed);
        ge->setInterpolationMode(eng::draw2d::InterpolationMode::Low);
        ge->clear(eng::draw2d::Color::fromArgb(100, 255, 255, 255));
        // Each direct call on ge is also recorded for kitreplay. The recorded function takes its
        // graphics as a parameter because ge is null once the pass is over.
        if (kitreplay)
            kitreplay->push_back([](eng::draw2d::Graphics& g) {
                g.setPixelOffsetMode(eng::draw2d::PixelOffsetMode::HighSpeed);
                g.setInterpolationMode(eng::draw2d::InterpolationMode::Low);
                g.clear(eng::draw2d::Color::fromArgb(100, 255, 255, 255));
            });
        if (!dontdrawview) draw(e);
    } catch (const std::exception& ex) {
        eng::Log::warning(std::string("block view: ") + ex.what());
    }
    // Outside the try block, so that a pass cut short by an exception does not leave its scale or
    // clip on the graphics, nor indraw set, which would block every later paint.
    ge->resetTransform();
    ge->resetClip();
    if (kitreplay)
        kitreplay->push_back([](eng::draw2d::Graphics& g) {
            g.resetTransform();
            g.resetClip();
        });
    indraw = false;
    zeravura::BD = 0;
    ge = nullptr;
}

namespace {

// Links the landing preview of the drag or move in progress into w (a copy of the live program); false when
// there is none. The live program never holds preview links: a failed pass cannot leave one behind.
bool linkpreview(_iS& w, bool dragging) {
    auto& l = w._iSis;
    auto valid = [&](std::int32_t n) { return n >= 0 && std::size_t(n) < l.size(); };
    auto link = [&](_iSi& b, std::int32_t area, std::int32_t n) {
        (area == 1 ? b.after : area == 2 ? b.after2 : b.after3) = n;
    };
    if (dragging) {
        const std::int32_t d = iseditor::dragingitem;
        if (d < 0 || std::size_t(d) >= zeravura::iSis.size()) return false;
        // A value slot wins over a place in a chain when both are set. Areas 1, 2 and 3 stand for
        // after, after2 and after3.
        const bool value = iseditor::possiblelandingvalueitem != -1;
        const bool stack = !value && iseditor::possiblelandingitem != -1 && iseditor::possiblelandingitemarea >= 1 &&
                           iseditor::possiblelandingitemarea <= 3;
        if (!value && !stack) return false;
        _iSi n = zeravura::iSis[std::size_t(d)];
        // The block comes from another list, zeravura::iSis, so its links would point at unrelated
        // blocks in w. They are cut, and the value slots keep their number but become empty.
        n.before = n.after = n.after2 = n.after3 = n.valueof = -1;
        n.valuesblock.assign(n.valuesblock.size(), -1);
        // The index the new block gets once appended: with 12 blocks in the copy, N is 12.
        // Elements are looked up by index again after push_back, because it may move the list and
        // break references.
        const std::int32_t N = std::int32_t(l.size());
        if (value) {
            const std::int32_t V = iseditor::possiblelandingvalueitem, k = iseditor::possiblelandingvaluepositem;
            if (!valid(V) || k < 0 || std::size_t(k) >= l[std::size_t(V)].valuesblock.size()) return false;
            n.valueof = V;
            n.posvalueof = k;
            n.valueoflevel = l[std::size_t(V)].valueoflevel + 1;
            l.push_back(n);
            l[std::size_t(V)].valuesblock[std::size_t(k)] = N;
        } else {
            const std::int32_t B = iseditor::possiblelandingbeforeitem, area = iseditor::possiblelandingitemarea;
            if (!valid(B)) return false;
            n.before = B;
            n.beforearea = area;
            l.push_back(n);
            link(l[std::size_t(B)], area, N);
        }
        display::propagetepreview(w, N);
        return true;
    }
    const std::int32_t M = iseditor::movingitem;
    if (!valid(M)) return false;
    if (iseditor::possiblelandingvalueprogitem != -1) {
        const std::int32_t V = iseditor::possiblelandingvalueprogitem, k = iseditor::possiblelandingvaluepositem;
        if (!valid(V) || V == M || k < 0 || std::size_t(k) >= l[std::size_t(V)].valuesblock.size()) return false;
        // A block being moved is already in the copy, so it keeps its index and is only relinked.
        // What hangs from it moves along and is marked too.
        display::propagetepreview(w, M);
        _iSi& m = l[std::size_t(M)];
        // The old slot is emptied before the new one is filled. If the block lands in the slot it
        // came from, the reverse order would wipe out the link just made.
        if (valid(m.valueof) && m.posvalueof >= 0 &&
            std::size_t(m.posvalueof) < l[std::size_t(m.valueof)].valuesblock.size())
            l[std::size_t(m.valueof)].valuesblock[std::size_t(m.posvalueof)] = -1;
        m.valueof = V;
        m.posvalueof = k;
        m.valueoflevel = l[std::size_t(V)].valueoflevel + 1;
        l[std::size_t(V)].valuesblock[std::size_t(k)] = M;
        return true;
    }
    const std::int32_t area = iseditor::possiblelandingitemarea, B = iseditor::possiblelandingbeforeitemprog;
    if (iseditor::possiblelandingitemprog == -1 || area < 1 || area > 3 || !valid(B) || B == M) return false;
    display::propagetepreview(w, M);
    _iSi& m = l[std::size_t(M)];
    // As with value slots, the old link is cut first, so landing again at the same place still
    // ends up linked.
    if (valid(m.before)) {
        _iSi& q = l[std::size_t(m.before)];
        (m.beforearea == 1 ? q.after : m.beforearea == 2 ? q.after2 : q.after3) = -1;
    }
    link(l[std::size_t(B)], area, M);
    l[std::size_t(M)].before = B;
    l[std::size_t(M)].beforearea = area;
    return true;
}

// Fits a scroll offset to its content and returns 1 if it had to change. With extent 1000, view
// 600 and offset 500, the offset becomes 400 and the result is 1. When the content fits, the
// offset goes to 0 and maxv keeps its earlier value.
std::int32_t scrollclamp(std::int32_t extent, std::int32_t view, std::int32_t& can, std::int32_t& maxv,
                         std::int32_t& offset) {
    const std::int32_t before = offset;
    if (view < extent) {
        can = 1;
        maxv = extent;
        if (extent < view + offset) offset = extent - view;
        if (offset < 0) offset = 0;
    } else {
        can = 0;
        offset = 0;
    }
    return offset != before ? 1 : 0;
}

}  // namespace

void display::iS_drawverticalscrollbar(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy, float scale,
                                       std::uint32_t maxcy, std::uint32_t offset) {
    if (maxcy == 0 || !(scale > 0)) return;
    // Length and position are the shares of the view: cy 600, maxcy 1200 and offset 300 give a
    // length of 300 at 150. The products are taken as double, so they cannot wrap in 32 bits.
    const double h = double(cy) * cy / maxcy, top = double(cy) * offset / maxcy;
    fill(toint((x + double(cx) - 20) / scale), toint((y + top) / scale), std::uint32_t(20 / scale),
         std::uint32_t(std::max(0.0, h / scale)), zeravura::K::SCROLLBARCOLOR);
}

void display::iS_drawhorizontalscrollbar(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy,
                                         float scale, std::uint32_t maxcx, std::uint32_t offset) {
    if (maxcx == 0 || !(scale > 0)) return;
    const double w = double(cx) * cx / maxcx, left = double(cx) * offset / maxcx;
    fill(toint((x + left) / scale), toint((y + double(cy) - 20) / scale), std::uint32_t(std::max(0.0, w / scale)),
         std::uint32_t(20 / scale), zeravura::K::SCROLLBARCOLOR);
}

// Draws one pass in a fixed order, later parts covering earlier ones: palette, program, block in
// hand, scroll thumbs. The scroll ranges come after the program because they need its measured
// extent.
void display::draw(eng::draw2d::PaintEvent& e) {
    // A display the editor never attached shows zeravura::INTER; an attached device that is gone, nothing.
    interpretor* vm = INTER.handle().generation == 0 ? zeravura::INTER.get() : INTER.get();
    if (!vm || !initialized) return;
    using ie = iseditor;
    const std::int32_t R = std::int32_t(e.clipRectangle.right()), Bt = std::int32_t(e.clipRectangle.bottom());
    screenrect = {std::int32_t(e.clipRectangle.x), std::int32_t(e.clipRectangle.y), std::int32_t(e.clipRectangle.width),
                  std::int32_t(e.clipRectangle.height)};
    // Both scales are used as divisors below, so a scale of zero or less is replaced by 1.
    const float sp = ie::palettescale > 0 ? ie::palettescale : 1, sg = ie::progscale > 0 ? ie::progscale : 1;
    // Two thirds of the right edge, rounded toward zero: 900 gives 600. This is before scaling; on
    // the surface the palette is sp * PW pixels wide.
    const std::int32_t PW = palw(R);
    std::uint32_t pal = 0;
    // Draws the palette, receives its height in pal for the scroll range further down, and
    // requests another pass when the renderer returns true.
    auto palette = [&] {
        if (zeravura::iS_renderpalette(0, ie::curcat, zeravura::iSis, 0, 0, std::uint32_t(PW),
                                       std::uint32_t(std::trunc(Bt / sp)), sp, ie::piPis, ie::curselectedpaletteitem,
                                       ie::iUis, vm->myiS, ie::forcepaletteupdate, pal, ie::offsetscrollpalettey))
            ++pleaseinvalidate;
        // The palette's clip ends with it: a block dragged out of the palette is drawn across both areas.
        if (ge) ge->resetClip();
        if (kitreplay) kitreplay->push_back([](eng::draw2d::Graphics& g) { g.resetClip(); });
    };
    // Leaves before the scroll code, so the ranges and offsets of the last full pass stay in
    // force.
    if (ie::drawonlypalette) {
        palette();
        ie::forcepaletteupdate = 0;
        return;
    }
    // A connected multiuser client in player mode takes the run state from vantormain instead of
    // its own program. A nonzero value leaves out palette, previews and the block in hand.
    const std::int32_t run = vantormain::playermode && vantormain::multiuserclientconnected >= 1
                                 ? std::int32_t(vantormain::playmodeisrun)
                                 : vm->myiS.runing;
    // With overpalette set, the palette is drawn after the program instead, and so on top of it.
    if (!ie::overpalette && !run && !wouldtakeasnapshot) palette();
    std::uint32_t mx = 0, my = 0;
    // Previews are drawn on a copy: the live program keeps no preview link whatever happens in the pass.
    std::optional<_iS> work;
    if (!run && (ie::dragingitem != -1 || ie::movingitem != -1)) {
        std::vector<_iPi> scratch;
        // Runs before duplicate, so the copy includes whatever this call writes into the live
        // program.
        zeravura::iS_render(1, vm->myiS, PW, 0, std::uint32_t(R - PW), std::uint32_t(Bt), sg, scratch,
                            ie::curselectedprogitem, run, vm->myiS._iVis, mx, my, std::uint32_t(ie::offsetscrollprogx),
                            std::uint32_t(ie::offsetscrollprogy));
        work = duplicate(vm->myiS);
        // With no usable landing place the copy is dropped, and the live program is drawn below.
        if (!linkpreview(*work, ie::dragingitem != -1)) work.reset();
    }
    __maxx = __maxy = 0;
    // The extent comes from the laid-out boxes (area model units, after scrolling) with the scroll added
    // back: the outline steps' own arguments are relative moves and say nothing of where a block ends.
    std::int64_t ex = 0, ey = 0;
    bool any = false;
    {
        std::vector<_iPi> scratch;
        _iS& shown = work ? *work : vm->myiS;
        // Boxes laid out from a preview copy go to a scratch list, so ie::iPisP never receives
        // indexes of a block that exists only in the copy.
        std::vector<_iPi>& boxes = work ? scratch : ie::iPisP;
        if (zeravura::iS_render(0, shown, PW, 0, std::uint32_t(R), std::uint32_t(Bt), sg, boxes,
                                ie::curselectedprogitem, run, vm->myiS._iVis, mx, my,
                                std::uint32_t(ie::offsetscrollprogx), std::uint32_t(ie::offsetscrollprogy)) &&
            !work)
            ++pleaseinvalidate;
        for (const _iPi& b : boxes) {
            const std::int64_t bx = std::int64_t(b.x) + b.cx, by = std::int64_t(b.y) + b.cy;
            // The first box sets the extent instead of competing with 0, so a program scrolled
            // wholly past the origin keeps its negative end until the scroll is added back.
            ex = any ? std::max(ex, bx) : bx;
            ey = any ? std::max(ey, by) : by;
            any = true;
        }
    }
    // The offset is in surface pixels and the extent in model units: an end at 700 with offset 300
    // and scale 1.5 gives 700 + 200 = 900. EX then adds 400 of free room, making 1300.
    __maxx = toint(double(ex) + std::trunc(ie::offsetscrollprogx / sg));
    __maxy = toint(double(ey) + std::trunc(ie::offsetscrollprogy / sg));
    EX = __maxx + 400;
    EY = __maxy + 400;
    if (ie::overpalette && !run) palette();
    if (!run) {
        std::vector<_iPi> scratch;
        std::vector<_iVi> vars;
        std::uint32_t gcx = 0, gcy = 0;
        const std::int32_t d = ie::dragingitem;
        // dragingitem indexes the palette's list zeravura::iSis, while movingitem below indexes
        // the open program.
        if (d >= 0 && std::size_t(d) < zeravura::iSis.size())
            zeravura::iS_renderblock(0, 0, 0, std::uint32_t(d), ie::dragx, ie::dragy, ie::dragx, ie::dragy, d, gcx,
                                     gcy, d, 1, 0, scratch, zeravura::iSis, 0, vars, 0, 0);
        const std::int32_t m = ie::movingitem;
        if (m >= 0 && std::size_t(m) < vm->myiS._iSis.size()) {
            // Drawn from a copy too: the walk writes positions into the blocks it draws.
            _iS moved = duplicate(vm->myiS);
            // The flag is cleared in the copy alone; the live block keeps its own.
            moved._iSis[std::size_t(m)].dontdraw = 0;
            zeravura::iS_renderblock(0, 0, 0, std::uint32_t(m), PW + ie::movex, ie::movey,
                                     PW + ie::movex - std::int32_t(std::trunc(ie::offsetscrollprogx / sg)),
                                     ie::movey - std::int32_t(std::trunc(ie::offsetscrollprogy / sg)), m, gcx, gcy, m, 1,
                                     0, scratch, moved._iSis, 0, vars, 0, 0);
        }
    }
    // While a block is being moved, the program's scroll ranges and offsets stay fixed, even
    // though EX and EY may change.
    if (ie::movingitem == -1) {
        pleaseinvalidate += scrollclamp(std::int32_t(std::trunc(sg * EY)), Bt, ie::canscrollprogy, ie::maxprogy,
                                        ie::offsetscrollprogy);
        pleaseinvalidate += scrollclamp(std::int32_t(std::trunc(sg * EX)), R - PW, ie::canscrollprogx, ie::maxprogx,
                                        ie::offsetscrollprogx);
        if (ie::canscrollprogy)
            iS_drawverticalscrollbar(PW, 0, std::uint32_t(R - PW), std::uint32_t(Bt), sg, std::uint32_t(ie::maxprogy),
                                     std::uint32_t(ie::offsetscrollprogy));
        if (ie::canscrollprogx)
            iS_drawhorizontalscrollbar(PW, 0, std::uint32_t(R - PW), std::uint32_t(Bt), sg,
                                       std::uint32_t(ie::maxprogx), std::uint32_t(ie::offsetscrollprogx));
    }
    // pal is still 0 if the palette was not drawn in this pass; the clamp then turns palette
    // scrolling off and sets its offset to 0.
    scrollclamp(std::int32_t(std::trunc(sp * pal)), Bt, ie::canscrollpalettey, ie::maxpalettey,
                ie::offsetscrollpalettey);
    if (ie::canscrollpalettey)
        iS_drawverticalscrollbar(0, 0, std::uint32_t(PW), std::uint32_t(Bt), sp, std::uint32_t(ie::maxpalettey),
                                 std::uint32_t(ie::offsetscrollpalettey));
    // Visible thumbs (the bars above only compute theirs): thin grey strips at the edges of each area that
    // scrolls, in surface pixels under the pass's scale.
    if (ge) {
        const float s0 = sp;  // the pass's first drawing scaled the graphics by sp
        ge->resetClip();
        if (kitreplay) kitreplay->push_back([](eng::draw2d::Graphics& g) { g.resetClip(); });
        auto thumb = [&](float x, float y, float w, float h) {
            if (!(w > 0) || !(h > 0)) return;
            // Dividing by s0 cancels the scale on the graphics: at scale 2, x 890 is passed as 445
            // and lands on pixel 890.
            const eng::draw2d::RectF r{x / s0, y / s0, w / s0, h / s0};
            ge->fillRectangle(eng::draw2d::SolidBrush{eng::draw2d::Color::fromArgb(90, 60, 60, 60)}, r);
            if (kitreplay)
                kitreplay->push_back([r](eng::draw2d::Graphics& g) {
                    g.fillRectangle(eng::draw2d::SolidBrush{eng::draw2d::Color::fromArgb(90, 60, 60, 60)}, r);
                });
            if (kitlog) kitlog->push_back("scrollthumb " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        };
        const float palpx = sp * float(PW), areaw = float(R) - palpx;
        // A view 600 high on content of 1500 with offset 300 gets a thumb 240 long at 120. Unlike
        // the other two, this thumb is also drawn while the program runs.
        if (ie::canscrollprogy && ie::maxprogy > 0)
            thumb(float(R) - 10, float(Bt) * float(ie::offsetscrollprogy) / float(ie::maxprogy), 8,
                  float(Bt) * float(Bt) / float(ie::maxprogy));
        if (ie::canscrollprogx && ie::maxprogx > 0 && !run)
            thumb(palpx + areaw * float(ie::offsetscrollprogx) / float(ie::maxprogx), float(Bt) - 10,
                  areaw * areaw / float(ie::maxprogx), 8);
        if (ie::canscrollpalettey && ie::maxpalettey > 0 && !run)
            thumb(palpx - 10, float(Bt) * float(ie::offsetscrollpalettey) / float(ie::maxpalettey), 8,
                  float(Bt) * float(Bt) / float(ie::maxpalettey));
    }
    // Reset only at the end, so a pass that throws leaves the request standing for the next one.
    ie::forcepaletteupdate = 0;
}
