#pragma once
// subbasicsphere: the basic sphere part; its colour (bytes, all zero = not set) is the default colour of a
// cable drawn from it.
#include "engine/core/component.h"
#include "engine/core/values.h"

class subbasicsphere : public eng::Component {
public:
    eng::Color32 shapecolor{0, 0, 0, 0};
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};
