/*
 * Builds the library panel once and then, every frame, copies the state of Libraries into it. Data
 * flows one way per path: clicks on the drop-down, the buttons and the message box change
 * Libraries, and the next update shows the result. Buttons are pooled by position, and their
 * listeners capture that position rather than an item, so the same button serves different items
 * as the library or filter changes.
 */
#include "engine/kit/libraryview.h"

#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"
#include "engine/ui/events.h"
#include "engine/widgets/messagebox.h"

namespace eng::kit {

namespace {
constexpr float kButton = 96, kGap = 6, kLabel = 18;
}

// To be called once before the view does anything; update returns early until the drop-down
// exists.
void LibraryView::build(EditKit& kit, glm::vec2 size) {
    kit_ = &kit;
    Object* root = &object();
    ui::makePanel(root, "Background", size);
    // The width leaves 48 units of the row for the margins and the 28 wide new-library button.
    dropdown_ = ui::makeDropdown(root, "Libraries", {size.x - 48, 28}, {});
    auto& dr = ui::rectOf(dropdown_->object());
    dr.setAnchors({0, 1}, {0, 1});
    dr.setPivot({0, 1});
    dr.setAnchoredPosition({6, -6});
    dropdown_->onValueChanged.addListener([this](int option) { kit_->libraries().chooseOption(option); });
    ui::Button* add = ui::makeButton(root, "New library", "+", {28, 28});
    newLibrary_ = &add->object();
    auto& ar = ui::rectOf(add->object());
    ar.setAnchoredPosition({size.x / 2 - 20, size.y / 2 - 20});
    add->onClick.addListener([this] {
        widgets::MessageBox::show(world(), "", "", {{"OK", [this](const std::vector<std::string>& f) {
                                                        std::string name = f.empty() ? "" : f[0];
                                                        // Invoked even for an empty name, so a handler can
                                                        // supply one as well as alter or clear it. A library
                                                        // made here becomes active at once.
                                                        newLibraryNamed.invoke(name);
                                                        if (!name.empty()) kit_->libraries().setActive(kit_->libraries().create(name));
                                                    }},
                                                   {"Cancel", nullptr}},
                                  {{"", ""}});
    });
    ui::ScrollRect* scroll = ui::makeScrollView(root, "Items", {size.x - 12, size.y - 76});
    ui::rectOf(scroll->object()).setAnchoredPosition({0, -10});
    content_ = &scroll->content->object();
    hovered_ = ui::makeText(root, "Hovered", "", {size.x - 12, 22});
    hovered_->rectTransform().setAnchoredPosition({0, -size.y / 2 + 14});
}

void LibraryView::showNewLibraryButton(bool on) {
    if (newLibrary_) newLibrary_->setActive(on);
}

// Grows the pool until position k exists and returns that button. Buttons are never removed from
// the pool, so a position keeps its object and listeners.
Object* LibraryView::button(int k) {
    while (int(pool_.size()) <= k) {
        int index = int(pool_.size());
        ui::Button* b = ui::makeButton(content_, "Item", "", {kButton, kButton + kLabel});
        Object* o = &b->object();
        // The picture above, the label below (the builder's label is the first text inside the button).
        if (Object* label = o->findChild("Text")) ui::stretch(*label->get<ui::RectTransform>(), {2, 2, 2, kButton});
        Object* pic = ui::makeElement(o, "Preview", {kButton - 8, kButton - 8});
        // Half the label's height upwards centres the picture in the square above the label.
        pic->get<ui::RectTransform>()->setAnchoredPosition({0, kLabel / 2});
        // Leaves pointer hits to the button beneath the picture.
        pic->add<ui::RawImage>()->raycastTarget = false;
        b->onClick.addListener([this, index] { kit_->libraries().spawnButton(index); });
        auto* trigger = o->add<ui::EventTrigger>();
        trigger->add(ui::EventKind::PointerEnter).addListener([this, index](ui::PointerEventData&) { hoveredButton_ = index; });
        trigger->add(ui::EventKind::PointerExit).addListener([this, index](ui::PointerEventData&) {
            // Entering a neighbour may be reported before leaving this button; the test keeps the
            // newer hover from being wiped.
            if (hoveredButton_ == index) hoveredButton_ = -1;
        });
        int perRow = 3;
        o->get<ui::RectTransform>()->setAnchors({0, 1}, {0, 1});
        o->get<ui::RectTransform>()->setPivot({0, 1});
        // Fills rows of three from the top left. Index 4 is column 1, row 1: x = 6 + 102 = 108, y
        // = -6 - 120 = -126. A full row ends at 306, inside the 308 wide scroll view of the
        // default size.
        o->get<ui::RectTransform>()->setAnchoredPosition(
            {kGap + float(index % perRow) * (kButton + kGap), -kGap - float(index / perRow) * (kButton + kLabel + kGap)});
        pool_.push_back(o);
    }
    return pool_[std::size_t(k)];
}

void LibraryView::update() {
    if (!kit_ || !dropdown_) return;
    Libraries& libs = kit_->libraries();
    std::vector<std::string> opts = libs.options();
    int option = libs.libraryToOption(libs.active());
    // The list is rebuilt only when its texts change; otherwise just the selected value follows
    // the active library. Both use the silent setter, since a notification would call chooseOption
    // and could change the active library. When the active library is hidden, a rebuilt list shows
    // option 0 although nothing was chosen.
    if (opts != shownOptions_) {
        dropdown_->clearOptions();
        dropdown_->addOptions(opts);
        shownOptions_ = opts;
        dropdown_->setValueWithoutNotify(option < 0 ? 0 : option);
    } else if (option >= 0 && dropdown_->value() != option) {
        dropdown_->setValueWithoutNotify(option);
    }
    Library* lib = libs.at(libs.active());
    std::vector<int> shown;
    if (lib) {
        std::vector<int> all;
        for (int i = 0; i < int(lib->items.size()); ++i) all.push_back(i);
        shown = libs.itemsOf.invokeOr(all, libs.active());
    }
    // The same buttons now stand for other items, so the old hover is dropped until the pointer
    // enters one again.
    if (libs.active() != shownLibrary_) {
        hoveredButton_ = -1;
        shownLibrary_ = libs.active();
    }
    // Runs over the longer of pool and shown items: with 9 pooled buttons and 4 items, buttons 4
    // to 8 are switched off. Positions for which the itemsOf hook gave an index outside the
    // library are switched off too.
    for (int k = 0; k < int(std::max(pool_.size(), shown.size())); ++k) {
        bool used = k < int(shown.size()) && lib && shown[std::size_t(k)] >= 0 && shown[std::size_t(k)] < int(lib->items.size());
        if (!used) {
            if (k < int(pool_.size())) pool_[std::size_t(k)]->setActive(false);
            continue;
        }
        Object* b = button(k);
        b->setActive(true);
        int item = shown[std::size_t(k)];
        auto preview = libs.preview(libs.active(), item);  // a thumbnail is rendered the first time it shows
        LibraryItem& it = lib->items[std::size_t(item)];
        if (Object* pic = b->findChild("Preview"))
            if (auto* img = pic->get<ui::RawImage>()) img->texture = preview;
        if (Object* label = b->findChild("Text"))
            if (auto* t = label->get<ui::Text>()) t->setText(labelText.invokeOr(it.name, it));
        buttonUpdate.invoke(*b, it);
    }
    std::string hoverText;
    // The hover is a position, translated through this frame's shown list; if the list has shrunk
    // below it, the label goes empty.
    if (lib && hoveredButton_ >= 0 && hoveredButton_ < int(shown.size())) {
        LibraryItem& it = lib->items[std::size_t(shown[std::size_t(hoveredButton_)])];
        hoverText = hoveredText.invokeOr(it.name, it);
    }
    if (hovered_) hovered_->setText(hoverText);
}

}  // namespace eng::kit
