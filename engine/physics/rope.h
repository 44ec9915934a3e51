#pragma once
// Rope: a chain of particles held at fixed distances, pulled by gravity and kept out of colliders. It is
// stepped every fixed step (its own solver, independent of automatic rigid-body stepping, so cables hang in
// edit mode too). Either end can be pinned to a transform. A tube mesh is rebuilt from the particles after
// each frame unless rebuilds are suppressed.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/hook.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

namespace eng {

namespace physics_detail {
struct Impl;
}

class Transform;

struct RopeMeasurements {
    std::int32_t particleCount = 0;
};

class Rope final : public Component {
public:
    ~Rope() override;

    // Initial particle positions (world), read when the rope initialises after activation.
    std::vector<vec3> spawnPoints;
    float radius = 0.02f;
    // Main colour of the render material the owner draws the tube with (the cable colour); the material
    // itself belongs to the rendering side.
    Color color{1, 1, 1, 1};
    float damping = 0.02f;    // velocity lost per step, 0..1
    int iterations = 12;      // distance passes per step
    int sides = 8;            // tube ring vertex count
    bool collide = true;
    // Layers of the colliders the particles are kept out of. Colliders on the rope's own object and below
    // it (its picking collider) are never collided with.
    std::uint32_t collisionLayers = 0xFFFFFFFFu;

    // Pins end 0 (first particle) or 1 (last particle) to a transform, offset in its local space.
    void pin(int end, Transform* target, const vec3& localOffset = vec3(0.0f));
    void unpin(int end);
    void setPositionAt(int index, const vec3& worldPos);
    vec3 positionAt(int index) const;
    const std::vector<vec3>& positions() const { return pos_; }
    int particleCount() const { return int(pos_.size()); }
    RopeMeasurements measurements() const { return {std::int32_t(pos_.size())}; }
    // Re-reads spawnPoints (particles and rest lengths).
    void reinitialise();
    float length() const;  // sum of rest lengths

    // Tube mesh, world space.
    const std::vector<vec3>& meshVertices() const { return meshVertices_; }
    const std::vector<vec3>& meshNormals() const { return meshNormals_; }
    const std::vector<std::uint32_t>& meshIndices() const { return meshIndices_; }
    std::uint64_t meshVersion() const { return meshVersion_; }
    void rebuildMesh();
    // While set, the tube is not rebuilt each frame (a frozen cable draws its last mesh).
    bool suppressRebuild = false;
    // Each frame after the mesh step, for owners that draw or patch the tube themselves.
    Hook<void(Rope&)> beforeRender;

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::Impl;
    void step(double dt, const vec3& gravity);
    struct Pin {
        Handle target;
        vec3 offset{0.0f};
        bool on = false;
    };
    std::vector<vec3> pos_, prev_;
    std::vector<float> rest_;
    Pin pins_[2];
    bool initialised_ = false;
    std::vector<vec3> meshVertices_, meshNormals_;
    std::vector<std::uint32_t> meshIndices_;
    std::uint64_t meshVersion_ = 0;
    class PhysicsWorld* physics_ = nullptr;
};

// Pins one rope location (0 = first particle, 1 = last) of the Rope on its object to a target object.
class RopePin final : public Component {
public:
    std::int32_t location = 0;
    Ref<Object> target;
    vec3 offset{0.0f};  // in the target's local space

    void onEnable() override { apply(); }
    void onDisable() override;
    void fixedUpdate() override { apply(); }
    bool wantsUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    void apply();
};

}  // namespace eng
