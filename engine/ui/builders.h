#pragma once
// Default-look builders: the child structure screens address by name (a button's label "Text"; a
// drop-down's "Dropdown List"/"Viewport"/"Content"; a scroll view's "Viewport"/"Content"), one neutral skin.
// Each element is anchored at its parent's centre with the given size; move it with its RectTransform.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/layout.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/scrollrect.h"
#include "engine/ui/selectable.h"

namespace eng::ui {

namespace skin {
inline const Color panel{0.94f, 0.94f, 0.95f, 1};
inline const Color control{1, 1, 1, 1};
inline const Color border{0.62f, 0.64f, 0.68f, 1};
inline const Color accent{0.16f, 0.47f, 0.86f, 1};
inline const Color text{0.12f, 0.12f, 0.14f, 1};
inline const Color placeholder{0.5f, 0.5f, 0.52f, 1};
inline const Color track{0.8f, 0.82f, 0.85f, 1};
inline const int fontSize = 14;
}  // namespace skin

// An overlay canvas scaled with the screen (reference 1024 x 1024, match width), with the event system.
Canvas& makeScreenCanvas(World& w, const std::string& name);

// An empty element (RectTransform only).
eng::Object* makeElement(eng::Object* parent, const std::string& name, glm::vec2 size);
// Stretches an element over its parent with insets (left, bottom, right, top).
void stretch(RectTransform& r, glm::vec4 insets = glm::vec4(0.0f));
Image* makePanel(eng::Object* parent, const std::string& name, glm::vec2 size, Color c = skin::panel);
Text* makeText(eng::Object* parent, const std::string& name, const std::string& text, glm::vec2 size,
               int fontSize = skin::fontSize, text::Align align = text::Align::MiddleLeft);
Button* makeButton(eng::Object* parent, const std::string& name, const std::string& label, glm::vec2 size);
Toggle* makeToggle(eng::Object* parent, const std::string& name, const std::string& label, glm::vec2 size);
Slider* makeSlider(eng::Object* parent, const std::string& name, glm::vec2 size);
Scrollbar* makeScrollbar(eng::Object* parent, const std::string& name, glm::vec2 size,
                         Direction d = Direction::BottomToTop);
InputField* makeInputField(eng::Object* parent, const std::string& name, glm::vec2 size,
                           const std::string& placeholder = "", bool multiLine = false);
Dropdown* makeDropdown(eng::Object* parent, const std::string& name, glm::vec2 size,
                       const std::vector<std::string>& options);
// The default row of a drop-down list under its "Content" (index -1: the inactive template).
eng::Object* makeDropdownItem(Dropdown& d, eng::Object& content, int index);
// A scroll view: "Viewport" (masked) -> "Content" (top-anchored, full width), and "Scrollbar Vertical".
ScrollRect* makeScrollView(eng::Object* parent, const std::string& name, glm::vec2 size);

}  // namespace eng::ui
