// Any bytes as a received device packet, into a device with every part kind of the folder.
#include <cstddef>
#include <cstdint>

#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"

namespace {
// The children cover hinge, slider, rotation, links, conveyor, trail and connection, and f is a
// bare rigid body with a fixed joint that holds the conveyor below it.
const char* device = R"({"name": "robot", "part": "body.root", "components": [{"type": "eng.RigidBody", "isKinematic": true}],
  "children": [{"name": "a", "part": "joint.hinge"}, {"name": "b", "part": "joint.slider"},
    {"name": "c", "part": "joint.rotationex"}, {"name": "d", "part": "link.fixed"}, {"name": "e", "part": "link.doublefixed"},
    {"name": "f", "components": [{"type": "eng.RigidBody"}, {"type": "eng.FixedJoint"}],
     "children": [{"name": "g", "part": "motion.conveyor"}]},
    {"name": "h", "part": "effect.trail"}, {"name": "i", "part": "connection.point"}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::World* w = nullptr;
    static msystem* m = nullptr;
    // World and device are built once and live for the whole process, so poses left by one input
    // carry over into the next.
    if (!w) {
        partlibrary::registertypes();
        w = new eng::World;
        w->makeCurrent();
        auto r = eng::prefab::build(*w, device, nullptr, partlibrary::options());
        eng::Object* root = r.root();
        auto* s = root->add<substub>();
        root->walk([&](eng::Object& o) {
            s->gs.push_back(&o);
            return true;
        });
        // Five frames take the device past its initialise step, which parts_test.cpp sees in the
        // third frame after gs is filled.
        w->runFrames(5, 0.02);
        m = root->get<msystem>();
    }
    // Any size goes through, zero included; the frame after it runs the world on whatever the
    // packet wrote.
    m->_receivenetworkpacket(eng::Bytes(data, data + size));
    w->frame(0.02);
    return 0;
}
