// The drawing layer of the block view: rounded outlines walked one segment late so each turn can be
// rounded, the eight block shapes, labels and value slots, and the small primitives around them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "blocks/display.h"
#include "core/vantormain.h"
#include "engine/core/world.h"

namespace d2 = eng::draw2d;

namespace {

// The four numbers go to snprintf whether or not fmt uses them; surplus arguments are ignored, so
// "close" can pass none. The text s is appended outside the 160-byte buffer, so a long label is
// not cut short.
void logcall(const char* fmt, double a = 0, double b = 0, double c = 0, double d = 0, const std::string& s = {}) {
    if (!display::kitlog) return;
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    display::kitlog->push_back(s.empty() ? std::string(buf) : std::string(buf) + " \"" + s + "\"");
}

// Reads the colour as alpha, red, green, blue from the top byte down. tocolor takes red from the
// low byte instead, so the two must not be swapped.
d2::Color argb(std::uint32_t c) { return d2::Color::fromArgb(c); }

// Outline of the bands a label text is centred in.
d2::StringFormat format(d2::StringAlignment h, d2::StringAlignment v) {
    d2::StringFormat f;
    f.alignment = h;
    f.lineAlignment = v;
    return f;
}

// Sends one fill to up to three places: the text log, the replay list and the live surface, each
// of which may be null. The replay entry captures a copy of m_path, because newpath replaces the
// shared path before the list is played back.
void fillpath(d2::Color c) {
    if (display::kitlog) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "fillPath %08X", c.toArgb());
        display::kitlog->push_back(buf);
    }
    if (display::kitreplay)
        display::kitreplay->push_back([p = display::m_path, c](d2::Graphics& g) { g.fillPath(d2::SolidBrush{c}, p); });
    if (display::ge) display::ge->fillPath(d2::SolidBrush{c}, display::m_path);
}

void strokepath(d2::Color c, float w) {
    if (display::kitlog) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "drawPath %08X w=%g", c.toArgb(), double(w));
        display::kitlog->push_back(buf);
    }
    if (display::kitreplay)
        display::kitreplay->push_back([p = display::m_path, c, w](d2::Graphics& g) { g.drawPath(d2::Pen{c, w}, p); });
    if (display::ge) display::ge->drawPath(d2::Pen{c, w}, display::m_path);
}

void newpath() { display::m_path = d2::Path(d2::FillMode::Winding); }

void pathline(double x1, double y1, double x2, double y2) {
    logcall("line %.3f %.3f %.3f %.3f", x1, y1, x2, y2);
    display::m_path.addLine(float(x1), float(y1), float(x2), float(y2));
}

// Formats its own log line because logcall carries four numbers and an arc has six. Angles are in
// degrees, and a positive sweep runs clockwise on screen, as the corners in roundrect show.
void patharc(double x, double y, double w, double h, double start, double sweep) {
    if (display::kitlog) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "arc %.3f %.3f %.3f %.3f %.3f %.3f", x, y, w, h, start, sweep);
        display::kitlog->push_back(buf);
    }
    display::m_path.addArc(float(x), float(y), float(w), float(h), float(start), float(sweep));
}

void pathclose() {
    logcall("close");
    display::m_path.closeFigure();
}

// A rounded rectangle of lines and four arcs of 2r x 2r.
void roundrect(double x, double y, double w, double h, double r) {
    const double d = 2 * r;
    patharc(x, y, d, d, 180, 90);
    pathline(x + r, y, x + w - r, y);
    patharc(x + w - d, y, d, d, 270, 90);
    pathline(x + w, y + r, x + w, y + h - r);
    patharc(x + w - d, y + h - d, d, d, 0, 90);
    pathline(x + w - r, y + h, x + r, y + h);
    // This arc ends at (x, y + h - r), and the first arc began at (x, y + r), so the closing line
    // below supplies the left side without a pathline of its own.
    patharc(x, y + h - d, d, d, 90, 90);
    pathclose();
}

// The last step of a walk: closing joins the path's end to its first point. The pen position is not used:
// the value shape's walk ends past its start, at the top-left corner, and a line from there would stick out
// above the rounded corner.
void closewalk() { pathclose(); }

// Runs 60 + 15 + 35 + 15 = 125 to the right and dips 15 down on the way, ending at the height
// where it began. rightarm and leftward count on that 125.
void notch() {
    display::addpart(0, 0, 0, 60, 0);
    display::addpart(0, 0, 0, 15, 15);
    display::addpart(0, 0, 0, 35, 0);
    display::addpart(0, 0, 0, 15, -15);
}

// The notch mirrored and walked right to left: 65 wide and 15 deep, ending at its starting height.
// With the 60 that leftward adds after it, it lies straight below the notch of the top edge, so
// stacked blocks interlock.
void tab() {
    display::addpart(0, 0, 0, -15, 15);
    display::addpart(0, 0, 0, -35, 0);
    display::addpart(0, 0, 0, -15, -15);
}

// A notched top edge of length 125 + d, then down the right side.
void rightarm(double d, double h) {
    notch();
    display::addpart(0, 0, 0, d, 0);
    display::addpart(0, 0, 0, 0, h);
}

// Back along a bottom edge of length d + 125 with the tab below the notch.
void leftward(double d) {
    display::addpart(0, 0, 0, -d, 0);
    tab();
    display::addpart(0, 0, 0, -60, 0);
}

// The sign is tested before the cast, since -1, the mark for an empty link, would turn into a huge
// size_t. The chain and slot lookups here go through this check.
bool validindex(std::int32_t n, const std::vector<_iSi>& iSis) { return n >= 0 && std::size_t(n) < iSis.size(); }

}  // namespace

// Converts with truncation towards zero and without the undefined behaviour of an out-of-range
// cast. NaN and positive infinity both give the smallest int32, while a finite value that is too
// large gives the largest, so the infinity test has to stay ahead of the clamps.
std::int32_t display::toint(double v) {
    if (std::isnan(v) || v == std::numeric_limits<double>::infinity()) return std::numeric_limits<std::int32_t>::min();
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

d2::Color display::tocolor(std::uint32_t c) {
    // A zero top byte means that no alpha was given and is read as opaque. For example 0x000000FF
    // becomes solid red, and 0x800000FF is the same red at alpha 128. A fully transparent colour
    // cannot be expressed this way.
    const std::uint8_t a = c < 0x1000000u ? 255 : std::uint8_t(c >> 24);
    return d2::Color::fromArgb(a, std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16));
}

// The size returned is already multiplied by globalscale. measurestring divides that scale out
// again, and drawstringinrect drops the zoom from the transform, so the scale must not be applied
// a second time.
d2::Font display::font(float size) {
    d2::Font f;
    f.family = "Arial";
    f.size = size * zeravura::globalscale;
    return f;
}

// Returns the size in unscaled block units. The cache holds the scaled measurement, and f.size in
// the key already includes the zoom, so each zoom level gets its own entry. The font family is not
// part of the key, which relies on callers using fonts from font().
d2::SizeF display::measurestring(const std::string& txt, const d2::Font& f) {
    // Labels are measured on every pass; the cache keeps that to one font-table walk per (text, size).
    auto key = std::make_pair(txt, f.size);
    auto it = measures_.find(key);
    d2::SizeF s;
    if (it != measures_.end()) {
        s = it->second;
    } else {
        s = d2::measureString(txt, f);
        // The whole cache is dropped once it passes 4096 entries. That is harmless to this call,
        // because s is a copy and not a reference into the map.
        if (measures_.size() > 4096) measures_.clear();
        measures_.emplace(std::move(key), s);
    }
    const float g = zeravura::globalscale != 0 ? zeravura::globalscale : 1;
    return {s.width / g, s.height / g};
}

void display::drawstringinrect(const std::string& txt, const d2::Font& f, d2::Color color, d2::RectF BB,
                               const d2::StringFormat& sf) {
    // Left-aligned text is inset by 5 here, so callers pass the bare edge of the block or slot.
    // The shift comes before logging and mapping, so both see the inset rectangle.
    if (sf.alignment == d2::StringAlignment::Near) BB.x += 5;
    logcall("drawString %g %g %g %g", BB.x, BB.y, BB.width, BB.height, txt);
    if (!ge) return;
    // Text is rasterised at device resolution with a font that already carries the scale.
    const bool rescale = zeravura::globalscale != 1;
    const d2::Matrix saved = ge->transform();
    if (rescale) {
        ge->setTransform(zeravura::initialmat);
        d2::Matrix inv = zeravura::initialmat;
        // The rectangle goes through the current transform to device space and back through the
        // inverse of initialmat, so it lands on the same pixels once initialmat is in force. With
        // a current scale of 2 and an identity initialmat, a box at 10,10 sized 100 x 50 becomes
        // 20,20 sized 200 x 100.
        d2::RectF dev = saved.mapRect(BB);
        if (inv.invert()) dev = inv.mapRect(dev);
        BB = dev;
    }
    ge->drawString(txt, f, d2::SolidBrush{color}, BB, sf);
    if (rescale) ge->setTransform(saved);
    if (kitreplay)
        kitreplay->push_back([=, m = zeravura::initialmat](d2::Graphics& g) {
            if (rescale) g.setTransform(m);
            g.drawString(txt, f, d2::SolidBrush{color}, BB, sf);
            if (rescale) g.setTransform(saved);
        });
}

void display::displayinfos(std::int32_t x, std::int32_t y, const std::string& txt) {
    const d2::Font f = font(20);
    const d2::SizeF s = measurestring(txt, f);
    drawstringinrect(txt, f, d2::Color::fromArgb(255, 0, 0, 0), {float(x), float(y), s.width, s.height},
                     format(d2::StringAlignment::Near, d2::StringAlignment::Center));
}

void display::setclip(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy, float scale) {
    // Written as a negated test so that NaN falls back to 1 as well as zero and negative scales.
    if (!(scale > 0)) scale = 1;
    // Only the size is divided by the scale; x and y are used as given. A width of 801 at scale 2
    // becomes 400, since the fraction is cut off.
    const d2::RectF r{float(x), float(y), float(std::trunc(cx / scale)), float(std::trunc(cy / scale))};
    logcall("setClip %g %g %g %g", r.x, r.y, r.width, r.height);
    if (kitreplay) kitreplay->push_back([r](d2::Graphics& g) { g.setClip(r); });
    if (ge) ge->setClip(r);
}

void display::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t pencolor,
                   float lineweight) {
    logcall("drawLine %g %g %g %g", x1, y1, x2, y2);
    const d2::Pen pen{tocolor(pencolor), lineweight};
    if (kitreplay)
        kitreplay->push_back([=](d2::Graphics& g) { g.drawLine(pen, float(x1), float(y1), float(x2), float(y2)); });
    if (ge) ge->drawLine(pen, float(x1), float(y1), float(x2), float(y2));
}

std::int32_t display::addcorner(double line1X1, double line1Y1, double& line1X2, double& line1Y2, double& line2X1,
                                double& line2Y1, double line2X2, double line2Y2, double radius, double& arcX,
                                double& arcY, double& arcWidth, double& arcHeight, double& arcStartAngle,
                                double& arcSweepAngle) {
    arcX = arcY = arcWidth = arcHeight = arcStartAngle = arcSweepAngle = 0;
    const double Cx = line1X2, Cy = line1Y2;
    // Both angles are taken looking outward from the corner, so a straight continuation shows up
    // as a difference of pi and a fold back as 0. Neither case has a usable tangent circle.
    const double a1 = std::atan2(line1Y1 - Cy, line1X1 - Cx);
    const double a2 = std::atan2(line2Y2 - Cy, line2X2 - Cx);
    const double diff = a2 - a1;
    if (diff == 0 || std::fabs(diff) == M_PI) return 0;
    const double half = diff / 2;
    const double t = std::tan(half);
    double r = radius;
    // s is the distance from the corner to the touch points, and its sign tells on which side of
    // the bisector the centre lies. A right angle with radius 20 gives s = 20. The 135 degree bend
    // into a notch gives 20 / tan(67.5°), about 8.3.
    double s = r / t;
    const double L1 = std::hypot(line1X2 - line1X1, line1Y2 - line1Y1) / 2;
    const double L2 = std::hypot(line2X2 - line2X1, line2Y2 - line2Y1) / 2;
    // The arc may use up at most half of either line, which leaves room for the corner at the
    // other end. If a side is 15 long, s drops to 7.5, and for a right angle the radius becomes
    // 7.5 too. t and s share a sign, so r stays positive.
    if (std::fabs(s) > L1 || std::fabs(s) > L2) {
        s = std::copysign(std::min(L1, L2), s);
        r = t * s;
    }
    const double d = r / std::sin(half);
    const double ux = std::cos(a1 + half), uy = std::sin(a1 + half);
    const double Mx = double(float(s > 0 ? Cx + d * ux : Cx - d * ux));
    const double My = double(float(s > 0 ? Cy + d * uy : Cy - d * uy));
    const double as = std::fabs(s);
    const double T1x = Cx + as * std::cos(a1), T1y = Cy + as * std::sin(a1);
    const double T2x = Cx + as * std::cos(a2), T2y = Cy + as * std::sin(a2);
    const double start = std::atan2(T1y - My, T1x - Mx);
    double sweep = std::atan2(T2y - My, T2x - Mx) - start;
    // Brings the sweep into the range from -pi to pi, so that the arc takes the short way round
    // the corner and not the long way about the circle.
    if (sweep > M_PI)
        sweep = -(2 * M_PI - sweep);
    else if (sweep < -M_PI)
        sweep += 2 * M_PI;
    arcX = Mx - r;
    arcY = My - r;
    arcWidth = 2 * r;
    arcHeight = 2 * r;
    arcStartAngle = start * 57.29577951308232;
    arcSweepAngle = sweep * 57.29577951308232;
    // The lines are shortened last, because the lengths and angles above need the untrimmed
    // corner.
    line1X2 = T1x;
    line1Y2 = T1y;
    line2X1 = T2x;
    line2Y1 = T2y;
    return 1;
}

// Adds one step to a walk. The first call gives an absolute start; later ones give offsets from
// the last point. A segment is drawn when the next one arrives, since its end depends on the turn
// that follows. The final segment therefore stays pending until closefigure or closewalk joins the
// ends. nocorner and dontdraw act on the pending segment, not on the one passed in.
void display::addpart(std::int32_t first, std::int32_t dontdraw, std::int32_t nocorner, double X, double Y) {
    __maxx = std::max(__maxx, toint(X));
    __maxy = std::max(__maxy, toint(Y));
    if (first) {
        FIRSTX = LASTX = line1x1 = X;
        FIRSTY = LASTY = line1y1 = Y;
        phase = 0;
        return;
    }
    LASTX += X;
    LASTY += Y;
    if (phase == 0) {
        line1x2 = line2x1 = LASTX;
        line1y2 = line2y1 = LASTY;
        phase = 1;
        return;
    }
    if (phase == 1) {
        line2x2 = LASTX;
        line2y2 = LASTY;
    } else {
        line1x1 = P.x;
        line1y1 = P.y;
        line1x2 = line2x1 = line2x2;
        line1y2 = line2y1 = line2y2;
        line2x2 = LASTX;
        line2y2 = LASTY;
    }
    if (dontdraw) {
        // Skipping the drawing still moves the pen to the nominal end of the skipped segment, so
        // the next line starts there. The starter block uses this to step past its hat.
        P = {float(line1x2), float(line1y2)};
    } else {
        double ax, ay, aw, ah, as, asw;
        std::int32_t arc = 0;
        if (!nocorner)
            arc = addcorner(line1x1, line1y1, line1x2, line1y2, line2x1, line2y1, line2x2, line2y2, 20, ax, ay, aw, ah,
                            as, asw);
        pathline(line1x1, line1y1, line1x2, line1y2);
        if (arc) patharc(ax, ay, aw, ah, as, asw);
        P = m_path.lastPoint();
    }
    ++phase;
}

// Its colours have alpha in the top byte and go through argb, unlike the block colours, which go
// through tocolor. The fill comes before the closing line is added, and LASTX and FIRSTX come from
// the walk just made.
void display::closefigure(bool fillit, bool draw, std::uint32_t fillcolor, std::uint32_t drawcolor) {
    if (fillit) {
        m_path.setFillMode(d2::FillMode::Winding);
        fillpath(argb(fillcolor));
    }
    if (draw) {
        pathline(LASTX, LASTY, FIRSTX, FIRSTY);
        strokepath(argb(drawcolor), 1);
    }
}

void display::drawbutton(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy, const std::string& txt) {
    newpath();
    // The walk starts halfway down the left side, so that the seam falls on a straight stretch and
    // all four corners get rounded.
    addpart(1, 0, 0, x, y + cy / 2.0);
    addpart(0, 0, 0, 0, -(cy / 2.0));
    addpart(0, 0, 0, cx, 0);
    addpart(0, 0, 0, 0, cy);
    // The cast comes before the minus sign because negating the unsigned cx would wrap to a huge
    // positive offset.
    addpart(0, 0, 0, -double(cx), 0);
    addpart(0, 0, 0, 0, -(cy / 2.0));
    closefigure(true, true, 0xFFFFFBF7u, 0xFF000000u);
    drawstringinrect(txt, font(20), d2::Color::fromArgb(255, 0, 0, 0), {float(x), float(y), float(cx), float(cy)},
                     format(d2::StringAlignment::Center, d2::StringAlignment::Center));
}

// Draws a category label and its coloured dot. rx and ry give the centre of the label and not its
// corner: a name 100 wide at x = 0, y = 0 fills 50 to 150, so they become 100 and 40. rcx and cx
// are the text width alone, without the 50 left for the dot.
void display::rendercatname(std::int32_t x, std::int32_t y, const std::string& name, std::uint32_t color,
                            std::int32_t& rx, std::int32_t& ry, std::uint32_t& rcx, std::uint32_t& rcy,
                            std::uint32_t& cx, std::uint32_t& cy, std::int32_t curcat) {
    const d2::Font f = font(curcat ? 24.f : 20.f);
    const d2::SizeF s = measurestring(name, f);
    rcx = cx = std::uint32_t(std::max(0.f, s.width));
    rcy = std::uint32_t(std::max(0.f, s.height));
    cy = 80;
    drawstringinrect(name, f, d2::Color::fromArgb(255, 0, 0, 0), {float(x + 50), float(y), s.width, 80},
                     format(d2::StringAlignment::Center, d2::StringAlignment::Center));
    rx = toint(x + 50 + s.width / 2);
    ry = y + 40;
    newpath();
    logcall("ellipse %.3f %.3f %.3f %.3f", x + 16, y + 30, 25, 25);
    m_path.addEllipse(float(x + 16), float(y + 30), 25, 25);
    d2::Color c = tocolor(color);
    // The category colour may carry its own alpha, and the dot is forced opaque.
    c.a = 255;
    fillpath(c);
}

// Adds up a stack by following the after links, taking 14 off each height for the overlap of tab
// and notch. Two blocks with a cy of 95 give 162. The seen marks stop a chain that loops back, and
// an invalid pos gives 0.
std::uint32_t display::computeheight(std::uint32_t pos, const std::vector<_iSi>& iSis) {
    std::int64_t h = 0;
    std::vector<char> seen(iSis.size(), 0);
    for (std::int32_t p = std::int32_t(pos); validindex(p, iSis) && !seen[std::size_t(p)]; p = iSis[std::size_t(p)].after) {
        seen[std::size_t(p)] = 1;
        h += std::int64_t(iSis[std::size_t(p)].cy) - 14;
    }
    return std::uint32_t(std::clamp<std::int64_t>(h, 0, 1 << 24));
}

std::uint32_t display::computemaxdeepvalue(std::uint32_t pos, const std::vector<_iSi>& iSis) {
    // Depth-first with an explicit stack; a block met twice (a cycle or a shared slot) adds nothing more.
    if (!validindex(std::int32_t(pos), iSis)) return 0;
    std::vector<char> seen(iSis.size(), 0);
    std::vector<std::pair<std::int32_t, std::uint32_t>> todo{{std::int32_t(pos), 0}};
    seen[pos] = 1;
    std::uint32_t deepest = 0;
    while (!todo.empty()) {
        // The structured binding copies the entry, so p and depth stay valid after the pop and
        // while new entries are pushed.
        auto [p, depth] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, depth);
        for (std::int32_t n : iSis[std::size_t(p)].valuesblock)
            if (validindex(n, iSis) && !seen[std::size_t(n)]) {
                seen[std::size_t(n)] = 1;
                todo.push_back({n, depth + 1});
            }
    }
    return deepest;
}

// Measures, outlines and labels one block. Sizes flow upwards: the cx and cy of nested and
// enclosed blocks are read from iSis, so those must be laid out first. This block's own size goes
// back through getcx and getcy and is not stored in iSis here. Positions flow downwards: blocks in
// slots get their x and y from this call. With calconly set, the fills, strokes and text are
// skipped, but the path is still walked.
void display::drawblock(std::int32_t palette, std::int32_t calconly, std::int32_t type, const std::string& name,
                        std::int32_t x1, std::int32_t y1, std::uint32_t pencolor, std::uint32_t fillcolor,
                        std::uint32_t textcolor, float lineweight, std::uint32_t& getcx, std::uint32_t& getcy,
                        std::vector<_iSu>& getiSu, std::uint32_t curpos, std::vector<_iSi>& iSis,
                        std::int32_t& getarea2y, std::int32_t& getarea3y) {
    using su = zeravura::su;
    using bt = zeravura::bt;
    getiSu.clear();
    zeravura::iS_parseblockname(name, getiSu);
    const bool haveblock = curpos < iSis.size();
    static const _iSi none;
    // A block outside the list, with curpos past its end, falls back to an empty entry, so its
    // slots count as unfilled. The reference stays good because iSis is not resized here.
    const _iSi& me = haveblock ? iSis[curpos] : none;
    const d2::Font labelfont = font(32);

    // Measurement.
    std::int64_t total = 0, sum = 0;
    for (std::size_t i = 0; i < getiSu.size(); ++i) {
        _iSu& u = getiSu[i];
        const bool inrange = i < me.values.size();
        const std::int32_t nested = i < me.valuesblock.size() ? me.valuesblock[i] : -1;
        const bool hasblock = validindex(nested, iSis) && std::uint32_t(nested) != curpos;
        if (u.type == su::String) {
            u.width = std::uint32_t(std::max(0.f, measurestring(u.str, labelfont).width));
        } else if (u.type == su::String2) {
            // This text sits on another bar of the block, so it takes no width on the first row
            // and does not move curx later on.
            u.width = 0;
        } else if (u.type == su::Value) {
            u.height = 50;
            if (hasblock)
                u.width = iSis[std::size_t(nested)].cx + 40;
            else if (!inrange)
                u.width = 70;
            else
                u.width = 70 + std::uint32_t(std::max(0.f, measurestring(me.values[i], labelfont).width));
        } else if (u.type == su::Bvalue) {
            u.height = 50;
            u.width = hasblock ? iSis[std::size_t(nested)].cx : 70;
        }
        total += u.width;
        if ((u.type == su::Value || u.type == su::Bvalue) && hasblock)
            sum = (sum ? sum : 10) + 10 * std::int64_t(computemaxdeepvalue(std::uint32_t(nested), iSis));
    }
    total = std::min<std::int64_t>(total, 1 << 22);
    sum = std::min<std::int64_t>(sum, 1 << 20);
    const double W = double(total);
    const double h = 80 + double(sum), hv = 60 + double(sum);
    const double x = x1, y = y1;

    // An enclosed area is as tall as the stack inside it, or 50 when it is empty so that a gap
    // remains.
    auto inner = [&](std::int32_t first) -> double {
        return validindex(first, iSis) ? double(computeheight(std::uint32_t(first), iSis)) : 50;
    };
    const double I1 = inner(me.after2), I2 = inner(me.after3);

    // Outline.
    newpath();
    std::int64_t cx = 0, cy = 0;
    switch (type) {
    case bt::regular:
    case bt::unknow:
    default:
        addpart(1, 0, 0, x, y + h / 2);
        addpart(0, 0, 0, 0, -h / 2);
        // rightarm(W - 45) spans 125 + W - 45 = W + 80, and leftward(W - 45) brings the walk back
        // by the same amount. Both have to change together, or the outline will not meet its
        // start.
        rightarm(W - 45, h);
        leftward(W - 45);
        addpart(0, 0, 0, 0, -h / 2);
        cx = total + 85;
        // This is h + 15, with the 15 covering the tab that hangs below the body.
        cy = sum + 95;
        break;
    case bt::starter:
        addpart(1, 0, 0, x, y + 40 + h / 2);
        addpart(0, 0, 0, 0, -h / 2);
        addpart(0, 0, 1, 180, 0);  // the left edge meets the hat in a sharp corner
        patharc(x, y, 180, 120, 200, 140);
        addpart(0, 1, 0, W - 160, 0);  // the hat stands in for the straight top
        addpart(0, 0, 0, 0, h);
        leftward(W - 105);
        addpart(0, 0, 0, 0, -h / 2);
        cx = total + 20;
        cy = sum + 135;
        break;
    case bt::If:
    case bt::loop:
    case bt::forever:
    case bt::ifelse: {
        addpart(1, 0, 0, x, y + h / 2);
        addpart(0, 0, 0, 0, -h / 2);
        rightarm(W - 45, h);
        // leftward(W - 75) covers W + 50 of the W + 80 width, so the walk stops 30 short of the
        // left edge. That forms the inner wall of the enclosed area, and the next rightarm(W - 75)
        // returns to the same right edge.
        leftward(W - 75);
        addpart(0, 0, 0, 0, I1);
        if (type == bt::ifelse) {
            rightarm(W - 75, h);
            leftward(W - 75);
            addpart(0, 0, 0, 0, I2);
        }
        rightarm(W - 75, h);
        if (type == bt::forever)
            addpart(0, 0, 0, -(W + 80), 0);
        else
            leftward(W - 45);
        addpart(0, 0, 0, 0, -h / 2);
        cx = total + 85;
        cy = type == bt::ifelse ? std::int64_t(3 * h + I1 + I2 + 15) : std::int64_t(2 * h + I1 + 15);
        // The out parameters are absolute, while area2y and area3y in iSis are relative to the
        // block. With y = 100, h = 80 and I1 = 50, getarea2y is 180 and getarea3y is 310, against
        // stored values of 80 and 210.
        getarea2y = toint(y + h);
        if (type == bt::ifelse) getarea3y = toint(y + 2 * h + I1);
        if (palette == 0 && haveblock) {
            _iSi& b = iSis[curpos];
            b.area2y = toint(h);
            if (validindex(b.after2, iSis)) b.area2x = 30;
            if (type == bt::ifelse) {
                b.area3y = toint(I1 + 2 * h);
                if (validindex(b.after3, iSis)) b.area3x = 30;
            }
        }
        break;
    }
    case bt::value:
        addpart(1, 0, 0, x, y + hv / 2);
        addpart(0, 0, 0, 0, -hv / 2);
        addpart(0, 0, 0, W + 10, 0);
        addpart(0, 0, 0, 0, hv);
        addpart(0, 0, 0, -(W + 10), 0);
        addpart(0, 0, 0, 0, -hv / 2);
        // This extra step makes addpart draw the lower half of the left side, which the step
        // before leaves pending.
        addpart(0, 0, 0, 0, -hv / 2);
        cx = total + 10;
        cy = sum + 80;
        break;
    case bt::bvalue: {
        // A hexagon with points at mid-height, built straight from lines because its corners are
        // not rounded. With W = 100 and hv = 60 the top edge runs from x + 30 to x + 120 and the
        // right point is at x + 150. Since addpart is bypassed, FIRSTX and LASTX are set by hand
        // below.
        const double r = x + W + 50;
        pathline(x, y + hv / 2, x + hv / 2, y);
        pathline(x + hv / 2, y, x + hv / 2 + (W + 50 - hv), y);
        pathline(x + hv / 2 + (W + 50 - hv), y, r, y + hv / 2);
        pathline(r, y + hv / 2, r - hv / 2, y + hv);
        pathline(r - hv / 2, y + hv, r - hv / 2 - (W + 50 - hv), y + hv);
        pathline(r - hv / 2 - (W + 50 - hv), y + hv, x, y + hv / 2);
        FIRSTX = LASTX = x;
        FIRSTY = LASTY = y + hv / 2;
        cx = total + 50;
        cy = sum + 80;
        break;
    }
    }
    getcx = std::uint32_t(std::clamp<std::int64_t>(cx, 0, 1 << 24));
    getcy = std::uint32_t(std::clamp<std::int64_t>(cy, 0, 1 << 24));

    if (!calconly) {
        closewalk();
        // The outline waits a second after the editor opens; labels and slots show at once.
        if (eng::Clock::tickDiff(painttick, vantormain::openscratchtime) > 1000) {
            fillpath(tocolor(fillcolor));
            strokepath(tocolor(pencolor), lineweight);
        }
    }

    // Labels and slots.
    const bool S = type == bt::starter;
    const bool valueshape = type == bt::value || type == bt::bvalue;
    const double H = valueshape ? hv : h;
    // The first row's text starts 7 lower on shapes with a notched top, except forever, and 40
    // lower on the starter to clear its hat.
    const double Y = S ? y + 40 : (type == bt::forever || valueshape) ? y : y + 7;
    const double band = type == bt::value ? W + 10 : type == bt::bvalue ? W + 50 : W + 20;
    d2::Color tc = tocolor(textcolor);
    tc.a = 255;
    const d2::Color black = d2::Color::fromArgb(255, 0, 0, 0);
    const d2::Color pen = tocolor(pencolor);
    // Starts 20 further in to clear the slanted left side of the hexagon.
    double curx = type == bt::bvalue ? x + 20 : x;
    for (std::size_t i = 0; i < getiSu.size(); ++i) {
        _iSu& u = getiSu[i];
        const bool inrange = i < me.values.size();
        const std::int32_t nested = i < me.valuesblock.size() ? me.valuesblock[i] : -1;
        const bool hasblock = validindex(nested, iSis) && std::uint32_t(nested) != curpos;
        const double w = u.width, hs = u.height;
        if (u.type == su::String) {
            // A negative position wraps in the unsigned field and comes back intact when cast to a
            // signed 32-bit integer.
            u.x = std::uint32_t(toint(curx));
            u.y = std::uint32_t(toint(Y));
            if (!calconly)
                drawstringinrect(u.str, labelfont, tc, {float(curx), float(Y), float(band), float(H)},
                                 format(d2::StringAlignment::Near, d2::StringAlignment::Center));
        } else if (u.type == su::String2) {
            double px = 0, py = 0;
            if (type == bt::ifelse)
                px = x, py = y + h + I1;
            else if (type == bt::loop || type == bt::forever)
                px = x + W + 8, py = y + h + I1;
            u.x = std::uint32_t(toint(px));
            u.y = std::uint32_t(toint(py));
            if (!calconly)
                drawstringinrect(u.str, labelfont, tc, {float(px), float(py), float(band), float(H)},
                                 format(d2::StringAlignment::Near, d2::StringAlignment::Center));
        } else if (u.type == su::Value) {
            u.x = std::uint32_t(toint(curx + w / 2 - 20));
            u.y = std::uint32_t(toint(y - 10 + hs / 2));
            // Centres the 50-high slot on its row. In a value shape 60 high it spans 5 to 55. In a
            // starter it begins at 20 + 35 = 55 and spans 55 to 105, the middle of a body that
            // runs from 40 to 120.
            double T = valueshape ? y + 5 : type == bt::forever ? y : y + 20;
            if (S) T += 35;
            u.editx = toint(curx + 5);
            u.edity = toint(T);
            u.editcx = std::uint32_t(w);
            u.editcy = std::uint32_t(hs);
            if (!hasblock && !calconly) {
                newpath();
                if (u.options.empty()) {
                    roundrect(curx + 5, T, w, hs, 18);
                    fillpath(d2::Color::fromArgb(255, 255, 255, 255));
                } else {
                    // A slot with options gets a square outline and no fill, so the block colour
                    // shows through and its text uses the label colour. A typed value is black on
                    // white.
                    logcall("rect %.3f %.3f %.3f %.3f", curx + 5, T, w, hs);
                    m_path.addRectangle(float(curx + 5), float(T), float(w), float(hs));
                }
                strokepath(pen, 1);
                if (inrange && !me.values[i].empty())
                    drawstringinrect(me.values[i], labelfont, u.options.empty() ? black : tc,
                                     {float(curx + 5), float(T - 6), float(w), float(hs + 4)},
                                     format(d2::StringAlignment::Center, d2::StringAlignment::Center));
            }
            if (hasblock && palette == 0) {
                // Done in calconly passes too, so a later pass over the nested block finds its
                // place already set.
                iSis[std::size_t(nested)].x = toint(curx + 5);
                iSis[std::size_t(nested)].y = toint(T);
            }
        } else if (u.type == su::Bvalue) {
            // Width of the slanted part and of the flat part. At the usual width of 70 they are 24
            // and 19, which puts the hexagon's corners at 0, 24, 43 and 67 from l.
            const double a = std::trunc(w * 0.357), b = std::trunc(w * 0.2857);
            u.x = std::uint32_t(toint(curx + a + b / 2 + 10));
            u.y = std::uint32_t(toint(y + 10 + hs / 2));
            const double R = type == bt::value ? y + 5 : type == bt::bvalue ? y - 5 : type == bt::forever ? y : y + 10;
            if (!hasblock && !calconly) {
                const double t = R + 10 + (S ? 35 : 0);
                const double l = curx + 10;
                newpath();
                pathline(l, t + hs / 2, l + a, t);
                pathline(l + a, t, l + a + b, t);
                pathline(l + a + b, t, l + 2 * a + b, t + hs / 2);
                pathline(l + 2 * a + b, t + hs / 2, l + a + b, t + hs);
                pathline(l + a + b, t + hs, l + a, t + hs);
                pathclose();
                fillpath(pen);
                strokepath(pen, 1);
            }
            if (hasblock && palette == 0) {
                _iSi& n = iSis[std::size_t(nested)];
                n.x = toint(curx + 5);
                if (type == bt::bvalue)
                    n.y = toint(R + 11);
                else if (type == bt::value || type == bt::forever)
                    n.y = toint(R);
                else
                    n.y = toint(R + 10 + (S ? 35 : 0));
            }
        }
        curx += w;
    }
}
