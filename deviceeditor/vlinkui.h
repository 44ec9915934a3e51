#pragma once
// vlinkui: the cable colour panel. Its button opens the colour picker on the selected cable's colour (or
// the default cable colour); moves recolour the cable live, OK keeps the colour, Cancel puts the saved one
// back. While the panel or the picker is open, scene interaction is off.
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/values.h"

class wire;

class vlinkui : public eng::Component {
public:
    eng::Color32 saveColor{255, 255, 255, 255};  // the colour when the picker opened
    eng::Ref<wire> wires;             // the scene's cables
    eng::Ref<eng::Object> swatch;     // the panel's colour swatch (an image)

    void Enter();  // pointer over the panel
    void Exit();
    void setcolor();  // the panel's colour button
    void OnColorChange(eng::Color32 col);
    void OnColorChanged(eng::Color32 col);
    void OnColorCancel();

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

private:
    void apply(eng::Color c, bool toswatch);
    void close();
};
