#pragma once
// LibraryView: the interface of the kit's libraries, on an element under a canvas. A drop-down of library
// names (option positions mapped to library indices both ways, so hidden libraries never shift the choice),
// a scroll view whose content object is the parent of the preview buttons (pooled: unused ones inactive;
// each with an image of the item's preview and a first text label), a label naming the hovered item, and a
// new-library button that asks for a name in a message box.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/kit/library.h"

namespace eng::ui {
class Dropdown;
class ScrollRect;
class Text;
class Button;
}  // namespace eng::ui

namespace eng::kit {

class EditKit;

class LibraryView final : public Component {
public:
    // Builds the view's elements under this object (an element of a canvas), for the kit's libraries.
    void build(EditKit& kit, glm::vec2 size = {320, 420});

    ui::Dropdown* dropdown() const { return dropdown_; }
    // The object whose children are the active library's preview buttons.
    Object* buttonParent() const { return content_; }
    ui::Text* hoveredLabel() const { return hovered_; }
    Object* newLibraryButton() const { return newLibrary_; }
    void showNewLibraryButton(bool on);
    int hoveredItem() const { return hoveredButton_; }

    // Per frame and per shown button, after the kit set its image and label.
    Hook<void(Object& button, LibraryItem& item)> buttonUpdate;
    Hook<std::string(LibraryItem& item)> labelText;    // a button's label (default: the item's name)
    Hook<std::string(LibraryItem& item)> hoveredText;  // the hovered label (default: the item's name)
    // The name typed for a new library, before the library is made (may change it; empty: none is made).
    Hook<void(std::string& name)> newLibraryNamed;

    void update() override;
    bool wantsFixedUpdate() const override { return false; }

private:
    Object* button(int k);
    EditKit* kit_ = nullptr;
    ui::Dropdown* dropdown_ = nullptr;
    Object* content_ = nullptr;
    ui::Text* hovered_ = nullptr;
    Object* newLibrary_ = nullptr;
    std::vector<Object*> pool_;
    std::vector<std::string> shownOptions_;
    int shownLibrary_ = -1;
    int hoveredButton_ = -1;
};

}  // namespace eng::kit
