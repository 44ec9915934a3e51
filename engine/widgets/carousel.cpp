/*
 * Shows a strip of button cells that scrolls along one axis and settles with a cell in the centre.
 * The strip's children are the list itself: their sibling order gives the positions, and layout()
 * places each one from its index and offset_. Dragging and the wheel change offset_ within the
 * range of the cells, and update() eases it to the nearest cell when no drag is on. A press
 * travels from the cell's button to selectedIndex and then to onCellPressed.
 */
#include "engine/widgets/carousel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/ui/builders.h"

namespace eng::widgets {

using namespace eng::ui;

Carousel& Carousel::make(eng::Object* parent, const std::string& name, glm::vec2 size, bool vertical) {
    auto* bg = makePanel(parent, name, size, skin::track);
    bg->object().add<RectMask2D>();
    auto* c = bg->object().add<Carousel>();
    c->vertical = vertical;
    c->strip_ = makeElement(&bg->object(), "Cells", {0, 0});
    // Square cells that fill the strip's cross axis less 10: a 300 by 100 row gets cells of 90 by
    // 90.
    float s = vertical ? size.x - 10 : size.y - 10;
    c->cellSize = {s, s};
    // bind() needs strip_, so it is called once that is set. Whichever of this call and awake()
    // comes second finds bound_ set and returns.
    c->bind();
    return *c;
}

std::vector<eng::Object*> Carousel::cellObjects() const {
    std::vector<Object*> out;
    if (!strip_) return out;
    for (Object* o : strip_->children())
        if (!o->destroying() && o->get<CarouselCell>()) out.push_back(o);
    return out;
}

void Carousel::awake() {
    if (strip_) bind();
}

void Carousel::bind() {
    // A second pass would add another listener to each button and report one press twice.
    if (bound_ || !strip_) return;
    bound_ = true;
    for (Object* o : cellObjects()) bindCell(o);
    layout();
}

void Carousel::bindCell(Object* o) {
    auto* b = o->get<Button>();
    if (!b) return;
    b->onClick.addListener([this, o] {
        // Looks the index up at the time of the press, since inserting and removing cells shifts
        // positions. A cell that is no longer listed is ignored.
        auto cells = cellObjects();
        auto it = std::find(cells.begin(), cells.end(), o);
        if (it == cells.end()) return;
        selectedIndex = int(it - cells.begin());
        onCellPressed.invoke(selectedIndex);
    });
}

eng::Object* Carousel::addCell(int position, const std::string& label, eng::Object* item, int listIndex, int kind) {
    // Has to come before the new cell exists: a later first bind() would hook that cell a second
    // time.
    bind();
    auto cells = cellObjects();
    if (!strip_ || position < 0 || position > int(cells.size())) return nullptr;
    auto* b = makeButton(strip_, "Cell", label, cellSize);
    auto* cell = b->object().add<CarouselCell>();
    cell->label = label;
    cell->item = item;
    cell->listIndex = listIndex;
    cell->kind = kind;
    Object* o = &b->object();
    // Takes the sibling index of the cell now at that position, to go in before it. At position ==
    // count the new cell stays last.
    if (position < int(cells.size())) o->setSiblingIndex(cells[std::size_t(position)]->siblingIndex());
    bindCell(o);
    layout();
    return o;
}

void Carousel::removeCell(int position) {
    auto cells = cellObjects();
    if (position < 0 || position >= int(cells.size())) return;
    Object* o = cells[std::size_t(position)];
    o->setActive(false);  // gone from view now, destroyed at the frame's end
    o->destroy();
    int n = int(cells.size()) - 1;
    // Keeps the selection within the remaining cells: with 3 cells and index 2 selected it becomes
    // 1, and removing the last cell leaves -1.
    if (selectedIndex >= n) selectedIndex = n - 1;
    layout();
}

std::vector<CarouselCell*> Carousel::cells() const {
    std::vector<CarouselCell*> out;
    for (auto* o : cellObjects()) out.push_back(o->get<CarouselCell>());
    return out;
}

int Carousel::centreCellIndex() const {
    std::size_t n = cellObjects().size();
    if (n == 0) return -1;
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    // With a step of 100, an offset of 149 gives cell 1 and 150 gives cell 2.
    int i = int(std::lround(offset_ / step));
    return std::clamp(i, 0, int(n) - 1);
}

void Carousel::centreOn(int position) {
    if (position < 0 || position >= int(cellObjects().size())) return;
    offset_ = float(position) * ((vertical ? cellSize.y : cellSize.x) + gap);
    layout();
}

void Carousel::layout() {
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    auto cells = cellObjects();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* c = cells[i]->get<CarouselCell>();
        c->position = int(i);
        // Distance from the centre along the axis: with a step of 100 and an offset of 100, the
        // first three cells sit at -100, 0 and 100. A column negates it so that later cells go
        // downwards.
        float p = float(i) * step - offset_;
        rectOf(*cells[i]).setAnchoredPosition(vertical ? glm::vec2(0, -p) : glm::vec2(p, 0));
    }
}

std::uint32_t Carousel::eventMask() const {
    return bit(EventKind::InitializePotentialDrag) | bit(EventKind::BeginDrag) | bit(EventKind::Drag) |
           bit(EventKind::EndDrag) | bit(EventKind::Scroll);
}

void Carousel::onEvent(EventKind k, PointerEventData& d) {
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    // The offset that centres the last cell, such as 400 for 5 cells with a step of 100; an empty
    // list gives 0.
    float maxOff = std::max(0.0f, float(int(cellObjects().size()) - 1) * step);
    switch (k) {
        case EventKind::BeginDrag: dragging_ = true; break;
        case EventKind::Drag: {
            // Screen pixels per local unit. Dividing by it keeps the cells under the pointer on a
            // scaled canvas: at a scale of 2, a drag of 20 pixels scrolls by 10.
            float s = rectOf(object()).screenRect().z / std::max(rectOf(object()).size().x, 1e-3f);
            offset_ -= (vertical ? -d.delta.y : d.delta.x) / std::max(s, 1e-3f);
            offset_ = std::clamp(offset_, 0.0f, maxOff);
            layout();
            break;
        }
        case EventKind::EndDrag: dragging_ = false; break;
        case EventKind::Scroll:
            offset_ = std::clamp(offset_ - d.scrollDelta.y, 0.0f, maxOff);
            layout();
            break;
        default: break;
    }
}

void Carousel::update() {
    if (dragging_ || centreCellIndex() < 0) return;
    // Snap the nearest cell to the centre.
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    float target = float(centreCellIndex()) * step;
    // The easing below only ever approaches the target, so the last half pixel is closed in one
    // step; after that no layout is done at rest.
    if (std::abs(target - offset_) < 0.5f) {
        if (offset_ != target) {
            offset_ = target;
            layout();
        }
        return;
    }
    // Covers 30% of the remaining distance per update: 40 becomes 28, then 19.6.
    offset_ += (target - offset_) * 0.3f;
    layout();
}

}  // namespace eng::widgets
