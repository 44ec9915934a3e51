#pragma once
// Value kinds of the 2D drawing kit: colours, pens, brushes, fonts, formats, points, rectangles and the
// affine matrix. y grows downwards.
#include <cstdint>
#include <string>

namespace eng::draw2d {

// Straight-alpha 8-bit colour.
struct Color {
    std::uint8_t a = 255, r = 0, g = 0, b = 0;
    static Color fromArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {a, r, g, b}; }
    static Color fromArgb(std::uint32_t argb) {
        return {std::uint8_t(argb >> 24), std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb)};
    }
    std::uint32_t toArgb() const { return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b; }
    friend bool operator==(const Color&, const Color&) = default;
};

struct PointF {
    float x = 0, y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};
struct SizeF {
    float width = 0, height = 0;
    friend bool operator==(const SizeF&, const SizeF&) = default;
};
struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    // The same box with non-negative sizes.
    RectF normalized() const {
        RectF r = *this;
        if (r.width < 0) r.x += r.width, r.width = -r.width;
        if (r.height < 0) r.y += r.height, r.height = -r.height;
        return r;
    }
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Butt caps, miter joins with limit 10; width in user units.
struct Pen {
    Color color;
    float width = 1;
};

struct SolidBrush {
    Color color;
};

// Size is the em height in pixels (user units).
struct Font {
    std::string family = "Arial";
    float size = 12;
};

enum class StringAlignment { Near, Center, Far };

struct StringFormat {
    StringAlignment alignment = StringAlignment::Near;      // horizontal
    StringAlignment lineAlignment = StringAlignment::Near;  // vertical
};

enum class FillMode { Alternate, Winding };
// Default and HighSpeed put pixel centres on whole coordinates; Half puts pixel edges there.
enum class PixelOffsetMode { Default, HighSpeed, Half };
// Kept for callers; the kit draws no images.
enum class InterpolationMode { Default, Low, High };

// Affine map (x, y) -> (m11 x + m21 y + dx, m12 x + m22 y + dy). The composing calls prepend: the given
// map acts on points first, as a scale asked under an existing transform does.
class Matrix {
public:
    Matrix() = default;
    Matrix(float m11, float m12, float m21, float m22, float dx, float dy)
        : m11_(m11), m12_(m12), m21_(m21), m22_(m22), dx_(dx), dy_(dy) {}
    static Matrix identity() { return {}; }

    float m11() const { return float(m11_); }
    float m12() const { return float(m12_); }
    float m21() const { return float(m21_); }
    float m22() const { return float(m22_); }
    float dx() const { return float(dx_); }
    float dy() const { return float(dy_); }
    bool isIdentity() const { return m11_ == 1 && m12_ == 0 && m21_ == 0 && m22_ == 1 && dx_ == 0 && dy_ == 0; }

    void reset() { *this = Matrix(); }
    void multiply(const Matrix& first);  // this = this after first
    void scale(float sx, float sy) { multiply(Matrix(sx, 0, 0, sy, 0, 0)); }
    void translate(float x, float y) { multiply(Matrix(1, 0, 0, 1, x, y)); }
    void rotate(float degrees);
    // False (and unchanged) when the map is singular or not finite.
    bool invert();

    PointF transformPoint(PointF p) const {
        double x, y;
        map(p.x, p.y, x, y);
        return {float(x), float(y)};
    }
    void map(double x, double y, double& ox, double& oy) const {
        ox = m11_ * x + m21_ * y + dx_;
        oy = m12_ * x + m22_ * y + dy_;
    }
    // The box of the four mapped corners.
    RectF mapRect(const RectF& r) const;
    // Square root of |determinant|: how much a length grows on average.
    double scaleFactor() const;
    // Axis-aligned (no rotation or shear), so rectangles stay rectangles.
    bool axisAligned() const { return m12_ == 0 && m21_ == 0; }

    friend bool operator==(const Matrix&, const Matrix&) = default;

private:
    double m11_ = 1, m12_ = 0, m21_ = 0, m22_ = 1, dx_ = 0, dy_ = 0;
};

}  // namespace eng::draw2d
