#pragma once
// TreeView: a tree diagram of series of items. The top series has id "Main"; a child series' id is its
// parent item's index (in decimal) in the flat list of shown items. refresh() rebuilds the layers of item
// objects (background image, name text) from the data; selecting an item raises onItemSelected with its id.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"
#include "engine/ui/events.h"

namespace eng::ui {
class Image;
class Text;
}

namespace eng::widgets {

class TreeView : public eng::ui::UiBehaviour {
public:
    struct Item {
        std::string id, name, status;
        int statusColor = 0;
        bool checked = false, expanded = true;
    };
    struct Series {
        std::string id;
        std::vector<Item> items;
    };
    struct Shown {
        std::string id;
        eng::Object* object = nullptr;
        eng::ui::Image* background = nullptr;
        eng::ui::Text* name = nullptr;
        eng::ui::Text* status = nullptr;  // right-aligned, in the item's status colour
        eng::ui::Image* check = nullptr;  // a box at the left, filled when the item is checked
        int depth = 0;
    };
    // Status colours by index: 0 black, 1 green, 2 orange, 3 red, 4 grey, 5 blue (others black).
    static Color statusColor(int index);
    static TreeView& make(eng::Object* parent, const std::string& name, glm::vec2 size);
    std::vector<Series> series;
    float itemHeight = 24, indent = 18;
    eng::ui::UiEvent<const std::string&> onItemSelected;

    void refresh();
    const std::vector<Shown>& items() const { return shown_; }
    const std::string& currentItem() const { return current_; }
    void selectById(const std::string& id);
    void unselectAll();

    void awake() override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    void add(const std::string& seriesId, int depth);
    eng::Object* content_ = nullptr;
    bool bound_ = false;  // a copy's item rows lost their hooks: it rebuilds them when it wakes
    std::vector<Shown> shown_;
    std::string current_;
};

}  // namespace eng::widgets
