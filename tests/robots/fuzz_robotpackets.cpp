// Any bytes as a peer's packet, a stored payload and a tool's frame into the ready robots that read them
// (the mBot, the Codey's payload, the game robot's packet): no crash, finite poses, no flood of projectiles.
#include <cstddef>
#include <cstdint>

#include "tests/robots/placed.h"
#include "tests/robots/robotinputs.h"

namespace robotfuzz {

int packets(const std::uint8_t* data, std::size_t size) {
    static auto* m = new robottest::Placed("data/examples/mbot.json");
    static auto* c = new robottest::Placed("data/examples/codey.json");
    static auto* g = new robottest::Placed("data/examples/aandd.json");
    robotinputs::bytes(m->robot<mbot>(), data, size);
    robotinputs::bytes(c->robot<codeyrocky>(), data, size);
    robotinputs::bytes(g->robot<angelanddemon>(), data, size);
    for (auto* p : {m, c, g}) p->frames(1);
    return 0;
}

}  // namespace robotfuzz

#ifndef ROBOTS_FUZZ_IN_TESTS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return robotfuzz::packets(data, size);
}
#endif
