/*
 * Steers cameras from mouse or touch input and pulses the scale of a marker. Each frame nav first
 * checks whether the camera still stands where it last put it, adopts the new pose if not, then
 * packs the inputs for step, which eases rotation and distance and writes the pose back. The pose
 * recorded in placed_ links one frame to the next, so code here that moves the camera must update
 * it. touchcamera also splits reading from moving, and keeps the previous touches to work out
 * changes. The reflected types are registered together, whichever is asked for first.
 */
#include "mainscene/nav.h"

#include <algorithm>
#include <cmath>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/render/camera.h"

namespace r = eng::reflect;

namespace {

// The engine's angles above 180 read as negative: the orbit starts where the camera looks.
float signedangle(float a) { return a > 180.0f ? a - 360.0f : a; }

eng::quat nlerp(const eng::quat& a, eng::quat b, float t) {
    // q and -q are the same rotation; flipping one when the dot product is negative makes the
    // blend take the shorter way round.
    if (glm::dot(a, b) < 0) b = -b;
    eng::quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    return glm::normalize(q);
}

// Guards the writes to transforms: one NaN or infinity stored there would spoil the poses computed
// from it afterwards.
bool finite(const eng::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// nav is defined before marsnav, which names it as its base and so needs no field list of its own.
void nav::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto fields = [](auto& b) {
        b.field("target", &nav::target)
            .field("targetOffset", &nav::targetOffset)
            .field("distance", &nav::distance)
            .field("maxDistance", &nav::maxDistance)
            .field("minDistance", &nav::minDistance)
            .field("xSpeed", &nav::xSpeed)
            .field("ySpeed", &nav::ySpeed)
            .field("yMinLimit", &nav::yMinLimit)
            .field("yMaxLimit", &nav::yMaxLimit)
            .field("zoomRate", &nav::zoomRate)
            .field("panSpeed", &nav::panSpeed)
            .field("zoomDampening", &nav::zoomDampening)
            .field("xDeg", &nav::xDeg)
            .field("yDeg", &nav::yDeg)
            .field("currentDistance", &nav::currentDistance)
            .field("desiredDistance", &nav::desiredDistance)
            .field("currentRotation", &nav::currentRotation)
            .field("desiredRotation", &nav::desiredRotation)
            .field("rotation", &nav::rotation)
            .field("position", &nav::position)
            .field("deltaposition", &nav::deltaposition);
    };
    auto n = r::define<nav>("nav", r::Kind::Component);
    n.base<eng::Component>().component();
    fields(n);
    r::define<marsnav>("marsnav", r::Kind::Component).base<nav>().component();
    r::define<touchcamera>("touchcamera", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("oldTouchVector", &touchcamera::oldTouchVector)
        .field("oldTouchDistance", &touchcamera::oldTouchDistance);
    r::define<focustarget>("focustarget", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("scale", &focustarget::scale)
        .field("mode", &focustarget::mode);
    r::define<playercamera>("playercamera", r::Kind::Component).base<eng::Component>().component();
}

namespace {
template <class T>
const r::Type* typeof_() {
    nav::registertypes();
    return r::Registry::global().of<T>();
}
}  // namespace

const r::Type* nav::reflectType() const { return typeof_<nav>(); }
const r::Type* marsnav::reflectType() const { return typeof_<marsnav>(); }
const r::Type* touchcamera::reflectType() const { return typeof_<touchcamera>(); }
const r::Type* focustarget::reflectType() const { return typeof_<focustarget>(); }
const r::Type* playercamera::reflectType() const { return typeof_<playercamera>(); }

// Removes at most one full turn, and only beyond 360 either way, before clamping. With limits -80
// and 80, 400 becomes 40, while 350 is not wrapped and ends at 80.
float nav::ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return std::clamp(angle, min, max);
}

void nav::onEnable() {
    // The first enable comes before start, which measures; later ones measure again.
    if (started_) Init();
}

// Takes the camera's present pose as the new starting point, so neither angle nor distance has
// anything left to ease. An existing target overrides the distance field with the measured one; a
// missing target is created at that distance.
void nav::Init() {
    started_ = true;
    auto& t = transform();
    if (!target.get()) {
        eng::Object* go = object().world().create("Cam Target");
        go->transform().setPosition(t.position() + t.forward() * distance);
        target = go->ref();
    }
    const float d = glm::length(t.position() - target.get()->transform().position());
    distance = currentDistance = desiredDistance = d;
    position = t.position();
    rotation = currentRotation = desiredRotation = t.rotation();
    const eng::vec3 e = t.eulerAngles();
    xDeg = signedangle(e.y);
    // A pitch the engine gives as 350 must become -10 here, or ClampAngle would throw it to the
    // upper limit at the first orbit.
    yDeg = signedangle(e.x);
    // Recorded so that the next lateUpdate does not take this pose for an outside move.
    placed_.emplace(t.position(), t.rotation());
}

void nav::retarget(const eng::vec3& p) {
    if (!finite(p)) return;
    // The first Init is only there to create a target that can be moved; the one at the end
    // measures from p.
    if (!target.get()) Init();
    target.get()->transform().setPosition(p);
    // The measured distance starts from the camera's full position, pan included, so keeping the
    // old pan would add it a second time.
    deltaposition = eng::vec3(0.0f);
    Init();
}

void nav::follow() {
    auto& t = transform();
    // The lower bound keeps the new target at least minDistance ahead, even when the current
    // distance is zero.
    retarget(t.position() + t.forward() * std::max(currentDistance, minDistance));
}

void nav::lateUpdate() {
    auto* input = object().world().findService<eng::Input>();
    if (!input) return;
    if (placed_ && target.get()) {
        const auto& t = transform();
        const eng::quat q = t.rotation();
        // The tolerances absorb rounding: 0.0001 units of movement, or a turn of roughly 0.16
        // degrees. The absolute value of the dot product treats q and -q as the same orientation.
        const bool moved = glm::length(t.position() - placed_->first) > 1e-4f ||
                           std::fabs(std::fabs(glm::dot(q, placed_->second)) - 1.0f) > 1e-6f;
        // Must come before step, which would otherwise pull the camera back to its old orbit.
        if (moved) follow();
    }
    Inputs in;
    in.mouseX = input->getAxis("Mouse X");
    in.mouseY = input->getAxis("Mouse Y");
    in.wheel = input->getAxis("Mouse ScrollWheel");
    in.right = input->getMouseButton(1);
    in.middle = input->getMouseButton(2);
    in.leftAlt = input->getKey(eng::key::LeftAlt);
    in.leftControl = input->getKey(eng::key::LeftControl);
    step(in, float(object().world().clock().deltaTime()));
}

void nav::step(const Inputs& in, float dt) {
    if (!target.get()) Init();
    auto& t = transform();
    // The share of the remaining way covered in this frame: 0.02 s at a dampening of 5 gives a
    // tenth. The cap at 1 makes a long frame land on the goal instead of overshooting.
    const float damp = std::clamp(dt * zoomDampening, 0.0f, 1.0f);
    // This chord contains the middle button, so it has to be tested before the plain pan below.
    if (in.middle && in.leftAlt && in.leftControl) {
        // Scaled by the distance, so zooming slows down close to the target: mouseY 1, dt 0.02 and
        // zoomRate 40 take off a tenth, which is 1 at distance 10.
        desiredDistance -= in.mouseY * dt * float(zoomRate) * 0.125f * std::fabs(desiredDistance);
    } else if (in.right) {
        xDeg += in.mouseX * xSpeed * 0.02f;
        yDeg -= in.mouseY * ySpeed * 0.02f;
        yDeg = ClampAngle(yDeg, float(yMinLimit), float(yMaxLimit));
        desiredRotation = eng::eulerToQuat(eng::vec3(yDeg, xDeg, 0));
        // Each frame blends from the actual rotation towards the desired one. This happens only
        // while the right button is held, so on release the turn stops where it is.
        currentRotation = t.rotation();
        rotation = nlerp(currentRotation, desiredRotation, damp);
        t.setRotation(rotation);
    } else if (in.middle) {
        // The pan is kept apart from the target, which stays put; it is added back when the
        // position is written.
        deltaposition += t.right() * (-in.mouseX * panSpeed) + t.up() * (-in.mouseY * panSpeed);
    }
    desiredDistance -= in.wheel * dt * float(zoomRate) * std::fabs(desiredDistance);
    desiredDistance = std::clamp(desiredDistance, minDistance, maxDistance);
    currentDistance += (desiredDistance - currentDistance) * damp;
    const eng::vec3 tp = target.get()->transform().position();
    // Places the camera behind the target along its view: rotation identity, distance 5, no offset
    // and a target at the origin give (0, 0, -5).
    const eng::vec3 p = tp - (rotation * eng::vec3(0, 0, 1) * currentDistance + targetOffset);
    if (!finite(p + deltaposition)) return;
    position = p;
    t.setPosition(position + deltaposition);
    // Read back from the transform, so that the next comparison uses the pose as the engine
    // returns it.
    placed_.emplace(t.position(), t.rotation());
}

void touchcamera::update() {
    auto* input = object().world().findService<eng::Input>();
    auto* cam = object().get<eng::Camera>();
    if (!input || !cam) return;
    std::vector<eng::vec2> touches;
    for (int i = 0; i < input->touchCount(); ++i) touches.push_back(input->getTouch(i).position);
    const float h = float(cam->pixelHeight());
    step(touches, {h > 0 ? h * cam->aspect() : 0.0f, h});
}

// One finger pans; two fingers pan, twist and pinch together. Whenever the number of fingers
// changes, the touches are only stored as a new baseline, so the view does not jump.
void touchcamera::step(const std::vector<eng::vec2>& touches, eng::vec2 screen) {
    auto* cam = object().get<eng::Camera>();
    if (!cam) return;
    auto& t = transform();
    auto move = [&](eng::vec2 v) {
        const eng::vec3 d = t.rotation() * eng::vec3(v.x, v.y, 0);
        if (finite(d)) t.setPosition(t.position() + d);
    };
    if (touches.empty()) {
        oldTouchPositions = {};
        return;
    }
    if (touches.size() == 1) {
        if (oldTouchPositions[0] && !oldTouchPositions[1]) {
            const eng::vec2 first = *oldTouchPositions[0];
            // orthographicSize is half the visible height, so a pixel is worth 2 * size / height
            // units: at size 5 and height 1000, a drag of 100 pixels moves 1 unit. The camera
            // moves against the finger, so the scene follows it.
            if (screen.y > 0) move((first - touches[0]) * cam->orthographicSize / screen.y * 2.0f);
            oldTouchPositions[0] = touches[0];
        } else {
            oldTouchPositions[0] = touches[0];
            oldTouchPositions[1].reset();
        }
        return;
    }
    if (!oldTouchPositions[1]) {
        oldTouchPositions = {touches[0], touches[1]};
        oldTouchVector = touches[0] - touches[1];
        oldTouchDistance = glm::length(oldTouchVector);
        return;
    }
    const eng::vec2 newVector = touches[0] - touches[1];
    const float newDistance = glm::length(newVector);
    // Fingers (nearly) on one spot give no angle and no ratio: only the pan applies then.
    const bool measurable = oldTouchDistance >= 1.0f && newDistance >= 1.0f && screen.y > 0;
    if (screen.y > 0)
        move((*oldTouchPositions[0] + *oldTouchPositions[1] - screen) * cam->orthographicSize / screen.y);
    if (measurable) {
        // The cross product of the two finger vectors divided by their lengths is the sine of the
        // twist. Rounding can push it just past 1, where asin would return NaN, hence the clamp.
        const float s = std::clamp((oldTouchVector.y * newVector.x - oldTouchVector.x * newVector.y) /
                                       oldTouchDistance / newDistance,
                                   -1.0f, 1.0f);
        const float angle = std::asin(s);
        t.setLocalRotation(t.localRotation() * glm::angleAxis(angle, eng::vec3(0, 0, 1)));
        // Fingers spreading from 100 to 200 pixels halve the size, which zooms in.
        cam->orthographicSize *= oldTouchDistance / newDistance;
    }
    // Undoes the earlier move, now with the new midpoint, size and rotation. The pair keeps the
    // scene point between the fingers under them, so the turn and zoom must stay between the two
    // moves.
    if (screen.y > 0) move(-(touches[0] + touches[1] - screen) * cam->orthographicSize / screen.y);
    oldTouchPositions = {touches[0], touches[1]};
    oldTouchVector = newVector;
    oldTouchDistance = newDistance;
}

// Swings between about 0.08 and 0.12 in steps of 0.002, some 20 physics steps each way. The speed
// therefore depends on the physics rate.
void focustarget::fixedUpdate() {
    if (mode == 0) {
        scale += 0.002f;
        if (scale >= 0.12f) mode = 1;
    } else {
        scale -= 0.002f;
        if (scale <= 0.08f) mode = 0;
    }
    transform().setLocalScale(eng::vec3(scale));
}

// Looked up once, so a main camera chosen later is not picked up.
void playercamera::awake() { cam = eng::Camera::main(object().world()); }
