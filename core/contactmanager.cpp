/*
 * Turns trigger events into lists of devices. Each event climbs from the collider that came in to
 * the device owning it, while contacts_ counts how many of our triggers hold that collider. The
 * lists name devices and contacts_ names colliders, so an exit, or the check in fixedUpdate, takes
 * a live device out of incontact only once its last collider record is gone. A warm-up empties all
 * three. collisiondetection works apart from this and keeps a 0/1 flag.
 */
#include "core/contactmanager.h"

#include <algorithm>

#include "core/msystem.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"

void contactmanager::awake() {
    if (auto* m = object().get<msystem>()) m->externwarmupeevent.add([this] { warmup(); });
    root = object().root();
}

void contactmanager::warmup() {
    entered.clear();
    incontact.clear();
    contacts_.clear();
}

// Takes the nearest object with an msystem, starting at o itself. Our own topmost ancestor is
// refused even when it has one, so a collider under no other device gives nullptr and is ignored.
eng::Object* contactmanager::deviceof(eng::Object& o) const {
    eng::Object* d = &o;
    while (d && !d->get<msystem>()) d = d->parent();
    if (!d || d == root.get()) return nullptr;
    return d;
}

void contactmanager::addtolist(std::vector<eng::Ref<eng::Object>>& list, eng::Object& o) {
    eng::Object* d = deviceof(o);
    if (!d || isinlist(list, *d)) return;
    list.emplace_back(d);
}

void contactmanager::removefromlist(std::vector<eng::Ref<eng::Object>>& list, eng::Object& o) {
    eng::Object* d = deviceof(o);
    if (!d) return;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& r) { return r.get() == d; });
    if (it != list.end()) list.erase(it);
}

bool contactmanager::isinlist(const std::vector<eng::Ref<eng::Object>>& list, const eng::Object& o) {
    return std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == &o; });
}

void contactmanager::triggerenter(eng::Component& other) {
    eng::Object* d = deviceof(other.object());
    if (!d) return;
    addtolist(entered, *d);
    addtolist(incontact, *d);
    // A collider inside two of our triggers has one record with count 2: the first exit leaves 1
    // and changes nothing, the second removes the record.
    auto it = std::find_if(contacts_.begin(), contacts_.end(), [&](auto& c) { return c.collider.get() == &other; });
    if (it == contacts_.end()) contacts_.push_back({eng::Ref<eng::Component>(&other), eng::Ref<eng::Object>(d), 1});
    else ++it->count;
}

void contactmanager::triggerexit(eng::Component& other) {
    auto it = std::find_if(contacts_.begin(), contacts_.end(), [&](auto& c) { return c.collider.get() == &other; });
    if (it == contacts_.end()) return;  // entered before the last warm-up
    if (--it->count > 0) return;
    // Copied before the erase, which invalidates the iterator; the device is still needed to look
    // for its other colliders.
    eng::Ref<eng::Object> device = it->device;
    contacts_.erase(it);
    bool stillinside = std::any_of(contacts_.begin(), contacts_.end(), [&](auto& c) { return c.device == device; });
    if (!stillinside)
        if (eng::Object* d = device.get()) removefromlist(incontact, *d);
}

// Covers colliders that died or were disabled without an exit event. entered is left alone, since
// it remembers past contacts.
void contactmanager::dropdead() {
    bool changed = false;
    std::vector<eng::Ref<eng::Object>> lost;
    std::erase_if(contacts_, [&](const contact& c) {
        eng::Component* col = c.collider.get();
        bool dead = !col || !col->isActiveAndEnabled();
        if (dead) {
            lost.push_back(c.device);
            changed = true;
        }
        return dead;
    });
    if (!changed) return;
    for (auto& d : lost) {
        bool stillinside = std::any_of(contacts_.begin(), contacts_.end(), [&](auto& c) { return c.device == d; });
        if (stillinside) continue;
        std::erase_if(incontact, [&](auto& r) { return r == d || !r.alive(); });
    }
}

void contactmanager::fixedUpdate() { dropdead(); }

void collisiondetection::collisionwith(const eng::Object& other, bool entering) {
    if (other.name() == "(vup#1)mBot.a") collision = entering ? 1 : 0;
}

void contactmanager::onTriggerEnter(eng::Collider& other) { triggerenter(other); }
void contactmanager::onTriggerExit(eng::Collider& other) { triggerexit(other); }

void collisiondetection::onCollisionEnter(const eng::Collision& c) {
    if (eng::Object* o = c.object()) collisionwith(*o, true);
}
void collisiondetection::onCollisionExit(const eng::Collision& c) {
    if (eng::Object* o = c.object()) collisionwith(*o, false);
}
