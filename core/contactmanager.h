#pragma once
// contactmanager: on a device root whose trigger volume example scenes watch. Turns trigger events into two
// lists of device roots: `entered` (a latch since the last run start) and `incontact` (inside now).
//
// A device is in contact while at least one of its colliders is inside one of our trigger colliders: every
// (our trigger, their collider) pair is counted, so the first exit of two overlapping colliders no longer
// reports a device out that is still inside. Pairs whose collider died or was disabled are dropped.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"

class msystem;

class contactmanager : public eng::Component {
public:
    std::vector<eng::Ref<eng::Object>> entered;
    std::vector<eng::Ref<eng::Object>> incontact;
    eng::Ref<eng::Component> collider;  // authored; nothing reads it
    eng::Ref<eng::Object> root;         // topmost ancestor, found at activation

    void warmup();
    void addtolist(std::vector<eng::Ref<eng::Object>>& list, eng::Object& o);
    void removefromlist(std::vector<eng::Ref<eng::Object>>& list, eng::Object& o);
    static bool isinlist(const std::vector<eng::Ref<eng::Object>>& list, const eng::Object& o);

    // Trigger events with another collider (a component on `other`'s object).
    void triggerenter(eng::Component& othercollider);
    void triggerexit(eng::Component& othercollider);

    void awake() override;
    void fixedUpdate() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    eng::Object* deviceof(eng::Object& o) const;  // nullptr: ignored
    void dropdead();
    struct contact {
        eng::Ref<eng::Component> collider;  // their collider
        eng::Ref<eng::Object> device;        // its device root when it entered
        std::int32_t count = 0;              // our trigger colliders it is inside
    };
    std::vector<contact> contacts_;
};

// collisiondetection: `collision` is 1 while the object touches the object named "(vup#1)mBot.a".
class collisiondetection : public eng::Component {
public:
    std::int32_t collision = 0;
    void onCollisionEnter(const eng::Collision& c) override;
    void onCollisionExit(const eng::Collision& c) override;
    void collisionwith(const eng::Object& other, bool entering);
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
