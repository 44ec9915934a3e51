#pragma once
// Number and text readings shared by the light-emitting and I/O parts: one truncation without undefined
// behaviour, the integer and boolean words programs send, and the colour bytes of 0..1 values.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/values.h"

namespace partvalues {

// Truncation toward zero; NaN, infinities and values outside int32 give INT32_MIN.
inline std::int32_t truncint(double v) {
    if (!std::isfinite(v)) return std::numeric_limits<std::int32_t>::min();
    const double t = std::trunc(v);
    if (t < -2147483648.0 || t > 2147483647.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

inline std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}

// An integer word: blanks around, an optional sign, decimal digits, within int32. False otherwise.
inline bool parseint(const std::string& text, std::int32_t& out) {
    const std::string s = trim(text);
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > 2147483647LL) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}
inline std::int32_t intor0(const std::string& text) {
    std::int32_t v = 0;
    return parseint(text, v) ? v : 0;
}

// A decimal word with "." (blanks around, optional sign, optional exponent), finite. False otherwise.
inline bool parsedecimal(const std::string& text, double& out) {
    const std::string s = trim(text);
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// "true" / "false" in any case, blanks trimmed. False when the text is neither word.
inline bool parsebool(const std::string& text, bool& out) {
    std::string s = trim(text);
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true") out = true;
    else if (s == "false") out = false;
    else return false;
    return true;
}

inline std::int32_t clampi(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Tick comparison across the 32-bit wrap: a is later than b.
inline bool later(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) > 0;
}

}  // namespace partvalues

#include "components/partscaffold.h"

namespace partvalues {
// The placement check (a parent with a rigid body) with the part's own reason.
inline std::int32_t needparent(eng::Object& o, std::string& error, const char* reason) {
    const std::int32_t r = partscaffold::parentcheck(o, error);
    if (r != 0) error = partscaffold::tr(reason);
    return r;
}
}  // namespace partvalues
