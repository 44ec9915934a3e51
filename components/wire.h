#pragma once
// wire: the cables between devices. Each live cable is a rope object whose two ends are pinned to anchor
// objects (an anchor carries a `connection` part as a direct child). `initialwires` holds the cables as
// loaded or as last stopped; a run makes the live ones from it, and Stop removes the live ones.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"

namespace eng {
class Object;
struct Ray;
}  // namespace eng

class wire : public eng::Component {
public:
    // One cable (a value record: read, change, write back). `o` identifies it.
    struct awire {
        eng::Ref<eng::Object> o;      // the rope object; none while the cable waits in initialwires
        eng::Ref<eng::Object> rope;   // the object carrying the rope component
        eng::Ref<eng::Object> start, end;  // anchors
        eng::vec3 startoffset{0.0f}, endoffset{0.0f};
        eng::Color col{1, 1, 1, 1};
        float radius = 0.01f;
        std::int32_t highlight = 0;  // 0 normal, 1 hovered, 2 selected
        float lastdistance = 0;
        std::int32_t lastfreezetime = 0;  // ms tick of the last change of the ends' distance
    };

    float adv = 0;           // blink phase, 0..1
    std::int32_t sign = 0;   // 0 rising, -1 falling
    eng::Ref<eng::Object> ropemodel;
    // The standard rope template (an engine rope, the system's rope with its own material, the picking
    // collider on picklayer), inactive; the caller sets it as ropemodel.
    static eng::Object* makeropemodel(eng::World& w);

    static inline std::vector<awire> thewires;     // live, in creation order (index = cable index)
    static inline std::vector<awire> initialwires;  // as loaded; start, end, col and radius are used

    // Rebuilds the circuits after a cable change (the circuit simulator fills it).
    static inline std::function<void()> rebuildcircuits;

    // Removes every record of that rope object, destroys it and rebuilds the circuits.
    static void removewire(eng::Object* o);
    // Index of the live cable of that rope object, -1 when none.
    static std::int32_t getindex(const eng::Object* o);
    // The live cables become the ones stored (Stop calls it first while a run was going, so a save or
    // snapshot after Stop keeps the cables laid during the run).
    static void savetoinitial();
    // The cables a stored file carries: the live ones while a run is going, else those waiting.
    static const std::vector<awire>& storedwires();

    static constexpr int picklayer = 21;       // the ropes' picking colliders
    static constexpr float pickdistance = 10;  // farthest cable a ray picks
    static constexpr std::int32_t maxpoints = 1000;

    // Colour bytes of a cable: round half to even of clamp(c, 0, 1) x 255 in float arithmetic (2.5 gives
    // 2); NaN gives 0.
    static std::uint8_t tobyte(float c);
    static eng::Color32 tocolor32(const eng::Color& c) { return {tobyte(c.r), tobyte(c.g), tobyte(c.b), tobyte(c.a)}; }

    // Spawn points of a cable from a to b: a + i (b - a) / n, i = 0 .. n-1, n = int(2 |b - a|) + 2 (capped;
    // none for a non-finite length).
    static std::vector<eng::vec3> spawnpoints(const eng::vec3& a, const eng::vec3& b);
    // A new cable between two anchors (offsets are always 0: the points are not used); the rope object.
    eng::Object* createwire(eng::Object* start, const eng::vec3& startpt, eng::Object* end, const eng::vec3& endpt,
                            eng::Color color, float radius);
    // The live cables from initialwires, in order; a record whose end is gone is skipped. 0.
    std::int32_t createfrominitial();
    // Stop: every live cable removed, last to first (initialwires stays).
    void removeall();
    void setfreeze(std::int32_t index, bool stat, eng::Object* o);
    // Invalid indexes are ignored.
    void setropehighlight(std::int32_t i, std::int32_t hl);
    void setroperadius(std::int32_t i, float r);
    void setropecolor(std::int32_t i, eng::Color c);
    // The cable whose picking collider a ray hits first within 10 units on layer 21, -1 when none.
    std::int32_t GetClosestWire(const eng::Ray& ray);

    void fixedUpdate() override;  // blink, then per cable freeze or unfreeze
    void update() override;       // highlight
    void lateUpdate() override;   // ends pinned to their anchors just before drawing

private:
    // A cable whose anchor died is removed (with the circuit rebuild) rather than read.
    void dropdead();
};
