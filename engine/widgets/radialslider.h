#pragma once
// RadialSlider: a knob turned by dragging around its centre. The value runs from minValue at startAngle
// (degrees, counter-clockwise from the right) over sweep degrees clockwise to maxValue.
#include <string>

#include <glm/glm.hpp>

#include "engine/ui/events.h"

namespace eng::ui {
class Text;
class RectTransform;
}

namespace eng::widgets {

class RadialSlider : public eng::ui::UiBehaviour {
public:
    static RadialSlider& make(eng::Object* parent, const std::string& name, float diameter);
    float startAngle = 225, sweep = 270;
    bool wholeNumbers = false;
    eng::ui::UiEvent<float> onValueChanged;
    float value() const { return value_; }
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setRange(float mn, float mx);
    bool interactable = true;

    std::uint32_t eventMask() const override;
    void onEvent(eng::ui::EventKind k, eng::ui::PointerEventData& d) override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    void set(float v, bool notify);
    void place();
    float value_ = 0, min_ = 0, max_ = 1;
    eng::ui::RectTransform* knob_ = nullptr;
    eng::ui::Text* label_ = nullptr;
};

}  // namespace eng::widgets
