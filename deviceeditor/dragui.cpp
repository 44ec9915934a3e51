// Shift-drag re-parenting in the parts tree: the drag state of the labels and the move the editor makes.
#include "deviceeditor/dragui.h"

#include <cstdio>

#include "components/subbasicbody.h"
#include "core/vantordeviceeditor.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/treeview.h"

namespace {

vantordeviceeditor* editor(eng::World& w) {
    for (auto* ed : w.allOfType<vantordeviceeditor>())
        if (ed->object().tag() == "maindeviceeditor") return ed;
    return nullptr;
}

std::int32_t tickof(eng::World& w) { return std::int32_t(w.clock().tickMs()); }

// While an element follows the pointer it must not hide the item under the pointer from the raycast.
void seethrough(eng::Object* o, bool on) {
    if (!o) return;
    for (auto* g : o->getAllInChildren<eng::ui::Graphic>(true)) g->raycastTarget = !on;
}

}  // namespace

std::int32_t dragui::getidfrommaintreeitempart(const eng::widgets::TreeView& tree, eng::Object* o) {
    if (!o || !o->parent()) return -1;
    for (const auto& it : tree.items())
        if (it.object == o->parent()) {
            try {
                std::size_t used = 0;
                const int v = std::stoi(it.id, &used);
                return used == it.id.size() ? v : -1;
            } catch (...) {
                return -1;
            }
        }
    return -1;
}

bool dragui::isnotachild(std::int32_t par, std::int32_t chi) {
    const auto& m = vantordeviceeditor::mdevices;
    bool r = chi == -1;
    // Bounded by the list's length: a damaged parent chain cannot loop forever.
    for (std::size_t steps = 0; !r && chi != par && steps <= m.size(); ++steps) {
        if (chi < 0 || std::size_t(chi) >= m.size()) return true;
        chi = m[std::size_t(chi)].parent;
        r = chi == -1;
    }
    return r;
}

std::uint32_t dragui::eventMask() const {
    using K = eng::ui::EventKind;
    // Press through the drag's start (the item's own press still selects it), and entering.
    return (1u << std::uint32_t(K::InitializePotentialDrag)) | (1u << std::uint32_t(K::Drag)) |
           (1u << std::uint32_t(K::PointerEnter));
}

void dragui::onEvent(eng::ui::EventKind k, eng::ui::PointerEventData& d) {
    using K = eng::ui::EventKind;
    if (k == K::InitializePotentialDrag) {
        delta = d.position;
        initialpos = object().transform().localPosition();
        dragging = &object();
        held = true;
        seethrough(&object(), true);
    } else if (k == K::PointerEnter) {
        if (!dragging) {
            lastenter = nullptr;
            startdrag(&object());
        } else if (dragging.get() != &object()) {
            lastenter = &object();
        }
    }
}

void dragui::update() {
    if (dragging.get() != &object()) return;
    auto& in = world().service<eng::Input>();
    if (held && !in.getMouseButton(0)) {
        release();
        return;
    }
    const eng::vec2 p = in.mousePosition();
    object().transform().setLocalPosition({initialpos.x + (p.x - delta.x), initialpos.y + (p.y - delta.y), 0});
}

void dragui::release() {
    held = false;
    seethrough(&object(), false);
    vantordeviceeditor* ed = editor(world());
    if (!ed) return;
    enddragtime = tickof(world());
    dragging = nullptr;
    draged = ed->DeviceTree ? getidfrommaintreeitempart(*ed->DeviceTree, &object()) : -1;
    if (eng::Object* e = lastenter.get()) {
        lastenter = nullptr;
        startdrag(e);
    }
}

void dragui::startdrag(eng::Object* e) {
    if (!e) return;
    auto& w = e->world();
    if (!w.service<eng::Input>().getKey(eng::key::LeftShift)) return;
    vantordeviceeditor* ed = editor(w);
    if (!ed || draged == -1) return;
    if (tickof(w) - enddragtime < 1000) {
        const std::int32_t target = ed->DeviceTree ? getidfrommaintreeitempart(*ed->DeviceTree, e) : -1;
        // The released label itself, under the pointer again once it takes the pointer back, is no target:
        // entering it would replace the item the drop was meant for.
        if (target == draged) return;
        pleasedragsrc = draged;
        pleasedragtarget = target;
    } else {
        draged = -1;
    }
}

void dragui::onDestroy() {
    if (dragging.get() == &object()) dragging = nullptr;
    if (lastenter.get() == &object()) lastenter = nullptr;
}

void dragui::frame(vantordeviceeditor& ed) {
    // Every item's label carries the drag handling (the tree makes new item objects on each refresh).
    if (ed.DeviceTree)
        for (const auto& it : ed.DeviceTree->items())
            if (it.object)
                if (eng::Object* label = it.object->findChild("Text"); label && !label->get<dragui>()) {
                    // The label takes the pointer itself, so presses and entries reach its drag handling.
                    if (auto* g = label->get<eng::ui::Graphic>()) g->raycastTarget = true;
                    label->add<dragui>();
                }
    if (pleasedragsrc == -1) return;
    const std::int32_t src = pleasedragsrc, dst = pleasedragtarget;
    pleasedragsrc = pleasedragtarget = -1;
    // The drop is taken: the refreshed tree's new items entered under the pointer must not drop it again
    // (each would rebuild the tree, every frame for a second, losing a press made meanwhile).
    draged = -1;
    if (dst == -1 || dst == src) return;
    auto& m = vantordeviceeditor::mdevices;
    const bool valid = src >= 0 && dst >= 0 && std::size_t(src) < m.size() && std::size_t(dst) < m.size();
    if (valid && m[std::size_t(src)].parent != dst && isnotachild(src, dst)) {
        eng::Object* s = m[std::size_t(src)].o.get();
        eng::Object* t = m[std::size_t(dst)].o.get();
        // The device's body stays where it is.
        if (s && t && !s->get<subbasicbody>()) {
            ed.setchanged();
            s->setParent(t, true);
            m[std::size_t(src)].parent = dst;
        }
    }
    ed.refreshtree();
}

void dragui::install(vantordeviceeditor& ed) {
    pleasedragsrc = pleasedragtarget = draged = -1;
    dragging = lastenter = nullptr;
    eng::Ref<vantordeviceeditor> self(&ed);
    ed.framesteps[6].push_back([self] {
        if (self) frame(*self.get());
    });
}

const eng::reflect::Type* dragui::reflectType() const {
    namespace r = eng::reflect;
    static const r::Type* t = [] {
        auto b = r::define<dragui>("dragui", r::Kind::Component);
        b.base<eng::Component>().component().field("delta", &dragui::delta).field("initialpos", &dragui::initialpos);
        return &b.type();
    }();
    return t;
}
