/*
 * Moves its object along a polyline by arc length. Each frame the distance advances by speed times
 * frame time, is clamped to the path's length, and is turned into a point and direction that are
 * written to the transform.
 */
#include "engine/core/pathfollower.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"

namespace eng {

float PathFollower::length() const {
    float l = 0;
    for (std::size_t i = 1; i < points.size(); ++i) l += glm::length(points[i] - points[i - 1]);
    return l;
}

vec3 PathFollower::pointAt(float d, vec3* direction) const {
    if (direction) *direction = vec3(0, 0, 1);
    if (points.empty()) return transform().position();
    if (!(d > 0)) d = 0;  // NaN as well
    vec3 dir(0, 0, 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const vec3 seg = points[i] - points[i - 1];
        const float l = glm::length(seg);
        // Repeated points give no direction and would divide by zero; the last real direction is
        // kept.
        if (l <= 0) continue;
        dir = seg / l;
        // With points at x = 0, 3 and 7, distance 5 uses up the first 3 and lands 2 into the
        // second segment, at x = 5. The last segment takes any excess, cut to its end by the min.
        if (d <= l || i + 1 == points.size()) {
            if (direction) *direction = dir;
            return points[i - 1] + dir * std::min(d, l);
        }
        d -= l;
    }
    if (direction) *direction = dir;
    return points.back();
}

void PathFollower::place() {
    if (points.empty()) return;
    vec3 dir;
    const vec3 p = pointAt(distance, &dir);
    // Negative speed runs the path backwards, so the facing is flipped to match the travel.
    if (faceAlong) transform().setPositionAndRotation(p, lookRotation(speed < 0 ? -dir : dir));
    else transform().setPosition(p);
}

void PathFollower::update() {
    if (points.empty()) return;
    const float l = length();
    float d = distance + speed * float(world().clock().deltaTime());
    if (!std::isfinite(d)) d = 0;
    distance = d < 0 ? 0 : d > l ? l : d;
    // Once parked at an end, the transform is not written again until the distance or the sign of
    // the speed changes.
    if (placed_ && distance == placedAt_ && (speed < 0) == (placedSpeed_ < 0)) return;
    place();
    placed_ = true;
    placedAt_ = distance;
    placedSpeed_ = speed;
}

const reflect::Type* PathFollower::reflectType() const { return reflect::Registry::global().of<PathFollower>(); }

}  // namespace eng
