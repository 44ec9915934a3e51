/*
 * Sizes a gizmo so that it keeps a constant size on screen, and finds the handle under a pointer.
 * Picking projects the handles that the gizmo's kind offers to screen space and measures there in
 * pixels, so the tolerance does not depend on zoom. Each handle within reach is offered to one
 * running best, which settles overlaps by a fixed priority and then by depth; the order of the
 * tests matters only for exact ties.
 */
#include "engine/kit/gizmo.h"

#include <cmath>
#include <limits>

#include "engine/core/object.h"
#include "engine/render/camera.h"

namespace eng::kit {

namespace {

constexpr float kGrabPixels = 8, kCentrePixels = 10;

// Accepts finite points in front of the camera; points outside the viewport edges pass too.
bool onScreen(const glm::vec3& s) { return std::isfinite(s.x) && std::isfinite(s.y) && s.z > 0; }

// along receives the position of the nearest point on the segment, 0 at a and 1 at b, which
// callers use to interpolate depth. A segment of zero length counts as the point a.
float segmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, float& along) {
    glm::vec2 ab = b - a;
    float len2 = glm::dot(ab, ab);
    along = len2 > 0 ? glm::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * along));
}

// Even-odd test: each edge crossed to the right of p flips the result, so either winding works.
// The y comparison skips horizontal edges, which also keeps the division from hitting zero.
bool insideQuad(const glm::vec2& p, const glm::vec2 q[4]) {
    bool in = false;
    for (int i = 0, j = 3; i < 4; j = i++)
        if ((q[i].y > p.y) != (q[j].y > p.y) && p.x < (q[j].x - q[i].x) * (p.y - q[i].y) / (q[j].y - q[i].y) + q[i].x)
            in = !in;
    return in;
}

struct Best {
    HandleHit hit;
    int rank = 99;  // centre 0, corners 1, faces 2, planes 3, axes 4, rings 5
    void offer(int handle, int r, float depth) {
        // A lower rank wins even when it lies further away; depth decides only within a rank, and
        // an exact tie keeps the earlier offer.
        if (r < rank || (r == rank && depth < hit.depth)) {
            rank = r;
            hit = {handle, depth};
        }
    }
};

}  // namespace

// World length that covers 100 pixels at the pivot. An orthographic size of 5 on 1000 pixels gives
// 100 * 10 / 1000 = 1 unit.
float gizmoLength(const Camera& cam, const glm::vec3& pivot) {
    float h = float(std::max(cam.pixelHeight(), 1));
    if (cam.orthographic) return 100 * 2 * cam.orthographicSize / h;
    const Transform& t = cam.transform();
    // Depth along the view direction, not straight distance, because perspective scale depends on
    // depth alone. At depth 10, 60 degrees and 1000 pixels the result is about 1.15.
    float d = glm::dot(pivot - t.position(), t.forward());
    if (!(d > 1e-4f)) d = 1e-4f;
    return 100 * 2 * d * std::tan(glm::radians(cam.fieldOfView) / 2) / h;
}

HandleHit pickHandle(const Gizmo& g, const GizmoFrame& f, const Camera& cam, const glm::vec2& p) {
    Best best;
    best.hit.depth = std::numeric_limits<float>::infinity();
    glm::vec3 pc = cam.worldToScreenPoint(f.pivot);
    // With the pivot behind the camera nothing can be picked, box faces and corners included.
    if (!onScreen(pc)) return {};
    glm::vec3 axes[3] = {f.space * glm::vec3(1, 0, 0), f.space * glm::vec3(0, 1, 0), f.space * glm::vec3(0, 0, 1)};
    float L = f.length;
    bool moveLike = g.kind == GizmoKind::Move || g.kind == GizmoKind::Universal;
    bool hasCentre = moveLike || g.kind == GizmoKind::Scale;
    bool hasAxes = moveLike || g.kind == GizmoKind::Scale;
    bool hasRings = g.kind == GizmoKind::Rotate || g.kind == GizmoKind::Universal;
    bool hasFaces = g.kind == GizmoKind::BoxScale || g.kind == GizmoKind::Extrude;
    if (hasCentre && glm::length(glm::vec2(pc) - p) <= kCentrePixels) best.offer(handle::Centre, 0, pc.z);
    if (hasFaces) {
        for (int i = 0; i < 6; ++i) {
            glm::vec3 local = f.boxCentre;
            // i / 2 is the axis and an odd i the positive side: i = 3 is the +y face.
            local[i / 2] += (i % 2 ? 1.0f : -1.0f) * f.boxHalf[i / 2];
            glm::vec3 s = cam.worldToScreenPoint(glm::vec3(f.boxToWorld * glm::vec4(local, 1)));
            if (onScreen(s) && glm::length(glm::vec2(s) - p) <= kGrabPixels) best.offer(handle::FirstFace + i, 2, s.z);
        }
        if (g.kind == GizmoKind::BoxScale)
            for (int c = 0; c < 8; ++c) {
                // Bits 0, 1 and 2 of c choose the side on x, y and z: c = 5 is the corner at +x,
                // -y, +z.
                glm::vec3 local = f.boxCentre + glm::vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1) * f.boxHalf;
                glm::vec3 s = cam.worldToScreenPoint(glm::vec3(f.boxToWorld * glm::vec4(local, 1)));
                if (onScreen(s) && glm::length(glm::vec2(s) - p) <= kGrabPixels) best.offer(handle::FirstCorner + c, 1, s.z);
            }
    }
    if (moveLike) {
        // The row order has to match the plane handles numbered upwards from handle::XY.
        static const int planeAxes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (int k = 0; k < 3; ++k) {
            glm::vec3 u = axes[planeAxes[k][0]], v = axes[planeAxes[k][1]];
            // The square spans 0.2 to 0.45 of the length along both axes, which leaves a gap to
            // the pivot and to the axis lines.
            glm::vec3 corners[4] = {f.pivot + (u * 0.2f + v * 0.2f) * L, f.pivot + (u * 0.45f + v * 0.2f) * L,
                                    f.pivot + (u * 0.45f + v * 0.45f) * L, f.pivot + (u * 0.2f + v * 0.45f) * L};
            glm::vec2 q[4];
            bool ok = true;
            float depth = 0;
            for (int i = 0; i < 4; ++i) {
                glm::vec3 s = cam.worldToScreenPoint(corners[i]);
                ok = ok && onScreen(s);
                q[i] = glm::vec2(s);
                depth += s.z / 4;
            }
            // One corner behind the camera rules out the whole square, since its projected outline
            // would be meaningless.
            if (ok && insideQuad(p, q)) best.offer(handle::XY + k, 3, depth);
        }
    }
    if (hasAxes)
        for (int k = 0; k < 3; ++k) {
            glm::vec3 tip = cam.worldToScreenPoint(f.pivot + axes[k] * L);
            if (!onScreen(tip)) continue;
            float along;
            float d = segmentDistance(p, glm::vec2(pc), glm::vec2(tip), along);
            // The first quarter of the axis does not count: on one seen side-on, about 100 pixels
            // long, grabbing starts 25 pixels from the pivot.
            if (d <= kGrabPixels && along >= 0.25f) best.offer(k, 4, pc.z + (tip.z - pc.z) * along);
        }
    if (hasRings) {
        float R = g.kind == GizmoKind::Universal ? 1.25f * L : L;
        // At a radius of 100 pixels, 64 chords stray about 0.12 pixels from the true circle, far
        // below the grab distance.
        const int n = 64;
        for (int k = 0; k < 4; ++k) {
            glm::vec3 u, v;
            float r = R;
            if (k < 3) {
                // Ring k lies in the plane of the other two axes, so k = 0 runs through y and z.
                u = axes[(k + 1) % 3], v = axes[(k + 2) % 3];
            } else {
                u = cam.transform().right(), v = cam.transform().up();
                r = 1.1f * L;
            }
            glm::vec3 prev = cam.worldToScreenPoint(f.pivot + u * r);
            for (int i = 1; i <= n; ++i) {
                float a = 2 * 3.14159265f * float(i) / n;
                glm::vec3 cur = cam.worldToScreenPoint(f.pivot + (u * std::cos(a) + v * std::sin(a)) * r);
                // Tested per segment, so a ring partly behind the camera can still be grabbed on
                // its visible part.
                if (onScreen(prev) && onScreen(cur)) {
                    float along;
                    if (segmentDistance(p, glm::vec2(prev), glm::vec2(cur), along) <= kGrabPixels)
                        best.offer(k < 3 ? k : handle::ViewRing, 5, prev.z + (cur.z - prev.z) * along);
                }
                prev = cur;
            }
        }
    }
    // Rank 99 means no offer was made; the default hit is returned instead of one carrying the
    // infinite starting depth.
    return best.rank == 99 ? HandleHit{} : best.hit;
}

}  // namespace eng::kit
