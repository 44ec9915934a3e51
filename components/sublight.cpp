/*
 * Gives the light below the part its colour and intensity and, while the world simulates, switches
 * off the lights that sit on root objects. update() compares the simulation state with lastrunstat
 * and acts only when it changes; disabledlights remembers what to switch on again. start() fills
 * in unset values and hooks setlight() to the initialize and refresh events.
 */
#include "components/sublight.h"

#include "engine/core/world.h"
#include "engine/render/camera.h"

namespace ps = partscaffold;

const std::vector<std::string>& sublight::savedtypes() {
    static const std::vector<std::string> v =
        ps::savelist({"eng.RigidBody", "eng.FixedJoint", "eng.MeshFilter", "eng.MeshCollider", "subbasicsphere", "sublight"});
    return v;
}

void sublight::setlight() {
    if (auto* l = object().getInChildren<eng::Light>(true)) {
        l->color = eng::toColor(color);
        l->intensity = intensity;
    }
}

// Lights destroyed in the meantime are skipped. Clearing the list makes a second call harmless, as
// when the part is deleted after Stop.
void sublight::restorelights() {
    for (auto& l : disabledlights)
        if (l) l->setEnabled(true);
    disabledlights.clear();
}

void sublight::update() {
    const bool stepping = world().autoSimulation();
    // lastrunstat starts at -1, so the first frame takes one of the two branches whatever the
    // state; if stopped, it restores an empty list and settles at 0.
    if (stepping && lastrunstat != 1) {
        // Only the light components go off: an object carrying one may be a device root.
        for (eng::Object* r : world().roots())
            if (auto* l = r->get<eng::Light>(); l && l->isActiveAndEnabled()) {
                l->setEnabled(false);
                disabledlights.emplace_back(l);
            }
        lastrunstat = 1;
    } else if (!stepping && lastrunstat != 0) {
        restorelights();
        lastrunstat = 0;
    }
    ps::linkframe(*this);
}

void sublight::start() {
    auto& g = eng::reflect::Registry::global();
    const auto* me = g.of<sublight>();
    props = ps::headrows(object(), false);
    props.push_back(ps::row(object(), me, "color", "Couleur", "Color", 6, 0, 0));
    props.push_back(ps::row(object(), me, "intensity", "Intensité", "Intensity", 1, 0, 0));
    // Unset means all four bytes 0: black with alpha 255 is a real choice and stays. An intensity
    // of 0 always counts as unset and takes the initial value.
    if (color == eng::Color32{0, 0, 0, 0}) color = initialcolor;
    if (intensity == 0) intensity = initialintensity;
    // Applied before the msubsystem test below, so the light is right even without one.
    setlight();
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<sublight> self(this);
    m->_externinitialize.add([self] {
        if (self) self->setlight();
    });
    m->_externrefresh.add([self] {
        if (self) self->setlight();
    });
    m->_externspawned.add([self](std::string& err) -> std::int32_t { return self ? ps::accept(self->object(), err) : 0; });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
}

void sublight::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    ps::linkpose(s, eng::Ref<sublight>(this));
}

const eng::reflect::Type* sublight::reflectType() const { return eng::reflect::Registry::global().of<sublight>(); }

void sublight::registertypes() {
    auto b = eng::reflect::define<sublight>("sublight", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("color", &sublight::color)
                 .field("intensity", &sublight::intensity)
                 .field("initialcolor", &sublight::initialcolor)
                 .field("initialintensity", &sublight::initialintensity)
                 .field("lastrunstat", &sublight::lastrunstat)
                 .field("disabledlights", &sublight::disabledlights);
    ps::fields(b);
}
