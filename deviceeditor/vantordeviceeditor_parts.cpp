// Parts of the edited device: a placed part goes under the selected part, the flat list of parts (depth
// first, each with its parent's index), the selection between the kit and the tree.
#include "components/subbasicbody.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"

std::int32_t vantordeviceeditor::indexof(const eng::Object* o) {
    if (!o) return -1;
    for (std::size_t i = 0; i < mdevices.size(); ++i)
        if (mdevices[i].o.get() == o) return std::int32_t(i);
    return -1;
}

void vantordeviceeditor::itemspawned(eng::kit::LibraryItem& item, eng::Object& obj) {
    // A rebuild still pending would leave the list empty: the new part would become a top device.
    if (pleasecreatedevicelist > 0) createdeviceslist();
    setchanged();
    std::int32_t parent = -1;
    for (eng::Object* s : selectedObjects) {
        parent = indexof(s);
        if (parent >= 0) break;
    }
    if (parent >= 0) obj.setParent(mdevices[std::size_t(parent)].o.get(), true);
    initspawned = &obj;
    initspawnedcount = 2;
    if (auto* md = obj.get<midevice>()) md->devicename = language::newlang == "fr" ? "Nouveau système" : "New system";
    mdevices.push_back({parent, &obj});
    if (kit) kit->registerObject(obj);
    refreshtree();
    obj.transform().setLocalPosition({0, 0, 0});
    if (kit && activeGizmo != "move")
        if (auto* mv = kit->gizmo("move"); mv && mv->enabled) mv->enabled = false;
    if (trace) {
        auto* ms = obj.get<msubsystem>();
        trace("placed " + (ms ? ms->internalname : item.name) + " parent " + std::to_string(parent));
    }
}

void vantordeviceeditor::addtomlist(eng::Object* o, std::int32_t p) {
    mdevices.push_back({p, o});
    const std::int32_t n = std::int32_t(mdevices.size());
    for (eng::Object* c : o->children())
        if (c->get<msubsystem>() && !c->destroying()) addtomlist(c, n - 1);
}

void vantordeviceeditor::createdeviceslist() {
    mdevices.clear();
    for (eng::Object* o : world().roots())
        if (!o->destroying() && o->get<msubsystem>() && !o->parent() && !(kit && kit->libraries().isTemplate(*o)))
            addtomlist(o, -1);
}

std::vector<eng::Object*> vantordeviceeditor::gettopdevices() {
    std::vector<eng::Object*> out;
    auto roots = world().roots();
    for (std::size_t i = roots.size(); i-- > 0;) {
        eng::Object* o = roots[i];
        if (o->destroying() || !o->get<msubsystem>() || o->parent() || o->tag() == "forzerialization") continue;
        if (kit && kit->libraries().isTemplate(*o)) continue;
        out.push_back(o);
    }
    return out;
}

void vantordeviceeditor::deletethisobject(eng::Object* o) {
    setchanged();
    const std::int32_t i = indexof(o);
    if (i >= 0) mdevices.erase(mdevices.begin() + i);
    world().destroy(o);
    // The entries after it and its subtree no longer match: the list is made again.
    createdeviceslist();
    refreshtree();
}

void vantordeviceeditor::deleteitem() {
    if (!kit) return;
    auto sel = kit->selection();
    if (sel.size() != 1) return;
    eng::Object* o = sel[0];
    selectedObjects = sel;
    // Recorded, so that Quit warns and an undo brings the part back.
    setchanged();
    if (o->get<midevice>()) subbasicbody::vignette = nullptr;
    const std::int32_t i = indexof(o);
    if (i >= 0) mdevices.erase(mdevices.begin() + i);
    world().destroy(o);
    mdevices.clear();
    pleasecreatedevicelist = 10;
    refreshtree();
    kit->clearSelection();
}

void vantordeviceeditor::OnSelectionChanged() {
    if (!kit) return;
    selectedObjects = kit->selection();
    if (selectedObjects.size() == 1) {
        SelectInTree(selectedObjects[0]);
        pleaseinspectoneobject = selectedObjects[0];
        pleaseinspectoneobjectcount = 2;
        universal();
    } else {
        if (DeviceTree) DeviceTree->unselectAll();
        refreshtree();
        if (clearinspector) clearinspector();
        hidegizmos();
    }
}
