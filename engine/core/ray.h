#pragma once
// A half-line in world space, shared by camera picking and physics queries.
#include <glm/glm.hpp>

namespace eng {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0, 0, 1};  // cameras give unit length; physics queries normalise what they are given
    glm::vec3 point(float d) const { return origin + direction * d; }
};

}  // namespace eng
