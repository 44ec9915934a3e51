#pragma once
// The numbers the diagram's 3D parts compute from circuit values: the battery's internal resistance, the
// meter's display, the resistor's colour bands and its typed value, and a truncation that is defined for
// every double. The parts call these each frame or step; they keep no state of their own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace asics {

// trunc toward zero, saturated to int32; a non-number gives 0.
std::int32_t trunc32(double v);

// The battery part's step: its series resistance follows the load. U, I: the source's voltage delta and
// current; R: the series resistor now. An overload (I >= maxcurrent) raises R; otherwise R falls towards
// a tenth of the load, never below 1e-4 ohm.
double batteryresistance(double U, double I, double R, double maxcurrent, bool& overload);

// What the meter screen shows for a value: four digits ("D4"), the decimal places, the minus sign.
// A value that rounds to 10000 in its range moves to the next range; past the last one, "EEEE".
struct meterreading {
    std::string digits;
    int decimals = 0;
    bool negative = false;
};
meterreading meterdisplay(float value, int previousdecimals);

// The resistor's three bands (first digit, second digit, multiplier) as RGBA colours.
struct bandcolour {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const bandcolour&, const bandcolour&) = default;
};
std::array<bandcolour, 3> resistorbands(double R);
bandcolour bandof(int code);  // 0..9 digits, -1 gold, -2 silver, else none (0, 0, 0, 0)

// A typed resistance: "." or "," as the decimal mark, an exponent, a k, M or G suffix. False for a text
// that does not read as a finite number (R is then kept); a negative value reads as 0.
bool parseresistance(std::string_view text, double& R);

}  // namespace asics
