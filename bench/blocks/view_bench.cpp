// Block view cost at 1920 x 1080: a full paint pass over 200 and 400 blocks (stacks of wait blocks, each
// with a sum plugged into its slot), the same pass's kit calls replayed alone (what the drawing kit costs
// without the view's walk, measuring and layout), a drag frame with its grey preview linked into a copy,
// and one pointer frame of the editor (hover and landing search). Goals: pass <= 1.5 x its replay; 400
// blocks <= 2.2 x 200; a drag frame <= 2.5 x a plain pass.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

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

// stacks stacks of 10 wait blocks, each with a sum plugged into its slot (20 blocks a stack).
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
        surface->resize(1920, 1080);
        auto* view = o->add<display>();
        ed = world.create("editor")->add<iseditor>();
        ed->viewsize = {1920, 1080};
        world.frame(1.0 / 60);
        ed->open(vm);
        view->INTER = eng::Ref<interpretor>(vm);
        vantormain::openscratchtime = world.clock().tickMs() - 5000;
        zeravura::drawruncount = 100;
        paint();
    }
    // The surface's repaint: the view's pass, then the texture upload.
    void paint() {
        surface->invalidate();
        surface->paintIfInvalid();
    }
    // The view's pass alone, as the surface runs it.
    void pass() {
        eng::draw2d::Graphics g(surface->bitmap());
        eng::draw2d::PaintEvent e{g, {0, 0, float(surface->width()), float(surface->height())}};
        surface->paint.invoke(e);
    }
};

void BM_PaintPass(benchmark::State& st) {
    rig r(int(st.range(0)) / 20);
    for (auto _ : st) r.pass();
    st.SetItemsProcessed(st.iterations() * std::int64_t(r.vm->myiS._iSis.size()));
}
BENCHMARK(BM_PaintPass)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// The pass with the surface's texture upload (straight RGBA conversion and copy) after it.
void BM_SurfaceRepaint(benchmark::State& st) {
    rig r(int(st.range(0)) / 20);
    for (auto _ : st) r.paint();
}
BENCHMARK(BM_SurfaceRepaint)->Arg(200)->Unit(benchmark::kMillisecond);

// The kit calls of one pass, recorded, then replayed on the same surface: the pass's floor.
void BM_ReplayKitCalls(benchmark::State& st) {
    rig r(int(st.range(0)) / 20);
    std::vector<std::function<void(eng::draw2d::Graphics&)>> calls;
    display::kitreplay = &calls;
    r.pass();
    display::kitreplay = nullptr;
    eng::draw2d::Graphics g(r.surface->bitmap());
    for (auto _ : st)
        for (auto& c : calls) c(g);
    st.counters["calls"] = double(calls.size());
}
BENCHMARK(BM_ReplayKitCalls)->Arg(200)->Unit(benchmark::kMillisecond);

// A palette wait block dragged over the end of the first stack: the preview copy, linked and drawn grey,
// plus the dragged block and its shadow.
void BM_DragFramePreview(benchmark::State& st) {
    rig r(int(st.range(0)) / 20);
    std::int32_t pal = zeravura::findpaletteblock(blockid::wait);
    iseditor::dragingitem = pal;
    iseditor::possiblelandingvalueitem = -1;
    iseditor::possiblelandingitem = pal;
    iseditor::possiblelandingitemarea = 1;
    iseditor::possiblelandingbeforeitem = 18;  // the last wait of the first stack
    iseditor::dragx = 1500;
    iseditor::dragy = 900;
    for (auto _ : st) r.pass();
    iseditor::dragingitem = -1;
    iseditor::possiblelandingitem = -1;
}
BENCHMARK(BM_DragFramePreview)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PointerFrameWhileMoving(benchmark::State& st) {
    rig r(int(st.range(0)) / 20);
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
BENCHMARK(BM_PointerFrameWhileMoving)->Arg(320);

}  // namespace

BENCHMARK_MAIN();
