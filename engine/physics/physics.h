#pragma once
// The physics area in one include.
#include "engine/physics/collider.h"
#include "engine/physics/convexhull.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/rope.h"
#include "engine/physics/vehicle.h"

namespace eng {
// Registers the physics kinds in the reflection registry; calling it again does nothing.
void registerPhysicsTypes();
}  // namespace eng
