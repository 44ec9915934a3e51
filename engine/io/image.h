#pragma once
// PNG and JPEG images in memory. Pixels are RGBA8, top row first (the files' own order); textures flip
// them to their bottom-up order.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/values.h"

namespace eng::image {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, top row first
};

// Largest image accepted (pixels); bigger files are refused instead of exhausting memory.
constexpr std::int64_t maxPixels = 4096LL * 4096LL;

// Decodes PNG or JPEG bytes into RGBA8. On failure returns false, leaves out untouched and says why.
bool decode(const Bytes& bytes, Image& out, std::string* error = nullptr);
// Empty bytes when the image is empty or inconsistent.
Bytes encodePng(const Image& img);
Bytes encodeJpeg(const Image& img, int quality = 75);

}  // namespace eng::image
