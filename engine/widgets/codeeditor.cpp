/*
 * Builds a scrolling text editor from a scroll view, an input field on its content and a bar
 * behind one highlighted line. Text, caret and read-only state live in the input field, and most
 * methods here pass straight through to it; its change event is relayed as onChanged. update()
 * feeds the field tabs and queued typing, then calls fit(), which sizes the content to the text
 * and places the highlight. The field, bar and scroll view must be set before bind(), since that
 * calls fit().
 */
#include "engine/widgets/codeeditor.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/ui/builders.h"

namespace eng::widgets {

using namespace eng::ui;

CodeEditor& CodeEditor::make(eng::Object* parent, const std::string& name, glm::vec2 size) {
    auto* sv = makeScrollView(parent, name, size);
    Object& root = sv->object();
    sv->horizontal = true;
    sv->scrollSensitivity = 1;
    // Lines longer than the view are reached through a bar along the bottom (the text does not wrap).
    auto* hb = makeScrollbar(&root, "Scrollbar Horizontal", {0, 14}, Direction::LeftToRight);
    auto& hr = *hb->object().get<RectTransform>();
    // Anchored to the whole bottom edge with the pivot on it, so the offsets below give a strip 14
    // high that ends 15 short of the right side.
    hr.setAnchors({0, 0}, {1, 0});
    hr.setPivot({0.5f, 0});
    hr.setOffsetMin({0, 0});
    hr.setOffsetMax({-15, 14});
    sv->horizontalScrollbar = hb;
    stretch(*sv->viewport, {1, 15, 15, 1});
    Object& content = sv->content->object();
    content.add<Image>()->color = Color{1, 1, 1, 0};
    auto* bar = makePanel(&content, "Highlight", {0, 0}, Color{1, 0.95f, 0.6f, 1});
    bar->raycastTarget = false;
    bar->setEnabled(false);
    auto* t = makeText(&content, "Text", "", {0, 0}, skin::fontSize, text::Align::UpperLeft);
    stretch(t->rectTransform(), {4, 4, 4, 4});
    t->settings.monospace = true;
    // Without wrapping a line of text stays one row, which fit() relies on when it places the
    // highlight by line number.
    t->settings.wrap = false;
    auto* f = content.add<InputField>();
    f->textComponent = t;
    f->lineType = InputField::LineType::MultiLineNewline;
    f->targetGraphic = nullptr;
    f->forceLabelUpdate();
    auto* ce = root.add<CodeEditor>();
    ce->field_ = f;
    ce->highlightBar_ = bar;
    ce->scroll_ = sv;
    ce->bind();
    return *ce;
}

void CodeEditor::awake() {
    if (field_) bind();
}

void CodeEditor::bind() {
    // Hooks the field only once; a second listener would fire onChanged twice for one edit.
    if (bound_ || !field_) return;
    bound_ = true;
    field_->onValueChanged.addListener([this](const std::string& s) { onChanged.invoke(s); });
    fit();
}

std::string CodeEditor::text() const { return field_->text(); }
void CodeEditor::setText(const std::string& s) {
    field_->setText(s);
    // Resizes at once, so the content and bars match the new text before the next update().
    fit();
}
bool CodeEditor::readOnly() const { return field_->readOnly; }
void CodeEditor::setReadOnly(bool on) { field_->readOnly = on; }
bool CodeEditor::isFocused() const { return field_->isFocused(); }
void CodeEditor::focus() {
    // Saved and put back around activate(), so taking focus leaves the caret where it was.
    int caret = field_->caretPosition();
    field_->activate();
    field_->setCaretPosition(caret);
}
int CodeEditor::caretPosition() const { return field_->caretPosition(); }
void CodeEditor::setCaretPosition(int p) { field_->setCaretPosition(p); }

RectTransform& CodeEditor::textRect() const { return field_->textComponent->rectTransform(); }

glm::vec2 CodeEditor::charBottomLeft(int index) const {
    glm::vec4 r = textRect().rect();
    // The layout's position is relative to the rectangle's lower corner; adding that corner gives
    // a point in the local space of textRect().
    return glm::vec2(r.x, r.y) + field_->textComponent->layout().charBottomLeft(index);
}

void CodeEditor::fit() {
    // The content grows with the text, never smaller than the view.
    Text* t = field_->textComponent;
    // 8 is the text's margin of 4 on both sides, and 20 is spare room past the end of the text.
    glm::vec2 pref = t->preferredSize() + glm::vec2(8 + 20, 8 + 20);
    glm::vec4 view = scroll_->viewport ? scroll_->viewport->rect() : glm::vec4(0.0f);
    auto& cr = *scroll_->content;
    glm::vec2 want(std::max(pref.x, view.z), std::max(pref.y, view.w));
    // Content anchored across the top: width is sizeDelta plus the view's width.
    const glm::vec2 size(want.x - view.z, want.y);
    // fit() runs on each update, so the bars are synced only when the size really changes.
    if (cr.sizeDelta() != size) {
        cr.setSizeDelta(size);
        scroll_->syncBars();  // the bars' handles follow a text that grew or shrank
    }
    if (highlight_ >= 0) {
        const auto& lines = t->layout().lines();
        highlightBar_->setEnabled(true);
        auto& hr = highlightBar_->rectTransform();
        hr.setAnchors({0, 1}, {1, 1});
        hr.setPivot({0.5f, 1});
        float lh = lines.empty() ? float(t->fontSize()) : lines[0].ascent + lines[0].descent;
        hr.setSizeDelta({0, lh});
        hr.setAnchoredPosition({0, -4 - lh * float(highlight_)});
    } else {
        highlightBar_->setEnabled(false);
    }
}

void CodeEditor::update() {
    // Tab in the editor: four spaces (the dialect counts a tab as one blank).
    if (field_->isFocused() && !field_->readOnly)
        for (auto& k : world().service<Input>().keyEvents())
            if (k.down && k.code == key::Tab && k.text.empty()) field_->processKey(KeyEvent{0, true, false, 0, "    "});
    if (!pendingType_.empty()) {
        // One code point per frame.
        auto u = static_cast<unsigned char>(pendingType_[0]);
        // The length comes from the UTF-8 lead byte: 0xC3 >> 5 is 6, so two bytes. An invalid lead
        // byte counts as one, so the queue still advances, and the limit on the next line covers a
        // sequence cut short at the end.
        std::size_t len = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 1;
        len = std::min(len, pendingType_.size());
        std::string cp = pendingType_.substr(0, len);
        pendingType_.erase(0, len);
        bool ro = field_->readOnly;
        // Lifted for this one key so queued typing also reaches a read-only editor; the setting is
        // restored right after.
        field_->readOnly = false;
        bool wasFocused = field_->isFocused();
        if (!wasFocused) {
            int c = field_->caretPosition();
            field_->activate();
            field_->setCaretPosition(c);
        }
        field_->processKey(KeyEvent{0, true, false, 0, cp});
        field_->readOnly = ro;
    }
    if (refresh_) {
        // A one-time request, cleared as it is served, and handled before fit() so the size is
        // taken after the label update.
        refresh_ = false;
        field_->forceLabelUpdate();
    }
    fit();
}

}  // namespace eng::widgets
