/*
 * Redraws an object's meshes each frame in a translucent tint and, if asked, a slightly enlarged
 * rim copy behind the outline. The object's own materials are left alone; the two extra ones are
 * made on the first frame that draws and recoloured on each one after. The tint pass needs no
 * camera, but the rim does, since its width is measured in pixels.
 */
#include "engine/kit/highlight.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/gizmo.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"

namespace eng::kit {

// Runs on unscaled time with a 0.5 s period: 0.325 at t = 0, 0.5 at t = 0.125, 0.15 at t = 0.375.
float Highlight::tint() const {
    if (!on) return 0;
    if (!bouncing) return 0.35f;
    double t = world().clock().unscaledTime();
    return float(0.325 + 0.175 * std::sin(t * 2 * 3.14159265358979 * 2));
}

void Highlight::lateUpdate() {
    auto* rs = world().findService<RenderSystem>();
    if (!on || !rs || !rs->drawsPixels()) return;
    if (!tint_) {
        tint_ = std::make_shared<Material>("Unlit/Color");
        tint_->setFloat("_SrcBlend", 5);
        tint_->setFloat("_DstBlend", 10);
        tint_->setFloat("_ZWrite", 0);
        tint_->setRenderQueue(renderqueue::Transparent + 50);
        rim_ = std::make_shared<Material>("Unlit/Color");
        rim_->setFloat("_Cull", 1);
    }
    tint_->setColor({color.r, color.g, color.b, tint()});
    rim_->setColor({color.r, color.g, color.b, 1});
    Camera* cam = Camera::main(world());
    // Without a main camera the first FocusCamera stands in; if that fails too, only the outline
    // is dropped.
    if (!cam)
        if (auto fcs = world().allOfType<FocusCamera>(); !fcs.empty()) cam = fcs.front()->camera();
    for (MeshRenderer* mr : object().getAllInChildren<MeshRenderer>()) {
        auto* mf = mr->object().get<MeshFilter>();
        if (!mf || !mf->sharedMesh()) continue;
        const auto& mesh = mf->sharedMesh();
        glm::mat4 m = mr->transform().localToWorldMatrix();
        for (int s = 0; s < mesh->subMeshCount(); ++s) rs->drawMesh(mesh, m, tint_, mr->object().layer(), s);
        if (!outline || !cam) continue;
        Bounds b = mr->bounds();
        // gizmoLength / 100 is one pixel in world units at the bounds' centre, so this adds three
        // pixels relative to the half diagonal. With a length of 2 and a half diagonal of 0.5,
        // grow is 1 + 0.06 / 0.5 = 1.12. The floor keeps a mesh of no size from dividing by zero.
        float grow = 1 + 3 * (gizmoLength(*cam, b.center) / 100.0f) / std::max(glm::length(b.extents), 1e-4f);
        glm::vec3 c = mesh->bounds().center;
        // Scales about the mesh's own centre; scaling about the origin would push an off-centre
        // mesh sideways.
        glm::mat4 g = glm::translate(glm::mat4(1), c) * glm::scale(glm::mat4(1), glm::vec3(grow)) * glm::translate(glm::mat4(1), -c);
        for (int s = 0; s < mesh->subMeshCount(); ++s) rs->drawMesh(mesh, m * g, rim_, mr->object().layer(), s);
    }
}

}  // namespace eng::kit
