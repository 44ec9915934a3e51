// vantormain: the small steps of the per-physics-step pass that are not the session loop.
#include "blocks/display.h"
#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/ui/graphic.h"

void vantormain::fadestep() {
    if (!pleasefadeoffanddestroytransitionma) return;
    eng::World& w = object().world();
    eng::Object* o = w.findWithTag("transitionma");
    if (!o) {
        pleasefadeoffanddestroytransitionma = false;
        return;
    }
    eng::Object* first = o->childCount() > 0 ? o->child(0) : nullptr;
    auto* img = first ? first->get<eng::ui::Image>() : nullptr;
    // An image that is missing or fully faded ends the transition: the object is destroyed and the
    // request cleared.
    if (!img || img->color.a <= 0) {
        w.destroy(o);
        pleasefadeoffanddestroytransitionma = false;
        return;
    }
    // From full opacity the fade takes about 50 steps.
    img->color.a -= 0.02f;
}

void vantormain::probestep() {
    if (!developmentbuild || !Remote) return;
    auto* in = object().world().findService<eng::Input>();
    // The key's held state is read, so a frame goes out in each pass while it is down.
    if (!in || !in->getKey(eng::key::F3)) return;
    Remote->sendtrame(remoteframes::probePayload(tick()));
}

void vantormain::redrawtick() {
    if (!object().world().autoSimulation()) return;
    const std::int32_t now = tick();
    if (!eng::Clock::tickBefore(lasttimerefreshinrun, now)) return;
    // The next due tick is stored, 200 ahead. The addition is unsigned because it may wrap, which
    // a signed one must not.
    lasttimerefreshinrun = std::int32_t(std::uint32_t(now) + 200u);
    display::pleaseinvalidate += 1;
}
