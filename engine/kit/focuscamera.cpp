/*
 * Keeps a camera placed relative to a pivot point. Once a frame, lateUpdate first advances a
 * running focus move, then turns mouse input and after it touches into orbit, pan and zoom steps,
 * which read the pivot and distance and reposition the transform. Mouse navigation and one-finger
 * orbiting cancel the focus move, which would otherwise overwrite their position on the next
 * frame. Press and touch state carried between frames separates taps from drags.
 */
#include "engine/kit/focuscamera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"

namespace eng::kit {

Camera* FocusCamera::camera() const { return object().get<Camera>(); }

vec3 FocusCamera::pivot() const {
    // Until a pivot is stored it is derived from the pose, so it travels with the camera and
    // distance() is 10.
    if (pivot_) return *pivot_;
    return transform().position() + transform().forward() * 10.0f;
}

float FocusCamera::distance() const { return glm::length(pivot() - transform().position()); }

void FocusCamera::focus(const Bounds& box, bool animate) {
    Camera* cam = camera();
    vec3 c = box.center, e = box.extents;
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(e.x) ||
        !std::isfinite(e.y) || !std::isfinite(e.z) || e.x < 0 || e.y < 0 || e.z < 0)
        return;
    // Zero extents pass the check above; the floor of 0.5 keeps the camera from landing on the
    // centre of a point-sized box.
    float r = std::max(glm::length(e), 0.5f);
    vec3 fwd = transform().forward();
    float d;
    if (cam && cam->orthographic) {
        cam->orthographicSize = r * 1.1f;
        // distance() still measures to the previous pivot here, because pivot_ is replaced only
        // further down.
        d = std::max(distance(), r * 2.0f);
    } else {
        float vfov = glm::radians(cam ? cam->fieldOfView : 60.0f);
        float aspect = cam ? cam->aspect() : 1.0f;
        float hfov = 2 * std::atan(std::tan(vfov / 2) * aspect);
        // A sphere of radius r touches the narrower view cone at r / sin(half angle). With r = 1
        // and 60 degrees both ways that is 1 / 0.5 * 1.1 = 2.2.
        d = r / std::sin(std::min(vfov, hfov) / 2) * 1.1f;
    }
    vec3 to = c - fwd * d;
    // Set at once even when animating, so an orbit that interrupts the move already turns about
    // the new box.
    pivot_ = c;
    if (!animate) {
        anim_.reset();
        transform().setPosition(to);
        return;
    }
    anim_ = Anim{transform().position(), to, world().clock().unscaledTime()};
}

Ray FocusCamera::rayThrough(const glm::vec2& screen) const {
    if (Camera* cam = camera()) return cam->screenPointToRay(screen);
    return Ray{transform().position(), transform().forward()};
}

Ray FocusCamera::pointerRay() const { return rayThrough(world().service<Input>().mousePosition()); }

void FocusCamera::orbit(const glm::vec2& delta) {
    vec3 p = pivot();
    float dist = distance();
    vec3 e = transform().eulerAngles();
    // Folds angles above 180 to negative ones so the clamp sees a continuous range: 350 becomes
    // -10 instead of being cut to 85.
    float pitch = e.x > 180 ? e.x - 360 : e.x;
    // Dragging right turns the view right; dragging up tilts it to look further down.
    pitch = std::clamp(pitch - delta.y * orbitDegreesPerPixel, -85.0f, 85.0f);
    float yaw = e.y + delta.x * orbitDegreesPerPixel;
    transform().setEulerAngles({pitch, yaw, 0});
    // Must follow the rotation: backing off along the new forward by the old distance keeps the
    // pivot in the middle of the view.
    transform().setPosition(p - transform().forward() * dist);
}

void FocusCamera::pan(const glm::vec2& from, const glm::vec2& to) {
    Camera* cam = camera();
    if (!cam) return;
    // Points at the pivot's depth under the two pointer positions.
    float depth = glm::dot(pivot() - transform().position(), transform().forward());
    // The negated test also catches NaN, which a plain depth <= 0 would let through.
    if (!(depth > 0)) depth = 10;
    vec3 a = cam->screenToWorldPoint({from.x, from.y, depth}), b = cam->screenToWorldPoint({to.x, to.y, depth});
    vec3 shift = a - b;
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || !std::isfinite(shift.z)) return;
    vec3 p = pivot();
    // Pivot and camera take the same shift, so the distance and the view direction survive a pan.
    pivot_ = p + shift;
    transform().setPosition(transform().position() + shift);
}

void FocusCamera::zoom(float factor) {
    vec3 p = pivot();
    float d = std::max(distance() * factor, 0.5f);
    transform().setPosition(p - transform().forward() * d);
}

void FocusCamera::lateUpdate() {
    if (anim_) {
        double t = (world().clock().unscaledTime() - anim_->start) / focusSeconds;
        if (t >= 1) {
            transform().setPosition(anim_->to);
            anim_.reset();
        } else {
            // Smoothstep easing, slow at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.156, t = 0.5
            // gives 0.5.
            float s = float(t * t * (3 - 2 * t));
            transform().setPosition(anim_->from + (anim_->to - anim_->from) * s);
        }
    }
    if (!inputEnabled || !navigation) {
        leftDragging_ = false;
        return;
    }
    Input& in = world().service<Input>();
    glm::vec2 m = in.mousePosition();
    // Dividing by the axis scale brings the movement back to pixels, the unit orbit expects and
    // pan subtracts from the pointer position.
    glm::vec2 delta{in.getAxis("Mouse X") / Input::mouseAxisScale, in.getAxis("Mouse Y") / Input::mouseAxisScale};
    if (in.getMouseButtonDown(0)) {
        pressAt_ = m;
        leftDragging_ = false;
    }
    // A claimed press never becomes a drag here, and a shorter movement stays a tap.
    if (in.getMouseButton(0) && !claimed_ && !leftDragging_ && glm::length(m - pressAt_) > tapPixels) {
        leftDragging_ = true;
        delta = m - pressAt_;  // the movement up to the threshold counts too
    }
    bool moved = delta.x != 0 || delta.y != 0;
    // The right button orbits without a threshold. Orbiting wins over panning when several buttons
    // are held.
    if (moved && ((leftDragging_ && in.getMouseButton(0) && !claimed_) || in.getMouseButton(1))) {
        anim_.reset();
        orbit(delta);
    } else if (moved && in.getMouseButton(2)) {
        anim_.reset();
        pan(m - delta, m);
    }
    if (in.getMouseButtonUp(0)) leftDragging_ = false;
    float wheel = in.mouseScrollDelta().y;
    if (wheel != 0 && std::isfinite(wheel)) {
        anim_.reset();
        // Notches compound: 2 give 0.81, so a distance of 10 becomes 8.1, and -1 gives 1.11. The
        // clamp bounds the factor for extreme wheel values.
        zoom(std::pow(0.9f, std::clamp(wheel, -50.0f, 50.0f)));
    }
    // One finger drags like the left button: past the tap distance it orbits, unless a handle took it.
    int n = std::min(in.touchCount(), maxTouches);
    if (n == 1) {
        Touch t = in.getTouch(0);
        // Also restarts when the count drops from two fingers to one, so the remaining finger's
        // distance from an old anchor does not turn the view.
        if (t.phase == TouchPhase::Began || lastTouchCount_ != 1) {
            touchAt_ = t.position;
            touchDragging_ = false;
        } else if (!claimed_) {
            if (!touchDragging_ && glm::length(t.position - touchAt_) > tapPixels) {
                touchDragging_ = true;
                // Starting from the anchor makes the movement up to the threshold count, as with
                // the mouse.
                lastTouch_ = touchAt_;
            }
            if (touchDragging_ && t.position != lastTouch_) {
                anim_.reset();
                orbit(t.position - lastTouch_);
            }
        }
        lastTouch_ = t.position;
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) touchDragging_ = false;
    } else {
        touchDragging_ = false;
    }
    // Two fingers: their centre pans, their spread zooms.
    if (n == 2) {
        Touch a = in.getTouch(0), b = in.getTouch(1);
        glm::vec2 centre = (a.position + b.position) * 0.5f;
        float spread = glm::length(a.position - b.position);
        // The first frame with two fingers only records centre and spread, as there is nothing to
        // compare with yet.
        if (lastTouchCount_ == 2) {
            if (centre != lastTouchCentre_) pan(lastTouchCentre_, centre);
            // Spreading from 100 to 200 pixels gives 0.5 and halves the distance. Spreads of a
            // pixel or less are skipped to avoid extreme ratios.
            if (lastPinch_ > 1 && spread > 1) zoom(lastPinch_ / spread);
        }
        lastTouchCentre_ = centre;
        lastPinch_ = spread;
    }
    lastTouchCount_ = n;
}

}  // namespace eng::kit
