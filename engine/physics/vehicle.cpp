// Wheels: a suspension ray per wheel, spring and damper along the body's up axis, drive, brake and tyre
// grip at the contact. Grip and brake forces are limited to what stops the sliding in one step (gravity
// along the ground included), so they never overshoot and jitter, and a braked car at rest stays put.
#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/physics/internal.h"

namespace eng::physics_detail {

void Impl::stepWheels(double dt) {
    // Grounded wheels per body share its mass for the grip limits.
    std::map<BodyRec*, int> grounded;
    struct Probe {
        WheelCollider* w;
        BodyRec* body;
        RaycastHit hit;
        bool ok;
        vec3 top, up;
    };
    std::vector<Probe> probes;
    for (WheelCollider* w : wheels) {
        if (!w->isActiveAndEnabled()) continue;
        RigidBody* rbc = w->attachedRigidbody();
        BodyRec* br = rbc ? rbc->rec_ : nullptr;
        if (!br || !br->inWorld) {
            w->grounded_ = false;
            continue;
        }
        Probe p{w, br, {}, false, {}, {}};
        const Transform& bt_ = br->b->transform();
        p.up = glm::normalize(bt_.rotation() * vec3(0, 1, 0));
        p.top = w->transform().transformPoint(w->center);
        float reach = std::max(0.0f, w->suspensionDistance) + std::max(0.0f, w->radius);
        RaycastHit best;
        bool any = false;
        for (auto& cr : colliders) {
            // Not the car itself: nothing on or below its body's object (its own wheels' meshes included).
            if (!cr->shape || cr->c->isTrigger() || cr->owner == br || cr->c->object().isChildOf(br->b->object()))
                continue;
            RaycastHit h;
            if (rayCollider(*cr, p.top, -p.up, reach, h) && (!any || h.distance < best.distance)) {
                best = h;
                any = true;
            }
        }
        p.ok = any;
        p.hit = best;
        if (any) ++grounded[br];
        probes.push_back(p);
    }
    float h = float(dt);
    for (Probe& p : probes) {
        WheelCollider& w = *p.w;
        btRigidBody& rb = *p.body->rb;
        float mass = rb.getInvMass() > 0 ? float(1 / rb.getInvMass()) : 0;
        float share = grounded[p.body] > 0 ? mass / float(grounded[p.body]) : mass;
        quat bodyRot = p.body->b->transform().rotation();
        quat steer = glm::angleAxis(w.steerAngle * 3.14159265f / 180.0f, vec3(0, 1, 0));
        vec3 fwd = glm::normalize(bodyRot * steer * vec3(0, 0, 1));
        float inertia = std::max(0.5f * std::max(w.mass, 0.1f) * w.radius * w.radius, 1e-4f);
        if (!p.ok) {
            w.grounded_ = false;
            w.slidingF_ = w.slidingS_ = false;
            w.compression_ = 0;
            // Free wheel: motor spins it up, brake and a little drag slow it.
            w.spinVelocity_ += w.motorTorque / inertia * h;
            float brake = std::isinf(w.brakeTorque) ? 1e9f : w.brakeTorque;
            float dv = brake / inertia * h;
            w.spinVelocity_ = std::abs(w.spinVelocity_) <= dv ? 0 : w.spinVelocity_ - std::copysign(dv, w.spinVelocity_);
            w.spinAngle_ += w.spinVelocity_ * h;
            w.rpm_ = w.spinVelocity_ * 60.0f / 6.2831853f;
            continue;
        }
        w.grounded_ = true;
        float reach = std::max(0.0f, w.suspensionDistance) + w.radius;
        float compression = std::clamp(reach - p.hit.distance, 0.0f, std::max(0.0f, w.suspensionDistance) + w.radius);
        float rate = (compression - w.compression_) / h;
        w.compression_ = compression;
        vec3 contact = p.hit.point;
        vec3 n = p.hit.normal;
        float susp = std::max(0.0f, w.spring * compression + w.damper * rate);
        vec3 com = gl(rb.getCenterOfMassPosition());
        rb.activate(true);
        rb.applyForce(bt(p.up * susp), bt(p.top - com));
        // Tyre directions on the ground plane.
        vec3 f = fwd - n * glm::dot(fwd, n);
        if (glm::length(f) < 1e-5f) f = fwd;
        f = glm::normalize(f);
        vec3 side = glm::normalize(glm::cross(n, f));
        vec3 v = gl(rb.getVelocityInLocalPoint(bt(contact - com)));
        float vf = glm::dot(v, f), vs = glm::dot(v, side);
        float normalLoad = std::max(susp, 0.0f);
        float radius = std::max(w.radius, 0.01f);
        // Sliding speeds over the ground: the wheel's rim against the road, and sideways.
        float slideF = std::abs(w.spinVelocity_ * radius - vf), slideS = std::abs(vs);
        const WheelFrictionCurve& cf = w.forwardFriction;
        const WheelFrictionCurve& cs = w.sidewaysFriction;
        auto peakSlip = [](const WheelFrictionCurve& c) { return std::isfinite(c.extremumSlip) ? std::max(0.0f, c.extremumSlip) : 0.0f; };
        float peakF = cf.evaluate(peakSlip(cf)) * normalLoad, peakS = cs.evaluate(peakSlip(cs)) * normalLoad;
        // A tyre that slid in the last step grips as the curve gives at its sliding speed; one that held,
        // up to the curve's peak.
        float gripF = w.slidingF_ ? cf.evaluate(peakSlip(cf) + slideF) * normalLoad : peakF;
        float gripS = w.slidingS_ ? cs.evaluate(peakSlip(cs) + slideS) * normalLoad : peakS;
        float drive = w.motorTorque / std::max(w.radius, 0.01f);
        float brakeT = std::isinf(w.brakeTorque) ? 1e12f : std::max(0.0f, w.brakeTorque);
        float brakeF = brakeT / std::max(w.radius, 0.01f);
        // Forces that stop the contact sliding within the step. The velocity part uses the body's mass as
        // felt at the contact (with its turning), shared by the grounded wheels: the plain mass overshoots
        // and makes the body rock from step to step. Gravity and the wheel's own spring also push along
        // the ground during the step; counting them keeps a braked car on a slope still.
        int nGround = std::max(1, grounded[p.body]);
        auto feltMass = [&](const vec3& dir) {
            btVector3 rc = bt(contact - com).cross(bt(dir));
            btScalar inv = rb.getInvMass() + rc.dot(rb.getInvInertiaTensorWorld() * rc);
            return inv > 0 ? float(1 / inv) / float(nGround) : 0.0f;
        };
        vec3 g = gl(rb.getGravity());
        float holdF = -feltMass(f) * vf / h - share * glm::dot(g, f) - susp * glm::dot(p.up, f);
        float holdS = -feltMass(side) * vs / h - share * glm::dot(g, side) - susp * glm::dot(p.up, side);
        // The brake gives what the drive leaves of the holding force, up to its own limit.
        float wantF = drive + std::clamp(holdF - drive, -brakeF, brakeF);
        float longF = std::clamp(wantF, -gripF, gripF);
        float latF = std::clamp(holdS, -gripS, gripS);
        // A tyre slides when it is asked for more than it grips (a little margin keeps a tyre at its
        // peak from flickering between the two).
        bool slideNowF = std::abs(wantF) > gripF * 1.0001f + 1e-4f;
        bool slideNowS = std::abs(holdS) > gripS * 1.0001f + 1e-4f;
        rb.applyForce(bt(f * longF + side * latF), bt(contact - com));
        w.hit_.point = contact;
        w.hit_.normal = n;
        w.hit_.forwardDir = f;
        w.hit_.sidewaysDir = side;
        w.hit_.force = susp;
        w.hit_.collider = p.hit.collider;
        if (slideNowF) {
            // Spinning or locking: the wheel turns by its own torques against the road's grip.
            w.spinVelocity_ += (w.motorTorque - longF * radius) / inertia * h;
            float dv = brakeT / inertia * h;
            w.spinVelocity_ = std::abs(w.spinVelocity_) <= dv ? 0 : w.spinVelocity_ - std::copysign(dv, w.spinVelocity_);
        } else {
            w.spinVelocity_ = vf / radius;  // rolling
        }
        // Reported slips, signed as the tyre's force: on the rising part while it holds, beyond the peak
        // by the sliding speed while it slides.
        auto slipOf = [&](const WheelFrictionCurve& c, float pk, float force, bool sliding, float slide) {
            float s0 = peakSlip(c);
            float mag = sliding ? s0 + slide : (pk > 0 ? s0 * std::min(1.0f, std::abs(force) / pk) : 0.0f);
            return force < 0 ? -mag : mag;
        };
        w.hit_.forwardSlip = slipOf(cf, peakF, longF, slideNowF, std::abs(w.spinVelocity_ * radius - vf));
        w.hit_.sidewaysSlip = slipOf(cs, peakS, -latF, slideNowS, slideS);
        w.slidingF_ = slideNowF;
        w.slidingS_ = slideNowS;
        w.spinAngle_ += w.spinVelocity_ * h;
        w.rpm_ = w.spinVelocity_ * 60.0f / 6.2831853f;
    }
}

}  // namespace eng::physics_detail

namespace eng {

using namespace physics_detail;

WheelCollider::~WheelCollider() = default;

void WheelCollider::onEnable() {
    physics_ = &world().service<PhysicsWorld>();
    auto& v = Impl::of(*physics_)->wheels;
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void WheelCollider::onDisable() {
    if (physics_) std::erase(Impl::of(*physics_)->wheels, this);
    grounded_ = false;
}

RigidBody* WheelCollider::attachedRigidbody() const {
    for (Object* o = &object(); o; o = o->parent())
        if (auto* rb = o->get<RigidBody>()) return rb;
    return nullptr;
}

bool WheelCollider::getGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelCollider::getWorldPose(vec3& position, quat& rotation) const {
    const Transform& t = transform();
    RigidBody* rb = attachedRigidbody();
    quat bodyRot = rb ? rb->transform().rotation() : t.rotation();
    vec3 up = bodyRot * vec3(0, 1, 0);
    vec3 top = t.transformPoint(center);
    float travel = grounded_ ? std::max(0.0f, suspensionDistance + radius - compression_ - radius)
                             : std::max(0.0f, suspensionDistance);
    position = top - up * travel;
    quat steer = glm::angleAxis(steerAngle * 3.14159265f / 180.0f, vec3(0, 1, 0));
    quat spin = glm::angleAxis(spinAngle_, vec3(1, 0, 0));
    rotation = glm::normalize(bodyRot * steer * spin);
}

float WheelFrictionCurve::evaluate(float slip) const {
    auto clean = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    float s = std::abs(clean(slip));
    float es = std::max(0.0f, clean(extremumSlip)), ev = clean(extremumValue);
    float as = clean(asymptoteSlip), av = clean(asymptoteValue);
    float k = std::max(0.0f, clean(stiffness));
    float v;
    if (s < es) v = ev * s / es;
    else if (s < as) v = ev + (av - ev) * (s - es) / (as - es);
    else v = av;
    return std::max(0.0f, v * k);
}

// --- Car controller ---

void CarController::setInput(float throttle, float brake, float steering) {
    auto clean = [](float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; };
    throttle_ = clean(throttle, 0, 1);
    brake_ = clean(brake, 0, 1);
    steering_ = clean(steering, -1, 1);
}

void CarController::shiftGear(int gear) {
    if (gear < -1 || gear >= numberOfGears() || gear == gear_ || (changingGear() && gear == targetGear_)) return;
    targetGear_ = gear;
    shiftLeft_ = std::max(shiftTime, 1e-6f);
}

void CarController::onDisable() {
    for (WheelCollider* w : wheels()) {
        w->motorTorque = 0;
        w->steerAngle = 0;
    }
}

std::vector<WheelCollider*> CarController::wheels() const {
    return const_cast<Object&>(object()).getAllInChildren<WheelCollider>(true);
}

float CarController::speedKmh() const {
    RigidBody* rb = object().get<RigidBody>();
    if (!rb) return 0;
    return glm::dot(rb->velocity(), transform().forward()) * 3.6f;
}

float CarController::torqueShare(float rpm) const {
    if (!(revLimit > 0) || !std::isfinite(rpm)) return 1.0f;
    const float ratio = std::abs(gear_ < 0 ? reverseRatio : (gearRatios.empty() ? 1.0f : gearRatios[std::size_t(gear_)]));
    if (!(ratio > 0)) return 1.0f;
    const float limit = revLimit / ratio;
    const float startAt = std::clamp(std::isfinite(revLimitStart) ? revLimitStart : 0.8f, 0.0f, 0.999f) * limit;
    const float r = std::abs(rpm);
    if (r <= startAt) return 1.0f;
    if (r >= limit) return 0.0f;
    return (limit - r) / (limit - startAt);
}

void CarController::fixedUpdate() {
    RigidBody* rb = object().get<RigidBody>();
    auto list = wheels();
    if (pleaseresetphysic > 0) {
        --pleaseresetphysic;
        if (pleaseresetphysic > 0) {
            throttle_ = brake_ = steering_ = 0;
            for (WheelCollider* w : list) {
                w->steerAngle = 0;
                w->motorTorque = 0;
                w->brakeTorque = 0.1f;
                w->setEnabled(false);
            }
            if (rb) rb->setIsKinematic(true);
        } else {
            if (rb) rb->setIsKinematic(false);
            for (WheelCollider* w : list) {
                w->setEnabled(true);
                w->brakeTorque = 0;
            }
        }
        return;
    }
    float dt = float(world().clock().fixedDeltaTime());
    float speed = speedKmh();
    if (shiftLeft_ > 0) {
        shiftLeft_ -= dt;
        if (shiftLeft_ <= 0) {
            shiftLeft_ = 0;
            gear_ = targetGear_;
        }
    }
    if (automaticGears && gear_ >= 0 && shiftLeft_ <= 0) {
        int top = numberOfGears() - 1;
        if (gear_ < top && gear_ < int(shiftUpSpeeds.size()) && speed > shiftUpSpeeds[std::size_t(gear_)])
            shiftGear(gear_ + 1);
        else if (gear_ > 0 && gear_ - 1 < int(shiftUpSpeeds.size()) && speed < shiftUpSpeeds[std::size_t(gear_ - 1)] * 0.8f)
            shiftGear(gear_ - 1);
    }
    float ratio = gear_ < 0 ? -reverseRatio : (gearRatios.empty() ? 1.0f : gearRatios[std::size_t(gear_)]);
    float torque = engineOn_ && shiftLeft_ <= 0 ? throttle_ * maxMotorTorque * ratio : 0.0f;
    vec3 com = rb ? transform().inverseTransformPoint(rb->worldCenterOfMass()) : vec3(0.0f);
    int driven = 0;
    std::vector<bool> isFront(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        isFront[i] = transform().inverseTransformPoint(list[i]->transform().position()).z > com.z;
        bool d = drive == Drive::All || (drive == Drive::Front) == isFront[i];
        driven += d;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        WheelCollider* w = list[i];
        bool d = drive == Drive::All || (drive == Drive::Front) == isFront[i];
        float t = d && driven ? torque / float(driven) : 0.0f;
        // The rev limit acts on a wheel turning the way it is driven; against it the engine brakes nothing.
        if (t != 0 && w->rpm() * t > 0) {
            t *= torqueShare(w->rpm());
            // A wheel off the ground turns by its torque alone: no more than takes it half-way to the limit
            // in one step, so the explicit step never carries it past.
            const float ratio = std::abs(gear_ < 0 ? reverseRatio : (gearRatios.empty() ? 1.0f : gearRatios[std::size_t(gear_)]));
            if (revLimit > 0 && ratio > 0 && dt > 0) {
                const float inertia = std::max(0.5f * std::max(w->mass, 0.1f) * w->radius * w->radius, 1e-4f);
                const float room = (revLimit / ratio - std::abs(w->rpm())) * 6.2831853f / 60.0f;
                const float cap = std::max(0.0f, room) * inertia / dt * 0.5f;
                t = std::clamp(t, -cap, cap);
            }
        }
        w->motorTorque = t;
        w->brakeTorque = brake_ * maxBrakeTorque;
        w->steerAngle = isFront[i] ? steering_ * maxSteerAngle : 0.0f;
    }
}

}  // namespace eng
