// wire: cable lists and their bookkeeping.
#include "deviceeditor/wire.h"

#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

// Looks up and removes cables by their object, and keeps a second list, initialwires, that
// storedwires returns while globalrun is off.
void wire::removewire(eng::Object* o) {
    std::erase_if(thewires, [o](const awire& w) { return w.o.get() == o; });
    // The entry is already erased here; an object being destroyed is not destroyed again.
    if (o && !o->destroying()) o->world().destroy(o);
    if (rebuildcircuits) rebuildcircuits();
}

std::int32_t wire::getindex(const eng::Object* o) {
    if (!o) return -1;
    for (std::size_t i = 0; i < thewires.size(); ++i)
        if (thewires[i].o.get() == o) return std::int32_t(i);
    return -1;
}

void wire::savetoinitial() {
    initialwires.clear();
    for (const auto& w : thewires) {
        // The object o is left out, so a stored entry does not point at the live cable.
        awire a;
        a.start = w.start;
        a.end = w.end;
        a.startoffset = w.startoffset;
        a.endoffset = w.endoffset;
        a.col = w.col;
        a.radius = w.radius;
        initialwires.push_back(a);
    }
}

const std::vector<wire::awire>& wire::storedwires() { return vantormain::globalrun ? thewires : initialwires; }
