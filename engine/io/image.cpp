#include "engine/io/image.h"

// The implementations stay private to this file, so other areas may embed stb too.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>
#include <cstring>

namespace eng::image {

bool decode(const Bytes& bytes, Image& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (bytes.empty()) return fail("empty image data");
    if (bytes.size() > std::size_t(INT_MAX)) return fail("image data too large");
    int w = 0, h = 0, comp = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int len = int(bytes.size());
    if (!stbi_info_from_memory(data, len, &w, &h, &comp))
        return fail(std::string("not a PNG or JPEG image: ") + stbi_failure_reason());
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > maxPixels) return fail("image too large");
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!px) return fail(std::string("image decode failed: ") + stbi_failure_reason());
    out.width = w;
    out.height = h;
    out.rgba.assign(px, px + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(px);
    return true;
}

namespace {
void sink(void* ctx, void* data, int size) {
    auto* b = static_cast<Bytes*>(ctx);
    auto* p = static_cast<const std::uint8_t*>(data);
    b->insert(b->end(), p, p + size);
}
bool valid(const Image& img) {
    return img.width > 0 && img.height > 0 && std::int64_t(img.width) * img.height <= maxPixels &&
           img.rgba.size() == std::size_t(img.width) * std::size_t(img.height) * 4;
}
}  // namespace

Bytes encodePng(const Image& img) {
    Bytes out;
    if (!valid(img)) return out;
    if (!stbi_write_png_to_func(sink, &out, img.width, img.height, 4, img.rgba.data(), img.width * 4)) out.clear();
    return out;
}

Bytes encodeJpeg(const Image& img, int quality) {
    Bytes out;
    if (!valid(img)) return out;
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    if (!stbi_write_jpg_to_func(sink, &out, img.width, img.height, 4, img.rgba.data(), quality)) out.clear();
    return out;
}

}  // namespace eng::image
