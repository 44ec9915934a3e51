#pragma once
// The request scrambler shared by the client (xyz) and the local web service: XOR with a two-letter key,
// key and CRC-16/MODBUS appended, low bytes packed into 5-bit symbols "0"-"9", "A"-"V".
//
// Units: the scrambled units are the UTF-8 bytes of the text. For ASCII that is the classic form unit for
// unit; a character above U+007F takes two or more units. The classic form kept only the low byte of each
// UTF-16 unit, so a name in Chinese, Russian or Japanese could never travel; both ends here are ours, so
// both carry UTF-8. The decoder reads the bytes as UTF-8 when they are valid UTF-8 and as Latin-1
// otherwise, so a Latin-1 text scrambled by an older encoder ("é" as E9) still reads right.
// Counters are size_t: no 16-bit length limit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/values.h"

namespace xyzcrypt {

// Key letters used by the seeded (fixed-key) mode; codes made in that mode are the same in every copy.
inline constexpr char fixedKey0 = 'V';
inline constexpr char fixedKey1 = 'K';

std::uint16_t crc16(const std::uint8_t* data, std::size_t len);  // 0xFFFF for len 0
std::uint16_t crc16(std::u16string_view units);                   // each unit combined whole

std::string cryptWithKey(std::string_view text, char key0, char key1);
// forcerandom 0: a fresh random key ("A".."Y"); any other value: the fixed key.
std::string CryptString(std::string_view text, std::int32_t forcerandom = 0);
// One piece; false (out untouched) when empty, too short or failing its CRC.
bool DecryptString(std::string_view crypted, std::string& out);
// "$"-separated pieces, texts joined; on failure out keeps the pieces decoded before.
bool DecryptString2(std::string_view crypted, std::string& out);
std::string IntToString(std::uint64_t value, std::string_view baseChars);

// Bytes inside request texts: two upper-case hex digits per byte; reading accepts either case.
std::string toHex(const eng::Bytes& data);
std::optional<eng::Bytes> fromHex(std::string_view hex);

}  // namespace xyzcrypt
