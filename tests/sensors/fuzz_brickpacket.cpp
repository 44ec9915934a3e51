// Any bytes as a received packet of a brick device (brick, motors, tyres, brick sensors): nothing crashes
// and every pose stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace {
// A brick with a motor carrying a tyre, three sensors and a second brick nested as a child, so one
// packet can reach each of these part kinds.
const char* device = R"({"name": "ev3", "part": "lego.ev3brick", "children": [
    {"name": "a", "part": "lego.ev3motor", "children": [{"name": "t", "part": "lego.tyre"}]},
    {"name": "ir", "part": "lego.ev3ir"}, {"name": "cl", "part": "lego.ev3color"}, {"name": "ts", "part": "lego.ev3touch"},
    {"name": "h", "part": "lego.ev4brick"}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The world is built once and kept, so poses and state left by one input carry into the next;
    // a failure may need the earlier inputs to reproduce.
    static eng::World* w = nullptr;
    static eng::Object* root = nullptr;
    if (!w) {
        partlibrary::registertypes();
        w = new eng::World;
        w->makeCurrent();
        root = eng::prefab::build(*w, device, nullptr, partlibrary::options()).root();
        if (!root) std::abort();
        auto* s = root->add<substub>();
        root->walk([&](eng::Object& o) {
            // Lists every object of the tree, root included, in the stub; returning true keeps the
            // walk going.
            s->gs.push_back(&o);
            return true;
        });
        w->runFrames(5, 0.02);
    }
    root->get<msystem>()->_receivenetworkpacket(eng::Bytes(data, data + size));
    // One frame runs before the check, so values that take effect only in an update are caught
    // too.
    w->frame(0.02);
    root->walk([](eng::Object& o) {
        const eng::vec3 p = o.transform().position();
        const eng::quat q = o.transform().rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
            if (!std::isfinite(f)) std::abort();
        return true;
    });
    return 0;
}
