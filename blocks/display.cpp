#include "blocks/display.h"

#include "blocks/interpretor.h"

#include <cmath>
#include <exception>

_iS display::duplicate(const _iS& I) {
    // Records are values here, so copying the record copies every list; written out so the rule that a
    // copy shares nothing stays visible if a list ever becomes a shared handle.
    _iS r = I;
    r._iVis = std::vector<_iVi>(I._iVis.begin(), I._iVis.end());
    r._iSis.clear();
    r._iSis.reserve(I._iSis.size());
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

void display::propagetepreview(_iS& iS, std::int32_t pos) {
    // Iterative, with a visited mark: a damaged program with a cycle of links must not recurse forever.
    std::vector<std::int32_t> todo{pos};
    std::vector<char> seen(iS._iSis.size(), 0);
    while (!todo.empty()) {
        std::int32_t p = todo.back();
        todo.pop_back();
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

void display::start() {
    surface_ = object().get<eng::draw2d::PaintSurface>();
    if (!surface_) return;
    paintid_ = surface_->paint.add([this](eng::draw2d::PaintEvent& e) { Paint_onPaint(e); });
    iS._iSis.clear();
    iS._iVis.clear();
    initialized = true;
}

void display::onDestroy() {
    if (surface_) surface_->paint.remove(paintid_);
    surface_ = nullptr;
}

void display::update() {
    if (pleaseinvalidate <= 0 || !surface_) return;
    // During the editor's first second every frame repaints without using the counter up.
    if (eng::Clock::tickDiff(world().clock().tickMs(), vantormain::openscratchtime) > 1000) --pleaseinvalidate;
    surface_->invalidate();
}

void display::Paint_onPaint(eng::draw2d::PaintEvent& e) {
    if (indraw) return;
    ge = &e.graphics;
    indraw = true;
    painttick = world().clock().tickMs();
    try {
        ge->setPixelOffsetMode(eng::draw2d::PixelOffsetMode::HighSpeed);
        ge->setInterpolationMode(eng::draw2d::InterpolationMode::Low);
        ge->clear(eng::draw2d::Color::fromArgb(100, 255, 255, 255));
        if (!dontdrawview) draw(e);
    } catch (const std::exception& ex) {
        eng::Log::warning(std::string("block view: ") + ex.what());
    }
    ge->resetTransform();
    ge->resetClip();
    indraw = false;
    zeravura::BD = 0;
    ge = nullptr;
}

void display::draw(eng::draw2d::PaintEvent& e) {
    interpretor* vm = zeravura::INTER;
    if (!vm || !initialized) return;
    const std::int32_t R = std::int32_t(e.clipRectangle.right()), Bt = std::int32_t(e.clipRectangle.bottom());
    const float sp = palettescale > 0 ? palettescale : 1, sg = progscale > 0 ? progscale : 1;
    zeravura::palettescale = sp;
    const std::int32_t run = vm->myiS.runing;
    std::uint32_t pal = 0;
    if (!run && !wouldtakeasnapshot)
        if (zeravura::iS_renderpalette(0, curcat, zeravura::iSis, 0, 0, std::uint32_t(palw(R)),
                                       std::uint32_t(std::trunc(Bt / sp)), sp, piPis, curselectedpaletteitem, iUis,
                                       vm->myiS, 0, pal, offsetscrollpalettey))
            ++pleaseinvalidate;
    __maxx = __maxy = 0;
    std::uint32_t mx, my;
    if (zeravura::iS_render(0, vm->myiS, palw(R), 0, std::uint32_t(R), std::uint32_t(Bt), sg, iPisP,
                            curselectedprogitem, run, vm->myiS._iVis, mx, my, std::uint32_t(offsetscrollprogx),
                            std::uint32_t(offsetscrollprogy)))
        ++pleaseinvalidate;
}
