/*
 * Collects lines and elliptic arcs into figures and turns them into polylines for a given
 * transform. While open_ is set, lines and arcs extend the last figure through joinTo; ellipses
 * and rectangles end it and add closed figures of their own. Arcs stay as centre, radii and
 * parameter range until flatten picks a point count from their size on the device.
 */
#include "engine/draw2d/path.h"

#include <algorithm>
#include <cmath>

namespace eng::draw2d {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxArcPoints = 8192;  // a huge arc must not flatten into millions of points

bool finite(double v) { return std::isfinite(v); }

// The ellipse parameter of the point on the ray from the centre at geometric angle phi, in phi's turn.
double rayParameter(double rx, double ry, double phi) {
    // Scaling by the opposite radius turns a ray angle into a parameter: with rx 2, ry 1 and phi
    // 45 degrees, atan2(2, 1) gives about 63.4 degrees, whose point (0.894, 0.894) lies on the 45
    // degree ray. atan2 loses whole turns, so the next line adds back the nearest number of them.
    double t = std::atan2(rx * std::sin(phi), ry * std::cos(phi));
    return t + std::round((phi - t) / (2 * kPi)) * 2 * kPi;
}

}  // namespace

// Leaves figures_ non-empty with its last figure open, which lets callers push onto back()
// unchecked. The current end is worked out from the last segment in double, not from the float
// last_.
void Path::joinTo(double x, double y) {
    if (open_ && !figures_.empty()) {
        Figure& f = figures_.back();
        double lx = f.x, ly = f.y;
        if (!f.segments.empty()) {
            const Segment& s = f.segments.back();
            lx = s.arc ? s.cx + s.rx * std::cos(s.t1) : s.x;
            ly = s.arc ? s.cy + s.ry * std::sin(s.t1) : s.y;
        }
        // An arc's end is computed, so a join within rounding of it is no segment.
        double eps = 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
        if (std::fabs(lx - x) > eps || std::fabs(ly - y) > eps) f.segments.push_back({false, x, y});
        return;
    }
    figures_.push_back({x, y, {}, false});
    open_ = true;
}

void Path::addLine(float x1, float y1, float x2, float y2) {
    joinTo(x1, y1);
    figures_.back().segments.push_back({false, double(x2), double(y2)});
    last_ = {x2, y2};
}

void Path::addArc(float x, float y, float width, float height, float start, float sweep) {
    if (!(finite(x) && finite(y) && finite(width) && finite(height) && finite(start) && finite(sweep))) return;
    if (width <= 0 || height <= 0) return;
    double rx = width / 2.0, ry = height / 2.0, cx = x + rx, cy = y + ry;
    double a0 = double(start) * kPi / 180, a1 = (double(start) + sweep) * kPi / 180;
    double t0 = rayParameter(rx, ry, a0), t1;
    // Larger sweeps are cut to one turn: 720 degrees gives the same arc as 360, and the sign keeps
    // the direction.
    if (std::fabs(sweep) >= 360)
        t1 = t0 + (sweep > 0 ? 2 * kPi : -2 * kPi);
    else {
        t1 = rayParameter(rx, ry, a1);
        // Keep the sweep's direction and size: the parameter turns the same way as the ray, by less than a turn.
        while (sweep > 0 && t1 < t0) t1 += 2 * kPi;
        while (sweep < 0 && t1 > t0) t1 -= 2 * kPi;
    }
    double sx = cx + rx * std::cos(t0), sy = cy + ry * std::sin(t0);
    joinTo(sx, sy);
    Segment s;
    s.arc = true;
    s.cx = cx, s.cy = cy, s.rx = rx, s.ry = ry, s.t0 = t0, s.t1 = t1;
    figures_.back().segments.push_back(s);
    last_ = {float(cx + rx * std::cos(t1)), float(cy + ry * std::sin(t1))};
}

void Path::addEllipse(float x, float y, float width, float height) {
    RectF r = RectF{x, y, width, height}.normalized();
    if (!(finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height)) || r.width <= 0 || r.height <= 0) return;
    open_ = false;
    double rx = r.width / 2.0, ry = r.height / 2.0;
    // The start is the point at parameter 0: the box (0, 0, 10, 4) starts at (10, 2) with radii 5
    // and 2.
    Figure f{r.x + 2 * rx, r.y + ry, {}, true};
    Segment s;
    s.arc = true;
    s.cx = r.x + rx, s.cy = r.y + ry, s.rx = rx, s.ry = ry, s.t0 = 0, s.t1 = 2 * kPi;
    f.segments.push_back(s);
    last_ = {float(f.x), float(f.y)};
    figures_.push_back(std::move(f));
}

// Sizes are not normalised: a negative width runs the corners the other way round, and a zero size
// still adds a figure. Three segments are enough, as the closed flag supplies the fourth side.
void Path::addRectangle(float x, float y, float width, float height) {
    if (!(finite(x) && finite(y) && finite(width) && finite(height))) return;
    open_ = false;
    Figure f{x, y, {}, true};
    double x2 = double(x) + width, y2 = double(y) + height;
    f.segments.push_back({false, x2, double(y)});
    f.segments.push_back({false, x2, y2});
    f.segments.push_back({false, double(x), y2});
    figures_.push_back(std::move(f));
    last_ = {x, float(y2)};
}

void Path::closeFigure() {
    if (open_ && !figures_.empty()) figures_.back().closed = true;
    open_ = false;
}

void Path::flatten(const Matrix& m, std::vector<Polyline>& out, double tolerance) const {
    // The largest stretch of the map bounds how far a user-space chord can stray on the device.
    double s1 = std::hypot(double(m.m11()), double(m.m12())), s2 = std::hypot(double(m.m21()), double(m.m22()));
    double stretch = std::max(s1, s2);
    for (const Figure& f : figures_) {
        Polyline p;
        p.closed = f.closed;
        bool ok = finite(f.x) && finite(f.y);
        p.xy.push_back(f.x);
        p.xy.push_back(f.y);
        for (const Segment& s : f.segments) {
            // One non-finite value drops this figure alone; the others are still output.
            if (!ok) break;
            if (!s.arc) {
                ok = finite(s.x) && finite(s.y);
                p.xy.push_back(s.x);
                p.xy.push_back(s.y);
                continue;
            }
            double r = std::max(s.rx, s.ry) * stretch;
            double span = std::fabs(s.t1 - s.t0);
            int n = 1;
            if (r > tolerance) {
                // A chord spanning `step` strays r * (1 - cos(step / 2)) from its arc, set equal
                // to the tolerance here. With r 100 and tolerance 0.1 the step is about 0.0894, so
                // a full turn takes 71 chords.
                double step = 2 * std::acos(1 - tolerance / r);
                double want = std::ceil(span / std::max(step, 1e-9));
                // Clamped while still a double, since the count for a huge radius may not fit an
                // int.
                n = int(std::clamp(want, 1.0, double(kMaxArcPoints)));
            }
            // Without this an ellipse smaller than the tolerance would get one chord and collapse
            // to a point; a full turn gets at least 4.
            n = std::max(n, int(std::ceil(span / (kPi / 2))));  // at least one point per quarter turn
            // Starts at 1 because the arc's first point is already the polyline's last.
            for (int i = 1; i <= n; ++i) {
                double t = s.t0 + (s.t1 - s.t0) * i / n;
                p.xy.push_back(s.cx + s.rx * std::cos(t));
                p.xy.push_back(s.cy + s.ry * std::sin(t));
            }
        }
        if (ok) out.push_back(std::move(p));
    }
}

}  // namespace eng::draw2d
