/*
 * Edits a UTF-16 string from key, pointer and input method events and draws it through a text
 * label. Typed and pasted text goes through filter and insert, while deletions go pushUndo,
 * deleteSelection, changed; both routes record the old state, rewrite text_, refresh the label and
 * then notify. anchor_ and focus_ are shared by nearly every method: equal values mean a caret,
 * different ones a selection that may run either way. They index text_, so shownIndex and
 * textIndex translate whenever the label's layout is asked. Once per update of the selected field,
 * onEvent feeds in the frame's keys and then brings the input method and the scroll into line.
 */
#include "engine/ui/inputfield.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/text/layout.h"
#include "engine/ui/graphic.h"
#include "engine/ui/os.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

namespace {
const char16_t kMask = u'\u2022';
// The c > 127 test comes first so that std::isalnum only sees values it accepts. It also makes
// both halves of a surrogate pair word characters, so a word jump never stops inside a pair.
bool isWordChar(char16_t c) { return c > 127 || std::isalnum(int(c)) || c == '_'; }
}  // namespace

std::string InputField::text() const { return eng::text::toUtf8(text_); }

// Works on single units, so it can't judge where a minus or point stands; insert checks that on
// the whole result. From "12a.5" an integer field keeps "125" and a decimal field "12.5".
std::u16string InputField::filter(std::u16string s) const {
    std::u16string out;
    for (char16_t c : s) {
        if (c == '\r' && !multiLine()) continue;
        if (c == '\n' && lineType != LineType::MultiLineNewline) continue;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') continue;
        if (c == 0x7f) continue;
        if (contentType == ContentType::IntegerNumber || contentType == ContentType::DecimalNumber) {
            bool digit = c >= '0' && c <= '9';
            bool minus = c == '-';
            bool point = c == '.' && contentType == ContentType::DecimalNumber;
            if (!digit && !minus && !point) continue;
        }
        out += c;
    }
    return out;
}

void InputField::set(std::string_view utf8, bool notify) {
    std::u16string t = filter(eng::text::toUtf16(utf8));
    if (characterLimit > 0 && int(t.size()) > characterLimit) {
        int cut = characterLimit;
        // Never split a surrogate pair.
        if (cut > 0 && cut < int(t.size()) && (t[std::size_t(cut)] & 0xFC00) == 0xDC00) --cut;
        t.resize(std::size_t(cut));
    }
    // Compared after filtering and cutting, so a string that reduces to the current text causes no
    // label update and no event.
    if (t == text_) return;
    text_ = std::move(t);
    // A shorter text would leave these past the end, and later erase or substr calls index with
    // them.
    anchor_ = std::min(anchor_, int(text_.size()));
    focus_ = std::min(focus_, int(text_.size()));
    forceLabelUpdate();
    if (notify) onValueChanged.invoke(text());
}

void InputField::setCaretPosition(int p) {
    p = std::clamp(p, 0, int(text_.size()));
    anchor_ = focus_ = p;
    blinkStart_ = world().clock().unscaledTime();
}
void InputField::setSelectionAnchorPosition(int p) { anchor_ = std::clamp(p, 0, int(text_.size())); }
void InputField::setSelectionFocusPosition(int p) { focus_ = std::clamp(p, 0, int(text_.size())); }

std::string InputField::shownText() const {
    if (contentType != ContentType::Password) return text();
    int n = eng::text::graphemeCount(text_);
    std::u16string m(std::size_t(n), kMask);
    return eng::text::toUtf8(m);
}

// Counts the grapheme boundaries at or before i, less one. With boundaries 0, 1, 3, index 3 gives
// 2; index 2, inside the second grapheme, gives 1, the mask character it belongs to.
int InputField::shownIndex(int i) const {
    if (contentType != ContentType::Password) return i;
    auto b = eng::text::graphemeBoundaries(text_);
    return int(std::upper_bound(b.begin(), b.end(), i) - b.begin()) - 1;
}

int InputField::textIndex(int s) const {
    if (contentType != ContentType::Password) return s;
    auto b = eng::text::graphemeBoundaries(text_);
    return b[std::size_t(std::clamp(s, 0, int(b.size()) - 1))];
}

// Runs once, for the label set at that time, and does nothing until there is one. The callbacks
// capture this and read the live fields at each call, so the field has to outlive the label's use
// of them.
void InputField::hookLabel() {
    if (hooked_ || !textComponent) return;
    hooked_ = true;
    textComponent->setShowsUserInput(true);
    // Taken before any scrolling; keepCaretVisible offsets from this position and refuses to run
    // until it has been stored.
    labelHome_ = textComponent->rectTransform().anchoredPosition();
    // The selection and caret change the picture only through these.
    textComponent->decorationKey = [this]() -> std::uint64_t {
        if (!focused_) return 1;
        auto c = [](const Color& x) { return std::uint64_t(toColor32(x).r) | std::uint64_t(toColor32(x).g) << 8 |
                                             std::uint64_t(toColor32(x).b) << 16 | std::uint64_t(toColor32(x).a) << 24; };
        // The flags are added to 2, so the starting value differs from the unfocused key of 1.
        // Multiplying before each XOR makes the order count, so swapping anchor and focus normally
        // changes the key. Anything new that affects the drawing has to be mixed in here too.
        std::uint64_t k = 2 + (readOnly ? 4 : 0) + (caretShown() ? 8 : 0);
        k = k * 1000003u ^ std::uint64_t(std::uint32_t(anchor_));
        k = k * 1000003u ^ std::uint64_t(std::uint32_t(focus_));
        k = k * 1000003u ^ c(selectionColor);
        return k * 1000003u ^ c(caretColor);
    };
    textComponent->underlay = [this](DrawContext& ctx, const Text& t) {
        if (!focused_ || anchor_ == focus_) return;
        glm::vec4 r = t.rectTransform().rect();
        for (auto& s : t.layout().selection(shownIndex(anchor_), shownIndex(focus_)))
            t.addQuad(ctx, {r.x + s.x, r.y + s.y, s.z, s.w}, selectionColor);
    };
    textComponent->decorate = [this](DrawContext& ctx, const Text& t) {
        if (!focused_ || anchor_ != focus_ || readOnly || !caretShown()) return;
        glm::vec4 r = t.rectTransform().rect();
        auto c = t.layout().caret(shownIndex(focus_));
        // Dividing by the scale keeps the caret about 1.5 pixels wide at any zoom: at scale 2 it
        // is 0.75 units. The floor of 0.1 avoids dividing by zero.
        t.addQuad(ctx, {r.x + c.x, r.y + c.bottom, 1.5f / std::max(ctx.scale, 0.1f) , c.height}, caretColor);
    };
}

bool InputField::caretShown() const {
    if (caretBlinkRate <= 0) return true;
    // The fraction of the phase decides: shown in the first half of each period. At rate 0.85 the
    // caret shows at 0.5 s (0.425) and is hidden at 1 s (0.85). Setting blinkStart_ to now
    // restarts at phase 0, which is why edits and moves do so to keep the caret visible.
    double ph = (world().clock().unscaledTime() - blinkStart_) * caretBlinkRate;
    return ph - std::floor(ph) < 0.5;
}

// The order matters: the hook stores the label's home position, then the new text is set, and only
// then can keepCaretVisible measure the caret in the new layout.
void InputField::forceLabelUpdate() {
    hookLabel();
    std::string shown = shownText();
    // Text an input method is composing shows at the caret until it is typed.
    if (!composing_.empty() && focused_ && contentType != ContentType::Password) {
        // The composition goes into a copy; text_, the undo history and the events know nothing of
        // it until it arrives as typed text.
        std::u16string t = text_;
        t.insert(std::size_t(std::clamp(focus_, 0, int(t.size()))), eng::text::toUtf16(composing_));
        shown = eng::text::toUtf8(t);
    }
    if (textComponent) textComponent->setText(shown);
    if (placeholder) placeholder->setEnabled(text_.empty());
    keepCaretVisible();
}

void InputField::activate() {
    hookLabel();
    if (!isInteractable()) return;
    // Only the change from unfocused to focused moves the selection, so calling this again on a
    // focused field keeps the user's caret. focused_ is already set when setSelected runs, so a
    // nested call would leave the selection alone as well.
    bool was = focused_;
    focused_ = true;
    if (!was) {
        // A single-line field selects its text; the caret goes to the end of a multi-line one.
        if (!multiLine()) {
            anchor_ = 0;
            focus_ = int(text_.size());
        } else {
            anchor_ = focus_ = int(text_.size());
        }
    }
    blinkStart_ = world().clock().unscaledTime();
    auto& es = world().service<EventSystem>();
    if (es.selected() != &object()) es.setSelected(&object());
}

void InputField::deactivate() {
    if (!focused_) return;
    // Cleared before the event goes out, so a handler that calls deactivate again, or a later
    // Deselect, returns at the check above and onEndEdit fires once per edit.
    focused_ = false;
    anchor_ = focus_;
    onEndEdit.invoke(text());
}

// Must be called before text_ changes, since it stores the state to return to. Past 200 entries
// the oldest is dropped, and a new edit discards the redo states because they no longer follow
// from the text.
void InputField::pushUndo() {
    undo_.push_back({text_, anchor_, focus_});
    if (undo_.size() > 200) undo_.erase(undo_.begin());
    redo_.clear();
}

void InputField::changed() {
    forceLabelUpdate();
    blinkStart_ = world().clock().unscaledTime();
    onValueChanged.invoke(text());
}

// Leaves undo and notification to the caller. An empty selection erases nothing.
void InputField::deleteSelection() {
    int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
    text_.erase(std::size_t(a), std::size_t(b - a));
    anchor_ = focus_ = a;
}

void InputField::insert(std::u16string s) {
    s = filter(std::move(s));
    if (readOnly) return;
    int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
    // The selected units are about to go, so they count as free. With a limit of 10, 8 units of
    // text and 3 selected, room is 10 - (8 - 3) = 5, and a 7-unit paste is cut to 5.
    int room = characterLimit > 0 ? characterLimit - (int(text_.size()) - (b - a)) : int(s.size());
    if (room < int(s.size())) {
        int cut = std::max(room, 0);
        // If the first dropped unit is a low surrogate, its high half would be left alone at the
        // end, so that is dropped too.
        if (cut > 0 && (s[std::size_t(cut)] & 0xFC00) == 0xDC00) --cut;
        s.resize(std::size_t(cut));
    }
    if (s.empty() && a == b) return;
    // Numbers: a minus only at the start, one decimal point.
    if (contentType == ContentType::IntegerNumber || contentType == ContentType::DecimalNumber) {
        // Tests the text as it would become and rejects the whole insertion: "-" at position 1 of
        // "12" gives "1-2" and is refused. This precedes pushUndo so that a refusal leaves no undo
        // step.
        std::u16string t = text_.substr(0, std::size_t(a)) + s + text_.substr(std::size_t(b));
        for (std::size_t i = 1; i < t.size(); ++i)
            if (t[i] == '-') return;
        if (std::count(t.begin(), t.end(), u'.') > 1) return;
    }
    pushUndo();
    text_.replace(std::size_t(a), std::size_t(b - a), s);
    anchor_ = focus_ = a + int(s.size());
    changed();
}

bool InputField::processKeyEvent(std::string_view description) {
    key::Description d;
    if (!key::parseDescription(description, d)) return false;
    // Activating selects all of a single-line field, so a character sent to an unfocused field
    // holding "abc" replaces it.
    if (!focused_) activate();
    if (d.text.empty() || (d.mods & (keymod::Ctrl | keymod::Alt))) {
        if (d.code != key::None) processKey(KeyEvent{d.code, true, false, d.mods, {}});
    } else {
        processKey(KeyEvent{key::None, true, false, d.mods, d.text});
    }
    return true;
}

// Returns true when the key is taken, even if it changed nothing, such as a key release or
// Backspace in a read-only field. An unfocused field takes nothing.
bool InputField::processKey(const KeyEvent& e) {
    if (!focused_) return false;
    if (!e.text.empty()) {
        // Text that comes with ctrl or alt is swallowed; shortcuts act on the key code below.
        if (e.mods & (keymod::Ctrl | keymod::Alt)) return true;
        insert(eng::text::toUtf16(e.text));
        return true;
    }
    if (!e.down) return true;
    bool shift = e.mods & keymod::Shift, ctrl = e.mods & keymod::Ctrl;
    int n = int(text_.size());
    // Common end of the caret moves: without shift the anchor follows and the selection collapses,
    // with shift it stays and the selection stretches.
    auto moveTo = [&](int p) {
        p = std::clamp(p, 0, n);
        focus_ = p;
        if (!shift) anchor_ = p;
        blinkStart_ = world().clock().unscaledTime();
    };
    bool sel = anchor_ != focus_;
    bool password = contentType == ContentType::Password;
    const auto* layout = textComponent ? &textComponent->layout() : nullptr;
    auto lineOf = [&](int dir, int lines) {
        if (!layout) return dir < 0 ? 0 : n;
        auto c = layout->caret(shownIndex(focus_));
        float lh = c.height > 0 ? c.height : 16;
        // Aims at the middle of the target line, with y growing upward: from a caret 20 high, one
        // line up is 20 above its centre. The layout then finds the index nearest to the caret's
        // x.
        glm::vec2 p(c.x, c.bottom + c.height * 0.5f + float(dir) * lh * float(lines));
        return textIndex(layout->indexAt(p));
    };
    switch (e.code) {
        case key::LeftArrow:
            // With a selection and no shift, the arrow only collapses to the near end and takes no
            // further step.
            if (sel && !shift) {
                moveTo(std::min(anchor_, focus_));
            } else if (ctrl && !password) {
                int p = focus_;
                while (p > 0 && !isWordChar(text_[std::size_t(p - 1)])) --p;
                while (p > 0 && isWordChar(text_[std::size_t(p - 1)])) --p;
                moveTo(p);
            } else {
                moveTo(eng::text::previousGrapheme(text_, focus_));
            }
            return true;
        case key::RightArrow:
            if (sel && !shift) {
                moveTo(std::max(anchor_, focus_));
            } else if (ctrl && !password) {
                // The opposite order to the left jump: the word first, then the gap, so from 0 in
                // "foo bar" the caret lands on 4, the start of the next word.
                int p = focus_;
                while (p < n && isWordChar(text_[std::size_t(p)])) ++p;
                while (p < n && !isWordChar(text_[std::size_t(p)])) ++p;
                moveTo(p);
            } else {
                moveTo(eng::text::nextGrapheme(text_, focus_));
            }
            return true;
        case key::Home:
            if (multiLine() && !ctrl) {
                int p = focus_;
                while (p > 0 && text_[std::size_t(p - 1)] != '\n') --p;
                moveTo(p);
            } else {
                moveTo(0);
            }
            return true;
        case key::End:
            if (multiLine() && !ctrl) {
                int p = focus_;
                while (p < n && text_[std::size_t(p)] != '\n' && text_[std::size_t(p)] != '\r') ++p;
                moveTo(p);
            } else {
                moveTo(n);
            }
            return true;
        case key::UpArrow:
        case key::DownArrow:
        case key::PageUp:
        case key::PageDown: {
            if (!multiLine()) {
                moveTo(e.code == key::UpArrow || e.code == key::PageUp ? 0 : n);
                return true;
            }
            int dir = (e.code == key::UpArrow || e.code == key::PageUp) ? 1 : -1;
            int lines = (e.code == key::PageUp || e.code == key::PageDown) ? 10 : 1;
            moveTo(lineOf(dir, lines));
            return true;
        }
        case key::Backspace:
            if (readOnly) return true;
            if (!sel) {
                if (focus_ == 0) return true;
                // Turns the neighbouring grapheme into a selection, so one deletion path serves
                // both cases.
                anchor_ = eng::text::previousGrapheme(text_, focus_);
            }
            pushUndo();
            deleteSelection();
            changed();
            return true;
        case key::Delete:
            if (readOnly) return true;
            if (!sel) {
                if (focus_ >= n) return true;
                anchor_ = eng::text::nextGrapheme(text_, focus_);
            }
            pushUndo();
            deleteSelection();
            changed();
            return true;
        case key::Return:
        case key::KeypadEnter:
            if (lineType == LineType::MultiLineNewline && !ctrl) {
                insert(u"\n");
            } else {
                // Submit handlers run while the field is still focused; onEndEdit follows from
                // deactivate.
                onSubmit.invoke(text());
                deactivate();
            }
            return true;
        case key::Escape: deactivate(); return true;
        default: break;
    }
    if (ctrl) {
        int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
        switch (e.code) {
            case 'a':
                anchor_ = 0;
                focus_ = n;
                return true;
            case 'c':
                if (!password && a != b) Clipboard::setText(eng::text::toUtf8(text_.substr(std::size_t(a), std::size_t(b - a))));
                return true;
            case 'x':
                if (password || a == b || readOnly) return true;
                Clipboard::setText(eng::text::toUtf8(text_.substr(std::size_t(a), std::size_t(b - a))));
                pushUndo();
                deleteSelection();
                changed();
                return true;
            case 'v': insert(eng::text::toUtf16(Clipboard::text())); return true;
            case 'z':
            case 'y': {
                bool redo = e.code == 'y' || shift;
                auto& from = redo ? redo_ : undo_;
                auto& to = redo ? undo_ : redo_;
                if (from.empty() || readOnly) return true;
                // The current state moves to the opposite stack, which makes the step reversible.
                // pushUndo would be wrong here because it clears redo_.
                to.push_back({text_, anchor_, focus_});
                State s = from.back();
                from.pop_back();
                text_ = s.text;
                anchor_ = s.anchor;
                focus_ = s.focus;
                changed();
                return true;
            }
            default: break;
        }
    }
    return false;
}

// Finds the smallest scroll change that shows the caret. With a width of 100 and the caret at 130,
// s becomes 130 - 100 + 2 = 32, putting the caret at 98; moving it back to 20 sets s to 20.
void InputField::keepCaretVisible() {
    if (!textComponent || multiLine() || !hooked_) return;
    Text& t = *textComponent;
    // The label lays out unwrapped; the part around the caret shows inside the field (its mask clips).
    float w = t.rectTransform().rect().z;
    float x = t.layout().caret(shownIndex(focus_)).x;
    float s = scrollX_;
    if (x - s > w - 2) s = x - w + 2;
    if (x - s < 0) s = x;
    float full = t.layout().preferredSize().x;
    // Pulls the text back after a deletion so no needless gap stays at the right; text that fits
    // gets a scroll of 0.
    s = std::clamp(s, 0.0f, std::max(0.0f, full - w + 2));
    if (s == scrollX_) return;
    scrollX_ = s;
    t.rectTransform().setAnchoredPosition(labelHome_ - glm::vec2(s, 0));
}

void InputField::followInputMethod() {
    const std::string& c = world().service<Input>().compositionText();
    if (c != composing_) {
        composing_ = c;
        forceLabelUpdate();
    }
    if (!textComponent || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // The input method's window follows the caret (window pixels from the top left).
    auto& t = *textComponent;
    auto cb = t.layout().caret(shownIndex(focus_));
    glm::vec4 r = t.rectTransform().rect();
    glm::vec2 a = t.rectTransform().localToScreen({r.x + cb.x, r.y + cb.bottom});
    glm::vec2 b = t.rectTransform().localToScreen({r.x + cb.x, r.y + cb.bottom + cb.height});
    int H = 0;
    if (SDL_Window* win = SDL_GL_GetCurrentWindow()) SDL_GetWindowSizeInPixels(win, nullptr, &H);
    // SDL counts y downward, hence the flip: in a window 600 high, a caret from 100 to 120 gives y
    // = 480 and height 21.
    SDL_Rect rect{int(a.x), H - int(std::max(a.y, b.y)), 1, int(std::abs(b.y - a.y)) + 1};
    SDL_SetTextInputRect(&rect);
}

// Falls back to the end of the text without a label, and to the current caret when the point can't
// be mapped, so callers get a usable index either way.
int InputField::indexAtScreen(glm::vec2 screen) const {
    if (!textComponent) return int(text_.size());
    glm::vec2 l;
    if (!textComponent->rectTransform().screenToLocal(screen, l)) return focus_;
    glm::vec4 r = textComponent->rectTransform().rect();
    return textIndex(textComponent->layout().indexAt(l - glm::vec2(r.x, r.y)));
}

std::uint32_t InputField::eventMask() const { return Selectable::eventMask() | bit(EventKind::UpdateSelected); }

void InputField::onEvent(EventKind k, PointerEventData& d) {
    if (k == EventKind::UpdateSelected) {
        if (!focused_) return;
        auto& es = world().service<EventSystem>();
        for (auto& e : world().service<Input>().keyEvents()) {
            // Return or Escape earlier in the same batch may have ended the edit; the keys after
            // it must not reach the text.
            if (!focused_) break;
            processKey(e);
        }
        es.useKeyboard();
        followInputMethod();
        // Caret moves by key don't scroll by themselves; this catches them once the frame's keys
        // are done.
        keepCaretVisible();
        return;
    }
    if (k == EventKind::Deselect) deactivate();
    // Return on a selected but unfocused field starts editing.
    if (k == EventKind::Submit && !focused_ && isInteractable()) {
        activate();
        return;
    }
    Selectable::onEvent(k, d);
}

void InputField::pointerDown(PointerEventData& d) {
    bool was = focused_;
    if (!was) {
        // Set directly and not through activate, which would select all the text of a single-line
        // field and lose the clicked position.
        focused_ = true;
        hookLabel();
    }
    // A click puts the caret at the click (shift extends the selection).
    int p = indexAtScreen(d.position);
    bool shift = world().service<Input>().modifiers() & keymod::Shift;
    focus_ = p;
    // Shift extends only a field that was already focused; otherwise the old anchor means nothing
    // to the user.
    if (!shift || !was) anchor_ = p;
    if (d.clickCount == 2 && contentType != ContentType::Password) {
        int a = p, b = p;
        while (a > 0 && isWordChar(text_[std::size_t(a - 1)])) --a;
        while (b < int(text_.size()) && isWordChar(text_[std::size_t(b)])) ++b;
        anchor_ = a;
        focus_ = b;
    }
    blinkStart_ = world().clock().unscaledTime();
}

void InputField::drag(EventKind k, PointerEventData& d) {
    // Only the focus end moves; the anchor stays where the press put it.
    if (k == EventKind::Drag && focused_) focus_ = indexAtScreen(d.position);
}

}  // namespace eng::ui
