/*
 * Composes, inverts and applies affine maps, calculating in double and narrowing to float in the
 * results it hands out. Rotation builds a plain matrix and goes through multiply, so it acts on
 * points before the transform already held.
 */
#include "engine/draw2d/types.h"

#include <algorithm>
#include <cmath>

namespace eng::draw2d {

void Matrix::multiply(const Matrix& a) {
    // this(a(p)): a acts first.
    Matrix r;
    r.m11_ = m11_ * a.m11_ + m21_ * a.m12_;
    r.m12_ = m12_ * a.m11_ + m22_ * a.m12_;
    r.m21_ = m11_ * a.m21_ + m21_ * a.m22_;
    r.m22_ = m12_ * a.m21_ + m22_ * a.m22_;
    r.dx_ = m11_ * a.dx_ + m21_ * a.dy_ + dx_;
    r.dy_ = m12_ * a.dx_ + m22_ * a.dy_ + dy_;
    *this = r;
}

void Matrix::rotate(float degrees) {
    double a = double(degrees) * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    Matrix r;
    // With y downwards a positive angle turns clockwise on screen: 90 degrees takes (1, 0) to (0,
    // 1).
    r.m11_ = c, r.m12_ = s, r.m21_ = -s, r.m22_ = c;
    multiply(r);
}

bool Matrix::invert() {
    double det = m11_ * m22_ - m12_ * m21_;
    if (!std::isfinite(det) || det == 0) return false;
    Matrix r;
    r.m11_ = m22_ / det;
    r.m12_ = -m12_ / det;
    r.m21_ = -m21_ / det;
    r.m22_ = m11_ / det;
    // The offset goes back through the already inverted linear part: scale 2 with dx 10 inverts to
    // m11 0.5 and dx -5.
    r.dx_ = -(r.m11_ * dx_ + r.m21_ * dy_);
    r.dy_ = -(r.m12_ * dx_ + r.m22_ * dy_);
    // A tiny determinant can pass the first test and still overflow the divisions, so the result
    // is checked before *this is overwritten.
    if (!(std::isfinite(r.m11_) && std::isfinite(r.m12_) && std::isfinite(r.m21_) && std::isfinite(r.m22_) &&
          std::isfinite(r.dx_) && std::isfinite(r.dy_)))
        return false;
    *this = r;
    return true;
}

RectF Matrix::mapRect(const RectF& r) const {
    double xs[4], ys[4];
    map(r.x, r.y, xs[0], ys[0]);
    map(double(r.x) + r.width, r.y, xs[1], ys[1]);
    map(double(r.x) + r.width, double(r.y) + r.height, xs[2], ys[2]);
    map(r.x, double(r.y) + r.height, xs[3], ys[3]);
    double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return {float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
}

double Matrix::scaleFactor() const { return std::sqrt(std::fabs(m11_ * m22_ - m12_ * m21_)); }

}  // namespace eng::draw2d
