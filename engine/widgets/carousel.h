#pragma once
// Carousel: a platform list of cells in a row (or column) that the user drags; released, it snaps the
// nearest cell to the centre. Cells carry a CarouselCell with the values given at addCell().
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/events.h"

namespace eng::widgets {

class CarouselCell : public eng::Component {
public:
    int position = 0;
    std::string label;
    eng::Object* item = nullptr;
    int listIndex = 0;
    int kind = 0;
    const reflect::Type* reflectType() const override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

class Carousel : public eng::ui::UiBehaviour {
public:
    static Carousel& make(eng::Object* parent, const std::string& name, glm::vec2 size, bool vertical = false);
    bool vertical = false;
    float gap = 10;          // pixels between cells
    glm::vec2 cellSize{90, 90};
    int selectedIndex = -1;
    eng::ui::UiEvent<int> onCellPressed;  // position of the pressed cell

    // Inserts a cell at a position (0..count; out of range does nothing); its object.
    eng::Object* addCell(int position, const std::string& label, eng::Object* item, int listIndex, int kind);
    void removeCell(int position);
    std::vector<CarouselCell*> cells() const;
    int centreCellIndex() const;  // -1 when empty
    // Scrolls so that the cell at a position is the centre one (out of range does nothing).
    void centreOn(int position);
    float offset() const { return offset_; }

    std::uint32_t eventMask() const override;
    void onEvent(eng::ui::EventKind k, eng::ui::PointerEventData& d) override;
    void awake() override;
    void update() override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    // The cells are the strip's children, so a copy of the tree lists its own.
    std::vector<eng::Object*> cellObjects() const;
    // Hooks the cells' buttons to this carousel (once; a copy hooks its own when it wakes).
    void bind();
    void bindCell(eng::Object* cell);
    void layout();
    eng::Object* strip_ = nullptr;
    float offset_ = 0;  // scroll along the axis, pixels
    bool dragging_ = false;
    bool bound_ = false;
};

}  // namespace eng::widgets
