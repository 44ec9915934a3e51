#pragma once
// subcustom: a downloaded custom part. The main scene reads its load phase (3 = built) before it reports
// a scene load finished.
#include <cstdint>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/values.h"

class subcustom : public eng::Component {
public:
    std::int32_t loadphase = 0;
    std::optional<eng::Bytes> deferedloadbuff;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};
