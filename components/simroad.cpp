/*
 * Switches a whole world between editing and simulation, and steps it. Run and stop requests
 * arrive as flags in vantormain; frame reads them after the world's own step, so a switch never
 * falls in the middle of one.
 */
#include <vector>

#include "blocks/interpretor.h"
#include "components/components.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "python/ipython.h"

namespace simroad {

// Systems are restored before the parts play and physics starts. With a multiuser client connected
// it returns early: parts and physics run, but no system or program is started here.
void runsim(eng::World& w) {
    for (msystem* m : w.allOfType<msystem>()) {
        m->recursiveresetvelocity(m->object());
        m->restore();
    }
    for (msubsystem* s : w.allOfType<msubsystem>())
        if (s->object().activeInHierarchy()) s->play();
    w.setAutoSimulation(true);
    vantormain::globalrun = true;
    if (vantormain::multiuserclientconnected >= 1) return;
    for (msystem* m : w.allOfType<msystem>()) {
        if (!m->object().activeInHierarchy()) continue;
        m->run();
        // A device holds one kind of program: blocks first, else Python.
        auto* in = m->object().get<interpretor>();
        auto* py = m->object().get<ipython>();
        if (in && in->hasprogram()) in->run();
        else if (py && py->hasprogram()) py->run();
    }
}

// Unlike runsim, this also stops the systems and programs of inactive objects.
void stopsim(eng::World& w) {
    for (msubsystem* s : w.allOfType<msubsystem>())
        if (s->object().activeInHierarchy()) s->stop();
    w.setAutoSimulation(false);
    vantormain::globalrun = false;
    for (msystem* m : w.allOfType<msystem>()) {
        if (auto* in = m->object().get<interpretor>()) in->stop();
        if (auto* py = m->object().get<ipython>()) py->stop();
        m->stop();
    }
}

// A stop request wins over a run request; the run flag then stays set and is served on the next
// frame.
void frame(eng::World& w, double dt) {
    w.frame(dt);
    if (vantormain::pleasestopsim) {
        vantormain::pleasestopsim = false;
        stopsim(w);
    } else if (vantormain::pleaserunsim) {
        vantormain::pleaserunsim = false;
        runsim(w);
    }
}

}  // namespace simroad
