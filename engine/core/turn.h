#pragma once
// Turning a transform toward a point over rotateTowards: a camera mount that follows its target at a
// bounded rate.
#include "engine/core/transform.h"

namespace eng {

// Turns t so that its forward points at a world point, by at most maxDegrees (shortest arc); a point on t
// leaves it as it is.
void turnTowards(Transform& t, const vec3& target, float maxDegrees);

}  // namespace eng
