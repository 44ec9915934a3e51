/*
 * Stores an image as one flat vector indexed y * width + x and converts it to and from image
 * files. Each write that goes through raises version_, as does a resize to a new size, so a reader
 * comparing versions notices the change. Decoding and encoding both turn the rows over. Textures
 * and render targets draw their ids from one counter, so an id never names one of each.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <atomic>

#include "engine/io/image.h"

namespace eng {

namespace {
std::atomic<std::uint64_t> nextTextureId{1};
// A side of 0 or less becomes 1, so a texture built here has at least one pixel and getPixel32()
// has an edge to clamp to.
int clampSize(int v) { return v < 1 ? 1 : v > 16384 ? 16384 : v; }
}  // namespace

Texture2D::Texture2D(int w, int h, Color32 fill) : id_(nextTextureId++) {
    width_ = clampSize(w);
    height_ = clampSize(h);
    pixels_.assign(std::size_t(width_) * std::size_t(height_), fill);
}

void Texture2D::resize(int w, int h) {
    w = clampSize(w);
    h = clampSize(h);
    // An unchanged size leaves version_ alone. The clamp has to run first: resize(0, 5) on a 1x5
    // texture also ends here.
    if (w == width_ && h == height_) return;
    std::vector<Color32> np(std::size_t(w) * std::size_t(h), Color32{});
    // The overlap is anchored at the bottom left: growing 2x2 to 3x3 adds a right column and a top
    // row of Color32{}. width_ must still be the old stride while this loop reads.
    for (int y = 0; y < std::min(h, height_); ++y)
        for (int x = 0; x < std::min(w, width_); ++x)
            np[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    pixels_ = std::move(np);
    width_ = w;
    height_ = h;
    ++version_;
}

Color32 Texture2D::getPixel32(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

void Texture2D::setPixel32(int x, int y, Color32 c) {
    // Writes outside are dropped, unlike reads, which clamp; clamping here would pile them up on
    // the edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c;
    ++version_;
}

std::vector<Color> Texture2D::getPixels() const {
    std::vector<Color> out;
    out.reserve(pixels_.size());
    for (auto& p : pixels_) out.push_back(toColor(p));
    return out;
}

bool Texture2D::setPixels32(const std::vector<Color32>& px) {
    // Only the count is compared, so the 8 pixels of a 4x2 image also fit a 2x4 texture.
    if (px.size() != pixels_.size()) return false;
    pixels_ = px;
    ++version_;
    return true;
}

bool Texture2D::setPixels(const std::vector<Color>& px) {
    if (px.size() != pixels_.size()) return false;
    for (std::size_t i = 0; i < px.size(); ++i) pixels_[i] = toColor32(px[i]);
    ++version_;
    return true;
}

void Texture2D::fill(Color32 c) {
    std::fill(pixels_.begin(), pixels_.end(), c);
    ++version_;
}

bool Texture2D::loadImage(const Bytes& bytes, std::string* error) {
    image::Image img;
    if (!image::decode(bytes, img, error)) return false;
    // Checked before a member changes, which keeps the old picture on failure.
    if (img.width > 16384 || img.height > 16384) {
        if (error) *error = "image too large";
        return false;
    }
    width_ = img.width;
    height_ = img.height;
    pixels_.resize(std::size_t(width_) * std::size_t(height_));
    for (int y = 0; y < height_; ++y) {
        // With height 3, y = 0 reads file row 2 and y = 2 reads file row 0.
        const std::uint8_t* row = img.rgba.data() + std::size_t(height_ - 1 - y) * std::size_t(width_) * 4;
        for (int x = 0; x < width_; ++x)
            pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] =
                Color32{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
    }
    ++version_;
    return true;
}

std::vector<std::uint8_t> Texture2D::topDownRgba() const {
    std::vector<std::uint8_t> out(pixels_.size() * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Color32& c = pixels_[std::size_t(height_ - 1 - y) * std::size_t(width_) + std::size_t(x)];
            std::uint8_t* o = out.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
            o[0] = c.r;
            o[1] = c.g;
            o[2] = c.b;
            o[3] = c.a;
        }
    return out;
}

Bytes Texture2D::encodeToPNG() const { return image::encodePng({width_, height_, topDownRgba()}); }
Bytes Texture2D::encodeToJPG(int quality) const { return image::encodeJpeg({width_, height_, topDownRgba()}, quality); }

RenderTexture::RenderTexture(int w, int h, int depthBits)
    : width_(clampSize(w)), height_(clampSize(h)), depth_(depthBits), id_(nextTextureId++) {
    // Uses the clamped members, so the CPU copy matches the target's size.
    texture_ = std::make_shared<Texture2D>(width_, height_, Color32{0, 0, 0, 0});
}

}  // namespace eng
