/*
 * Implements the scene tree's links and searches, and the calls that objects, components and
 * handles pass on to their world. Parent and child pointers are changed together here, and changes
 * of tree or active flag bump a counter in the world. When a change can affect which components
 * are live, the world is asked to refresh them, so the callbacks are not sent from here.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/world.h"

namespace eng {

// The world pointer is followed only once the serial shows that this same world still exists.
void* Handle::resolve() const { return World::live(world, worldSerial) ? world->resolve(*this) : nullptr; }
Object* Handle::object() const { return World::live(world, worldSerial) ? world->resolveObject(*this) : nullptr; }
Component* Handle::component() const {
    return World::live(world, worldSerial) ? world->resolveComponent(*this) : nullptr;
}

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    object_->world().refreshLive(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && awoken_ && object_->activeInHierarchy(); }

void Component::destroy() { object_->world().destroy(this); }

Object::Object(World& w, std::string name) : world_(&w), name_(std::move(name)) {}

Object::~Object() = default;

bool Object::activeInHierarchy() const {
    // One inactive ancestor is enough to make the whole subtree below it inactive.
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    ++world_->hierarchyChanges_;
    activeChanged();
}

void Object::activeChanged() { world_->refreshLive(*this); }

void Object::setParent(Object* p, bool keepWorldPose) {
    if (p == parent_) return;
    for (Object* a = p; a; a = a->parent_)
        if (a == this) return;  // a cycle would lose the subtree
    vec3 pos;
    quat rot;
    vec3 scale;
    if (keepWorldPose) {
        // Read before the links change, because the world pose depends on the parent.
        pos = transform_->position();
        rot = transform_->rotation();
        scale = transform_->lossyScale();
    }
    // Also taken under the old parent, to compare with the state under the new one; components are
    // refreshed only if it differs.
    bool wasActive = activeInHierarchy();
    if (parent_) std::erase(parent_->children_, this);
    ++world_->hierarchyChanges_;
    parent_ = p;
    if (p) p->children_.push_back(this);
    if (keepWorldPose) {
        transform_->setPosition(pos);
        transform_->setRotation(rot);
        vec3 ps = p ? p->transform().lossyScale() : vec3(1.0f);
        // World scale 6 under a parent of scale 2 gives local scale 3. On an axis where the
        // parent's scale is zero, the world value is stored undivided.
        transform_->setLocalScale(vec3(ps.x ? scale.x / ps.x : scale.x, ps.y ? scale.y / ps.y : scale.y,
                                       ps.z ? scale.z / ps.z : scale.z));
    } else {
        ++world_->transformWrites_;  // the world pose changed with the parent
    }
    if (wasActive != activeInHierarchy()) activeChanged();
}

int Object::siblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->children_;
    return int(std::find(c.begin(), c.end(), this) - c.begin());
}

void Object::setSiblingIndex(int i) {
    if (!parent_) return;
    auto& c = parent_->children_;
    std::erase(c, this);
    // The index counts places after the object has been taken out: with children A, B, C, moving A
    // to 1 gives B, A, C, and any index above 2 puts it last.
    i = std::clamp(i, 0, int(c.size()));
    c.insert(c.begin() + i, this);
    ++world_->hierarchyChanges_;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Object* Object::ancestor(int levels) {
    Object* o = this;
    for (int i = 0; i < levels && o; ++i) o = o->parent_;
    return o;
}

bool Object::isChildOf(const Object& other) const {
    for (const Object* o = this; o; o = o->parent_)
        if (o == &other) return true;
    return false;
}

Object* Object::findChild(std::string_view name) const {
    for (Object* c : children_)
        if (!c->destroying_ && c->name_ == name) return c;
    return nullptr;
}

Object* Object::findPath(std::string_view path) {
    Object* o = this;
    std::size_t start = 0;
    // Empty parts are skipped, so "A//B" finds the same object as "A/B", and an empty path or a
    // trailing slash stays on the object reached so far. A name that isn't found ends the loop
    // with null.
    while (o && start <= path.size()) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) o = o->findChild(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return o;
}

bool Object::walk(const std::function<bool(Object&)>& fn) {
    if (!fn(*this)) return false;
    // Indexing and rereading the size let fn append children during the walk; they are visited
    // too.
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->walk(fn)) return false;
    return true;
}

void Object::attach(std::unique_ptr<Component> c) {
    Component* p = c.release();
    // Set before registering, since the component reaches its world and transform through this
    // pointer.
    p->object_ = this;
    components_.push_back(p);
    world_->registerComponent(p);
}

void Object::destroy() { world_->destroy(this); }

}  // namespace eng
