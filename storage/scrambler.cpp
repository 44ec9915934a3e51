/*
 * Turns text into strings of digits and capital letters and back, carrying a two-byte key and a
 * checksum inside the result, and adds number and hex conversions. CryptString picks the key and
 * cryptWithKey does the encoding; DecryptString takes no key argument, because it reads the key
 * from the decoded bytes once the checksum matches. DecryptString2 runs it over pieces joined by
 * '$'. The random generator is the one state that changes between calls.
 */
#include "storage/scrambler.h"

#include <chrono>
#include <random>

namespace xyzcrypt {

namespace {

const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Reflected CRC step, low bit first. A 16-bit unit is XORed in whole but still gets eight shifts,
// which is not the same as feeding its two bytes in turn; units up to 0xFF match the byte version.
std::uint16_t crcStep(std::uint16_t crc, std::uint16_t unit) {
    crc ^= unit;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    return crc;
}

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms (C0 80 would give 0), values past 0x10FFFF and surrogates.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            // Bytes from 0x80 up become two: E9 gives C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::mt19937& rng() {
    static std::mt19937 g(std::uint32_t(std::random_device{}()) ^
                           std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return g;
}

}  // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t len) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < len; ++i) crc = crcStep(crc, data[i]);
    return crc;
}

std::uint16_t crc16(std::u16string_view units) {
    std::uint16_t crc = 0xFFFF;
    for (char16_t u : units) crc = crcStep(crc, std::uint16_t(u));
    return crc;
}

std::string cryptWithKey(std::string_view text, char key0, char key1) {
    std::string units;
    units.reserve(text.size() + 6);
    const char key[2] = {key0, key1};
    // The mask keeps the key's low six bits, so each byte's top two bits stay as they were: 'A'
    // (0x41) XORs with 1.
    for (std::size_t i = 0; i < text.size(); ++i) units += char(static_cast<unsigned char>(text[i]) ^ (key[i % 2] & 0x3F));
    units += key0;
    units += key1;
    // The key bytes are already appended, so the checksum covers them too; DecryptString checks
    // the same range.
    std::uint16_t crc = crc16(reinterpret_cast<const std::uint8_t*>(units.data()), units.size());
    static const char hex[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4) units += hex[(crc >> shift) & 15];

    std::string out;
    out.reserve((units.size() * 8 + 4) / 5);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : units) {
        // Bits are packed lowest first. Five-bit values reach only the first 32 symbols, '0' to
        // 'V'. Empty text still makes 6 bytes, 48 bits, hence 10 symbols.
        acc |= std::uint32_t(static_cast<unsigned char>(ch)) << bits;
        bits += 8;
        while (bits >= 5) {
            out += kSymbols[acc & 31];
            acc >>= 5;
            bits -= 5;
        }
    }
    if (bits > 0) out += kSymbols[acc & 31];
    return out;
}

std::string CryptString(std::string_view text, std::int32_t forcerandom) {
    // Non-zero selects the fixed key, so equal texts give equal results; zero draws a new key for
    // each call.
    if (forcerandom != 0) return cryptWithKey(text, fixedKey0, fixedKey1);
    std::uniform_int_distribution<int> letter(0, 24);  // "A".."Y"
    char k0 = char('A' + letter(rng()));
    char k1 = char('A' + letter(rng()));
    return cryptWithKey(text, k0, k1);
}

// On failure out is left untouched.
bool DecryptString(std::string_view crypted, std::string& out) {
    if (crypted.empty()) return false;
    std::string bytes;
    bytes.reserve(crypted.size() * 5 / 8 + 1);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : crypted) {
        int b = static_cast<unsigned char>(ch);
        // 'A' gives 10 and 'V' 31; the mask makes lower case read alike ('a' is 42, then 10). No
        // character is refused here, so damage is left to the checksum. Fewer than 8 bits left at
        // the end are padding and are dropped.
        int v = (b > '9' ? b - 55 : b - 48) & 31;
        acc |= std::uint32_t(v) << bits;
        bits += 5;
        if (bits >= 8) {
            bytes += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    std::size_t B = bytes.size();
    if (B < 4) return false;
    std::uint32_t want = 0;
    for (std::size_t i = B - 4; i < B; ++i) {
        int d = hexDigit(bytes[i]);
        if (d < 0) return false;
        want = (want << 4) | std::uint32_t(d);
    }
    if (crc16(reinterpret_cast<const std::uint8_t*>(bytes.data()), B - 4) != want) return false;
    // Four or five bytes can pass the checksum but have no room for the key, and B - 6 would wrap
    // round.
    if (B < 6) return false;
    const char key[2] = {bytes[B - 6], bytes[B - 5]};
    std::string text;
    text.reserve(B - 6);
    for (std::size_t i = 0; i < B - 6; ++i) text += char(static_cast<unsigned char>(bytes[i]) ^ (key[i % 2] & 0x3F));
    out = validUtf8(text) ? text : latin1ToUtf8(text);
    return true;
}

// An empty piece before a '$' fails, while a trailing '$' is accepted. On failure out may hold the
// pieces already decoded.
bool DecryptString2(std::string_view crypted, std::string& out) {
    out.clear();
    bool sawSep = false;
    std::size_t start = 0;
    while (true) {
        std::size_t d = crypted.find('$', start);
        if (d == std::string_view::npos) break;
        sawSep = true;
        std::string piece;
        if (!DecryptString(crypted.substr(start, d - start), piece)) return false;
        out += piece;
        start = d + 1;
    }
    std::string_view rest = crypted.substr(start);
    if (rest.empty()) return sawSep;
    std::string piece;
    if (!DecryptString(rest, piece)) return false;
    out += piece;
    return true;
}

std::string IntToString(std::uint64_t value, std::string_view baseChars) {
    if (baseChars.empty()) return "";
    std::uint64_t base = baseChars.size();
    // Dividing by 1 would never end the loop below.
    if (base == 1) return std::string(1, baseChars[0]);
    std::string out;
    // Runs at least once, so 0 gives the first digit character.
    do {
        out.insert(out.begin(), baseChars[value % base]);
        value /= base;
    } while (value > 0);
    return out;
}

std::string toHex(const eng::Bytes& data) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Takes either letter case; an empty string gives empty bytes, not nullopt.
std::optional<eng::Bytes> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    eng::Bytes out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(std::uint8_t(hi << 4 | lo));
    }
    return out;
}

}  // namespace xyzcrypt
