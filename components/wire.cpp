// wire: cable lists and their bookkeeping.
#include "components/wire.h"

#include <algorithm>
#include <cmath>

#include "components/rope.h"
#include "core/vantormain.h"
#include "engine/core/ray.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rope.h"
#include "engine/render/material.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

// Erases the records before destroying the object and calls rebuildcircuits last, so the rebuild
// works from a list that no longer holds the cable. A null o is valid: it matches every record
// whose handle resolves to null, which is how dropdead clears cables whose rope object is gone.
void wire::removewire(eng::Object* o) {
    std::erase_if(thewires, [o](const awire& w) { return w.o.get() == o; });
    if (o && !o->destroying()) o->world().destroy(o);
    if (rebuildcircuits) rebuildcircuits();
}

std::int32_t wire::getindex(const eng::Object* o) {
    if (!o) return -1;
    for (std::size_t i = 0; i < thewires.size(); ++i)
        if (thewires[i].o.get() == o) return std::int32_t(i);
    return -1;
}

// Only the values needed to lay a cable again are copied; handles to the rope object, highlight
// and freeze timing keep their defaults. The old list is replaced whole, so with no live cables
// initialwires ends up empty.
void wire::savetoinitial() {
    initialwires.clear();
    for (const auto& w : thewires) {
        awire a;
        a.start = w.start;
        a.end = w.end;
        a.startoffset = w.startoffset;
        a.endoffset = w.endoffset;
        a.col = w.col;
        a.radius = w.radius;
        initialwires.push_back(a);
    }
}

const std::vector<wire::awire>& wire::storedwires() { return vantormain::globalrun ? thewires : initialwires; }

// --- Live cables -----------------------------------------------------------------------------------------

namespace {

::Rope* sysrope(const wire::awire& w) {
    eng::Object* o = w.rope.get();
    return o ? o->get<Rope>() : nullptr;
}

}  // namespace

std::uint8_t wire::tobyte(float c) {
    if (!(c > 0)) return 0;  // NaN and negatives
    if (c >= 1) return 255;
    // For example 0.5 gives 127.5, which rounds to the even 128.
    return std::uint8_t(std::nearbyint(c * 255.0f));
}

// The points start at a and stop one step short of b. A length of 1.5 gives n = 3 + 2 = 5, with
// points at 0, 0.3, 0.6, 0.9 and 1.2.
std::vector<eng::vec3> wire::spawnpoints(const eng::vec3& a, const eng::vec3& b) {
    std::vector<eng::vec3> out;
    float l = glm::length(b - a);
    if (!std::isfinite(l)) return out;  // never int() of a non-finite length
    // The inner min caps the value as a float, so a huge length never overflows the int
    // conversion; the outer one caps again after the + 2. n is at least 2, so the division below
    // is defined even when a equals b.
    std::int32_t n = std::min<std::int32_t>(std::int32_t(std::min(2.0f * l, float(maxpoints))) + 2, maxpoints);
    out.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) out.push_back(a + float(i) * (b - a) / float(n));
    return out;
}

eng::Object* wire::makeropemodel(eng::World& w) {
    auto* model = w.create("ropemodel");
    model->add<eng::Rope>();
    auto* r = model->add<::Rope>();
    r->material = std::make_shared<eng::Material>();
    auto* pick = w.create("pick", model);
    pick->setLayer(picklayer);
    r->MC = eng::Ref<eng::MeshCollider>(pick->add<eng::MeshCollider>());
    model->setActive(false);
    return model;
}

// Clones ropemodel, sets up the clone, then records and pins it. Returns null, with nothing
// recorded, when an anchor, the template or the clone is missing.
eng::Object* wire::createwire(eng::Object* start, const eng::vec3&, eng::Object* end, const eng::vec3&, eng::Color color,
                              float radius) {
    eng::Object* model = ropemodel.get();
    if (!start || !end || !model) return nullptr;
    eng::Object* o = world().instantiate(*model, nullptr, true);
    if (!o) return nullptr;
    ::Rope* r = o->get<::Rope>();
    if (!r) r = o->getInChildren<::Rope>(true);
    if (r) {
        // Its own material: colour changes of one cable never reach another.
        r->material = r->material ? std::make_shared<eng::Material>(*r->material) : std::make_shared<eng::Material>();
        r->material->setColor(color);
        r->setradius(radius);
        if (auto* sp = r->spawnPoints()) *sp = spawnpoints(start->transform().position(), end->transform().position());
    }
    // The pins and the record's rope handle go to the object that carries the rope, which may be a
    // child of the clone.
    eng::Object* ropeobj = r ? &r->object() : o;
    o->setActive(true);
    awire w;
    w.o = eng::Ref<eng::Object>(o);
    w.rope = eng::Ref<eng::Object>(ropeobj);
    w.start = eng::Ref<eng::Object>(start);
    w.end = eng::Ref<eng::Object>(end);
    w.col = color;
    w.radius = radius;
    // Recorded before the rebuild below, so the new cable is part of it. lastdistance starts at 0,
    // so anchors more than 0.02 apart count as moved on the first fixedUpdate, which starts the
    // freeze timer.
    thewires.push_back(w);
    auto* p0 = ropeobj->add<eng::RopePin>();
    p0->location = 0;
    p0->target = eng::Ref<eng::Object>(start);
    auto* p1 = ropeobj->add<eng::RopePin>();
    p1->location = 1;
    p1->target = eng::Ref<eng::Object>(end);
    if (rebuildcircuits) rebuildcircuits();
    return o;
}

std::int32_t wire::createfrominitial() {
    // Loops over a copy, because createwire runs the rebuildcircuits callback and a change to
    // initialwires there must not disturb the loop. Cables are appended to those already live.
    for (const auto& w : std::vector<awire>(initialwires))
        if (w.start && w.end) createwire(w.start.get(), {}, w.end.get(), {}, w.col, w.radius);
    return 0;
}

void wire::removeall() {
    // The index is checked again because one removewire call can erase several records, for
    // instance all those with a null object.
    for (std::size_t i = thewires.size(); i-- > 0;)
        if (i < thewires.size()) removewire(thewires[i].o.get());
}

void wire::setfreeze(std::int32_t index, bool stat, eng::Object* o) {
    if (index < 0 || std::size_t(index) >= thewires.size()) return;
    ::Rope* r = sysrope(thewires[std::size_t(index)]);
    // Returning when the state already matches lets fixedUpdate ask for a freeze on every tick at
    // no cost.
    if (!r || r->freeze == stat) return;
    r->linkedtothisgo = stat ? eng::Ref<eng::Object>(o) : eng::Ref<eng::Object>();
    r->setfreeze(stat);
}

// Stores the state only; update() turns it into colour and radius. The cable is thawed and its
// timer restarted, so it stays loose for over 1000 ms before fixedUpdate freezes it again.
void wire::setropehighlight(std::int32_t i, std::int32_t hl) {
    if (i < 0 || std::size_t(i) >= thewires.size()) return;
    thewires[std::size_t(i)].highlight = hl;
    setfreeze(i, false, nullptr);
    thewires[std::size_t(i)].lastfreezetime = world().clock().tickMs();
}

void wire::setroperadius(std::int32_t i, float r) {
    if (i < 0 || std::size_t(i) >= thewires.size()) return;
    auto& w = thewires[std::size_t(i)];
    w.radius = r;
    // Applied at once, and also kept in the record because update() sets the radius from there
    // every frame.
    if (::Rope* rp = sysrope(w)) rp->setradius(r);
    setfreeze(i, false, nullptr);
    w.lastfreezetime = world().clock().tickMs();
}

void wire::setropecolor(std::int32_t i, eng::Color c) {
    if (i < 0 || std::size_t(i) >= thewires.size()) return;
    auto& w = thewires[std::size_t(i)];
    w.col = c;
    if (::Rope* rp = sysrope(w); rp && rp->material) rp->material->setColor(c);
}

std::int32_t wire::GetClosestWire(const eng::Ray& ray) {
    auto* pw = world().findService<eng::PhysicsWorld>();
    if (!pw) return -1;
    eng::RaycastHit hit;
    if (!pw->raycast(ray, hit, pickdistance, 1u << picklayer)) return -1;
    // Matches the collider that was hit to a live cable by identity; a hit on a collider that
    // belongs to no listed cable gives -1.
    for (std::size_t i = 0; i < thewires.size(); ++i)
        if (::Rope* r = sysrope(thewires[i]); r && r->MC && hit.collider == static_cast<eng::Collider*>(r->MC.get())) return std::int32_t(i);
    return -1;
}

void wire::dropdead() {
    // Runs backwards so that an erase does not shift records still to be visited; the bounds check
    // covers calls that erase more than one.
    for (std::size_t i = thewires.size(); i-- > 0;) {
        if (i >= thewires.size()) continue;
        const auto& w = thewires[i];
        if (!w.start || !w.end || !w.o) removewire(w.o.get());
    }
}

void wire::fixedUpdate() {
    // Must come first: the loop below reads both anchors without a null check.
    dropdead();
    // adv climbs by 0.1 a step to 1, then falls back to 0, giving the selected cable in update()
    // its pulse.
    if (sign == 0) {
        adv += 0.1f;
        if (adv >= 1) sign = -1;
    } else {
        adv -= 0.1f;
        if (adv <= 0) sign = 0;
    }
    std::int32_t now = world().clock().tickMs();
    for (std::size_t i = 0; i < thewires.size(); ++i) {
        auto& w = thewires[i];
        float d = glm::distance(w.start->transform().position(), w.end->transform().position());
        // lastdistance changes only when the threshold is passed, so slow drift adds up until it
        // counts as movement. Anchors that move together keep their distance and do not thaw the
        // cable.
        if (std::fabs(d - w.lastdistance) > 0.02f) {
            setfreeze(std::int32_t(i), false, nullptr);
            w.lastdistance = d;
            w.lastfreezetime = now;
        } else if (eng::Clock::tickDiff(now, w.lastfreezetime) > 1000) {  // by difference: the tick wraps
            setfreeze(std::int32_t(i), true, w.start.get());
        }
    }
}

void wire::update() {
    dropdead();
    for (auto& w : thewires) {
        ::Rope* r = sysrope(w);
        if (!r) continue;
        if (w.highlight == 2) {
            // Averages the cable's colour with the pulse: a channel of 0.2 swings between 0.1 and
            // 0.6. Each branch sets both colour and radius, so nothing is left over from the
            // previous highlight.
            if (r->material) r->material->setColor({(w.col.r + adv) / 2, (w.col.g + adv) / 2, (w.col.b + adv) / 2, 1});
            r->setradius(w.radius);
        } else if (w.highlight == 1) {
            r->setradius(2 * w.radius);
            if (r->material) r->material->setColor(w.col);
        } else {
            if (r->material) r->material->setColor(w.col);
            r->setradius(w.radius);
        }
    }
}

void wire::lateUpdate() {
    dropdead();
    for (auto& w : thewires) {
        ::Rope* r = sysrope(w);
        if (!r) continue;
        // The first and last particles are placed on the anchors; dropdead above guarantees that
        // both exist.
        r->SetPositionAt(0, w.start->transform().position() + w.startoffset);
        r->SetPositionAt(r->measurements().particleCount - 1, w.end->transform().position() + w.endoffset);
    }
}
