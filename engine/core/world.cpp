#include "engine/core/world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/core/reflect.h"

namespace eng {

namespace {
World* g_current = nullptr;
// The worlds that exist, with their serials; few at a time, so a scan is the cheapest test.
std::vector<std::pair<const World*, std::uint32_t>> g_live;
std::uint32_t g_serial = 0;
}  // namespace

bool World::live(const World* w, std::uint32_t serial) {
    if (!w) return false;
    for (const auto& [p, s] : g_live)
        if (p == w) return s == serial;
    return false;
}

World::World() {
    serial_ = ++g_serial;
    if (serial_ == 0) serial_ = ++g_serial;
    g_live.emplace_back(this, serial_);
    slots_.emplace_back();  // slot 0 is never used
    if (!g_current) g_current = this;
}

World::~World() {
    // Components go first (services may still be asked about them), objects after.
    for (Component* c : components_)
        if (c) {
            if (c->awoken_) {
                try {
                    c->onDestroy();
                } catch (...) {
                }
            }
            for (auto& s : serviceOrder_) s->componentDestroyed(*c);
        }
    for (Component* c : components_) delete c;
    components_.clear();
    fixedUpdaters_.clear();
    updaters_.clear();
    lateUpdaters_.clear();
    ++componentsVersion_;
    objects_.clear();
    liveObjects_ = 0;
    serviceOrder_.clear();
    if (g_current == this) g_current = nullptr;
    std::erase_if(g_live, [this](const auto& w) { return w.first == this; });
}

World* World::current() { return g_current; }
void World::makeCurrent() { g_current = this; }

Handle World::allocate(Object* o, Component* c) {
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = std::uint32_t(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot].object = o;
    slots_[slot].component = c;
    return Handle{this, slot, slots_[slot].generation, serial_};
}

void World::release(const Handle& h) {
    if (h.slot == 0 || h.slot >= slots_.size()) return;
    auto& s = slots_[h.slot];
    s.object = nullptr;
    s.component = nullptr;
    if (++s.generation == 0) s.generation = 1;
    freeSlots_.push_back(h.slot);
}

void* World::resolve(const Handle& h) const {
    if (h.world != this || h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    auto& s = slots_[h.slot];
    if (s.generation != h.generation) return nullptr;
    return s.object ? static_cast<void*>(s.object) : static_cast<void*>(s.component);
}

Object* World::resolveObject(const Handle& h) const {
    if (h.world != this || h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    auto& s = slots_[h.slot];
    return s.generation == h.generation ? s.object : nullptr;
}

Component* World::resolveComponent(const Handle& h) const {
    if (h.world != this || h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    auto& s = slots_[h.slot];
    return s.generation == h.generation ? s.component : nullptr;
}

Object* World::create(std::string name, Object* parent) {
    auto o = std::unique_ptr<Object>(new Object(*this, std::move(name)));
    Object* p = o.get();
    p->handle_ = allocate(p, nullptr);
    objects_.push_back(std::move(o));
    ++liveObjects_;
    ++hierarchyChanges_;
    if (parent) {
        p->parent_ = parent;
        parent->children_.push_back(p);
    }
    p->transform_ = p->add<Transform>();
    return p;
}

void World::registerComponent(Component* c) {
    c->updates_ = c->wantsUpdate();
    c->fixedUpdates_ = c->wantsFixedUpdate();
    c->fetches_ = c->fetchesAhead();
    c->handle_ = allocate(nullptr, c);
    c->creation_ = ++creationCounter_;
    components_.push_back(c);
    if (c->fixedUpdates_ && !c->fixedAway_) fixedUpdaters_.push_back(c);
    if (c->updates_ && !c->updateAway_) updaters_.push_back(c);
    if (c->wantsLateUpdate()) lateUpdaters_.push_back(c);
    ++componentsVersion_;
    if (suspendAwake_ == 0 && c->object_->activeInHierarchy()) awakeComponent(c);
}

void World::awakeComponent(Component* c) {
    if (c->awoken_ || c->destroying_) return;
    c->awoken_ = true;
    c->awake();
    pendingStart_.push_back(c);
    refreshLive(*c);
}

void World::refreshLive(Component& c) {
    if (!c.awoken_) {
        if (suspendAwake_ == 0 && !c.destroying_ && c.object_->activeInHierarchy()) awakeComponent(&c);
        return;
    }
    bool live = c.enabled_ && !c.destroying_ && c.object_->activeInHierarchy();
    if (live == c.live_) return;
    c.live_ = live;
    c.refreshRuns();
    if (live) c.onEnable();
    else c.onDisable();
}

void World::refreshLive(Object& o) {
    // Copy: callbacks may add components or children.
    auto comps = o.components_;
    for (Component* c : comps) refreshLive(*c);
    auto kids = o.children_;
    for (Object* k : kids) refreshLive(*k);
}

void World::startPending() {
    // Starting may create objects; they start in the same pass (bounded, so a component that makes one
    // object per start cannot spin for ever).
    for (int round = 0; round < 64 && !pendingStart_.empty(); ++round) {
        auto batch = std::move(pendingStart_);
        pendingStart_.clear();
        for (Component* c : batch) {
            if (c->started_ || c->destroying_) continue;
            if (!c->live_) {
                pendingStart_.push_back(c);  // starts once it is enabled and active
                continue;
            }
            c->started_ = true;
            c->refreshRuns();
            c->start();
        }
        // The list goes on in the larger room: a scene's load fills it with every component it makes, and
        // growing it again for each load copied it over and over.
        if (batch.capacity() > pendingStart_.capacity()) {
            batch.assign(pendingStart_.begin(), pendingStart_.end());
            pendingStart_.swap(batch);
        }
        bool anyNew = false;
        for (Component* c : pendingStart_)
            if (c->live_) anyNew = true;
        if (!anyNew) break;
    }
}

// Lines of a component's object fetched ahead of its fixed step (a block VM reads its first six).
constexpr int prefetchlines = 6;
// A pass of fewer components finds their state in the caches from one step to the next, and fetching
// ahead only costs there (a few hundred block VMs fill a second-level cache).
constexpr std::size_t fetchfrom = 256;

// Runs once a fixed step inside the frame's loop.
[[gnu::always_inline]] inline void World::fixedStep() {
    clock_.inFixed_ = true;
    // Only the components that asked for steps: a world of many parts touches none of the others.
    if (!fixedUpdaters_.empty()) {
        walk_ = {&fixedUpdaters_, 0, fixedUpdaters_.size(), creationCounter_};
        if (fixedUpdaters_.size() < fetchfrom) {
            while (walk_.next < walk_.end) {
                Component* c = fixedUpdaters_[walk_.next++];
                if (c->runs_) c->fixedUpdate();
            }
        } else {
            while (walk_.next < walk_.end) {
                Component* c = fixedUpdaters_[walk_.next++];
                // Fetched ahead: the first lines of the component three places on, then what lies beyond
                // the objects of the next two (each one's lines arrived while the ones before stepped).
                const std::size_t ahead = std::min(walk_.end, fixedUpdaters_.size());
                if (walk_.next + 2 < ahead) {
                    const char* later = reinterpret_cast<const char*>(fixedUpdaters_[walk_.next + 2]);
                    for (int line = 0; line < prefetchlines; ++line) __builtin_prefetch(later + 64 * line);
                }
                if (walk_.next + 1 < ahead) {
                    const Component* after = fixedUpdaters_[walk_.next + 1];
                    if (after->fetches_ && after->runs_) after->prefetchFixed(Component::ahead::far);
                }
                if (walk_.next < ahead) {
                    const Component* next = fixedUpdaters_[walk_.next];
                    if (next->fetches_ && next->runs_) next->prefetchFixed(Component::ahead::near);
                }
                if (c->runs_) c->fixedUpdate();
            }
        }
        walk_.list = nullptr;
    }
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->fixedStep(clock_.fixedDelta_);
    ++clock_.fixedSteps_;
    clock_.inFixed_ = false;
}

void World::frame(double dt) {
    if (walk_.list) [[unlikely]] {  // a frame run from a component's update or fixedUpdate
        nestedFrame(dt);
        return;
    }
    World* previous = g_current;
    g_current = this;
    inFrame_ = true;
    if (!(dt >= 0 && dt <= std::numeric_limits<double>::max())) dt = 0;  // negative, infinite or NaN
    clock_.unscaledDelta_ = dt;
    clock_.unscaledTime_ += dt;
    double scaled = std::min(dt, clock_.maxDelta_) * clock_.timeScale_;
    clock_.delta_ = scaled;
    clock_.time_ += scaled;
    ++clock_.frames_;
    scheduler_.setClock(clock_.frames_, clock_.time_);

    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->beginFrame();
    // Most frames start, destroy and unload nothing: those passes are skipped on their empty lists.
    if (!pendingStart_.empty()) [[unlikely]] startPending();

    if (scaled != clock_.lastScaled_) [[unlikely]] {
        clock_.lastScaled_ = scaled;
        clock_.lastScaledNs_ = std::llround(scaled * 1e9);
    }
    const std::int64_t stepNs = clock_.fixedNs_;
    clock_.accumulatorNs_ += clock_.lastScaledNs_;
    if (fixedUpdaters_.empty() && serviceOrder_.empty()) {
        // Nothing to step (no code runs in a step): the steps are only counted.
        while (stepNs > 0 && clock_.accumulatorNs_ >= stepNs) {
            clock_.accumulatorNs_ -= stepNs;
            ++clock_.fixedSteps_;
        }
    } else {
        while (stepNs > 0 && clock_.accumulatorNs_ >= stepNs) {
            clock_.accumulatorNs_ -= stepNs;
            fixedStep();
            if (!pendingStart_.empty()) [[unlikely]] startPending();
        }
    }

    if (!pendingStart_.empty()) [[unlikely]] startPending();
    if (!updaters_.empty()) {
        walk_ = {&updaters_, 0, updaters_.size(), creationCounter_};
        while (walk_.next < walk_.end) {
            Component* c = updaters_[walk_.next++];
            if (c->runs_) c->update();
        }
        walk_.list = nullptr;
    }
    scheduler_.pass();  // at the clock set above (nothing else sets the scheduler's)
    if (!lateUpdaters_.empty()) {
        const std::size_t n = lateUpdaters_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = lateUpdaters_[i];
            if (c->runs_) c->lateUpdate();
        }
    }
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->render();

    if (endWork_) [[unlikely]]
        endOfFrameWork();
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->endFrame();
    inFrame_ = false;
    g_current = previous ? previous : this;
}

void World::endOfFrameWork() {
    // Unloads asked while objects go (a part's onDestroy) go in this frame too.
    if (!pendingUnload_.empty() || !destroyObjects_.empty() || !destroyComponents_.empty())
        for (int round = 0; round == 0 || (!pendingUnload_.empty() && round < 4); ++round) {
            for (const Handle& h : std::exchange(pendingUnload_, {}))
                if (Object* o = resolveObject(h)) destroy(o);
            flushDestroyed();
        }
    if (pendingScene_ >= 0) {
        int s = std::exchange(pendingScene_, -1);
        doLoadScene(s);
    }
    // What is left (more than the rounds took, or asked by the scene's builder) goes at the next end.
    endWork_ = !pendingUnload_.empty() || !destroyObjects_.empty() || !destroyComponents_.empty() ||
               pendingScene_ >= 0;
}

void World::nestedFrame(double dt) {
    Walk outer = std::exchange(walk_, {});
    frame(dt);
    walk_ = outer;
    // The inner frame may have changed the outer pass's list: the walk stays inside it.
    walk_.end = std::min(walk_.end, walk_.list->size());
    walk_.next = std::min(walk_.next, walk_.end);
}

void Component::setUpdating(bool on) {
    if (!updates_ || on != updateAway_) return;
    updateAway_ = !on;
    if (creation_ != 0) object_->world().setInPass(object_->world().updaters_, this, on);
}

void Component::setFixedUpdating(bool on) {
    if (!fixedUpdates_ || on != fixedAway_) return;
    fixedAway_ = !on;
    if (creation_ != 0) object_->world().setInPass(object_->world().fixedUpdaters_, this, on);
}

void World::setInPass(std::vector<Component*>& list, Component* c, bool in) {
    // The lists are in order of adding, so a component's place is found by its creation index.
    auto at = std::lower_bound(list.begin(), list.end(), c->creation_,
                               [](const Component* x, std::uint64_t k) { return x->creation_ < k; });
    const std::size_t j = std::size_t(at - list.begin());
    const bool walking = walk_.list == &list;
    if (!in) {
        if (at == list.end() || *at != c) return;
        list.erase(at);
        if (walking) {
            if (j < walk_.next) {
                --walk_.next;
                walk_.passedGone = std::max(walk_.passedGone, c->creation_);
            }
            if (j < walk_.end) --walk_.end;
        }
        return;
    }
    if (c->destroying_ || (at != list.end() && *at == c)) return;  // a going one stays out
    list.insert(at, c);
    if (walking) {
        // Behind the walk: before the next one, or not after one that left once called (it may be itself).
        if (j < walk_.next || c->creation_ <= walk_.passedGone) {
            ++walk_.next;
            ++walk_.end;
        } else if (c->creation_ <= walk_.newest) {
            ++walk_.end;  // its place is still ahead in this pass
        }
    }
}

void World::wakeUpdaters() {
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->updateAway_) c->setUpdating(true);
}

void World::notifyQuit() {
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]; c && c->awoken_ && !c->destroying_) c->onApplicationQuit();
}

void World::destroy(Object* o) {
    if (!o || o->destroying_ || o->world_ != this) return;
    o->walk([this](Object& x) {
        if (!x.destroying_) --liveObjects_;
        x.destroying_ = true;
        for (Component* c : x.components_) {
            c->destroying_ = true;
            c->runs_ = false;
        }
        return true;
    });
    ++componentsVersion_;
    destroyObjects_.push_back(o);
    endWork_ = true;
    ++hierarchyChanges_;
}

void World::destroy(Component* c) {
    if (!c || c->destroying_) return;
    if (c == c->object_->transform_) {  // a transform goes with its object only
        destroy(c->object_);
        return;
    }
    c->destroying_ = true;
    c->runs_ = false;
    destroyComponents_.push_back(c);
    endWork_ = true;
    ++componentsVersion_;
    ++hierarchyChanges_;
}

void World::flushDestroyed() {
    auto finish = [&](Component* c) {
        if (c->live_) {
            c->live_ = false;
            c->runs_ = false;
            c->onDisable();
        }
        if (c->awoken_) c->onDestroy();
        for (auto& s : serviceOrder_) s->componentDestroyed(*c);
        scheduler_.stopAll(c);
    };
    // onDestroy may destroy more; later rounds take those.
    for (int round = 0; round < 16 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();

        std::vector<Component*> dead;
        std::vector<Object*> deadObjects;
        for (Component* c : comps) {
            if (c->object_->destroying_) continue;  // goes with its object below
            finish(c);
            dead.push_back(c);
        }
        std::unordered_set<Object*> seen;  // a child destroyed before its parent is in both trees
        for (Object* o : objs) {
            std::vector<Object*> tree;
            o->walk([&](Object& x) {
                if (seen.insert(&x).second) tree.push_back(&x);
                return true;
            });
            // Children before parents, later components before earlier ones.
            for (auto it = tree.rbegin(); it != tree.rend(); ++it)
                for (auto c = (*it)->components_.rbegin(); c != (*it)->components_.rend(); ++c) finish(*c);
            for (Object* x : tree) {
                for (Component* c : x->components_) dead.push_back(c);
                deadObjects.push_back(x);
            }
        }
        // Every callback has run: now unlink and free, so no callback ever sees a freed component.
        std::unordered_set<const void*> gone(dead.begin(), dead.end());
        gone.insert(deadObjects.begin(), deadObjects.end());
        std::erase_if(components_, [&](Component* c) { return gone.count(c) != 0; });
        auto drop = [&](std::vector<Component*>& list) {
            if (walk_.list == &list) {  // a scene loaded at once from inside a pass: its walk follows
                std::size_t beforeNext = 0, beforeEnd = 0;
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (gone.count(list[i])) {
                        beforeNext += i < walk_.next;
                        beforeEnd += i < walk_.end;
                    }
                walk_.next -= beforeNext;
                walk_.end -= beforeEnd;
            }
            std::erase_if(list, [&](Component* c) { return gone.count(c) != 0; });
        };
        drop(fixedUpdaters_);
        drop(updaters_);
        std::erase_if(lateUpdaters_, [&](Component* c) { return gone.count(c) != 0; });
        ++componentsVersion_;
        std::erase_if(pendingStart_, [&](Component* c) { return gone.count(c) != 0; });
        for (Component* c : dead) {
            release(c->handle_);
            if (!c->object_->destroying_) std::erase(c->object_->components_, c);
        }
        for (Object* o : objs)
            if (o->parent_ && !gone.count(o->parent_)) std::erase(o->parent_->children_, o);
        if (!objs.empty()) ++hierarchyChanges_;
        for (Object* x : deadObjects) {
            if (!x->destroying_) --liveObjects_;  // made under a parent that was already going
            x->components_.clear();
            release(x->handle_);
        }
        for (Component* c : dead) delete c;
        std::erase_if(objects_, [&](const std::unique_ptr<Object>& u) { return gone.count(u.get()) != 0; });
    }
}

std::vector<Object*> World::roots() const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (!o->parent_ && !o->destroying_) out.push_back(o.get());
    return out;
}

Object* World::find(std::string_view name) const {
    Object* found = nullptr;
    for (Object* r : roots()) {
        r->walk([&](Object& o) {
            if (!o.destroying_ && o.name_ == name) {
                found = &o;
                return false;
            }
            return true;
        });
        if (found) break;
    }
    return found;
}

Object* World::findWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->destroying_ && o->tag_ == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<Object*> World::findAllWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (!o->destroying_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

std::size_t World::objectCount() const { return liveObjects_; }

// --- Scenes ---

void World::registerScene(int index, std::string name, SceneBuilder build) {
    scenes_[index] = {std::move(name), std::move(build)};
}

bool World::loadScene(int index) {
    if (!scenes_.count(index)) {
        Log::error("no scene with index " + std::to_string(index));
        return false;
    }
    if (!inFrame_) return loadSceneNow(index);
    pendingScene_ = index;
    endWork_ = true;
    return true;
}

bool World::loadScene(std::string_view name) {
    for (auto& [i, s] : scenes_)
        if (s.name == name) return loadScene(i);
    Log::error("no scene named " + std::string(name));
    return false;
}

bool World::loadSceneNow(int index) {
    if (!scenes_.count(index)) return false;
    doLoadScene(index);
    return true;
}

void World::doLoadScene(int index) {
    for (Object* r : roots())
        if (!r->keepAlive_) destroy(r);
    additive_.clear();
    pendingUnload_.clear();
    flushDestroyed();
    activeScene_ = index;
    auto build = scenes_[index].build;  // copy: the builder may register scenes
    if (build) build(*this);
}

bool World::loadSceneAdditive(const std::string& path, const AdditiveBuilder& build) {
    unloadSceneAsync(path);
    std::unordered_set<const Object*> before;
    for (Object* r : roots()) before.insert(r);
    const bool ok = build && build(*this);
    std::vector<Handle> made;
    for (Object* r : roots())
        if (!before.count(r)) made.push_back(r->handle_);
    if (!ok) {
        for (const Handle& h : made)
            if (Object* o = resolveObject(h)) destroy(o);
        return false;
    }
    additive_.emplace_back(path, std::move(made));
    ++hierarchyChanges_;
    return true;
}

bool World::unloadSceneAsync(std::string_view path) {
    for (auto it = additive_.begin(); it != additive_.end(); ++it) {
        if (it->first != path) continue;
        for (const Handle& h : it->second) pendingUnload_.push_back(h);
        endWork_ = true;
        additive_.erase(it);
        return true;
    }
    return false;
}

bool World::sceneLoaded(std::string_view path) const {
    for (const auto& [p, r] : additive_)
        if (p == path) return true;
    return false;
}

std::vector<Object*> World::sceneRoots(std::string_view path) const {
    std::vector<Object*> out;
    for (const auto& [p, r] : additive_) {
        if (p != path) continue;
        for (const Handle& h : r)
            if (Object* o = resolveObject(h); o && !o->destroying_) out.push_back(o);
    }
    return out;
}

std::vector<std::string> World::loadedScenePaths() const {
    std::vector<std::string> out;
    for (const auto& [p, r] : additive_) out.push_back(p);
    return out;
}

std::string World::activeSceneName() const {
    auto it = scenes_.find(activeScene_);
    return it == scenes_.end() ? std::string() : it->second.name;
}

// --- Instantiate ---

Object* World::cloneTree(Object& src, Object* parent, std::map<const void*, Handle>& map,
                         std::vector<std::pair<Component*, Component*>>& pairs) {
    Object* o = create(src.name_, nullptr);
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    }
    o->tag_ = src.tag_;
    o->layer_ = src.layer_;
    o->active_ = src.active_;
    map[&src] = o->handle_;
    Transform& t = o->transform();
    t.localPosition_ = src.transform().localPosition_;
    t.localRotation_ = src.transform().localRotation_;
    t.localScale_ = src.transform().localScale_;
    map[src.transform_] = o->transform_->handle_;
    for (Component* c : src.components_) {
        if (c == src.transform_ || c->destroying_ || !c->copiedByInstantiate()) continue;
        const reflect::Type* type = c->reflectType();
        if (!type || !type->addTo) {
            Log::warning("instantiate: component without a registered type is not copied on " + src.name_);
            continue;
        }
        Component* copy = type->addTo(*o);
        copy->enabled_ = c->enabled_;
        map[c] = copy->handle_;
        pairs.emplace_back(c, copy);
    }
    for (Object* child : src.children_)
        if (!child->destroying_) cloneTree(*child, o, map, pairs);
    return o;
}

Object* World::instantiate(Object& source, Object* parent, bool keepWorldPose) {
    ++suspendAwake_;
    std::map<const void*, Handle> map;
    std::vector<std::pair<Component*, Component*>> pairs;
    Object* copy = cloneTree(source, nullptr, map, pairs);
    copy->name_ = source.name_ + "(Clone)";
    // Members after the whole tree exists, so references into the tree can point to the copies.
    for (auto& [from, to] : pairs) {
        const reflect::Type* type = from->reflectType();
        for (const reflect::Member* m : type->allMembers()) {
            if (m->isStatic || !m->readable || !m->writable) continue;
            if (m->declaringType && m->declaringType->cpp == typeid(eng::Component)) continue;  // enabled: done
            std::any v = m->get(from);
            if (auto* h = std::any_cast<Handle>(&v)) {
                void* target = h->resolve();
                if (auto it = map.find(target); target && it != map.end()) v = it->second;
            }
            m->set(to, v);
        }
    }
    if (parent || source.parent_) {
        Object* p = parent ? parent : nullptr;
        if (p) {
            if (keepWorldPose) {
                vec3 pos = source.transform().position();
                quat rot = source.transform().rotation();
                copy->setParent(p, false);
                copy->transform().setPosition(pos);
                copy->transform().setRotation(rot);
            } else {
                copy->setParent(p, false);
            }
        } else {
            copy->transform().setPosition(source.transform().position());
            copy->transform().setRotation(source.transform().rotation());
            copy->transform().setLocalScale(source.transform().lossyScale());
        }
    }
    ++transformWrites_;
    --suspendAwake_;
    if (suspendAwake_ == 0) refreshLive(*copy);
    return copy;
}

}  // namespace eng
