/*
 * Turns pointer, selection and navigation events into the state, tint and values of the pressable
 * controls. onEvent() updates the pressed, hovered and selected flags and calls the control's own
 * hook if interaction is allowed; refreshTint() then maps the resulting state to a colour, and
 * update() carries out the fade. Buttons and toggles act on a click or submit, while sliders and
 * scrollbars turn a screen point into a fraction of a track. Slider and scrollbar values go
 * through set(), which fits the number, moves the anchors of the visuals and only then may fire
 * the event.
 */
#include "engine/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

namespace {
Color scaled(Color c, float m) { return Color{c.r * m, c.g * m, c.b * m, c.a * m}; }
Color lerp(Color a, Color b, float t) {
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
bool finite(float v) { return std::isfinite(v); }
}  // namespace

// Drops a press in progress when switched off, so switching back on does not return to the Pressed
// state.
void Selectable::setInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    if (!on) pressed_ = false;
    refreshTint(false);
}

void Selectable::setColors(const ColorBlock& c) {
    colors_ = c;
    refreshTint(true);
}

// Walks from this object up to the root on each call, so one enabled group that refuses
// interaction blocks everything below it. A disabled group has no say.
bool Selectable::isInteractable() const {
    if (!interactable_) return false;
    for (Object* o = &object(); o; o = o->parent())
        if (auto* g = o->get<CanvasGroup>(); g && g->enabled() && !g->interactable) return false;
    return true;
}

// The order of the tests is the priority: a control that is both selected and hovered shows
// Selected, and Disabled hides the other flags without clearing them.
Selectable::State Selectable::state() const {
    if (!isInteractable()) return State::Disabled;
    if (pressed_) return State::Pressed;
    if (selected_) return State::Selected;
    if (hovered_) return State::Highlighted;
    return State::Normal;
}

void Selectable::refreshTint(bool instant) {
    Color target;
    switch (state()) {
        case State::Normal: target = colors_.normalColor; break;
        case State::Highlighted: target = colors_.highlightedColor; break;
        case State::Pressed: target = colors_.pressedColor; break;
        case State::Selected: target = colors_.selectedColor; break;
        case State::Disabled: target = colors_.disabledColor; break;
    }
    target = scaled(target, colors_.colorMultiplier);
    if (!targetGraphic) return;
    // Jumps straight to the colour for the first tint, for a zero duration and while inactive,
    // instead of leaving a fade for update() to finish. from_ and to_ are set as well, so the next
    // change is compared with what is shown.
    if (instant || first_ || colors_.fadeDuration <= 0 || !isActiveAndEnabled()) {
        targetGraphic->tint = target;
        from_ = to_ = target;
        fadeStart_ = -1;
        first_ = false;
        return;
    }
    // The target is already shown or being faded to. Returning keeps a running fade from
    // restarting at each event that leaves the state unchanged.
    if (target.r == to_.r && target.g == to_.g && target.b == to_.b && target.a == to_.a) return;
    // Starts from the tint now on the graphic, so a change in the middle of a fade continues
    // without a jump.
    from_ = targetGraphic->tint;
    to_ = target;
    fadeStart_ = world().clock().unscaledTime();
}

void Selectable::update() {
    if (fadeStart_ < 0 || !targetGraphic) return;
    // Progress as a fraction of the fade: 0.05 s into a 0.1 s fade gives 0.5, halfway between
    // from_ and to_. The lower bound avoids a division by zero.
    double t = (world().clock().unscaledTime() - fadeStart_) / std::max(colors_.fadeDuration, 1e-6f);
    if (t >= 1) {
        targetGraphic->tint = to_;
        // A negative start time means that no fade is running.
        fadeStart_ = -1;
    } else {
        targetGraphic->tint = lerp(from_, to_, float(t));
    }
}

void Selectable::onEnable() { refreshTint(true); }
void Selectable::onDisable() {
    // A disabled control should not come back pressed or hovered because it missed the matching up
    // or exit. selected_ is kept; only a Deselect event clears it.
    pressed_ = hovered_ = false;
    refreshTint(true);
}

std::uint32_t Selectable::eventMask() const {
    std::uint32_t m = bit(EventKind::PointerEnter) | bit(EventKind::PointerExit) | bit(EventKind::PointerDown) |
                      bit(EventKind::PointerUp) | bit(EventKind::Select) | bit(EventKind::Deselect) |
                      bit(EventKind::Move) | bit(EventKind::Submit);
    // Drag and click bits depend on the control: sliders and scrollbars ask for drags and no
    // clicks, since they already act on the press.
    if (handlesClick()) m |= bit(EventKind::PointerClick);
    if (handlesDrag())
        m |= bit(EventKind::InitializePotentialDrag) | bit(EventKind::BeginDrag) | bit(EventKind::Drag) |
             bit(EventKind::EndDrag);
    return m;
}

void Selectable::onEvent(EventKind k, PointerEventData& d) {
    // Read once, before the flags change. Hover, selection and release are tracked even when this
    // is false, so the right state shows once interaction is allowed again.
    bool can = isInteractable();
    switch (k) {
        case EventKind::PointerEnter: hovered_ = true; break;
        case EventKind::PointerExit: hovered_ = false; break;
        case EventKind::PointerDown:
            if (d.button != 0) return;
            if (can) {
                pressed_ = true;
                pointerDown(d);
            }
            break;
        case EventKind::PointerUp:
            if (d.button != 0) return;
            // Cleared whether interactable or not, otherwise a control disabled during a press by
            // a canvas group would stay pressed.
            pressed_ = false;
            if (can) pointerUp(d);
            break;
        case EventKind::PointerClick:
            if (d.button == 0 && can) pointerClick(d);
            break;
        case EventKind::Select: selected_ = true; break;
        case EventKind::Deselect: selected_ = false; break;
        case EventKind::Submit:
            if (can) submit();
            break;
        case EventKind::Move:
            if (can) move(d.moveDir);
            break;
        case EventKind::InitializePotentialDrag:
        case EventKind::BeginDrag:
        case EventKind::Drag:
        case EventKind::EndDrag:
            if (can && d.button == 0) drag(k, d);
            break;
        default: break;
    }
    refreshTint(false);
}

void Selectable::select() { world().service<EventSystem>().setSelected(&object()); }

Selectable* Selectable::findSelectable(glm::vec2 dir) {
    // The nearest interactable selectable whose centre lies in the direction (screen space).
    glm::vec4 r = rectOf(object()).screenRect();
    // The rectangle is x, y, width, height, so this is its centre.
    glm::vec2 c(r.x + r.z / 2, r.y + r.w / 2);
    Selectable* best = nullptr;
    float bestScore = 1e30f;
    for (auto* s : world().allOfType<Selectable>()) {
        if (s == this || !s->isActiveAndEnabled() || !s->isInteractable() ||
            s->navigation.mode == Navigation::Mode::None)
            continue;
        glm::vec4 o = rectOf(s->object()).screenRect();
        glm::vec2 oc(o.x + o.z / 2, o.y + o.w / 2);
        glm::vec2 v = oc - c;
        float along = glm::dot(v, dir);
        // Skips candidates behind this one or level with it. dir must have unit length for the dot
        // product to be a distance.
        if (along <= 0.5f) continue;
        // Squared distance along dir plus four times the squared distance to the side, which
        // favours aligned controls. Going right, an offset of (100, 0) scores 10000 and beats the
        // nearer (60, 60), which scores 3600 + 4 * 3600 = 18000.
        float score = along * along + 4 * (glm::dot(v, v) - along * along);
        if (score < bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

Selectable* Selectable::findSelectableOnUp() {
    // An explicit link is returned as it stands, even when null, with no fallback to the search.
    // Automatic and Vertical search on this axis; the left and right versions swap Vertical for
    // Horizontal.
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnUp;
    if (navigation.mode == Navigation::Mode::None || navigation.mode == Navigation::Mode::Horizontal) return nullptr;
    return findSelectable({0, 1});
}
Selectable* Selectable::findSelectableOnDown() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnDown;
    if (navigation.mode == Navigation::Mode::None || navigation.mode == Navigation::Mode::Horizontal) return nullptr;
    return findSelectable({0, -1});
}
Selectable* Selectable::findSelectableOnLeft() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnLeft;
    if (navigation.mode == Navigation::Mode::None || navigation.mode == Navigation::Mode::Vertical) return nullptr;
    return findSelectable({-1, 0});
}
Selectable* Selectable::findSelectableOnRight() {
    if (navigation.mode == Navigation::Mode::Explicit) return navigation.selectOnRight;
    if (navigation.mode == Navigation::Mode::None || navigation.mode == Navigation::Mode::Vertical) return nullptr;
    return findSelectable({1, 0});
}

UiBehaviour* Selectable::findOn(MoveDirection d) {
    switch (d) {
        case MoveDirection::Up: return findSelectableOnUp();
        case MoveDirection::Down: return findSelectableOnDown();
        case MoveDirection::Left: return findSelectableOnLeft();
        case MoveDirection::Right: return findSelectableOnRight();
        default: return nullptr;
    }
}

// --- Button ---

void Button::pointerClick(PointerEventData&) {
    // Counted before the listeners run, so a listener reading clicks sees the current press
    // included.
    ++clicks;
    onClick.invoke();
}
void Button::submit() {
    ++clicks;
    onClick.invoke();
}

// --- Toggle ---

void Toggle::set(bool on, bool notify) {
    if (on == isOn_) return;
    if (!on && group_ && !group_->allowSwitchOff && isOn_) {
        bool other = false;
        for (auto* t : group_->toggles) other = other || (t != this && t->isOn_);
        if (!other) return;  // the last toggle on in a group stays on
    }
    // The new state is stored before the group is told and before the event fires, so listeners of
    // the toggles being switched off already see this one on.
    isOn_ = on;
    if (graphic) graphic->color.a = on ? 1.0f : 0.0f;
    if (on && group_) group_->notifyOn(this);
    if (notify) onValueChanged.invoke(on);
}

void Toggle::setGroup(ToggleGroup* g) {
    // Leaves the old group first, so passing the same group again does not list the toggle twice.
    // Joining while on switches the group's other toggles off.
    if (group_) std::erase(group_->toggles, this);
    group_ = g;
    if (g) {
        g->toggles.push_back(this);
        if (isOn_) g->notifyOn(this);
    }
}

// Takes the toggle out of its group's list, which would otherwise keep a pointer to a destroyed
// object.
void Toggle::onDestroy() { setGroup(nullptr); }
void Toggle::pointerClick(PointerEventData&) { setIsOn(!isOn_); }
void Toggle::submit() { setIsOn(!isOn_); }

void ToggleGroup::notifyOn(Toggle* on) {
    for (auto* t : toggles)
        if (t != on && t->isOn_) {
            // Written directly instead of through set(), since the rule that keeps the last toggle
            // on has no part here: another toggle has just come on.
            t->isOn_ = false;
            if (t->graphic) t->graphic->color.a = 0;
            t->onValueChanged.invoke(false);
        }
}
bool ToggleGroup::anyTogglesOn() const {
    for (auto* t : toggles)
        if (t->isOn_) return true;
    return false;
}
void ToggleGroup::setAllTogglesOff() {
    bool keep = allowSwitchOff;
    // Lifted for the loop, because set() would refuse to switch off the last toggle that is on;
    // the caller's setting is put back afterwards.
    allowSwitchOff = true;
    for (auto* t : toggles) t->setIsOn(false);
    allowSwitchOff = keep;
}

// --- Slider ---

namespace {
bool horizontal(Direction d) { return d == Direction::LeftToRight || d == Direction::RightToLeft; }
bool reversed(Direction d) { return d == Direction::RightToLeft || d == Direction::TopToBottom; }

// Anchors a rectangle to the span a0..a1 of its parent along the direction and to the full extent
// across it. Reversed directions mirror the span: 0..0.25 from right to left becomes 0.75..1.
void placeAlong(RectTransform* r, Direction d, float a0, float a1) {
    if (!r) return;
    glm::vec2 mn(0.0f), mx(1.0f);
    if (reversed(d)) {
        float t = a0;
        a0 = 1 - a1;
        a1 = 1 - t;
    }
    if (horizontal(d)) {
        mn.x = a0;
        mx.x = a1;
    } else {
        mn.y = a0;
        mx.y = a1;
    }
    r->setAnchors(mn, mx);
}

// Position along a track (0..1) of a screen point, over the rectangle of `area`.
float along(RectTransform& area, Direction d, glm::vec2 screen, glm::vec2 offset = glm::vec2(0.0f)) {
    glm::vec2 l;
    // A point that cannot be mapped onto the area counts as 0, whatever the direction.
    if (!area.screenToLocal(screen, l)) return 0;
    l -= offset;
    glm::vec4 r = area.rect();
    // For an area starting at x = -50 and 200 wide, a local x of 0 gives 50 / 200 = 0.25, or 0.75
    // when reversed. The lower bound on the size guards an area of no extent.
    float t = horizontal(d) ? (l.x - r.x) / std::max(r.z, 1e-6f) : (l.y - r.y) / std::max(r.w, 1e-6f);
    t = std::clamp(t, 0.0f, 1.0f);
    return reversed(d) ? 1 - t : t;
}
}  // namespace

// Passes the current value through set() again, so one outside the new range is moved and
// reported: 2 becomes 5 when the range turns into 5..10. The visuals need an update even if the
// value holds, because its share of the range changes.
void Slider::setMinValue(float v) {
    if (!finite(v)) return;
    min_ = v;
    set(value_, true);
    updateVisuals();
}
void Slider::setMaxValue(float v) {
    if (!finite(v)) return;
    max_ = v;
    set(value_, true);
    updateVisuals();
}
void Slider::setWholeNumbers(bool on) {
    whole_ = on;
    set(value_, true);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero; it reads as 0.
    if (max_ == min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}
void Slider::setNormalizedValue(float t) {
    if (!finite(t)) return;
    setValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::set(float v, bool notify) {
    setNumber(
        value_, v, notify, onValueChanged,
        [this](float x) {
            // Orders the bounds first, since std::clamp needs low <= high and the two setters
            // allow a minimum above the maximum.
            x = std::clamp(x, std::min(min_, max_), std::max(min_, max_));
            return whole_ ? std::round(x) : x;
        },
        [this] { updateVisuals(); });
}

void Slider::updateVisuals() {
    float t = normalizedValue();
    placeAlong(fillRect, direction, 0, t);
    // Both ends of the handle's span are the same point, while the fill reaches from the start of
    // the track to t.
    placeAlong(handleRect, direction, t, t);
}

// Measures over the parent of the handle, or else of the fill, because their anchors are fractions
// of that rectangle; this puts the handle under the pointer. This element's own rectangle is the
// fallback.
void Slider::fromPointer(glm::vec2 screen) {
    RectTransform* area = handleRect && handleRect->object().parent()
                              ? handleRect->object().parent()->get<RectTransform>()
                          : fillRect && fillRect->object().parent() ? fillRect->object().parent()->get<RectTransform>()
                                                                    : &rectOf(object());
    if (!area) area = &rectOf(object());
    setNormalizedValue(along(*area, direction, screen));
}

void Slider::pointerDown(PointerEventData& d) { fromPointer(d.position); }
void Slider::drag(EventKind k, PointerEventData& d) {
    if (k == EventKind::Drag) fromPointer(d.position);
}
void Slider::move(MoveDirection m) {
    float step = whole_ ? 1 : (max_ - min_) * 0.1f;
    bool h = horizontal(direction);
    // Flips the step for reversed directions so the handle moves the way that was pressed: from
    // right to left, Left raises the value. Moves across the axis do nothing.
    float s = reversed(direction) ? -1.0f : 1.0f;
    if (h && m == MoveDirection::Left) setValue(value_ - step * s);
    if (h && m == MoveDirection::Right) setValue(value_ + step * s);
    if (!h && m == MoveDirection::Down) setValue(value_ - step * s);
    if (!h && m == MoveDirection::Up) setValue(value_ + step * s);
}

// --- Scrollbar ---

void Scrollbar::set(float v, bool notify) {
    setNumber(
        value_, v, notify, onValueChanged,
        [this](float x) {
            x = std::clamp(x, 0.0f, 1.0f);
            // Snaps to evenly spaced stops including both ends: with 5 steps, 0.3 becomes
            // round(1.2) / 4 = 0.25. With 0 or 1 steps the value is continuous.
            return steps_ > 1 ? std::round(x * float(steps_ - 1)) / float(steps_ - 1) : x;
        },
        [this] { updateVisuals(); });
}

void Scrollbar::setSize(float s) {
    if (!finite(s)) return;
    size_ = std::clamp(s, 0.0f, 1.0f);
    updateVisuals();
}
void Scrollbar::setNumberOfSteps(int n) {
    steps_ = std::clamp(n, 0, 11);
    set(value_, true);
}

void Scrollbar::updateVisuals() {
    // The value slides the handle over the part of the track it does not cover: value 0.5 with
    // size 0.2 spans 0.4..0.6.
    float a0 = value_ * (1 - size_);
    placeAlong(handleRect, direction, a0, a0 + size_);
}

void Scrollbar::pointerDown(PointerEventData& d) {
    grab_ = glm::vec2(0.0f);
    if (handleRect && handleRect->containsScreenPoint(d.position)) {
        glm::vec2 l;
        handleRect->screenToLocal(d.position, l);
        glm::vec4 r = handleRect->rect();
        // Remembers where the handle was gripped, relative to its centre, so a drag moves it from
        // there and the press alone does not change the value.
        grab_ = l - glm::vec2(r.x + r.z / 2, r.y + r.w / 2);
        return;
    }
    // A press on the track moves the handle's centre there.
    drag(EventKind::Drag, d);
}

void Scrollbar::drag(EventKind k, PointerEventData& d) {
    if (k != EventKind::Drag || !handleRect || !handleRect->object().parent()) return;
    auto* area = handleRect->object().parent()->get<RectTransform>();
    if (!area) return;
    float t = along(*area, direction, d.position, grab_);
    // t is where the handle's centre goes; the handle spans size of the track.
    float v = size_ >= 1 ? 0 : (t - size_ / 2) / (1 - size_);
    // Inverts updateVisuals(): a centre at 0.5 with size 0.2 gives 0.4 / 0.8 = 0.5. Centres near
    // the ends give values outside 0..1, which set() clamps, and a handle filling the track has no
    // travel, so it gives 0.
    setValue(v);
}

void Scrollbar::move(MoveDirection m) {
    // One stop at a time, such as 0.25 with 5 steps, or a tenth when continuous.
    float step = steps_ > 1 ? 1.0f / float(steps_ - 1) : 0.1f;
    bool h = horizontal(direction);
    if (h && m == MoveDirection::Left) setValue(value_ - step);
    if (h && m == MoveDirection::Right) setValue(value_ + step);
    if (!h && m == MoveDirection::Down) setValue(value_ - step);
    if (!h && m == MoveDirection::Up) setValue(value_ + step);
}

}  // namespace eng::ui
