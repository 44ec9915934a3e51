// Any bytes as a peer's packet, a stored payload and a tool's frame into the shipped mBot, and as call values
// into every ready robot's Python functions: no crash, finite poses, only the modules' TypeErrors.
#include <cstddef>
#include <cstdint>

#include "tests/robots/placed.h"
#include "tests/robots/robotinputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* m = new robottest::Placed("data/examples/mbot.json");
    static auto* r = new robottest::Placed("data/examples/minibot.json");
    static auto* d = new robottest::Placed("data/examples/dash.json");
    robotinputs::bytes(m->robot<mbot>(), data, size);
    robotinputs::calls(m->robot<mbot>(), data, size);
    robotinputs::calls(r->robot<ruveviz>(), data, size);
    robotinputs::calls(d->robot<dashanddot>(), data, size);
    m->frames(1);
    return 0;
}
