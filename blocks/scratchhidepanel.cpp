/*
 * Each update compares the clock with the last opening and calls setActive only when the panel's
 * own flag differs.
 */
#include "blocks/scratchhidepanel.h"

#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

void scratchhidepanel::update() {
    eng::Object* p = panel.get();
    if (!p) return;
    const std::int32_t since = eng::Clock::tickDiff(world().clock().tickMs(), vantormain::openscratchtime);
    const bool show = since > SHOWDELAYMS;
    if (p->activeSelf() != show) p->setActive(show);
}
