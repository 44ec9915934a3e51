#pragma once
// RectTransform: the rectangle of an interface element, beside its object's Transform. The Transform's
// local position is always the one the anchors, pivot and anchoredPosition give (written by every setter
// and when a parent's rectangle changes); a write to the Transform is read back as a new anchoredPosition.
// z stays the Transform's. Rotation and scale of the Transform (and of every ancestor) apply to drawing and
// hit tests.
//
// Space: in a screen-overlay canvas, world = screen pixels, origin bottom-left, y up.
#include <array>
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace eng::ui {

class Canvas;

class RectTransform final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    glm::vec2 anchorMin() const { return anchorMin_; }
    glm::vec2 anchorMax() const { return anchorMax_; }
    glm::vec2 pivot() const { return pivot_; }
    glm::vec2 anchoredPosition() const;
    glm::vec2 sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(glm::vec2 v);
    void setAnchorMax(glm::vec2 v);
    void setAnchors(glm::vec2 min, glm::vec2 max);
    void setPivot(glm::vec2 v);
    void setAnchoredPosition(glm::vec2 v);
    void setSizeDelta(glm::vec2 v);
    // Lower-left and upper-right offsets from the anchors.
    glm::vec2 offsetMin() const;
    glm::vec2 offsetMax() const;
    void setOffsetMin(glm::vec2 v);
    void setOffsetMax(glm::vec2 v);
    // Width or height (axis 0 or 1) keeping the anchors.
    void setSize(int axis, float size);
    void setSize(glm::vec2 size);

    // Local rectangle: x = -pivot.x * w, y = -pivot.y * h, w, h.
    glm::vec4 rect() const;
    glm::vec2 size() const;
    // World corners: bottom-left, top-left, top-right, bottom-right.
    std::array<glm::vec3, 4> worldCorners() const;
    // Axis-aligned screen rectangle (x, y from the bottom left, w, h) of the world corners.
    glm::vec4 screenRect() const;
    // Screen pixel <-> this element's local plane; false when the plane is seen edge-on.
    bool screenToLocal(glm::vec2 screen, glm::vec2& local) const;
    glm::vec2 localToScreen(glm::vec2 local) const;
    bool containsScreenPoint(glm::vec2 screen) const;

    // The parent's rectangle (local to the parent): its RectTransform's, or (0, 0, 0, 0) for a root.
    glm::vec4 parentRect() const;
    // Writes the Transform's local position (and every child's, when the size changed).
    void apply(bool sizeChanged = true);
    // Counts changes of anchors, pivot or size of any element (positions count as transform writes), so
    // the interface can tell cheaply that nothing moved.
    static std::uint64_t changes();

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    void awake() override { apply(); }

private:
    glm::vec2 anchorRef() const;
    void sync() const;
    // The same, with the parent's rectangle already known.
    glm::vec2 anchorRefIn(const glm::vec4& parent) const;
    glm::vec2 sizeIn(const glm::vec4& parent) const;
    glm::vec4 rectIn(const glm::vec4& parent) const;
    void syncIn(const glm::vec4& parent) const;
    void applyIn(const glm::vec4& parent, bool sizeChanged);
    glm::vec2 anchorMin_{0.5f}, anchorMax_{0.5f}, pivot_{0.5f};
    mutable glm::vec2 anchored_{0.0f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
    mutable glm::vec2 written_{0.0f};  // the local position we wrote last
    mutable bool wrote_ = false;
    glm::vec4 appliedAnchors_{-1.0f};
    glm::vec4 appliedShape_{-1.0f};  // pivot, size delta
};

// The element's RectTransform, added when missing.
RectTransform& rectOf(eng::Object& o);

}  // namespace eng::ui
