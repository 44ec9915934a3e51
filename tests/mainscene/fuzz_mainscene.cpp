// The main scene's readers of outside bytes: the first byte picks one, the rest is its input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/colourbody.h"
#include "core/finishingline.h"
#include "storage/misystems.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"

// Feeds one input to one reader and then steps the world, so that neither the parsing nor the
// state it leaves may crash. The first byte chooses the reader: from 0xF0 up its low bits set the
// options of listanswer, and below that its remainder by 7 picks a case, so 0xEF (239) goes to
// decodeicon. An empty input returns at once because there is no such byte, while a single byte
// gives the reader an empty payload. Each call builds its own world.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const eng::Bytes bytes(data + 1, data + size);
    eng::World w;
    w.makeCurrent();
    std::int32_t pos = 0;
    // First bytes from 0xF0 pick the list readers (so the older seeds keep their readers).
    if (data[0] >= 0xF0) {
        auto* o = w.create("main");
        auto* vm = o->add<vantormain>();
        w.frame(0.02);
        // Bit 0 sets saving, bit 1 builds the panels and bit 2 becomes the second argument of
        // listanswer, so 0xF3 means saving with panels and false.
        vm->saving = data[0] & 1;
        if (data[0] & 2) {  // the drop-down panels
            eng::Object* canvas = &eng::ui::makeScreenCanvas(w, "Canvas").object();
            vm->ldd = vm->makefilepanel(canvas, true);
            vm->sdd = vm->makefilepanel(canvas, false);
            vm->loaddlgmode = vm->savedlgmode = 0;
        }
        vm->listanswer(text, data[0] & 4);
        w.frame(0.02);
        return 0;
    }
    switch (data[0] % 7) {
        case 0: {  // device list records and icons
            auto* o = w.create("lib");
            o->add<misystems>()->doload(text);
            break;
        }
        case 1: misystems::decodeicon(text); break;
        case 2: vantormain::decodeanswerbytes(text); break;
        case 3: vantormain::remoteslot(text); break;
        case 4: {
            auto* o = w.create("cube");
            o->add<msystem>();
            // The material is in place before cube is added and before externload can bring a
            // colour.
            o->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
            o->add<cube>()->externload(bytes, pos);
            break;
        }
        case 5: {
            auto* o = w.create("text");
            o->add<msystem>();
            o->add<text3d>()->externload(bytes, pos);
            break;
        }
        case 6: {
            auto* o = w.create("line");
            o->add<msystem>();
            auto* l = o->add<finishingline>();
            // The middle slot is empty on purpose, so the packet reader has to cope with a missing
            // card.
            l->cards = {w.create("a", o)->ref(), nullptr, w.create("b", o)->ref()};
            l->receivenetworkpacket(bytes);
            break;
        }
    }
    w.frame(0.02);
    return 0;
}
