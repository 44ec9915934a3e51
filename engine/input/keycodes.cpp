/*
 * Translates between key codes, SDL keycodes, key names and typed key descriptions. Printable keys
 * are handled by ASCII arithmetic and runs of keypad or function keys by offsets, with tables for
 * the rest. fromName and name share one table, so a name that name returns can be looked up again;
 * parseDescription has its own spellings and also yields modifiers and text for injected key
 * events.
 */
#include "engine/input/keycodes.h"

#include <SDL2/SDL_keycode.h>

#include <cctype>
#include <utility>

namespace eng::key {

int fromSdl(int k) {
    // SDL2 gives printable keys their ASCII code, as we do.
    if (k >= 32 && k < 127) return (k >= 'A' && k <= 'Z') ? k + 32 : k;
    if (k == SDLK_BACKSPACE) return Backspace;
    if (k == SDLK_TAB) return Tab;
    if (k == SDLK_RETURN) return Return;
    if (k == SDLK_ESCAPE) return Escape;
    if (k == SDLK_DELETE) return Delete;
    // SDL places keypad 0 after 9, so 1 to 9 form the run and 0 sits in the table. Keypad 5 gives
    // 256 + 1 + 4 = 261.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return Keypad0 + 1 + (k - SDLK_KP_1);
    if (k >= SDLK_F1 && k <= SDLK_F12) return F1 + (k - SDLK_F1);
    // SDL's F13 does not directly follow F12, hence a second range: F14 gives 282 + 12 + 1 = 295.
    if (k >= SDLK_F13 && k <= SDLK_F15) return F1 + 12 + (k - SDLK_F13);
    static const std::pair<int, int> table[] = {
        {SDLK_KP_0, Keypad0},
        {SDLK_KP_PERIOD, KeypadPeriod},
        {SDLK_KP_DIVIDE, KeypadDivide},
        {SDLK_KP_MULTIPLY, KeypadMultiply},
        {SDLK_KP_MINUS, KeypadMinus},
        {SDLK_KP_PLUS, KeypadPlus},
        {SDLK_KP_ENTER, KeypadEnter},
        {SDLK_KP_EQUALS, KeypadEquals},
        {SDLK_UP, UpArrow},
        {SDLK_DOWN, DownArrow},
        {SDLK_RIGHT, RightArrow},
        {SDLK_LEFT, LeftArrow},
        {SDLK_INSERT, Insert},
        {SDLK_HOME, Home},
        {SDLK_END, End},
        {SDLK_PAGEUP, PageUp},
        {SDLK_PAGEDOWN, PageDown},
        {SDLK_NUMLOCKCLEAR, Numlock},
        {SDLK_CAPSLOCK, CapsLock},
        {SDLK_SCROLLLOCK, ScrollLock},
        {SDLK_RSHIFT, RightShift},
        {SDLK_LSHIFT, LeftShift},
        {SDLK_RCTRL, RightControl},
        {SDLK_LCTRL, LeftControl},
        {SDLK_RALT, RightAlt},
        {SDLK_LALT, LeftAlt},
        {SDLK_RGUI, RightCommand},
        {SDLK_LGUI, LeftCommand},
        {SDLK_PRINTSCREEN, Print},
        {SDLK_MENU, Menu},
        {SDLK_PAUSE, Pause},
        {SDLK_CLEAR, Clear},
    };
    for (auto& [s, c] : table)
        if (s == k) return c;
    return None;
}

namespace {
// Order matters to name, which takes the first entry with a matching code: Return is reported as
// "RETURN", while "ENTER" works for lookup alone. Names must be upper-case, since fromName
// compares them with upper-cased input.
const std::pair<const char*, int> names[] = {
    {"BACKSPACE", Backspace},
    {"TAB", Tab},
    {"RETURN", Return},
    {"ENTER", Return},
    {"ESCAPE", Escape},
    {"SPACE", Space},
    {"DELETE", Delete},
    {"UP", UpArrow},
    {"DOWN", DownArrow},
    {"RIGHT", RightArrow},
    {"LEFT", LeftArrow},
    {"INSERT", Insert},
    {"HOME", Home},
    {"END", End},
    {"PAGE UP", PageUp},
    {"PAGE DOWN", PageDown},
    {"LEFT SHIFT", LeftShift},
    {"RIGHT SHIFT", RightShift},
    {"LEFT CTRL", LeftControl},
    {"RIGHT CTRL", RightControl},
    {"LEFT ALT", LeftAlt},
    {"RIGHT ALT", RightAlt},
    {"[.]", KeypadPeriod},
    {"[/]", KeypadDivide},
    {"[*]", KeypadMultiply},
    {"[-]", KeypadMinus},
    {"[+]", KeypadPlus},
    {"KEYPAD ENTER", KeypadEnter},
    {"[", LeftBracket},
    {"]", RightBracket},
};
std::string upper(std::string_view s) {
    std::string o(s);
    for (auto& c : o) c = char(std::toupper(static_cast<unsigned char>(c)));
    return o;
}
}  // namespace

int fromName(std::string_view n) {
    std::string u = upper(n);
    if (u.size() == 1) {
        char c = u[0];
        // Letter codes are the lower-case ASCII values, 32 above the upper-cased character: "A"
        // gives 97.
        if (c >= 'A' && c <= 'Z') return c + 32;
        if (c >= 32 && c < 127 && c != '[' && c != ']') return c;
    }
    // Keypad digits are accepted as "[7]" or "KEYPAD7", both giving 256 + 7 = 263.
    if (u.size() == 3 && u[0] == '[' && u[2] == ']' && u[1] >= '0' && u[1] <= '9') return Keypad0 + (u[1] - '0');
    if (u.size() == 7 && u.rfind("KEYPAD", 0) == 0 && u[6] >= '0' && u[6] <= '9') return Keypad0 + (u[6] - '0');
    if (u.size() >= 2 && u[0] == 'F') {
        int v = 0;
        for (std::size_t i = 1; i < u.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(u[i]))) {
                // A non-digit makes the number invalid, so the text falls through to the table, as
                // do numbers outside 1 to 15. "F12" gives 282 + 12 - 1 = 293.
                v = -1;
                break;
            }
            v = v * 10 + (u[i] - '0');
        }
        if (v >= 1 && v <= 15) return F1 + v - 1;
    }
    for (auto& [s, c] : names)
        if (u == s) return c;
    return None;
}

// The table is searched before the plain ASCII fallback, which starts above 32 because Space has a
// name there. Codes with neither, such as Numlock, give an empty string.
std::string name(int code) {
    if (code >= A && code <= Z) return std::string(1, char(code - 32));
    if (code >= Keypad0 && code <= Keypad9) return "[" + std::string(1, char('0' + code - Keypad0)) + "]";
    if (code >= F1 && code <= F15) return "F" + std::to_string(code - F1 + 1);
    for (auto& [s, c] : names)
        if (c == code) return s;
    if (code > 32 && code < 127) return std::string(1, char(code));
    return "";
}


bool parseDescription(std::string_view d, Description& out) {
    out = Description{};
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    // Prefixes first; a lone "+" (or "ctrl++") is the plus character itself.
    for (;;) {
        // Six characters are enough to hold the longest prefix, "shift+". The size checks below
        // require something to remain after a prefix, so "ctrl++" becomes Ctrl with "+", and a
        // bare "ctrl+" is not stripped and ends as an unknown name. Prefixes may come in any
        // order.
        std::string l = lower(d.substr(0, 6));
        if (l.rfind("ctrl+", 0) == 0 && d.size() > 5) {
            // These bits must match the keymod constants, because injectKeyDescription tests them
            // against Ctrl and Alt.
            out.mods |= 2;
            d.remove_prefix(5);
        } else if (l.rfind("shift+", 0) == 0 && d.size() > 6) {
            out.mods |= 1;
            d.remove_prefix(6);
        } else if (l.rfind("alt+", 0) == 0 && d.size() > 4) {
            out.mods |= 4;
            d.remove_prefix(4);
        } else {
            break;
        }
    }
    if (d.empty()) return false;
    // One character (one UTF-8 sequence): types it.
    auto u = static_cast<unsigned char>(d[0]);
    // The lead byte gives the length of the UTF-8 sequence, 0 if it cannot start one. The
    // remainder counts as a single character when that length covers all of it: "é" starts with
    // 0xC3, giving 2, and is 2 bytes long.
    std::size_t len = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 0;
    if (len != 0 && len == d.size()) {
        out.text = std::string(d);
        if (len == 1) {
            char c = char(std::tolower(u));
            // The code is the unshifted key while text keeps the case: "A" yields code 97, text
            // "A" and the Shift bit. Characters outside printable ASCII keep code None.
            out.code = (u >= 32 && u < 127) ? int(static_cast<unsigned char>(c)) : None;
            if (u >= 'A' && u <= 'Z') out.mods |= 1;
        }
        return true;
    }
    static const std::pair<const char*, int> named[] = {
        {"backspace", Backspace}, {"delete", Delete},     {"return", Return}, {"keypadenter", KeypadEnter},
        {"tab", Tab},             {"escape", Escape},     {"space", Space},   {"left", LeftArrow},
        {"right", RightArrow},    {"up", UpArrow},        {"down", DownArrow}, {"home", Home},
        {"end", End},             {"pageup", PageUp},     {"pagedown", PageDown}};
    std::string l = lower(d);
    for (auto& [n, c] : named)
        if (l == n) {
            out.code = c;
            // Space is the one named key that also types text here. Return, KeypadEnter and
            // Backspace leave it empty because Input::apply adds their characters on key down.
            if (c == Space) out.text = " ";
            return true;
        }
    // out may already carry modifier bits from the prefixes, so callers should not use it after
    // false.
    return false;
}

}  // namespace eng::key
