// Any bytes as a frame from the external tool's bridge, to a scene of one user-built robot of each
// family: the answer is framed by the same name or absent, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "core/gatewaysetting.h"
#include "robots/gateway.h"
#include "robots/robots.h"

namespace {
// The order of the roots counts: the first three take their kind and name by index in the setup
// below, and the last must be the mBot.
const char* scene = R"({"objects": [
  {"name": "beetle", "part": "body.root", "children": [
    {"name": "wl", "part": "wheel.wheel"}, {"name": "wr", "part": "wheel.wheel"},
    {"name": "l1", "part": "led.rgb", "components": [{"type": "misubdevice", "subdevicename": "led1"}]},
    {"name": "arm", "part": "joint.hinge"}, {"name": "buzz", "part": "sound.buzzer"},
    {"name": "eye", "part": "sensor.distance"}, {"name": "s1", "part": "sensor.line"}, {"name": "s2", "part": "sensor.line"},
    {"name": "light", "part": "sensor.light", "components": [{"type": "misubdevice", "subdevicename": "Lightsensor1"}]}]},
  {"name": "raider", "part": "body.root", "children": [
    {"name": "w", "part": "wheel.wheel", "components": [{"type": "misubdevice", "subdevicename": "RightWheel"}]},
    {"name": "loud", "part": "sensor.loudness"}]},
  {"name": "other", "part": "body.root"},
  {"name": "mbot", "part": "mbot.mbot"}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built by the first input and kept, so what one input does to the robots is still there for
    // the next.
    static eng::World* w = nullptr;
    static gateway* g = nullptr;
    if (!w) {
        robots::registertypes();
        partlibrary::registertypes();
        w = new eng::World;
        w->makeCurrent();
        w->setAutoSimulation(false);
        auto r = eng::prefab::build(*w, scene, nullptr, partlibrary::options());
        // A scene that doesn't build would leave nothing to test, so it stops the run.
        if (!r) std::abort();
        const char* kinds[] = {"Beetle", "Raptor", "Robot"};
        const char* names[] = {"A", "B", "C"};
        // The last root is the ready mBot, answering through its own hook (named "D").
        r.roots.back()->get<msystem>()->displayname = "D";
        // Stops before the last root, which keeps its own kind. The two name arrays have three
        // entries, so a further root in the scene needs one in each.
        for (std::size_t i = 0; i + 1 < r.roots.size(); ++i) {
            auto* s = r.roots[i]->add<substub>();
            r.roots[i]->walk([&](eng::Object& o) {
                // The stub is given the root and the parts below it as its list.
                s->gs.push_back(&o);
                return true;
            });
            r.roots[i]->get<msystem>()->internalname = kinds[i];
            r.roots[i]->get<msystem>()->displayname = names[i];
        }
        // Set before the gateway exists, so its first frames find this address. The fuzzed bytes
        // don't travel over a socket; they go straight into message().
        gatewaysetting::endpoint() = "ws://127.0.0.1:1";
        g = w->create("gateway")->add<gateway>();
        w->runFrames(5, 0.02);
    }
    const eng::Bytes frame(data, data + size);
    auto answer = g->message(frame);
    if (answer && size > 2 && data[0] == 0xFF) {
        // The second byte counts the name's UTF-16 units, so the header is 2 + 2n bytes: with n =
        // 3 the answer must begin with the same 8 bytes as the frame. The answer's size is tested
        // first, so the comparison stays inside it.
        const std::size_t n = data[1];
        if (answer->size() < 2 * n + 2 || !std::equal(answer->begin(), answer->begin() + std::ptrdiff_t(2 * n + 2), data))
            std::abort();
    }
    // Lets the parts act on what the message set before the next input arrives.
    w->frame(0.02);
    return 0;
}
