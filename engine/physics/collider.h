#pragma once
// Colliders: the shapes of the physics world. A collider on an object without its own rigid body belongs to
// the nearest ancestor body and moves with it (compound rule); with no body above it, it is static.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

namespace eng {

class RigidBody;
class PhysicsWorld;
struct Ray;
struct RaycastHit;
namespace physics_detail {
struct Impl;
struct ColliderRec;
}

// How the values of two touching colliders' materials make the contact's value. When the two differ, the
// higher in this order wins: Average < Minimum < Multiply < Maximum.
enum class PhysicMaterialCombine : std::int32_t { Average = 0, Minimum = 2, Multiply = 1, Maximum = 3 };

// Surface of a collider. Shared by reference: a change is seen by every collider using it at the next contact.
class PhysicMaterial {
public:
    std::string name;
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;  // 0 no bounce, 1 full rebound
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;
};

// One pair's contact value from the two materials' values and modes.
float combinePhysicValues(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb);

// A triangle mesh for mesh colliders: vertices, three indices per triangle, optional texture coordinates
// (one per vertex) so ray hits can report the interpolated coordinate. A render mesh feeds it with its
// vertex positions, its concatenated sub-mesh index lists and its first texture channel.
struct PhysicsMesh {
    std::vector<vec3> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<vec2> uv;
    std::string name;
};

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool on);
    // Centre of the shape in the object's local space.
    const vec3& center() const { return center_; }
    void setCenter(const vec3& c);

    // The material shared with other colliders (nullptr: the default material).
    const std::shared_ptr<PhysicMaterial>& sharedMaterial() const { return sharedMaterial_; }
    void setSharedMaterial(std::shared_ptr<PhysicMaterial> m);
    // The collider's own instance: made on first use as a copy of the shared one (" (Instance)" appended),
    // and from then on the material this collider uses.
    PhysicMaterial& material();
    void setMaterial(const PhysicMaterial& m);
    // The material in use (own instance, shared one or the default).
    const PhysicMaterial& effectiveMaterial() const;
    // The own instance, nullptr until material() or setMaterial() made one.
    const std::shared_ptr<PhysicMaterial>& ownMaterial() const { return ownMaterial_; }
    // True once the collider has its own instance (material() was used or setMaterial given one).
    bool hasOwnMaterial() const { return ownMaterial_ != nullptr; }

    // The body this collider belongs to (its own object's or the nearest ancestor's); nullptr when static.
    RigidBody* attachedRigidbody() const;
    // World-space box around the shape (empty at the transform's position while unregistered).
    Bounds bounds() const;
    // Ray cast against this collider alone.
    bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;
    // Closest point of the shape to a world point (the point itself when inside).
    vec3 closestPoint(const vec3& p) const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

protected:
    void shapeChanged();  // rebuild the Bullet shape before the next step or query

private:
    friend class PhysicsWorld;
    friend struct physics_detail::Impl;
    bool isTrigger_ = false;
    vec3 center_{0.0f};
    std::shared_ptr<PhysicMaterial> sharedMaterial_;
    std::shared_ptr<PhysicMaterial> ownMaterial_;
    physics_detail::ColliderRec* rec_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};

class BoxCollider final : public Collider {
public:
    const vec3& size() const { return size_; }
    void setSize(const vec3& s);
    const reflect::Type* reflectType() const override;

private:
    vec3 size_{1.0f};
};

class SphereCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    const reflect::Type* reflectType() const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }  // end to end, caps included
    void setHeight(float h);
    int direction() const { return direction_; }  // 0 x, 1 y, 2 z
    void setDirection(int d);
    const reflect::Type* reflectType() const override;

private:
    float radius_ = 0.5f, height_ = 2.0f;
    int direction_ = 1;
};

// Convex: the convex hull of the mesh (works on any body). Concave: the triangles themselves; static
// or on a kinematic or moving body (GImpact there).
class MeshCollider final : public Collider {
public:
    const std::shared_ptr<const PhysicsMesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<const PhysicsMesh> m);
    void setMesh(PhysicsMesh m) { setSharedMesh(std::make_shared<const PhysicsMesh>(std::move(m))); }
    bool convex() const { return convex_; }
    void setConvex(bool on);
    const reflect::Type* reflectType() const override;

private:
    std::shared_ptr<const PhysicsMesh> mesh_;
    bool convex_ = false;
};

}  // namespace eng
