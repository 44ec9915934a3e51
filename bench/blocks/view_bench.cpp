// Block view cost: laying out and painting a program of a few hundred blocks (stacks with nested values)
// into a 1280 x 800 surface, and one pointer frame of the editor over it (hover and landing search).
#include <benchmark/benchmark.h>

#include <string>

#include "blocks/blockcatalogue.h"
#include "blocks/blockdevice.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"

namespace {

_iSi make(std::uint32_t id) {
    _iSi b;
    std::int32_t j = zeravura::findpaletteblock(id);
    if (j >= 0) b = zeravura::iSis[std::size_t(j)];
    b.id = id;
    for (const _iSu& p : zeravura::parseblockname(b.name)) {
        b.values.push_back(p.initvalue);
        b.valuesblock.push_back(-1);
    }
    return b;
}

// stacks stacks of 10 wait blocks, each with a sum plugged into its slot.
void fill(_iS& s, int stacks) {
    for (int k = 0; k < stacks; ++k) {
        std::int32_t prev = -1;
        for (int i = 0; i < 10; ++i) {
            const std::int32_t n = std::int32_t(s._iSis.size());
            s._iSis.push_back(make(blockid::wait));
            s._iSis.push_back(make(blockid::add));
            s._iSis[std::size_t(n)].valuesblock[1] = n + 1;
            s._iSis[std::size_t(n + 1)].valueof = n;
            s._iSis[std::size_t(n + 1)].posvalueof = 1;
            if (prev < 0) {
                s._iSis[std::size_t(n)].x = 100 + 700 * (k % 4);
                s._iSis[std::size_t(n)].y = 100 + 1200 * (k / 4);
            } else {
                s._iSis[std::size_t(prev)].after = n;
                s._iSis[std::size_t(n)].before = prev;
                s._iSis[std::size_t(n)].beforearea = 1;
            }
            prev = n;
        }
    }
    iseditor::updatealldeeplevels(s._iSis);
}

struct rig {
    eng::World world;
    interpretor* vm;
    eng::draw2d::PaintSurface* surface;
    iseditor* ed;
    explicit rig(int stacks) {
        world.makeCurrent();
        eng::Log::setPrintLevel(eng::LogLevel::Error);
        eng::Object* dev = world.create("robot");
        dev->add<blockhost>();
        vm = dev->add<interpretor>();
        blockcatalogue::initblockandcats(dev);
        fill(vm->myiS, stacks);
        eng::Object* o = world.create("scratchdisplay");
        surface = o->add<eng::draw2d::PaintSurface>();
        surface->resize(1280, 800);
        auto* view = o->add<display>();
        ed = world.create("editor")->add<iseditor>();
        ed->viewsize = {1280, 800};
        world.frame(1.0 / 60);
        ed->open(vm);
        view->INTER = eng::Ref<interpretor>(vm);
        vantormain::openscratchtime = world.clock().tickMs() - 5000;
        zeravura::drawruncount = 100;
        paint();
    }
    void paint() {
        surface->invalidate();
        surface->paintIfInvalid();
    }
};

void BM_PaintProgram(benchmark::State& st) {
    rig r(int(st.range(0)));
    for (auto _ : st) r.paint();
    st.SetItemsProcessed(st.iterations() * std::int64_t(r.vm->myiS._iSis.size()));
}
BENCHMARK(BM_PaintProgram)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_PointerFrameWhileMoving(benchmark::State& st) {
    rig r(int(st.range(0)));
    iseditor::movingitem = 0;
    iseditor::pointer p;
    p.held = true;
    p.x = 600;
    p.y = 400;
    for (auto _ : st) {
        p.x = p.x > 1200 ? 600 : p.x + 1;
        r.ed->pointerpass(p);
    }
    iseditor::movingitem = -1;
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PointerFrameWhileMoving)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
