/*
 * Turns presses and drags on a panel into two axis values, which place() mirrors on the knob; the
 * setters move the knob too but do not raise onMoved.
 */
#include "engine/widgets/joystick.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/ui/builders.h"

namespace eng::widgets {

using namespace eng::ui;

Joystick& Joystick::make(eng::Object* parent, const std::string& name, float d) {
    auto* base = makePanel(parent, name, {d, d}, skin::track);
    auto* knob = makePanel(&base->object(), "Knob", {d * 0.4f, d * 0.4f}, skin::accent);
    // Pointer hits go to the base, which carries the Joystick.
    knob->raycastTarget = false;
    return *base->object().add<Joystick>();
}

void Joystick::setHorizontal(float x) {
    // A NaN would pass through the clamp, so the old value stays.
    if (!std::isfinite(x)) return;
    h_ = std::clamp(x, -1.0f, 1.0f);
    place();
}
void Joystick::setVertical(float y) {
    if (!std::isfinite(y)) return;
    v_ = std::clamp(y, -1.0f, 1.0f);
    place();
}

void Joystick::place() {
    Object* knob = object().child(0);
    if (!knob) return;
    // The knob is 0.4 of the width, so at full travel its edge (0.3 + 0.2) just meets the base's
    // edge.
    float r = rectOf(object()).size().x * 0.3f;
    rectOf(*knob).setAnchoredPosition({h_ * r, v_ * r});
}

std::uint32_t Joystick::eventMask() const {
    return bit(EventKind::PointerDown) | bit(EventKind::PointerUp) | bit(EventKind::InitializePotentialDrag) |
           bit(EventKind::BeginDrag) | bit(EventKind::Drag) | bit(EventKind::EndDrag);
}

void Joystick::onEvent(EventKind k, PointerEventData& d) {
    if (k == EventKind::PointerUp || k == EventKind::EndDrag) {
        h_ = v_ = 0;
        place();
        onMoved.invoke(0, 0);
        return;
    }
    if (k != EventKind::PointerDown && k != EventKind::Drag) return;
    glm::vec2 l;
    if (!rectOf(object()).screenToLocal(d.position, l)) return;
    float r = rectOf(object()).size().x * 0.3f;
    glm::vec2 v = l / std::max(r, 1e-3f);
    // Caps the length, not each axis: for a width of 110, r is 33 and a pointer 66 to the right
    // gives 1, 0. The setters clamp each axis alone, so they can reach 1, 1.
    if (glm::length(v) > 1) v = glm::normalize(v);
    h_ = v.x;
    v_ = v.y;
    place();
    onMoved.invoke(h_, v_);
}

}  // namespace eng::widgets
