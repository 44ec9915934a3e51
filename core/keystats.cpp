/*
 * Keeps a 0/1 state per watched key, fed by the keyboard in update and by on-screen keys through
 * onkeyevent. Both write the same slots, so the latest press or release wins.
 */
#include "core/keystats.h"

#include "engine/input/input.h"

const std::array<std::int32_t, keystats::COUNT> keystats::keycodes = [] {
    std::array<std::int32_t, COUNT> k{};
    k[0] = 32;
    k[1] = 273;
    k[2] = 274;
    k[3] = 275;
    k[4] = 276;
    for (int i = 0; i < 26; ++i) k[std::size_t(5 + i)] = 97 + i;
    for (int i = 0; i < 10; ++i) k[std::size_t(31 + i)] = 256 + i;
    return k;
}();

int keystats::indexofcode(std::int32_t key) {
    for (int i = 0; i < COUNT; ++i)
        if (keycodes[std::size_t(i)] == key) return i;
    return -1;
}

void keystats::onkeyevent(std::int32_t key, bool down) {
    for (int i = 0; i < COUNT; ++i)
        if (keycodes[std::size_t(i)] == key) keystat[std::size_t(i)] = down ? 1 : 0;
}

void keystats::onscreenkey(const std::string& label, bool down) {
    // One character, and an ASCII one: "é" (two bytes) or "Z" with caps on press nothing.
    if (label.size() != 1) return;
    // "c" is 99 and lands in slot 5 + 2 = 7. The digit "5" is 53, which is not in the table, so it
    // presses nothing.
    onkeyevent(std::int32_t(static_cast<unsigned char>(label[0])), down);
}

void keystats::update() {
    eng::Input* in = world().findService<eng::Input>();
    if (!in) return;
    for (int i = 0; i < COUNT; ++i) {
        const std::int32_t code = keycodes[std::size_t(i)];
        // Only changes are written, so a held on-screen key survives frames without keyboard
        // events. A press and release in the same frame ends at 0.
        if (in->getKeyDown(code)) keystat[std::size_t(i)] = 1;
        if (in->getKeyUp(code)) keystat[std::size_t(i)] = 0;
    }
}
