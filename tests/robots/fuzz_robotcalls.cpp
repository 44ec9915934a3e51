// Any values into every function of every ready robot's Python module: no crash, only the modules' count
// errors (every module counts as imported), the robots' poses finite.
#include <cstddef>
#include <cstdint>

#include "tests/robots/placed.h"
#include "tests/robots/robotinputs.h"

namespace robotfuzz {

int calls(const std::uint8_t* data, std::size_t size) {
    static auto* m = new robottest::Placed("data/examples/mbot.json");
    static auto* r = new robottest::Placed("data/examples/minibot.json");
    static auto* d = new robottest::Placed("data/examples/dash.json");
    static auto* c = new robottest::Placed("data/examples/codey.json");
    static auto* t = new robottest::Placed("data/examples/tello.json");
    static auto* g = new robottest::Placed("data/examples/aandd.json");
    robotinputs::calls(m->robot<mbot>(), data, size);
    robotinputs::calls(r->robot<ruveviz>(), data, size);
    robotinputs::calls(d->robot<dashanddot>(), data, size);
    robotinputs::calls(c->robot<codeyrocky>(), data, size);
    robotinputs::calls(t->robot<tellodrone>(), data, size);
    robotinputs::calls(g->robot<angelanddemon>(), data, size);
    for (auto* p : {m, r, d, c, t, g}) {
        p->frames(1);
        if (!robotinputs::finite(*p->root)) std::abort();
    }
    return 0;
}

}  // namespace robotfuzz

#ifndef ROBOTS_FUZZ_IN_TESTS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return robotfuzz::calls(data, size);
}
#endif
