#pragma once
// Animation: a looping motion switched on and off as a whole, such as a locomotive's wheels and rods.
// While playing, each target turns about its local `axis` at `degreesPerSecond`; stopping leaves the
// targets where they are.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

namespace eng {

class Animation final : public Component {
public:
    std::vector<Ref<Object>> targets;  // empty: the object itself
    vec3 axis{1, 0, 0};
    float degreesPerSecond = 360;
    bool playOnStart = false;

    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    bool playing_ = false;
};

}  // namespace eng
