#pragma once
// Component: behaviour attached to an Object. The world calls the callbacks:
//   awake      once, when the object is first active in the hierarchy (at once on add if it is);
//   onEnable / onDisable   when the component becomes live (enabled and active in the hierarchy) or stops;
//   start      once, before the first fixedUpdate or update after awake (an object created in frame F is
//              started before any update of frame F+1);
//   fixedUpdate every fixed step (whether automatic physics stepping is on or off), update and lateUpdate
//              once a frame, all in creation order and only while live;
//   onDestroy  at the end of the frame in which it (or its object) was destroyed, if it was awake.
// Physics events (onTrigger*, onCollision*) come from engine/physics.
#include <cstdint>

#include "engine/core/handle.h"

namespace eng {

class Object;
class Transform;
class World;
class Collider;
struct Collision;
namespace reflect {
class Type;
}

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    Transform& transform() const;
    World& world() const;
    Handle handle() const { return handle_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, awake and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    // Destroy is deferred to the end of the frame; until then the component stays usable.
    void destroy();
    bool destroying() const { return destroying_; }
    std::uint64_t creationIndex() const { return creation_; }

    // The registered type, when the class was registered in the reflection registry (cloning and the
    // object stream need it). Classes set it by overriding.
    virtual const reflect::Type* reflectType() const { return nullptr; }
    // False for marks that belong to the original only (an editor's highlight): World::instantiate
    // leaves them out without the warning it gives a class it cannot copy.
    virtual bool copiedByInstantiate() const { return true; }

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    // A fixed pass of many components (a world of hundreds of devices finds none of their state in the
    // caches by its turn) fetches ahead for a class whose step reads state lying beyond its object: two
    // places before its turn what its object points to (`far`: the object's own lines were fetched a place
    // earlier), and at the place before, what those point to in turn (`near`). Prefetches only: nothing may
    // change. Asked once, when the component is added.
    enum class ahead : std::uint8_t { far, near };
    virtual bool fetchesAhead() const { return false; }
    virtual void prefetchFixed(ahead) const {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDestroy() {}
    virtual void onApplicationQuit() {}

    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}

    // Override to say a class has no per-frame (update/lateUpdate) or per-step work; asked once, when the
    // component is added, so frames of worlds with many parts skip it without a call.
    virtual bool wantsUpdate() const { return true; }
    virtual bool wantsFixedUpdate() const { return true; }
    // A class with update work but no lateUpdate says so here, and leaves the late pass of every frame.
    virtual bool wantsLateUpdate() const { return wantsUpdate(); }

    // A component whose update or fixedUpdate has nothing to do until something changes leaves that pass,
    // and comes back when it has work again (at any time, inside a pass too). It gets no call from the
    // moment it leaves; back, it keeps its place among the others (order of adding) and is called in the
    // running pass when its place is still ahead. Only for a class that wants the pass; a call that
    // changes nothing is cheap. World::wakeUpdaters() brings back every one that left the update pass.
    void setUpdating(bool on);
    void setFixedUpdating(bool on);
    bool updating() const { return updates_ && !updateAway_; }
    bool fixedUpdating() const { return fixedUpdates_ && !fixedAway_; }

private:
    friend class World;
    friend class Object;
    Object* object_ = nullptr;
    Handle handle_;
    std::uint64_t creation_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // onEnable sent and no onDisable since
    bool updates_ = true, fixedUpdates_ = true;  // wantsUpdate() / wantsFixedUpdate(), cached
    bool updateAway_ = false, fixedAway_ = false;  // left that pass for now (setUpdating)
    bool destroying_ = false;
    bool runs_ = false;  // live, started and not going: the one flag the frame's loops read
    bool fetches_ = false;  // fetchesAhead(), cached
    void refreshRuns() { runs_ = live_ && started_ && !destroying_; }
};

}  // namespace eng
