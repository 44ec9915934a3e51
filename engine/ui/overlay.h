#pragma once
// The immediate-mode overlay: components that opt in (OverlayGui) draw labels and boxes each frame in one
// pass over every canvas, in creation order. Rectangles are in pixels from the top left of the screen.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/values.h"
#include "engine/text/layout.h"

namespace eng {
class Texture2D;
}

namespace eng::ui {

struct DrawList;

// A copyable value.
struct GuiStyle {
    int fontSize = 12;  // pixels
    text::Align alignment = text::Align::UpperLeft;
    Color textColor{0, 0, 0, 1};
    std::shared_ptr<Texture2D> background;  // stretched over the rectangle; none: no background
    glm::vec4 padding{0.0f};                // left, right, top, bottom
    bool wordWrap = false;
};

class Gui {
public:
    Gui(DrawList& list, glm::ivec2 screen) : list_(list), screen_(screen) {}
    // Multiplies what follows (white by default).
    Color contentColor{1, 1, 1, 1};
    void label(glm::vec4 rect, const std::string& text, const GuiStyle& style);
    void box(glm::vec4 rect, const std::string& text, const GuiStyle& style);
    glm::ivec2 screenSize() const { return screen_; }
    // The default skin's styles.
    static GuiStyle defaultLabel();
    static GuiStyle defaultBox();

private:
    DrawList& list_;
    glm::ivec2 screen_;
};

// Opt in by deriving and overriding onGui.
class OverlayGui : public eng::Component {
public:
    virtual void onGui(Gui& gui) = 0;
    // Starts the interface service, whose pass calls onGui.
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    bool wantsFixedUpdate() const override { return false; }
};

// Runs the pass (the interface service calls it after the canvases).
void runOverlay(eng::World& w, DrawList& list, glm::ivec2 screen);
// The same pass over components already found (in creation order).
void runOverlay(const std::vector<OverlayGui*>& guis, DrawList& list, glm::ivec2 screen);

}  // namespace eng::ui
