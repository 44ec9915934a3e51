#pragma once
// Graphics: anti-aliased drawing onto a Bitmap. Device point = transform x user point. Nothing throws:
// non-finite figures are dropped, and geometry is clipped in double precision to the bitmap (plus a margin)
// before the rasteriser's fixed-point cells see it.
//
// Clips live in device space: one set under a scale keeps holding after the transform changes. A pixel is
// drawable when its centre is inside the clip. Text metrics come straight from the font tables (unhinted
// advances, no kerning), so a measure at size s*k divided by k is the measure at size s.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw2d/bitmap.h"
#include "engine/draw2d/path.h"
#include "engine/draw2d/types.h"

namespace eng::draw2d {

// Largest font size drawn or measured; bigger sizes are taken as this one.
constexpr float maxFontSize = 2048;

// Width of the widest line and lines x line height (the primary face's line spacing, unrounded). The empty
// text measures one line. Lines split at "\n"; bad UTF-8 counts as U+FFFD.
SizeF measureString(std::string_view text, const Font& font);
// Chooses the fallback faces for a language code ("jp": Japanese CJK forms; anything else: simplified
// Chinese).
void initFonts(const std::string& languageCode);

class Graphics {
public:
    explicit Graphics(Bitmap& target);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Bitmap& bitmap() { return bitmap_; }

    // Writes the colour into every pixel inside the clip, without blending.
    void clear(Color c);
    void drawLine(const Pen& pen, float x1, float y1, float x2, float y2);
    void drawLine(const Pen& pen, PointF a, PointF b) { drawLine(pen, a.x, a.y, b.x, b.y); }
    // Negative sizes draw the normalised box.
    void drawRectangle(const Pen& pen, const RectF& r);
    void fillRectangle(const SolidBrush& brush, const RectF& r);
    void drawEllipse(const Pen& pen, const RectF& r);
    void fillEllipse(const SolidBrush& brush, const RectF& r);
    // A closed outline through the points.
    void drawPolygon(const Pen& pen, const std::vector<PointF>& points);
    void drawPath(const Pen& pen, const Path& path);
    // Every figure taken as closed, with the path's fill mode.
    void fillPath(const SolidBrush& brush, const Path& path);

    // Lines placed in the layout rectangle by the format; neither wrapped nor clipped to it.
    void drawString(std::string_view text, const Font& font, const SolidBrush& brush, const RectF& layout,
                    const StringFormat& format = {});
    SizeF measureString(std::string_view text, const Font& font) const { return draw2d::measureString(text, font); }

    // The rectangle mapped through the current transform replaces the clip.
    void setClip(const RectF& r);
    void intersectClip(const RectF& r);
    void resetClip();
    bool hasClip() const;

    const Matrix& transform() const { return matrix_; }
    void setTransform(const Matrix& m) { matrix_ = m; }
    void resetTransform() { matrix_.reset(); }
    // Prepended: they act on user points before the current transform.
    void scaleTransform(float sx, float sy) { matrix_.scale(sx, sy); }
    void translateTransform(float dx, float dy) { matrix_.translate(dx, dy); }
    void rotateTransform(float degrees) { matrix_.rotate(degrees); }

    PixelOffsetMode pixelOffsetMode() const { return offset_; }
    void setPixelOffsetMode(PixelOffsetMode m) { offset_ = m; }
    InterpolationMode interpolationMode() const { return interpolation_; }
    void setInterpolationMode(InterpolationMode m) { interpolation_ = m; }

    struct Impl;

private:
    Bitmap& bitmap_;
    Matrix matrix_;
    PixelOffsetMode offset_ = PixelOffsetMode::Default;
    InterpolationMode interpolation_ = InterpolationMode::Default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng::draw2d
