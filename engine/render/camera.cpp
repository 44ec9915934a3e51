/*
 * Turns a camera's pose and lens settings into matrices, and maps points between world space, the
 * viewport and target pixels. The target size and the normalised rect give pixelRect, its ratio
 * gives the aspect, and the aspect shapes the projection. Forward mappings go through the two
 * matrices, backward ones through a viewport ray. Nothing is cached here, so each call sees the
 * current transform, fields and target, and repeats the matrix work.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/rendersystem.h"

namespace eng {

Camera* Camera::main(World& w) {
    for (Camera* c : w.allOfType<Camera>())
        if (c->isActiveAndEnabled() && c->object().tag() == "MainCamera") return c;
    return nullptr;
}

int Camera::targetWidth() const {
    if (targetTexture) return targetTexture->width();
    return world().service<RenderSystem>().screenWidth();
}
int Camera::targetHeight() const {
    if (targetTexture) return targetTexture->height();
    return world().service<RenderSystem>().screenHeight();
}

glm::ivec4 Camera::pixelRect() const {
    float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(rect.x + rect.z, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.w, 0.0f, 1.0f);
    float tw = float(targetWidth()), th = float(targetHeight());
    // Edges are rounded, not sizes, so viewports that share an edge neither overlap nor leave a
    // gap: on a 101 pixel wide target, halves split at 0.5 cover 0..51 and 51..101.
    int px = int(std::lround(x0 * tw)), py = int(std::lround(y0 * th));
    int pw = int(std::lround(x1 * tw)) - px, ph = int(std::lround(y1 * th)) - py;
    // The one pixel minimum keeps aspect() and the screen mappings from dividing by zero.
    return {px, py, pw < 1 ? 1 : pw, ph < 1 ? 1 : ph};
}
int Camera::pixelWidth() const { return pixelRect().z; }
int Camera::pixelHeight() const { return pixelRect().w; }
float Camera::aspect() const {
    auto r = pixelRect();
    return float(r.z) / float(r.w);
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // Our camera looks along +z; GL's view space looks down -z: flip z after the inverse pose.
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    // After the flip a point 5 units ahead has z = -5, as the GL projections expect.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(pose);
}

glm::mat4 Camera::projectionMatrix() const {
    float n = nearClipPlane > 1e-5f ? nearClipPlane : 1e-5f;
    float f = farClipPlane > n ? farClipPlane : n + 1e-3f;
    if (orthographic) {
        // The size is a half height: 5 with an aspect of 2 shows 20 by 10 units.
        float h = orthographicSize, w = h * aspect();
        return glm::ortho(-w, w, -h, h, n, f);
    }
    return glm::perspective(glm::radians(fieldOfView), aspect(), n, f);
}

CameraView Camera::view() const {
    CameraView v;
    v.view = worldToCameraMatrix();
    v.projection = projectionMatrix();
    v.position = transform().position();
    v.forward = transform().forward();
    v.up = transform().up();
    v.pixelWidth = pixelWidth();
    v.pixelHeight = pixelHeight();
    return v;
}

glm::vec3 Camera::worldToViewportPoint(const glm::vec3& p) const {
    glm::vec4 eye = worldToCameraMatrix() * glm::vec4(p, 1.0f);
    glm::vec4 clip = projectionMatrix() * eye;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // Eye z is negative ahead, so negating it gives the depth along forward, not the straight
    // distance to the point.
    return {(ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f, -eye.z};
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& p) const {
    glm::vec3 v = worldToViewportPoint(p);
    auto r = pixelRect();
    return {float(r.x) + v.x * float(r.z), float(r.y) + v.y * float(r.w), v.z};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& s) const {
    auto r = pixelRect();
    glm::vec2 vp((s.x - float(r.x)) / float(r.z), (s.y - float(r.y)) / float(r.w));
    Ray ray = viewportPointToRay(vp);
    // Along the ray until the distance in front of the camera is s.z.
    if (orthographic) return ray.origin + transform().forward() * (s.z - nearClipPlane);
    // The direction is unit length, so this dot is the cosine of the angle off the axis. At 60
    // degrees it is 0.5, and a depth of 10 needs 20 units along the ray.
    float along = glm::dot(ray.direction, transform().forward());
    return along > 1e-9f ? ray.origin + ray.direction * (s.z / along) : ray.origin;
}

Ray Camera::viewportPointToRay(const glm::vec2& vp) const {
    glm::mat4 inv = glm::inverse(projectionMatrix() * worldToCameraMatrix());
    glm::vec2 ndc = vp * 2.0f - 1.0f;
    // Unprojects the same viewport point on the near (-1) and far (1) planes; the ray runs from
    // one to the other.
    glm::vec4 a = inv * glm::vec4(ndc, -1.0f, 1.0f), b = inv * glm::vec4(ndc, 1.0f, 1.0f);
    glm::vec3 na = glm::vec3(a) / a.w, fb = glm::vec3(b) / b.w;
    Ray r;
    r.direction = glm::normalize(fb - na);
    // Perspective rays start at the camera itself, orthographic ones on the near plane.
    r.origin = orthographic ? na : transform().position();
    return r;
}

Ray Camera::screenPointToRay(const glm::vec2& s) const {
    auto r = pixelRect();
    return viewportPointToRay({(s.x - float(r.x)) / float(r.z), (s.y - float(r.y)) / float(r.w)});
}

void Camera::render() { world().service<RenderSystem>().renderCamera(*this); }

}  // namespace eng
