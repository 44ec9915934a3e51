/*
 * Leads the user through three bubbles. A button click opens the first, and the event source
 * returned for a bubble gets a handler that passes its event number back to tutoevent, so the
 * chain moves itself on.
 */
#include "robots/manager/testscript.h"

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/ui/selectable.h"

void testscript::start() {
    if (!o) return;
    if (auto* b = o->getInChildren<eng::ui::Button>(true)) {
        eng::Ref<testscript> self(this);
        b->onClick.addListener([self] {
            if (self) self->tutoevent(0);
        });
    }
}

void testscript::tutoevent(std::int32_t e) {
    if (e != 0 && e != 1) return;
    tuto* t = Tuto.get();
    if (!t) return;
    t->uninittuto();
    static const char* const texts[] = {"Pressez Stop pour continuer", "Puis...", "Et enfin"};
    eng::Object* on[] = {o2.get(), o3.get(), o4.get()};
    if (step < 0 || step > 2) return;
    // The step counts as used before its element is checked: with o3 missing, the second event
    // closes the bubble and opens nothing, and the third goes on to o4.
    const std::int32_t k = step++;
    if (!on[k]) return;
    // The bubble's first button moves the chain on (the dimming covers o).
    if (theevents* ev = t->inittuto(*on[k], texts[k], "OK", "")) {
        eng::Ref<testscript> self(this);
        ev->del.push_back([self](std::int32_t n) {
            if (self) self->tutoevent(n);
        });
    }
}

const eng::reflect::Type* testscript::reflectType() const { return eng::reflect::Registry::global().of<testscript>(); }
