// Any bytes as a host's launch text, through the descrambler, the split at "," and the sign-in screen's
// reading of its fields: never a crash, and the values it applies stay within their ranges.
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/login.h"
#include "storage/startwebgl.h"
#include "storage/xyz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto l = startwebgl::readlaunchtext(text);
    if (l.fields.empty()) __builtin_trap();
    const auto f = login::readlaunch(l.fields, 50);
    if (f.count != l.fields.size()) __builtin_trap();
    if (f.quality < 0 || f.quality > 5) __builtin_trap();
    if (f.framerate != 50 && (f.framerate < 0 || f.framerate > 119)) __builtin_trap();
    if (f.lang && f.lang->size() != 2) __builtin_trap();
    if (!f.scene.empty() && f.mode.size() != 1) __builtin_trap();
    // The same text scrambled by a host reads as the same fields (ASCII: bytes that are no UTF-8 read back
    // as Latin-1, by the scrambler's rule).
    for (unsigned char c : text)
        if (c >= 0x80) return 0;
    std::string scrambled;
    xyz::CryptString(text, scrambled, 0);
    const auto s = startwebgl::readlaunchtext(scrambled);
    if (s.descrambled && !l.descrambled && s.fields != l.fields) __builtin_trap();
    return 0;
}
