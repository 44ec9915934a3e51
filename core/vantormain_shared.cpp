// vantormain's operations the device model and the parts call: a material's colour, pose differences and
// the scene-editing kit's registration of a device. They need nothing above the engine, so every folder
// links them without the main scene controller.
#include <cmath>

#include "core/vantormain.h"
#include "core/devicephysics.h"
#include "core/msystem.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/render/material.h"

void vantormain::applymatcol(eng::Material& mat, float r, float g, float b, float a) {
    eng::Color cur = mat.color();
    float dr = cur.r - r, dg = cur.g - g, db = cur.b - b, da = cur.a - a;
    if (dr * dr + dg * dg + db * db + da * da < 9.9999994e-11f) return;
    if (!mat.hasProperty("_Mode")) return;
    int mode = mat.getInt("_Mode");
    if (a != 1 && mode != 3) {
        mat.setTransparentMode();
    } else if (a == 1 && mode != 0) {
        mat.setOpaqueMode();
        mat.setRenderQueue(-1);
    }
    mat.setColor(eng::Color{r, g, b, a});
}

bool vantormain::isdiff(const eng::vec3& a, const eng::vec3& b) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(double(a[i]) - double(b[i])) > 0.001) return true;
    return false;
}

bool vantormain::isdiff(const eng::quat& a, const eng::quat& b) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(double(a[i]) - double(b[i])) > 0.1) return true;
    return false;
}

eng::kit::EditKit* vantormain::editkit() {
    if (!kit) {
        auto all = object().world().allOfType<eng::kit::EditKit>();
        if (!all.empty()) kit = all.front();
    }
    return kit;
}

void vantormain::registerpickable(eng::Object& root) {
    if (auto* k = editkit(); k && &root.world() == &object().world()) k->registerObject(root);
}

// Put back where Run found it; the scene's programs (a Manager's reset) call it as well as the controller.
void vantormain::restoreoneobject(eng::Object& o) {
    auto* m = o.get<msystem>();
    if (!m) return;
    if (m->cansetmass && devicephysics::hasbody(o)) devicephysics::zerovelocities(o);
    m->restore();
}
