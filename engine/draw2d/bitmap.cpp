/*
 * Holds premultiplied RGBA bytes and undoes the premultiplication on the way out. Pixel reads, PNG
 * export and texture copies share one rounding, so they agree on a pixel's colour. toTexture goes
 * through copyTo, which takes its bytes from straightRgba.
 */
#include "engine/draw2d/bitmap.h"

#include <algorithm>

#include "engine/io/image.h"
#include "engine/render/texture.h"

namespace eng::draw2d {

namespace {
int side(int v) { return std::clamp(v, 0, Bitmap::maxSide); }
// Rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. The min holds bytes whose
// colour exceeds their alpha, which writes through data() can produce; alpha 0 must not reach the
// division.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) { return a == 0 ? 0 : std::uint8_t(std::min(255, (c * 255 + a / 2) / a)); }
}  // namespace

Bitmap::Bitmap(int width, int height) { resize(width, height); }

void Bitmap::resize(int width, int height) {
    width_ = side(width);
    height_ = side(height);
    pixels_.assign(std::size_t(width_) * std::size_t(height_) * 4, 0);
}

Color Bitmap::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const std::uint8_t* p = &pixels_[(std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4];
    // Color takes alpha first here, while the bytes hold it last.
    return {p[3], unpremultiply(p[0], p[3]), unpremultiply(p[1], p[3]), unpremultiply(p[2], p[3])};
}

std::vector<std::uint8_t> Bitmap::straightRgba() const {
    std::vector<std::uint8_t> out(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        std::uint8_t a = pixels_[i + 3];
        out[i] = unpremultiply(pixels_[i], a);
        out[i + 1] = unpremultiply(pixels_[i + 1], a);
        out[i + 2] = unpremultiply(pixels_[i + 2], a);
        out[i + 3] = a;
    }
    return out;
}

Bytes Bitmap::encodePng() const {
    image::Image img;
    img.width = width_;
    img.height = height_;
    img.rgba = straightRgba();
    return image::encodePng(img);
}

void Bitmap::copyTo(Texture2D& texture) const {
    int w = std::max(width_, 1), h = std::max(height_, 1);
    if (texture.width() != w || texture.height() != h) texture.resize(w, h);
    std::vector<Color32> px(std::size_t(w) * std::size_t(h), Color32{0, 0, 0, 0});
    if (width_ > 0 && height_ > 0) {
        std::vector<std::uint8_t> rgba = straightRgba();
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* row = &rgba[std::size_t(y) * std::size_t(stride())];
            // With height 3, bitmap row 0 lands in texture row 2. Inside this branch w equals
            // width_, so both rows have the same length.
            Color32* dst = &px[std::size_t(height_ - 1 - y) * std::size_t(w)];
            for (int x = 0; x < width_; ++x) dst[x] = {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
        }
    }
    texture.setPixels32(px);
}

std::shared_ptr<Texture2D> Bitmap::toTexture() const {
    auto t = std::make_shared<Texture2D>(std::max(width_, 1), std::max(height_, 1), Color32{0, 0, 0, 0});
    copyTo(*t);
    return t;
}

}  // namespace eng::draw2d
