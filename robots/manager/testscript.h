#pragma once
// testscript: a demonstration of chained tutorial steps. Each event 0 or 1 it receives (0: its `o` control
// clicked, 1: a step's OK) closes the step shown and opens the next bubble attached to an element, with an
// OK: "Pressez Stop pour continuer" on o2, "Puis..." on o3, "Et enfin" on o4, then nothing. It listens to
// each step it opens.
#include <cstdint>

#include "core/tuto.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

class testscript : public eng::Component {
public:
    std::int32_t step = 0;
    eng::Ref<tuto> Tuto;  // stored as "tuto"
    eng::Ref<eng::Object> o, o2, o3, o4;  // o: the control that starts and moves the chain on

    void tutoevent(std::int32_t e);
    void start() override;
    const eng::reflect::Type* reflectType() const override;
};
