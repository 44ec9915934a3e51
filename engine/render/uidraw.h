#pragma once
// Batched 2D drawing for interface layers: vertices in target pixels (origin bottom left, y up), each with
// its colour, its clip rectangle (tested per pixel, so clips never split a batch) and the texture slot it
// samples. Slot 0 is a single-channel coverage page (glyph coverage, plus a white block for plain
// colour); slots 1..7 are RGBA textures; slot 8 reads the coverage page filtered between texels (turned or
// scaled glyphs). One batch is one draw call.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/values.h"

namespace eng {

class Texture2D;

// A single-channel (R8) image, rows in upload order (row 0 is v = 0). Shared by pointer; backends keep a
// GPU copy and upload it again when its version changes.
class CoverageTexture {
public:
    CoverageTexture(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Marks the pixels changed.
    void touch() { ++version_; }
    std::uint64_t version() const { return version_; }
    std::uint64_t id() const { return id_; }

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
    std::uint64_t id_;
};

struct UiVertex {
    float x = 0, y = 0;  // target pixels
    float u = 0, v = 0;
    Color32 color{255, 255, 255, 255};
    float clip[4] = {-1e9f, -1e9f, 1e9f, 1e9f};  // x0, y0, x1, y1: pixels whose centre is outside are left
    float slot = 0;
};

struct UiBatch {
    std::shared_ptr<CoverageTexture> coverage;   // slot 0
    std::shared_ptr<Texture2D> textures[7];      // slots 1..7
    std::uint32_t firstIndex = 0, indexCount = 0;
};

struct UiGeometry {
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles
    std::vector<UiBatch> batches;
    // Changes whenever vertices or indices change: backends upload the buffers again only then.
    std::uint64_t version = 0;
    std::uint64_t id() const { return reinterpret_cast<std::uintptr_t>(this); }
    void clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
};

}  // namespace eng
