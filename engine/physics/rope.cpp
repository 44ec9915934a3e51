// Rope: position-based particles (Verlet integration, distance passes, pins, collision push-out).
#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/physics/internal.h"

namespace eng {

using namespace physics_detail;

// Simulates a cable as a chain of particles and wraps it in a tube mesh. step carries the
// particles on by their last displacement and gravity, restores the segment lengths over several
// passes, then pushes particles out of colliders; lateUpdate turns the result into rings and
// triangles. pos_ and prev_ run in parallel and rest_ holds one entry per segment, so reinitialise
// refills the three together. Enabling puts the rope in the physics world's list, and RopePin
// sends its pin again each fixed step.
Rope::~Rope() = default;

void Rope::start() {
    if (!initialised_) reinitialise();
}

void Rope::onEnable() {
    physics_ = &world().service<PhysicsWorld>();
    auto& v = Impl::of(*physics_)->ropes;
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

// The list holds raw pointers, so the rope has to leave it before it goes away.
void Rope::onDisable() {
    if (physics_) std::erase(Impl::of(*physics_)->ropes, this);
}

void Rope::reinitialise() {
    pos_.clear();
    prev_.clear();
    rest_.clear();
    // A non-finite point is dropped and its neighbours are joined: points at x = 0, NaN and 2 give
    // two particles with a rest length of 2.
    for (const vec3& p : spawnPoints)
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) pos_.push_back(p);
    prev_ = pos_;
    for (std::size_t i = 1; i < pos_.size(); ++i) rest_.push_back(glm::length(pos_[i] - pos_[i - 1]));
    initialised_ = true;
    rebuildMesh();
}

float Rope::length() const {
    float s = 0;
    for (float r : rest_) s += r;
    return s;
}

void Rope::pin(int end, Transform* target, const vec3& localOffset) {
    if (end < 0 || end > 1) return;
    // step resolves the handle each time and treats the end as free when it yields no Transform.
    pins_[end].target = target ? target->handle() : Handle{};
    pins_[end].offset = localOffset;
    pins_[end].on = target != nullptr;
}

void Rope::unpin(int end) {
    if (end >= 0 && end <= 1) pins_[end] = Pin{};
}

void Rope::setPositionAt(int i, const vec3& p) {
    if (!initialised_) reinitialise();
    if (i < 0 || i >= int(pos_.size()) || !std::isfinite(p.x + p.y + p.z)) return;
    pos_[std::size_t(i)] = p;
    // Setting the previous position too leaves the particle with no velocity, so the move doesn't
    // fling it.
    prev_[std::size_t(i)] = p;
}

vec3 Rope::positionAt(int i) const {
    return i >= 0 && i < int(pos_.size()) ? pos_[std::size_t(i)] : vec3(0.0f);
}

void Rope::step(double dtd, const vec3& gravity) {
    if (!initialised_) reinitialise();
    std::size_t n = pos_.size();
    if (n == 0) return;
    float dt = float(dtd);
    float keep = 1.0f - std::clamp(damping, 0.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        // Velocity is the last displacement. With damping 0.02, a move of 0.1 carries on as 0.098,
        // and gravity of 9.81 over 0.02 s adds about 0.004.
        vec3 v = (pos_[i] - prev_[i]) * keep;
        prev_[i] = pos_[i];
        pos_[i] += v + gravity * (dt * dt);
    }
    auto pinned = [&](int end, vec3& where) {
        const Pin& p = pins_[end];
        if (!p.on) return false;
        auto* t = dynamic_cast<Transform*>(p.target.component());
        if (!t) return false;
        where = t->transformPoint(p.offset);
        return true;
    };
    vec3 pinPos[2];
    bool pin0 = pinned(0, pinPos[0]), pin1 = pinned(1, pinPos[1]);
    Impl* impl = physics_ ? Impl::of(*physics_) : nullptr;
    int passes = std::max(1, iterations);
    for (int it = 0; it < passes; ++it) {
        if (pin0) pos_[0] = pinPos[0];
        if (pin1) pos_[n - 1] = pinPos[1];
        for (std::size_t i = 0; i + 1 < n; ++i) {
            vec3 d = pos_[i + 1] - pos_[i];
            float len = glm::length(d);
            if (len < 1e-9f) continue;
            float wa = (i == 0 && pin0) ? 0.0f : 1.0f;
            float wb = (i + 1 == n - 1 && pin1) ? 0.0f : 1.0f;
            // Both ends of a two-particle rope can be pinned; the division below would then be by
            // zero.
            if (wa + wb == 0) continue;
            // A segment 1.2 long with rest length 1.0 moves two free ends 0.1 each, or a single
            // free end the full 0.2.
            vec3 corr = d * ((len - rest_[i]) / len / (wa + wb));
            pos_[i] += corr * wa;
            pos_[i + 1] -= corr * wb;
        }
    }
    if (pin0) pos_[0] = pinPos[0];
    if (pin1) pos_[n - 1] = pinPos[1];
    if (collide && impl) {
        // Push particles out of solid colliders (the pinned ends stay where they are pinned).
        for (auto& cr : impl->colliders) {
            if (!cr->shape || cr->c->isTrigger()) continue;
            if (!((collisionLayers >> cr->c->object().layer()) & 1u)) continue;
            if (cr->c->object().isChildOf(object())) continue;
            btVector3 lo, hi;
            cr->shape->getAabb(impl->worldOf(*cr), lo, hi);
            vec3 l = gl(lo) - vec3(radius), u = gl(hi) + vec3(radius);
            for (std::size_t i = 0; i < n; ++i) {
                if ((i == 0 && pin0) || (i == n - 1 && pin1)) continue;
                vec3& p = pos_[i];
                if (p.x < l.x || p.y < l.y || p.z < l.z || p.x > u.x || p.y > u.y || p.z > u.z) continue;
                bool inside = false;
                vec3 q = impl->closestPoint(*cr, p, &inside, radius * 2 + 0.01f);
                if (inside) {
                    // Out through the nearest face of the box around the shape.
                    vec3 c = gl((lo + hi) * 0.5f);
                    vec3 d = p - c;
                    if (glm::length(d) < 1e-6f) d = vec3(0, 1, 0);
                    btVector3 h = (hi - lo) * 0.5f;
                    vec3 ext = gl(h);
                    vec3 r = glm::abs(d) / glm::max(ext, vec3(1e-6f));
                    // Picks the axis where the offset is largest relative to the half extent. For
                    // an offset of (0.2, 0.9, 0) in a unit half-extent box that is y, and the
                    // particle lands at 1 + radius above the centre.
                    int ax = r.x > r.y ? (r.x > r.z ? 0 : 2) : (r.y > r.z ? 1 : 2);
                    vec3 out = p;
                    out[ax] = c[ax] + std::copysign(ext[ax] + radius, d[ax]);
                    p = out;
                    continue;
                }
                vec3 d = p - q;
                float len = glm::length(d);
                // Leaves the particle exactly one radius from the surface; the lower bound avoids
                // dividing by a zero distance.
                if (len < radius && len > 1e-9f) p = q + d * (radius / len);
            }
        }
    }
}

void Rope::lateUpdate() {
    if (!suppressRebuild) rebuildMesh();
    beforeRender.invoke(*this);
}

void Rope::rebuildMesh() {
    meshVertices_.clear();
    meshNormals_.clear();
    meshIndices_.clear();
    std::size_t n = pos_.size();
    int s = std::max(3, sides);
    if (n < 2) {
        // The version rises for an emptied mesh too, so a reader comparing versions notices that
        // the tube is gone.
        ++meshVersion_;
        return;
    }
    vec3 prevNormal(0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        vec3 t = i + 1 < n ? pos_[i + 1] - pos_[i] : pos_[i] - pos_[i - 1];
        if (i > 0 && i + 1 < n) t = pos_[i + 1] - pos_[i - 1];
        if (glm::length(t) < 1e-9f) t = vec3(0, 1, 0);
        t = glm::normalize(t);
        // Parallel transport of the ring's frame keeps the tube from twisting.
        vec3 nrm = prevNormal;
        nrm = nrm - t * glm::dot(nrm, t);
        // The first ring comes here because its previous normal is zero. The reference axis
        // switches to x when the tangent is near y, where the cross product would shrink towards
        // zero.
        if (glm::length(nrm) < 1e-5f) {
            vec3 ref = std::abs(t.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
            nrm = glm::cross(t, ref);
        }
        nrm = glm::normalize(nrm);
        prevNormal = nrm;
        vec3 bin = glm::cross(t, nrm);
        for (int k = 0; k < s; ++k) {
            float a = 6.2831853f * float(k) / float(s);
            vec3 dir = nrm * std::cos(a) + bin * std::sin(a);
            meshVertices_.push_back(pos_[i] + dir * radius);
            meshNormals_.push_back(dir);
        }
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (int k = 0; k < s; ++k) {
            std::uint32_t a = std::uint32_t(i * std::size_t(s) + std::size_t(k));
            // The modulo closes the ring: with 8 sides, k = 7 joins vertex 7 to vertex 0, and c
            // and d are 15 and 8 on the next ring.
            std::uint32_t b = std::uint32_t(i * std::size_t(s) + std::size_t((k + 1) % s));
            std::uint32_t c = a + std::uint32_t(s), d = b + std::uint32_t(s);
            meshIndices_.insert(meshIndices_.end(), {a, c, b, b, c, d});
        }
    ++meshVersion_;
}

// A location other than 0 means the last particle. An empty target unpins the end, so clearing it
// releases the rope at the next fixed step.
void RopePin::apply() {
    Rope* rope = object().get<Rope>();
    if (!rope) return;
    Object* t = target.get();
    if (t) rope->pin(location == 0 ? 0 : 1, &t->transform(), offset);
    else rope->unpin(location == 0 ? 0 : 1);
}

void RopePin::onDisable() {
    if (Rope* rope = object().get<Rope>()) rope->unpin(location == 0 ? 0 : 1);
}

}  // namespace eng
