#pragma once
// FocusCamera: the editing camera's navigation, on an object with a Camera. It orbits about a pivot, pans
// and zooms from the mouse and from touches, and frames a box (focus). With the input switch off it takes
// no input at all; with navigation off focus() still frames, but it neither orbits, pans nor zooms.
//
// Orbit: left drag on empty space, one finger or right drag, 0.25 degrees per pixel, yaw about world up,
// pitch about the camera's right within +-85 degrees. Pan: middle drag or two fingers; the point at the
// pivot's depth under the pointer follows it. Zoom: a wheel notch or a pinch multiplies the distance by
// 0.9 (in) or divides by it (out), never closer than 0.5 units. The first pivot is the camera position + forward x 10.
#include <optional>

#include "engine/core/component.h"
#include "engine/core/ray.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

namespace eng {
class Camera;
}

namespace eng::kit {

class FocusCamera final : public Component {
public:
    static constexpr float tapPixels = 5;          // a press that moves less is a tap, not a drag
    static constexpr float orbitDegreesPerPixel = 0.25f;
    static constexpr float focusSeconds = 0.25f;

    // Frames the box: keeps the rotation, puts the box's centre at the pivot and backs off until its sphere
    // fits both fields of view with a margin of 1.1. Animated over focusSeconds of unscaled time unless
    // animate is false. An empty or non-finite box leaves the camera where it is.
    void focus(const Bounds& box, bool animate = true);
    bool focusing() const { return anim_.has_value(); }

    // Takes mouse and touch input at all (an editor blocking interaction turns it off).
    bool inputEnabled = true;
    // Orbits, pans and zooms by itself (off: a system navigates the camera, focus still frames).
    bool navigation = true;

    // Input-device settings of the editor: a tap's double within this time, how many movement deltas are
    // kept for smoothing, how many touches are read at most.
    float doubleTapSeconds = 0.5f;
    int capturedDeltas = 50;
    int maxTouches = 10;

    vec3 pivot() const;
    void setPivot(const vec3& p) { pivot_ = p; }

    // The ray from the camera through a screen point (pixels, y from the bottom); through the pointer.
    Ray rayThrough(const glm::vec2& screen) const;
    Ray pointerRay() const;
    Camera* camera() const;

    // A left press that the editing kit took (a gizmo handle): it does not orbit.
    void claimPointer(bool on) { claimed_ = on; }

    void lateUpdate() override;
    bool wantsFixedUpdate() const override { return false; }

private:
    void orbit(const glm::vec2& deltaPixels);
    void pan(const glm::vec2& from, const glm::vec2& to);
    void zoom(float factor);
    float distance() const;

    std::optional<vec3> pivot_;
    struct Anim {
        vec3 from, to;
        double start;
    };
    std::optional<Anim> anim_;
    glm::vec2 pressAt_{0.0f};
    bool leftDragging_ = false, claimed_ = false;
    float lastPinch_ = 0;
    glm::vec2 lastTouchCentre_{0.0f};
    glm::vec2 touchAt_{0.0f}, lastTouch_{0.0f};
    bool touchDragging_ = false;
    int lastTouchCount_ = 0;
};

}  // namespace eng::kit
