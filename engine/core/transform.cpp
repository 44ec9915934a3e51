/*
 * Converts between Euler angles and quaternions, computes aimed and limited turns, and places
 * objects in a parent hierarchy. A Transform stores position, rotation and scale relative to its
 * parent; world values are worked out on request by walking up the parents. World setters convert
 * their input back into the parent's space before storing it, and the basic setters finish with
 * touched, which counts the write.
 */
#include "engine/core/transform.h"
#include "engine/core/turn.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace eng {

// Applied to a vector, the rightmost factor acts first: z, then x, then y. quatToEuler must
// extract in the same order.
quat eulerToQuat(const vec3& d) {
    vec3 r = glm::radians(d);
    quat qx = glm::angleAxis(r.x, vec3(1, 0, 0));
    quat qy = glm::angleAxis(r.y, vec3(0, 1, 0));
    quat qz = glm::angleAxis(r.z, vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

static float wrap360(float a) {
    // fmod keeps the sign, so -90 stays -90 and becomes 270 below.
    float w = std::fmod(a, 360.0f);
    if (w < 0) w += 360.0f;
    if (w >= 360.0f) w -= 360.0f;
    // Values a hair below 360 read as 0, as a user expects after turning a full circle.
    if (360.0f - w < 1e-4f) w = 0;
    return w;
}

// Returns one of several equal triples: (100, 0, 0) comes back as (80, 180, 180).
vec3 quatToEuler(const quat& qIn) {
    quat q = glm::normalize(qIn);
    mat4 m = glm::mat4_cast(q);
    float y, x, z;
    glm::extractEulerAngleYXZ(m, y, x, z);  // m = Ry(y) * Rx(x) * Rz(z), x in [-90, 90]
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

quat rotateTowards(const quat& from, const quat& to, float maxDegrees) {
    float angle = angleBetween(from, to);
    // Returns the target itself when it is within reach, which also avoids dividing by a zero
    // angle. At 90 degrees apart with a limit of 30, slerp gets 1/3.
    if (angle <= 0 || angle <= maxDegrees) return to;
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

float angleBetween(const quat& a, const quat& b) {
    // q and -q are the same rotation, hence the absolute value; the clamp keeps rounding from
    // giving acos an argument above 1.
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return glm::degrees(2.0f * std::acos(d));
}

quat lookRotation(const vec3& forward, const vec3& up) {
    if (glm::length(forward) < 1e-6f) return quat(1, 0, 0, 0);
    vec3 f = glm::normalize(forward);
    vec3 u = up;
    // An up vector parallel to forward gives no right axis, so another axis well away from forward
    // replaces it.
    if (glm::length(glm::cross(u, f)) < 1e-6f) u = std::fabs(f.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    vec3 r = glm::normalize(glm::cross(u, f));
    u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

void turnTowards(Transform& t, const vec3& target, float maxDegrees) {
    const vec3 d = target - t.position();
    // Written as negated comparisons so that NaN also returns early.
    if (!(glm::length(d) > 1e-6f) || !(maxDegrees > 0)) return;
    t.setRotation(rotateTowards(t.rotation(), lookRotation(d), maxDegrees));
}

// Counts on this transform and on the world; children get no count although their world placement
// changes too.
void Transform::touched() {
    ++writes_;
    ++world().transformWrites_;
}

void Transform::setLocalPosition(const vec3& p) {
    localPosition_ = p;
    touched();
}
namespace {
// A rotation already of unit length is kept as given, so a stored rotation placed and read back comes
// back bit for bit; others are normalised.
quat unitRotation(const quat& q) {
    float d = glm::dot(q, q);
    return std::fabs(d - 1.0f) <= 4e-7f ? q : glm::normalize(q);
}
}  // namespace

void Transform::setLocalRotation(const quat& q) {
    localRotation_ = unitRotation(q);
    touched();
}
void Transform::setLocalScale(const vec3& s) {
    localScale_ = s;
    touched();
}

mat4 Transform::localMatrix() const {
    // Points are scaled first, then rotated, then moved.
    mat4 m = glm::translate(mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

mat4 Transform::localToWorldMatrix() const {
    mat4 m = localMatrix();
    for (Object* p = object().parent(); p; p = p->parent()) m = p->transform().localMatrix() * m;
    return m;
}

// Needs nonzero scales up the whole chain, since a zero makes the matrix singular.
mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

vec3 Transform::position() const {
    Object* p = object().parent();
    if (!p) return localPosition_;
    return p->transform().transformPoint(localPosition_);
}

// Combines rotations alone, ignoring scale.
quat Transform::rotation() const {
    quat q = localRotation_;
    for (Object* p = object().parent(); p; p = p->parent()) q = p->transform().localRotation_ * q;
    return q;
}

// A per-axis product that ignores rotation, so it is inexact when a rotated child sits under an
// uneven scale.
vec3 Transform::lossyScale() const {
    vec3 s = localScale_;
    for (Object* p = object().parent(); p; p = p->parent()) s *= p->transform().localScale_;
    return s;
}

void Transform::setPosition(const vec3& p) {
    Object* parent = object().parent();
    localPosition_ = parent ? parent->transform().inverseTransformPoint(p) : p;
    touched();
}

void Transform::setRotation(const quat& q) {
    Object* parent = object().parent();
    // Chosen so that the parent's world rotation times the stored one gives q.
    localRotation_ = unitRotation(parent ? glm::inverse(parent->transform().rotation()) * q : q);
    touched();
}

void Transform::setPositionAndRotation(const vec3& p, const quat& q) {
    setPosition(p);
    setRotation(q);
}

// w = 1 lets the translation act on points; w = 0 below leaves it out for vectors.
vec3 Transform::transformPoint(const vec3& p) const { return vec3(localToWorldMatrix() * vec4(p, 1.0f)); }
vec3 Transform::transformVector(const vec3& v) const { return vec3(localToWorldMatrix() * vec4(v, 0.0f)); }
vec3 Transform::transformDirection(const vec3& d) const { return rotation() * d; }
vec3 Transform::inverseTransformPoint(const vec3& p) const { return vec3(worldToLocalMatrix() * vec4(p, 1.0f)); }
vec3 Transform::inverseTransformVector(const vec3& v) const { return vec3(worldToLocalMatrix() * vec4(v, 0.0f)); }
vec3 Transform::inverseTransformDirection(const vec3& d) const { return glm::inverse(rotation()) * d; }

void Transform::translate(const vec3& d, bool worldSpace) {
    if (worldSpace) setPosition(position() + d);
    else setPosition(position() + transformDirection(d));
}

void Transform::rotate(const vec3& eulerDegrees, bool worldSpace) {
    quat r = eulerToQuat(eulerDegrees);
    // Multiplying on the left turns about world axes, on the right about the object's own.
    if (worldSpace) setRotation(r * rotation());
    else setLocalRotation(localRotation_ * r);
}

void Transform::lookAt(const vec3& target, const vec3& worldUp) {
    // A target at the object's own position resets the world rotation to identity, whereas
    // turnTowards leaves it alone.
    setRotation(lookRotation(target - position(), worldUp));
}

}  // namespace eng
