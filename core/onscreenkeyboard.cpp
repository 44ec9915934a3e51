/*
 * Drives an on-screen keyboard panel: edits the text of a focused input field, switches layouts,
 * recolours and reskins keys, and reports held keys to keystats. Text entry and key states run on
 * separate paths. WriteKey and WriteSpecialKey act on the field in focus, while pointerdown and
 * pointerup, hooked to the buttons by start, track labels per pointer in pressed_. The look
 * setters store their value in a field as well as applying it, so start can push the stored values
 * through the same setters. Reflection types are registered on the first request for one.
 */
#include "core/onscreenkeyboard.h"

#include <cctype>

#include "core/keystats.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/panelanimator.h"
#include "engine/ui/selectable.h"

namespace r = eng::reflect;

namespace {

// Maps 0..255 channels to 0..1, so 200 becomes about 0.784. The float divisor matters: integer
// division would turn every value below 255 into 0.
eng::Color tocolor(eng::Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Looks on the object itself, then on its child named "Text", then on its direct children in
// order. Accepts null and may return null, so callers can pass a reference's get() straight in and
// must test the result.
eng::ui::Text* labelof(eng::Object* o) {
    if (!o) return nullptr;
    if (auto* t = o->get<eng::ui::Text>()) return t;
    if (auto* c = o->findChild("Text"))
        if (auto* t = c->get<eng::ui::Text>()) return t;
    for (eng::Object* c : o->children())
        if (auto* t = c->get<eng::ui::Text>()) return t;
    return nullptr;
}

void setactive(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

// The last UTF-8 character of s removed.
void dropLastChar(std::string& s) {
    // Without this, size() - 1 would wrap around on an empty string.
    if (s.empty()) return;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte. For "aé" (61 C3 A9), k goes
    // from 2 to 1, stops at C3, and the erase leaves "a".
    std::size_t k = s.size() - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    s.erase(k);
}

}  // namespace

void OnScreenKeyboard::registertypes() {
    static bool done = false;
    if (done) return;
    // Set before the definitions, so a nested call made while they run returns at once.
    done = true;
    r::define<OnScreenKeyboard>("OnScreenKeyboard", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("focus", &OnScreenKeyboard::focus)
        .field("showNumeric", &OnScreenKeyboard::showNumeric)
        .field("textColor", &OnScreenKeyboard::textColor)
        .field("mainColor", &OnScreenKeyboard::mainColor)
        .field("specialColor", &OnScreenKeyboard::specialColor)
        .field("backgroundColor", &OnScreenKeyboard::backgroundColor)
        .field("mainSprite", &OnScreenKeyboard::mainSprite)
        .field("specialSprite", &OnScreenKeyboard::specialSprite)
        .field("panels", &OnScreenKeyboard::panels)
        .field("keys", &OnScreenKeyboard::keys)
        .field("specialKeys", &OnScreenKeyboard::specialKeys)
        .field("isActive", &OnScreenKeyboard::isActive)
        .field("capsEnabled", &OnScreenKeyboard::capsEnabled)
        .field("curbp", &OnScreenKeyboard::curbp);
    r::define<userinput>("userinput", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("overdropdownscrollbar", &userinput::overdropdownscrollbar);
    r::define<virtualkeyboard>("virtualkeyboard", r::Kind::Component).base<eng::Component>().component();
    r::define<fromjs>("fromjs", r::Kind::Component).base<eng::Component>().component();
}

namespace {
// Registers before the lookup, so reflectType works even if nobody called registertypes first.
template <class T>
const r::Type* typeof_() {
    OnScreenKeyboard::registertypes();
    return r::Registry::global().of<T>();
}
}  // namespace

const r::Type* OnScreenKeyboard::reflectType() const { return typeof_<OnScreenKeyboard>(); }
const r::Type* userinput::reflectType() const { return typeof_<userinput>(); }
const r::Type* virtualkeyboard::reflectType() const { return typeof_<virtualkeyboard>(); }
const r::Type* fromjs::reflectType() const { return typeof_<fromjs>(); }

void OnScreenKeyboard::start() {
    // Runs before the walk below, because the numeric pad's visibility decides whether its buttons
    // count as active there.
    ShowNumeric(showNumeric);
    SetTextColor(textColor);
    SetMainColor(mainColor);
    SetSpecialColor(specialColor);
    SetBackgroundColor(backgroundColor);
    SetMainSprite(mainSprite);
    SetSpecialSprite(specialSprite);
    // Only the buttons shown now feed the key states; those of hidden layouts get no triggers.
    object().walk([this](eng::Object& o) {
        if (!o.activeInHierarchy()) return false;
        if (o.get<eng::ui::Button>()) {
            auto* t = o.get<eng::ui::EventTrigger>();
            if (!t) t = o.add<eng::ui::EventTrigger>();
            t->add(eng::ui::EventKind::PointerDown).addListener([this](eng::ui::PointerEventData& e) { pointerdown(e); });
            t->add(eng::ui::EventKind::PointerUp).addListener([this](eng::ui::PointerEventData& e) { pointerup(e); });
        }
        return true;
    });
}

// The animator is touched only on a real change of state; repeating the current state does
// nothing. Without an animator, only isActive changes.
void OnScreenKeyboard::SetActive(bool on) {
    auto* anim = object().get<eng::ui::PanelAnimator>();
    if (on && !isActive && anim) {
        anim->reset();
        anim->setEnabled(true);
    }
    if (!on && isActive && anim) anim->setBool("Hide", true);
    isActive = on;
}

// A null field still opens the panel, but typing then has no target until a focus is set.
void OnScreenKeyboard::SetActiveFocus(eng::ui::InputField* f) {
    focus = eng::Ref<eng::ui::InputField>(f);
    SetActive(true);
    if (f) f->setCaretPosition(int(f->text().size()));
}

void OnScreenKeyboard::SetFocus(eng::ui::InputField* f) { focus = eng::Ref<eng::ui::InputField>(f); }

// Appends at the end of the text, wherever the caret is.
void OnScreenKeyboard::WriteKey(const std::string& label) {
    if (auto* f = focus.get()) f->setText(f->text() + label);
}

// The codes come from the special keys' bindings. Only 0 (delete last character) and 1 (submit)
// use f here; the focus moves check for a missing field themselves. Layout codes don't match
// layout indexes: 4 shows layout 1, 5 shows 2 and 8 returns to 0. Unknown codes are ignored.
void OnScreenKeyboard::WriteSpecialKey(std::int32_t n) {
    auto* f = focus.get();
    switch (n) {
    case 0:
        if (f) {
            std::string s = f->text();
            dropLastChar(s);
            f->setText(s);
        }
        break;
    case 1:
        if (f) f->onSubmit.invoke(f->text());
        break;
    case 2: SwitchCaps(); break;
    case 3: SetActive(false); break;
    case 4: SetKeyboardType(1); break;
    case 5: SetKeyboardType(2); break;
    case 6: FocusPrevious(); break;
    case 7: FocusNext(); break;
    case 8: SetKeyboardType(0); break;
    default: break;
    }
}

// Shows one of the first three panels and hides the other two. The numeric pad at index 3 is left
// alone, so it can stay beside any layout.
void OnScreenKeyboard::SetKeyboardType(std::int32_t n) {
    if (n < 0 || n > 2) return;
    for (std::int32_t i = 0; i < 3 && i < std::int32_t(panels.size()); ++i) setactive(panels[std::size_t(i)], i == n);
}

void OnScreenKeyboard::SetCaps(bool on) {
    for (auto& k : keys)
        if (auto* t = labelof(k.get())) {
            std::string s = t->text();
            // Only ASCII bytes change case; bytes from 0x80 up belong to multi-byte UTF-8
            // characters and would be corrupted one at a time. The unsigned char cast keeps
            // negative char values out of toupper and tolower, where they are undefined.
            for (char& c : s)
                if (static_cast<unsigned char>(c) < 0x80)
                    c = char(on ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
            t->setText(s);
        }
    capsEnabled = on;
}

// Tries the horizontal neighbour first, then the vertical one: right then down for next, left then
// up for previous. With no neighbour, nothing changes.
void OnScreenKeyboard::focusneighbour(bool next) {
    auto* f = focus.get();
    if (!f) return;
    eng::ui::Selectable* n = next ? f->findSelectableOnRight() : f->findSelectableOnLeft();
    if (!n) n = next ? f->findSelectableOnDown() : f->findSelectableOnUp();
    if (!n) return;
    // A neighbour that isn't an input field still gets selected below, but focus stays, so keys go
    // on typing into the earlier field.
    if (auto* field = dynamic_cast<eng::ui::InputField*>(n)) {
        field->activate();
        focus = eng::Ref<eng::ui::InputField>(field);
    }
    if (auto* es = world().findService<eng::ui::EventSystem>()) es->setSelected(&n->object());
}

void OnScreenKeyboard::FocusPrevious() { focusneighbour(false); }
void OnScreenKeyboard::FocusNext() { focusneighbour(true); }

void OnScreenKeyboard::ShowNumeric(bool on) {
    if (panels.size() > 3) setactive(panels[3], on);
    showNumeric = on;
}

void OnScreenKeyboard::SetBackgroundColor(eng::Color32 c) {
    backgroundColor = c;
    if (auto* img = object().get<eng::ui::Image>()) img->color = tocolor(c);
}

void OnScreenKeyboard::SetMainColor(eng::Color32 c) {
    mainColor = c;
    for (auto& k : keys)
        if (auto* img = k.get() ? k.get()->get<eng::ui::Image>() : nullptr) img->color = tocolor(c);
}

void OnScreenKeyboard::SetSpecialColor(eng::Color32 c) {
    specialColor = c;
    for (auto& k : specialKeys)
        if (auto* img = k.get() ? k.get()->get<eng::ui::Image>() : nullptr) img->color = tocolor(c);
}

// Recolours only a Text found on a child named "Text", a narrower search than labelof makes.
void OnScreenKeyboard::SetTextColor(eng::Color32 c) {
    textColor = c;
    for (auto* list : {&keys, &specialKeys})
        for (auto& k : *list)
            if (auto* o = k.get())
                if (auto* tx = o->findChild("Text"))
                    if (auto* t = tx->get<eng::ui::Text>()) t->color = tocolor(c);
}

// A null sprite is stored, but the keys keep the images they already have.
void OnScreenKeyboard::SetMainSprite(std::shared_ptr<eng::ui::Sprite> s) {
    mainSprite = s;
    if (!s) return;
    for (auto& k : keys)
        if (auto* img = k.get() ? k.get()->get<eng::ui::Image>() : nullptr) img->sprite = s;
}

void OnScreenKeyboard::SetSpecialSprite(std::shared_ptr<eng::ui::Sprite> s) {
    specialSprite = s;
    if (!s) return;
    for (auto& k : specialKeys)
        if (auto* img = k.get() ? k.get()->get<eng::ui::Image>() : nullptr) img->sprite = s;
}

void OnScreenKeyboard::pointerdown(eng::ui::PointerEventData& e) {
    eng::ui::Text* t = labelof(e.pointerCurrentRaycast);
    // size() counts bytes, so this admits single ASCII characters. Labels such as "é" (two bytes)
    // or a word feed no key state.
    if (!t || t->text().size() != 1) return;
    // A second press from a pointer with no release in between lets go of the earlier label first;
    // overwriting its entry would leave that key held.
    if (auto old = pressed_.find(e.pointerId); old != pressed_.end()) keystats::onscreenkey(old->second, false);
    // Keeps the label as it was when pressed. If caps turns "a" into "A" before the finger lifts,
    // pointerup still releases "a".
    pressed_[e.pointerId] = t->text();
    keystats::onscreenkey(t->text(), true);
}

void OnScreenKeyboard::pointerup(eng::ui::PointerEventData& e) {
    auto it = pressed_.find(e.pointerId);
    // Nothing is recorded for a press that pointerdown ignored, so its release ends here.
    if (it == pressed_.end()) return;
    keystats::onscreenkey(it->second, false);
    pressed_.erase(it);
}
