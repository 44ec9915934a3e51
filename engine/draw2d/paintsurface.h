#pragma once
// PaintSurface: a component whose picture is drawn by its paint handlers into a bitmap and shown through a
// texture (a material's or a UI image's). Painting happens at most once a frame, after every lateUpdate
// and before the render pass, and only when invalidate() was called: a repaint asked in frame F shows in
// F; one asked while painting waits for the next frame. A handler's exception is logged once per surface
// and the frame goes on.
//
// Bitmap pixel (x, y) is texture coordinate ((x + 0.5) / w, 1 - (y + 0.5) / h).
#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/draw2d/bitmap.h"
#include "engine/draw2d/graphics.h"

namespace eng {
class Texture2D;
}

namespace eng::draw2d {

struct PaintEvent {
    Graphics& graphics;
    RectF clipRectangle;  // the whole surface
};

class PaintSurface final : public Component {
public:
    PaintSurface();
    ~PaintSurface() override;

    int width() const { return width_; }
    int height() const { return height_; }
    void setWidth(int w) { resize(w, height_); }
    void setHeight(int h) { resize(width_, h); }
    // Sizes are clamped to 0..Bitmap::maxSide; the picture is cleared and a repaint asked.
    void resize(int width, int height);

    Hook<void(PaintEvent&)> paint;
    void invalidate() { invalid_ = true; }
    bool invalidated() const { return invalid_; }
    // The same texture for the surface's life; its pixels follow every paint.
    const std::shared_ptr<Texture2D>& texture();
    Bitmap& bitmap() { return bitmap_; }
    std::int64_t paintCount() const { return paints_; }

    // Paints now if a repaint is due (the paint service calls it once a frame).
    void paintIfInvalid();

    void awake() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    int width_ = 256, height_ = 256;
    Bitmap bitmap_{0, 0};
    std::shared_ptr<Texture2D> texture_;
    bool invalid_ = false, painting_ = false, warned_ = false;
    std::int64_t paints_ = 0;
};

void registerDraw2dTypes();

}  // namespace eng::draw2d
