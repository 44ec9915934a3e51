#pragma once
// Automatic layout: LayoutElement sizes, horizontal and vertical groups, ContentSizeFitter. The interface
// service applies them (deepest first) before raycasts and drawing; LayoutRebuilder::forceRebuild applies
// them at once. A switched-off group leaves its children where they are.
#include <glm/glm.hpp>

#include "engine/ui/canvas.h"
#include "engine/text/layout.h"

namespace eng::ui {

class LayoutElement final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;  // -1: not set
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Sizes an element offers to a layout group (axis 0 width, 1 height).
float minSize(eng::Object& o, int axis);
float preferredSize(eng::Object& o, int axis);
float flexibleSize(eng::Object& o, int axis);

class LayoutGroup : public LayoutController {
public:
    Padding padding;
    float spacing = 0;
    text::Align childAlignment = text::Align::UpperLeft;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = true, childForceExpandHeight = true;
    // The group's own preferred size along an axis (a fitter's or a parent group's question).
    float preferred(int axis) const;
    float minimum(int axis) const;

protected:
    explicit LayoutGroup(bool vertical) : vertical_(vertical) {}
    void applyLayout() override;

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public LayoutGroup {
public:
    const reflect::Type* reflectType() const override;
    HorizontalLayoutGroup() : LayoutGroup(false) {}
};
class VerticalLayoutGroup final : public LayoutGroup {
public:
    const reflect::Type* reflectType() const override;
    VerticalLayoutGroup() : LayoutGroup(true) {}
};

class ContentSizeFitter final : public LayoutController {
public:
    const reflect::Type* reflectType() const override;
    enum class Fit { Unconstrained, MinSize, PreferredSize };
    Fit horizontalFit = Fit::Unconstrained, verticalFit = Fit::Unconstrained;
    void applyLayout() override;
};

class LayoutRebuilder {
public:
    // Applies the layout of the world's interface now (values read afterwards are current).
    static void forceRebuild(eng::World& w);
};

}  // namespace eng::ui
