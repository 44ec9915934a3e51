// The part tools: each works on the kit's single selected object.
#include "deviceeditor/parttools.h"

#include <cmath>
#include <optional>

#include "components/subgeometrycustom.h"
#include "core/meshutils.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/physics/convexhull.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"

namespace parttools {

namespace {
eng::Object* single(vantordeviceeditor& ed) {
    if (!ed.kit) return nullptr;
    auto sel = ed.kit->selection();
    return sel.size() == 1 ? sel[0] : nullptr;
}
}  // namespace

void normalize(vantordeviceeditor& ed) {
    eng::Object* o = single(ed);
    if (!o) return;
    meshutils::normalize(*o, false);
    ed.pleaseinspectoneobject = o;
    ed.pleaseinspectoneobjectcount = 2;
    if (auto* ms = o->get<msubsystem>()) ms->saveinitial();
}

void toconvexhull(eng::Object& o) {
    if (auto* mf = o.get<eng::MeshFilter>(); mf && mf->sharedMesh() && mf->sharedMesh()->vertexCount() > 20) {
        eng::ConvexHullResult hull;
        // A hull that cannot be made (flat or broken points) keeps the mesh.
        if (eng::convexHull(mf->sharedMesh()->vertices(), hull)) {
            auto m = std::make_shared<eng::Mesh>();
            m->setName(mf->sharedMesh()->name());
            m->setVertices(hull.vertices);
            m->setNormals(hull.normals);
            std::vector<std::int32_t> tris(hull.triangles.begin(), hull.triangles.end());
            m->setTriangles(tris, 0);
            m->recalculateBounds();
            mf->setSharedMesh(m);
        }
    }
    for (eng::Object* c : o.children()) toconvexhull(*c);
}

void duplicate(vantordeviceeditor& ed) {
    eng::Object* o = single(ed);
    const std::int32_t i = o ? vantordeviceeditor::indexof(o) : -1;
    if (i < 0 || !o->parent()) return;  // only a listed part with a parent (a device root is not copied)
    // The copy is an unsaved change that an undo can take back.
    ed.setchanged();
    eng::Object* parent = o->parent();
    const eng::vec3 pos = o->transform().localPosition();
    const eng::quat rot = o->transform().localRotation();
    const eng::vec3 scale = o->transform().localScale();
    eng::Object* copy = ed.world().instantiate(*o, parent, false);
    copy->setName(o->name());
    copy->transform().setLocalPosition(pos);
    copy->transform().setLocalRotation(rot);
    copy->transform().setLocalScale(scale);
    // The list is made again (the copy and what it brings, in tree order) ten frames later.
    vantordeviceeditor::mdevices.clear();
    vantordeviceeditor::pleasecreatedevicelist = 10;
}

void mergewithsubobjects(vantordeviceeditor& ed) {
    if (eng::Object* o = single(ed)) subgeometrycustom::mergewithchild(*o);
}

void fittoview(vantordeviceeditor& ed) {
    if (!ed.kit) return;
    if (!ed.kit->selection().empty()) {
        ed.kit->focusSelection();
        return;
    }
    // Nothing selected: the whole device is framed (every top device's drawn parts); an empty scene keeps
    // the camera where it is.
    auto* cam = ed.kit->focusCamera();
    std::optional<eng::Bounds> box;
    for (eng::Object* top : ed.gettopdevices())
        for (eng::Renderer* r : top->getAllInChildren<eng::Renderer>()) {
            if (!r->isActiveAndEnabled()) continue;
            const eng::Bounds b = r->bounds();
            if (!std::isfinite(b.center.x + b.center.y + b.center.z + b.extents.x + b.extents.y + b.extents.z)) continue;
            if (!box) {
                box = b;
            } else {
                box->encapsulate(b.min());
                box->encapsulate(b.max());
            }
        }
    if (cam && box) cam->focus(*box);
}

void install(vantordeviceeditor& ed) {
    eng::Ref<vantordeviceeditor> self(&ed);
    auto on = [self](void (*f)(vantordeviceeditor&)) {
        return [self, f] {
            if (self) f(*self.get());
        };
    };
    ed.toolactions["Normalize"] = on(normalize);
    ed.toolactions["Convex"] = [self] {
        if (!self) return;
        if (eng::Object* o = single(*self.get())) toconvexhull(*o);
    };
    ed.toolactions["Duplicate"] = on(duplicate);
    ed.toolactions["Merge"] = on(mergewithsubobjects);
    ed.toolactions["Fit"] = on(fittoview);
}

}  // namespace parttools
