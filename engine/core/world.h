#pragma once
// World: owns the objects, the clock, the routines, the services (physics, rendering, input, ...) and the
// frame loop. One frame, in this order:
//   1. clock advance; services' beginFrame (input is read here)
//   2. start pending components
//   3. fixed steps due this frame (fixedDeltaTime each, at most maxDeltaTime of them): components'
//      fixedUpdate in creation order, then services' fixedStep (physics simulates when automatic stepping is
//      on, then sends its events). Fixed steps run whether automatic stepping is on or off.
//   4. start pending components; update in creation order
//   5. routines pass (FIFO)
//   6. lateUpdate in creation order
//   7. services' render
//   8. end of frame: destroyed objects and components go (onDestroy, handles die); a requested scene load
//      happens; services' endFrame
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace eng {

// The one clock. Tests drive it through World::frame(dt).
class Clock {
public:
    Clock() : fixedNs_(std::llround(fixedDelta_ * 1e9)) {}
    double time() const { return time_; }                  // scaled game time, seconds
    double unscaledTime() const { return unscaledTime_; }
    double deltaTime() const { return delta_; }             // scaled duration of this frame
    double unscaledDeltaTime() const { return unscaledDelta_; }
    double fixedDeltaTime() const { return fixedDelta_; }
    void setFixedDeltaTime(double dt) {
        fixedDelta_ = dt > 0 ? dt : fixedDelta_;
        fixedNs_ = std::llround(fixedDelta_ * 1e9);
    }
    double timeScale() const { return timeScale_; }
    void setTimeScale(double s) { timeScale_ = s < 0 ? 0 : s; }
    double maxDeltaTime() const { return maxDelta_; }
    void setMaxDeltaTime(double s) { maxDelta_ = s > 0 ? s : maxDelta_; }
    std::int64_t frameCount() const { return frames_; }
    std::int64_t fixedStepCount() const { return fixedSteps_; }
    bool inFixedStep() const { return inFixed_; }
    // Milliseconds since start as a signed 32-bit count (wraps after ~24.8 days); compare with tickDiff.
    // Tests set an origin so a run can start just before the 32-bit wrap.
    std::int32_t tickMs() const {
        return std::int32_t(std::uint32_t(std::uint64_t(unscaledTime_ * 1000.0)) + std::uint32_t(tickOrigin_));
    }
    std::int32_t tickOrigin() const { return tickOrigin_; }
    void setTickOrigin(std::int32_t ms) { tickOrigin_ = ms; }
    static std::int32_t tickDiff(std::int32_t later, std::int32_t earlier) {
        return std::int32_t(std::uint32_t(later) - std::uint32_t(earlier));
    }
    static bool tickBefore(std::int32_t a, std::int32_t b) { return tickDiff(a, b) < 0; }

private:
    friend class World;
    double time_ = 0, unscaledTime_ = 0, delta_ = 0, unscaledDelta_ = 0;
    double fixedDelta_ = 0.02, timeScale_ = 1, maxDelta_ = 1.0 / 3.0;
    std::int64_t frames_ = 0, fixedSteps_ = 0;
    std::int64_t accumulatorNs_ = 0;  // integer, so 50 frames of 0.05 s give exactly 125 steps of 0.02 s
    // The step and the last frame duration in nanoseconds: the same durations come frame after frame,
    // so each is rounded once, not every frame.
    std::int64_t fixedNs_;
    double lastScaled_ = 0;
    std::int64_t lastScaledNs_ = 0;
    bool inFixed_ = false;
    std::int32_t tickOrigin_ = 0;
};

// A world-wide service (physics world, renderer, input, audio, ...). Made on first use by World::service<T>().
class Service {
public:
    virtual ~Service() = default;
    virtual void beginFrame() {}
    virtual void fixedStep(double /*dt*/) {}
    virtual void render() {}
    virtual void endFrame() {}
    // A component is about to go (its onDestroy has run); services drop what they hold of it.
    virtual void componentDestroyed(Component&) {}
};

class World {
public:
    World();
    World(const World&) = delete;
    ~World();

    // The world whose frame is running, or the last one made (system statics reach the world through it).
    static World* current();
    void makeCurrent();
    // Whether w is a world that exists, made with that serial (handles carry it).
    static bool live(const World* w, std::uint32_t serial);
    std::uint32_t serial() const { return serial_; }

    // --- Objects ---
    Object* create(std::string name = "Object", Object* parent = nullptr);
    // Deep copy of an object tree through the reflection registry; the copy's root is named name + "(Clone)".
    // Components are copied member by member; references into the copied tree point to the copies. The
    // copies awake after the whole tree is copied.
    Object* instantiate(Object& source, Object* parent = nullptr, bool keepWorldPose = true);
    void destroy(Object* o);
    void destroy(Component* c);
    // Root objects in creation order (tree order below them).
    std::vector<Object*> roots() const;
    Object* find(std::string_view name) const;  // first live object of that name, depth-first over roots
    Object* findWithTag(std::string_view tag) const;
    std::vector<Object*> findAllWithTag(std::string_view tag) const;
    // Every component of type T, active or not, in creation order.
    // Answers from a per-type list kept until components are added or destroyed: services ask every
    // frame, and casting every component of a large screen each time costs more than drawing it.
    template <class T>
    std::vector<T*> allOfType() const {
        std::lock_guard<std::mutex> lock(typeCacheLock_);
        TypeList& l = typeCache_[std::type_index(typeid(T))];
        if (!l.valid || l.version != componentsVersion_) {
            l.items.clear();
            for (Component* c : components_)
                if (c && !c->destroying_)
                    if (auto* t = dynamic_cast<T*>(c)) l.items.push_back(static_cast<void*>(t));
            l.version = componentsVersion_;
            l.valid = true;
        }
        std::vector<T*> out;
        out.reserve(l.items.size());
        for (void* p : l.items) out.push_back(static_cast<T*>(p));
        return out;
    }
    std::size_t objectCount() const;  // live objects (not being destroyed), kept as they come and go
    // Moves whenever a component joins, is marked destroyed or leaves (objects come and go with theirs).
    std::uint64_t componentsVersion() const { return componentsVersion_; }
    void* resolve(const Handle& h) const;
    Object* resolveObject(const Handle& h) const;
    Component* resolveComponent(const Handle& h) const;

    // --- Time and the loop ---
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    void frame(double dt);
    void runFrames(int n, double dt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    // Automatic physics stepping (honoured by the physics service); fixed steps run either way.
    bool autoSimulation() const { return autoSimulation_; }
    void setAutoSimulation(bool on) { autoSimulation_ = on; }
    Scheduler& routines() { return scheduler_; }
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // Sends onApplicationQuit to every live component.
    void notifyQuit();
    // Every component that left the update pass (Component::setUpdating) comes back: for a change the
    // world cannot see, such as console input that a program begins to wait for.
    void wakeUpdaters();

    // --- Services ---
    template <class S>
    S& service() {
        auto it = services_.find(typeid(S));
        if (it != services_.end()) return *static_cast<S*>(it->second);
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        services_[typeid(S)] = s.get();
        serviceOrder_.push_back(std::move(s));
        return ref;
    }
    template <class S>
    S* findService() const {
        auto it = services_.find(typeid(S));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second);
    }

    // --- Scenes ---
    using SceneBuilder = std::function<void(World&)>;
    void registerScene(int index, std::string name, SceneBuilder build);
    // Deferred to the end of the frame: destroys every object not kept alive, then builds the scene.
    bool loadScene(int index);
    bool loadScene(std::string_view name);
    // Loads at once (outside a frame: start-up and tests).
    bool loadSceneNow(int index);
    int activeScene() const { return activeScene_; }
    std::string activeSceneName() const;

    // Additive scenes: content built beside the running scene under a path (downloaded scenes). The roots
    // the builder makes belong to the path; loading a path that is loaded replaces its roots. A builder that
    // returns false leaves nothing behind. A full scene load drops every path with its roots.
    using AdditiveBuilder = std::function<bool(World&)>;
    bool loadSceneAdditive(const std::string& path, const AdditiveBuilder& build);
    // The path is free at once (a new load of it keeps its own roots); its roots stay until the end of the
    // frame (of the next frame outside one), then go. False when the path is not loaded.
    bool unloadSceneAsync(std::string_view path);
    bool sceneLoaded(std::string_view path) const;
    std::vector<Object*> sceneRoots(std::string_view path) const;  // live ones, in creation order
    std::vector<std::string> loadedScenePaths() const;              // in load order

    std::uint64_t transformWrites() const { return transformWrites_; }
    // Counts changes of the object tree: objects made, copied or destroyed, parents, sibling order and
    // activity (with transformWrites() it tells whether any placement may have changed).
    std::uint64_t hierarchyChanges() const { return hierarchyChanges_; }

private:
    std::uint32_t serial_ = 0;
    friend class Object;
    friend class Component;
    friend class Transform;
    struct Slot {
        Object* object = nullptr;
        Component* component = nullptr;
        std::uint32_t generation = 1;
    };
    Handle allocate(Object* o, Component* c);
    void release(const Handle& h);
    void registerComponent(Component* c);
    void awakeComponent(Component* c);
    void refreshLive(Object& o);  // onEnable / onDisable after an active change, for the subtree
    void refreshLive(Component& c);
    void startPending();
    void fixedStep();
    void setInPass(std::vector<Component*>& list, Component* c, bool in);
    [[gnu::noinline]] void nestedFrame(double dt);
    [[gnu::noinline]] void endOfFrameWork();
    void flushDestroyed();
    void doLoadScene(int index);
    Object* cloneTree(Object& src, Object* parent, std::map<const void*, Handle>& map,
                      std::vector<std::pair<Component*, Component*>>& pairs);

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::unique_ptr<Object>> objects_;  // creation order
    std::size_t liveObjects_ = 0;                   // those not being destroyed
    std::vector<Component*> components_;             // creation order; owned (deleted at destroy)
    // Those of components_ that want fixedUpdate, update and lateUpdate, in the same order.
    std::vector<Component*> fixedUpdaters_, updaters_, lateUpdaters_;
    // The walk of the fixed or update pass under way: a component leaving or coming back during it moves
    // the walk with the list, so no one is skipped or called twice.
    struct Walk {
        std::vector<Component*>* list = nullptr;
        std::size_t next = 0, end = 0;
        std::uint64_t newest = 0;  // the pass began after this one was made: later ones wait a frame
        std::uint64_t passedGone = 0;  // the latest made of those that left once called in this pass
    };
    Walk walk_;
    std::vector<Component*> pendingStart_;
    std::vector<Object*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
    std::map<std::type_index, Service*> services_;
    std::vector<std::unique_ptr<Service>> serviceOrder_;
    struct SceneEntry {
        std::string name;
        SceneBuilder build;
    };
    std::map<int, SceneEntry> scenes_;
    std::vector<std::pair<std::string, std::vector<Handle>>> additive_;
    std::vector<Handle> pendingUnload_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    // Something may wait for the end of the frame (objects or components to destroy, scenes to unload, a
    // scene to load): most frames have none and skip that part on this one test.
    bool endWork_ = false;
    Clock clock_;
    Scheduler scheduler_;
    std::uint64_t creationCounter_ = 0;
    // Moves whenever a component joins, is marked destroyed or leaves: allOfType's lists follow it.
    std::uint64_t componentsVersion_ = 0;
    struct TypeList {
        std::uint64_t version = 0;
        bool valid = false;
        std::vector<void*> items;
    };
    mutable std::map<std::type_index, TypeList> typeCache_;
    mutable std::mutex typeCacheLock_;
    std::uint64_t transformWrites_ = 0;
    std::uint64_t hierarchyChanges_ = 0;
    int suspendAwake_ = 0;  // >0 while instantiate copies a tree
    bool autoSimulation_ = true;
    bool quitRequested_ = false;
    bool inFrame_ = false;
};

}  // namespace eng
