#pragma once
// Object: a node of the scene tree with a name, tag, layer, active flag, ordered children and components.
// Objects are made by World::create and die at the end of the frame in which destroy() was called.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace eng {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    World& world() const { return *world_; }
    Handle handle() const { return handle_; }
    Ref<Object> ref() { return Ref<Object>(this); }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = (l < 0 || l > 31) ? 0 : l; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    // Survives scene loads (with its subtree); only roots can keep alive.
    bool keepAlive() const { return keepAlive_; }
    void setKeepAlive(bool on) { keepAlive_ = on; }

    Transform& transform() const { return *transform_; }

    // --- Tree ---
    Object* parent() const { return parent_; }
    // keepWorldPose: the object stays where it is in the world (its local pose is recomputed); otherwise its
    // local pose is kept and it moves with the new parent. nullptr makes it a root.
    void setParent(Object* p, bool keepWorldPose = true);
    int childCount() const { return int(children_.size()); }
    Object* child(int i) const { return (i >= 0 && i < childCount()) ? children_[std::size_t(i)] : nullptr; }
    const std::vector<Object*>& children() const { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(int i);
    Object* root();
    Object* ancestor(int levels);  // nullptr past the root
    bool isChildOf(const Object& other) const;  // other is this or an ancestor
    Object* findChild(std::string_view name) const;  // direct child by exact name
    // Path of names separated by "/", from this object ("Dropdown List/Viewport/Content").
    Object* findPath(std::string_view path);
    // Depth-first in child order, this object first; return false from fn to stop.
    bool walk(const std::function<bool(Object&)>& fn);

    // --- Components ---
    template <class T, class... A>
    T* add(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* p = c.get();
        attach(std::move(c));
        return p;
    }
    const std::vector<Component*>& components() const { return components_; }
    template <class T>
    T* get() const {
        for (Component* c : components_)
            if (!c->destroying_) {
                // A final class is met only as itself: its type is compared, no hierarchy is searched.
                if constexpr (std::is_final_v<T>) {
                    if (typeid(*c) == typeid(T)) return static_cast<T*>(c);
                } else if (auto* t = dynamic_cast<T*>(c)) {
                    return t;
                }
            }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getAll() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (!c->destroying_)
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    // Depth-first from this object; includeInactive also searches inactive objects and disabled components.
    template <class T>
    T* getInChildren(bool includeInactive = false) {
        T* found = nullptr;
        walkFiltered(includeInactive, [&](Object& o) {
            for (Component* c : o.components_)
                if (!c->destroying_ && (includeInactive || c->enabled_))
                    if (auto* t = dynamic_cast<T*>(c)) {
                        found = t;
                        return false;
                    }
            return true;
        });
        return found;
    }
    template <class T>
    std::vector<T*> getAllInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        walkFiltered(includeInactive, [&](Object& o) {
            for (Component* c : o.components_)
                if (!c->destroying_ && (includeInactive || c->enabled_))
                    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
            return true;
        });
        return out;
    }
    // This object first, then each ancestor.
    template <class T>
    T* getInParent() {
        for (Object* o = this; o; o = o->parent_)
            if (auto* t = o->get<T>()) return t;
        return nullptr;
    }

    void destroy();
    bool destroying() const { return destroying_; }

private:
    friend class World;
    friend class Component;
    Object(World& w, std::string name);
    void attach(std::unique_ptr<Component> c);
    // Depth-first over live objects (active ones only unless includeInactive); fn returns false to stop.
    // The subtree's own activeInHierarchy is checked once at the top, then each child's own flag.
    template <class F>
    void walkFiltered(bool includeInactive, F&& fn) {
        if (!includeInactive && !activeInHierarchy()) return;
        walkFrom(includeInactive, fn);
    }
    template <class F>
    bool walkFrom(bool includeInactive, F& fn) {
        if (destroying_ || (!includeInactive && !active_)) return true;
        if (!fn(*this)) return false;
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (!children_[i]->walkFrom(includeInactive, fn)) return false;
        return true;
    }
    void activeChanged();

    World* world_;
    Handle handle_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool keepAlive_ = false;
    bool destroying_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<Component*> components_;  // owned by the world; the transform first
    Transform* transform_ = nullptr;
};

template <class T>
Ref<T>::Ref(T* p) : h_(p ? p->handle() : Handle{}) {}

// Slots hold Object* or Component* (as void*); a component reference casts through its base.
template <class T>
T* Ref<T>::get() const {
    if constexpr (std::is_same_v<T, Object>) {
        return h_.object();
    } else {
        static_assert(std::is_base_of_v<Component, T>, "Ref<T> names an Object or a Component");
        return dynamic_cast<T*>(h_.component());
    }
}

}  // namespace eng
