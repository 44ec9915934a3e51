/*
 * Builds and refreshes a device's floating console. make creates the hidden panel and has ensure
 * give it an interface; ensure can be called again on a panel, since an existing text field ends
 * it at once. While the console is shown, sync carries the device's text and position into that
 * interface.
 */
#include "core/miniconsole.h"

#include "core/msystem.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"

namespace miniconsole {

bool ensure(eng::Object& panel) {
    if (panel.getInChildren<eng::ui::InputField>(true)) return true;
    if (!panel.get<eng::ui::Canvas>()) panel.add<eng::ui::Canvas>();
    if (!panel.get<eng::ui::CanvasScaler>()) panel.add<eng::ui::CanvasScaler>();
    // The first child serves as the console area only if it has a RectTransform; otherwise a new
    // element is made and moved to the front.
    eng::Object* area = panel.childCount() > 0 ? panel.child(0) : nullptr;
    if (!area || !area->get<eng::ui::RectTransform>()) {
        area = eng::ui::makeElement(&panel, "console", {260, 60});
        if (panel.childCount() > 1) area->setSiblingIndex(0);
    }
    auto& art = eng::ui::rectOf(*area);
    // Anchors and pivot at the lower left corner make the anchored position the offset of the
    // area's own lower left corner, which sync relies on.
    art.setAnchors({0, 0}, {0, 0});
    art.setPivot({0, 0});
    auto* bg = area->get<eng::ui::Image>() ? area->get<eng::ui::Image>() : area->add<eng::ui::Image>();
    bg->color = {0.08f, 0.09f, 0.11f, 0.85f};
    auto* title = eng::ui::makeText(area, "title", "", {250, 18});
    title->color = {0.85f, 0.9f, 1, 1};
    title->setFontSize(12);
    eng::ui::rectOf(title->object()).setAnchors({0, 1}, {0, 1});
    eng::ui::rectOf(title->object()).setPivot({0, 1});
    eng::ui::rectOf(title->object()).setAnchoredPosition({5, -2});
    // In a new area 60 high, the field spans 2 to 42 from the bottom and the title 40 to 58.
    auto* field = eng::ui::makeInputField(area, "text", {250, 40});
    field->lineType = eng::ui::InputField::LineType::MultiLineNewline;
    eng::ui::rectOf(field->object()).setAnchors({0, 0}, {0, 0});
    eng::ui::rectOf(field->object()).setPivot({0, 0});
    eng::ui::rectOf(field->object()).setAnchoredPosition({5, 2});
    return true;
}

eng::Object& make(eng::Object& root) {
    eng::World& w = root.world();
    // Without a first child the panel could not stand at index 1.
    if (root.childCount() == 0) w.create("body", &root);
    eng::Object* panel = w.create("miniconsolepanel", &root);
    panel->setSiblingIndex(1);
    ensure(*panel);
    panel->setActive(false);
    return *panel;
}

void sync(msystem& m) {
    eng::Object* panel = m.miniconsole.get();
    if (!panel) return;
    auto* field = panel->getInChildren<eng::ui::InputField>(true);
    if (!field) return;
    // A device without console text adopts the field's; from then on printminiconsole accepts
    // output.
    if (!m.console) m.console = field->text();
    // Set only on a difference, and without raising the field's change event.
    if (field->text() != *m.console) field->setTextWithoutNotify(*m.console);
    // The console area is placed in screen pixels (y from the bottom) at the followed position.
    if (eng::Object* area = field->object().parent())
        if (auto* rt = area->get<eng::ui::RectTransform>()) rt->setAnchoredPosition({m.consoleposition.x, m.consoleposition.y});
}

}  // namespace miniconsole
