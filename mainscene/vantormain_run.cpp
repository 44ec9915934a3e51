// vantormain: Run, Stop and Reset of the scene, and the program queries of the object panel.
#include "blocks/blockcatalogue.h"
#include "blocks/interpretor.h"
#include "components/scratchinterface.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "core/vantormain.h"
#include "engine/widgets/codeeditor.h"
#include "engine/ui/graphic.h"
#include "core/devicephysics.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "robots/manager/manager.h"

namespace {
bool client() { return !vantormain::multiuserclientsessionid.empty(); }

// The Python program runs only for a device without a block interface below it.
bool blockinterfacebelow(eng::Object& o) { return o.getInChildren<scratchinterface>(true) != nullptr; }

// The device's block program when it has one, else its Python program, started or stopped; -1 for a
// device without both program components.
std::int32_t anyprogram(eng::Object& o, bool run) {
    auto* vm = o.get<interpretor>();
    auto* py = o.get<ipython>();
    if (!vm || !py) return -1;
    if (vm->hasprogram())
        run ? vm->run() : vm->stop();
    else if (py->hasprogram())
        run ? py->run() : py->stop();
    return 0;
}
}  // namespace

void vantormain::runsim() {
    auto& w = object().world();
    const bool fromstopped = !globalrun;
    manager::hidechronometers = false;
    // A Run while running (during the physics hold-back too) restarts nothing.
    if (fromstopped) {
        restoreobjstransform();
        isremotesession = 0;
        auto parts = w.allOfType<msubsystem>();
        if (!playermode) {
            remotems.clear();
            remotemsclients.clear();
            remotemsstatus.clear();
            remotemsdisplayname.clear();
            remotemsprogchanged.clear();
            remotemsinitialprog.clear();
            std::int32_t highest = -1;
            for (eng::Object* o : systems()) {
                auto* m = o->get<msystem>();
                std::int32_t slot = remoteslot(m->displayname);
                remotems.push_back(o->ref());
                remotemsclients.push_back(slot);
                remotemsstatus.push_back(0);
                remotemsdisplayname.emplace_back();
                remotemsprogchanged.push_back(0);
                remotemsinitialprog.push_back(slot >= 0 ? programtobytes(*o) : std::nullopt);
                m->remotenum = slot;
                if (slot > highest) highest = slot;
            }
            if (highest >= 0) {
                // The run goes on at once; the box only chooses where the clients meet.
                openmessagebox(
                    "", language::gettranslation("Entrez l'URL du serveur (serveur local 127.0.0.1 si vide) :"),
                    {"OK", language::gettranslation("Annuler"), language::gettranslation("Fonctionner sans serveur")},
                    {[this, highest](const std::vector<std::string>& f) {
                         std::string url = f.empty() ? "" : f[0];
                         masterremoteconnect(highest, url.empty() ? "127.0.0.1" : url);
                     },
                     nullptr, [this, highest](const std::vector<std::string>&) { masterremoteconnect(highest, "$webrtc$"); }},
                    language::gettranslation("URL"));
            }
        }
        for (auto* p : parts) p->play();
        globalrun = true;
        refreshpanelobject();
        if (!client()) {
            if (eng::Clock::tickBefore(tick(), firstloadcount))
                pleasesetautosimulation = true;
            else
                startphysim();
        }
        stopimage = Stop0;
        runimage = Run1;
        if (inpythonedit) takeeditortext();
        if (!client()) {
            for (eng::Object* o : systems()) o->get<msystem>()->run();
            // Programs started while physics is held back would run on a car that cannot move yet:
            // they start with the first physics step, and the banner says the run is waiting.
            if (object().world().autoSimulation()) {
                startprograms();
            } else {
                devicesawaitphysics = true;
                // The player's own toolbar shows its run state; the banner is the editing screen's.
                if (!playermode) {
                    const double wait = double(std::int32_t(std::uint32_t(firstloadcount) - std::uint32_t(tick()))) / 1000.0;
                    showmsg(MSG_LOADING, wait > 0 ? wait : 0.1, language::gettranslation("Démarrage en cours..."));
                }
            }
        }
        // Cables are laid from the stored list only when a run starts; a second Run would double them.
        if (wire) wire->createfrominitial();
    }
    pleaserefreshpanelobject = 10;
    showextra();
}

void vantormain::startprograms() {
    devicesawaitphysics = false;
    // Each block program maps its options on its first run, each time listing every device: starting
    // them renames none, so the list is read once.
    blockcatalogue::samedevices same;
    for (eng::Object* o : systems()) {
        auto* vm = o->get<interpretor>();
        auto* py = o->get<ipython>();
        if (vm && vm->hasprogram())
            vm->run();
        else if (py && py->hasprogram() && !blockinterfacebelow(*o))
            py->run();
    }
}

// Called each frame: the programs of a run that waited for physics start in its first step.
void vantormain::startwaitingprograms() {
    if (!devicesawaitphysics || !object().world().autoSimulation()) return;
    startprograms();
    endwaitbanner();
    refreshpanelobject();
}

bool vantormain::waitbanner() const {
    if (msg != MSG_LOADING || std::size_t(MSG_LOADING) >= msgs.size()) return false;
    auto* p = msgs[std::size_t(MSG_LOADING)].get();
    auto* t = p ? p->getInChildren<eng::ui::Text>(true) : nullptr;
    return t && t->text() == language::gettranslation("Démarrage en cours...");
}

void vantormain::endwaitbanner() {
    if (pleaseshowmsg == MSG_LOADING && pleaseshowmsgtext == language::gettranslation("Démarrage en cours...")) {
        pleaseshowmsg = -1;
        pleaseshowmsgtext.clear();
    }
    if (waitbanner()) msgtime = tick();
}

void vantormain::stopsim() {
    auto& w = object().world();
    if (devicesawaitphysics) endwaitbanner();
    devicesawaitphysics = false;
    hideextra();
    vlinkdrawingphase = 0;
    overwire = -1;
    selectedwire = -1;
    setvisible(pipeui, false);
    onvlinkui = 0;
    if (globalrun) {
        // The cables laid during the run become the stored ones, so a save after Stop keeps them.
        ::wire::savetoinitial();
        for (std::size_t i = ::wire::thewires.size(); i-- > 0;)
            if (i < ::wire::thewires.size()) ::wire::removewire(::wire::thewires[i].o.get());
    }
    for (auto* p : w.allOfType<msubsystem>()) p->stop();
    globalrun = false;
    pleasesetautosimulation = false;
    setphysics(false);
    stopimage = Stop1;
    runimage = Run0;
    refreshpanelobject();
    for (eng::Object* o : systems()) {
        auto* m = o->get<msystem>();
        m->stop();
        for (auto* t : o->getAllInChildren<text3d>(true)) t->show(true);
        m->closeminisconsole();
        if (auto* vm = o->get<interpretor>()) vm->stop();
        if (auto* py = o->get<ipython>())
            if (py->hasprogram()) py->stop();
    }
    pleaserefreshpanelobject = 10;
}

void vantormain::resetsim() {
    refreshpanelobject();
    for (eng::Object* o : systems()) o->get<msystem>()->reset();
    restoreobjstransform();
    if (selectedObjects.size() == 1) refreshobjecttoolbox();
}

void vantormain::startphysim() {
    if (!hostlaunched) {
        setphysics(true);
        showextra();
        return;
    }
    // Launched by the host: the devices are put back for 50 frames before the bodies move.
    pleasereset = 50;
    pleasesetautosim = true;
}

void vantormain::stopphysim() { setphysics(false); }

void vantormain::restoreobjstransform() {
    for (eng::Object* o : systems()) restoreoneobject(*o);
}

std::int32_t vantormain::runanyprogram(eng::Object& o) { return anyprogram(o, true); }

std::int32_t vantormain::stopanyprogram(eng::Object& o) { return anyprogram(o, false); }

std::int32_t vantormain::restartranyprogram(eng::Object& o) {
    if (stopanyprogram(o) < 0) return -1;
    return runanyprogram(o);
}

void vantormain::runprog() {
    // From the Python editor: the device runs the text being edited.
    if (inpythonedit && selectedObjects.size() == 1)
        if (eng::Object* o = selectedObjects.front().get())
            if (auto* py = o->root()->get<ipython>())
                if (auto* co = pythoncodeeditor.get())
                    if (auto* ce = co->get<eng::widgets::CodeEditor>()) {
                        py->prog = ce->text();
                        py->pythonprog = eng::Ref<eng::widgets::CodeEditor>(ce);
                    }
    if (devicesawaitphysics) return;  // the run's programs start with physics, this one among them
    for (auto& r : selectedObjects) {
        eng::Object* o = r.get();
        if (!o) continue;
        o = o->root();
        auto* vm = o->get<interpretor>();
        auto* py = o->get<ipython>();
        if (vm && vm->hasprogram()) {
            if (!vm->isrunning()) {
                vm->run();
                pleaserefreshpanelobject = 10;
            }
        } else if (py && py->hasprogram() && !py->isrunning()) {
            py->run();
            pleaserefreshpanelobject = 10;
        }
    }
}

void vantormain::stopprog() {
    for (auto& r : selectedObjects) {
        eng::Object* o = r.get();
        if (!o) continue;
        o = o->root();
        auto* vm = o->get<interpretor>();
        auto* py = o->get<ipython>();
        if (vm && vm->isrunning()) {
            vm->stop();
            pleaserefreshpanelobject = 10;
        } else if (py && py->isrunning()) {
            py->stop();
            pleaserefreshpanelobject = 10;
        }
    }
}

