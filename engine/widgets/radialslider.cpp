/*
 * Builds a round slider from panels and a text, and keeps its number, knob and label in step. A
 * press or drag turns the pointer's angle into a value, which goes through set() for clamping and
 * optional rounding. place() then derives the knob position and the label from value_, so the
 * parts hold no state of their own.
 */
#include "engine/widgets/radialslider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/object.h"
#include "engine/ui/builders.h"
#include "engine/ui/selectable.h"

namespace eng::widgets {

using namespace eng::ui;

RadialSlider& RadialSlider::make(eng::Object* parent, const std::string& name, float d) {
    auto* ring = makePanel(parent, name, {d, d}, skin::track);
    auto* face = makePanel(&ring->object(), "Face", {d - 8, d - 8}, skin::control);
    face->raycastTarget = false;
    auto* knob = makePanel(&ring->object(), "Knob", {d * 0.16f, d * 0.16f}, skin::accent);
    knob->raycastTarget = false;
    auto* label = makeText(&ring->object(), "Value", "0", {d, d * 0.3f}, skin::fontSize, text::Align::MiddleCenter);
    auto* r = ring->object().add<RadialSlider>();
    r->knob_ = &knob->rectTransform();
    r->label_ = label;
    r->place();
    return *r;
}

void RadialSlider::setRange(float mn, float mx) {
    if (!std::isfinite(mn) || !std::isfinite(mx)) return;
    min_ = mn;
    max_ = mx;
    set(value_, true);
}

void RadialSlider::set(float v, bool notify) {
    setNumber(
        value_, v, notify, onValueChanged,
        [this](float x) {
            x = std::clamp(x, std::min(min_, max_), std::max(min_, max_));
            return wholeNumbers ? std::round(x) : x;
        },
        [this] { place(); });
}

void RadialSlider::place() {
    // An empty range puts the knob at the start instead of dividing by zero. With the defaults,
    // value 0.5 gives 225 - 270 * 0.5 = 90 degrees, straight up.
    float t = max_ == min_ ? 0 : (value_ - min_) / (max_ - min_);
    float a = (startAngle - sweep * t) * 3.14159265f / 180;
    if (knob_) {
        float rad = rectOf(object()).size().x * 0.5f - knob_->size().x * 0.5f - 2;
        knob_->setAnchoredPosition({std::cos(a) * rad, std::sin(a) * rad});
    }
    if (label_) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(value_));
        label_->setText(buf);
    }
}

std::uint32_t RadialSlider::eventMask() const {
    return bit(EventKind::PointerDown) | bit(EventKind::InitializePotentialDrag) | bit(EventKind::BeginDrag) |
           bit(EventKind::Drag) | bit(EventKind::EndDrag);
}

void RadialSlider::onEvent(EventKind k, PointerEventData& d) {
    if (!interactable || (k != EventKind::PointerDown && k != EventKind::Drag)) return;
    glm::vec2 l;
    // Within 2 units of the centre the angle would jump about, so such points are ignored.
    if (!rectOf(object()).screenToLocal(d.position, l) || glm::length(l) < 2) return;
    float a = std::atan2(l.y, l.x) * 180 / 3.14159265f;
    // Clockwise distance from the start angle, 0..360.
    float from = std::fmod(startAngle - a + 720.0f, 360.0f);
    // In the gap the nearer end wins. With the defaults a pointer at -80 degrees gives 305, 35
    // past the end and under half of the 90-degree gap, so the maximum; at -100 it gives 325 and
    // the minimum.
    if (from > sweep) from = from - sweep < (360 - sweep) / 2 ? sweep : 0;
    set(min_ + (max_ - min_) * (from / std::max(sweep, 1e-3f)), true);
}

}  // namespace eng::widgets
