#pragma once
// Generation-checked handles. Every object and component takes a slot in its world's slot table; destroying
// it bumps the slot's generation, so a stale handle tests as dead instead of reaching a reused slot.
#include <cstdint>

namespace eng {

class World;
class Object;
class Component;

struct Handle {
    World* world = nullptr;
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0 never names a live slot
    // The world's serial: a handle kept past its world (a static, a cache) tests as dead rather than
    // reaching freed memory or a later world made at the same address.
    std::uint32_t worldSerial = 0;

    void* resolve() const;  // nullptr when dead
    Object* object() const;        // nullptr when dead or not an object
    Component* component() const;  // nullptr when dead or not a component
    bool alive() const { return resolve() != nullptr; }
    friend bool operator==(const Handle& a, const Handle& b) {
        // Two dead handles are equal, as are a dead handle and none.
        bool la = a.alive(), lb = b.alive();
        if (!la || !lb) return la == lb;
        return a.world == b.world && a.slot == b.slot && a.generation == b.generation;
    }
};

// A weak reference to an Object or a Component of type T.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p);  // defined in object.h
    explicit Ref(Handle h) : h_(h) {}

    T* get() const;  // defined in object.h (needs T complete)
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return h_.alive(); }
    bool alive() const { return h_.alive(); }
    const Handle& handle() const { return h_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.h_ == b.h_; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a.alive(); }
    friend bool operator==(const Ref& a, const T* p) { return a.get() == p; }

private:
    Handle h_;
};

}  // namespace eng
