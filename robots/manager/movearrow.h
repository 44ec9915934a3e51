#pragma once
// movearrow: a small bobbing animation for a tutorial's pointing arrow. From where it stood at start, the
// arrow rises 200 units a second and jumps back every second (x and z untouched).
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/transform.h"

class movearrow : public eng::Component {
public:
    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;

private:
    std::int32_t starttick_ = 0;
    eng::vec3 startpos_{0.0f};
};
