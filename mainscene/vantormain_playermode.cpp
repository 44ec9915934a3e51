// vantormain: edit and player modes. Player mode splits the screen between the program area and the 3D
// view, lets the pupil select only the devices the author allowed, and picks the manual, block or Python
// sub-mode from the device's rights.
#include <algorithm>
#include <cstdio>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/render/camera.h"
#include "engine/input/input.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "storage/xyz.h"

namespace {

// Null covers both a dead reference and an object without a camera, so callers need one test
// before they touch the rect.
eng::Camera* cam(const eng::Ref<eng::Object>& o) { return o.get() ? o.get()->get<eng::Camera>() : nullptr; }

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

// The mode markers sit inside the buttons that choose a mode. Switching the parent offers or
// withdraws the whole button, while show() on the marker itself only tells which mode is current.
void showparent(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get())
        if (p->parent()) p->parent()->setActive(on);
}

// Reads the parent's own flag, not its state in the hierarchy, so a button counts as offered even
// while a toolbar above it is hidden.
bool parentshown(const eng::Ref<eng::Object>& o) {
    auto* p = o.get();
    return p && p->parent() && p->parent()->activeSelf();
}

// While Play is in effect the player's Stop is drawn on the tutorial canvas, above a tutorial's dimming and
// blocker, where it stays where it was on screen. It goes home whenever Play ends, leaving player mode
// included, so it never shows over the editor nor is remembered as its own parent.
void stoptotutocanvas(vantormain& v) {
    eng::Object* b = v.stopbuttonfortuto.get();
    eng::Object* c = v.tutocanvas.get();
    // A second call finds the button already on the canvas and leaves saveparent alone; otherwise
    // the canvas would be stored as the place to go back to.
    if (!b || !c || b->parent() == c) return;
    v.saveparent = b->parent() ? b->parent()->ref() : eng::Ref<eng::Object>();
    b->setParent(c, true);
}

void stophome(vantormain& v) {
    eng::Object* b = v.stopbuttonfortuto.get();
    // Without a stored parent nothing moves, so this may be called whether or not Play ever ran.
    // Clearing saveparent afterwards makes a repeated call harmless.
    if (b && v.saveparent.get() && b->parent() != v.saveparent.get()) b->setParent(v.saveparent.get(), true);
    v.saveparent = nullptr;
}

}  // namespace

// Undoes setplayermode: the camera is freed from its device, the toolbars are swapped back and the
// 3D view gets the full window. It must run while the selection still holds the device whose panel
// is open, because exitios finds that panel through selectedObjects.
void vantormain::seteditmode() {
    stophome(*this);
    if (auto* c = maincamera.get(); c && c->parent()) c->setParent(nullptr, true);
    iseditor::disable = false;
    playermode = false;
    show(library, true);
    // While pleasereactiveaddlibrarybutton is set, the button stays hidden here.
    if (!pleasereactiveaddlibrarybutton) show(newlibrarybutton, true);
    show(edittoolbox, true);
    show(playtoolbox, false);
    show(onlyplaytoolbox, false);
    if (cam(maincamera) && cam(progcamera)) {
        cam(progcamera)->setEnabled(false);
        cam(maincamera)->rect = {0, 0, 1, 1};
    }
    show(splitslider, false);
    if (inios) exitios();
    if (inscratchedit) exitscratch();
    if (inpythonedit) exitpython();
    enablesceneinteract();
}

void vantormain::setplayermode() {
    // Forgets a slider position chosen in an earlier session, so the automatic split may act again
    // until the user next drags the slider.
    splithasbeenchangedmanually = false;
    // The first active device that allows it takes the camera; later ones in the list are not
    // considered.
    if (auto* c = maincamera.get())
        for (eng::Object* o : systems())
            if (o->activeInHierarchy() && o->get<msystem>()->playercanattachcamera) {
                c->setParent(o, true);
                break;
            }
    playermode = true;
    mouseover3drender();
    show(library, false);
    show(newlibrarybutton, false);
    show(edittoolbox, false);
    show(vantormainmenu::mode == 1 ? onlyplaytoolbox : playtoolbox, true);
    // Goes straight to setsplit instead of fromsplit, which would record this half-and-half start
    // as the user's own choice and block the automatic split.
    setsplit(0.5f);
    show(splitslider, true);
    pleasestartplayer = 100;
    OnSelectionChanged();
}

// Gives the player a fresh run from the stored positions. runsim starts things only when globalrun
// is false, so stopsim has to come first; with a run still going, runsim would restart nothing.
void vantormain::startplayer() {
    if (editkit()) kit->clearSelection(true);
    restoreobjstransform();
    stopsim();
    runsim();
    stophome(*this);
    playmodeisrun = false;
    show(playplaymode, true);
    show(stopplaymode, false);
    say("player started");
}

// Works in stages: compare the kit's selection with the stored one, close what belongs to the old
// device, store and clean the new selection, then pick a sub-mode and a split. Two of the stages
// end early with pleasereselect set, leaving the rest to a later pass.
void vantormain::playerselectionchanged() {
    std::vector<eng::Object*> kitsel = editkit() ? kit->selection() : std::vector<eng::Object*>{};
    // A pick decides the camera again; with nothing picked it keeps following the device entering player
    // mode attached it to.
    if (auto* c = maincamera.get(); c && c->parent() && !kitsel.empty()) c->setParent(nullptr, true);
    // Move gizmos need exactly one picked object, and the right to move is read from its root, so
    // picking a part of a device counts as picking the device.
    auto* only = kitsel.size() == 1 ? kitsel.front() : nullptr;
    auto* onlyroot = only ? only->root() : nullptr;
    if (onlyroot && onlyroot->get<msystem>() && onlyroot->get<msystem>()->playercanmove)
        translate();
    else
        hidegizmos();
    setvisible(objectpanel, false);
    setvisible(objecttoolbox, false);
    // A re-run whose kit selection is already the cleaned one (the pointer entering the 3D view, a
    // re-select) keeps the sub-mode as it is, a manual-mode panel included.
    bool same = kitsel.size() == selectedObjects.size();
    for (std::size_t i = 0; same && i < kitsel.size(); ++i) same = selectedObjects[i].get() == kitsel[i];
    // Must precede the clearing of selectedObjects below: exitios looks up the open panel through
    // the old selection.
    if (inios && !same) exitios();
    auto hidebuttons = [this] {
        for (auto* r : {&pmanualmode, &pscratchmode, &ppythonmode, &pmanualmode2, &pscratchmode2, &ppythonmode2})
            showparent(*r, false);
    };
    // Another device was picked while the Python editor is open. The editor is closed while
    // selectedObjects still names the device it belongs to, and the new pick is handled on the
    // requested re-select.
    if (inpythonedit && selectedObjects.size() == 1 && onlyroot && selectedObjects.front().get() != onlyroot) {
        exitpython();
        hidebuttons();
        if (!splithasbeenchangedmanually) {
            autosplit = true;
            // A goal of 0.01 leaves the program area one percent of the width, so the 3D view
            // takes practically the whole screen.
            setsplitgoal = 0.01f;
        }
        pleasereselect = true;
        return;
    }
    std::size_t before = kitsel.size();
    selectedObjects.clear();
    for (eng::Object* o : kitsel) selectedObjects.push_back(o->ref());
    cleanselectionplayermode();
    // Cleaning dropped something, for example three picked and two left. The kit still shows the
    // old picks, so no sub-mode is chosen until the selection has been made again.
    if (selectedObjects.size() != before) {
        pleasereselect = true;
        return;
    }
    if (selectedObjects.size() == 1) {
        eng::Object* d = selectedObjects.front().get();
        // Used without a test below: a lone device left by the cleaning is expected to carry an
        // msystem.
        auto* m = d->get<msystem>();
        // The camera follows a picked device only while physics is stepping by itself.
        if (m->playercanattachcamera && object().world().autoSimulation())
            if (auto* c = maincamera.get()) c->setParent(d, true);
        const std::int32_t kind = hasprogram(*d);  // 1 block, 2 Python
        // The sub-mode is chosen only for a changed selection. Blocks come first unless the device
        // holds a Python program, then manual mode if Python is not allowed, and Python otherwise.
        if (!same) {
            if (m->playercanusescratch && kind != 2) {
                // playermanualmode stamps playermodemanualtime, so for three seconds after manual
                // mode was chosen a selection change does not pull the pupil over to the blocks.
                if (eng::Clock::tickDiff(tick(), playermodemanualtime) > 3000) {
                    playerscratchmodetime = tick();
                    pleaseplayerscratchmode = true;
                }
            } else if (!m->playercanusepython) {
                playermanualmode();
            } else if (!inpythonedit && !inpythonplayermode) {
                playerpythonmode();
            }
        }
        // A multi-user client is not offered the manual panel, nor is a device without one.
        const bool manual = multiuserclientconnected <= 0 && m->ios.get();
        // An existing program rules out the other language. With both rights, a device without a
        // program (kind 0) offers both buttons, kind 1 only blocks and kind 2 only Python.
        const bool blocks = m->playercanusescratch && kind != 2;
        const bool python = m->playercanusepython && kind != 1;
        showparent(pmanualmode, manual);
        showparent(pmanualmode2, manual);
        showparent(pscratchmode, blocks);
        showparent(pscratchmode2, blocks);
        showparent(ppythonmode, python);
        showparent(ppythonmode2, python);
    } else {
        // Nothing or several devices are selected: an editor works on one device, so both are
        // closed and no mode is offered.
        if (inscratchedit) exitscratch();
        if (inpythonedit) exitpython();
        hidebuttons();
    }
    // The second set of buttons is switched together with the first, so testing one set is enough.
    const bool anyshown = parentshown(pmanualmode) || parentshown(pscratchmode) || parentshown(ppythonmode);
    if (anyshown) {
        if (!splithasbeenchangedmanually && selectedObjects.size() == 1) {
            auto* m = selectedObjects.front()->get<msystem>();
            // With manual mode as the sole offer the split stays where it is; only a device the
            // pupil may program opens the program area to half.
            if (m->playercanusepython || m->playercanusescratch) {
                autosplit = true;
                setsplitgoal = 0.5f;
            }
        }
    } else if (!splithasbeenchangedmanually) {
        autosplit = true;
        setsplitgoal = 0.01f;
    }
}

namespace {

// Exactly one pair of markers is lit, for 0 manual, 1 blocks or 2 Python, the same numbers as
// playerpanelmode.
void markers(vantormain& vm, int mode) {
    show(vm.pmanualmode, mode == 0);
    show(vm.pmanualmode2, mode == 0);
    show(vm.pscratchmode, mode == 1);
    show(vm.pscratchmode2, mode == 1);
    show(vm.ppythonmode, mode == 2);
    show(vm.ppythonmode2, mode == 2);
}

}  // namespace

void vantormain::playermanualmode() {
    playermodemanualtime = tick();
    inpythonplayermode = true;
    // An open panel has to go home before ios() runs again. Otherwise ios() would store
    // playerprogpanel as the panel's original parent, and exitios could no longer return it.
    if (inios) exitios();
    if (inscratchedit) exitscratch();
    if (inpythonedit) exitpython();
    playerpanelmode = 0;
    markers(*this, 0);
    ios();
    inpythonplayermode = false;
}

void vantormain::playerscratchmode() {
    // The block editor is already open on this very device; closing and reopening it would gain
    // nothing.
    if (inscratchedit && selectedObjects.size() == 1 && selectedObjects.front().get() &&
        zeravura::INTER.get() == selectedObjects.front()->get<interpretor>())
        return;
    if (inios) exitios();
    if (inscratchedit) exitscratch();
    if (inpythonedit) exitpython();
    playerpanelmode = 1;
    markers(*this, 1);
    // Requested, not opened at once: the request puts the editor's canvas in the program area of the split
    // screen (opened directly it lay over the 3D view, where the pointer gives the keys to the scene).
    scratch();
}

// Unlike the other two sub-modes, this one does not close an open Python editor;
// playerselectionchanged calls it only when none is open.
void vantormain::playerpythonmode() {
    if (inios) exitios();
    if (inscratchedit) exitscratch();
    playerpanelmode = 2;
    markers(*this, 2);
    python();
}

// Borrows the device's own control panel and hangs it under playerprogpanel, noting its parent so
// that exitios can give it back. Without exactly one selected device, a panel and a host, nothing
// changes and inios stays as it was.
void vantormain::ios() {
    if (selectedObjects.size() != 1 || !selectedObjects.front().get()) return;
    auto* m = selectedObjects.front()->get<msystem>();
    eng::Object* panel = m ? m->ios.get() : nullptr;
    eng::Object* host = playerprogpanel.get();
    if (!panel || !host) return;
    saveiosparent2 = panel->parent() ? panel->parent()->ref() : eng::Ref<eng::Object>();
    host->transform().setLocalScale({1, 1, 1});
    panel->setParent(host, false);
    panel->setActive(true);
    if (auto* up = host->ancestor(3)) up->setActive(true);
    panel->transform().setLocalPosition({0, 0, 0});
    m->monitoredios = true;
    inios = true;
    host->transform().setLocalScale({0.1f, 0.1f, 0.1f});
    show(playerprogpanel2, true);
}

// Reverses ios() for the device now selected, so callers run it before changing the selection. If
// the selection no longer leads to a panel it returns early, with inios and the stored parent
// untouched.
void vantormain::exitios() {
    if (selectedObjects.size() != 1 || !selectedObjects.front().get()) return;
    auto* m = selectedObjects.front()->get<msystem>();
    eng::Object* panel = m ? m->ios.get() : nullptr;
    if (!panel) return;
    panel->setActive(false);
    // Looked up before the panel goes home: while it hangs under the host, its fourth ancestor is
    // the object ios() reached as the host's third.
    if (auto* up = panel->ancestor(4)) up->setActive(false);
    if (auto* host = playerprogpanel.get()) host->transform().setLocalScale({1, 1, 1});
    if (saveiosparent2.get()) panel->setParent(saveiosparent2.get(), false);
    saveiosparent2 = nullptr;
    inios = false;
    show(playerprogpanel2, false);
}

// Single place where the split takes effect: slider, both camera rects and splitpos are kept in
// step. At 0.3 the program camera gets the left 30 percent and the 3D camera starts at 0.3 with a
// width of 0.7.
void vantormain::setsplit(float position) {
    if (!(position >= 0.0f)) position = 0.0f;  // NaN included
    position = std::min(position, 1.0f);
    splitpos = position;
    // Set without notifying, so that a split made by the code does not come back as a change made
    // by the user.
    if (auto* o = splitslider.get())
        if (auto* s = o->get<eng::ui::Slider>(); s && s->value() != position) s->setValueWithoutNotify(position);
    if (cam(maincamera) && cam(progcamera)) {
        cam(progcamera)->rect = {0, 0, position, 1};
        cam(maincamera)->rect = {position, 0, 1 - position, 1};
        cam(progcamera)->setEnabled(true);
    }
}

// Takes the slider's value as the user's wish: from here on playerselectionchanged no longer sets
// a split goal, until player mode is entered again.
void vantormain::fromsplit(float value) {
    if (!playermode) return;
    splithasbeenchangedmanually = true;
    setsplit(value);
}

// Acts only on the change from outside to inside, and not while a load or save dialog is open.
// Disabling the block editor leaves the input to the scene.
void vantormain::mouseover3drender() {
    if (inloaddlg || insavedlg || playermodemouseoverrender) return;
    enablesceneinteract();
    playermodemouseoverrender = true;
    iseditor::disable = true;
}

void vantormain::mousenotover3drender() {
    if (inloaddlg || insavedlg || !playermodemouseoverrender) return;
    disablesceneinteract();
    show(toolbox, true);
    playermodemouseoverrender = false;
    iseditor::disable = false;
}

void vantormain::pointeroversplit() {
    if (!playermode) return;
    auto* in = object().world().findService<eng::Input>();
    auto* rs = object().world().findService<eng::RenderSystem>();
    const float w = rs ? float(rs->screenWidth()) : 0.0f;
    // The comparison also turns down a zero width, which would make the division below
    // meaningless.
    if (!in || !(w > 0)) return;
    // With a width of 1000 and a split of 0.5, a pointer at 600 gives 0.6 and counts as over the
    // 3D view; at exactly 0.5 it still belongs to the program area.
    if (in->mousePosition().x / w > splitpos)
        mouseover3drender();
    else
        mousenotover3drender();
}

void vantormain::splitstep() {
    if (!autosplit) return;
    auto* in = object().world().findService<eng::Input>();
    if (in && in->getMouseButton(0)) return;  // the user may be holding the slider
    const float goal = setsplitgoal, now = splitpos;
    // Moves at most 0.05 per call and lands on the goal itself, so the equality test below is
    // exact. From 0.5 to 0.01 this takes ten calls, the last one shortened.
    float next = now < goal ? std::min(now + 0.05f, goal) : std::max(now - 0.05f, goal);
    setsplit(next);
    if (next == goal) autosplit = false;
}

void vantormain::libraryslide() {
    auto* o = library.get();
    auto* rt = o ? o->get<eng::ui::RectTransform>() : nullptr;
    if (!rt) return;
    // The resting height is read once, before the first movement; reading it later would take a
    // raised position as the base.
    if (!librarystartknown) {
        librarystart = rt->anchoredPosition().y;
        librarystartknown = true;
    }
    const float height = rt->size().y;
    if (showlib) {
        // Rises 10 per call to 80 beyond the panel's height: a height of 200 ends at 280 after 28
        // calls. endoverlib is looked at only once the top is reached, so a short visit still
        // shows the whole library.
        if (libraryrise < height + 80) {
            libraryrise = std::min(libraryrise + 10, height + 80);
        } else if (endoverlib) {
            endoverlib = false;
            showlib = false;
            pleasehidelib = tick();
        }
    } else if (libraryrise > 0 && eng::Clock::tickDiff(tick(), pleasehidelib) > 2000) {
        libraryrise = std::max(libraryrise - 10, 0.0f);
    }
    const glm::vec2 p = rt->anchoredPosition();
    if (p.y != librarystart + libraryrise) rt->setAnchoredPosition({p.x, librarystart + libraryrise});
}

void vantormain::playfromplaymode() {
    // A second Play would send or store the solution again and restart the programs.
    if (playmodeisrun) return;
    stoptotutocanvas(*this);
    const bool client = multiuserclientconnected > 0;
    if (client) {
        remotesessionstat = "3";
        if (xyz) xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "3",
                                                solutiontobytesmultiuser(remoteclientslot));
    }
    // A pupil's run stores the pupil's solution of this scene, and a picture of it once drawn.
    if (!client && !vantormainmenu::subuserid.empty()) {
        pleasetakesnapshot = 1;
        display::pleaseinvalidate += 1;
        display::wouldtakeasnapshot = 1;
        if (xyz)
            xyz->savesolutionex(vantormainmenu::subuserid, lastsceneid, solutiontobytes(),
                                playtimestats(std::int64_t(eng::Clock::tickDiff(tick(), lastsceneopentime))));
    }
    playmodeisrun = true;
    show(vantormainmenu::mode == 1 ? playplayonlymode : playplaymode, true);
    show(vantormainmenu::mode == 1 ? stopplayonlymode : stopplaymode, false);
    // A client has only reported its solution; it starts no program here.
    if (client) return;
    for (eng::Object* o : systems()) {
        auto* m = o->get<msystem>();
        if (!m->playercanusepython && !m->playercanusescratch) continue;
        // The device goes back to its stored place before its program starts, so each Play begins
        // from the same position. Devices the pupil may not program are left as they are.
        restoreoneobject(*o);
        runanyprogram(*o);
    }
}

// 3725000 ms gives (01:02:05). From one day on, the days come first: 90061000 ms gives
// (1.01:01:01). Zero or a negative time gives (00:00:00).
std::string vantormain::playtimestats(std::int64_t ms) {
    const std::int64_t s = ms > 0 ? ms / 1000 : 0;
    char b[48];
    if (s >= 86400)
        std::snprintf(b, sizeof b, "(%lld.%02lld:%02lld:%02lld)", static_cast<long long>(s / 86400),
                      static_cast<long long>(s / 3600 % 24), static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(b, sizeof b, "(%02lld:%02lld:%02lld)", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return b;
}

void vantormain::stopfromplaymode() {
    if (playmodeisrun) stophome(*this);
    vlinkdrawingphase = 0;
    overwire = -1;
    selectedwire = -1;
    setvisible(pipeui, false);
    onvlinkui = 0;
    const bool client = multiuserclientconnected > 0;
    if (client) {
        remotesessionstat = "4";
        if (xyz) xyz->updateclientremotesession(multiuserclientsessionid, remoteclientslot, "4", eng::Bytes{});
    }
    playmodeisrun = false;
    show(vantormainmenu::mode == 1 ? playplayonlymode : playplaymode, false);
    show(vantormainmenu::mode == 1 ? stopplayonlymode : stopplaymode, true);
    for (eng::Object* o : systems()) {
        auto* m = o->get<msystem>();
        // A device the pupil may program just has its program stopped here; resetsim below resets
        // it. The others are reset, warmed up and have their program restarted, since they make up
        // the scene around the pupil's work. On a client every device is reset and no program is
        // touched.
        if (!client && (m->playercanusepython || m->playercanusescratch)) {
            stopanyprogram(*o);
            continue;
        }
        m->reset();
        m->warmup();
        if (!client) restartranyprogram(*o);
    }
    if (!client) resetsim();
}
