#pragma once
// Texture2D: an RGBA8 image kept on the CPU, rows bottom-up (row 0 is the bottom of the picture, as texture
// coordinates count). Shared by pointer (std::shared_ptr<Texture2D>). RenderTexture: a camera target whose
// pixels are read back into a Texture2D after every render.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/values.h"

namespace eng {

enum class FilterMode : std::int32_t { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class WrapMode : std::int32_t { Repeat = 0, Clamp = 1 };

class Texture2D {
public:
    Texture2D() : Texture2D(2, 2) {}
    Texture2D(int width, int height, Color32 fill = Color32{205, 205, 205, 255});

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    int width() const { return width_; }
    int height() const { return height_; }
    // Sizes are clamped to 1..16384 per side. Pixels are kept where they overlap.
    void resize(int width, int height);

    // Out-of-range coordinates are clamped to the edge.
    Color32 getPixel32(int x, int y) const;
    Color getPixel(int x, int y) const { return toColor(getPixel32(x, y)); }
    void setPixel(int x, int y, Color c) { setPixel32(x, y, toColor32(c)); }
    void setPixel32(int x, int y, Color32 c);
    // Every pixel, bottom row first, left to right.
    const std::vector<Color32>& getPixels32() const { return pixels_; }
    std::vector<Color> getPixels() const;
    // False (and nothing changes) when the count is not width * height.
    bool setPixels32(const std::vector<Color32>& px);
    bool setPixels(const std::vector<Color>& px);
    void fill(Color32 c);
    // Marks the pixels changed for the GPU copy (setters do it too; kept for authored code).
    void apply() { ++version_; }

    // Decodes PNG or JPEG bytes and takes the image's size. False (texture unchanged) on bad data.
    bool loadImage(const Bytes& bytes, std::string* error = nullptr);
    Bytes encodeToPNG() const;
    Bytes encodeToJPG(int quality = 75) const;
    // Top-row-first RGBA8 bytes, as image files store them.
    std::vector<std::uint8_t> topDownRgba() const;

    FilterMode filterMode() const { return filter_; }
    void setFilterMode(FilterMode f) {
        filter_ = f;
        ++version_;
    }
    WrapMode wrapMode() const { return wrap_; }
    void setWrapMode(WrapMode w) {
        wrap_ = w;
        ++version_;
    }

    std::uint64_t version() const { return version_; }
    std::uint64_t id() const { return id_; }

private:
    std::string name_;
    int width_ = 0, height_ = 0;
    std::vector<Color32> pixels_;
    FilterMode filter_ = FilterMode::Bilinear;
    WrapMode wrap_ = WrapMode::Repeat;
    std::uint64_t version_ = 1;
    std::uint64_t id_ = 0;
};

class RenderTexture {
public:
    RenderTexture(int width, int height, int depthBits = 24);
    int width() const { return width_; }
    int height() const { return height_; }
    int depthBits() const { return depth_; }
    // The CPU copy of the last render into this target (bottom row first).
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    std::uint64_t id() const { return id_; }
    // Counts renders into the target (a reader can tell a fresh image from an old one).
    std::uint64_t renderCount() const { return renders_; }
    // Expires with the render texture: backends drop their copy of a dead target.
    std::weak_ptr<char> lifetime() const { return alive_; }

private:
    friend class RenderSystem;
    int width_, height_, depth_;
    std::shared_ptr<Texture2D> texture_;
    std::uint64_t id_;
    std::uint64_t renders_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace eng
