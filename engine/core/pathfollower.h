#pragma once
// PathFollower: carries its object along a polyline of world points. While enabled it advances `distance`
// by `speed` units a second (held between 0 and the path's length) and puts the object at that distance,
// facing along the path. Two followers on one object over two tracks make a switch: the enabled one moves
// the object, the other can be handed its distance.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace eng {

class PathFollower final : public Component {
public:
    std::vector<vec3> points;  // world positions, in travel order
    float speed = 0;           // units per second; negative runs back
    float distance = 0;        // travelled along the path
    bool faceAlong = true;     // turn the object's forward along the path

    float length() const;
    // The point at a distance along the path (held to its ends) and the direction of travel there
    // (+z when the path has no length).
    vec3 pointAt(float d, vec3* direction = nullptr) const;
    // Moves the object to where `distance` says.
    void place();

    void onEnable() override { placed_ = false; }
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    // A standing follower writes no transform (the physics world looks for moves by transform writes).
    bool placed_ = false;
    float placedAt_ = 0, placedSpeed_ = 0;
};

}  // namespace eng
