/*
 * Adjusts how robot models look, with no effect on their programs. Two of the components copy a
 * rotation at each update, one into a texture offset and the other into its own object's rotation.
 * The third works once, at start, and replaces the meshes of listed parts by boxes built from
 * their bounds. Empty references are skipped throughout.
 */
#include "robots/display.h"

#include "engine/core/reflect.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"

void managecat::update() {
    if (!wref1) return;
    auto* r = object().getInChildren<eng::MeshRenderer>(true);
    if (!r) return;
    // Fifteen degrees move the texture by one full width, so 30 gives an offset of 2. A whole turn
    // is 24 widths, so a repeating texture shows no jump where the angle wraps.
    const float z = eng::quatToEuler(wref1->transform().rotation()).z;
    if (auto m = r->material()) m->setTextureOffset("_MainTex", {z / 15, 0});
}

void processrot::update() {
    if (!wref1 || !wref2 || !wref3) return;
    auto& t = object().transform();
    const eng::quat own = t.localRotation();
    // w and z of the other rotation become w and x here, while y and z stay the object's own. A
    // quarter turn about z, with 0.707 in both, thus becomes a quarter turn about x when y and z
    // are 0.
    const eng::quat w = wref1->transform().localRotation();
    t.setLocalRotation(eng::quat(w.w, w.z, own.y, own.z));
}

std::shared_ptr<eng::Mesh> byebyembot::boxof(eng::Object& o) {
    auto* r = o.get<eng::Renderer>();
    if (!r || !o.get<eng::MeshFilter>()) return nullptr;
    const eng::Bounds b = r->bounds();
    // The world box back into the part's own space, where its mesh lives (through local-to-world it lands
    // somewhere else as soon as the part is not at the origin).
    const eng::mat4 m = o.transform().worldToLocalMatrix();
    // The fourth coordinate of 1 makes the matrix apply its translation as well as its rotation
    // and scale.
    const eng::vec3 lo = eng::vec3(m * eng::vec4(b.center - b.extents, 1));
    const eng::vec3 hi = eng::vec3(m * eng::vec4(b.center + b.extents, 1));
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    auto mesh = std::make_shared<eng::Mesh>();
    mesh->setName("box");
    // Corner 0 is lo and corner 1 is hi; the other six mix their coordinates. The triangle indices
    // below depend on this order.
    mesh->setVertices({{x0, y0, z0}, {x1, y1, z1}, {x0, y0, z1}, {x0, y1, z0},
                       {x1, y0, z0}, {x0, y1, z1}, {x1, y0, z1}, {x1, y1, z0}});
    // Twelve triangles, two for each face, share the eight corners.
    mesh->setAllTriangles({0, 7, 4, 0, 3, 7, 5, 1, 3, 3, 1, 7, 7, 1, 4, 4, 1, 6,
                           5, 3, 2, 2, 3, 0, 0, 4, 2, 2, 4, 6, 1, 5, 2, 6, 1, 2});
    mesh->recalculateBounds();
    mesh->recalculateNormals();
    return mesh;
}

void byebyembot::start() {
    for (auto& p : pleasehide) {
        if (!p) continue;
        // A box comes back only when the part has a mesh filter, so the filter needs no second
        // check.
        if (auto mesh = boxof(*p.get())) p->get<eng::MeshFilter>()->setMesh(mesh);
    }
}

const eng::reflect::Type* managecat::reflectType() const { return eng::reflect::Registry::global().of<managecat>(); }
const eng::reflect::Type* processrot::reflectType() const { return eng::reflect::Registry::global().of<processrot>(); }
const eng::reflect::Type* byebyembot::reflectType() const { return eng::reflect::Registry::global().of<byebyembot>(); }

namespace display {
void registertypes() {
    namespace r = eng::reflect;
    if (r::Registry::global().of<managecat>()) return;
    r::define<managecat>("managecat", r::Kind::Component).base<eng::Component>().component().field("wref1", &managecat::wref1);
    r::define<processrot>("processrot", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("wref1", &processrot::wref1)
        .field("wref2", &processrot::wref2)
        .field("wref3", &processrot::wref3);
    r::define<byebyembot>("byebyembot", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("pleasehide", &byebyembot::pleasehide);
}
}  // namespace display
