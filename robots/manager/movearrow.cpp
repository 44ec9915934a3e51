#include "robots/manager/movearrow.h"

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"

void movearrow::start() {
    starttick_ = world().clock().tickMs();
    startpos_ = object().transform().localPosition();
}

void movearrow::fixedUpdate() {
    // Ticks wrap at 32 bits: the elapsed time is their difference, never a subtraction of raw values.
    const std::int32_t elapsed = eng::Clock::tickDiff(world().clock().tickMs(), starttick_);
    const std::int32_t phase = ((elapsed % 1000) + 1000) % 1000;
    eng::vec3 p = startpos_;
    p.y += float(phase) / 5.0f;
    object().transform().setLocalPosition(p);
}

const eng::reflect::Type* movearrow::reflectType() const { return eng::reflect::Registry::global().of<movearrow>(); }
