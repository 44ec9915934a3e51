#pragma once
// sensorframe: what every scene sensor holds, as one member (no sensor base class): inspector rows, save
// list, root, the link to the device stub, block ids and program names, and the Apply checks. contactlist
// is the table of systems touching a trigger sensor or detector.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/partscaffold.h"

namespace eng {
class Collider;
}

// Systems touching a trigger, in order of first contact. Each system stays listed while at least one of
// its colliders is counted; its distance is the smallest of its colliders' last distances. Colliders are
// held by handle, so a destroyed one never dangles.
class contactlist {
public:
    struct touch {
        eng::Ref<eng::Component> collider;
        float distance = 0;
    };
    struct entry {
        eng::Ref<eng::Object> system;
        std::vector<touch> touching;
        float distance() const;
    };

    // Collider c touches under system s: counted when new (s appended when new); a distance, when given,
    // becomes c's distance.
    void touchby(eng::Object& s, eng::Collider& c, std::optional<float> d);
    // c left: uncounted; a system with nothing counted goes.
    void leave(const eng::Component& c);
    // Colliders dead or disabled and systems gone are dropped.
    void dropdead();
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    bool counted(const eng::Component& c) const;
    const std::vector<entry>& entries() const { return entries_; }
    std::vector<eng::Object*> incontact() const;
    std::vector<float> distances() const;
    // The nearest entry (first listed wins ties), -1 when empty; d = its distance, 1e13 when empty.
    int nearest(float& d) const;

private:
    std::vector<entry> entries_;
};

// The system object a touching collider's object counts for: itself or the nearest ancestor with
// msystem; nullptr when none.
eng::Object* systemof(eng::Object* o);
// Distance from p to the closest point of c (single precision).
float closestdistance(const eng::Collider& c, const eng::vec3& p);
// The local scale x of o when it divides a distance: nullopt when not positive or not finite.
std::optional<float> divisor(eng::Object& o);
// "_Color" of t's own renderer's material (its own copy when it has one; a read never makes a copy);
// 0s without a renderer or material.
void materialcolour(eng::Object* t, float& r, float& g, float& b);
// Float to int32: saturating, NaN gives 0.
std::int32_t satcut(double v);

// The readings a sensor's stub handlers need; the sensor component implements them.
class sensorreadings {
public:
    virtual ~sensorreadings() = default;
    virtual double blockvalue(std::size_t fn) = 0;  // value block fn (truth blocks: 1 or 0)
    virtual std::string debugtext(std::size_t fn) = 0;
    virtual Quenlet::Value pyvalue(std::size_t fn) = 0;
    virtual void touis() {}
    virtual void touis2() {}
    virtual void fromuis() {}
};

struct sensorfunction {
    std::string fn;        // "distancesensor"
    std::string labelkey;  // block label (translated)
    std::string helpfr, helpen;
};

struct sensordef {
    std::string kind;   // "value" or "bvalue"
    std::vector<sensorfunction> fns;
    bool digitrule = true;    // a name starting with a digit gets " name" instead of " pour name"
    bool labelblank = false;  // one blank between the label and the suffix
    bool hastouis = true, hastouis2 = true, hasfromuis = false;
};

class sensorframe {
public:
    std::vector<::props::prop> props;
    eng::Ref<msubsystem> mbs;
    eng::Ref<eng::Object> root;
    std::int32_t scratchblockid = 0;
    Quenlet::Machine* machine = nullptr;
    std::vector<std::string> fname, fname2;
    std::vector<std::int32_t> _importloaded{0};
    std::int32_t pleaselinktostub = 0;
    std::vector<std::string> componentstobesaved;
    bool linked = false;

    // Start: rows, save list, root, pending link. The owner is the sensor component.
    void start(eng::Component& owner, const sensordef& def, const std::string& selftype);
    // Each frame: root recomputed until linked; the stub handlers once the device's stub is found.
    void frame(eng::Component& owner, sensorreadings& r, const sensordef& def);
    // Block label of function fn: tr(key) + suffix.
    std::string label(eng::Object& o, const sensordef& def, std::size_t fn) const;
    // The Apply checks: the index of the called function, nullopt when not ours (errors raise).
    std::optional<std::size_t> check(const std::string& name, Quenlet::Args* positional, Quenlet::Kwargs* named) const;
    // Whether block id is one of the sensor's, with its function index.
    std::optional<std::size_t> blockof(std::uint32_t id, std::size_t count) const;

    // The placement check: a parent with a rigid body, else the sensor message.
    static std::int32_t spawned(eng::Object& o, std::string& error);

    // The stub handlers in the sensor's order, once (the stub's own first pass or the frame step).
    void link(eng::Component& owner, sensorreadings& r, const sensordef& def, substub& s);
    // The comment lines of the sensor's Python functions.
    static void startprog(eng::Object& o, const sensordef& def, std::string& t, const std::string& module);
};

// "0.00" form of a value.
std::string twodigits(double v);
