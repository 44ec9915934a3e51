/*
 * Small numeric conversions between circuit values and what the 3D parts show, plus the reading of
 * a typed resistance. What must survive from one call to the next is held by the caller and passed
 * back in: the battery's resistor and the meter's last decimal places. resistorbands picks two
 * significant digits and a power of ten, and bandof turns each into a colour.
 */
#include "circuits/diagram/diagvalues.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "engine/core/text.h"

namespace asics {

std::int32_t trunc32(double v) {
    // NaN is the one value unequal to itself. The limits are tested before the cast because
    // converting an out-of-range double to an integer is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// Each call moves R one step. With U 9, I 1 and R 1 the result is 1 - 0.9 = 0.1; with maxcurrent
// 10 and I 10 it is 1 + 0.09.
double batteryresistance(double U, double I, double R, double maxcurrent, bool& overload) {
    overload = false;
    if (I >= maxcurrent) {
        overload = true;
        return R + std::fabs(U) / maxcurrent / 10;
    }
    // Kept above the series floor: the plain difference goes negative for any load under ten times R.
    if (R > 1e-4 && I != 0) return std::max(1e-4, R - std::fabs(U / I) / 10);
    return 1e-4;
}

meterreading meterdisplay(float value, int previousdecimals) {
    meterreading m;
    m.decimals = previousdecimals;
    double v = std::fabs(double(value));
    // The negated test also sends NaN here; the decimals stay as they were.
    if (!(v < 10000)) {
        m.digits = "EEEE";
        return m;
    }
    static const struct { int decimals; double scale; } ranges[] = {{3, 1000}, {2, 100}, {1, 10}, {0, 1}};
    int first = v < 10 ? 0 : v < 100 ? 1 : v < 1000 ? 2 : 3;
    for (int r = first; r < 4; ++r) {
        // The product of a float and a power of ten up to 1000 is exact in a double; nearbyint rounds it
        // half to even in the default rounding mode.
        double n = std::nearbyint(v * ranges[r].scale);
        // 9.9996 gives 10000 at scale 1000, so the next range shows it as 1000 with two decimals.
        if (n >= 10000) continue;
        char b[8];
        std::snprintf(b, sizeof b, "%04d", int(n));
        m.digits = b;
        m.decimals = ranges[r].decimals;
        m.negative = value < 0;
        return m;
    }
    m.digits = "EEEE";
    return m;
}

bandcolour bandof(int code) {
    static const bandcolour digits[10] = {
        {0, 0, 0, 1},
        {0.45098f, 0.25098f, 0.035294f, 1},
        {1, 0, 0, 1},
        {0.968627f, 0.733333f, 0.031373f, 1},
        {1, 0.921569f, 0.015686f, 1},
        {0, 1, 0, 1},
        {0, 0, 1, 1},
        {0.529412f, 0.031373f, 0.968627f, 1},
        {0.5f, 0.5f, 0.5f, 1},
        {1, 1, 1, 1},
    };
    if (code >= 0 && code <= 9) return digits[code];
    if (code == -1) return {0.7803922f, 0.6666667f, 0.1019608f, 1};
    if (code == -2) return {0.7843137f, 0.7843137f, 0.7843137f, 1};
    return {0, 0, 0, 0};
}

std::array<bandcolour, 3> resistorbands(double R) {
    std::array<bandcolour, 3> black = {bandof(0), bandof(0), bandof(0)};
    if (!std::isfinite(R)) return black;
    std::string t = eng::text::format(R, "0000000000000.0000");
    std::size_t point = t.find('.');
    if (point == std::string::npos) point = t.size();
    // The first significant digit and its place (10^place).
    std::size_t first = std::string::npos;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] >= '1' && t[i] <= '9') {
            first = i;
            break;
        }
    if (first == std::string::npos) return black;  // no significant digit: black, black, black
    long place = first < point ? long(point - first) - 1 : -long(first - point);
    int d1 = t[first] - '0', d2 = 0;
    for (std::size_t i = first + 1; i < t.size(); ++i)
        if (t[i] >= '0' && t[i] <= '9') {
            d2 = t[i] - '0';
            break;
        }
    long n = place - 1;
    return {bandof(d1), bandof(d2), bandof(n < -2 || n > 9 ? 99 : int(n))};
}

bool parseresistance(std::string_view text, double& R) {
    std::string s(eng::text::trim(text));
    for (char& c : s)
        if (c == ',') c = '.';
    double factor = 1;
    if (!s.empty()) {
        char last = s.back();
        if (last == 'k' || last == 'K') factor = 1e3;
        else if (last == 'M') factor = 1e6;
        else if (last == 'G') factor = 1e9;
        if (factor != 1) s.pop_back();
    }
    auto v = eng::text::parseDouble(s);
    // Tested after scaling, so a suffix that overflows the number is refused too.
    if (!v || !std::isfinite(*v * factor)) return false;
    double r = *v * factor;
    R = r < 0 ? 0 : r;
    return true;
}

}  // namespace asics
