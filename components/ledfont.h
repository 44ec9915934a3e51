#pragma once
// The 5 x 5 LED font and icons, and the one mapping from a glyph or icon to LEDs that every 5 x 5
// display uses. LED k sits at row k / 5 and column k % 5 counted from the left as seen; glyph bit p at
// offset o lights column 4 - (p + o), so text reads left to right and a growing offset scrolls it left.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ledfont {

// Codes 32..126: five row bytes, top to bottom, bits 0-4 (bits 5-7 ignored).
extern const std::array<std::array<std::uint8_t, 5>, 95> f5x5;
// Icon names (lower case) and rows ("#" lit, place c = column c from the left).
extern const std::array<const char*, 63> imgname;
extern const std::array<std::array<const char*, 5>, 63> images;

// Glyph of code (outside 32..126: "?") at offset -5..5; LEDs the glyph does not cover are left untouched.
void drawglyph(int code, int offset, const std::function<void(int led, bool on)>& set);
// Icon index (all 25 LEDs); an index outside the table changes nothing.
void drawicon(int index, const std::function<void(int led, bool on)>& set);
// The icon a text names: a name (any case; unknown: 63) or, when it starts with a digit, its integer
// (unreadable: 0). 63 and above name no icon.
int iconindex(const std::string& name);

}  // namespace ledfont
