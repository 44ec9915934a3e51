#pragma once
// Drawn interface elements: Image (sprite: simple, 9-slice, filled), RawImage (texture and UV rect), Text
// and MeshLabel (the two label kinds; one text engine). Each fills the frame's draw list from its
// RectTransform; the element's own and its ancestors' rotation and scale move the quads.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/values.h"
#include "engine/text/layout.h"
#include "engine/ui/drawlist.h"

namespace eng {
class Texture2D;
}

namespace eng::ui {

class RectTransform;
class Canvas;

// A picture inside a texture: pixel rectangle, 9-slice border (left, bottom, right, top, pixels), pivot.
struct Sprite {
    std::string name;
    std::shared_ptr<Texture2D> texture;
    glm::vec4 rect{0, 0, 0, 0};
    glm::vec4 border{0, 0, 0, 0};
    glm::vec2 pivot{0.5f};
    // A sprite over a whole texture.
    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<Texture2D> t, std::string name = {});
};

// Sprites by name: registered ones first, then data/sprites/<name>.png of the shipped data. A file that
// does not decode is logged once and gives nullptr.
class Sprites {
public:
    static std::shared_ptr<Sprite> find(const std::string& name);
    static void add(std::shared_ptr<Sprite> s);
};

struct DrawContext {
    DrawList& list;
    glm::vec4 clip;  // x0, y0, x1, y1 screen pixels
    float alpha = 1;  // canvas groups' alpha
    float scale = 1;  // canvas scale factor (text pixel size)
};

class Graphic : public eng::Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    // The transition colour of a Selectable driving this graphic, multiplied in.
    Color tint{1, 1, 1, 1};
    // A face inset in its parent's frame keeps at least this many screen pixels of the frame showing on
    // each inset side, whatever the canvas scale (the skin's one-unit borders below scale 1).
    float framePixels = 0;

    RectTransform& rectTransform() const;
    virtual void populate(DrawContext& ctx) = 0;
    // Frame reuse: what the last populate drew from is recorded; changedSinceDraw() tells whether drawing
    // again could differ (placement, canvas and clip are the service's to compare).
    virtual void markDrawn();
    virtual bool changedSinceDraw() const;
    void onEnable() override;
    void onDisable() override;
    // Adds a quad over a local rectangle (x, y, w, h) of this element.
    void addQuad(DrawContext& ctx, glm::vec4 local, Color c, std::shared_ptr<Texture2D> tex = nullptr,
                 glm::vec4 uv = {0, 0, 1, 1}) const;
    // Adds triangles over local points (three per triangle) with their texture coordinates.
    void addTriangles(DrawContext& ctx, const std::vector<glm::vec2>& local, const std::vector<glm::vec2>& uvs,
                      Color c, std::shared_ptr<Texture2D> tex = nullptr) const;
    Color drawColor(const DrawContext& ctx) const;

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }

private:
    // Moves a snapped face's inset edges (lo, hi) in so its parent's frame shows framePixels on those sides.
    void keepFrame(glm::vec2 a, glm::vec2 b, glm::vec2& lo, glm::vec2& hi) const;
    Color drawnColor_{-1, -1, -1, -1}, drawnTint_{-1, -1, -1, -1};
};

class Image : public Graphic {
public:
    const reflect::Type* reflectType() const override;
    enum class Type { Simple, Sliced, Filled };
    // Radial fills sweep counter-clockwise (clockwise with fillClockwise) about a corner (90), the middle
    // of the bottom edge (180) or the centre (360), from the right (360: from the bottom); fillOrigin
    // true starts from the opposite side.
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // 0..1
    bool fillOrigin = false;  // false: from the left or bottom
    bool fillClockwise = false;
    void setFillAmount(float f) { fillAmount = f != f ? 0 : f < 0 ? 0 : f > 1 ? 1 : f; }
    void populate(DrawContext& ctx) override;
    void markDrawn() override;
    bool changedSinceDraw() const override;

private:
    struct Drawn {
        const Sprite* sprite = nullptr;
        const Texture2D* texture = nullptr;
        glm::vec4 rect{0.0f}, border{0.0f};
        glm::ivec2 texSize{0};
        Type type = Type::Simple;
        FillMethod method = FillMethod::Horizontal;
        float amount = -1;
        bool origin = false, clockwise = false;
        bool operator==(const Drawn&) const = default;
    };
    Drawn now() const;
    Drawn drawn_;
};

class RawImage : public Graphic {
public:
    const reflect::Type* reflectType() const override;
    std::shared_ptr<Texture2D> texture;
    glm::vec4 uvRect{0, 0, 1, 1};  // x, y, w, h in texture coordinates
    void populate(DrawContext& ctx) override;
    void markDrawn() override;
    bool changedSinceDraw() const override;

private:
    const Texture2D* drawnTexture_ = nullptr;
    glm::vec4 drawnUv_{-1.0f};
};

class Text : public Graphic {
public:
    const reflect::Type* reflectType() const override;
    Text() { color = Color{0.196f, 0.196f, 0.196f, 1}; }
    const std::string& text() const { return text_; }
    void setText(std::string t) {
        if (t == text_) return;
        text_ = std::move(t);
        ++revision_;
    }
    text::TextSettings settings;  // font, size, alignment, wrap, rich text...
    int fontSize() const { return settings.fontSize; }
    void setFontSize(int s) { settings.fontSize = s < 1 ? 1 : s > 500 ? 500 : s; }
    text::Align alignment() const { return settings.align; }
    void setAlignment(text::Align a) { settings.align = a; }
    bool richText() const { return settings.rich; }
    void setRichText(bool on) { settings.rich = on; }

    // True for the label of an input field: it shows what the user typed, so re-translation skips it.
    bool showsUserInput() const { return showsUserInput_; }
    void setShowsUserInput(bool on) { showsUserInput_ = on; }

    // The layout at this element's size and the canvas scale of the last draw.
    const text::TextLayout& layout() const;
    glm::vec2 preferredSize() const;
    // Drawn after the glyphs (an input field's selection and caret).
    std::function<void(DrawContext&, const Text&)> decorate;
    std::function<void(DrawContext&, const Text&)> underlay;
    // What decorate and underlay would draw, as a key: without one, a decorated label is drawn every frame.
    std::function<std::uint64_t()> decorationKey;

    void populate(DrawContext& ctx) override;
    void markDrawn() override;
    bool changedSinceDraw() const override;

private:
    std::string text_;
    std::uint64_t revision_ = 1, drawnRevision_ = 0, drawnDecoration_ = 0;
    text::TextSettings drawnSettings_;
    bool showsUserInput_ = false;
    mutable text::TextLayout layout_;
    mutable std::vector<const text::GlyphBitmap*> bitmaps_;  // per glyph of layout_, found once per build
    mutable float scale_ = 1;
};

// The text-mesh label kind: the same engine, enumerated apart.
class MeshLabel : public Text {
public:
    const reflect::Type* reflectType() const override;
};

}  // namespace eng::ui
