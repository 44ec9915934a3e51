/*
 * Measures UI objects and places the children of layout groups. The size functions and the group's
 * own measuring call each other, so nested groups are measured from the leaves up. Applying a
 * layout then goes one level down: a group sizes and positions its direct children inside its
 * current rectangle, while a fitter resizes its own object to what it measures. Children that
 * don't participate are skipped in measuring and placing alike.
 */
#include "engine/ui/layout.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

namespace {
// A disabled LayoutElement can't opt its object out.
bool participates(eng::Object& o) {
    if (!o.activeSelf() || !o.get<RectTransform>()) return false;
    auto* e = o.get<LayoutElement>();
    return !(e && e->enabled() && e->ignoreLayout);
}
// A negative a means unset; 0 is a real value and wins over b.
float pick(float a, float b) { return a >= 0 ? a : b; }

// Places a child of a group: anchored at the group's top left, `pos` from the leading edge (left, or
// top going down).
void place(RectTransform& cr, int axis, float pos, float size, bool setSize) {
    cr.setAnchors({0, 1}, {0, 1});
    if (setSize) cr.setSize(axis, size);
    // Read after the resize, since the pivot offset needs the final size. For pos 10, size 40 and
    // pivot 0.5, x becomes 30 and y becomes -30.
    float s = cr.size()[axis];
    glm::vec2 a = cr.anchoredPosition();
    if (axis == 0)
        a.x = pos + s * cr.pivot().x;
    else
        a.y = -(pos + s * (1 - cr.pivot().y));
    cr.setAnchoredPosition(a);
}
}  // namespace

float minSize(eng::Object& o, int axis) {
    auto* e = o.get<LayoutElement>();
    float m = 0;
    if (auto* g = o.get<LayoutGroup>(); g && g->enabled()) m = g->minimum(axis);
    // The element's value replaces the group's, even when it is smaller.
    if (e && e->enabled()) m = pick(axis == 0 ? e->minWidth : e->minHeight, m);
    return m;
}

// The first enabled group, enabled text or image with a sprite supplies the size, and a
// LayoutElement can override it. The minimum has the last word: preferred 20 with minimum 50 gives
// 50.
float preferredSize(eng::Object& o, int axis) {
    float p = 0;
    if (auto* g = o.get<LayoutGroup>(); g && g->enabled())
        p = g->preferred(axis);
    else if (auto* t = o.get<Text>(); t && t->enabled())
        p = axis == 0 ? t->preferredSize().x : t->preferredSize().y;
    else if (auto* img = o.get<Image>(); img && img->sprite)
        p = axis == 0 ? img->sprite->rect.z : img->sprite->rect.w;
    auto* e = o.get<LayoutElement>();
    if (e && e->enabled()) p = pick(axis == 0 ? e->preferredWidth : e->preferredHeight, p);
    return std::max(p, minSize(o, axis));
}

float flexibleSize(eng::Object& o, int axis) {
    auto* e = o.get<LayoutElement>();
    if (e && e->enabled()) return std::max(0.0f, axis == 0 ? e->flexibleWidth : e->flexibleHeight);
    return 0;
}

// Sums along the group's direction and takes the largest across it. Children of 30 and 50 with
// spacing 5 and padding 10 on each side give 105 along and 70 across.
float LayoutGroup::preferred(int axis) const {
    bool along = (axis == 1) == vertical_;
    float total = 0;
    int n = 0;
    for (Object* c : object().children()) {
        if (!participates(*c)) continue;
        bool ctrl = axis == 0 ? childControlWidth : childControlHeight;
        // A size the group doesn't control is taken as it stands now.
        float s = ctrl ? preferredSize(*c, axis) : rectOf(*c).size()[axis];
        total = along ? total + s : std::max(total, s);
        ++n;
    }
    if (along && n > 1) total += spacing * float(n - 1);
    return total + (axis == 0 ? padding.left + padding.right : padding.top + padding.bottom);
}

float LayoutGroup::minimum(int axis) const {
    bool along = (axis == 1) == vertical_;
    float total = 0;
    int n = 0;
    for (Object* c : object().children()) {
        if (!participates(*c)) continue;
        float s = minSize(*c, axis);
        total = along ? total + s : std::max(total, s);
        ++n;
    }
    if (along && n > 1) total += spacing * float(n - 1);
    return total + (axis == 0 ? padding.left + padding.right : padding.top + padding.bottom);
}

void LayoutGroup::applyLayout() {
    auto& self = rectOf(object());
    glm::vec4 r = self.rect();
    std::vector<Object*> kids;
    for (Object* c : object().children())
        if (participates(*c)) kids.push_back(c);
    if (kids.empty()) return;
    // The alignment value counts row by row in threes: 5 is column 2, row 1, so right and middle.
    int col = int(childAlignment) % 3, row = int(childAlignment) / 3;
    // Widths are applied before heights are measured, so a height that depends on width sees the
    // new one.
    for (int axis = 0; axis < 2; ++axis) {
        bool along = (axis == 1) == vertical_;
        bool ctrl = axis == 0 ? childControlWidth : childControlHeight;
        bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
        float padA = axis == 0 ? padding.left : padding.top;  // leading side: left, or top
        float padB = axis == 0 ? padding.right : padding.bottom;
        float inner = (axis == 0 ? r.z : r.w) - padA - padB;
        std::vector<float> sizes;
        for (Object* c : kids) sizes.push_back(ctrl ? preferredSize(*c, axis) : rectOf(*c).size()[axis]);
        float align = axis == 0 ? float(col) * 0.5f : float(row) * 0.5f;  // 0 leading .. 1 trailing
        if (along) {
            float total = spacing * float(kids.size() - 1);
            for (float s : sizes) total += s;
            float extra = inner - total;
            if (ctrl && extra > 0) {
                // Flexible children take the room; with none, force-expand shares it.
                float flex = 0;
                for (Object* c : kids) flex += flexibleSize(*c, axis);
                if (flex <= 0 && expand) flex = float(kids.size());
                if (flex > 0) {
                    for (std::size_t i = 0; i < kids.size(); ++i) {
                        float f = flexibleSize(*kids[i], axis);
                        if (f <= 0 && expand) f = 1;
                        sizes[i] += extra * f / flex;
                    }
                    extra = 0;
                }
            }
            // Leftover room shifts the whole row: 80 spare at centre alignment starts it 40 in.
            // When the children don't fit, the row starts at the leading padding and runs over the
            // far side.
            float pos = padA + std::max(extra, 0.0f) * align;
            for (std::size_t i = 0; i < kids.size(); ++i) {
                place(rectOf(*kids[i]), axis, pos, sizes[i], ctrl);
                pos += sizes[i] + spacing;
            }
        } else {
            for (std::size_t i = 0; i < kids.size(); ++i) {
                // Across the direction, a controlled child fills the inner size with force-expand
                // and is otherwise capped to it; an uncontrolled child keeps its size.
                float s = ctrl && expand ? inner : sizes[i];
                if (ctrl && !expand) s = std::min(s, inner);
                place(rectOf(*kids[i]), axis, padA + (inner - s) * align, s, ctrl);
            }
        }
    }
}

void ContentSizeFitter::applyLayout() {
    auto& r = rectOf(object());
    for (int axis = 0; axis < 2; ++axis) {
        Fit f = axis == 0 ? horizontalFit : verticalFit;
        if (f == Fit::Unconstrained) continue;
        // Width is set before height is measured, for the same reason as in a group.
        float s = f == Fit::MinSize ? minSize(object(), axis) : preferredSize(object(), axis);
        r.setSize(axis, s);
    }
}

void LayoutRebuilder::forceRebuild(eng::World& w) { w.service<UiSystem>().prepare(); }

}  // namespace eng::ui
