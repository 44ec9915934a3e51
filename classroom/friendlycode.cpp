/*
 * Writes a number as syllables of six bits each and reads them back. utofc() goes from the highest
 * group down; fctou() works from the end of the text, where the lowest bits are. Both index the
 * same tables, so reordering these changes the meaning of existing codes.
 */
#include "classroom/friendlycode.h"

#include <array>
#include <random>

namespace {
// Table order matters: the reader takes the first entry that ends the text, so "OU" is tried before "U".
constexpr std::array<const char*, 8> pho{"TR", "Z", "R", "T", "P", "M", "N", "X"};
constexpr std::array<const char*, 8> voy{"OU", "OI", "IO", "A", "U", "I", "O", "E"};

bool endswith(const std::string& s, std::size_t len, const char* tail) {
    std::string t(tail);
    return len >= t.size() && s.compare(len - t.size(), t.size(), t) == 0;
}
}  // namespace

std::string friendlycode::getsy(std::uint32_t v) {
    v &= 63;
    return std::string(pho[v / 8]) + voy[v % 8];
}

std::string friendlycode::utofc(std::uint32_t u) {
    std::string out;
    bool started = false;
    for (int g = 4; g >= 0; --g) {
        std::uint32_t v = (u >> (6 * g)) & 63;
        // Leading zero groups are skipped, but the last is written even when zero: 0 gives "TROU",
        // 75 (groups 1 and 11) gives "TROIZA". Five groups hold 30 bits, so u must be below 2^30
        // to read back.
        if (v == 0 && !started && g != 0) continue;
        started = true;
        out += getsy(v);
    }
    return out;
}

bool friendlycode::fctou(const std::string& text, std::uint32_t& n) {
    // Empty text returns true and leaves this value in n.
    n = 0xFFFFFFFFu;
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    std::size_t len = s.size();
    std::uint32_t b = 0;
    while (len > 0) {
        int vi = -1;
        for (int i = 0; i < 8; ++i)
            if (endswith(s, len, voy[std::size_t(i)])) {
                vi = i;
                break;
            }
        if (vi < 0) return false;
        len -= std::string(voy[std::size_t(vi)]).size();
        int ci = -1;
        for (int j = 0; j < 8; ++j)
            if (endswith(s, len, pho[std::size_t(j)])) {
                ci = j;
                break;
            }
        if (ci < 0) return false;
        len -= std::string(pho[std::size_t(ci)]).size();
        if (n == 0xFFFFFFFFu) n = 0;
        n |= (std::uint32_t(vi) << (b % 32)) | (std::uint32_t(ci) << ((b + 3) % 32));
        b += 6;
    }
    return true;
}

