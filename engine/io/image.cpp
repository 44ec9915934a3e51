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

namespace {
// The stb_image Debian ships does not check that a JPEG Huffman table holds at most 256 symbols and
// writes past its table otherwise; such files are refused before stb sees them. Walks every marker
// segment, including the tables between the scans of a progressive file.
bool jpegHuffmanTablesSound(const Bytes& b, std::size_t i) {
    std::size_t n = b.size();  // i: just after the start-of-image marker
    while (i + 1 < n) {
        if (b[i] != 0xFF) {  // stb skips stray bytes between segments to the next marker, so the check does
            ++i;
            continue;
        }
        std::uint8_t m = b[i + 1];
        if (m == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (m == 0xD9) return true;                                   // end of image
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
        if (i + 1 >= n) return true;
        std::size_t len = (std::size_t(b[i]) << 8) | b[i + 1];
        // A truncated table: stb reads its counts on past the end, so its total is unknown.
        if (m == 0xC4 && i + len > n) return false;
        if (len < 2 || i + len > n) return true;  // truncated: stb fails on it
        if (m == 0xC4) {
            std::size_t p = i + 2, end = i + len;
            while (p < end) {
                if (p + 17 > end) return false;
                std::size_t total = 0;
                for (int k = 1; k <= 16; ++k) total += b[p + std::size_t(k)];
                if (total > 256 || p + 17 + total > end) return false;
                p += 17 + total;
            }
        }
        i += len;
        if (m == 0xDA) {  // entropy-coded data up to the next marker that is not a stuffed byte or restart
            while (i + 1 < n && !(b[i] == 0xFF && b[i + 1] != 0x00 && !(b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7))) ++i;
        }
    }
    return true;
}
}  // namespace

bool decode(const Bytes& bytes, Image& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (bytes.empty()) return fail("empty image data");
    if (bytes.size() > std::size_t(INT_MAX)) return fail("image data too large");
    // stb takes any run of 0xFF fill bytes before the start-of-image marker, so the check does too.
    std::size_t soi = 0;
    while (soi < bytes.size() && bytes[soi] == 0xFF) ++soi;
    if (soi > 0 && soi < bytes.size() && bytes[soi] == 0xD8 && !jpegHuffmanTablesSound(bytes, soi + 1))
        return fail("malformed JPEG: a Huffman table holds more than 256 symbols");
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
