#pragma once
// The gravity a physics world starts with; a scene that sets its own (the Mars landing) is followed by this
// one again when the main scene loads or clears a scene.
#include "engine/core/transform.h"

namespace eng {
inline constexpr vec3 defaultGravity{0, -9.81f, 0};
}  // namespace eng
