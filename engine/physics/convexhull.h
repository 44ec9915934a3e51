#pragma once
// Convex hull of a point set: a closed triangle mesh with one vertex per face corner (so flat faces keep
// their own normals), one triangle list and one normal per vertex (its face's normal).
#include <cstdint>
#include <vector>

#include "engine/core/transform.h"

namespace eng {

struct ConvexHullResult {
    std::vector<vec3> vertices;
    std::vector<vec3> normals;
    std::vector<std::uint32_t> triangles;
    std::vector<vec3> faceNormals;  // one per triangle
};

// False (and an empty result) when the points span no volume (fewer than 4 points, all on a plane) or
// contain a non-finite coordinate.
bool convexHull(const std::vector<vec3>& points, ConvexHullResult& out);

}  // namespace eng
