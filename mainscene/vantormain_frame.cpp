// vantormain: the per-frame routine. Each step reads the requests other code raised (flags, countdowns,
// answers) and carries them out in a fixed order; a countdown acts in the frame in which it was 1.
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "classroom/mainscript.h"
#include "classroom/session/remote.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/kit/editkit.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"
#include "core/tuto.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {
// One frame of a countdown: true in the frame in which it was 1.
bool countdown(std::int32_t& c) {
    if (c <= 0) return false;
    return --c == 0;
}

eng::Input* input(eng::World& w) { return w.findService<eng::Input>(); }
}  // namespace

void vantormain::update() {
    auto& w = object().world();
    eng::Input* in = input(w);
    const std::int32_t now = tick();

    cablestep();                                                            // 1
    if (playermode) fitprogramarea();  // the split may have moved
    // 2: the player-only load button belongs to the player's toolbar (not built here).
    if (pleasesetautosimulation && eng::Clock::tickBefore(firstloadcount, now)) {  // 3
        startphysim();
        pleasesetautosimulation = false;
    }
    startwaitingprograms();
    if (pleasetakesnapshot == 1 && (display::pleaseinvalidate == 0 || inpythonedit)) {  // 4
        if (auto png = getpreview(); png && xyz) xyz->savesolutionpngsnapshot(vantormainmenu::subuserid, lastsceneid, *png);
        display::wouldtakeasnapshot = 0;
        pleasetakesnapshot = 0;
    }
    if (gcolorpicker.get() && gcolorpicker.get()->activeInHierarchy()) hidegizmos();  // 5
    if (!pleaseloadsimulation.empty()) step_loadanother();                           // 6
    if (xyz::phase41 == 3) {                                                          // 7
        xyz::phase41 = 0;
        quitok();
    }
    if (pleasequit) {  // 8
        pleasequit = false;
        if (!vantormainmenu::subuserid.empty() && hostlaunched && xyz)
            xyz->clousesubuser(vantormainmenu::subuserid);
        else
            quitok();
    }
    if (pleaseexitpython) {  // 9
        pleaseexitpython = false;
        exitpython();
    }
    if (pleaseexitscratch) {  // 10
        pleaseexitscratch = false;
        exitscratch();
    }
    if (pleasestopsim) {  // 11: a Stop and a Run in one frame: the Stop wins
        stopsim();
        pleasestopsim = false;
    } else if (pleaserunsim) {
        runsim();
        pleaserunsim = false;
    }
    if (pleaseseteditmode) {  // 12
        seteditmode();
        pleaseseteditmode = false;
    }
    if (!playermode && tuto::tutostat == 1) tuto::tutostat = 2;  // 13
    sceneidanswer();                                                // 14
    if (!login::pleasesloadscene.empty() && !banner() && xyz) {    // 15
        xyz->getsceneidwithsharingread(login::pleasesloadscene);
        filename2 = login::pleasesloadscene;
        login::pleasesloadscene.clear();
    }
    // 16: the export buttons belong to the editors.
    if (_pleasedosendreal == 3) {  // 17
        startsendloaders();
        _pleasedosendreal = 2;
    } else if (_pleasedosendreal == 2) {
        if (sendloadersdone()) _pleasedosendreal = 1;
    } else if (_pleasedosendreal == 1) {
        _pleasedosendreal = 0;
        if (!pleasedosendreal.empty()) {
            _dosendreal();
            pleasedosendreal.clear();
        }
    } else if (_pleasedosendreal > 0) {
        --_pleasedosendreal;
    }
    if (_pleasedosendrealpython == 3) {  // 18
        startsendloaders();
        _pleasedosendrealpython = 2;
    } else if (_pleasedosendrealpython == 2) {
        if (sendloadersdone()) _pleasedosendrealpython = 1;
    } else if (_pleasedosendrealpython == 1) {
        _pleasedosendrealpython = 0;
        if (!pleasedosendrealpython.empty()) {
            _dosendrealpython();
            pleasedosendrealpython.clear();
        }
    } else if (_pleasedosendrealpython > 0) {
        --_pleasedosendrealpython;
    }
    if (countdown(pleaseinitlanguage)) language::init();  // 19
    // 20: the block editor's wait overlay belongs to the editor.
    if (countdown(pleasecloseremote) && Remote) Remote->close();  // 21
    if (in && in->getKeyDown('c') && in->getKey(eng::key::LeftAlt) && in->getKey(eng::key::LeftControl))
        if (auto* cam = w.find("Main Camera")) cam->setActive(!cam->activeSelf());  // 22
    if (!banner() && xyz::phase20 == 0 && !mainscript::pleaseopensubusedchallenge.empty()) {  // 23
        filename2 = mainscript::pleaseopensubusedchallenge;
        doload();
        mainscript::pleaseopensubusedchallenge.clear();
    }
    if (countdown(pleasestartplayer)) startplayer();  // 24
    if (pleasefittoview > 0 && !banner() && (xyz::phase19 == 0 || xyz::phase19 == 3)) {  // 25
        if (countdown(pleasefittoview)) {
            if (eng::Object* o = fitthis.get(); o && editkit()) kit->setSelection({o});
            fittoview();
        }
    }
    step_reset();  // 26
    if (pleaseplayerscratchmode && eng::Clock::tickBefore(playerscratchmodetime + 1000, now)) {  // 27
        pleaseplayerscratchmode = false;
        playerscratchmode();
    }
    if (pleasereselect) {  // 28: the kit marks the device roots, not the parts clicked (player mode too)
        pleasereselect = false;
        std::vector<eng::Object*> objs;
        for (auto& r : selectedObjects)
            if (r.get()) objs.push_back(r.get());
        // A changed kit selection reports itself to the handler; an unchanged one is run again here.
        if (!editkit() || !kit->setSelection(objs, false) || kit->selectionChanged.empty()) OnSelectionChanged();
    }
    // 29: the player's program buttons belong to the player's toolbar.
    if (pleaselaunchplayer) {  // 30
        pleaselaunchplayer = false;
        setplayermode();
    }
    pointeroversplit();  // 31
    // 32: the drop-down panels' list (mode 0 dialogs).
    if (pleaseopendd.get()) filldropdownrows();
    if (countdown(pleaserefreshpanelobject)) refreshpanelobject();  // 33
    if (pleasedisableinteract) {                                    // 34
        pleasedisableinteract = false;
        disablesceneinteract();
    }
    if (pleaseenableinteract) {
        pleaseenableinteract = false;
        enablesceneinteract();
    }
    if (pleaseduplicate) {  // 35
        pleaseduplicate = false;
        docloneobject();
    }
    if (countdown(zeravuratext::postloadprocessrequired)) repairpass();  // 36
    if (pleasedonewscene) step_newscene();                               // 37
    if (pleasedosave) {                                                  // 38
        pleasedosave = false;
        dosave();
    }
    if (countdown(pleaseopenscratch)) openscratch();  // 39
    if (!(in && in->getMouseButton(0)) && countdown(pleaseopenpython)) openpython();  // 40
    if (!inscratchedit && !inpythonedit && saveselectedObjects && !playermode &&
        eng::Clock::tickBefore(restoreseltime, now)) {  // 41
        selectedObjects = *saveselectedObjects;
        saveselectedObjects.reset();
        OnSelectionChanged();
    }
    if (pleasedeleteselectedobject) step_deleteselected();  // 42
    step_objectpanel();                                     // 43
    if (w.autoSimulation() && selectedObjects.size() == 1 &&
        eng::Clock::tickDiff(now, lastdynamicrefreshtime) > 100) {  // 44
        refreshobjecttoolbox();
        lastdynamicrefreshtime = now;
    }
    // 45: gizmos come with the editing kit.
    answers();         // 46
    loadingpasses();   // 47
    deltaTime += (w.clock().unscaledDeltaTime() - deltaTime) * 0.1;  // 48
}

void vantormain::step_loadanother() {
    setphysics(false);
    if (loadcount >= 1) {
        --loadcount;
        return;
    }
    if (loadanotherscenephase == -1) {
        stopsim();
        if (vantormainmenu::mode == 1) {
            login::pleasesloadscene = pleaseloadsimulation;
            pleaseloadsimulation.clear();
        } else {
            loadanotherscenephase = 0;
        }
        return;
    }
    if (!login::pleasesloadscene.empty() || xyz::phase33 != 0) return;
    switch (loadanotherscenephase) {
    case 0:
        seteditmode();
        loadcount = 500;
        loadanotherscenephase = 1;
        break;
    case 1:
        scenechanged = false;
        login::pleasesloadscene = pleaseloadsimulation;
        loadcount = 500;
        loadanotherscenephase = 2;
        break;
    case 2:
        setplayermode();
        pleaseloadsimulation.clear();
        loadanotherscenephase = -1;
        break;
    default:
        loadanotherscenephase = -1;
    }
}

void vantormain::step_reset() {
    auto& w = object().world();
    eng::Input* in = input(w);
    bool f2 = in && in->getKey(eng::key::F2);
    if (!(pleasereset > 0 || f2)) return;
    // Bodies are made movable so the restore can place them, then get their own flag back.
    auto bodies = w.allOfType<eng::RigidBody>();
    std::vector<bool> kin;
    kin.reserve(bodies.size());
    for (auto* b : bodies) {
        kin.push_back(b->isKinematic());
        b->setIsKinematic(false);
    }
    restoreobjstransform();
    for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i]->setIsKinematic(kin[i]);
    --pleasereset;
    if (pleasereset <= 0) {
        pleasereset = 0;
        if (pleasesetautosim) {
            setphysics(true);
            pleasesetautosim = false;
            showextra();
        }
    }
}

void vantormain::step_deleteselected() {
    setchanged();
    pleasedeleteselectedobject = false;
    // Clearing the selection may empty the list: work on a copy.
    auto copy = selectedObjects;
    selectedObjects.clear();
    // The kit's selection goes too: the handler takes the selection from the kit, and would bring the
    // deleted objects back into the panel.
    if (editkit() && !kit->selection().empty() && !kit->selectionChanged.empty())
        kit->clearSelection();
    else
        OnSelectionChanged();
    for (auto& r : copy) {
        eng::Object* o = r.get();
        if (!o) continue;
        // Every cable with an end anywhere under the object goes, nested devices included.
        for (std::size_t i = ::wire::thewires.size(); i-- > 0;) {
            if (i >= ::wire::thewires.size()) continue;
            auto& c = ::wire::thewires[i];
            eng::Object* s = c.start.get();
            eng::Object* e = c.end.get();
            if ((s && s->isChildOf(*o)) || (e && e->isChildOf(*o))) ::wire::removewire(c.o.get());
        }
        for (std::size_t i = ::wire::initialwires.size(); i-- > 0;) {
            auto& c = ::wire::initialwires[i];
            eng::Object* s = c.start.get();
            eng::Object* e = c.end.get();
            if ((s && s->isChildOf(*o)) || (e && e->isChildOf(*o)))
                ::wire::initialwires.erase(::wire::initialwires.begin() + std::ptrdiff_t(i));
        }
        o->world().destroy(o);
    }
}

void vantormain::step_newscene() {
    pleasedonewscene = false;
    undos.clear();
    donewscene();
    // A new scene made on the way to a load goes on with the list of scenes to load.
    if (loadprocessing) {
        askscenelist();
        loadprocessing = false;
    }
}

void vantormain::step_objectpanel() {
    if (playermode || selectedObjects.empty()) return;
    if (!selectedObjects.front().get()) {
        selectedObjects.clear();
        return;
    }
    // The panel's place follows the selection once the editing side shows it.
}
