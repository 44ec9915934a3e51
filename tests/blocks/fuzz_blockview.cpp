// The block view and the editor's pointer pass on programs read from untrusted ZERAVURA text: layout,
// paint (palette included), hover, a move and a drop, a duplicate and a delete, levels and the program text
// must end (no hang on link cycles) and never read out of range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "blocks/blockcatalogue.h"
#include "blocks/blockdevice.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::World* world = [] {
        auto* w = new eng::World;
        w->makeCurrent();
        eng::Log::setPrintLevel(eng::LogLevel::Error);
        return w;
    }();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += hex[data[i] >> 4];
        text += hex[data[i] & 15];
    }
    eng::Object* dev = world->create("robot");
    dev->add<blockhost>();
    auto* vm = dev->add<interpretor>();
    if (zeravuratext::iS_load(dev, vm->myiS, text, 0) == 0 && !vm->myiS._iSis.empty()) {
        eng::Object* o = world->create("scratchdisplay");
        auto* surface = o->add<eng::draw2d::PaintSurface>();
        surface->resize(320, 240);
        auto* view = o->add<display>();
        auto* ed = world->create("editor")->add<iseditor>();
        ed->viewsize = {320, 240};
        world->frame(1.0 / 60);
        ed->open(vm);
        view->INTER = eng::Ref<interpretor>(vm);
        surface->invalidate();
        surface->paintIfInvalid();
        iseditor::pointer p;
        for (int f = 0; f < 6; ++f) {
            p.x = float((data[f % size] * 7) % 320);
            p.y = float((data[(f + 1) % size] * 3) % 240);
            p.down = f == 1;
            p.held = f >= 1 && f < 5;
            p.up = f == 5;
            ed->pointerpass(p);
            surface->invalidate();
            surface->paintIfInvalid();
        }
        // A duplicate and a delete of a block the bytes choose, as the drop targets make them.
        iseditor::movingitem = -1;
        for (int k = 0; k < 2 && !vm->myiS._iSis.empty(); ++k) {
            iseditor::movingitem = std::int32_t(data[(k + 2) % size] % vm->myiS._iSis.size());
            zeravura::onduplicate = k == 0;
            zeravura::ondelete = k == 1;
            ed->dropmoved();
        }
        zeravura::onduplicate = zeravura::ondelete = false;
        iseditor::movingitem = -1;
        iseditor::updatealldeeplevels(vm->myiS._iSis);
        surface->invalidate();
        surface->paintIfInvalid();
        (void)iseditor::topython(vm->myiS, 0, -1);
        o->destroy();
        ed->object().destroy();
    }
    dev->destroy();
    world->frame(1.0 / 60);
    return 0;
}
