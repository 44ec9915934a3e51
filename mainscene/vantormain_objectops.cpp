// vantormain: the change mark and its 16 undo snapshots, clone, delete and library placement.
#include <cmath>
#include <cstdint>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "classroom/session/remote.h"
#include "storage/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/physics/convexhull.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/ui/selectable.h"
#include "python/ipython.h"

// Call it before the scene is altered: the snapshot holds the scene as it stands now, and undo
// goes back to exactly that. In player mode there is neither mark nor snapshot.
void vantormain::setchanged() {
    if (playermode) return;
    scenechanged = true;
    pushundo();
}

// Each entry is the whole project as bytes, newest at the back where popundo() takes it. Past
// maxundostacklen the oldest go from the front.
void vantormain::pushundo() {
    setvisible(undobutton, true);
    undos.push_back(projecttobytes());
    while (std::int32_t(undos.size()) > maxundostacklen) undos.erase(undos.begin());
}

// The snapshot is checked before the scene goes, so a bad one leaves the scene as it is. Undo empties the
// scene without the new-scene steps that close a session or clear the change mark: the restored scene
// still differs from the saved one.
void vantormain::popundo() {
    if (undos.empty()) {
        setvisible(undobutton, false);
        return;
    }
    // Refused during a remote or multi-user session. This comes before the pop, so the snapshot
    // stays in the list.
    if ((Remote && Remote->connected) || !multiuserclientsessionid.empty() || isremotesession > 0) return;
    eng::Bytes snap = std::move(undos.back());
    undos.pop_back();
    if (undos.empty()) setvisible(undobutton, false);
    // The check fills local lists, so a snapshot that does not read leaves customdevicesids and
    // mediasids untouched. That snapshot has already left the list, and the next undo tries the
    // one before it.
    std::vector<std::int32_t> ids, media;
    if (bytestoproject(snap, ids, media, true) != 0) {
        showmsg(MSG_LOADERR, 2, "");
        return;
    }
    if (editkit()) kit->clearSelection(false);
    clearscenedevices();
    // From here downloadpass() takes over in update(): it fetches the devices listed from position
    // 0, then builds the scene from loadbuffer. Until then the scene stays cleared.
    customdevicesids = std::move(ids);
    mediasids = std::move(media);
    customdevicesidspos = 0;
    loadbuffer = std::move(snap);
    pleaseloaddefered = 1;
}

// Raises the number at the end of a name, or adds 2 if there is none: "arm" gives "arm2", "arm9"
// gives "arm10". Leading zeros are lost: "arm007" gives "arm8".
std::string vantormain::nextindice(const std::string& name) {
    if (name.empty()) return "2";
    std::size_t k = name.size();
    while (k > 0 && name[k - 1] >= '0' && name[k - 1] <= '9') --k;
    if (k == name.size()) return name + "2";
    std::uint64_t v = 0;
    bool fits = true;
    for (std::size_t i = k; i < name.size() && fits; ++i) {
        v = v * 10 + std::uint64_t(name[i] - '0');
        // Stopping at the first value above 32 bits keeps v from overflowing. Such a number counts
        // as 0, so "x4294967296" gives "x1", while "x4294967295" still fits and wraps to "x0".
        fits = v <= 0xFFFFFFFFull;
    }
    std::uint32_t n = fits ? std::uint32_t(v) : 0u;
    ++n;  // wraps at 2^32
    return name.substr(0, k) + std::to_string(n);
}

void vantormain::cloneobject() {
    releaseios();
    pleaseduplicate = true;
}

namespace {

// The clone being named is passed as except, so the name it already carries does not count as
// taken.
bool nametaken(const std::string& name, const eng::Object* except) {
    for (eng::Object* o : vantormain::systems())
        if (o != except)
            if (auto* m = o->get<msystem>(); m && m->displayname == name) return true;
    return false;
}

}  // namespace

// A clone is a change like any other: it is marked and one snapshot before it lets undo remove it.
void vantormain::docloneobject() {
    if (!editkit() || selectedObjects.empty()) return;
    std::vector<eng::Object*> src;
    for (auto& r : selectedObjects)
        if (r.get()) src.push_back(r.get());
    // Dead references alone end here, before a snapshot is spent on a clone that cannot happen.
    if (src.empty()) return;
    if (!playermode) {
        scenechanged = true;
        pushundo();
    }
    // The kit duplicates exactly the device roots, so copy i belongs to source i.
    kit->setSelection(src, false);
    std::vector<eng::Object*> copies = kit->duplicateSelection();
    for (std::size_t i = 0; i < copies.size() && i < src.size(); ++i) {
        eng::Object* c = copies[i];
        eng::Object* s = src[i];
        // A null copy is skipped without shifting the index, so the later copies still match their
        // sources.
        if (!c) continue;
        auto* ci = c->get<interpretor>();
        auto* si = s->get<interpretor>();
        if (ci && si) ci->myiS = display::duplicate(si->myiS);
        auto* cp = c->get<ipython>();
        auto* sp = s->get<ipython>();
        if (cp && sp) cp->prog = sp->prog;
        auto* cm = c->get<msystem>();
        auto* sm = s->get<msystem>();
        if (cm && sm) {
            // With "arm2" as source and "arm3" already in the scene, the copy becomes "arm4".
            // Copies are named in turn, so each one sees the names given before it.
            std::string name = nextindice(sm->displayname);
            for (int guard = 0; nametaken(name, c) && guard < 100000; ++guard) name = nextindice(name);
            cm->displayname = name;
            cm->clone(*sm);
        }
    }
    std::vector<eng::Object*> live;
    for (eng::Object* c : copies)
        if (c) live.push_back(c);
    kit->setSelection(live, false);
    if (!live.empty())
        if (auto* sub = live.front()->get<msubsystem>()) sub->coldstart();
    selectedObjects.clear();
    for (eng::Object* c : live) selectedObjects.push_back(c->ref());
    OnSelectionChanged();
    showmsg(MSG_CLONEOK, 0.5, "");
}

// Only raises the request: step_deleteselected() does the work in update() and takes the undo
// snapshot itself, so none is taken here.
void vantormain::deleteobject() { pleasedeleteselectedobject = true; }

// Has to run before the item is in the scene, so that undo removes it; itemspawned() takes no
// snapshot of its own.
void vantormain::itembeforespawned(eng::Object&) { setchanged(); }

void vantormain::itemspawned(eng::Object& o) {
    auto* m = o.get<msystem>();
    if (!m) {
        // A device of the server's list: a placeholder until its download lands.
        if (!o.get<midevice>()) return;  // scenery: stays as placed
        if (!MIS || MIS->spawn(o) < 0) {
            object().world().destroy(&o);
            return;
        }
        // librarypawn() finds the placeholder through this reference, gives its device id and its
        // x and z to the downloaded device, then destroys it.
        pleasespawn = o.ref();
        showmsg(MSG_LOADING, 120, "Chargement du système");
        o.transform().setPosition({0, 0, 0});
        fitthis = o.ref();
        // A countdown in frames, which update() holds while a banner shows or a device download is
        // under way. By the time it ends, librarypawn() has pointed fitthis at the real device.
        pleasefittoview = 10;
        return;
    }
    m->displayname = uniquedisplayname(m->internalname, &o);
    if (globalrun) m->pleaserun = true;
    o.transform().setPosition({0, m->defaulthigh, 0});
    fitthis = o.ref();
    pleasefittoview = 10;
    selectedObjects = {o.ref()};
    if (editkit()) kit->setSelection({&o}, false);
    OnSelectionChanged();
}

void vantormain::onoverlibrary() {
    showlib = true;
    endoverlib = false;
}

void vantormain::onexitoverlibrary() { endoverlib = true; }

// A deleted cable is a change: marked, and one snapshot before it lets undo bring it back.
void vantormain::deletevlink() {
    // A cable still being drawn is dropped without a change mark or snapshot.
    if (vlinkdrawingphase == 1) {
        setvisible(pipeui, false);
        onvlinkui = 0;
        vlinkdrawingphase = 2;
        if (temppipe.get()) ::wire::removewire(temppipe.get());
        temppipe = nullptr;
        return;
    }
    // Checked before setchanged(), so a call with no valid cable selected adds no undo entry.
    if (selectedwire < 0 || selectedwire >= std::int32_t(::wire::thewires.size())) return;
    setchanged();
    // The highlight is addressed by index, so it is taken off while selectedwire still names this
    // cable.
    if (wire) wire->setropehighlight(selectedwire, 0);
    ::wire::removewire(::wire::thewires[std::size_t(selectedwire)].o.get());
    selectedwire = -1;
    overwire = -1;
    setvisible(pipeui, false);
    onvlinkui = 0;
}

void vantormain::setvlinkradius() {
    auto* slider = piperadiusslider.get() ? piperadiusslider->get<eng::ui::Slider>() : nullptr;
    if (!slider || !wire) return;
    const float r = slider->value();
    if (!std::isfinite(r)) return;
    if (vlinkdrawingphase == 1) {
        if (temppipe.get())
            if (std::int32_t i = ::wire::getindex(temppipe.get()); i >= 0) wire->setroperadius(i, r);
        defpipew = r;
        return;
    }
    if (selectedwire >= 0 && selectedwire < std::int32_t(::wire::thewires.size())) {
        // Marks the change without a snapshot: one for each radius set would soon push the older
        // undo steps out of the list.
        scenechanged = true;
        wire->setroperadius(selectedwire, r);
    }
}

// Works down the whole tree. A mesh whose hull cannot be built is kept, and the children are still
// visited.
void vantormain::toconvexhull(eng::Object& o) {
    if (auto* mf = o.get<eng::MeshFilter>(); mf && mf->sharedMesh()) {
        eng::ConvexHullResult hull;
        if (eng::convexHull(mf->sharedMesh()->vertices(), hull)) {
            // The hull goes into a new mesh, since other objects may share the old one. It has a
            // single submesh, whatever the source had.
            auto m = std::make_shared<eng::Mesh>();
            m->setName(mf->sharedMesh()->name());
            m->setVertices(hull.vertices);
            m->setSubMeshCount(1);
            m->setTriangles(std::vector<std::int32_t>(hull.triangles.begin(), hull.triangles.end()), 0);
            m->setNormals(hull.normals);
            mf->setSharedMesh(m);
        }
    }
    for (eng::Object* c : o.children()) toconvexhull(*c);
}
