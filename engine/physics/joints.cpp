// Joints: Bullet constraints configured from the current pose; hinge springs and motors each step.
#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/internal.h"

namespace eng::physics_detail {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr int kMotorIterations = 40;  // rounds of a driven hinge (the world's default is 10)

// Orthonormal basis whose column `primary` is a (and column `secondary` as close to b as possible).
btMatrix3x3 basisFrom(const vec3& aIn, const vec3& bIn, int primary) {
    vec3 a = glm::length(aIn) > 1e-6f ? glm::normalize(aIn) : vec3(1, 0, 0);
    vec3 b = bIn - a * glm::dot(a, bIn);
    if (glm::length(b) < 1e-5f) {
        b = std::abs(a.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
        b = b - a * glm::dot(a, b);
    }
    b = glm::normalize(b);
    vec3 c = glm::cross(a, b);
    vec3 cols[3];
    if (primary == 2) {
        // z = a, x = b, y = z cross x
        cols[2] = a;
        cols[0] = b;
        cols[1] = glm::cross(a, b);
    } else {
        cols[0] = a;
        cols[1] = b;
        cols[2] = c;
    }
    return btMatrix3x3(cols[0].x, cols[1].x, cols[2].x, cols[0].y, cols[1].y, cols[2].y, cols[0].z, cols[1].z,
                       cols[2].z);
}

float wrapPi(float a) {
    while (a > 3.14159265f) a -= 6.2831853f;
    while (a < -3.14159265f) a += 6.2831853f;
    return a;
}

// Bullet's hinge stop sends an incoming body back at relaxation x bias times its speed: relaxation is set
// so the rebound is the limit's bounciness, and 0 below bounceMinVelocity (deg/s).
constexpr float kLimitBias = 0.3f;
void setHingeLimit(btHingeConstraint& c, const JointLimits& l, float velocityDeg) {
    float lo = l.min * kDeg, hi = l.max * kDeg;
    if (lo > hi) std::swap(lo, hi);
    float b = std::isfinite(l.bounciness) ? std::clamp(l.bounciness, 0.0f, 1.0f) : 0.0f;
    if (!(std::abs(velocityDeg) >= l.bounceMinVelocity)) b = 0;
    c.setLimit(lo, hi, 0.9f, kLimitBias, b / kLimitBias);
}

bool driveOn(const JointDrive& d) { return d.positionSpring > 0 || d.positionDamper > 0; }

// One drive axis as a velocity motor: the velocity its spring and damper reach by the end of the step,
// solved implicitly (stiff drives stay stable), with no more force than the drive's maximumForce.
// err = target - position, v = rate of the position, invM = inverse mass (or inertia) along the axis.
// motorSign: -1 where Bullet's motor takes the velocity of this body relative to the connected one.
void driveAxis(btGeneric6DofSpring2Constraint& c, int index, const JointDrive& d, float err, float v, float invM,
               float h, float motorSign) {
    float maxF = std::isnan(d.maximumForce) ? 0.0f : std::max(0.0f, d.maximumForce);
    if (!driveOn(d) || invM <= 0 || maxF <= 0) {
        c.enableMotor(index, false);
        return;
    }
    float k = std::max(0.0f, d.positionSpring), damp = std::max(0.0f, d.positionDamper);
    float vNew = (v + h * invM * k * err) / (1 + h * invM * (damp + h * k));
    float impulse = std::abs(vNew - v) / invM + (k * std::abs(err) + damp * std::abs(v)) * h;
    float force = std::min(impulse / h, maxF);
    c.enableMotor(index, force > 0);
    c.setTargetVelocity(index, motorSign * vNew);
    c.setMaxMotorForce(index, force);
}
}  // namespace

void Impl::configureJoint(JointRec& jr) {
    Joint& j = *jr.j;
    dropConstraint(jr);
    jr.settings = true;
    RigidBody* own = j.object().get<RigidBody>();
    BodyRec* a = own ? own->rec_ : nullptr;
    if (!a) return;  // a joint needs a body on its object
    RigidBody* other = j.connectedBody();
    BodyRec* b = other ? other->rec_ : nullptr;
    if (other && !b) return;  // waits for the connected body
    if (b == a) {
        Log::warning("joint on " + j.object().name() + " is connected to its own body; it joins nothing");
        jr.dirty = false;
        return;
    }
    if (a->dirty) rebuildBody(*a);
    if (b && b->dirty) rebuildBody(*b);
    if (!a->inWorld || (b && !b->inWorld)) return;
    Transform& t = j.transform();
    vec3 anchorW = t.transformPoint(j.anchor_);
    vec3 axisW = t.transformDirection(glm::length(j.axis_) > 1e-6f ? j.axis_ : vec3(1, 0, 0));
    vec3 second = t.transformDirection(vec3(0, 1, 0));
    if (auto* cj = dynamic_cast<ConfigurableJoint*>(&j)) second = t.transformDirection(cj->secondaryAxis());
    bool hinge = dynamic_cast<HingeJoint*>(&j) != nullptr;
    btMatrix3x3 basis = basisFrom(axisW, second, hinge ? 2 : 0);
    btTransform J(basis, bt(anchorW));
    jr.frameA = a->rb->getWorldTransform().inverse() * J;
    vec3 connectedW = anchorW;
    if (!j.autoConfigure_) connectedW = b ? other->transform().transformPoint(j.connectedAnchor_) : j.connectedAnchor_;
    btTransform JB(basis, bt(connectedW));
    jr.frameB = b ? b->rb->getWorldTransform().inverse() * JB : JB;
    if (j.autoConfigure_) j.connectedAnchor_ = b ? other->transform().inverseTransformPoint(anchorW) : anchorW;
    jr.a = a;
    jr.b = b;
    makeConstraint(jr);
}

void Impl::makeConstraint(JointRec& jr) {
    Joint& j = *jr.j;
    BodyRec* a = jr.a;
    BodyRec* b = jr.b;
    const bool hinge = dynamic_cast<HingeJoint*>(&j) != nullptr;
    btRigidBody& rbA = *a->rb;
    btRigidBody& rbB = b ? *b->rb : btTypedConstraint::getFixedBody();
    if (hinge) {
        jr.c = std::make_unique<btHingeConstraint>(rbA, rbB, jr.frameA, jr.frameB, false);
    } else if (dynamic_cast<ConfigurableJoint*>(&j)) {
        jr.c = std::make_unique<btGeneric6DofSpring2Constraint>(rbA, rbB, jr.frameA, jr.frameB, RO_XYZ);
    } else {
        jr.c = std::make_unique<btFixedConstraint>(rbA, rbB, jr.frameA, jr.frameB);
    }
    jr.fb = btJointFeedback();
    jr.settings = true;
    jr.c->setUserConstraintPtr(&j);  // the solver reads the mass scales through it
    jr.c->setJointFeedback(&jr.fb);
    jr.c->enableFeedback(true);
    jr.dirty = false;
    dyn->addConstraint(jr.c.get(), !j.enableCollision_);
    rbA.activate(true);
    if (b) rbB.activate(true);
}

void Impl::applyJointSettings(JointRec& jr) {
    jr.settings = false;
    if (auto* h = dynamic_cast<HingeJoint*>(jr.j)) {
        auto* c = static_cast<btHingeConstraint*>(jr.c.get());
        if (h->useLimits()) {
            setHingeLimit(*c, h->limits(), h->velocity());
        } else {
            c->setLimit(1, -1);
        }
    } else if (auto* cj = dynamic_cast<ConfigurableJoint*>(jr.j)) {
        auto* c = static_cast<btGeneric6DofSpring2Constraint*>(jr.c.get());
        using M = ConfigurableJointMotion;
        auto range = [](M m, float lo, float hi, float& outLo, float& outHi) {
            if (m == M::Locked) outLo = outHi = 0;
            else if (m == M::Limited) outLo = lo, outHi = hi;
            else outLo = 1, outHi = -1;  // free
        };
        float l = std::abs(cj->linearLimit.limit);
        btVector3 llo, lhi, alo, ahi;
        M lin[3] = {cj->xMotion, cj->yMotion, cj->zMotion};
        for (int i = 0; i < 3; ++i) {
            float lo, hi;
            range(lin[i], -l, l, lo, hi);
            llo[i] = lo;
            lhi[i] = hi;
        }
        float lo, hi;
        range(cj->angularXMotion, cj->lowAngularXLimit.limit * kDeg, cj->highAngularXLimit.limit * kDeg, lo, hi);
        alo[0] = lo, ahi[0] = hi;
        float ay = std::abs(cj->angularYLimit.limit) * kDeg, az = std::abs(cj->angularZLimit.limit) * kDeg;
        range(cj->angularYMotion, -ay, ay, lo, hi);
        alo[1] = lo, ahi[1] = hi;
        range(cj->angularZMotion, -az, az, lo, hi);
        alo[2] = lo, ahi[2] = hi;
        c->setLinearLowerLimit(llo);
        c->setLinearUpperLimit(lhi);
        c->setAngularLowerLimit(alo);
        c->setAngularUpperLimit(ahi);
        // Drives run as motors set each step (preStepJoints): Bullet's own springs know no force cap.
        for (int i = 0; i < 6; ++i) {
            c->enableSpring(i, false);
            c->enableMotor(i, false);
        }
    }
    if (jr.a) jr.a->rb->activate(true);
    if (jr.b) jr.b->rb->activate(true);
}

void Impl::preStepConfigurable(JointRec& jr, double dt) {
    auto& cj = static_cast<ConfigurableJoint&>(*jr.j);
    auto* c = static_cast<btGeneric6DofSpring2Constraint*>(jr.c.get());
    using M = ConfigurableJointMotion;
    const JointDrive* lin[3] = {&cj.xDrive, &cj.yDrive, &cj.zDrive};
    const JointDrive* ang[3] = {&cj.angularXDrive, &cj.angularYZDrive, &cj.angularYZDrive};
    M linMotion[3] = {cj.xMotion, cj.yMotion, cj.zMotion};
    M angMotion[3] = {cj.angularXMotion, cj.angularYMotion, cj.angularZMotion};
    bool any = false;
    for (int i = 0; i < 3; ++i)
        any = any || (driveOn(*lin[i]) && linMotion[i] != M::Locked) || (driveOn(*ang[i]) && angMotion[i] != M::Locked);
    if (!any) return;
    c->calculateTransforms();
    btRigidBody& A = *jr.a->rb;
    btRigidBody* B = jr.b ? jr.b->rb.get() : nullptr;
    float h = float(dt);
    // Positions are the connected side's pivot relative to this body's, in this body's joint frame.
    btVector3 pa = c->getCalculatedTransformA().getOrigin(), pb = c->getCalculatedTransformB().getOrigin();
    btVector3 relVel = (B ? B->getVelocityInLocalPoint(pb - B->getCenterOfMassPosition()) : btVector3(0, 0, 0)) -
                       A.getVelocityInLocalPoint(pa - A.getCenterOfMassPosition());
    float invM = float(A.getInvMass() + (B ? B->getInvMass() : 0));
    for (int i = 0; i < 3; ++i) {
        if (linMotion[i] == ConfigurableJointMotion::Locked) {
            c->enableMotor(i, false);
            continue;
        }
        btVector3 ax = c->getCalculatedTransformA().getBasis().getColumn(i);
        float x = float(c->getRelativePivotPosition(i));
        driveAxis(*c, i, *lin[i], cj.targetPosition[i] - x, float(relVel.dot(ax)), invM, h, -1.0f);
    }
    // Angular error: the turn that brings the connected frame to targetRotation, as a world rotation
    // vector, taken about each of the constraint's axes.
    btMatrix3x3 fa = c->getCalculatedTransformA().getBasis(), fb = c->getCalculatedTransformB().getBasis();
    btMatrix3x3 current = fa.transpose() * fb;
    quat tq = cj.targetRotation;
    if (!(glm::length(tq) > 1e-6f)) tq = quat(1, 0, 0, 0);
    btMatrix3x3 target(bt(glm::normalize(tq)));
    btQuaternion turn;
    (fa * target * current.transpose() * fa.transpose()).getRotation(turn);
    if (turn.w() < 0) turn = -turn;  // the short way round
    btVector3 errW = turn.getAxis() * turn.getAngle();
    if (!(turn.getAngle() > 1e-9)) errW.setZero();
    btVector3 relW = (B ? B->getAngularVelocity() : btVector3(0, 0, 0)) - A.getAngularVelocity();
    for (int i = 0; i < 3; ++i) {
        if (angMotion[i] == M::Locked) {
            c->enableMotor(3 + i, false);
            continue;
        }
        btVector3 ax = c->getAxis(i);
        float invI = float(ax.dot(A.getInvInertiaTensorWorld() * ax) + (B ? ax.dot(B->getInvInertiaTensorWorld() * ax) : 0));
        driveAxis(*c, 3 + i, *ang[i], float(errW.dot(ax)), float(relW.dot(ax)), invI, h, -1.0f);
    }
    A.activate(true);
    if (B) B->activate(true);
}

// A driven hinge is solved for more rounds than the contacts around it: the last rounds give the motor the
// final word, so a wheel under a jittering contact turns at its target instead of a few per cent below it.
static void motorIterations(btTypedConstraint& c, bool driven) {
    const int want = driven ? kMotorIterations : -1;
    if (c.getOverrideNumSolverIterations() != want) c.setOverrideNumSolverIterations(want);
}

void Impl::preStepJoints(double dt) {
    for (auto& up : joints) {
        JointRec& jr = *up;
        if (jr.c && dynamic_cast<ConfigurableJoint*>(jr.j)) {
            preStepConfigurable(jr, dt);
            continue;
        }
        auto* h = dynamic_cast<HingeJoint*>(jr.j);
        if (!h || !jr.c) continue;
        auto* c = static_cast<btHingeConstraint*>(jr.c.get());
        if (h->useLimits() && h->limits().bounciness > 0) setHingeLimit(*c, h->limits(), h->velocity());
        float w = h->velocity() * kDeg;
        if (h->useMotor() && h->motor().force > 0) {
            float target = h->motor().targetVelocity * kDeg;
            bool coast = h->motor().freeSpin != 0 && ((target >= 0 && w >= target) || (target <= 0 && w <= target));
            c->enableAngularMotor(!coast, target, btScalar(h->motor().force * dt));
            motorIterations(*c, true);
            jr.a->rb->activate(true);
        } else if (h->useSpring() && !h->useMotor()) {
            // Spring and damper solved implicitly: the velocity the spring would reach by the end of the step,
            // driven by a motor as strong as the spring's own torque. Explicit torques would blow up for
            // the stiff springs devices use.
            btVector3 ax = (jr.a->rb->getWorldTransform().getBasis() * jr.frameA.getBasis()).getColumn(2);
            btScalar invI = ax.dot(jr.a->rb->getInvInertiaTensorWorld() * ax);
            if (jr.b) invI += ax.dot(jr.b->rb->getInvInertiaTensorWorld() * ax);
            if (invI <= 0) continue;
            float k = std::max(0.0f, h->spring().spring), d = std::max(0.0f, h->spring().damper);
            float err = wrapPi(h->spring().targetPosition * kDeg - h->angle() * kDeg);
            float h_ = float(dt);
            float wNew = float((w + h_ * invI * k * err) / (1 + h_ * invI * (d + h_ * k)));
            float impulse = float(std::abs(wNew - w) / invI) + (k * std::abs(err) + d * std::abs(w)) * h_;
            c->enableAngularMotor(impulse > 0, wNew, impulse);
            jr.a->rb->activate(true);
        } else {
            c->enableAngularMotor(false, 0, 0);
            motorIterations(*c, false);
        }
    }
}

void Impl::postStepJoints() {
    std::vector<std::pair<Joint*, float>> broken;
    for (auto& up : joints) {
        JointRec& jr = *up;
        if (!jr.c) continue;
        float f = float(jr.fb.m_appliedForceBodyA.length());
        float tq = float(jr.fb.m_appliedTorqueBodyA.length());
        float limitF = jr.j->breakForce_, limitT = jr.j->breakTorque_;
        if (f > limitF) broken.push_back({jr.j, f});
        else if (tq > limitT) broken.push_back({jr.j, tq});
    }
    for (auto& [j, value] : broken) {
        if (!j->rec_) continue;
        j->broken_ = true;
        dropConstraint(*j->rec_);
        pw.jointBroken.invoke(*j, value);
        j->destroy();
    }
}

}  // namespace eng::physics_detail

namespace eng {

using namespace physics_detail;

Joint::~Joint() = default;

void Joint::awake() {}

void Joint::onEnable() {
    if (broken_) return;
    physics_ = &world().service<PhysicsWorld>();
    Impl::of(*physics_)->addJoint(*this);
}

void Joint::onDisable() {
    if (physics_) Impl::of(*physics_)->removeJoint(*this);
}

void Joint::reconfigure() {
    if (rec_) rec_->dirty = true;
}

void Joint::settingsChanged() {
    if (rec_) rec_->settings = true;
}

RigidBody* Joint::connectedBody() const { return dynamic_cast<RigidBody*>(connected_.component()); }

void Joint::setConnectedBody(RigidBody* b) {
    connected_ = b ? b->handle() : Handle{};
    reconfigure();
}
void Joint::setAnchor(const vec3& a) {
    anchor_ = a;
    reconfigure();
}
void Joint::setAxis(const vec3& a) {
    axis_ = a;
    reconfigure();
}
void Joint::setConnectedAnchor(const vec3& a) {
    connectedAnchor_ = a;
    if (!autoConfigure_) reconfigure();
}
void Joint::setAutoConfigureConnectedAnchor(bool on) {
    autoConfigure_ = on;
    reconfigure();
}
void Joint::setEnableCollision(bool on) {
    enableCollision_ = on;
    reconfigure();
}

vec3 Joint::currentForce() const { return rec_ && rec_->c ? gl(rec_->fb.m_appliedForceBodyA) : vec3(0.0f); }
vec3 Joint::currentTorque() const { return rec_ && rec_->c ? gl(rec_->fb.m_appliedTorqueBodyA) : vec3(0.0f); }

void HingeJoint::setUseMotor(bool on) {
    useMotor_ = on;
    settingsChanged();
}
void HingeJoint::setMotor(const JointMotor& m) {
    motor_ = m;
    settingsChanged();
}
void HingeJoint::setUseSpring(bool on) {
    useSpring_ = on;
    settingsChanged();
}
void HingeJoint::setSpring(const JointSpring& s) {
    spring_ = s;
    settingsChanged();
}
void HingeJoint::setUseLimits(bool on) {
    useLimits_ = on;
    settingsChanged();
}
void HingeJoint::setLimits(const JointLimits& l) {
    limits_ = l;
    settingsChanged();
}

float HingeJoint::angle() const {
    JointRec* jr = rec_;
    if (!jr || !jr->c) return 0;
    btTransform wa = jr->a->rb->getWorldTransform() * jr->frameA;
    btTransform wb = jr->b ? jr->b->rb->getWorldTransform() * jr->frameB : jr->frameB;
    btMatrix3x3 rel = wb.getBasis().transpose() * wa.getBasis();
    return float(std::atan2(rel[1][0], rel[0][0])) / kDeg;
}

float HingeJoint::velocity() const {
    JointRec* jr = rec_;
    if (!jr || !jr->c) return 0;
    btVector3 ax = (jr->a->rb->getWorldTransform().getBasis() * jr->frameA.getBasis()).getColumn(2);
    btVector3 w = jr->a->rb->getAngularVelocity();
    if (jr->b) w -= jr->b->rb->getAngularVelocity();
    return float(w.dot(ax)) / kDeg;
}

void ConfigurableJoint::setSecondaryAxis(const vec3& a) {
    secondaryAxis_ = a;
    reconfigure();
}

}  // namespace eng
