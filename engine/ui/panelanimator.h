#pragma once
// PanelAnimator: a small state machine of keyframed clips over a panel (anchored position, uniform scale,
// canvas-group alpha). Transitions fire on a bool parameter or at the end of the current clip; reset()
// returns to the entry state with every bool false. Runs on unscaled time while enabled.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace eng::ui {

class PanelAnimator final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    struct Key {
        float time = 0;
        glm::vec2 anchoredPosition{0.0f};
        float scale = 1;
        float alpha = 1;
    };
    struct Clip {
        std::string name;
        std::vector<Key> keys;  // by time
        bool loop = false;
        bool position = true, scale = true, alpha = false;  // which values the clip drives
    };
    struct Transition {
        int from = 0, to = 0;
        std::string parameter;  // empty: at the end of the clip
        bool value = true;
    };
    std::vector<Clip> states;
    std::vector<Transition> transitions;
    int entryState = 0;

    void setBool(const std::string& name, bool v);
    bool getBool(const std::string& name) const;
    void reset();
    int currentState() const { return state_; }
    float stateTime() const { return time_; }
    // Applies the current clip at the current time (update does it each frame).
    void sample();
    void update() override;
    bool wantsFixedUpdate() const override { return false; }

private:
    std::vector<std::pair<std::string, bool>> bools_;
    int state_ = 0;
    float time_ = 0;
};

}  // namespace eng::ui
