// Undo of the device editor: a bounded stack of byte images of the top devices, taken before each recorded
// edit (at most one per 200 ms), the last one brought back by the undo button.
#include "components/subbasicbody.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "storage/lands.h"
#include "storage/landsdef.h"

namespace {

// A top device the stream can write: its landsdef or one of its part components lists the kinds to save
// (a part placed this very frame has not filled its list yet).
bool hassavelist(eng::Object& o) {
    if (auto* d = o.get<landsdef>(); d && !d->componentstobesaved.empty()) return true;
    for (auto* c : o.components()) {
        const eng::reflect::Type* t = c->reflectType();
        const eng::reflect::Member* m = t ? t->member("componentstobesaved") : nullptr;
        if (!m || !m->field) continue;
        std::vector<std::string> l;
        if (eng::reflect::convert(m->get(c), l) && !l.empty()) return true;
    }
    return false;
}

}  // namespace

void vantordeviceeditor::setchanged() {
    if (world().autoSimulation()) return;
    changed = true;
    pushundo();
}

void vantordeviceeditor::pushundo() {
    const std::int32_t now = tick();
    if (lastundotime != 0 && eng::Clock::tickDiff(now, lastundotime) < 200) return;
    lastundotime = now;
    auto tops = gettopdevices();
    for (std::size_t i = tops.size(); i-- > 0;)
        if (!hassavelist(*tops[i])) tops.erase(tops.begin() + std::ptrdiff_t(i));
    if (undobutton) undobutton->setActive(true);
    undos.push_back(lands::objectstobytes(tops));
    if (std::int32_t(undos.size()) > maxundostacklen) undos.erase(undos.begin());
}

void vantordeviceeditor::popundo() {
    // The scene is cleared keeping the stack; the device icon stays, it is not part of the snapshot.
    for (eng::Object* o : gettopdevices()) world().destroy(o);
    mdevices.clear();
    refreshtree();
    if (kit) kit->clearSelection();
    changed = false;
    if (!undos.empty()) {
        std::vector<std::string> log;
        auto objs = lands::bytestoobjects(world(), undos.back(), false, &log);
        if (objs.empty() && !undos.back().empty() && !log.empty()) eng::Log::error("error popundo while unpacking object");
        for (eng::Object* o : objs) {
            if (!o->get<msubsystem>()) continue;
            std::int32_t parent = o->parent() ? indexof(o->parent()) : -1;
            addtomlist(o, parent);
            if (kit) kit->registerObject(*o);
        }
        undos.pop_back();
    }
    if (undos.empty() && undobutton) undobutton->setActive(false);
    refreshtree();
    if (kit) kit->clearSelection();
}
