// vantormain: the editing side's operations that the main loop calls. Here each does only what the loop
// relies on (the mode flags, the selection list, the change mark and its undo snapshot, the library
// placement); the editors, menus, toolbox and player views complete them.
#include "core/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "localisation/language.h"

void vantormain::setplayermode() { playermode = true; }
void vantormain::seteditmode() { playermode = false; }
void vantormain::startplayer() { setplayermode(); }

void vantormain::OnSelectionChanged() {
    // Only live device roots stay selected.
    std::vector<eng::Ref<eng::Object>> roots;
    for (auto& r : selectedObjects)
        if (auto* o = r.get()) {
            eng::Object* root = o->root();
            bool dup = false;
            for (auto& q : roots) dup = dup || q.get() == root;
            if (!dup) roots.push_back(root->ref());
        }
    if (!roots.empty()) lastselectedObjects = roots;
    selectedObjects = roots;
}

void vantormain::itembeforespawned(eng::Object&) {}

void vantormain::itemspawned(eng::Object& o) {
    auto* m = o.get<msystem>();
    if (!m && o.get<midevice>()) {
        // A device of the user's library: a placeholder until its download lands.
        pleasespawn = o.ref();
        showmsg(MSG_LOADING, 120, "Chargement du système");
        if (!MIS || MIS->spawn(o) < 0) {
            object().world().destroy(&o);
            pleasespawn = nullptr;
            showmsg(MSG_LOADERR, 2, "");
        }
        return;
    }
    if (m) {
        m->displayname = uniquedisplayname(m->internalname, &o);
        if (globalrun) m->pleaserun = true;
    }
    setchanged();
    fitthis = o.ref();
    selectedObjects = {o.ref()};
    OnSelectionChanged();
}

void vantormain::setchanged() {
    scenechanged = true;
    undos.push_back(projecttobytes());
    while (std::int32_t(undos.size()) > maxundostacklen) undos.erase(undos.begin());
}

void vantormain::docloneobject() {}
void vantormain::refreshpanelobject() {}
void vantormain::refreshobjecttoolbox() {}
void vantormain::showextra() {}
void vantormain::hideextra() {}
void vantormain::exitscratch() { inscratchedit = false; }
void vantormain::exitpython() { inpythonedit = false; }
void vantormain::openscratch() {}
void vantormain::openpython() {}
void vantormain::playerscratchmode() {}
void vantormain::mouseover3drender() {}
void vantormain::mousenotover3drender() {}
void vantormain::hidegizmos() {}
void vantormain::fittoview() {}
void vantormain::highlight(eng::Object*, bool) {}
std::optional<eng::Bytes> vantormain::getpreview() { return std::nullopt; }
void vantormain::endsnap() {}
void vantormain::endchange() { setchanged(); }
void vantormain::change() {}
void vantormain::_dosendreal() { eng::Log::info("sending a block program to a robot is not available here"); }
void vantormain::_dosendrealpython() { eng::Log::info("sending a Python program to a robot is not available here"); }

// Re-translating the scene's labels comes with the scene labels; nothing to do before they exist.
void language::init() {}
