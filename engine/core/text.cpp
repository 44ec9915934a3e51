/*
 * Turns doubles into text and back, converts between UTF-8 and UTF-16, and compares, re-cases,
 * splits and joins texts. These are free functions that share no mutable state. A number goes
 * through format, which picks the general, shortest, fixed, scientific or custom form; compose
 * cuts placeholders out of a pattern and hands their values to format. The round-trip form depends
 * on parseDouble to check its own output. Case changes and ordinal comparisons work on UTF-16
 * units, with byte-wise short cuts where the text is ASCII.
 */
#include "engine/core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace eng::text {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Exact decimal digits of |v| with `decimals` digits after the point, rounded half away from zero.
// Returns integer digits and fraction digits separately ("0" at least for the integer part).
void fixedDigits(double v, int decimals, std::string& intPart, std::string& fracPart) {
    // The sign is dropped here; callers put it back from signbit once they know whether the
    // rounded digits are all zero.
    v = std::fabs(v);
    // glibc prints the exact binary value; 40 extra digits leave the rounding digit exact for any
    // pattern the screens use (at most 15 decimals).
    char buf[1200];
    int extra = 40;
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals + extra);
    std::string s(buf, r.ec == std::errc() ? std::size_t(r.ptr - buf) : 0);
    auto dot = s.find('.');
    std::string ip = s.substr(0, dot);
    std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // The first dropped digit alone decides. For 2.5 with no decimals, fp starts with '5', so "2"
    // becomes "3".
    bool roundUp = fp.size() > std::size_t(decimals) && fp[decimals] >= '5';
    fp.resize(decimals);
    if (roundUp) {
        std::string all = ip + fp;
        int i = int(all.size()) - 1;
        // Carries the round-up leftwards through integer and fraction digits as one string. 9.96
        // with one decimal starts as "99", turns into "00", and gains a leading '1' below to make
        // "100", cut again into "10" and "0".
        while (i >= 0) {
            if (all[i] == '9') {
                all[i] = '0';
                --i;
            } else {
                ++all[i];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
        // Cut from the right, since the fraction keeps its length while the integer part may have
        // grown by a digit.
        ip = all.substr(0, all.size() - decimals);
        fp = all.substr(all.size() - decimals);
    }
    intPart = ip.empty() ? "0" : ip;
    fracPart = fp;
}

// Takes bare digits without a sign. A comma goes in when the number of digits still to come is a
// multiple of three: "1234567" gets one with 6 left and one with 3 left, giving "1,234,567".
std::string groupThousands(const std::string& digits) {
    std::string out;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out;
}

// Run on digits already rounded, to decide whether a minus sign may be printed.
bool allZero(const std::string& a, const std::string& b) {
    for (char c : a)
        if (c != '0') return false;
    for (char c : b)
        if (c != '0') return false;
    return true;
}

// Expects a finite value; format filters out NaN and the infinities first.
std::string fixed(double v, int decimals, bool group) {
    std::string ip, fp;
    fixedDigits(v, decimals, ip, fp);
    std::string out;
    // Decided after rounding, so -0.004 with two decimals gives "0.00" and not "-0.00".
    if (std::signbit(v) && !allZero(ip, fp)) out = "-";
    out += group ? groupThousands(ip) : ip;
    if (decimals > 0) out += "." + fp;
    return out;
}

// Callers come here only when isfinite has failed, so whatever is not NaN is an infinity and its
// sign is enough.
std::string nonFinite(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-Infinity" : "Infinity";
}

// Gets the rounded digits from the scientific form, strips trailing zeros, then places the point
// itself according to the exponent. Precision must be at least 1, because precision - 1 is the
// number of digits after the point.
std::string generalDigits(double v, int precision) {
    if (!std::isfinite(v)) return nonFinite(v);
    // Negative zero also compares equal to 0 and prints without a sign.
    if (v == 0) return "0";
    char buf[256];  // precision is at most 99 (two pattern digits)
    // A whole number the precision holds prints as its digits: the commonest value of a program.
    if (precision >= 15 && std::fabs(v) < 1e15 && v == std::trunc(v)) {
        // Below 1e15 the value fits an int64 and has at most 15 digits, so the conversion loses
        // nothing and no exponent is needed.
        auto r = std::to_chars(buf, buf + sizeof buf, std::int64_t(v));
        return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
    // buf: [-]d.ddddde[+-]xx (to_chars ignores the process locale, unlike printf)
    const char* p = buf;
    const bool neg = *p == '-';
    if (neg) ++p;
    const char* e = std::find(p, static_cast<const char*>(r.ptr), 'e');
    int exp = 0;
    // from_chars accepts a leading '-' but not a '+', so the plus is stepped over and the minus is
    // left for it to read.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
    char mant[128];
    std::size_t m = 0;
    for (const char* q = p; q != e; ++q)
        if (*q != '.') mant[m++] = *q;
    while (m > 1 && mant[m - 1] == '0') --m;
    std::string out;
    out.reserve(std::size_t(precision) + 12);
    if (neg) out += '-';
    // Plain notation covers exponents from -4 up to precision - 1. 0.0001 has exponent -4 and
    // digit "1": "0.", then three zeros, then "1".
    if (exp > -5 && exp < precision) {
        if (exp < 0) {
            out += "0.";
            out.append(std::size_t(-exp - 1), '0');
            out.append(mant, m);
        } else if (int(m) <= exp + 1) {
            // All digits lie before the point and the stripped zeros are put back: 1200 has digits
            // "12" and exponent 3, so two zeros follow.
            out.append(mant, m);
            out.append(std::size_t(exp + 1 - int(m)), '0');
        } else {
            // The point falls inside the digits: 12.5 has "125" and exponent 1, so two digits go
            // before it.
            out.append(mant, std::size_t(exp + 1));
            out += '.';
            out.append(mant + exp + 1, m - std::size_t(exp + 1));
        }
    } else {
        out += mant[0];
        if (m > 1) {
            out += '.';
            out.append(mant + 1, m - 1);
        }
        char eb[16];
        // At least two exponent digits are written, and a third when needed, as in "1E+100".
        std::snprintf(eb, sizeof eb, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += eb;
    }
    return out;
}

// Tries 15, 16, then 17 digits and keeps the first text that parses back to the same value; 17
// digits are enough for a double. 0.1 stops at 15, while 0.1 + 0.2 needs 17. Near the largest
// double a shorter text may round up past the range; parseDouble then returns nothing and the loop
// moves on.
std::string shortest(double v) {
    if (!std::isfinite(v)) return nonFinite(v);
    for (int p = 15; p <= 17; ++p) {
        std::string s = generalDigits(v, p);
        if (auto back = parseDouble(s); back && *back == v) return s;
    }
    return generalDigits(v, 17);
}

// Works in two steps: the scan collects literals, placeholder counts and flags, then the rounded
// digits are trimmed or padded to fit those counts. "###0.00" yields minInt 1, two fraction places
// and minFrac 2.
std::string custom(double v, std::string_view pattern) {
    // Only the first section (before an unquoted ';') is used: the screens use single sections.
    std::string prefix, suffix;
    int intPlaceholders = 0, minInt = 0, fracPlaceholders = 0, minFrac = 0;
    bool seenDot = false, seenPlaceholder = false, group = false, percent = false;
    bool firstZeroSeen = false;
    std::string pendingLiteral;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == ';') break;
        if (c == '\'' || c == '"') {
            // A quote that is not closed takes the rest of the pattern as literal text, and the
            // index set below ends the scan.
            auto end = pattern.find(c, i + 1);
            std::string lit(pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            (seenPlaceholder ? suffix : prefix) += lit;
            i = end == std::string::npos ? pattern.size() : end;
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) {
            (seenPlaceholder ? suffix : prefix) += pattern[++i];
            continue;
        }
        if (c == '0' || c == '#') {
            if (!suffix.empty()) suffix.clear();  // a literal between placeholders is dropped
            seenPlaceholder = true;
            if (!seenDot) {
                ++intPlaceholders;
                // From the first '0' on, a '#' before the point also forces a digit, so "0##" pads
                // to three.
                if (c == '0') firstZeroSeen = true;
                if (firstZeroSeen) ++minInt;
            } else {
                ++fracPlaceholders;
                // Holds the position of the last '0', so zeros are required up to there: "0.0#0"
                // keeps three decimals.
                if (c == '0') minFrac = fracPlaceholders;
            }
            continue;
        }
        if (c == '.') {
            if (!seenDot) {
                seenDot = true;
                // The point counts as a placeholder, so later literals go to the suffix even if no
                // digit came before it. A second point is not caught here and becomes literal
                // text.
                seenPlaceholder = true;
                continue;
            }
        }
        // A comma ahead of the first placeholder or after the point fails this test and is copied
        // as a literal.
        if (c == ',' && seenPlaceholder && !seenDot) {
            group = true;
            continue;
        }
        // The sign both scales the value and is written as a literal by the next statement: 0.25
        // with "0%" gives "25%". Quoted or escaped ones were handled above and do not scale.
        if (c == '%') percent = true;
        (seenPlaceholder ? suffix : prefix) += c;
    }
    (void)intPlaceholders;
    // NaN and the infinities are returned without the pattern's prefix and suffix.
    if (!std::isfinite(v)) return nonFinite(v);
    if (percent) v *= 100;
    std::string ip, fp;
    fixedDigits(v, fracPlaceholders, ip, fp);
    bool zero = allZero(ip, fp);
    while (int(fp.size()) > minFrac && fp.back() == '0') fp.pop_back();
    std::string_view ipv(ip);
    while (ipv.size() > 1 && ipv[0] == '0') ipv.remove_prefix(1);
    std::string intDigits(ipv);
    // With no '0' before the point a zero integer part vanishes: 0.5 with "#.0" gives ".5".
    if (intDigits == "0" && minInt == 0) intDigits.clear();
    while (int(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');
    // Must follow the padding so that added zeros are grouped too: 12 with "0,000" becomes "0012",
    // then "0,012".
    if (group) intDigits = groupThousands(intDigits);
    std::string out;
    // The minus goes ahead of the literal prefix, not directly before the digits.
    if (std::signbit(v) && !zero) out += '-';
    out += prefix + intDigits;
    // The point appears only if fraction digits remain, so "0." and 2 with "0.##" print none.
    if (!fp.empty()) out += "." + fp;
    out += suffix;
    return out;
}

}  // namespace

// Tests the empty, "G" and "R" patterns first, then a standard letter with up to two digits; what
// matches neither is read as a custom pattern.
std::string format(double value, std::string_view pattern) {
    if (pattern.empty() || pattern == "G" || pattern == "g") return general(value);
    if (pattern == "R" || pattern == "r") return shortest(value);
    char k = pattern[0];
    bool standard = pattern.size() <= 3 && std::strchr("FfNnDdGgEe", k) != nullptr;
    for (std::size_t i = 1; standard && i < pattern.size(); ++i) standard = pattern[i] >= '0' && pattern[i] <= '9';
    if (standard) {
        // -1 marks a missing number, which lets each case choose its own default while "F0" still
        // means no decimals.
        int n = pattern.size() > 1 ? std::atoi(std::string(pattern.substr(1)).c_str()) : -1;
        if (!std::isfinite(value)) return nonFinite(value);
        switch (k) {
            case 'F': case 'f': return fixed(value, n < 0 ? 2 : n, false);
            case 'N': case 'n': return fixed(value, n < 0 ? 2 : n, true);
            case 'G': case 'g': return generalDigits(value, n <= 0 ? 15 : n);
            case 'D': case 'd': {
                // Fractions are cut towards zero, not rounded. The sign is taken off before
                // padding so that it doesn't count as a digit: -5 with "D3" gives "-005".
                std::string s = fixed(std::trunc(value), 0, false);
                bool neg = s[0] == '-';
                if (neg) s.erase(0, 1);
                while (int(s.size()) < n) s.insert(s.begin(), '0');
                return neg ? "-" + s : s;
            }
            case 'E': case 'e': {
                char buf[256];
                auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, n < 0 ? 6 : n);
                std::string s(buf, std::size_t(r.ptr - buf));
                auto e = s.find('e');
                int exp = std::atoi(s.c_str() + e + 1);
                char eb[16];
                // Rewrites the exponent with at least three digits and in the pattern's letter
                // case: 1500 with "E2" gives "1.50E+003".
                std::snprintf(eb, sizeof eb, "%c%c%03d", k, exp < 0 ? '-' : '+', std::abs(exp));
                return s.substr(0, e) + eb;
            }
        }
    }
    return custom(value, pattern);
}

std::string general(double value) { return generalDigits(value, 15); }
// Widening to double is exact but exposes digits beyond float precision; 7 digits hide them again,
// so 0.1f prints "0.1".
std::string general(float value) { return generalDigits(double(value), 7); }

// Scans once from left to right. Formatted arguments go straight to the output and are not
// searched for placeholders.
std::string compose(std::string_view pattern, const std::vector<double>& args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += '}';
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        // The first '}' ends the item, so a numeric pattern inside it cannot contain one.
        auto close = pattern.find('}', i);
        if (close == std::string_view::npos) {
            out += pattern.substr(i);
            break;
        }
        std::string_view item = pattern.substr(i + 1, close - i - 1);
        std::string_view fmt;
        // The colon is split off before the comma, because the numeric pattern may hold commas
        // itself: "0,8:#,##0.0" is argument 0, width 8, pattern "#,##0.0".
        if (auto colon = item.find(':'); colon != std::string_view::npos) {
            fmt = item.substr(colon + 1);
            item = item.substr(0, colon);
        }
        int width = 0;
        if (auto comma = item.find(','); comma != std::string_view::npos) {
            // A width that does not parse counts as 0, meaning no padding.
            width = parseInt32(item.substr(comma + 1)).value_or(0);
            item = item.substr(0, comma);
        }
        // Patterns come from data files: a huge width would pad without bound.
        constexpr int kMaxWidth = 1000;
        auto index = parseInt32(item);
        if (!index || *index < 0 || std::size_t(*index) >= args.size() || width > kMaxWidth || width < -kMaxWidth) {
            out += pattern.substr(i, close - i + 1);
        } else {
            std::string s = format(args[std::size_t(*index)], fmt);
            // A positive width pads on the left and a negative one on the right; longer text is
            // not cut. Width 6 with "2.5" adds three spaces.
            int pad = std::abs(width) - int(s.size());
            if (pad > 0 && width > 0) s.insert(0, std::size_t(pad), ' ');
            if (pad > 0 && width < 0) s.append(std::size_t(pad), ' ');
            out += s;
        }
        // Stops on the closing brace; the loop's own increment steps past it.
        i = close;
    }
    return out;
}

std::optional<double> parseDouble(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    // The text is checked here and read in place: from_chars takes the same form without a leading "+".
    std::size_t i = 0;
    const bool neg = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t from = !s.empty() && s[0] == '+' ? 1 : 0;
    int digits = 0;
    // Collected for the short path below. It stops growing at 18 digits, so it cannot overflow,
    // and is used only up to 15. The sign is applied after the conversion to double, so "-0" keeps
    // it.
    std::int64_t whole = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (digits < 18) whole = whole * 10 + (s[i] - '0');
        ++i, ++digits;
    }
    const bool plain = i == s.size();
    // A whole number of up to 15 digits is exact as a double: the commonest text read.
    if (plain && digits > 0 && digits <= 15) return neg ? -double(whole) : double(whole);
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // a lone sign fail.
    if (digits == 0) return std::nullopt;
    bool exponent = false, negexp = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negexp = s[i++] == '-';
        int ed = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++ed;
        if (ed == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const char* first = s.data() + from;
    const char* last = s.data() + s.size();
    double v = 0;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    // The same error code is reported for too large and too small values, so the exponent's sign
    // tells them apart: "1e-400" reads as 0 and "1e400" as nothing.
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is no number.
        if (exponent && negexp) return neg ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
    return v;
}

std::optional<float> parseFloat(std::string_view s) {
    auto d = parseDouble(s);
    if (!d) return std::nullopt;
    float f = float(*d);
    // The value may fit a double but not a float: "1e39" turns infinite when narrowed and is
    // rejected.
    if (std::isinf(f)) return std::nullopt;
    return f;
}

std::optional<std::int32_t> parseInt32(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // Checked at each digit, so long input cannot overflow the int64. The limit is the
        // magnitude of INT32_MIN because the sign is applied later: "-2147483648" passes,
        // "2147483648" fails at the final range check.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return std::int32_t(v);
}

std::optional<std::uint32_t> parseHex(std::string_view s) {
    s = trim(s);
    // Eight hexadecimal digits fill exactly 32 bits, so accepted lengths cannot overflow.
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The lead byte's high bits give the sequence length and continuation bytes add six bits each. The
// reserve suffices, since no sequence yields more units than it has bytes.
std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; len = 4; }
        else { out += u'\uFFFD'; ++i; continue; }
        // Only the lead byte of a cut-off sequence is consumed, and decoding resumes at the next
        // byte.
        if (i + std::size_t(len) > s.size()) { out += u'\uFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. It catches overlong
        // forms: C0 80 decodes to 0, below 0x80, and is refused.
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            // Skipping one byte keeps a good character after a bad lead: C3 41 gives U+FFFD and
            // then 'A'.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits into two halves: U+1F600 leaves 0xF600, giving D83D and
            // DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += std::size_t(len);
    }
    return out;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate pairs only with a low one right after it; any other surrogate falls to
        // the replacement branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) { return toUtf16(utf8).size(); }

// Maps one unit to one unit, so the length never changes; letters whose capital form needs two
// characters, such as U+00DF, stay as they are. Surrogates pass through unchanged.
char16_t toUpperInvariant(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c < 0xB5) return c;
    if (c == 0xB5) return 0x39C;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // In these two runs capitals are odd and small letters even (0x13A gives 0x139); in the
        // rest of the block it is the reverse (0x101 gives 0x100).
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? char16_t(c - 1) : c;
        if (c == 0x131) return u'I';
        if (c == 0x17F) return u'S';
        // These have no capital in the block; 0x149 is odd and would otherwise turn into 0x148, a
        // different letter.
        if (c == 0x130 || c == 0x138 || c == 0x149) return c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    // Final sigma (0x3C2) shares its capital with ordinary sigma; subtracting 32 would land on the
    // unassigned 0x3A2.
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 32);
    if (c >= 0x3AC && c <= 0x3AF) {
        static constexpr char16_t tonos[] = {0x386, 0x388, 0x389, 0x38A};
        return tonos[c - 0x3AC];
    }
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    // Leaves out the thousands sign and the combining marks, which have no case.
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
        if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? char16_t(c - 1) : c;
        if (c == 0x4CF) return 0x4C0;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 32);
    return c;
}

// Not an exact inverse of toUpperInvariant: 0x17F upper-cases to 'S', which comes back as 's'.
char16_t toLowerInvariant(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c < 0xC0) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    // Must precede the block below, whose even-to-odd rule would give 0x179.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? char16_t(c + 1) : c;
        if (c == 0x130) return u'i';
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 0) ? char16_t(c + 1) : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 32);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
        if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? char16_t(c + 1) : c;
        if (c == 0x4C0) return 0x4CF;
        return (c % 2 == 0) ? char16_t(c + 1) : c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
    return c;
}

// Differs from byte order above the basic plane: U+1F600 starts with D83D and sorts before U+FF21,
// though its UTF-8 bytes are higher.
int compareOrdinal(std::string_view a, std::string_view b) {
    auto ua = toUtf16(a), ub = toUtf16(b);
    auto r = ua.compare(ub);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
    // Texts in ASCII compare byte by byte as their UTF-16 units would; the first other byte (or the end of
    // one text before such a byte) sends the comparison to the UTF-16 form.
    const std::size_t n = std::min(a.size(), b.size());
    bool ascii = true;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) {
            ascii = false;
            break;
        }
        // Folding to upper case affects order as well as equality: 'a' counts as 0x41 and sorts
        // before '_' (0x5F), which lower case would reverse.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
    }
    if (ascii) {
        if (a.size() == b.size()) return 0;
        // One more ASCII byte is one more unit, whatever follows it.
        const std::string_view& longer = a.size() > b.size() ? a : b;
        if (static_cast<unsigned char>(longer[n]) < 0x80) return a.size() < b.size() ? -1 : 1;
    }
    // Starts again from the beginning. An ASCII letter can equal a non-ASCII one here, as U+017F
    // and 's' both become 'S'.
    auto ua = toUtf16(a), ub = toUtf16(b);
    std::size_t m = std::min(ua.size(), ub.size());
    for (std::size_t i = 0; i < m; ++i) {
        char16_t x = toUpperInvariant(ua[i]), y = toUpperInvariant(ub[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
}

// Different byte lengths don't settle the answer, since U+017F takes two bytes and equals "s".
// Such pairs go to the full comparison.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool ascii = true, same = true;
        for (std::size_t i = 0; i < a.size() && same; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) { ascii = false; break; }
            if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
            same = x == y;
        }
        if (ascii) return same;
    }
    return compareIgnoreCase(a, b) == 0;
}

// Goes through UTF-16 and back, so malformed bytes come out as U+FFFD and the byte length may
// change.
std::string toUpper(std::string_view s) {
    auto u = toUtf16(s);
    for (auto& c : u) c = toUpperInvariant(c);
    return toUtf8(u);
}

std::string toLower(std::string_view s) {
    auto u = toUtf16(s);
    for (auto& c : u) c = toLowerInvariant(c);
    return toUtf8(u);
}

std::vector<std::string> split(std::string_view s, char sep) { return split(s, std::string_view(&sep, 1)); }

std::vector<std::string> split(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    // An empty separator would match at start without advancing, and the loop below would not end.
    if (sep.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        auto p = s.find(sep, start);
        if (p == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, p - start));
        start = p + sep.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    // An empty search text matches at any position, so it is refused up front.
    if (from.empty()) return s;
    std::size_t p = 0;
    while ((p = s.find(from, p)) != std::string::npos) {
        s.replace(p, from.size(), to);
        // Steps over the inserted text, so replacing "a" with "aa" ends.
        p += to.size();
    }
    return s;
}

// Returns a view into the caller's text, valid only as long as that text lives.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test must come first, as the subtraction would wrap around for a longer suffix.
bool endsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

}  // namespace eng::text
