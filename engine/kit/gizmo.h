#pragma once
// The editing kit's gizmos: handles drawn over everything at a constant screen size, grabbed with the
// pointer, turning pointer movement into new poses of the selection.
//
// Size: L is the world length that projects to 100 pixels at the pivot's depth. Handle ids (stable, the
// drag hooks carry them): 0 x, 1 y, 2 z axes; 3 xy, 4 yz, 5 zx planes; 6 centre; 7 view ring;
// 8..13 faces -x, +x, -y, +y, -z, +z; 14..21 corners (14 + [x > 0] + 2 [y > 0] + 4 [z > 0]).
// A ring about axis k uses the axis' id k.
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/ray.h"

namespace eng {
class Camera;
}

namespace eng::kit {

enum class GizmoKind { Move, Rotate, Scale, Universal, BoxScale, Extrude };

namespace handle {
constexpr int X = 0, Y = 1, Z = 2, XY = 3, YZ = 4, ZX = 5, Centre = 6, ViewRing = 7, FirstFace = 8, FirstCorner = 14;
constexpr int None = -1;
}  // namespace handle

struct Gizmo {
    std::string id;  // "move", "rotate", "scale", "universal", "boxscale", "extrude"
    GizmoKind kind;
    bool enabled = false;
};

// What a gizmo is placed on this frame.
struct GizmoFrame {
    glm::vec3 pivot{0.0f};
    glm::quat space{1, 0, 0, 0};  // axes: world (global) or the first root's rotation (local)
    float length = 1;            // L
    // Box gizmos: the first root's box in its own frame (centre and half sizes, local units).
    glm::vec3 boxCentre{0.0f}, boxHalf{0.5f};
    glm::mat4 boxToWorld{1.0f};
};

// Screen-space handle picking: the handle under the pointer, or handle::None.
struct HandleHit {
    int handle = handle::None;
    float depth = 0;
};
HandleHit pickHandle(const Gizmo& g, const GizmoFrame& f, const Camera& cam, const glm::vec2& screen);

// L for a pivot seen by a camera.
float gizmoLength(const Camera& cam, const glm::vec3& pivot);

}  // namespace eng::kit
