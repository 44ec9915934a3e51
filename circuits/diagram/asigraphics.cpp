/*
 * Draws the schematic's lines, shapes and texts on a borrowed 2D graphics object, turning packed
 * ARGB colours and corner coordinates into its pens, brushes and rectangles. Coordinates arrive as
 * doubles and are narrowed to float on the way through.
 */
#include "circuits/diagram/asigraphics.h"

namespace asics {

namespace {
using namespace eng::draw2d;
// Corners may come in either order: (10, 5) and (4, 9) first give a width of -6, which
// normalized() has to straighten before drawing.
RectF box(double x1, double y1, double x2, double y2) {
    return RectF{float(x1), float(y1), float(x2 - x1), float(y2 - y1)}.normalized();
}
Pen pen(std::uint32_t argb) { return Pen{Color::fromArgb(argb), 1}; }
Font font() { return Font{"Arial", asigraphics::fontpixels}; }
}  // namespace

void asigraphics::clear(std::uint32_t argb) { g_.clear(Color::fromArgb(argb)); }

void asigraphics::line(double x1, double y1, double x2, double y2, std::uint32_t argb) {
    g_.drawLine(pen(argb), float(x1), float(y1), float(x2), float(y2));
}

void asigraphics::ellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) {
    g_.drawEllipse(pen(argb), box(x1, y1, x2, y2));
}

void asigraphics::fillellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) {
    g_.fillEllipse(SolidBrush{Color::fromArgb(argb)}, box(x1, y1, x2, y2));
}

void asigraphics::rect(double x1, double y1, double x2, double y2, std::uint32_t argb) {
    g_.drawRectangle(pen(argb), box(x1, y1, x2, y2));
}

// xy alternates x and y. Testing i + 1 drops an unpaired last value and also copes with an empty
// list.
void asigraphics::poly(const std::vector<double>& xy, std::uint32_t argb) {
    std::vector<PointF> pts;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) pts.push_back({float(xy[i]), float(xy[i + 1])});
    g_.drawPolygon(pen(argb), pts);
}

// Measured with the font it draws in, so the layout box agrees with measure().
void asigraphics::text(const std::string& s, double left, double top, std::uint32_t argb) {
    SizeF m = g_.measureString(s, font());
    g_.drawString(s, font(), SolidBrush{Color::fromArgb(argb)}, RectF{float(left), float(top), m.width, m.height});
}

void asigraphics::measure(const std::string& s, double& width, double& height) {
    SizeF m = g_.measureString(s, font());
    width = m.width, height = m.height;
}

}  // namespace asics
