#pragma once
// OnScreenKeyboard: the touch keyboard panel. Its keys type into the focused text field through their
// button bindings, and press and release the key states (keystats) of single-character labels while a
// pointer holds them. userinput, virtualkeyboard and fromjs are the small input components beside it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/values.h"

namespace eng::ui {
class InputField;
struct PointerEventData;
struct Sprite;
}  // namespace eng::ui

class OnScreenKeyboard : public eng::Component {
public:
    eng::Ref<eng::ui::InputField> focus;
    bool showNumeric = false;
    eng::Color32 textColor{0, 0, 0, 255}, mainColor{255, 255, 255, 255}, specialColor{200, 200, 200, 255},
        backgroundColor{60, 60, 60, 255};
    std::shared_ptr<eng::ui::Sprite> mainSprite, specialSprite;
    std::vector<eng::Ref<eng::Object>> panels;  // three layouts, then the numeric pad
    std::vector<eng::Ref<eng::Object>> keys;    // character keys, each with a child "Text"
    std::vector<eng::Ref<eng::Object>> specialKeys;
    bool isActive = false;
    bool capsEnabled = false;
    std::int32_t curbp = 0;

    void start() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

    void SetActive(bool on);
    void SetActiveFocus(eng::ui::InputField* f);
    void SetFocus(eng::ui::InputField* f);
    void WriteKey(const std::string& label);
    void WriteSpecialKey(std::int32_t n);
    void SetKeyboardType(std::int32_t n);
    void SetCaps(bool on);
    void SwitchCaps() { SetCaps(!capsEnabled); }
    void FocusPrevious();
    void FocusNext();
    void ShowNumeric(bool on);
    void SetBackgroundColor(eng::Color32 c);
    void SetMainColor(eng::Color32 c);
    void SetSpecialColor(eng::Color32 c);
    void SetTextColor(eng::Color32 c);
    void SetMainSprite(std::shared_ptr<eng::ui::Sprite> s);
    void SetSpecialSprite(std::shared_ptr<eng::ui::Sprite> s);
    // The key-state feed: down presses the key of the label under the pointer; up releases whatever that
    // pointer pressed, wherever it is now (a finger sliding off a key must not leave it pressed).
    void pointerdown(eng::ui::PointerEventData& e);
    void pointerup(eng::ui::PointerEventData& e);

private:
    std::map<int, std::string> pressed_;  // pointer id -> the label it pressed
    void focusneighbour(bool next);
};

class userinput : public eng::Component {
public:
    bool overdropdownscrollbar = false;
    void pointerenterdropdownscrollbar() { overdropdownscrollbar = true; }
    void pointerexitdropdownscrollbar() { overdropdownscrollbar = false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class virtualkeyboard : public eng::Component {
public:
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class fromjs : public eng::Component {
public:
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
