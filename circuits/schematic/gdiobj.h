#pragma once
// A pen or a brush of the schematic drawing: a type, an ARGB colour and a style.
#include <cstdint>

namespace asics {

struct gdiobj {
    static constexpr int GDIPEN = 1, GDIBRUSH = 2;
    static constexpr int PS_SOLID = 0, PS_DASH = 1;
    static constexpr int TRANSPARENT = 0;

    int type = GDIPEN;
    std::uint32_t value = 0;  // ARGB
    int style = PS_SOLID;

    gdiobj() = default;
    gdiobj(int t, std::uint32_t argb, int s = PS_SOLID) : type(t), value(argb), style(s) {}
    gdiobj(int t, int r, int g, int b, int s = PS_SOLID)
        : type(t),
          value(0xFF000000u | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(b & 0xFF)),
          style(s) {}
};

}  // namespace asics
