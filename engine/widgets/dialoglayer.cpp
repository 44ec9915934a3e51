/*
 * Finds or makes the canvas that dialogs sit on, and lays a stretched, dimming cover over it for
 * each modal box.
 */
#include "engine/widgets/dialoglayer.h"

#include "engine/core/object.h"
#include "engine/ui/builders.h"

namespace eng::widgets {

using namespace eng::ui;

eng::Object& dialogLayer(World& w) {
    // A layer already being destroyed is skipped, or a new dialog would vanish with it.
    for (Object* r : w.roots())
        if (r->name() == "Dialog Layer" && !r->destroying() && r->get<Canvas>()) return *r;
    Canvas& c = makeScreenCanvas(w, "Dialog Layer");
    c.sortingOrder = dialogSortingOrder;
    return c.object();
}

eng::Object& openModal(World& w, const std::string& name) {
    Object& layer = dialogLayer(w);
    auto* cover = makePanel(&layer, name, {0, 0}, Color{0, 0, 0, 0.25f});
    stretch(cover->rectTransform());
    return cover->object();
}

}  // namespace eng::widgets
