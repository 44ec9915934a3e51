#pragma once
// Path: figures of lines and elliptic arcs. Arcs are kept as curves and flattened only when drawn, at the
// resolution of the device, so they stay exact at any scale.
#include <vector>

#include "engine/draw2d/types.h"

namespace eng::draw2d {

class Path {
public:
    explicit Path(FillMode mode = FillMode::Alternate) : fillMode_(mode) {}

    // Joined from the open figure's last point by a straight segment when that point differs from (x1, y1);
    // starts a figure at (x1, y1) when none is open.
    void addLine(float x1, float y1, float x2, float y2);
    // The ellipse inscribed in the rectangle, from `start` sweeping `sweep` degrees clockwise from +x (angles
    // of the ray from the centre); |sweep| >= 360 is the whole ellipse. Joined like addLine. A rectangle
    // without area or with a non-finite value adds nothing.
    void addArc(float x, float y, float width, float height, float start, float sweep);
    // Closed figures of their own. The ellipse starts and ends at (x + w, y + h/2), clockwise.
    void addEllipse(float x, float y, float width, float height);
    void addRectangle(float x, float y, float width, float height);
    void addRectangle(const RectF& r) { addRectangle(r.x, r.y, r.width, r.height); }
    // Closes the open figure (a join at its start when stroked); the next addition starts a new figure.
    void closeFigure();
    // Ends the open figure without closing it.
    void startFigure() { open_ = false; }
    // The last point added ((0, 0) for an empty path).
    PointF lastPoint() const { return last_; }
    bool empty() const { return figures_.empty(); }

    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode m) { fillMode_ = m; }

    // One piece of a figure: a line to (x, y), or an arc of the ellipse (cx + rx cos t, cy + ry sin t) for t
    // from t0 to t1 (radians), which starts where the figure stands.
    struct Segment {
        bool arc = false;
        double x = 0, y = 0;
        double cx = 0, cy = 0, rx = 0, ry = 0, t0 = 0, t1 = 0;
    };
    struct Figure {
        double x = 0, y = 0;  // start
        std::vector<Segment> segments;
        bool closed = false;
    };
    const std::vector<Figure>& figures() const { return figures_; }

    // Polylines in user space, flattened so that no chord strays more than `tolerance` device pixels under
    // `m`. A figure with a non-finite value is left out; points per arc are bounded.
    struct Polyline {
        std::vector<double> xy;  // x0, y0, x1, y1, ...
        bool closed = false;
    };
    void flatten(const Matrix& m, std::vector<Polyline>& out, double tolerance = 0.1) const;

private:
    void joinTo(double x, double y);
    std::vector<Figure> figures_;
    bool open_ = false;
    PointF last_;
    FillMode fillMode_;
};

}  // namespace eng::draw2d
