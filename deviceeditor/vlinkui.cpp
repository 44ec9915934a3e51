// vlinkui: cable colour panel.
#include "deviceeditor/vlinkui.h"

#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/widgets/colorpicker.h"

namespace {

// Recolours the selected cable, or the default cable colour when none is selected, through a
// colour picker. setcolor saves the starting colour and opens the picker, whose callbacks all go
// through apply; the two that end it also call close. onvlinkui is a count shared by the pointer
// and the open picker, so each increment needs its matching decrement.
eng::Color tocolor(eng::Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

bool selected() {
    return vantormain::selectedwire >= 0 && std::size_t(vantormain::selectedwire) < wire::thewires.size();
}

}  // namespace

void vlinkui::Enter() { vantormain::onvlinkui += 1; }
void vlinkui::Exit() { vantormain::onvlinkui -= 1; }

void vlinkui::setcolor() {
    vantormain::lastvsource = true;
    vantormain::onvlinkui += 1;
    eng::Color c = selected() ? wire::thewires[std::size_t(vantormain::selectedwire)].col : vantormain::defpipecolor;
    saveColor = wire::tocolor32(c);
    vantormain::pleasedisableinteract = true;
    // The callbacks run later, when the panel may be gone, so they hold a Ref and test it instead
    // of using this.
    eng::Ref<vlinkui> self(this);
    eng::widgets::ColorPicker::open(
        world(), saveColor, true, false,
        [self](eng::Color32 col) {
            if (self) self->OnColorChange(col);
        },
        [self](eng::Color32 col) {
            if (self) self->OnColorChanged(col);
        },
        [self] {
            if (self) self->OnColorCancel();
        });
}

void vlinkui::apply(eng::Color c, bool toswatch) {
    if (selected()) {
        if (wire* w = wires.get()) w->setropecolor(vantormain::selectedwire, c);
        if (toswatch)
            if (eng::Object* img = swatch.get())
                if (auto* g = img->get<eng::ui::Image>()) g->color = c;
    } else {
        vantormain::defpipecolor = c;
    }
}

void vlinkui::close() {
    // Takes back the increment made in setcolor, not the one from Enter.
    vantormain::onvlinkui -= 1;
    vantormain::pleaseenableinteract = true;
}

void vlinkui::OnColorChange(eng::Color32 col) { apply(tocolor(col), false); }

void vlinkui::OnColorChanged(eng::Color32 col) {
    apply(tocolor(col), true);
    close();
}

void vlinkui::OnColorCancel() {
    apply(tocolor(saveColor), true);
    close();
}
