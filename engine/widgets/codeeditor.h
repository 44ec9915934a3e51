#pragma once
// CodeEditor: a monospace multi-line text control in a scrolling viewport. Tab inserts four spaces; CR LF
// is kept. It takes three pending requests: a text to type at the caret, one code point per frame (the caret
// moving behind each); a line to highlight (from 0, -1 none); a full refresh.
#include <string>

#include <glm/glm.hpp>

#include "engine/ui/events.h"

namespace eng::ui {
class InputField;
class Image;
class RectTransform;
class ScrollRect;
}  // namespace eng::ui

namespace eng::widgets {

class CodeEditor : public eng::ui::UiBehaviour {
public:
    static CodeEditor& make(eng::Object* parent, const std::string& name, glm::vec2 size);

    std::string text() const;
    void setText(const std::string& utf8);  // raises onChanged like a user edit
    eng::ui::UiEvent<const std::string&> onChanged;  // every change, by code or by the user
    bool readOnly() const;
    void setReadOnly(bool on);
    bool isFocused() const;
    void focus();
    int caretPosition() const;
    void setCaretPosition(int p);

    // Pending requests, served by update().
    void requestType(const std::string& utf8) { pendingType_ += utf8; }
    void requestHighlight(int line) { highlight_ = line < 0 ? -1 : line; }
    void requestRefresh() { refresh_ = true; }
    int highlightedLine() const { return highlight_; }
    bool typing() const { return !pendingType_.empty(); }

    eng::ui::InputField& field() const { return *field_; }
    // The text rectangle (inside the scrolling content): its offsets are what overlays copy.
    eng::ui::RectTransform& textRect() const;
    // Bottom-left point of a character, in the text rectangle's local space.
    glm::vec2 charBottomLeft(int index) const;

    void awake() override;
    void update() override;
    const reflect::Type* reflectType() const override;

private:
    friend struct WidgetTypes;
    void bind();  // hooks the field's changes (once; a copy hooks its own field when it wakes)
    void fit();
    eng::ui::InputField* field_ = nullptr;
    eng::ui::Image* highlightBar_ = nullptr;
    eng::ui::ScrollRect* scroll_ = nullptr;
    std::string pendingType_;
    int highlight_ = -1;
    bool refresh_ = false;
    bool bound_ = false;
};

}  // namespace eng::widgets
