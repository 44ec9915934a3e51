#pragma once
// uiprop: one inspector row: its label and controls in order (the inspector uses input 0 for text and
// numbers, inputs 0-2 for vectors and rotations, toggle 0, drop-down 0, image 0), the colour picking of a
// colour row and the buttons that start the parts' loaders. subprop marks each control with its row and
// the vector component it edits; inspectorgroup is a group header (title and open/close arrow).
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/values.h"

namespace eng::ui {
class Text;
class InputField;
class Toggle;
class Image;
class Dropdown;
class Button;
}  // namespace eng::ui

class uiprop : public eng::Component {
public:
    eng::ui::Text* title = nullptr;
    std::vector<eng::ui::InputField*> IFs;
    std::vector<eng::ui::Toggle*> TGs;
    std::vector<eng::ui::Image*> IMs;
    std::vector<eng::ui::Dropdown*> DDs;
    eng::Color32 col{255, 255, 255, 255};        // colour being picked
    eng::Color32 saveColor{255, 255, 255, 255};  // colour before the picker opened
    // The button object of the last thumbnail-button press (its parent holds the row's picture).
    static inline eng::Ref<eng::Object> activeo;

    // Swatch button of a colour row: opens the picker on the swatch's colour.
    void getcolor();
    void OnColorChange(eng::Color32 c);
    void OnColorChanged(eng::Color32 c);
    void OnColorCancel();
    // Loaders: geometry, thumbnail (from the pressed button), block interface, schematic.
    void onbutton();
    void onbutton2(eng::Object* pressed);
    void onbutton3();
    void onbutton4();

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class subprop : public eng::Component {
public:
    std::int32_t propnum = 0;  // row index, set by the inspector
    std::int32_t id = 0;       // vector component: 0 x, 1 y, 2 z
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class inspectorgroup : public eng::Component {
public:
    eng::ui::Button* openclose = nullptr;
    eng::ui::Text* title = nullptr;
    bool opened = false;
    void open();
    void close();
    void toggle();
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    void onEnable() override;
    const eng::reflect::Type* reflectType() const override;

private:
    bool wasactive = false;
};
