/*
 * Scrolls a content rectangle inside a viewport by dragging, wheel, scrollbars or a normalized
 * position. These inputs all end in moveContent, which shifts the content's anchoredPosition, then
 * updates the bars and invokes onValueChanged if the position really changed. overshoot measures,
 * in the viewport's local space, the correction that brings the content back within bounds;
 * clamping, rubber drag and the spring in lateUpdate all rest on it. syncing_ is shared by
 * syncBars and the scrollbar listeners to keep the two from driving each other.
 */
#include "engine/ui/scrollrect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"

namespace eng::ui {

// Without a viewport the element's own rectangle serves. rectOf adds a RectTransform when missing,
// so even this const call can change the object.
RectTransform& ScrollRect::view() const { return viewport ? *viewport : rectOf(object()); }

namespace {
// The content's rectangle in the viewport's local space (x0, y0, x1, y1).
glm::vec4 contentBounds(RectTransform& content, RectTransform& view) {
    auto c = content.worldCorners();
    glm::mat4 inv = view.transform().worldToLocalMatrix();
    // Starts inverted, so the first corner replaces both limits. All four corners are needed
    // because a rotated content has its extremes at any of them.
    glm::vec2 mn(1e30f), mx(-1e30f);
    for (auto& p : c) {
        glm::vec2 l(inv * glm::vec4(p, 1));
        mn = glm::min(mn, l);
        mx = glm::max(mx, l);
    }
    return {mn.x, mn.y, mx.x, mx.y};
}
}  // namespace

// 0 is the left or bottom end, 1 the right or top. With a view from 0 to 100 and content from -100
// to 200, hx is 200 and x is (0 + 100) / 200 = 0.5. An axis with nothing to scroll gives 0.
glm::vec2 ScrollRect::normalizedPosition() const {
    if (!content) return glm::vec2(0.0f);
    glm::vec4 v = view().rect();
    glm::vec4 b = contentBounds(*content, view());
    glm::vec2 out(0.0f);
    float hx = (b.z - b.x) - v.z, hy = (b.w - b.y) - v.w;
    out.x = hx > 0.001f ? std::clamp((v.x - b.x) / hx, 0.0f, 1.0f) : 0.0f;
    out.y = hy > 0.001f ? std::clamp((v.y - b.y) / hy, 0.0f, 1.0f) : 0.0f;
    return out;
}

// Inverse of normalizedPosition: finds where the content's lower-left edge must lie and moves it
// by the difference. Values that are not finite are ignored, others clamped to 0..1.
void ScrollRect::setNormalizedPosition(glm::vec2 p) {
    if (!content || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    p = glm::clamp(p, glm::vec2(0.0f), glm::vec2(1.0f));
    glm::vec4 v = view().rect();
    glm::vec4 b = contentBounds(*content, view());
    float hx = (b.z - b.x) - v.z, hy = (b.w - b.y) - v.w;
    glm::vec2 d(0.0f);
    if (hx > 0) d.x = (v.x - hx * p.x) - b.x;
    if (hy > 0) d.y = (v.y - hy * p.y) - b.y;
    moveContent(d);
}

void ScrollRect::moveContent(glm::vec2 d, bool rubber) {
    if (!content) return;
    if (!horizontal) d.x = 0;
    if (!vertical) d.y = 0;
    glm::vec2 before = content->anchoredPosition();
    if (rubber) {
        // Past a bound, each further pixel moves the content less, the further out it already is.
        glm::vec2 o = overshoot();
        glm::vec4 v = view().rect();
        for (int a = 0; a < 2; ++a) {
            float size = std::max(a == 0 ? v.z : v.w, 1.0f);
            // o points back inside, so a negative product means moving further out. With a view of
            // 100 and 50 already out, the factor is 100 / (100 + 150) = 0.4.
            if (o[a] != 0 && d[a] * o[a] < 0) d[a] *= size / (size + 3 * std::abs(o[a]));
        }
    }
    // Local offsets of the viewport map to the content's parent space by the ratio of scales.
    content->setAnchoredPosition(before + d);
    if (!rubber) clampContent();
    if (content->anchoredPosition() != before) {
        syncBars();
        onValueChanged.invoke(normalizedPosition());
    }
}

void ScrollRect::clampContent() {
    if (!content || movementType == MovementType::Unrestricted) return;
    glm::vec2 fix = overshoot();
    if (fix != glm::vec2(0.0f)) content->setAnchoredPosition(content->anchoredPosition() + fix);
}

// Returns the shift to add, zero when in bounds. For a view from 0 to 100, content from 20 to 320
// gives -20 and content from -250 to 50 gives +50.
glm::vec2 ScrollRect::overshoot() const {
    if (!content) return glm::vec2(0.0f);
    glm::vec4 v = view().rect();
    glm::vec4 b = contentBounds(*content, view());
    glm::vec2 fix(0.0f);
    float w = b.z - b.x, h = b.w - b.y;
    // Wider than the view: no gap at either side; narrower: it keeps to the top left.
    if (w > v.z) {
        if (b.x > v.x) fix.x = v.x - b.x;
        if (b.z < v.x + v.z) fix.x = v.x + v.z - b.z;
    } else {
        fix.x = v.x - b.x;
    }
    if (h > v.w) {
        if (b.y > v.y) fix.y = v.y - b.y;
        if (b.w < v.y + v.w) fix.y = v.y + v.w - b.w;
    } else {
        fix.y = v.y + v.w - b.w;
    }
    return fix;
}

void ScrollRect::syncBars() {
    if (syncing_ || !content) return;
    syncing_ = true;
    glm::vec4 v = view().rect();
    glm::vec4 b = contentBounds(*content, view());
    glm::vec2 n = normalizedPosition();
    if (horizontalScrollbar) {
        // The handle shows the visible share: a view of 100 over content of 300 gives 0.33. The
        // small floor avoids dividing by zero for empty content.
        horizontalScrollbar->setSize(std::clamp(v.z / std::max(b.z - b.x, 1e-6f), 0.0f, 1.0f));
        horizontalScrollbar->setValueWithoutNotify(n.x);
    }
    if (verticalScrollbar) {
        verticalScrollbar->setSize(std::clamp(v.w / std::max(b.w - b.y, 1e-6f), 0.0f, 1.0f));
        verticalScrollbar->setValueWithoutNotify(n.y);
    }
    syncing_ = false;
}

void ScrollRect::start() {
    if (barsHooked_) return;
    barsHooked_ = true;
    if (horizontalScrollbar)
        horizontalScrollbar->onValueChanged.addListener([this](float v) {
            // While the bar drives the content, syncing_ makes syncBars return early, so the bar
            // is not written back under the user's hand.
            if (!syncing_) {
                syncing_ = true;
                setNormalizedPosition({v, normalizedPosition().y});
                syncing_ = false;
            }
        });
    if (verticalScrollbar)
        verticalScrollbar->onValueChanged.addListener([this](float v) {
            if (!syncing_) {
                syncing_ = true;
                setNormalizedPosition({normalizedPosition().x, v});
                syncing_ = false;
            }
        });
    clampContent();
    syncBars();
}

std::uint32_t ScrollRect::eventMask() const {
    return bit(EventKind::InitializePotentialDrag) | bit(EventKind::BeginDrag) | bit(EventKind::Drag) |
           bit(EventKind::EndDrag) | bit(EventKind::Scroll);
}

void ScrollRect::onEvent(EventKind k, PointerEventData& d) {
    if (!content || d.button != 0) return;
    glm::vec2 local;
    switch (k) {
        case EventKind::InitializePotentialDrag: velocity_ = glm::vec2(0.0f); break;
        case EventKind::BeginDrag:
            dragging_ = true;
            view().screenToLocal(d.position, local);
            dragStart_ = local;
            lastPos_ = local;
            break;
        case EventKind::Drag:
            if (!dragging_) break;
            if (view().screenToLocal(d.position, local)) {
                glm::vec2 delta = local - lastPos_;
                lastPos_ = local;
                moveContent(delta, movementType == MovementType::Elastic);
                double dt = world().clock().unscaledDeltaTime();
                // delta is the pointer's full movement: moveContent takes it by value, so the
                // rubber damping does not slow the later glide.
                if (dt > 0) velocity_ = delta / float(dt);
            }
            break;
        case EventKind::EndDrag: dragging_ = false; break;
        case EventKind::Scroll: {
            glm::vec2 s = d.scrollDelta * scrollSensitivity;
            // The wheel scrolls vertically; a view that only scrolls sideways takes it sideways.
            if (!vertical && horizontal) s = glm::vec2(s.y, 0);
            // The wheel away from the user shows what is above.
            moveContent(glm::vec2(s.x, -s.y));
            break;
        }
        default: break;
    }
}

void ScrollRect::lateUpdate() {
    float dt = float(world().clock().unscaledDeltaTime());
    if (dragging_ || dt <= 0) return;
    if (movementType == MovementType::Elastic && content) {
        glm::vec2 o = overshoot();
        if (o != glm::vec2(0.0f)) {
            // Springs back: most of the way within `elasticity` seconds, the last half pixel at once.
            float k = 1 - std::exp(-dt * 4 / std::max(elasticity, 1e-3f));
            // Compounded over frames, elasticity seconds leave about exp(-4), or 2%, of the gap,
            // whatever the frame rate.
            glm::vec2 step = o * k;
            for (int a = 0; a < 2; ++a) {
                if (std::abs(o[a] - step[a]) < 0.5f) step[a] = o[a];
                if (o[a] != 0) velocity_[a] = 0;
            }
            content->setAnchoredPosition(content->anchoredPosition() + step);
            syncBars();
            onValueChanged.invoke(normalizedPosition());
        }
    }
    if (!inertia || velocity_ == glm::vec2(0.0f)) return;
    // decelerationRate is the share of speed kept after one second: at 0.25, half is left after
    // 0.5 s.
    velocity_ *= std::pow(decelerationRate, dt);
    if (glm::length(velocity_) < 1) velocity_ = glm::vec2(0.0f);
    glm::vec2 before = content ? content->anchoredPosition() : glm::vec2(0.0f);
    moveContent(velocity_ * dt);
    // No movement means a bound or a locked axis stopped the content, so the glide ends.
    if (content && content->anchoredPosition() == before) velocity_ = glm::vec2(0.0f);
}

}  // namespace eng::ui
