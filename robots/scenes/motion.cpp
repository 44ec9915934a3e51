/*
 * Small independent scripts that place or turn objects from the state of others each frame, plus
 * one that reacts to collisions. They share no state; each checks its references before use, so an
 * unset one is skipped.
 */
#include "robots/scenes/motion.h"

#include <cmath>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "localisation/language.h"
#include "robots/scenes/scenekit.h"

// Defines reflectType for each listed class, so that an object reports its own registered type and
// not its base's.
#define SCENE_TYPE(T) \
    const eng::reflect::Type* T::reflectType() const { return eng::reflect::Registry::global().of<T>(); }
SCENE_TYPE(Line)
SCENE_TYPE(MeshSuspension)
SCENE_TYPE(mars2MeshSuspension)
SCENE_TYPE(FollowThePath)
SCENE_TYPE(script)
SCENE_TYPE(train1_orientation_texte)
SCENE_TYPE(fleche)
SCENE_TYPE(Destruction)
#undef SCENE_TYPE

void Line::start() {
    if (!lr) lr = object().get<eng::LineRenderer>();
}

void Line::update() {
    auto* r = dynamic_cast<eng::LineRenderer*>(lr.get());
    if (!r) return;
    // The count is changed only when it differs, and before the points are set, so that both
    // indices exist in the renderer.
    if (r->positionCount() != int(Positions.size())) r->setPositionCount(int(Positions.size()));
    for (int i = 0; i < 2 && i < int(Positions.size()); ++i)
        if (Positions[std::size_t(i)]) r->setPosition(i, Positions[std::size_t(i)]->transform().position());
}

void MeshSuspension::update() {
    // Stops at the end of the shorter list, so a collider without a mesh, or the reverse, is
    // ignored.
    for (std::size_t i = 0; i < wheelColliders.size() && i < wheelMeshes.size(); ++i) {
        auto* w = dynamic_cast<eng::WheelCollider*>(wheelColliders[i].get());
        if (!w || !wheelMeshes[i]) continue;
        eng::vec3 p;
        eng::quat q;
        w->getWorldPose(p, q);
        wheelMeshes[i]->transform().setPositionAndRotation(p, q);
    }
}

void FollowThePath::start() {
    if (!jumpatstart || waypointIndex < 0 || std::size_t(waypointIndex) >= waypoints.size()) return;
    if (auto& w = waypoints[std::size_t(waypointIndex)]) transform().setPosition(w->transform().position());
}

void FollowThePath::update() {
    if (waypointIndex < 0 || std::size_t(waypointIndex) >= waypoints.size()) return;
    const auto& w = waypoints[std::size_t(waypointIndex)];
    if (!w) {
        ++waypointIndex;  // a waypoint that is gone is passed
        return;
    }
    eng::vec3 at = transform().position(), to = w->transform().position();
    if (planar) {
        // The mover lives in the x-y plane: it is held at z 0 and a waypoint counts as reached in x and y,
        // so one placed at another depth is still reached.
        at.z = to.z = 0;
    }
    const eng::vec3 d = to - at;
    const float l = glm::length(d), step = moveSpeed * float(world().clock().deltaTime());
    // The last step lands on the waypoint instead of passing it: at speed 2 and a frame of 0.02 s
    // the step is 0.04, so 0.03 left goes straight to the target. The negated test also takes a
    // distance of 0 here, which avoids dividing by it.
    const eng::vec3 next = !(l > step) ? to : at + d / l * step;
    transform().setPosition(next);
    const eng::vec3 left = to - next;
    // A landing leaves 0, so the index advances in the same frame. Past the last waypoint, update
    // returns at its first test and the mover rests.
    if (glm::dot(left, left) < reached) ++waypointIndex;
}

// The language is read once here; a later change does not swap the texts.
void train1_orientation_texte::start() {
    const bool fr = language::newlang == "fr";
    scenekit::show(textefr, fr);
    scenekit::show(texteen, !fr);
}

void train1_orientation_texte::update() {
    // Read from a camera looking along +z: facing it means pointing +z away from the camera.
    auto* cam = eng::Camera::main(world());
    if (!cam) return;
    const eng::vec3 away = transform().position() - cam->transform().position();
    // At the camera's own position there is no direction to look along, so the rotation is kept.
    if (glm::length(away) > 1e-6f) transform().setRotation(eng::lookRotation(away));
}

void Destruction::blowup() {
    // Repeated contacts would otherwise replay the effect.
    if (destroyed) return;
    scenekit::play(explode);
    scenekit::show(object_to_destroy, false);
    destroyed = true;
}

void Destruction::onCollisionEnter(const eng::Collision& c) {
    const eng::Object* o = c.object();
    const eng::Object* b = c.rigidbody ? &c.rigidbody->object() : nullptr;
    // The tag may sit on the object touched or on the one that carries its rigid body, as when the
    // collider belongs to a child; either counts.
    if ((o && o->tag() == "sky") || (b && b->tag() == "sky")) blowup();
}
