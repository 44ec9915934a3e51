#pragma once
// Bitmap: premultiplied RGBA8 pixels, top row first, at most 4096 pixels a side. A new bitmap is transparent
// black.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/values.h"
#include "engine/draw2d/types.h"

namespace eng {
class Texture2D;
}

namespace eng::draw2d {

class Bitmap {
public:
    static constexpr int maxSide = 4096;
    // Sizes are clamped to 0..maxSide.
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Keeps nothing of the old pixels: the resized bitmap is transparent black.
    void resize(int width, int height);

    // Straight alpha, as a picker reads it. Out-of-range coordinates read transparent black.
    Color getPixel(int x, int y) const;
    // Premultiplied bytes, 4 a pixel (R, G, B, A), rows top first.
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    int stride() const { return width_ * 4; }

    // Straight-alpha RGBA rows, top first (what image files store).
    std::vector<std::uint8_t> straightRgba() const;
    Bytes encodePng() const;
    // Copies into the texture (rows flipped to its bottom-up order), resizing it when the sizes differ; a
    // 0-sided bitmap gives a 1 x 1 transparent texture.
    void copyTo(Texture2D& texture) const;
    std::shared_ptr<Texture2D> toTexture() const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace eng::draw2d
