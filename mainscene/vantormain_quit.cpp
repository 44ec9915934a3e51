// vantormain: leaving the main scene and starting a new scene, with the warnings for unsaved changes.
#include "classroom/session/remote.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/gravity.h"
#include "localisation/language.h"
#include "storage/xyz.h"

namespace {
constexpr int scene_menu = 2;  // the start menu
}

// Leaves player mode first, then either asks about unsaved changes or leaves at once. After the
// warning, quitok does the leaving.
void vantormain::quit() {
    if (playermode) seteditmode();
    if (scenechanged) {
        setvisible(warningquit, true);
        say("warning quit");
        return;
    }
    // Nothing to lose: leave at once. A client reports its leaving only on this path.
    if (!multiuserclientsessionid.empty() && xyz) {
        remotesessionstat = "0";
        // Has to precede donewscene, which clears multiuserclientsessionid; after that there would
        // be no session left to report for.
        xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "0", std::nullopt);
    }
    donewscene();
    say("scene cleared");
    object().world().loadScene(scene_menu);
}

void vantormain::quitok() {
    // A signed-in pupil in mode 1 is asked once more. Nothing is reported, closed or cleared until
    // the first button is chosen; the second has no handler, so the scene stays as it is.
    if (!hostlaunched && vantormainmenu::mode == 1 && !vantormainmenu::subuserid.empty()) {
        openmessagebox("", language::gettranslation("Voulez-vous vraiment vous déconnecter ?"),
                       {language::gettranslation("Oui"), language::gettranslation("Non")},
                       {[this](const std::vector<std::string>&) {
                            // The pupil leaves: the same report and close as every other leaving path.
                            if (!multiuserclientsessionid.empty()) {
                                remotesessionstat = "0";
                                if (xyz)
                                    xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "0",
                                                                   std::nullopt);
                                if (Remote) Remote->closeclientsession(remoteclientslot, remoteclientwssession);
                            }
                            seteditmode();
                            setvisible(warningquit, false);
                            donewscene();
                            object().world().loadScene(scene_menu);
                        },
                        nullptr});
        return;
    }
    if (!multiuserclientsessionid.empty()) {
        remotesessionstat = "0";
        if (xyz) xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "0", std::nullopt);
        if (Remote) Remote->closeclientsession(remoteclientslot, remoteclientwssession);
    }
    // Must come before donewscene. It detaches the camera from the device it follows and returns
    // an open panel to its owner, which needs the selection and the devices that donewscene
    // removes.
    if (playermode) seteditmode();
    setvisible(warningquit, false);
    donewscene();
    say("scene cleared");
    // When launched by a host there is no start menu to return to, so the program itself ends.
    if (hostlaunched) {
        object().world().quit();
        return;
    }
    object().world().loadScene(scene_menu);
}

void vantormain::quitcancel() { setvisible(warningquit, false); }

// Only sets a request, directly or through erasecurrentok once the user has agreed; the scene is
// not cleared within this call.
void vantormain::newscene() {
    if (scenechanged) {
        setvisible(confirmerasecurrent, true);
        say("warning new scene");
        return;
    }
    pleasedonewscene = true;
}

void vantormain::erasecurrentok() {
    pleasedonewscene = true;
    setvisible(confirmerasecurrent, false);
}

void vantormain::erasecurrentcancel() {
    loadprocessing = false;
    setvisible(confirmerasecurrent, false);
}

// While inloaddlg is set, pointer moves across the split are ignored, so it must be dropped for
// the 3D view and the program area to take turns again.
void vantormain::cancelload() {
    inloaddlg = false;
    enablesceneinteract();
}

void vantormain::cancelsave() {
    insavedlg = false;
    enablesceneinteract();
}

// Forgets the client session without reporting it, so callers that owe a report send it
// beforehand. A session this program holds itself is closed here.
void vantormain::donewscene() {
    multiuserclientsessionid.clear();
    if (isremotesession > 0) isremotesession = 0;
    if (Remote && Remote->connected) {
        Remote->closesession();
        setvisible(webicon, false);
        pleasecloseremote = 100;
    }
    clearscenedevices();
    // Reset after the clearing, so that a change marked while devices are being removed does not
    // count as unsaved work in the empty scene.
    scenechanged = false;
}

// The selection is emptied first so that panels and editors let go of the devices. The stored
// cable list is emptied only after stopsim, because stopping a run writes its cables into that
// list and they would turn up in the next scene.
void vantormain::clearscenedevices() {
    auto& w = object().world();
    selectedObjects.clear();
    OnSelectionChanged();
    if (inscratchedit) exitscratch();
    // Stop before the destroy: the end hooks and program stops must still find every device.
    stopsim();
    for (eng::Object* o : systems()) w.destroy(o);
    // A scene may have changed the gravity (the Mars landing does); the next one starts with the default.
    w.service<eng::PhysicsWorld>().setGravity(eng::defaultGravity);
    ::wire::initialwires.clear();
    // Emptied a second time in case anything was selected while the devices were being stopped and
    // destroyed.
    selectedObjects.clear();
    OnSelectionChanged();
}

// Ends the remote side only: a client reports its leaving and closes its session, otherwise an
// open session of our own is closed. The scene is not cleared and no warning is shown.
void vantormain::applicationquit() {
    if (!multiuserclientsessionid.empty()) {
        remotesessionstat = "0";
        if (xyz) xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "0", std::nullopt);
        if (Remote) Remote->closeclientsession(remoteclientslot, remoteclientwssession);
        return;
    }
    isremotesession = 0;
    if (Remote && Remote->connected) {
        Remote->closesession();
        setvisible(webicon, false);
        pleasecloseremote = 100;
    }
}
