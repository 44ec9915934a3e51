// vantormain: what a kit selection becomes (device roots), the docked I/O panel, the gizmo choice, the
// single highlighted object and the camera fit.
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormainmenustate.h"
#include "deviceeditor/kitadjust.h"
#include "mainscene/nav.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/gizmo.h"
#include "engine/render/renderers.h"

namespace {

// Walks a part up to the object carrying msystem; counts the steps taken.
eng::Object* deviceroot(eng::Object* o, bool& replaced) {
    while (o && !o->get<msystem>() && o->get<msubsystem>()) {
        o = o->parent();
        replaced = true;
    }
    return (o && o->get<msystem>()) ? o : nullptr;
}

// Rewrites the selection to device roots that pass keep; the first of two equal entries stays.
bool cleanwith(std::vector<eng::Ref<eng::Object>>& sel, const std::function<bool(eng::Object&)>& keep) {
    bool replaced = false;
    std::vector<eng::Ref<eng::Object>> out;
    for (auto& r : sel) {
        eng::Object* o = deviceroot(r.get(), replaced);
        if (!o || !keep(*o)) continue;
        bool dup = false;
        for (auto& q : out) dup = dup || q.get() == o;
        if (!dup) out.push_back(o->ref());
    }
    sel = std::move(out);
    return replaced;
}

}  // namespace

void vantormain::adjustkit(eng::kit::LibraryView& view) {
    if (!editkit()) return;
    // The main scene is built in the start menu's modes 0 and 1; the editor's own mode never applies here.
    const int mode = vantormainmenustate::mode == kitadjust::editormode ? 0 : vantormainmenustate::mode;
    kitadjust::install(*kit, view, mode, [] { return !vantormain::interactdisabled; });
}

void vantormain::cleanselection() {
    if (cleanwith(selectedObjects, [](eng::Object&) { return true; })) pleasereselect = true;
}

void vantormain::cleanselectionplayermode() {
    auto keep = [](eng::Object& o) {
        auto* m = o.get<msystem>();
        return m->playercanselect && m->ios.get();
    };
    if (cleanwith(selectedObjects, keep)) pleasereselect = true;
}

void vantormain::releaseios() {
    if (auto* o = savemsystem.get())
        if (auto* m = o->get<msystem>()) m->monitoredios = false;
    savemsystem = nullptr;
    eng::Object* panel = saveioschild.get();
    if (panel && saveiosparent.get()) panel->setParent(saveiosparent.get(), false);
    if (panel) panel->setActive(false);
    saveioschild = nullptr;
    saveiosparent = nullptr;
}

void vantormain::OnSelectionChanged() {
    editkit();
    if (playermode) {
        playerselectionchanged();
        return;
    }
    if (interactdisabled) return;
    lastselectedObjects = selectedObjects;
    if (kit) {
        selectedObjects.clear();
        for (eng::Object* o : kit->selection()) selectedObjects.push_back(o->ref());
    }
    cleanselection();
    releaseios();
    if (selectedObjects.empty()) {
        hidegizmos();
        setvisible(objectpanel, false);
        setvisible(objecttoolbox, false);
        return;
    }
    translate();
    setvisible(objectpanel, true);
    refreshpanelobject();
    if (selectedObjects.size() > 1) {
        setvisible(objecttoolbox, false);
        return;
    }
    eng::Object* o = selectedObjects.front().get();
    savemsystem = o->ref();
    auto* m = o->get<msystem>();
    eng::Object* tabbutton = objecttabsbuttons.size() > 3 ? objecttabsbuttons[3].get() : nullptr;
    if (m && m->ios.get()) {
        eng::Object* panel = m->ios.get();
        saveioschild = panel->ref();
        if (panel->parent()) saveiosparent = panel->parent()->ref();
        if (objecttabs.size() > 3 && objecttabs[3].get()) panel->setParent(objecttabs[3].get(), false);
        panel->setActive(true);
        panel->transform().setLocalPosition({0, 0, 0});
        if (tabbutton) tabbutton->setActive(true);
        m->monitoredios = true;
    } else if (tabbutton) {
        tabbutton->setActive(false);
    }
    setvisible(objecttoolbox, true);
    refreshobjecttoolbox();
}

namespace {

void enableonly(eng::kit::EditKit* kit, const std::string& id) {
    if (!kit) return;
    for (const char* g : {"move", "rotate", "scale", "universal", "boxscale", "extrude"})
        if (auto* z = kit->gizmo(g)) z->enabled = (g == id);
}

}  // namespace

void vantormain::showgizmo(const std::string& id, const std::string& sprite) {
    setvisible(ogselect, true);
    gselectsprite = sprite;
    activeGizmo = id;
    enableonly(editkit(), activeGizmo);
}

void vantormain::translate() { showgizmo("move", tg); }
void vantormain::rotate() { showgizmo("rotate", rg); }

// Scale and universal fall back to move for a selection that cannot be scaled.
void vantormain::scale() { canscaleselected() ? showgizmo("scale", sg) : translate(); }
void vantormain::universal() { canscaleselected() ? showgizmo("universal", ug) : translate(); }

void vantormain::hidegizmos() {
    activeGizmo.clear();
    enableonly(editkit(), "");
    setvisible(ogselect, false);
}

bool vantormain::canscaleselected() const {
    for (auto& r : selectedObjects) {
        auto* m = r.get() ? r.get()->get<msystem>() : nullptr;
        if (!m || !m->cansetscale) return false;
    }
    return true;
}

void vantormain::gizmoselect() {
    if (activeGizmo == "universal")
        translate();
    else if (activeGizmo == "move")
        rotate();
    else if (activeGizmo == "rotate")
        scale();
    else
        universal();
}

void vantormain::change() {
    if (selectedObjects.size() == 1) refreshobjecttoolbox();
}

// The end of a drag or snap records the new pose as initial; the snapshot taken first still carries the
// pose from before, so undo goes back to it.
void vantormain::endchange() {
    if (selectedObjects.size() == 1) refreshobjecttoolbox();
    if (object().world().autoSimulation()) return;
    for (auto& r : std::vector<eng::Ref<eng::Object>>(selectedObjects))
        if (auto* o = r.get())
            if (auto* m = o->get<msystem>()) {
                setchanged();
                m->saveinitial();
            }
}

void vantormain::endsnap() { endchange(); }

void vantormain::highlight(eng::Object* o, bool on) {
    unhighlight();
    if (!on || !o) return;
    if (auto* r = o->get<eng::Renderer>()) {
        r->setEnabled(true);
        hlo = o->ref();
    }
}

void vantormain::unhighlight() {
    if (auto* o = hlo.get())
        if (auto* r = o->get<eng::Renderer>()) r->setEnabled(false);
    hlo = nullptr;
}

void vantormain::fittoview() {
    editkit();
    if (!kit || !kit->focusCamera()) return;
    auto box = kit->selectionBounds();
    if (!box) return;
    // The mouse navigation on the same camera places it from its own target every frame: the framing is
    // made at once and becomes that target, or the navigation would put the camera straight back.
    eng::kit::FocusCamera* fc = kit->focusCamera();
    if (auto* n = fc->object().get<nav>()) {
        fc->focus(*box, false);
        n->retarget(box->center);
    } else {
        fc->focus(*box);
    }
}

// Left bracket: the kit's snap binding.
void vantormain::snapobject() {
    if (editkit()) kit->injectKey(91);
}


