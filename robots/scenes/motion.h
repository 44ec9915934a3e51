#pragma once
// The example scenes' small motion scripts: the cable between the sky crane and the rover (Line), wheel
// meshes that follow their wheel colliders (MeshSuspension), waypoint movers (FollowThePath in the x-y
// plane, script in space), a billboard text in two languages (train1_orientation_texte), a marker (fleche)
// and an explosion on contact with the sky crane (Destruction).
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

class Line : public eng::Component {
public:
    eng::Ref<eng::Component> lr;                // the line renderer; its object's own when not set
    std::vector<eng::Ref<eng::Object>> Positions;  // the cable's two ends

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class MeshSuspension : public eng::Component {
public:
    std::vector<eng::Ref<eng::Component>> wheelColliders;
    std::vector<eng::Ref<eng::Object>> wheelMeshes;

    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// The course rover's copy, under its own stored name.
class mars2MeshSuspension : public MeshSuspension {
public:
    const eng::reflect::Type* reflectType() const override;
};

class FollowThePath : public eng::Component {
public:
    std::vector<eng::Ref<eng::Object>> waypoints;
    float moveSpeed = 2;
    std::int32_t waypointIndex = 0;

    // Under this squared distance a waypoint counts as reached.
    static constexpr float reached = 9.9999994e-11f;

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

protected:
    bool planar = true;        // moves in x and y with z held at 0
    bool jumpatstart = true;   // starts on its first waypoint
};

class script : public FollowThePath {
public:
    script() {
        planar = false;
        jumpatstart = false;
    }
    const eng::reflect::Type* reflectType() const override;
};

class train1_orientation_texte : public eng::Component {
public:
    eng::Ref<eng::Object> textefr, texteen;

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class fleche : public eng::Component {
public:
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class Destruction : public eng::Component {
public:
    eng::Ref<eng::Component> explode;  // effect
    bool destroyed = false;
    eng::Ref<eng::Object> object_to_destroy;

    // Plays the effect and hides the object, once.
    void blowup();

    void onCollisionEnter(const eng::Collision& c) override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
