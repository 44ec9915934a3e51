#pragma once
// A small headless scene for the physics tests.
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"

namespace physics_test {

using namespace eng;

struct Scene {
    World w;
    PhysicsWorld& pw;
    explicit Scene(double fixed = 0.02) : pw(w.service<PhysicsWorld>()) { w.clock().setFixedDeltaTime(fixed); }

    // A box; mass 0 makes it static (no body).
    Object* box(const vec3& pos, const vec3& size, float mass, Object* parent = nullptr, const char* name = "box") {
        Object* o = w.create(name, parent);
        if (parent) o->transform().setLocalPosition(pos);
        else o->transform().setPosition(pos);
        o->add<BoxCollider>()->setSize(size);
        if (mass > 0) o->add<RigidBody>()->setMass(mass);
        return o;
    }
    Object* sphere(const vec3& pos, float radius, float mass, const char* name = "sphere") {
        Object* o = w.create(name);
        o->transform().setPosition(pos);
        o->add<SphereCollider>()->setRadius(radius);
        if (mass > 0) o->add<RigidBody>()->setMass(mass);
        return o;
    }
    // Runs whole fixed steps through the world loop.
    void steps(int n) {
        double dt = w.clock().fixedDeltaTime();
        for (int i = 0; i < n; ++i) w.frame(dt);
    }
};

}  // namespace physics_test
