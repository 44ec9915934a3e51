#pragma once
// Key codes of the input system. Printable keys use their ASCII code (Space 32, "[" 91, a-z 97-122, digits
// 48-57); the others follow the classic numbering the system's programs store: keypad 0-9 256-265, arrows
// Up/Down/Right/Left 273-276, F1-F15 282-296, modifiers 303-310.
#include <string>
#include <string_view>

namespace eng::key {

constexpr int None = 0, Backspace = 8, Tab = 9, Clear = 12, Return = 13, Pause = 19, Escape = 27, Space = 32;
constexpr int Quote = 39, Comma = 44, Minus = 45, Period = 46, Slash = 47, Alpha0 = 48, Alpha9 = 57, Semicolon = 59;
constexpr int Equals = 61, LeftBracket = 91, Backslash = 92, RightBracket = 93, BackQuote = 96, A = 97, Z = 122;
constexpr int Delete = 127;
constexpr int Keypad0 = 256, Keypad9 = 265, KeypadPeriod = 266, KeypadDivide = 267, KeypadMultiply = 268;
constexpr int KeypadMinus = 269, KeypadPlus = 270, KeypadEnter = 271, KeypadEquals = 272;
constexpr int UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276;
constexpr int Insert = 277, Home = 278, End = 279, PageUp = 280, PageDown = 281;
constexpr int F1 = 282, F2 = 283, F3 = 284, F12 = 293, F15 = 296;
constexpr int Numlock = 300, CapsLock = 301, ScrollLock = 302, RightShift = 303, LeftShift = 304;
constexpr int RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308, RightCommand = 309,
              LeftCommand = 310;
constexpr int Print = 316, Menu = 319;
constexpr int Count = 512;  // codes are below this

// The code of an SDL2 key (SDL_Keycode); None for keys the system has no code for.
int fromSdl(int sdlKeycode);
// Names as programs write them, upper-case: "SPACE", "UP", "A", "[0]" for keypad digits (also "KEYPAD0"),
// "F1", "LEFT SHIFT"... Case is ignored on lookup; None for an unknown name.
int fromName(std::string_view name);
std::string name(int code);

// A key description for injected key events: one character types it ("a", "é", "中"); named keys, case
// ignored: Backspace, Delete, Return, KeypadEnter, Tab, Escape, Space, Left, Right, Up, Down, Home, End,
// PageUp, PageDown; prefixes "ctrl+", "shift+", "alt+" (modifier bits 2, 1, 4).
struct Description {
    int code = None;
    int mods = 0;
    std::string text;  // the character a one-character description types (empty for named keys)
};
bool parseDescription(std::string_view description, Description& out);

}  // namespace eng::key
