#pragma once
// Controls the user presses: Selectable (interactable, colour block, navigation), Button, Toggle (+group),
// Slider and Scrollbar.
//
// Setters work whether the control is interactable or not; they notify only on a change; numeric setters
// clamp and refuse NaN; ...WithoutNotify() sets without the event.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"
#include "engine/ui/events.h"

namespace eng::ui {

class Graphic;
class RectTransform;
class Image;

// The numeric setter rule of the controls: a NaN is refused, the value is clamped and snapped by `fit`,
// the visuals follow, and the event fires only on a change (and only when asked).
template <class Fit, class Visuals>
void setNumber(float& value, float v, bool notify, UiEvent<float>& changed, Fit fit, Visuals visuals) {
    if (!(v == v) || v - v != 0) return;  // NaN or infinite
    v = fit(v);
    bool differs = v != value;
    value = v;
    visuals();
    if (differs && notify) changed.invoke(v);
}

// A value: get it, change it, set it back. A new block shows at once; state changes fade over
// fadeDuration of unscaled time.
struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    bool operator==(const ColorBlock&) const = default;
};

struct Navigation {
    enum class Mode { None, Horizontal, Vertical, Automatic, Explicit };
    Mode mode = Mode::Automatic;
    class Selectable* selectOnUp = nullptr;
    class Selectable* selectOnDown = nullptr;
    class Selectable* selectOnLeft = nullptr;
    class Selectable* selectOnRight = nullptr;
};

class Selectable : public UiBehaviour {
public:
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };
    Graphic* targetGraphic = nullptr;
    Navigation navigation;

    bool interactable() const { return interactable_; }
    void setInteractable(bool on);
    const ColorBlock& colors() const { return colors_; }
    void setColors(const ColorBlock& c);
    State state() const;
    bool isPressed() const { return pressed_; }
    bool isHovered() const { return hovered_; }
    // Interactable and no canvas group above refusing interaction.
    bool isInteractable() const;

    Selectable* findSelectableOnUp();
    Selectable* findSelectableOnDown();
    Selectable* findSelectableOnLeft();
    Selectable* findSelectableOnRight();
    Selectable* findSelectable(glm::vec2 dir);
    void select();

    std::uint32_t eventMask() const override;
    void onEvent(EventKind k, PointerEventData& d) override;
    UiBehaviour* findOn(MoveDirection d) override;
    void update() override;
    void onEnable() override;
    void onDisable() override;

protected:
    // Hooks of the controls: called only while interactable.
    virtual void pointerDown(PointerEventData&) {}
    virtual void pointerUp(PointerEventData&) {}
    virtual void pointerClick(PointerEventData&) {}
    virtual void submit() {}
    virtual void move(MoveDirection) {}
    virtual void drag(EventKind, PointerEventData&) {}
    virtual bool handlesDrag() const { return false; }
    virtual bool handlesClick() const { return true; }
    void refreshTint(bool instant);

private:
    ColorBlock colors_;
    bool interactable_ = true;
    bool pressed_ = false, hovered_ = false, selected_ = false;
    Color from_{1, 1, 1, 1}, to_{1, 1, 1, 1};
    double fadeStart_ = -1;
    bool first_ = true;
};

class Button : public Selectable {
public:
    const reflect::Type* reflectType() const override;
    UiEvent<> onClick;
    int clicks = 0;  // presses that reached onClick

protected:
    void pointerClick(PointerEventData& d) override;
    void submit() override;
};

class ToggleGroup;

class Toggle : public Selectable {
public:
    const reflect::Type* reflectType() const override;
    Graphic* graphic = nullptr;  // the check mark, shown while on
    UiEvent<bool> onValueChanged;
    bool isOn() const { return isOn_; }
    void setIsOn(bool on) { set(on, true); }
    void setIsOnWithoutNotify(bool on) { set(on, false); }
    ToggleGroup* group() const { return group_; }
    void setGroup(ToggleGroup* g);
    void onDestroy() override;

protected:
    void pointerClick(PointerEventData& d) override;
    void submit() override;

private:
    friend class ToggleGroup;
    void set(bool on, bool notify);
    bool isOn_ = false;
    ToggleGroup* group_ = nullptr;
};

class ToggleGroup : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    bool allowSwitchOff = false;
    std::vector<Toggle*> toggles;
    void notifyOn(Toggle* t);
    bool anyTogglesOn() const;
    void setAllTogglesOff();
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
public:
    const reflect::Type* reflectType() const override;
    RectTransform* fillRect = nullptr;
    RectTransform* handleRect = nullptr;
    Direction direction = Direction::LeftToRight;
    UiEvent<float> onValueChanged;

    float value() const { return value_; }
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setMinValue(float v);
    void setMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void setWholeNumbers(bool on);
    float normalizedValue() const;
    void setNormalizedValue(float t);
    void updateVisuals();

protected:
    void pointerDown(PointerEventData& d) override;
    void drag(EventKind k, PointerEventData& d) override;
    bool handlesDrag() const override { return true; }
    bool handlesClick() const override { return false; }
    void move(MoveDirection d) override;

private:
    void set(float v, bool notify);
    void fromPointer(glm::vec2 screen);
    float value_ = 0, min_ = 0, max_ = 1;
    bool whole_ = false;
};

class Scrollbar : public Selectable {
public:
    const reflect::Type* reflectType() const override;
    RectTransform* handleRect = nullptr;
    Direction direction = Direction::LeftToRight;
    UiEvent<float> onValueChanged;
    float value() const { return value_; }
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float size() const { return size_; }
    void setSize(float s);
    int numberOfSteps() const { return steps_; }
    void setNumberOfSteps(int n);
    void updateVisuals();

protected:
    void pointerDown(PointerEventData& d) override;
    void drag(EventKind k, PointerEventData& d) override;
    bool handlesDrag() const override { return true; }
    bool handlesClick() const override { return false; }
    void move(MoveDirection d) override;

private:
    void set(float v, bool notify);
    float value_ = 0, size_ = 0.2f;
    int steps_ = 0;
    glm::vec2 grab_{0.0f};  // pointer offset inside the handle at the press
};

}  // namespace eng::ui
