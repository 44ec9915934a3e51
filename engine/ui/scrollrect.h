#pragma once
// ScrollRect: a content rectangle moved inside a viewport (with a RectMask2D) by dragging, the wheel and its
// scrollbars; clamped to the content's extent, with inertia after a drag.
#include <glm/glm.hpp>

#include "engine/ui/events.h"

namespace eng::ui {

class RectTransform;
class Scrollbar;

class ScrollRect : public UiBehaviour {
public:
    const reflect::Type* reflectType() const override;
    enum class MovementType { Unrestricted, Elastic, Clamped };
    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;  // nullptr: this element's rectangle
    bool horizontal = true, vertical = true;
    MovementType movementType = MovementType::Clamped;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    float scrollSensitivity = 1;      // wheel pixels times this
    float elasticity = 0.1f;          // Elastic: seconds the content takes to spring back inside
    Scrollbar* horizontalScrollbar = nullptr;
    Scrollbar* verticalScrollbar = nullptr;
    UiEvent<glm::vec2> onValueChanged;

    // 0..1 per axis: 0 left / bottom, 1 right / top.
    glm::vec2 normalizedPosition() const;
    void setNormalizedPosition(glm::vec2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float v) { setNormalizedPosition({normalizedPosition().x, v}); }
    glm::vec2 velocity() const { return velocity_; }
    void stopMovement() { velocity_ = glm::vec2(0.0f); }
    bool isDragging() const { return dragging_; }
    // Sets the bars' sizes and values from the content and the view: call after resizing the content.
    void syncBars();

    std::uint32_t eventMask() const override;
    void onEvent(EventKind k, PointerEventData& d) override;
    void lateUpdate() override;
    void start() override;

private:
    RectTransform& view() const;
    // Moves the content by a local offset, clamped; updates bars and fires the change.
    // rubber: an Elastic drag, which may pull the content past its bounds against a growing resistance.
    void moveContent(glm::vec2 delta, bool rubber = false);
    void clampContent();
    // The move that brings the content back inside the view (zero when it is inside).
    glm::vec2 overshoot() const;
    glm::vec2 dragStart_{0.0f}, contentStart_{0.0f}, lastPos_{0.0f};
    glm::vec2 velocity_{0.0f};
    bool dragging_ = false;
    bool barsHooked_ = false;
    bool syncing_ = false;
};

}  // namespace eng::ui
