#pragma once
// Camera and Light components.
//
// A camera looks along its transform's forward (+z) with +y up. Screen points are in pixels of the target
// (the screen, or the camera's target texture) with y counted from the bottom; z is the distance in front
// of the camera. A point behind the camera projects mirrored (its z is negative); a point in the camera's
// plane gives infinite or NaN coordinates, which callers test for.
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/ray.h"
#include "engine/core/values.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"

namespace eng {

// Skybox clears to a sky: zenith blue over a light horizon, dim ground below it, placed by the camera's pitch.
enum class CameraClearFlags : std::int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera final : public Component {
public:
    // The main camera: the first live camera on an object tagged "MainCamera", in creation order.
    static Camera* main(World& w);

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    float depth = 0;                // cameras draw in increasing depth order
    // Viewport in normalised target coordinates: x, y (from the bottom left), width, height.
    glm::vec4 rect{0, 0, 1, 1};
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    std::int32_t cullingMask = -1;  // layers drawn
    std::shared_ptr<RenderTexture> targetTexture;
    // A sensor's camera: with a small target (64 pixels a side at most) it is drawn alongside the other
    // cameras on a context of its own, and no interface draws through it (afterCamera does not run for it).
    // Its target's image comes at the end of the pass, as every target's does. Not stored.
    bool sensor = false;

    // Size of the target in pixels, and of this camera's viewport in it.
    int targetWidth() const;
    int targetHeight() const;
    int pixelWidth() const;
    int pixelHeight() const;
    glm::ivec4 pixelRect() const;  // x, y, width, height
    float aspect() const;

    glm::mat4 worldToCameraMatrix() const;  // view matrix (GL convention: looks down -z)
    glm::mat4 projectionMatrix() const;
    CameraView view() const;

    glm::vec3 worldToScreenPoint(const glm::vec3& p) const;
    glm::vec3 worldToViewportPoint(const glm::vec3& p) const;  // x, y in 0..1 over the viewport
    // z: distance in front of the camera.
    glm::vec3 screenToWorldPoint(const glm::vec3& screen) const;
    Ray screenPointToRay(const glm::vec2& screen) const;
    Ray viewportPointToRay(const glm::vec2& viewport) const;

    // Draws this camera now (into its target texture, or the screen) and reads a target texture back.
    void render();

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;
};

enum class LightType : std::int32_t { Spot = 0, Directional = 1, Point = 2 };

class Light final : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
    float range = 10.0f;      // point and spot lights reach this far
    float spotAngle = 30.0f;  // full cone angle, degrees

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;
};

}  // namespace eng
