// vantormain: drawing cables with the pointer while the scene runs (step 1 of each frame): hover and pick a
// cable, start on a device's connector, follow the pointer to a target connector, release to lay it.
#include "components/connection.h"
#include "components/subbasicsphere.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/physics/physicsworld.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"

namespace {
// An object whose first connector (depth first, itself included) sits on one of its direct children.
bool cableend(eng::Object& o) {
    // Only the first connector found counts. One on the object itself fails the test, since its
    // parent is then the object's own parent.
    auto* c = o.getInChildren<connection>(true);
    return c && c->object().parent() == &o;
}

void setswatch(const eng::Ref<eng::Object>& o, eng::Color c) {
    if (auto* p = o.get())
        if (auto* img = p->get<eng::ui::Image>()) img->color = c;
}
}  // namespace

// A small state machine run once a frame. In phase 0 cables can be hovered, picked or started, in
// phase 1 a cable follows the pointer, and phase 2 is a pause after laying or cancelling, before
// phase 0 returns. The order of the numbered steps matters, as each reads the phase left by the
// one before.
void vantormain::cablestep() {
    auto& w = object().world();
    eng::Input* in = w.findService<eng::Input>();
    if (!wire) return;
    auto hl = [&](std::int32_t i, std::int32_t v) { wire->setropehighlight(i, v); };
    // 1
    if (vlinkdrawingphase == 1 && in && in->getKeyDown(eng::key::Backspace)) {
        setvisible(pipeui, false);
        onvlinkui = 0;
        lastvsource = false;
        // Phase 2 and not 0, so the rest of this frame neither picks a cable nor starts a new one.
        vlinkdrawingphase = 2;
        // The leading :: names the class, because the member called wire hides it inside this
        // method.
        if (auto* t = temppipe.get()) ::wire::removewire(t);
        temppipe = nullptr;
    }
    // 2
    if (!w.autoSimulation()) {
        if (auto* t = temppipe.get()) ::wire::removewire(t);
        temppipe = nullptr;
        // One highlight is cleared per call. A cable both selected and hovered takes two frames,
        // which works because this branch runs on every frame without simulation.
        if (selectedwire >= 0) {
            hl(selectedwire, 0);
            selectedwire = -1;
        } else if (overwire >= 0) {
            hl(overwire, 0);
            overwire = -1;
        }
        vlinkdrawingphase = 0;
        lastvsource = false;
        return;
    }
    // 3
    if (selectedwire >= 0) selectedObjects.clear();
    if (!in) return;
    auto* cam = eng::Camera::main(w);
    if (!cam) return;
    eng::Ray ray = cam->screenPointToRay(in->mousePosition());
    // 4
    if (vlinkdrawingphase != 0) {
        if (overwire >= 0) hl(overwire, 0);
        overwire = -1;
    } else {
        std::int32_t c = wire->GetClosestWire(ray);
        // Hover stays frozen while a cable is selected or the button is held. Highlight 0 is none,
        // 1 hovered and 2 selected.
        if (selectedwire < 0 && !in->getMouseButton(0)) {
            if (c == -1) {
                if (overwire >= 0) hl(overwire, 0);
                overwire = -1;
            } else if (c != overwire) {
                if (overwire >= 0) hl(overwire, 0);
                overwire = c;
                hl(c, 1);
            }
        }
        // A press counts only while onvlinkui is 0. A press away from any cable gives c = -1,
        // which drops the selection and closes the panel.
        if (in->getMouseButtonDown(0) && onvlinkui == 0) {
            if (selectedwire >= 0) hl(selectedwire, 0);
            selectedwire = c;
            if (c == -1) {
                setvisible(pipeui, false);
                onvlinkui = 0;
            } else {
                hl(c, 2);
                if (std::size_t(c) < ::wire::thewires.size()) setswatch(pipecolorimage, ::wire::thewires[std::size_t(c)].col);
                setvisible(pipeui, true);
            }
        }
    }
    auto& phys = w.service<eng::PhysicsWorld>();
    // Takes the first usable hit in the order raycastAll returns them. The notthis argument keeps
    // a cable from ending on the object it starts from.
    auto firstend = [&](eng::Object* notthis) -> std::pair<eng::Object*, eng::vec3> {
        for (auto& h : phys.raycastAll(ray)) {
            eng::Object* o = h.object();
            if (!o || o->destroying() || o == notthis || !cableend(*o)) continue;
            return {o, h.point};
        }
        return {nullptr, eng::vec3(0.0f)};
    };
    // 5
    if (vlinkdrawingphase == 1) {
        auto [target, point] = firstend(vlinksourceo.get());
        if (target) {
            vlinkendpoint = point;
            // The cable exists only while the pointer is on a target: it is made on reaching one,
            // removed below on leaving it, and made again at the next.
            if (!temppipe.get()) {
                eng::Color col = defpipecolor;
                // lastvsource lets the source's colour be read once per drawing. A cable made
                // again later in the same drawing uses defpipecolor, which has taken over that
                // colour.
                if (auto* sp = vlinksourceo.get() ? vlinksourceo.get()->get<subbasicsphere>() : nullptr; sp && !lastvsource) {
                    eng::Color32 s = sp->shapecolor;
                    // An unset sphere colour (all zero) would give an invisible cable: keep the default.
                    if (s.r || s.g || s.b || s.a) {
                        col = eng::toColor(s);
                        defpipecolor = col;
                    }
                }
                lastvsource = true;
                temppipe = wire->createwire(vlinksourceo.get(), vlinkstartpoint, target, vlinkendpoint, col, defpipew);
                setswatch(pipecolorimage, col);
            }
            vlinktargeto = target;
            // A release away from any target does not end the drawing; phase 1 goes on until a
            // target is hit or Backspace is pressed.
            if (in->getMouseButtonUp(0)) {
                selectedObjects.clear();
                vlinkdrawingphase = 2;
                lastvsource = false;
                setvisible(pipeui, false);
                onvlinkui = 0;
                // Only the reference is dropped, without removewire, so a later cancel cannot
                // remove the finished cable.
                temppipe = nullptr;  // stays live
                setchanged();
            }
        } else {
            if (auto* t = temppipe.get()) ::wire::removewire(t);
            temppipe = nullptr;
            vlinktargeto = nullptr;
        }
    } else if (vlinkdrawingphase == 0 && selectedwire < 0 && overwire < 0) {
        // 6
        auto [source, point] = firstend(nullptr);
        // Drawing starts on the release of the button, not the press, so laying the cable takes a
        // second release in a later frame.
        if (source && in->getMouseButtonUp(0)) {
            vlinksourceo = source;
            vlinkstartpoint = point;
            vlinkdrawingphase = 1;
            selectedObjects.clear();
            if (auto* sp = source->get<subbasicsphere>()) {
                eng::Color32 s = sp->shapecolor;
                if (s.r || s.g || s.b || s.a) setswatch(pipecolorimage, eng::toColor(s));
            }
            setvisible(pipeui, true);
        }
    } else if (vlinkdrawingphase == 2) {
        // 7
        vlinkdrawingphase = 0;
        // Reached on the frame after a cable was laid, or on the same frame after Backspace.
        lastvsource = false;
    }
}
