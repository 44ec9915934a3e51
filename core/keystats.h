#pragma once
// keystats: the 41 key states block programs react to (key-press and key-release starters) and that a
// multi-user client sends to the master. Filled from the keyboard's key events and the on-screen keyboard.
//
// ORDER: index 0 Space, 1 Up, 2 Down, 3 Right, 4 Left, 5..30 the letters a..z, 31..40 keypad 0..9. The
// key options of the block palette, vantormain.remotekeystats and the network rows use this order.
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/component.h"

class keystats : public eng::Component {
public:
    static constexpr int COUNT = 41;
    // 1 pressed, 0 released; all 0 at start. A key keeps the state of its last event.
    static inline std::array<std::uint8_t, COUNT> keystat{};
    // Key code watched at each index. Space and the letters equal their character codes (the on-screen
    // keyboard relies on that); arrows 273..276, keypad digits 256..265.
    static const std::array<std::int32_t, COUNT> keycodes;

    // A key event of the UI: every index whose code equals key gets 1 (down) or 0 (up).
    static void onkeyevent(std::int32_t key, bool down);
    // The on-screen keyboard's pointer feed: a label of exactly one character presses or releases the
    // index whose code is that character's code.
    static void onscreenkey(const std::string& label, bool down);
    // Index of a key code, -1 when none watches it.
    static int indexofcode(std::int32_t key);

    // The key-event pass: this frame's key-down and key-up edges of the input service set and clear the
    // watched indexes. Nothing else clears the vector.
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
};
