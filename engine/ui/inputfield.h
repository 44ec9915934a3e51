#pragma once
// InputField: an editable text. Positions (caret, selection anchor and focus) count UTF-16 units of the
// text; the caret, Backspace and Delete move by grapheme (CR LF is one). A password field's label shows
// one "•" per grapheme and only ever holds the mask; copy and cut leave the clipboard as it was.
//
// Keys (while focused, from the frame's ordered key events): arrows, Home, End, PageUp/PageDown
// (multi-line), shift extends the selection, ctrl+A/C/X/V, ctrl+Z and ctrl+shift+Z undo and redo, Return by
// line type, Escape ends editing. Tab is left to the screen.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values.h"
#include "engine/input/input.h"
#include "engine/ui/selectable.h"

namespace eng::ui {

class Text;

class InputField : public Selectable {
public:
    const reflect::Type* reflectType() const override;
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Password };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

    Text* textComponent = nullptr;
    Graphic* placeholder = nullptr;
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    bool readOnly = false;
    int characterLimit = 0;  // UTF-16 units; 0 no limit
    Color caretColor{0.2f, 0.2f, 0.2f, 1};
    Color selectionColor{0.66f, 0.81f, 1.0f, 0.75f};
    float caretBlinkRate = 0.85f;  // blinks per second; 0 steady
    UiEvent<const std::string&> onValueChanged, onEndEdit, onSubmit;

    std::string text() const;
    void setText(std::string_view utf8) { set(utf8, true); }
    void setTextWithoutNotify(std::string_view utf8) { set(utf8, false); }
    const std::u16string& text16() const { return text_; }

    int caretPosition() const { return focus_; }
    void setCaretPosition(int p);
    int selectionAnchorPosition() const { return anchor_; }
    int selectionFocusPosition() const { return focus_; }
    void setSelectionAnchorPosition(int p);
    void setSelectionFocusPosition(int p);

    bool isFocused() const { return focused_; }
    // Gives the field the keyboard: a single-line field's text is selected.
    void activate();
    void deactivate();
    // Handles one key description as a key typed now; false for an unknown description.
    bool processKeyEvent(std::string_view description);
    bool processKey(const KeyEvent& e);
    // What the label shows (the mask for passwords).
    std::string shownText() const;
    void forceLabelUpdate();
    bool multiLine() const { return lineType != LineType::SingleLine; }

    std::uint32_t eventMask() const override;
    void onEvent(EventKind k, PointerEventData& d) override;
    bool takesKeyboard() const override { return focused_; }
    void onNavigatedTo() override { activate(); }
    void start() override { forceLabelUpdate(); }

protected:
    void pointerDown(PointerEventData& d) override;
    void drag(EventKind k, PointerEventData& d) override;
    bool handlesDrag() const override { return true; }

private:
    bool caretShown() const;
    void set(std::string_view utf8, bool notify);
    void insert(std::u16string s);
    void deleteSelection();
    void changed();
    void pushUndo();
    int indexAtScreen(glm::vec2 screen) const;
    int shownIndex(int textIndex) const;  // text index -> label index
    int textIndex(int shownIdx) const;
    std::u16string filter(std::u16string s) const;
    void hookLabel();
    void followInputMethod();
    void keepCaretVisible();
    std::u16string text_;
    std::string composing_;  // the input method's text shown at the caret
    glm::vec2 labelHome_{0.0f};  // the label's anchored position before horizontal scrolling
    float scrollX_ = 0;          // how far a long single line is scrolled to keep the caret in view
    int anchor_ = 0, focus_ = 0;
    bool focused_ = false;
    bool hooked_ = false;
    double blinkStart_ = 0;
    struct State {
        std::u16string text;
        int anchor, focus;
    };
    std::vector<State> undo_, redo_;
};

}  // namespace eng::ui
