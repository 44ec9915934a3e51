// vantormain's questions about a device's programs (the block VM's and the Python runner's), which the block
// editor asks as well as the main scene.
#include "blocks/interpretor.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "python/ipython.h"

std::int32_t vantormain::hasprogram(eng::Object& o) {
    auto* vm = o.get<interpretor>();
    auto* py = o.get<ipython>();
    if (!vm || !py) return -1;
    if (vm->hasprogram()) return 1;
    if (py->hasprogram()) return 2;
    return 0;
}

std::int32_t vantormain::hasruningprogram(eng::Object& o) {
    auto* vm = o.get<interpretor>();
    auto* py = o.get<ipython>();
    if (!vm || !py) return -1;
    if (playermode && multiuserclientconnected > 0) return playmodeisrun ? hasprogram(o) : 0;
    if (vm->isrunning()) return 1;
    if (py->isrunning()) return 2;
    return 0;
}
