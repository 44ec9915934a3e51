// Convex hull through Bullet's hull computer; faces fanned into triangles, one vertex per face corner.
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/convexhull.h"

namespace eng {

// Bullet computes the hull, then each face is walked along its edges, turned outward and cut into
// a fan of triangles. Corners are not shared between faces, so vertices and normals grow in step.
// Any earlier content of out is discarded first, even on failure.
bool convexHull(const std::vector<vec3>& points, ConvexHullResult& out) {
    out = ConvexHullResult{};
    if (points.size() < 4) return false;
    for (const vec3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    btConvexHullComputer hc;
    btScalar r = hc.compute(&points[0].x, int(sizeof(vec3)), int(points.size()), 0, 0);
    // A solid needs at least four faces; fewer means the points were flat.
    if (r < 0 || hc.faces.size() < 4) return false;
    auto V = [&](int i) { return vec3(float(hc.vertices[i].x()), float(hc.vertices[i].y()), float(hc.vertices[i].z())); };
    vec3 centroid(0.0f);
    for (int i = 0; i < hc.vertices.size(); ++i) centroid += V(i);
    // The mean of the hull's vertices lies inside it, which gives the outward test a reference
    // point.
    centroid /= float(std::max(1, hc.vertices.size()));
    for (int f = 0; f < hc.faces.size(); ++f) {
        std::vector<int> ring;
        const btConvexHullComputer::Edge* first = &hc.edges[hc.faces[f]];
        const btConvexHullComputer::Edge* e = first;
        // Ends the walk after 1024 corners if it never returns to its first edge.
        int guard = 0;
        do {
            ring.push_back(e->getSourceVertex());
            e = e->getNextEdgeOfFace();
        } while (e != first && ++guard < 1024);
        if (ring.size() < 3) continue;
        vec3 n = glm::cross(V(ring[1]) - V(ring[0]), V(ring[2]) - V(ring[0]));
        // The first three corners may lie on one line, so later ones are tried.
        for (std::size_t k = 3; k < ring.size() && glm::length(n) < 1e-12f; ++k)
            n = glm::cross(V(ring[1]) - V(ring[0]), V(ring[k]) - V(ring[0]));
        if (glm::length(n) < 1e-12f) continue;
        n = glm::normalize(n);
        // Outward faces, counter-clockwise seen from outside.
        if (glm::dot(n, V(ring[0]) - centroid) < 0) {
            // Order and normal flip together to stay consistent.
            std::reverse(ring.begin(), ring.end());
            n = -n;
        }
        std::uint32_t base = std::uint32_t(out.vertices.size());
        for (int i : ring) {
            out.vertices.push_back(V(i));
            out.normals.push_back(n);
        }
        // With base 8, a four-cornered face gives 8,9,10 and 8,10,11.
        for (std::size_t k = 1; k + 1 < ring.size(); ++k) {
            out.triangles.insert(out.triangles.end(), {base, base + std::uint32_t(k), base + std::uint32_t(k + 1)});
            out.faceNormals.push_back(n);
        }
    }
    if (out.triangles.empty()) {
        out = ConvexHullResult{};
        return false;
    }
    return true;
}

}  // namespace eng
