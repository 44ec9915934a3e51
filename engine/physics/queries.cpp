// Ray casts, closest points and overlaps. Every collider is tested on its own (its own shape at its own
// pose), so a hit always names the collider, the triangle and the texture coordinate.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/physics/internal.h"

namespace eng::physics_detail {

namespace {

// Slab test against a box centred at the origin; t in [0, maxT].
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& h, float maxT, float& tHit, btVector3& n) {
    // [t0, t1] is the stretch of the ray inside every slab checked so far, starting as [0, maxT]
    // and shrinking axis by axis. With o = (-5, 0, 0), d = (1, 0, 0) and h = (1, 1, 1), the x slab
    // gives 4 to 6, so tHit is 4 and n is (-1, 0, 0).
    float t0 = 0, t1 = maxT;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this slab would divide by almost zero. It either starts outside the
        // slab and can never enter it, or the slab sets no limit.
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float inv = 1.0f / float(d[i]);
        float ta = float(-h[i] - o[i]) * inv, tb = float(h[i] - o[i]) * inv;
        // Going up the axis the ray enters through the -h face, so the outward normal is negative;
        // the swap below means it goes down the axis and enters through +h.
        float s = -1;
        if (ta > tb) {
            std::swap(ta, tb);
            s = 1;
        }
        // Strictly greater, so a start inside the box or exactly on the face it enters leaves axis
        // at -1 and ends as no hit.
        if (ta > t0) {
            t0 = ta;
            axis = i;
            sign = s;
        }
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    if (axis < 0) return false;  // starts inside: no hit, as for every convex shape
    tHit = t0;
    n = btVector3(0, 0, 0);
    n[axis] = sign;
    return true;
}

// Solves t^2 + 2bt + c = 0, which holds only for a d of unit length. With o = (-5, 0, 0), d = (1,
// 0, 0) and r = 1: b = -5, c = 24, disc = 1, so t = 4.
bool raySphere(const btVector3& o, const btVector3& d, float r, float maxT, float& tHit, btVector3& n) {
    float b = float(o.dot(d));
    float c = float(o.length2()) - r * r;
    if (c <= 0) return false;  // inside
    float disc = b * b - c;
    if (disc < 0) return false;
    float t = -b - std::sqrt(disc);
    // The smaller root is the entry point; as the start is outside, a negative one means the
    // sphere lies behind the ray.
    if (t < 0 || t > maxT) return false;
    tHit = t;
    n = (o + d * t).normalized();
    return true;
}

// Möller–Trumbore, both faces.
bool rayTriangle(const btVector3& o, const btVector3& d, const btVector3& a, const btVector3& b, const btVector3& c,
                 float& t, float& u, float& v) {
    // u and v are the weights of b and c at the hit, leaving 1 - u - v for a. They are written
    // before the later checks, so after a false return they may hold out-of-range values.
    btVector3 e1 = b - a, e2 = c - a;
    btVector3 p = d.cross(e2);
    float det = float(e1.dot(p));
    // Near zero the ray runs along the triangle's plane or the triangle has no area. The sign is
    // not looked at, which is what lets both faces be hit.
    if (std::abs(det) < 1e-12f) return false;
    float inv = 1.0f / det;
    btVector3 s = o - a;
    u = float(s.dot(p)) * inv;
    if (u < 0 || u > 1) return false;
    btVector3 q = s.cross(e1);
    v = float(d.dot(q)) * inv;
    if (v < 0 || u + v > 1) return false;
    t = float(e2.dot(q)) * inv;
    return t >= 0;
}

// Finds which part of the triangle p is nearest to: a corner or an edge returns early, and what is
// left projects into the face. For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and p = (0.25,
// 0.25, 1), va = 0.5 and vb = vc = 0.25, giving (0.25, 0.25, 0).
btVector3 closestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    btVector3 bp = p - b;
    btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    btScalar vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of corner c; at zero or below, p projects onto or beyond edge ab.
    // d1 and d3 then measure p along ab from both ends, so their ratio is the position on the
    // edge.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    btVector3 cp = p - c;
    btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Keeps the nearest hit with its normal as Bullet delivers it, and notes in normalWorld which
// space that normal is in, so the caller can turn it.
struct ClosestRay : btCollisionWorld::RayResultCallback {
    btVector3 normal;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        // hasHit() tests this pointer, so without it a hit would be read as a miss.
        m_collisionObject = r.m_collisionObject;
        normal = r.m_hitNormalLocal;
        normalWorld = normalInWorld;
        return r.m_hitFraction;
    }
    bool normalWorld = true;
};

}  // namespace

// Tests one collider in its shape's own space and turns the result back to the world. dirIn must
// have unit length, since t is used directly as a distance. It does not sync poses itself, and hit
// is written only on success. The negated comparison turns away NaN as well as negative distances.
bool Impl::rayCollider(const ColliderRec& cr, const vec3& from, const vec3& dirIn, float maxDist, RaycastHit& hit) const {
    if (!cr.shape || !(maxDist >= 0)) return false;
    btTransform w = worldOf(cr);
    {
        // Cheap reject against the shape's world box first.
        btVector3 lo, hi;
        cr.shape->getAabb(w, lo, hi);
        // The small padding gives a flat mesh's box some thickness and keeps grazing rays from
        // being lost to rounding.
        btVector3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f + btVector3(1e-4f, 1e-4f, 1e-4f);
        float t;
        btVector3 n;
        btVector3 o = bt(from) - c;
        // rayBox reports a start inside as a miss, yet a ray starting within the world box can
        // still hit the shape, so that case must skip the reject.
        bool inside = std::abs(o.x()) <= h.x() && std::abs(o.y()) <= h.y() && std::abs(o.z()) <= h.z();
        float reachBox = std::isfinite(maxDist) ? maxDist : 1e6f;
        if (!inside && !rayBox(o, bt(dirIn), h, reachBox, t, n)) return false;
    }
    btTransform inv = w.inverse();
    btVector3 o = inv * bt(from);
    // Only the rotation applies to a direction. d stays at unit length, so a t found in shape
    // space is also the world distance.
    btVector3 d = inv.getBasis() * bt(dirIn);
    // An infinite reach would make the end points computed below infinite or NaN, so an unlimited
    // ray is tested over 1e6 units.
    float reach = std::isfinite(maxDist) ? maxDist : 1e6f;
    float t = 0;
    btVector3 n;
    bool ok = false;
    int tri = -1;
    float bu = 0, bv = 0;
    switch (cr.shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            ok = rayBox(o, d, static_cast<const btBoxShape*>(cr.shape.get())->getHalfExtentsWithMargin(), reach, t, n);
            break;
        case SPHERE_SHAPE_PROXYTYPE:
            ok = raySphere(o, d, float(static_cast<const btSphereShape*>(cr.shape.get())->getRadius()), reach, t, n);
            break;
        case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            // The static tree: Bullet walks it, the nearest triangle's number comes back.
            struct Nearest : btTriangleRaycastCallback {
                Nearest(const btVector3& a, const btVector3& b) : btTriangleRaycastCallback(a, b) {}
                int triangle = -1;
                btVector3 normal;
                btScalar reportHit(const btVector3& n, btScalar fraction, int, int triangleIndex) override {
                    if (fraction < m_hitFraction) {
                        m_hitFraction = fraction;
                        triangle = triangleIndex;
                        normal = n;
                    }
                    // Bullet stores the returned value as the new m_hitFraction, so this has to be
                    // the best fraction so far, not that of the triangle just reported.
                    return m_hitFraction;
                }
            };
            btVector3 to = o + d * reach;
            Nearest cb(o, to);
            cb.m_hitFraction = 1;
            static_cast<btBvhTriangleMeshShape*>(cr.shape.get())->performRaycast(&cb, o, to);
            if (cb.triangle < 0) break;
            ok = true;
            // The fraction runs from o to the end point: 0.25 with a reach of 100 is a distance of
            // 25.
            t = float(cb.m_hitFraction) * reach;
            tri = cb.triangle;
            const btScalar* V = cr.meshVerts.data();
            auto vert = [&](int k) { return btVector3(V[3 * k], V[3 * k + 1], V[3 * k + 2]); };
            btVector3 a = vert(cr.meshIdx[3 * std::size_t(tri)]), b = vert(cr.meshIdx[3 * std::size_t(tri) + 1]),
                      c = vert(cr.meshIdx[3 * std::size_t(tri) + 2]);
            float tt;
            // Called only for the weights bu and bv; the distance stays the one Bullet found, and
            // tt is dropped.
            if (!rayTriangle(o, d, a, b, c, tt, bu, bv)) {
                // On an edge the exact test may just miss: take the nearest corner weights.
                btVector3 ph = o + d * t;
                // Solves for the weights of b and c from dot products with the two edges,
                // replacing whatever the failed test left in bu and bv. They are not clamped, so
                // they can lie slightly outside 0 to 1. When den is zero, all the weight goes to
                // corner a.
                btVector3 v0 = b - a, v1 = c - a, v2 = ph - a;
                btScalar d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1), d20 = v2.dot(v0), d21 = v2.dot(v1);
                btScalar den = d00 * d11 - d01 * d01;
                bu = den != 0 ? float((d11 * d20 - d01 * d21) / den) : 0;
                bv = den != 0 ? float((d00 * d21 - d01 * d20) / den) : 0;
            }
            n = (b - a).cross(c - a);
            // Winding does not matter: the normal is turned against the ray, so a hit from behind
            // also faces the ray's origin.
            if (n.dot(d) > 0) n = -n;
            n.normalize();
            break;
        }
        case GIMPACT_SHAPE_PROXYTYPE: {
            float best = reach;
            // This shape type is searched triangle by triangle without a tree, so the cost grows
            // with the mesh. best starts at reach and shrinks, and the loop bound skips an
            // incomplete last triple.
            for (std::size_t i = 0; i + 2 < cr.meshIdx.size(); i += 3) {
                const btScalar* V = cr.meshVerts.data();
                btVector3 a(V[3 * cr.meshIdx[i]], V[3 * cr.meshIdx[i] + 1], V[3 * cr.meshIdx[i] + 2]);
                btVector3 b(V[3 * cr.meshIdx[i + 1]], V[3 * cr.meshIdx[i + 1] + 1], V[3 * cr.meshIdx[i + 1] + 2]);
                btVector3 c(V[3 * cr.meshIdx[i + 2]], V[3 * cr.meshIdx[i + 2] + 1], V[3 * cr.meshIdx[i + 2] + 2]);
                float tt, u, v;
                if (rayTriangle(o, d, a, b, c, tt, u, v) && tt <= best) {
                    best = tt;
                    ok = true;
                    t = tt;
                    bu = u;
                    bv = v;
                    tri = int(i / 3);
                    n = (b - a).cross(c - a);
                    if (n.dot(d) > 0) n = -n;
                    n.normalize();
                }
            }
            break;
        }
        // Other shapes go through Bullet's own ray test, which works in world space, unlike the
        // cases above.
        default: {
            btTransform ft = btTransform::getIdentity(), tt = btTransform::getIdentity();
            ft.setOrigin(bt(from));
            tt.setOrigin(bt(from + dirIn * reach));
            ClosestRay cb;
            // A collider with an owner has its body's object passed to Bullet, the others their
            // own. Shape and pose are handed over separately, so the test still covers just this
            // collider.
            const btCollisionObject* obj = cr.owner ? cr.owner->rb.get() : cr.obj.get();
            if (!obj) return false;
            btCollisionWorld::rayTestSingle(ft, tt, const_cast<btCollisionObject*>(obj), cr.shape.get(), w, cb);
            if (!cb.hasHit()) return false;
            t = float(cb.m_closestHitFraction) * reach;
            btVector3 nw = cb.normalWorld ? cb.normal : w.getBasis() * cb.normal;
            // Turned into shape space because the shared code after the switch rotates n back to
            // the world.
            n = inv.getBasis() * nw;
            ok = t >= 0;
        }
    }
    if (!ok || t > maxDist) return false;
    hit.distance = t;
    hit.point = from + dirIn * t;
    hit.normal = glm::normalize(gl(w.getBasis() * n));
    hit.collider = cr.c;
    hit.triangleIndex = -1;
    hit.barycentricCoordinate = vec3(0.0f);
    hit.textureCoord = vec2(0.0f);
    if (tri >= 0) {
        // tri counts triples in the collider's own index list; meshTriangle maps it to the
        // triangle number reported to callers.
        hit.triangleIndex = cr.meshTriangle[std::size_t(tri)];
        hit.barycentricCoordinate = vec3(1 - bu - bv, bu, bv);
        // Interpolates only when there is one coordinate per vertex, and relies on meshIdx
        // numbering vertices as the source mesh does. With bu = bv = 0.25 the three corners weigh
        // 0.5, 0.25 and 0.25.
        if (cr.mesh && cr.mesh->uv.size() == cr.mesh->vertices.size()) {
            const auto& uv = cr.mesh->uv;
            std::size_t k = std::size_t(tri) * 3;
            hit.textureCoord = uv[std::size_t(cr.meshIdx[k])] * (1 - bu - bv) + uv[std::size_t(cr.meshIdx[k + 1])] * bu +
                               uv[std::size_t(cr.meshIdx[k + 2])] * bv;
        }
    }
    return true;
}

// Works in shape space and returns pw_ itself when the point is inside. Triangle meshes have no
// inside here: they leave the flag false and give the nearest surface point, even for a point they
// enclose. Only the static mesh case uses searchRadius.
vec3 Impl::closestPoint(const ColliderRec& cr, const vec3& pw_, bool* inside, float searchRadius) const {
    if (inside) *inside = false;
    if (!cr.shape) return pw_;
    btTransform w = worldOf(cr);
    btVector3 p = w.inverse() * bt(pw_);
    btVector3 q = p;
    bool in = false;
    switch (cr.shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 h = static_cast<const btBoxShape*>(cr.shape.get())->getHalfExtentsWithMargin();
            in = std::abs(p.x()) <= h.x() && std::abs(p.y()) <= h.y() && std::abs(p.z()) <= h.z();
            // Clamping each axis gives the nearest point of the box: with h = (1, 1, 1), p = (3,
            // 0.5, -2) becomes (1, 0.5, -1).
            for (int i = 0; i < 3; ++i) q[i] = std::clamp(p[i], -h[i], h[i]);
            break;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            btScalar r = static_cast<const btSphereShape*>(cr.shape.get())->getRadius();
            in = p.length() <= r;
            if (!in) q = p.normalized() * r;
            break;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(cr.shape.get());
            int up = c->getUpAxis();
            btScalar hh = c->getHalfHeight(), r = c->getRadius();
            btVector3 s(0, 0, 0);
            // Takes the nearest point s on the capsule's core segment, then goes r outward from
            // it. With y up, hh = 1, r = 0.5 and p = (2, 3, 0), s is (0, 1, 0) and q about (0.35,
            // 1.35, 0).
            s[up] = std::clamp(p[up], -hh, hh);
            btVector3 d = p - s;
            in = d.length() <= r;
            if (!in) q = s + d.normalized() * r;
            break;
        }
        case TRIANGLE_MESH_SHAPE_PROXYTYPE:
            if (std::isfinite(searchRadius)) {
                // Only the triangles of the tree near the point.
                struct Near : btTriangleCallback {
                    btVector3 p, q;
                    btScalar best = BT_LARGE_FLOAT;
                    void processTriangle(btVector3* t, int, int) override {
                        btVector3 c = closestOnTriangle(p, t[0], t[1], t[2]);
                        btScalar d2 = (c - p).length2();
                        if (d2 < best) best = d2, q = c;
                    }
                } near;
                near.p = p;
                near.q = p;
                // The tree is searched with a box, whose corners reach about 1.73 times
                // searchRadius, so the point found may be farther away than that and callers still
                // have to compare distances.
                btVector3 r(searchRadius, searchRadius, searchRadius);
                static_cast<btBvhTriangleMeshShape*>(cr.shape.get())->processAllTriangles(&near, p - r, p + r);
                // A point this far off fails a caller's comparison with an ordinary radius, so no
                // separate "not found" result is needed.
                if (near.best == BT_LARGE_FLOAT) return pw_ + vec3(1e30f);  // nothing near
                q = near.q;
                break;
            }
            [[fallthrough]];
        case GIMPACT_SHAPE_PROXYTYPE: {
            btScalar best = BT_LARGE_FLOAT;
            const btScalar* V = cr.meshVerts.data();
            for (std::size_t i = 0; i + 2 < cr.meshIdx.size(); i += 3) {
                auto vert = [&](int k) { return btVector3(V[3 * k], V[3 * k + 1], V[3 * k + 2]); };
                btVector3 c = closestOnTriangle(p, vert(cr.meshIdx[i]), vert(cr.meshIdx[i + 1]), vert(cr.meshIdx[i + 2]));
                btScalar d2 = (c - p).length2();
                if (d2 < best) {
                    best = d2;
                    q = c;
                }
            }
            break;
        }
        default: {
            // The remaining convex shapes are measured with GJK; a shape that is not convex gets
            // its input point back with the inside flag false.
            auto* convex = dynamic_cast<const btConvexShape*>(cr.shape.get());
            if (!convex) return pw_;
            // A tiny sphere stands in for the point, so a point within about 1e-4 of the surface
            // already counts as inside.
            btSphereShape point(btScalar(1e-4));
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector gjk(convex, &point, &simplex, &epa);
            btGjkPairDetector::ClosestPointInput input;
            // p is already in shape space, so the shape sits at identity and the result needs only
            // the final turn to the world.
            input.m_transformA = btTransform::getIdentity();
            input.m_transformB = btTransform(btQuaternion::getIdentity(), p);
            btPointCollector out;
            gjk.getClosestPoints(input, out, nullptr);
            if (!out.m_hasResult || out.m_distance <= 0) {
                in = true;
            } else {
                // The collector's point is on the probe; step back along the normal to the shape.
                q = out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance;
            }
        }
    }
    if (inside) *inside = in;
    if (in) return pw_;
    return gl(w * q);
}

}  // namespace eng::physics_detail

namespace eng {

using namespace physics_detail;

bool PhysicsWorld::raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                           QueryTriggers triggers) {
    // Collects and sorts all hits to take the first, so ties resolve exactly as in raycastAll, at
    // the same cost. hit is left untouched on a miss.
    auto hits = raycastAll(ray, maxDistance, layerMask, triggers);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask,
                                                 QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    float len = glm::length(ray.direction);
    // The negated comparisons also catch NaN, so a bad direction or distance gives an empty
    // result.
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance >= 0)) return out;
    // Makes distances independent of the direction's length: direction (0, 0, 2) with maxDistance
    // 5 reaches 5 units, not 10.
    vec3 d = ray.direction / len;
    impl_->sync();
    for (auto& cr : impl_->colliders) {
        if (!impl_->passes(*cr, layerMask, triggers)) continue;
        RaycastHit h;
        if (impl_->rayCollider(*cr, ray.origin, d, maxDistance, h)) out.push_back(h);
    }
    // Nearest first; equal distances in collider creation order (the vector is in registration order).
    std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->creationIndex() < b.collider->creationIndex();
    });
    return out;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const vec3& center, float radius, std::uint32_t layerMask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    impl_->sync();
    for (auto& cr : impl_->colliders) {
        if (!impl_->passes(*cr, layerMask, triggers)) continue;
        bool inside = false;
        vec3 q = impl_->closestPoint(*cr, center, &inside);
        // A mesh counts only when its surface is within radius: a sphere of radius 1 in the middle
        // of a mesh room with walls 5 units away does not report it. Results come in registration
        // order, not by distance.
        if (inside || glm::length(q - center) <= radius) out.push_back(cr->c);
    }
    return out;
}

// Tests this collider alone, with no layer or trigger filter. A bad maxDistance is turned away in
// rayCollider.
bool Collider::raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    if (!rec_ || !physics_) return false;
    float len = glm::length(ray.direction);
    if (!(len > 0) || !std::isfinite(len)) return false;
    Impl* impl = Impl::of(*physics_);
    impl->sync();
    // Checked again because the sync may change the collider's record.
    if (!rec_) return false;
    return impl->rayCollider(*rec_, ray.origin, ray.direction / len, maxDistance, hit);
}

vec3 Collider::closestPoint(const vec3& p) const {
    if (!rec_ || !physics_) return p;
    Impl* impl = Impl::of(*physics_);
    impl->sync();
    if (!rec_) return p;
    return impl->closestPoint(*rec_, p);
}

Bounds Collider::bounds() const {
    Bounds b;
    // Without a record or shape, the result is centred on the object's position and keeps the
    // default extents.
    b.center = transform().position();
    if (!rec_ || !physics_) return b;
    Impl* impl = Impl::of(*physics_);
    impl->sync();
    if (!rec_ || !rec_->shape) return b;
    btVector3 lo, hi;
    // The box is aligned to the world axes, so it grows as the shape turns: a cube 2 units wide
    // turned 45 degrees about y has extents of about 1.41 in x and z.
    rec_->shape->getAabb(impl->worldOf(*rec_), lo, hi);
    b.center = gl((lo + hi) * 0.5f);
    b.extents = gl((hi - lo) * 0.5f);
    return b;
}

}  // namespace eng
