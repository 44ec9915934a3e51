// The parts tree: one series per part with children ("Main" for the top devices), items in list order.
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "engine/kit/editkit.h"
#include "engine/widgets/treeview.h"

// Builds the parts tree from mdevices and passes selections between the tree and the editor. An
// item's id is the part's index in mdevices written as text, which SelectInTree produces and
// FromTreeSelect parses back; a series id is the parent's index. Because ids are positions,
// refreshtree has to run again whenever the list changes.
void vantordeviceeditor::addserie(std::int32_t p) {
    eng::widgets::TreeView::Series s;
    s.id = p < 0 ? "Main" : std::to_string(p);
    for (std::size_t i = 0; i < mdevices.size(); ++i) {
        if (mdevices[i].parent != p) continue;
        eng::Object* o = mdevices[i].o.get();
        eng::widgets::TreeView::Item it;
        it.id = std::to_string(i);
        std::string name;
        if (o)
            if (auto* ms = o->get<msubsystem>()) name = ms->internalname;
        // The label counts from one and the id from zero, so item "0" reads "#1".
        name += "  #" + std::to_string(i + 1) + " ";
        if (o)
            if (auto* sd = o->get<misubdevice>()) name += vantormain::tolanguagespecific2(sd->subdevicename);
        it.name = name;
        s.items.push_back(it);
    }
    if (!s.items.empty()) DeviceTree->series.push_back(std::move(s));
}

void vantordeviceeditor::refreshtree() {
    if (!DeviceTree) return;
    DeviceTree->series.clear();
    if (mdevices.empty()) {
        DeviceTree->series.push_back({"Main", {}});
    } else {
        // The cast keeps the comparison signed: against an unsigned size, -1 would turn into a
        // huge number and the loop would not run.
        for (std::int32_t p = -1; p < std::int32_t(mdevices.size()); ++p) addserie(p);
    }
    DeviceTree->refresh();
}

void vantordeviceeditor::SelectInTree(eng::Object* o) {
    if (!DeviceTree) return;
    DeviceTree->unselectAll();
    const std::int32_t i = indexof(o);
    if (i >= 0) DeviceTree->selectById(std::to_string(i));
    DeviceTree->refresh();
}

void vantordeviceeditor::FromTreeSelect(const std::string& id) {
    if (!DeviceTree) return;
    std::int32_t i = -1;
    try {
        i = std::stoi(id);
    } catch (...) {
        i = -1;
    }
    // Text that is not a number arrives here as -1.
    if (i < 0 || i >= std::int32_t(mdevices.size()) || !mdevices[std::size_t(i)].o) return;
    // The kit's selection without a history record; the tree keeps the item it was clicked on.
    if (inspectobject) inspectobject(mdevices[std::size_t(i)].o.get());
    if (kit) kit->setSelection({mdevices[std::size_t(i)].o.get()}, false);
}
