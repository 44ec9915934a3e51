/*
 * Plays keyframed clips on a panel and moves between them by transitions. Each update advances the
 * clock, takes at most one transition, then samples the current clip into the RectTransform, the
 * Transform and, if driven, a CanvasGroup. state_ and time_ are the whole playback position, and
 * the bools change only through setBool and reset.
 */
#include "engine/ui/panelanimator.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

void PanelAnimator::setBool(const std::string& n, bool v) {
    for (auto& b : bools_)
        if (b.first == n) {
            b.second = v;
            return;
        }
    bools_.push_back({n, v});
}

bool PanelAnimator::getBool(const std::string& n) const {
    for (auto& b : bools_)
        if (b.first == n) return b.second;
    // An unknown name reads as false, so a transition waiting for false can fire before its
    // parameter was ever set.
    return false;
}

void PanelAnimator::reset() {
    for (auto& b : bools_) b.second = false;
    // An entry index out of range is brought to the nearest state. With no states it becomes 0,
    // and sample() then returns at once.
    state_ = std::clamp(entryState, 0, std::max(0, int(states.size()) - 1));
    time_ = 0;
    sample();
}

void PanelAnimator::sample() {
    if (state_ < 0 || state_ >= int(states.size())) return;
    const Clip& c = states[std::size_t(state_)];
    if (c.keys.empty()) return;
    float len = c.keys.back().time;
    // A looping clip wraps: length 2 at time 5 samples 1. Other clips hold at their end, and a
    // zero length avoids the division in fmod.
    float t = c.loop && len > 0 ? std::fmod(time_, len) : std::min(time_, len);
    Key k = c.keys.front();
    // Each segment already begun overwrites k, so the latest one wins. With keys at 0, 0.5 and 1,
    // time 0.75 first gives the middle key in full, then a point halfway to the last. Before the
    // first key, the first key holds. Two keys at one time make a jump, as u is then 1.
    for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) {
        const Key& a = c.keys[i];
        const Key& b = c.keys[i + 1];
        if (t < a.time) break;
        float u = b.time > a.time ? std::clamp((t - a.time) / (b.time - a.time), 0.0f, 1.0f) : 1.0f;
        k.anchoredPosition = a.anchoredPosition + (b.anchoredPosition - a.anchoredPosition) * u;
        k.scale = a.scale + (b.scale - a.scale) * u;
        k.alpha = a.alpha + (b.alpha - a.alpha) * u;
    }
    if (c.keys.size() == 1 || t >= len) k = c.keys.back();
    if (c.position) rectOf(object()).setAnchoredPosition(k.anchoredPosition);
    if (c.scale) transform().setLocalScale({k.scale, k.scale, transform().localScale().z});
    if (c.alpha) {
        // The group is added only when a clip drives alpha, so other panels do not gain one.
        auto* g = object().get<CanvasGroup>();
        if (!g) g = object().add<CanvasGroup>();
        g->alpha = k.alpha;
    }
}

void PanelAnimator::update() {
    if (states.empty()) return;
    time_ += float(world().clock().unscaledDeltaTime());
    // At most one transition a frame, in the order given.
    for (auto& tr : transitions) {
        if (tr.from != state_ || tr.to < 0 || tr.to >= int(states.size())) continue;
        const Clip& c = states[std::size_t(state_)];
        // Without a parameter the transition waits for the last key; a looping clip never leaves
        // this way, and a clip without keys leaves at once.
        bool fire = tr.parameter.empty() ? (!c.loop && (c.keys.empty() || time_ >= c.keys.back().time))
                                         : getBool(tr.parameter) == tr.value;
        if (fire) {
            state_ = tr.to;
            // Time past the end is dropped: a clip ending at 0.3 and reached at 0.31 starts the
            // next one at 0, not 0.01.
            time_ = 0;
            break;
        }
    }
    sample();
}

}  // namespace eng::ui
