#pragma once
// The interface's draw list of one frame: what every canvas draws, in order. The null backend stops here
// (unit tests read it); a drawing backend composites it (raster.cpp) and shows the image over the screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"

namespace eng {
class Camera;
class Texture2D;
class Object;
namespace text {
struct GlyphBitmap;
}
}  // namespace eng

namespace eng::ui {

struct GlyphQuad {
    const text::GlyphBitmap* bitmap = nullptr;
    glm::vec2 origin{0.0f};  // screen pixel of the pen (baseline), y up
    Color32 color{0, 0, 0, 255};
};

struct DrawCommand {
    enum Kind { Quad, Glyphs, Triangles } kind = Quad;
    // Quad: screen corners bottom-left, top-left, top-right, bottom-right.
    glm::vec2 corners[4]{};
    Color32 color{255, 255, 255, 255};
    std::shared_ptr<Texture2D> texture;  // nullptr: plain colour
    glm::vec4 uv{0, 0, 1, 1};            // u0, v0, u1, v1
    // Glyphs of one text element; text holds the element's shown text (for tests and dumps).
    std::vector<GlyphQuad> glyphs;
    std::string text;
    // Glyph pixels -> screen pixels: identity for upright text (pens on whole pixels); an element's own
    // rotation and scale turn it (the pens then stay where they fall).
    glm::mat2 glyphBasis{1.0f};
    bool upright() const { return glyphBasis == glm::mat2(1.0f); }
    // A glyph's screen corners: bottom-left, top-left, top-right, bottom-right.
    void glyphCorners(const GlyphQuad& g, glm::vec2 (&out)[4]) const;
    // Triangles: screen points, three per triangle, with their texture coordinates (colour and texture as
    // a quad's).
    std::vector<glm::vec2> points, pointUvs;
    glm::vec4 clip{-1e9f, -1e9f, 1e9f, 1e9f};  // x0, y0, x1, y1 in screen pixels
    const Object* owner = nullptr;
    glm::vec4 bounds() const;  // x0, y0, x1, y1 of what it may touch
};

struct DrawList {
    std::vector<DrawCommand> commands;
    // Runs of commands drawn together: camera canvases right after their camera (camera set), then the
    // overlay (camera nullptr, to the end of the list).
    struct Range {
        eng::Camera* camera = nullptr;
        std::size_t begin = 0, end = 0;
    };
    std::vector<Range> ranges;
    // Draw calls a GPU batcher would need: one per run of commands sharing a texture kind and clip.
    int batches() const;
    void clear() {
        commands.clear();
        ranges.clear();
    }
};

// Composites a draw list into an RGBA image (rows bottom first, width * height), over what is there.
void rasterize(const DrawList& list, int width, int height, std::vector<Color32>& pixels);

}  // namespace eng::ui
