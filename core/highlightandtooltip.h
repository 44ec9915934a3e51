#pragma once
// highlightandtooltip: a toolbar button's hover: its highlight fades in over half a second, then its
// tooltip shows beside the pointer, kept inside the screen. A simulated pointer (a tutorial's) can show
// it too. managevignette shows the device thumbnail in a raw image.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

namespace eng {
class Texture2D;
namespace ui {
class Image;
class Text;
class RawImage;
}  // namespace ui
}  // namespace eng

class highlightandtooltip : public eng::Component {
public:
    std::string tooltip;                    // French key of the tip
    eng::Ref<eng::ui::Image> highlight;
    eng::Ref<eng::ui::Text> tooltiptext;   // the label shared by every button
    bool over = false;
    std::int32_t overtime = 0;
    bool oversinceawhile = false;
    // A simulated pointer: while `simulate` is set real hovers are ignored; a button whose `simulateon` is
    // set shows its tip at `simulationpos` (pixels from the bottom left) as if the pointer were there.
    static inline bool simulate = false, lastsimulate = false;
    bool simulateon = false, lastsimulateon = false;
    static inline eng::vec3 simulationpos{0.0f};

    void start() override;
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

    // The pointer at (px, py) pixels from the bottom left came over the button on a W x H screen.
    void enter(float px, float py, float W, float H);
    void leave();
    void reset();
    // Where the tip goes for a label of w x h.
    static eng::vec2 tipposition(float px, float py, float w, float h, float W, float H);
    // The highlight's alpha t seconds after the pointer came over (64/255 from half a second on).
    static float alphaat(double t);

    // Gives each button (object, French key of its tip) a clear highlight image over it and the hover
    // behaviour, all sharing one tip label on a canvas of its own over every other one. Missing buttons are skipped.
    static void attach(eng::Object& canvas, const std::vector<std::pair<eng::Object*, std::string>>& buttons);
    // The tip's canvas order: above the dialogs and the open drop-down lists.
    static constexpr int tipsortingorder = 31000;
};

class managevignette : public eng::Component {
public:
    eng::Ref<eng::ui::RawImage> RI;
    // Shows the edited device's thumbnail (subbasicbody::vignette) when there is one.
    void start() override { refresh(); }
    void refresh();
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
