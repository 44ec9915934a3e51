/*
 * Carries out the part-level operations of a device: hook calls with defaults, the recorded pose,
 * visibility and the instancing of materials at awake. restore puts back what saveinitial last
 * recorded.
 */
#include "core/msubsystem.h"

#include "core/devicephysics.h"
#include "engine/render/material.h"

std::int32_t msubsystem::spawned(std::string& error) {
    // Without a result from the hook the error text is emptied and 0 returned, which accepts the
    // part.
    if (auto r = _externspawned.invoke(error)) return *r;
    error.clear();
    return 0;
}

std::optional<std::vector<props::prop>> msubsystem::getprops() { return _externgetprops.invoke(); }

void msubsystem::saveinitial() {
    auto& t = object().transform();
    // World position and rotation but local scale; restore must write the same mix.
    ipos = t.position();
    irot = t.rotation();
    iscale = t.localScale();
}

void msubsystem::restore() {
    auto& t = object().transform();
    t.setPosition(ipos);
    t.setRotation(irot);
    t.setLocalScale(iscale);
}

void msubsystem::setvisibility(bool value) {
    // Renderers are touched only on a change. The flag starts true, so showing a part that was
    // never hidden does nothing.
    if (value != _visibility) devicephysics::setrendererenabled(object(), value);
    _visibility = value;
}

void msubsystem::awake() {
    devicephysics::instancemeshcollidermaterial(object(), tobeinstanciedphysicmaterials);
    devicephysics::instancematerials(object(), tobeinstanciedmaterials, renderers);
    // Stale copies of the I/O panel holder, left by duplication or loading, go.
    if (eng::Object* panel = ios.get()) {
        if (eng::Object* holder = panel->parent()) {
            auto kids = object().children();
            for (eng::Object* k : kids)
                if (k != holder && k->name() == holder->name()) k->destroy();
        }
    }
}

std::shared_ptr<eng::Material> msubsystem::CreateMat(const eng::Material& from) {
    auto m = std::make_shared<eng::Material>(from);
    m->setShader(eng::Material("Standard").shader());
    return m;
}
