#pragma once
// Transform: the object's placement. Every Object has exactly one, its first component.
//
// Euler angles use one fixed convention: rotation = z degrees about Z, then x about X, then y about Y
// (R = Ry * Rx * Rz). Read back, each angle is in [0, 360) and x lies in [0, 90] or [270, 360).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace eng {

using vec2 = glm::vec2;
using vec3 = glm::vec3;
using vec4 = glm::vec4;
using quat = glm::quat;  // GLM stores w, x, y, z; construct with quat(w, x, y, z)
using mat4 = glm::mat4;

quat eulerToQuat(const vec3& degrees);
vec3 quatToEuler(const quat& q);  // degrees, the convention above

class Transform final : public Component {
public:
    const vec3& localPosition() const { return localPosition_; }
    const quat& localRotation() const { return localRotation_; }
    const vec3& localScale() const { return localScale_; }
    void setLocalPosition(const vec3& p);
    void setLocalRotation(const quat& q);
    void setLocalScale(const vec3& s);
    vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalEulerAngles(const vec3& d) { setLocalRotation(eulerToQuat(d)); }

    vec3 position() const;
    quat rotation() const;
    vec3 lossyScale() const;
    void setPosition(const vec3& p);
    void setRotation(const quat& q);
    void setPositionAndRotation(const vec3& p, const quat& q);
    vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(const vec3& d) { setRotation(eulerToQuat(d)); }

    mat4 localMatrix() const;
    mat4 localToWorldMatrix() const;
    mat4 worldToLocalMatrix() const;

    vec3 transformPoint(const vec3& p) const;       // local point -> world, with scale
    vec3 transformVector(const vec3& v) const;      // with rotation and scale, no translation
    vec3 transformDirection(const vec3& d) const;   // rotation only
    vec3 inverseTransformPoint(const vec3& p) const;
    vec3 inverseTransformVector(const vec3& v) const;
    vec3 inverseTransformDirection(const vec3& d) const;

    vec3 forward() const { return rotation() * vec3(0, 0, 1); }
    vec3 right() const { return rotation() * vec3(1, 0, 0); }
    vec3 up() const { return rotation() * vec3(0, 1, 0); }

    void translate(const vec3& d, bool worldSpace = false);
    void rotate(const vec3& eulerDegrees, bool worldSpace = false);
    void lookAt(const vec3& target, const vec3& worldUp = vec3(0, 1, 0));

    // Counts writes to this transform; the world's transformWrites() counts every write anywhere, so a
    // physics world can tell cheaply whether anything moved since it last looked.
    std::uint64_t writes() const { return writes_; }

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    friend class World;
    void touched();
    vec3 localPosition_{0.0f};
    quat localRotation_{1, 0, 0, 0};
    vec3 localScale_{1.0f};
    std::uint64_t writes_ = 0;
};

// Rotation that turns `from` toward `to` by at most maxDegrees (shortest arc).
quat rotateTowards(const quat& from, const quat& to, float maxDegrees);
float angleBetween(const quat& a, const quat& b);  // degrees
quat lookRotation(const vec3& forward, const vec3& up = vec3(0, 1, 0));

}  // namespace eng
