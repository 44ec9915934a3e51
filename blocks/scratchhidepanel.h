#pragma once
// scratchhidepanel: keeps a panel of the block editor hidden during the first second after the editor
// was last opened (vantormain::openscratchtime), however often it is reopened in between.
#include "engine/core/component.h"
#include "engine/core/handle.h"

class scratchhidepanel : public eng::Component {
public:
    static constexpr int SHOWDELAYMS = 1000;  // distinct from the editor's other one-second delays
    eng::Ref<eng::Object> panel;  // the panel it shows and hides (authored)
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
};
