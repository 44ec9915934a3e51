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
    float s = vertical ? size.x - 10 : size.y - 10;
    c->cellSize = {s, s};
    return *c;
}

eng::Object* Carousel::addCell(int position, const std::string& label, eng::Object* item, int listIndex, int kind) {
    if (position < 0 || position > int(cells_.size())) return nullptr;
    auto* b = makeButton(strip_, "Cell", label, cellSize);
    auto* cell = b->object().add<CarouselCell>();
    cell->label = label;
    cell->item = item;
    cell->listIndex = listIndex;
    cell->kind = kind;
    Object* o = &b->object();
    b->onClick.addListener([this, o] {
        auto it = std::find(cells_.begin(), cells_.end(), o);
        if (it == cells_.end()) return;
        selectedIndex = int(it - cells_.begin());
        onCellPressed.invoke(selectedIndex);
    });
    cells_.insert(cells_.begin() + position, o);
    layout();
    return o;
}

void Carousel::removeCell(int position) {
    if (position < 0 || position >= int(cells_.size())) return;
    cells_[std::size_t(position)]->setActive(false);  // gone from view now, destroyed at the frame's end
    cells_[std::size_t(position)]->destroy();
    cells_.erase(cells_.begin() + position);
    if (selectedIndex >= int(cells_.size())) selectedIndex = int(cells_.size()) - 1;
    layout();
}

std::vector<CarouselCell*> Carousel::cells() const {
    std::vector<CarouselCell*> out;
    for (auto* o : cells_) out.push_back(o->get<CarouselCell>());
    return out;
}

int Carousel::centreCellIndex() const {
    if (cells_.empty()) return -1;
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    int i = int(std::lround(offset_ / step));
    return std::clamp(i, 0, int(cells_.size()) - 1);
}

void Carousel::centreOn(int position) {
    if (position < 0 || position >= int(cells_.size())) return;
    offset_ = float(position) * ((vertical ? cellSize.y : cellSize.x) + gap);
    layout();
}

void Carousel::layout() {
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto* c = cells_[i]->get<CarouselCell>();
        c->position = int(i);
        float p = float(i) * step - offset_;
        rectOf(*cells_[i]).setAnchoredPosition(vertical ? glm::vec2(0, -p) : glm::vec2(p, 0));
    }
}

std::uint32_t Carousel::eventMask() const {
    return bit(EventKind::InitializePotentialDrag) | bit(EventKind::BeginDrag) | bit(EventKind::Drag) |
           bit(EventKind::EndDrag) | bit(EventKind::Scroll);
}

void Carousel::onEvent(EventKind k, PointerEventData& d) {
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    float maxOff = std::max(0.0f, float(int(cells_.size()) - 1) * step);
    switch (k) {
        case EventKind::BeginDrag: dragging_ = true; break;
        case EventKind::Drag: {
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
    if (dragging_ || cells_.empty()) return;
    // Snap the nearest cell to the centre.
    float step = (vertical ? cellSize.y : cellSize.x) + gap;
    float target = float(centreCellIndex()) * step;
    if (std::abs(target - offset_) < 0.5f) {
        if (offset_ != target) {
            offset_ = target;
            layout();
        }
        return;
    }
    offset_ += (target - offset_) * 0.3f;
    layout();
}

}  // namespace eng::widgets
