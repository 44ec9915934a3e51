// Row templates of the inspector: 0 vector or rotation (three inputs), 1 number, 2 toggle, 3 and 4 text,
// 6 colour (swatch; a body's row also loads the device thumbnail), 8 the block-interface button, 9
// drop-down (an imported geometry's row also loads the geometry); a schematic's toggle row loads the
// schematic. Every control carries a subprop with the vector component it edits.
#include "components/subbasicbody.h"
#include "deviceeditor/inspectorpanel.h"

#include "core/props.h"
#include "core/uiprop.h"
#include "core/vantordeviceeditor.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"

namespace {

using eng::Object;
namespace ui = eng::ui;

constexpr float rowwidth = 300, rowheight = 28, labelwidth = 104;

ui::RectTransform& place(Object& o, float x, float w, float h) {
    auto& rt = ui::rectOf(o);
    rt.setAnchors({0, 0.5f}, {0, 0.5f});
    rt.setPivot({0, 0.5f});
    rt.setSizeDelta({w, h});
    rt.setAnchoredPosition({x, 0});
    return rt;
}

// A row: an element of the row height with its uiprop and label.
uiprop* rowof(Object* parent, const std::string& name) {
    Object* row = ui::makeElement(parent, name, {rowwidth, rowheight});
    auto& rt = ui::rectOf(*row);
    rt.setAnchors({0, 1}, {1, 1});
    rt.setPivot({0.5f, 1});
    rt.setSizeDelta({0, rowheight});
    auto* u = row->add<uiprop>();
    u->title = ui::makeText(row, "title", "", {labelwidth, rowheight}, 12);
    place(u->title->object(), 4, labelwidth - 4, rowheight);
    return u;
}

ui::InputField* input(uiprop& u, float x, float w, std::int32_t id) {
    auto* f = ui::makeInputField(&u.object(), "IF" + std::to_string(u.IFs.size()), {w, rowheight - 4});
    place(f->object(), x, w, rowheight - 4);
    f->object().add<subprop>()->id = id;
    u.IFs.push_back(f);
    return f;
}

ui::Button* loaderbutton(uiprop& u, const std::string& name, const std::string& label, float x, float w) {
    auto* b = ui::makeButton(&u.object(), name, label, {w, rowheight - 4});
    place(b->object(), x, w, rowheight - 4);
    return b;
}

bool kindis(const props::prop& p, const char* name) { return p.type && p.type->name == name; }

Object* vectorrow(Object* parent, const props::prop&) {
    uiprop* u = rowof(parent, "vector");
    const float w = (rowwidth - labelwidth - 8) / 3;
    for (int k = 0; k < 3; ++k) input(*u, labelwidth + float(k) * (w + 2), w, k);
    return &u->object();
}

Object* numberrow(Object* parent, const props::prop&) {
    uiprop* u = rowof(parent, "number");
    input(*u, labelwidth, 100, 0);
    return &u->object();
}

Object* textrow(Object* parent, const props::prop&) {
    uiprop* u = rowof(parent, "text");
    input(*u, labelwidth, rowwidth - labelwidth - 4, 0);
    return &u->object();
}

Object* togglerow(Object* parent, const props::prop& p) {
    uiprop* u = rowof(parent, "toggle");
    auto* t = ui::makeToggle(&u->object(), "TG0", "", {rowheight - 4, rowheight - 4});
    place(t->object(), labelwidth, rowheight - 4, rowheight - 4);
    t->object().add<subprop>();
    u->TGs.push_back(t);
    if (kindis(p, "diagram")) {
        eng::Ref<uiprop> self(u);
        loaderbutton(*u, "loadschematic", language::gettranslation("Charger"), labelwidth + 40, 110)
            ->onClick.addListener([self] {
                if (self) self->onbutton4();
            });
    }
    return &u->object();
}

Object* colourrow(Object* parent, const props::prop& p) {
    uiprop* u = rowof(parent, "colour");
    auto* sw = ui::makeButton(&u->object(), "IM0", "", {60, rowheight - 6});
    place(sw->object(), labelwidth, 60, rowheight - 6);
    // The swatch is the button's face: its colour is the member's.
    auto* im = sw->object().get<ui::Image>();
    if (!im) im = sw->object().add<ui::Image>();
    if (Object* face = sw->object().findChild("Face"))
        if (auto* fi = face->get<ui::Image>()) im = fi;
    im->object().add<subprop>();
    u->IMs.push_back(im);
    eng::Ref<uiprop> self(u);
    sw->onClick.addListener([self] {
        if (self) self->getcolor();
    });
    if (kindis(p, "subbasicbody")) {
        eng::Object* b = &loaderbutton(*u, "loadvignette", language::gettranslation("Charger"), labelwidth + 66, 90)->object();
        eng::Ref<Object> button(b);
        b->get<ui::Button>()->onClick.addListener([self, button] {
            if (self) self->onbutton2(button.get());
        });
        // The loaded thumbnail is shown in the row's picture.
        auto* pic = ui::makeElement(&u->object(), "vignette", {rowheight - 4, rowheight - 4});
        place(*pic, labelwidth + 160, rowheight - 4, rowheight - 4);
        pic->add<ui::RawImage>();
    }
    return &u->object();
}

Object* buttonrow(Object* parent, const props::prop& p) {
    uiprop* u = rowof(parent, "button");
    // The label is the button itself.
    u->title->object().setActive(false);
    const std::string label = language::newlang == "fr" ? p.name_fr : p.name_en;
    auto* b = ui::makeButton(&u->object(), "interface", label, {rowwidth - 12, rowheight - 4});
    place(b->object(), 4, rowwidth - 12, rowheight - 4);
    eng::Ref<uiprop> self(u);
    b->onClick.addListener([self] {
        if (self) self->onbutton3();
    });
    return &u->object();
}

Object* dropdownrow(Object* parent, const props::prop& p) {
    uiprop* u = rowof(parent, "dropdown");
    auto* d = ui::makeDropdown(&u->object(), "DD0", {rowwidth - labelwidth - 4, rowheight - 4}, {});
    place(d->object(), labelwidth, rowwidth - labelwidth - 4, rowheight - 4);
    d->object().add<subprop>();
    u->DDs.push_back(d);
    if (kindis(p, "subgeometrycustom")) {
        // The geometry loader sits in its own row under the drop-down's.
        auto& rt = ui::rectOf(u->object());
        rt.setSizeDelta({0, rowheight * 2});
        place(d->object(), labelwidth, rowwidth - labelwidth - 4, rowheight - 4).setAnchoredPosition({labelwidth, rowheight / 2});
        eng::Ref<uiprop> self(u);
        auto* b = loaderbutton(*u, "loadgeometry", language::gettranslation("Charger"), labelwidth, 110);
        ui::rectOf(b->object()).setAnchoredPosition({labelwidth, -rowheight / 2});
        b->onClick.addListener([self] {
            if (self) self->onbutton();
        });
    }
    return &u->object();
}

Object* emptyrow(Object* parent, const props::prop&) { return &rowof(parent, "empty")->object(); }

Object* groupheader(Object* parent) {
    Object* g = ui::makeElement(parent, "group", {rowwidth, 26});
    auto& rt = ui::rectOf(*g);
    rt.setAnchors({0, 1}, {1, 1});
    rt.setPivot({0.5f, 1});
    rt.setSizeDelta({0, 26});
    g->add<ui::Image>()->color = {0.82f, 0.85f, 0.9f, 1};
    auto* ig = g->add<inspectorgroup>();
    // The arrow points right while the group is closed and down while it is open.
    ig->openclose = ui::makeButton(g, "openclose", "\xE2\x96\xB6", {22, 22});
    place(ig->openclose->object(), 2, 22, 22).setPivot({0.5f, 0.5f});
    ui::rectOf(ig->openclose->object()).setAnchoredPosition({13, 0});
    ig->title = ui::makeText(g, "title", "", {rowwidth - 30, 26}, 13);
    place(ig->title->object(), 28, rowwidth - 30, 26);
    return g;
}

}  // namespace

namespace inspectorpanel {

props& build(Object* canvasroot, vantordeviceeditor& ed) {
    // Below the parts tree and its hint, down to the part tools bar; the rows scroll.
    auto* sv = ui::makeScrollView(canvasroot, "inspect", {rowwidth + 16, 380});
    auto& rt = ui::rectOf(sv->object());
    rt.setAnchors({1, 0}, {1, 1});
    rt.setPivot({1, 1});
    rt.setSizeDelta({rowwidth + 16, -454});  // clear of the part tools bar at the bottom
    rt.setAnchoredPosition({-10, -394});
    auto* p = sv->object().add<props>();
    p->content = &sv->content->object();
    p->edittemplates = {vectorrow, numberrow, togglerow, textrow, textrow, emptyrow, colourrow, emptyrow, buttonrow,
                        dropdownrow};
    p->grouptemplate = groupheader;
    ed.inspect = &sv->object();
    eng::Ref<props> self(p);
    ed.inspectobject = [self](Object* o) {
        if (self) self->inspect({o});
    };
    ed.clearinspector = [self] {
        if (self) self->clearinspector();
    };
    // A body's thumbnail row shows the device's thumbnail, also once its loader's dialog has answered.
    ed.framesteps[3].push_back([self] {
        if (!self) return;
        for (auto& r : self->currentUIs)
            if (Object* pic = r ? r->findChild("vignette") : nullptr)
                if (auto* im = pic->get<ui::RawImage>(); im && im->texture != subbasicbody::vignette) {
                    im->texture = subbasicbody::vignette;
                }
    });
    return *p;
}

}  // namespace inspectorpanel
