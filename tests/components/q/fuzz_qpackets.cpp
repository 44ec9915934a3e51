// Any bytes as a received device packet, into cars of 2, 4 and 6 wheels (each followed by a hinge) and a
// body with this folder's parts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"

namespace {
// car4 names no wheels and keeps what its part gives it, while car6 repeats wheel_fl and wheel_rr
// to reach six entries.
const char* scene = R"({"objects": [
  {"name": "car2", "part": "vehicle.car", "components": [{"type": "subbasicvehicle", "wheels": ["wheel_fl", "wheel_fr"]}],
   "children": [{"name": "h", "part": "joint.hinge"}]},
  {"name": "car4", "part": "vehicle.car", "children": [{"name": "h", "part": "joint.hinge"}]},
  {"name": "car6", "part": "vehicle.car",
   "components": [{"type": "subbasicvehicle", "wheels": ["wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr", "wheel_fl", "wheel_rr"]}],
   "children": [{"name": "h", "part": "joint.hinge"}]},
  {"name": "robot", "part": "body.body", "children": [
    {"name": "a", "part": "basic.sphere"}, {"name": "b", "part": "led.onecolor"}, {"name": "c", "part": "wheel.wheel"},
    {"name": "d", "part": "body.concave"}, {"name": "e", "part": "sound.buzzer"}, {"name": "f", "part": "light.lamp"}]}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::World* w = nullptr;
    static std::vector<msystem*> ms;
    // The world is built on the first input and kept for the life of the process, so state left by
    // one packet is still there when the next arrives.
    if (!w) {
        partlibrary::registertypes();
        w = new eng::World;
        w->makeCurrent();
        auto r = eng::prefab::build(*w, scene, nullptr, partlibrary::options());
        for (eng::Object* root : r.roots) {
            auto* s = root->add<substub>();
            // Fills gs with the objects the walk visits, before the first frames run; returning
            // true keeps the walk going.
            root->walk([&](eng::Object& o) {
                s->gs.push_back(&o);
                return true;
            });
            ms.push_back(root->get<msystem>());
        }
        w->runFrames(5, 0.02);
    }
    // Every root gets its own copy of the same bytes, and a root without an msystem left a null
    // entry that is skipped.
    for (msystem* m : ms)
        if (m) m->_receivenetworkpacket(eng::Bytes(data, data + size));
    // One frame after delivery lets the world run on whatever the packet changed.
    w->frame(0.02);
    return 0;
}
