/*
 * Places an element from its anchors, pivot, size delta and anchored position within its parent's
 * rectangle, and writes the result to the Transform. Setters first sync, taking in a position
 * written to the Transform by others, then change a field, then apply, which carries a new
 * rectangle down to the children. Rectangles are x, y, width, height in the element's own space,
 * with the pivot at the origin. The last functions convert between that space and the screen.
 */
#include "engine/ui/recttransform.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace eng::ui {

RectTransform& rectOf(eng::Object& o) {
    if (auto* r = o.get<RectTransform>()) return *r;
    return *o.add<RectTransform>();
}

void RectTransform::sync() const {
    // A write to the Transform from outside moves the element: read it back.
    glm::vec2 lp(transform().localPosition());
    // written_ is the position last put there, so a difference means someone else moved the
    // element. With the anchor reference at (100, 50), a local position of (130, 50) becomes an
    // anchored position of (30, 0). Before the first apply there is nothing to compare with, and
    // the Transform's value is ignored.
    if (wrote_ && lp != written_) {
        anchored_ = lp - anchorRef();
        written_ = lp;
    }
}

void RectTransform::syncIn(const glm::vec4& pr) const {
    glm::vec2 lp(transform().localPosition());
    if (wrote_ && lp != written_) {
        anchored_ = lp - anchorRefIn(pr);
        written_ = lp;
    }
}

glm::vec2 RectTransform::anchoredPosition() const {
    sync();
    return anchored_;
}

glm::vec4 RectTransform::parentRect() const {
    Object* p = object().parent();
    // Without a parent rectangle the size is just sizeDelta and the anchor reference is the
    // origin. Otherwise each call climbs to the topmost rectangle in the chain.
    if (!p) return glm::vec4(0.0f);
    auto* r = p->get<RectTransform>();
    return r ? r->rect() : glm::vec4(0.0f);
}

glm::vec2 RectTransform::anchorRef() const { return anchorRefIn(parentRect()); }

glm::vec2 RectTransform::anchorRefIn(const glm::vec4& pr) const {
    // The pivot picks the point between the anchors. In a parent (-100, -50, 200, 100), anchors 0
    // to 1 with pivot 0.5 give (0, 0); both anchors at 1 give the upper right corner, (100, 50).
    glm::vec2 a = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    return glm::vec2(pr.x, pr.y) + glm::vec2(pr.z, pr.w) * a;
}

glm::vec2 RectTransform::size() const { return sizeIn(parentRect()); }

glm::vec2 RectTransform::sizeIn(const glm::vec4& pr) const {
    // With a parent 200 wide, anchors from 0.25 to 0.75 and a delta of 10, the width is 110. Equal
    // anchors leave the delta alone.
    return glm::vec2(pr.z, pr.w) * (anchorMax_ - anchorMin_) + sizeDelta_;
}

glm::vec4 RectTransform::rect() const { return rectIn(parentRect()); }

glm::vec4 RectTransform::rectIn(const glm::vec4& pr) const {
    glm::vec2 s = sizeIn(pr);
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

namespace {
// Counts changes of anchors, pivot or size delta over all elements. Moving an element by its
// anchored position does not raise it.
std::uint64_t rectChanges = 0;
}

std::uint64_t RectTransform::changes() { return rectChanges; }

void RectTransform::apply(bool sizeChanged) { applyIn(parentRect(), sizeChanged); }

// The parent's rectangle is handed down: each element's is measured once, not again from the root for
// every descendant.
void RectTransform::applyIn(const glm::vec4& pr, bool sizeChanged) {
    // Must precede the write below, which would otherwise overwrite a position set from outside.
    syncIn(pr);
    glm::vec4 an(anchorMin_, anchorMax_), sh(pivot_, sizeDelta_);
    if (an != appliedAnchors_ || sh != appliedShape_) {
        appliedAnchors_ = an;
        appliedShape_ = sh;
        ++rectChanges;
    }
    glm::vec3 lp = transform().localPosition();
    glm::vec2 p = anchorRefIn(pr) + anchored_;
    // An unchanged position is not written again. written_ records the value so that sync does not
    // mistake this write for an outside one, and z stays as it was.
    if (glm::vec2(lp) != p || !wrote_) {
        written_ = p;
        wrote_ = true;
        transform().setLocalPosition(glm::vec3(p, lp.z));
    }
    // Children are placed relative to this rectangle, so a pure move leaves their local positions
    // valid and the walk stops here.
    if (!sizeChanged) return;
    const glm::vec4 mine = rectIn(pr);
    // Children being destroyed are gone at the end of the frame: their layout no longer matters.
    for (Object* c : object().children())
        if (!c->destroying())
            if (auto* r = c->get<RectTransform>()) r->applyIn(mine, true);
}

void RectTransform::setAnchorMin(glm::vec2 v) {
    // sync has to come before the anchors change: it converts an outside position using the anchor
    // reference that was valid when that position was written. The same holds for the pivot.
    sync();
    anchorMin_ = v;
    apply();
}
void RectTransform::setAnchorMax(glm::vec2 v) {
    sync();
    anchorMax_ = v;
    apply();
}
void RectTransform::setAnchors(glm::vec2 mn, glm::vec2 mx) {
    sync();
    anchorMin_ = mn;
    anchorMax_ = mx;
    apply();
}
void RectTransform::setPivot(glm::vec2 v) {
    sync();
    pivot_ = v;
    apply();
}
void RectTransform::setAnchoredPosition(glm::vec2 v) {
    sync();
    anchored_ = v;
    apply(false);
}
void RectTransform::setSizeDelta(glm::vec2 v) {
    sync();
    // An equal size skips the walk over all descendants.
    if (v == sizeDelta_) return;
    sizeDelta_ = v;
    apply();
}

glm::vec2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
glm::vec2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta_ * (glm::vec2(1.0f) - pivot_); }

void RectTransform::setOffsetMin(glm::vec2 v) {
    // The opposite offset is read before sizeDelta_ changes, so that edge stays put. With the
    // upper offset at 50, pivot 0.5 and v = 10, the delta becomes 40 and the anchored position 30,
    // and 30 + 20 is still 50.
    glm::vec2 mx = offsetMax();
    sizeDelta_ = mx - v;
    anchored_ = v + sizeDelta_ * pivot_;
    apply();
}
void RectTransform::setOffsetMax(glm::vec2 v) {
    glm::vec2 mn = offsetMin();
    sizeDelta_ = v - mn;
    anchored_ = mn + sizeDelta_ * pivot_;
    apply();
}

void RectTransform::setSize(int axis, float s) {
    glm::vec4 pr = parentRect();
    glm::vec2 d = sizeDelta_;
    // The part of the size that comes from the anchors is taken off: a width of 150 in a parent
    // 200 wide with anchors 0 to 1 needs a delta of -50. The other axis keeps its delta.
    float span = axis == 0 ? pr.z * (anchorMax_.x - anchorMin_.x) : pr.w * (anchorMax_.y - anchorMin_.y);
    (axis == 0 ? d.x : d.y) = s - span;
    setSizeDelta(d);
}
void RectTransform::setSize(glm::vec2 s) {
    glm::vec4 pr = parentRect();
    setSizeDelta(s - glm::vec2(pr.z, pr.w) * (anchorMax_ - anchorMin_));
}

std::array<glm::vec3, 4> RectTransform::worldCorners() const {
    glm::vec4 r = rect();
    glm::mat4 m = transform().localToWorldMatrix();
    auto at = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0, 1)); };
    return {at(r.x, r.y), at(r.x, r.y + r.w), at(r.x + r.z, r.y + r.w), at(r.x + r.z, r.y)};
}

glm::vec4 RectTransform::screenRect() const {
    auto c = worldCorners();
    // A turned element gives the upright box around its corners, which is larger than the element
    // itself.
    glm::vec2 mn(c[0]), mx(c[0]);
    for (auto& p : c) {
        mn = glm::min(mn, glm::vec2(p));
        mx = glm::max(mx, glm::vec2(p));
    }
    return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

bool RectTransform::screenToLocal(glm::vec2 s, glm::vec2& local) const {
    // The element's plane seen straight along the view axis (screen-space canvases).
    glm::mat4 inv = transform().worldToLocalMatrix();
    // Two points on the line of sight are taken into local space, and the line through them is cut
    // with the plane z = 0. If they lie at z -5 and -4, t is 5.
    glm::vec4 p0 = inv * glm::vec4(s, 0, 1), p1 = inv * glm::vec4(s, 1, 1);
    glm::vec3 d = glm::vec3(p1) - glm::vec3(p0);
    if (std::abs(d.z) < 1e-9f) {
        // The line runs along the plane: it misses unless it lies within it. On a miss, local is
        // left untouched.
        if (std::abs(p0.z) > 1e-4f) return false;
        local = glm::vec2(p0);
        return true;
    }
    float t = -p0.z / d.z;
    local = glm::vec2(glm::vec3(p0) + d * t);
    return true;
}

glm::vec2 RectTransform::localToScreen(glm::vec2 l) const {
    return glm::vec2(transform().localToWorldMatrix() * glm::vec4(l, 0, 1));
}

bool RectTransform::containsScreenPoint(glm::vec2 s) const {
    glm::vec2 l;
    if (!screenToLocal(s, l)) return false;
    glm::vec4 r = rect();
    // The far edges are excluded, so a point on the border of two touching elements hits one of
    // them, and an element of zero size contains nothing.
    return l.x >= r.x && l.y >= r.y && l.x < r.x + r.z && l.y < r.y + r.w;
}

}  // namespace eng::ui
