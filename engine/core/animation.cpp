/*
 * Turns each live target, or the object itself when none are listed, a little further every frame
 * while the playing flag is set.
 */
#include "engine/core/animation.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"

namespace eng {

void Animation::start() {
    if (playOnStart) playing_ = true;
}

void Animation::update() {
    if (!playing_) return;
    const float l = glm::length(axis);
    // Negating the test also rejects a NaN length, before the division below.
    if (!(l > 0) || !std::isfinite(degreesPerSecond)) return;
    const quat turn = glm::angleAxis(glm::radians(degreesPerSecond * float(world().clock().deltaTime())), axis / l);
    // Multiplying on the right turns about the target's own axis; normalizing keeps rounding
    // errors from building up.
    auto spin = [&](Transform& t) { t.setLocalRotation(glm::normalize(t.localRotation() * turn)); };
    if (targets.empty()) spin(transform());
    for (auto& o : targets)
        if (o) spin(o->transform());
}

const reflect::Type* Animation::reflectType() const { return reflect::Registry::global().of<Animation>(); }

}  // namespace eng
