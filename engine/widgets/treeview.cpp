/*
 * Lays the items of a tree out as a flat column of buttons inside a scroll view. refresh()
 * discards the old rows, lets add() walk the series depth first from "Main", then sizes the
 * content and restores the highlight. A row's position in shown_ sets its vertical place and also
 * names the series holding its children, so shown_ must be filled in display order.
 */
#include "engine/widgets/treeview.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/ui/builders.h"

namespace eng::widgets {

using namespace eng::ui;

// awake() builds nothing for a tree made here: content_ is null until add() returns, and bound_ is
// set right after. The caller fills series and then calls refresh().
TreeView& TreeView::make(eng::Object* parent, const std::string& name, glm::vec2 size) {
    auto* sv = makeScrollView(parent, name, size);
    auto* t = sv->object().add<TreeView>();
    t->content_ = &sv->content->object();
    t->bound_ = true;
    return *t;
}

void TreeView::awake() {
    if (bound_ || !content_) return;
    bound_ = true;
    refresh();
}

Color TreeView::statusColor(int i) {
    static const Color colours[] = {{0, 0, 0, 1},       {0, 0.55f, 0, 1}, {1, 0.5f, 0, 1},
                                    {0.85f, 0, 0, 1},   {0.5f, 0.5f, 0.5f, 1}, {0, 0.3f, 0.9f, 1}};
    return i >= 0 && i < 6 ? colours[i] : colours[0];
}

void TreeView::add(const std::string& seriesId, int depth) {
    if (depth > 64) return;  // a cycle in the data
    for (auto& s : series) {
        if (s.id != seriesId) continue;
        for (auto& it : s.items) {
            // Rows are numbered as they are placed: if A has two shown children, A is 0, they are
            // 1 and 2, and the next item of the top series is 3, with its children looked up in
            // series "3".
            int index = int(shown_.size());
            auto* b = makeButton(content_, it.id, it.name, {0, itemHeight - 2});
            auto& r = *b->object().get<RectTransform>();
            r.setAnchors({0, 1}, {1, 1});
            r.setPivot({0.5f, 1});
            // At depth 2 with indent 18 the row is 40 narrower than the content and its centre
            // moves right by 18, so the left edge lies 38 in and the right edge 2 in.
            r.setSizeDelta({-float(depth) * indent - 4, itemHeight - 2});
            r.setAnchoredPosition({float(depth) * indent * 0.5f, -itemHeight * float(index)});
            Shown sh;
            sh.id = it.id;
            sh.object = &b->object();
            sh.background = b->object().findPath("Face")->get<Image>();
            sh.name = b->object().findPath("Text")->get<Text>();
            sh.name->setAlignment(text::Align::MiddleLeft);
            // The check box at the left, the name after it, the status at the right.
            float box = std::max(6.0f, itemHeight - 12);
            auto* frame = makePanel(&b->object(), "Check", {box, box}, skin::border);
            auto& fr = frame->rectTransform();
            fr.setAnchors({0, 0.5f}, {0, 0.5f});
            fr.setPivot({0, 0.5f});
            fr.setAnchoredPosition({4, 0});
            frame->raycastTarget = false;
            auto* mark = makePanel(&frame->object(), "Mark", {box - 4, box - 4}, skin::accent);
            mark->raycastTarget = false;
            mark->setEnabled(it.checked);
            sh.check = mark;
            auto& nr = sh.name->rectTransform();
            nr.setOffsetMin({nr.offsetMin().x + box + 6, nr.offsetMin().y});
            if (!it.status.empty()) {
                auto* st = makeText(&b->object(), "Status", it.status, {120, itemHeight - 2}, skin::fontSize,
                                    text::Align::MiddleRight);
                auto& sr = st->rectTransform();
                sr.setAnchors({1, 0.5f}, {1, 0.5f});
                sr.setPivot({1, 0.5f});
                sr.setAnchoredPosition({-6, 0});
                st->color = statusColor(it.statusColor);
                st->raycastTarget = false;
                sh.status = st;
            }
            sh.depth = depth;
            shown_.push_back(sh);
            // The listener outlives this loop, so it keeps its own copy of the id.
            std::string id = it.id;
            b->onClick.addListener([this, id] {
                selectById(id);
                onItemSelected.invoke(id);
            });
            if (it.expanded) add(std::to_string(index), depth + 1);
        }
    }
}

void TreeView::refresh() {
    if (!content_) return;
    bound_ = true;
    // The content holds only item rows (a copy's rows are not in shown_).
    for (Object* o : content_->children())
        if (!o->destroying()) {
            o->setActive(false);
            o->destroy();
        }
    shown_.clear();
    add("Main", 0);
    rectOf(*content_).setSizeDelta({0, itemHeight * float(shown_.size())});
    selectById(current_);
}

// Moves the highlight without raising onItemSelected. An id that no row has is still kept in
// current_, so a later refresh() can highlight it.
void TreeView::selectById(const std::string& id) {
    current_ = id;
    for (auto& s : shown_)
        if (s.background) s.background->color = s.id == id && !id.empty() ? Color{0.8f, 0.88f, 1, 1} : skin::control;
}

void TreeView::unselectAll() { selectById(""); }

}  // namespace eng::widgets
