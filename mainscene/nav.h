#pragma once
// Camera navigation: nav (and marsnav, the same behaviour under its own name) orbits, zooms and pans the
// camera it sits on around a target with the mouse; touchcamera moves an orthographic camera with one
// or two fingers; focustarget pulses a marker's size; playercamera holds the main camera.
#include <array>
#include <vector>
#include <optional>
#include <utility>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

namespace eng {
class Camera;
}

class nav : public eng::Component {
public:
    eng::Ref<eng::Object> target;
    eng::vec3 targetOffset{0.0f};
    float distance = 5.0f, maxDistance = 20.0f, minDistance = 0.6f;
    float xSpeed = 200.0f, ySpeed = 200.0f;
    std::int32_t yMinLimit = -80, yMaxLimit = 80, zoomRate = 40;
    float panSpeed = 0.3f, zoomDampening = 5.0f;
    float xDeg = 0, yDeg = 0, currentDistance = 0, desiredDistance = 0;
    eng::quat currentRotation{1, 0, 0, 0}, desiredRotation{1, 0, 0, 0}, rotation{1, 0, 0, 0};
    eng::vec3 position{0.0f}, deltaposition{0.0f};

    void start() override { Init(); }
    void onEnable() override;
    void lateUpdate() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

    // Measures distance and angles from where the camera is now (a missing target is made in front).
    void Init();
    // Orbits about p from where the camera is now (a framing made by another component), pan offset cleared.
    void retarget(const eng::vec3& p);
    // The camera was put somewhere else (a scene's saved view, a device carrying it): orbits from there about
    // the point at the current distance ahead.
    void follow();
    // One frame of navigation from these inputs (axes in engine units, buttons 0 left, 1 right, 2 middle).
    struct Inputs {
        float mouseX = 0, mouseY = 0, wheel = 0;
        bool right = false, middle = false, leftAlt = false, leftControl = false;
    };
    void step(const Inputs& in, float dt);
    static float ClampAngle(float angle, float min, float max);

private:
    bool started_ = false;
    // Where this component last put the camera (world pose), to see whether something else moved it.
    std::optional<std::pair<eng::vec3, eng::quat>> placed_;
};

class marsnav : public nav {
public:
    const eng::reflect::Type* reflectType() const override;
};

class touchcamera : public eng::Component {
public:
    std::array<std::optional<eng::vec2>, 2> oldTouchPositions;
    eng::vec2 oldTouchVector{0.0f};
    float oldTouchDistance = 0;

    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    // One frame from the touches (pixels, y from the bottom) on a screen of that size.
    void step(const std::vector<eng::vec2>& touches, eng::vec2 screen);
};

class focustarget : public eng::Component {
public:
    float scale = 0.1f;
    std::int32_t mode = 0;  // 0 growing, 1 shrinking
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class playercamera : public eng::Component {
public:
    eng::Camera* cam = nullptr;
    void awake() override;
    void PlayerCam() {}
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
