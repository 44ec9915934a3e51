#pragma once
// Joystick: an on-screen stick giving two axes in -1..1; back to 0 on release. Its first child is the knob.
#include <string>

#include "engine/ui/events.h"

namespace eng::widgets {

class Joystick : public eng::ui::UiBehaviour {
public:
    static Joystick& make(eng::Object* parent, const std::string& name, float diameter);
    float horizontal() const { return h_; }
    float vertical() const { return v_; }
    void setHorizontal(float x);
    void setVertical(float y);
    eng::ui::UiEvent<float, float> onMoved;

    std::uint32_t eventMask() const override;
    void onEvent(eng::ui::EventKind k, eng::ui::PointerEventData& d) override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    void place();
    float h_ = 0, v_ = 0;
};

}  // namespace eng::widgets
