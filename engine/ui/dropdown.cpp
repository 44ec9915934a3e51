/*
 * Keeps a chosen option index in step with its caption, and builds a temporary list of rows when
 * the control is clicked or submitted. A row's toggle leads back into set(), which clamps, stores,
 * redraws the caption and then notifies. The open list is held as a handle, so whether it is open
 * is worked out afresh on each query. While it is open, update() watches for presses elsewhere.
 */
#include "engine/ui/dropdown.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/builders.h"

namespace eng::ui {

void Dropdown::set(int v, bool notify) {
    // Clamped to the options (0 with none).
    v = options.empty() ? 0 : std::clamp(v, 0, int(options.size()) - 1);
    // With three options a request for 7 becomes 2; if 2 is already chosen, the caption is redrawn
    // but no event fires.
    if (v == value_) {
        refreshShownValue();
        return;
    }
    // Stored before the event, so a listener that reads value() gets the new choice.
    value_ = v;
    refreshShownValue();
    if (notify) onValueChanged.invoke(v);
}

void Dropdown::clearOptions() {
    options.clear();
    value_ = 0;
    refreshShownValue();
}

void Dropdown::addOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.push_back({t, nullptr});
    refreshShownValue();
}

void Dropdown::refreshShownValue() {
    // The options can be edited directly, so value_ may lie past their end; the caption then goes
    // blank.
    const OptionData* o = value_ >= 0 && value_ < int(options.size()) ? &options[std::size_t(value_)] : nullptr;
    if (captionText) captionText->setText(o ? o->text : "");
    if (captionImage) {
        captionImage->sprite = o ? o->image : nullptr;
        captionImage->setEnabled(o && o->image);
    }
}

eng::Object* Dropdown::list() const {
    Object* o = world().resolveObject(list_);
    return o && !o->destroying() ? o : nullptr;
}

bool Dropdown::isExpanded() const { return list() != nullptr; }

void Dropdown::show() {
    if (isExpanded() || !isInteractable()) return;
    Object* l = makeElement(&object(), "Dropdown List", {0, 0});
    list_ = l->handle();
    shownFrame_ = int(world().clock().frameCount());
    auto* canvas = l->add<Canvas>();
    canvas->overrideSorting = true;
    canvas->sortingOrder = 30000;  // above the screens
    auto& lr = rectOf(*l);
    // Five rows of 24 give 5 * 24 + 2 = 122; ten give 242, cut to 200, and the same comparison
    // brings in the scrollbar below. The extra 2 matches the viewport's inset of 1 at top and
    // bottom.
    float h = std::min(maxListHeight, itemHeight * float(options.size()) + 2);
    lr.setAnchors({0, 0}, {1, 0});
    lr.setPivot({0.5f, 1});
    lr.setSizeDelta({0, h});
    lr.setAnchoredPosition({0, -2});
    auto* bg = l->add<Image>();
    bg->color = skin::border;
    Object* vp = makeElement(l, "Viewport", {0, 0});
    stretch(rectOf(*vp), {1, 1, 1, 1});
    vp->add<RectMask2D>();
    vp->add<Image>()->color = skin::control;
    Object* content = makeElement(vp, "Content", {0, itemHeight * float(options.size())});
    auto& cr = rectOf(*content);
    cr.setAnchors({0, 1}, {1, 1});
    cr.setPivot({0.5f, 1});
    cr.setSizeDelta({0, itemHeight * float(options.size())});
    cr.setAnchoredPosition({0, 0});
    auto* sr = l->add<ScrollRect>();
    sr->content = &cr;
    sr->viewport = &rectOf(*vp);
    sr->horizontal = false;
    if (itemHeight * float(options.size()) + 2 > h) {
        auto* sb = makeScrollbar(l, "Scrollbar", {12, 0}, Direction::BottomToTop);
        auto& sbr = *sb->object().get<RectTransform>();
        sbr.setAnchors({1, 0}, {1, 1});
        sbr.setPivot({1, 0.5f});
        sbr.setSizeDelta({12, -2});
        sbr.setAnchoredPosition({-1, 0});
        sr->verticalScrollbar = sb;
        rectOf(*vp).setOffsetMax({-13, -1});
    }
    // A clone of an authored drop-down has no builder function: the default rows.
    auto build = makeItem ? makeItem : makeDropdownItem;
    if (Object* templ = build(*this, *content, -1)) templ->setActive(false);
    for (int k = 0; k < int(options.size()); ++k) {
        Object* row = build(*this, *content, k);
        if (!row) continue;
        if (auto* t = row->get<Toggle>()) {
            // Done silently and before the listener is added, so marking the current row is not
            // taken as a choice.
            t->setIsOnWithoutNotify(k == value_);
            // The toggle's new state is ignored: pressing the current row switches it off, yet
            // still closes the list, and set() fires no event for it.
            t->onValueChanged.addListener([this, k](bool) {
                // The pressed row is already the selected object.
                setValue(k);
                hide();
            });
        }
    }
}

void Dropdown::hide() {
    if (Object* l = list()) l->destroy();
    list_ = {};
}

void Dropdown::pointerClick(PointerEventData&) {
    if (isExpanded())
        hide();
    else
        show();
}

void Dropdown::submit() {
    PointerEventData d;
    pointerClick(d);
}

void Dropdown::update() {
    Selectable::update();
    Object* l = list();
    if (!l) return;
    // A press outside the list (and outside the drop-down itself) closes it; the press went on to its target.
    auto& in = world().service<Input>();
    bool press = in.getMouseButtonDown(0) || in.getMouseButtonDown(1);
    for (int i = 0; i < in.touchCount(); ++i) press = press || in.getTouch(i).phase == TouchPhase::Began;
    if (!press || int(world().clock().frameCount()) == shownFrame_) return;
    glm::vec2 p = in.mousePosition();
    if (in.touchCount() > 0) p = in.getTouch(0).position;
    // Presses on the drop-down itself are left to pointerClick(); closing here would let the click
    // that follows open the list again.
    if (rectOf(*l).containsScreenPoint(p) || rectOf(object()).containsScreenPoint(p)) return;
    hide();
}

}  // namespace eng::ui
