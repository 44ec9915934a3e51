/*
 * Keeps the table of systems touching a trigger, and carries the link between a sensor component
 * and its device stub. start prepares the names and arms a pending link, frame retries until a
 * stub is found, and link then registers the handlers through which the stub asks for block ids,
 * values, help texts and program names. Those handlers fill the state the other methods read: the
 * first block id for blockof, and the function names and import flag for check.
 */
#include "sensors/sensorframe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "localisation/language.h"
#include "python/value.h"

namespace ps = partscaffold;

// Smallest of the last distances stored by touchby: colliders at 3 and 1.5 give 1.5. Infinity
// comes back only when nothing finite is stored, so such an entry can never win in nearest.
float contactlist::entry::distance() const {
    float d = std::numeric_limits<float>::infinity();
    for (auto& t : touching) d = std::min(d, t.distance);
    return d;
}

// The collider is looked for under every system before s is considered, so a collider already
// counted stays under its first system and is never listed twice. A call without a distance leaves
// its stored distance as it was.
void contactlist::touchby(eng::Object& s, eng::Collider& c, std::optional<float> d) {
    for (auto& e : entries_)
        for (auto& t : e.touching)
            if (t.collider.get() == &c) {
                if (d) t.distance = *d;
                return;
            }
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.system.get() == &s; });
    if (it == entries_.end()) {
        entries_.push_back({eng::Ref<eng::Object>(&s), {}});
        // push_back may move the storage and invalidate the iterator, so it is taken again.
        it = entries_.end() - 1;
    }
    // A new collider without a distance starts at 0, which makes its system the nearest until a
    // distance is given.
    it->touching.push_back({eng::Ref<eng::Component>(&c), d.value_or(0.0f)});
}

void contactlist::leave(const eng::Component& c) {
    for (auto& e : entries_)
        std::erase_if(e.touching, [&](const touch& t) { return t.collider.get() == &c; });
    // Removing emptied entries keeps the rule that a listed system has at least one counted
    // collider.
    std::erase_if(entries_, [](const entry& e) { return e.touching.empty(); });
}

void contactlist::dropdead() {
    for (auto& e : entries_)
        std::erase_if(e.touching, [](const touch& t) {
            auto* c = t.collider.get();
            return !c || !c->isActiveAndEnabled();
        });
    // An entry goes when its last collider went above, and also when its system is gone although
    // colliders under it are still alive.
    std::erase_if(entries_, [](const entry& e) { return e.touching.empty() || !e.system; });
}

bool contactlist::counted(const eng::Component& c) const {
    for (auto& e : entries_)
        for (auto& t : e.touching)
            if (t.collider.get() == &c) return true;
    return false;
}

// Same order as distances(), so index i in both lists, and the index from nearest, mean the same
// entry.
std::vector<eng::Object*> contactlist::incontact() const {
    std::vector<eng::Object*> v;
    for (auto& e : entries_) v.push_back(e.system.get());
    return v;
}

std::vector<float> contactlist::distances() const {
    std::vector<float> v;
    for (auto& e : entries_) v.push_back(e.distance());
    return v;
}

int contactlist::nearest(float& d) const {
    d = 1e13f;
    int best = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const float x = entries_[i].distance();
        // The strict comparison keeps the first of equals: distances 4, 2, 2 give index 1. An
        // entry at 1e13 or beyond is never chosen, so -1 is also possible with entries present.
        if (x < d) {
            d = x;
            best = int(i);
        }
    }
    return best;
}

// The search starts at o itself and climbs through the parents; a null o gives nullptr at once.
eng::Object* systemof(eng::Object* o) {
    for (; o; o = o->parent())
        if (o->get<msystem>()) return o;
    return nullptr;
}

float closestdistance(const eng::Collider& c, const eng::vec3& p) {
    const eng::vec3 q = c.closestPoint(p);
    return glm::length(p - q);
}

std::optional<float> divisor(eng::Object& o) {
    const float x = o.transform().localScale().x;
    // The finite test is needed for NaN, which would pass the <= 0 comparison.
    if (!std::isfinite(x) || x <= 0) return std::nullopt;
    return x;
}

void materialcolour(eng::Object* t, float& r, float& g, float& b) {
    r = g = b = 0;
    if (auto* rn = t ? t->get<eng::Renderer>() : nullptr)
        if (auto m = rn->sharedMaterial()) {
            const eng::Color c = m->getColor("_Color");
            r = c.r;
            g = c.g;
            b = c.b;
        }
}

// The limits are tested before the cast because converting an out-of-range double to int32 is
// undefined. In range, the fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
std::int32_t satcut(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

std::string twodigits(double v) { return eng::text::format(v, "0.00"); }

void sensorframe::start(eng::Component& owner, const sensordef& def, const std::string& selftype) {
    (void)selftype;
    eng::Object& o = owner.object();
    props = ps::headrows(o, false);
    componentstobesaved = ps::savelist({"eng.RigidBody", "eng.MeshFilter", "eng.MeshCollider"});
    ps::setlandsdef(o, componentstobesaved);
    root = o.root();
    mbs = o.get<msubsystem>();
    for (auto& r : props) r.go = &o;
    // One empty slot per function: the saddpfunctions handler set in link writes into these by
    // index, so the sizes must match def.fns.
    fname.assign(def.fns.size(), std::string());
    fname2.assign(def.fns.size(), std::string());
    pleaselinktostub = 1;
}

// A missing stub or a wait request leaves the link pending, so the next frame tries again. Once
// linked, the first test makes this a plain return.
void sensorframe::frame(eng::Component& owner, sensorreadings& r, const sensordef& def) {
    if (pleaselinktostub < 1) return;
    root = owner.object().root();
    bool wait = false;
    substub* s = ps::stubfor(owner.object(), wait);
    if (!s || wait) return;
    link(owner, r, def, *s);
}

// With label L, an object named "3b" gives "L 3b" under digitrule, while "door" gives "L ", the
// translation of "pour", then " door". An unnamed object gets the label alone.
std::string sensorframe::label(eng::Object& o, const sensordef& def, std::size_t fn) const {
    std::string t = ps::tr(def.fns[fn].labelkey);
    if (def.labelblank) t += " ";
    const std::string n = ps::displayname(o);
    if (n.empty()) return t;
    if (def.digitrule && n[0] >= '0' && n[0] <= '9') return t + " " + n;
    return t + " " + ps::tr("pour") + " " + n;
}

std::optional<std::size_t> sensorframe::check(const std::string& name, Quenlet::Args* positional,
                                              Quenlet::Kwargs* named) const {
    auto it = std::find(fname.begin(), fname.end(), name);
    // This comes before the name test, so without an import the error is raised for any name, even
    // one that is not this sensor's.
    if (_importloaded.empty() || _importloaded[0] == 0) Quenlet::typeError("no module imported for " + name);
    // The slots of fname are empty until the program functions are added, so an empty name would
    // otherwise match one of them.
    if (it == fname.end() || name.empty()) return std::nullopt;
    if ((positional && !positional->empty()) || (named && !named->empty()))
        Quenlet::typeError(name + " expect no argument");
    return std::size_t(it - fname.begin());
}

// Ids run from scratchblockid upward, one per function: with first id 40 and count 2, 41 gives
// index 1 and 42 gives nullopt. Testing id < first beforehand keeps the unsigned subtraction from
// wrapping.
std::optional<std::size_t> sensorframe::blockof(std::uint32_t id, std::size_t count) const {
    if (!linked) return std::nullopt;
    const std::uint32_t first = std::uint32_t(scratchblockid);
    if (id < first || id - first >= count) return std::nullopt;
    return std::size_t(id - first);
}

// Only the direct parent is looked at, not higher ancestors. Returns 0 with error cleared, or -1
// with the translated message.
std::int32_t sensorframe::spawned(eng::Object& o, std::string& error) {
    if (o.parent() && o.parent()->get<eng::RigidBody>()) {
        error.clear();
        return 0;
    }
    error = ps::tr("Un capteur doit avoir un objet parent");
    return -1;
}

void sensorframe::startprog(eng::Object& o, const sensordef& def, std::string& t, const std::string& module) {
    for (auto& fn : def.fns) {
        std::string b, dotted;
        ps::names(o, module, fn.fn, b, dotted);
        t += "# " + dotted + "()\n";
    }
}

void sensorframe::link(eng::Component& owner, sensorreadings& r, const sensordef& def, substub& s) {
    if (pleaselinktostub < 1) return;
    // Cleared before anything is registered, so a second call, from whichever path, adds no
    // duplicate handlers.
    pleaselinktostub = 0;
    // The handlers outlive this call and hold plain pointers to the frame, the readings and the
    // definition. They test this handle before using them, so frame and readings must live as long
    // as the owner, and def as long as the handlers can run.
    eng::Ref<eng::Component> self(&owner);
    sensorframe* f = this;
    sensorreadings* rd = &r;
    const sensordef* d = &def;
    const std::size_t n = def.fns.size();
    linked = true;
    s.sgetscratchblockandcats.add([self, f, d, n](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        // blkids is a running counter: at 40 with two functions, the blocks get 40 and 41 and the
        // counter is left at 42. The block order is the index order blockof relies on.
        f->scratchblockid = blkids;
        for (std::size_t i = 0; i < n; ++i) {
            ps::addblock(blks, d->kind, std::uint32_t(blkids), f->label(self->object(), *d, i), "#706025#e6bf4c");
            blkids += 1;
        }
    });
    s.sexterndebuginfos.add([self, f, rd, n](interpretor&, std::uint32_t id, std::vector<_iSi>&, std::uint32_t,
                                             std::string& res) {
        if (!self) return;
        // An id outside this sensor's range leaves res untouched, and the value handlers below do
        // the same with v.
        if (auto i = f->blockof(id, n)) res = rd->debugtext(*i);
    });
    if (def.kind == "bvalue")
        s.sexternbvalue.add([self, f, rd, n](interpretor&, std::uint32_t id, _iS&, bool& v, std::uint32_t, std::uint32_t) {
            if (!self) return;
            if (auto i = f->blockof(id, n)) v = rd->blockvalue(*i) != 0;
        });
    else
        s.sexternvalue.add([self, f, rd, n](interpretor&, std::uint32_t id, _iS&, double& v, std::uint32_t, std::uint32_t) {
            if (!self) return;
            if (auto i = f->blockof(id, n)) v = rd->blockvalue(*i);
        });
    s.sexternsimnoprog.add([] {});
    s.sexternsim.add([] {});
    s.sgetstartprog.add([self](std::string& t, const std::string& module) {
        // A dead owner needs no test of its own: dynamic_cast of a null pointer gives null.
        if (auto* p = dynamic_cast<stubpart*>(self.get())) p->getstartprog(t, module);
    });
    s.saddpfunctions.add([self, f, d](Quenlet::Machine& m, const std::string& module) {
        if (!self) return;
        f->machine = &m;
        for (std::size_t i = 0; i < d->fns.size(); ++i) {
            // These stored names are what check later compares with the called name, so a call is
            // recognised only after this handler has run.
            ps::names(self->object(), module, d->fns[i].fn, f->fname[i], f->fname2[i]);
            Quenlet::Language::bind(m, f->fname[i], *self.get());
        }
    });
    s.simportloaded.add([self, f](std::int32_t pos) {
        // Sets the flag that check requires; positions outside the table are ignored.
        if (self && pos >= 0 && std::size_t(pos) < f->_importloaded.size()) f->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([self, d](std::vector<std::string>& v, const std::string& module) {
        if (!self) return;
        for (auto& fn : d->fns) {
            std::string b, dotted;
            ps::names(self->object(), module, fn.fn, b, dotted);
            // Two strings are added per function: the bare call, then the call with its help text,
            // whose language is chosen each time the handler runs.
            v.push_back(dotted + "()");
            v.push_back(dotted + "()\n" + (language::newlang == "fr" ? fn.helpfr : fn.helpen));
        }
    });
    s.sgetrkeywords.add([self, d](std::vector<ipython::keyword>& v, const std::string& module) {
        if (!self) return;
        for (auto& fn : d->fns) {
            std::string b, dotted;
            ps::names(self->object(), module, fn.fn, b, dotted);
            v.push_back({dotted, b});
        }
    });
    if (def.hastouis2)
        s.sexterntouis2.add([self, rd] {
            if (self) rd->touis2();
        });
    if (def.hastouis)
        s.sexterntouis.add([self, rd] {
            if (self) rd->touis();
        });
    if (def.hasfromuis)
        s.sexternfromuis.add([self, rd] {
            if (self) rd->fromuis();
        });
}
