#pragma once
// Highlight: marks an object (hover, attention) by drawing its meshes again tinted toward the highlight
// colour (35 %, or pulsing between 15 % and 50 % at 2 Hz when bouncing), with an optional outline about
// three pixels around its silhouette. It is neither copied by World::instantiate nor written by any stream:
// the class is deliberately left out of the reflection registry.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/values.h"

namespace eng {
class Material;
}

namespace eng::kit {

class Highlight final : public Component {
public:
    bool on = false;
    bool outline = true;
    bool bouncing = false;
    Color color{0, 1, 1, 1};  // cyan, the hover colour

    // The tint's strength this frame (0 when off).
    float tint() const;

    void lateUpdate() override;
    bool copiedByInstantiate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

private:
    std::shared_ptr<Material> tint_, rim_;
};

}  // namespace eng::kit
