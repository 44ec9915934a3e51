// The engine's drawing on the board, the connection marks and the pointer events.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "circuits/schematic/asi.h"

namespace asics {

namespace {
// Each input byte is one code point, so anything from 0x80 up becomes two bytes: 0xE9 turns into
// C3 A9. The loop variable is unsigned because a signed char would come out negative there and
// pass the ASCII test.
std::string latin1toutf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) out += char(c);
        else out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    }
    return out;
}
}  // namespace

// Scaling comes before the quarter turn, so each factor acts on the object's own axis however it
// is turned. The copies a and b are needed because x is overwritten before y is computed. At unit
// scale, rotation 1 sends (30, 10) to (-10, 30).
void asi::transformpoint(std::int32_t modifier, double& x, double& y) {
    x *= scalefactor((modifier >> ASI_SCALEX_POS) & ASI_SCALEX_MASK);
    y *= scalefactor((modifier >> ASI_SCALEY_POS) & ASI_SCALEY_MASK);
    double a = x, b = y;
    switch (modifier & ASI_ROTATION_MASK) {
    case 1: x = -b, y = a; break;
    case 2: x = -a, y = -b; break;
    case 3: x = b, y = -a; break;
    default: break;
    }
}

// Positions count in steps of 10 units. A turn about the corner throws the figure into negative
// coordinates, so the origin is moved back by the matching side: under rotation 1 the x values run
// from -h to 0, and adding h brings them to 0..h. ox and oy are written even when the result is
// false.
bool asi::objectorigin(int o, double& ox, double& oy) const {
    std::int32_t x = 0, y = 0, r = 0;
    bool ok = GetObjectPos(o, x, y, r);
    std::uint32_t w = 0, h = 0;
    GetObjectSize(o, w, h);
    ox = 10.0 * x, oy = 10.0 * y;
    switch (r & ASI_ROTATION_MASK) {
    case 1: ox += h; break;
    case 2: ox += w, oy += h; break;
    case 3: oy += w; break;
    default: break;
    }
    return ok;
}

// --- Base operations, in the object's frame at (dx, dy) ------------------------------------------------

void asi::MoveToEx(double x, double y) {
    // Converting a double outside the int32 range is undefined, hence the clamp. The conversion
    // drops the fraction, so the current point sits on whole units.
    gx = std::int32_t(std::clamp(x, -2147483648.0, 2147483647.0));
    gy = std::int32_t(std::clamp(y, -2147483648.0, 2147483647.0));
}

void asi::LineTo(double x, double y) {
    if (ge) {
        double x1 = dx + gx, y1 = dy + gy, x2 = dx + x, y2 = dy + y;
        double len = std::hypot(x2 - x1, y2 - y1);
        // A dashed line no longer than one dash is drawn solid. The finite test keeps an infinite
        // length out of the loop, which would not reach its end.
        if (drawpenstyle == gdiobj::PS_DASH && std::isfinite(len) && len > dashon) {
            // The canvas knows only solid lines: a dashed pen draws its dashes one by one from the start.
            double ux = (x2 - x1) / len, uy = (y2 - y1) / len;
            for (double s = 0; s < len; s += dashon + dashoff) {
                // The last dash is cut at the end point instead of running past it.
                double e = std::min(s + dashon, len);
                ge->line(x1 + ux * s, y1 + uy * s, x1 + ux * e, y1 + uy * e, drawpencolor);
            }
        } else {
            ge->line(x1, y1, x2, y2, drawpencolor);
        }
    }
    // The current point moves even without a canvas, so a chain of LineTo calls keeps its state
    // either way.
    MoveToEx(x, y);
}

void asi::Ellipse(double x1, double y1, double x2, double y2) {
    if (!ge) return;
    // A brush whose top byte is not zero fills, and any other value gives an outline in the pen's
    // colour. It is one or the other: a filled ellipse that needs a rim takes a second call with
    // another brush. The fill also drops the fraction of the origin, which the outline keeps.
    if (drawbrushcolor >= 0x01000000u) {
        double ox = std::trunc(double(dx)), oy = std::trunc(double(dy));
        ge->fillellipse(ox + x1, oy + y1, ox + x2, oy + y2, drawbrushcolor);
    } else {
        ge->ellipse(dx + x1, dy + y1, dx + x2, dy + y2, drawpencolor);
    }
}

void asi::Rectangle(double x1, double y1, double x2, double y2) {
    if (ge) ge->rect(dx + x1, dy + y1, dx + x2, dy + y2, drawpencolor);
}

// The two corner sizes are ignored, so the corners come out square.
void asi::RoundRect(double x1, double y1, double x2, double y2, double, double) { Rectangle(x1, y1, x2, y2); }

// Draws the whole ellipse as an outline and, unlike Ellipse, does not look at the brush.
void asi::Arc(double x1, double y1, double x2, double y2) {
    if (ge) ge->ellipse(dx + x1, dy + y1, dx + x2, dy + y2, drawpencolor);
}

// n counts points, not numbers, so the caller must supply 2 * n values as x, y pairs.
void asi::Polygon(const std::int32_t* points, int n) {
    if (!ge || n <= 0) return;
    std::vector<double> xy;
    xy.reserve(std::size_t(2 * n));
    for (int i = 0; i < n; ++i) xy.push_back(dx + points[2 * i]), xy.push_back(dy + points[2 * i + 1]);
    ge->poly(xy, drawpencolor);
}

// Works in two modes on the same rect. With DT_CALCRECT it is an output that receives the size and
// nothing is drawn; otherwise it is an input box to centre the text in. Without a canvas the rect
// is left as it was.
void asi::DrawText(const std::string& text, std::int32_t* rect, std::uint32_t format) {
    if (!ge) return;
    std::string u = latin1toutf8(text);
    double w = 0, h = 0;
    ge->measure(u, w, h);
    if (format & DT_CALCRECT) {
        rect[0] = 0, rect[1] = 0;
        rect[2] = std::int32_t(std::clamp(std::trunc(2 * w), 0.0, 1e9));
        rect[3] = std::int32_t(std::clamp(std::trunc(h), 0.0, 1e9));
        return;
    }
    // Centred in the box given by its corners.
    double left = (double(rect[0]) + rect[2] - w) / 2 + dx;
    // Just the sum of the two corners counts, so their order does not matter, and text larger than
    // the box overhangs equally on both sides. A box from 4 to 14 with text 13 high gives 2.5
    // before dy is added.
    double top = (double(rect[1]) + rect[3] - h) / 2 + dy;
    ge->text(u, left, top, 0xFF000000);
}

// Brush and pen are kept apart, so selecting one leaves the other in force. Everything that is not
// a brush is taken as a pen.
void asi::selectobject(const gdiobj& o) {
    if (o.type == gdiobj::GDIBRUSH) {
        drawbrushcolor = o.value;
    } else {
        drawpencolor = o.value;
        drawpenstyle = o.style;
    }
}

// --- Zones and pointer ---------------------------------------------------------------------------------

bool asi::GetActionZone(double xp, double yp, int& num, int& zone, double zoomlevel) const {
    // Bounded by both counts because asiobjs is indexed directly below. The search runs upwards
    // and stops at the first hit, so where zones overlap the lowest object number wins, although
    // loop paints later objects over it.
    int n = std::min<int>(objectnumber(), int(asiobjs.size()));
    for (int o = 0; o < n; ++o) {
        std::int32_t rect[4 * MAXACTIONZONES];
        std::int32_t ids[MAXACTIONZONES];
        int count = 0;
        std::int32_t x = 0, y = 0, r = 0;
        GetObjectPos(o, x, y, r);
        // The rotation is handed over because the rectangles are used below without any turning.
        // The object may fill at most MAXACTIONZONES entries, the size of both arrays.
        asiobjs[std::size_t(o)]->getactionzones___(r, count, rect, ids);
        if (count <= 0) continue;
        count = std::min(count, MAXACTIONZONES);
        // The origin is the drawing's, so a turned button is hit where it is drawn.
        double ox = 0, oy = 0;
        objectorigin(o, ox, oy);
        // The pointer is in zoomed units, so origin and zone are both scaled. An unturned object
        // at x 3 with zoom 1.5 starts at 45, and its zone 10..20 is hit from 60 to 75, edges
        // included.
        ox = std::trunc(ox * zoomlevel), oy = std::trunc(oy * zoomlevel);
        for (int z = 0; z < count; ++z) {
            double x1 = rect[4 * z], y1 = rect[4 * z + 1], x2 = rect[4 * z + 2], y2 = rect[4 * z + 3];
            // The hit test needs ordered corners, and a zone may list them either way round.
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
            x1 *= zoomlevel, x2 *= zoomlevel, y1 *= zoomlevel, y2 *= zoomlevel;
            if (ox + x1 <= xp && xp <= ox + x2 && oy + y1 <= yp && yp <= oy + y2) {
                num = o;
                zone = ids[z];
                return true;
            }
        }
    }
    return false;
}

void asi::mouseevent(int o, int evt, int zone) {
    if (asiobj* p = object(o)) p->mouseevent___(evt, zone);
}

// Turns button levels into events by comparing them with the last state seen, so a held button
// gives one event and not one per frame. The remembered states stand still while the engine is not
// running.
void asi::pointerstep(int MOUSEX, int MOUSEY, bool LDOWN, bool RDOWN) {
    if (!runing) return;
    auto change = [&](bool down, bool& last, int downevt, int upevt) {
        if (down == last) return;
        // Stored before the zone is looked up, so a press on empty board is used up, and dragging
        // the held button onto a zone later does not fire it. A release goes to the zone under the
        // pointer at that moment, which may differ from the one pressed.
        last = down;
        int o = -1, z = -1;
        // A zone with bit 0x8000 set gets no event, and being the first hit it also hides any zone
        // behind it.
        if (GetActionZone(MOUSEX, MOUSEY, o, z, fscale) && !(z & 0x8000)) {
            clickedzone = z, clickedobject = o;
            mouseevent(o, down ? downevt : upevt, z);
        }
    };
    change(LDOWN, LASTLDOWN, 2, 1);
    change(RDOWN, LASTRDOWN, 4, 3);
}

// --- Painting ----------------------------------------------------------------------------------------

void asi::drawmarks(int o) {
    std::int32_t kinds[MAXCONNEXIONS], xs[MAXCONNEXIONS], ys[MAXCONNEXIONS];
    int count = 0;
    asiobjs[std::size_t(o)]->getconnexion___(count, kinds, xs, ys);
    count = std::clamp(count, 0, MAXCONNEXIONS);
    std::int32_t cx[MAXCONNEXIONS], cy[MAXCONNEXIONS], ck[MAXCONNEXIONS];
    int cc = 0;
    // These are the board cells of the same points that getconnexion___ gave in the object's own
    // frame. The two lists are paired by index, so both must keep the same order; the loop stops
    // at the shorter.
    getmatrixconnexions(o, cc, cx, cy, ck);
    std::int32_t x = 0, y = 0, m = 0;
    GetObjectPos(o, x, y, m);
    asiobj& s = *asiobjs[std::size_t(o)];
    drawbrushcolor = NULL_BRUSH;
    for (int p = 0; p < count && p < cc; ++p) {
        int same = 0, other = 0;
        auto it = cells_.cells.find(cellkey(cx[p], cy[p]));
        if (it != cells_.cells.end())
            for (auto& e : it->second) (e.tech == kinds[p] ? same : other) += 1;
        double px = xs[p], py = ys[p];
        // The tally does not leave out this object, hence a limit of one and not zero. The radii
        // 4, 8 and 12 let all the marks show at once around one point.
        if (same <= 1) {
            s.pen(truepen);
            s.Ellipse_(m, px - 8, py - 8, px + 8, py + 8);
        }
        if (other > 0) {
            s.pen(truepen);
            s.Ellipse_(m, px - 12, py - 12, px + 12, py + 12);
            s.line_(m, px - 7, py - 7, px + 7, py + 7);
        }
        if (kinds[p] == PNEU) s.pen(pneupen);
        else if (kinds[p] == ELEC) s.pen(elecpen);
        else if (kinds[p] == HYDR) s.pen(hydrpen);
        s.Ellipse_(m, px - 4, py - 4, px + 4, py + 4);
    }
}

// Runs one frame. Pointer events come before the painting, so what they change shows at once, and
// they are handled even when g is null.
void asi::loop(asicanvas* g, int MOUSEX, int MOUSEY, bool LDOWN, bool RDOWN) {
    ge = g;
    if (ge) ge->clear(0xFFFFFFFF);
    pointerstep(MOUSEX, MOUSEY, LDOWN, RDOWN);
    // The marks drawn below look points up in these cells, so they must be rebuilt before the
    // objects are visited. A running engine draws no marks and skips the work.
    if (!runing) buildcells(cells_);
    for (std::size_t o = 0; o < asiobjs.size(); ++o) {
        double ox = 0, oy = 0;
        objectorigin(int(o), ox, oy);
        // The base operations add dx and dy to every coordinate, so these must be set before the
        // object draws.
        dx = float(ox), dy = float(oy);
        std::int32_t x = 0, y = 0, m = 0;
        GetObjectPos(int(o), x, y, m);
        drawbrushcolor = NULL_BRUSH;
        drawpencolor = staticpen;
        asiobjs[o]->draw___(staticpen, mobilepen, connexionpen, m);
        if (runing) asiobjs[o]->visudraw___(truepen, falsepen, unknowpen, m);
        // The object may have left a filling brush selected, which would carry over into the
        // marks.
        drawbrushcolor = NULL_BRUSH;
        if (!runing) drawmarks(int(o));
    }
    // The links go straight to the canvas in board coordinates, over the objects. Clearing the
    // offset keeps later drawing from being shifted by the last object. The coordinate lists must
    // be at least as long as the colour list.
    dx = dy = 0;
    if (ge)
        for (std::size_t i = 0; i < _pleasedrawvlinkcolor.size(); ++i)
            ge->line(_pleasedrawvlinkx1[i], _pleasedrawvlinky1[i], _pleasedrawvlinkx2[i], _pleasedrawvlinky2[i],
                     _pleasedrawvlinkcolor[i]);
}

// --- The call recorder ---------------------------------------------------------------------------------

namespace {
// The test against zero also catches -0.0, which would otherwise print as "-0.000" and make equal
// drawings differ.
std::string num(double v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.3f", v == 0 ? 0.0 : v);
    return b;
}
std::string col(std::uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "#%08X", c);
    return b;
}
// Quotes and backslashes are escaped so that the end of the text stays unambiguous in a recorded
// line.
std::string quoted(const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o + "\"";
}
std::string four(const char* what, double a, double b, double c, double d, std::uint32_t k) {
    return std::string(what) + " " + num(a) + " " + num(b) + " " + num(c) + " " + num(d) + " " + col(k);
}
}  // namespace

// Every drawing call is appended as one line of text, so the order of calls holds the painting
// order.
void asirecorder::clear(std::uint32_t argb) { calls.push_back("clear " + col(argb)); }
void asirecorder::line(double x1, double y1, double x2, double y2, std::uint32_t c) { calls.push_back(four("line", x1, y1, x2, y2, c)); }
void asirecorder::ellipse(double x1, double y1, double x2, double y2, std::uint32_t c) { calls.push_back(four("ellipse", x1, y1, x2, y2, c)); }
void asirecorder::fillellipse(double x1, double y1, double x2, double y2, std::uint32_t c) { calls.push_back(four("fillellipse", x1, y1, x2, y2, c)); }
void asirecorder::rect(double x1, double y1, double x2, double y2, std::uint32_t c) { calls.push_back(four("rect", x1, y1, x2, y2, c)); }
void asirecorder::poly(const std::vector<double>& xy, std::uint32_t c) {
    std::string s = "poly " + std::to_string(xy.size() / 2);
    for (double v : xy) s += " " + num(v);
    calls.push_back(s + " " + col(c));
}
void asirecorder::text(const std::string& s, double left, double top, std::uint32_t) {
    calls.push_back("text " + quoted(s) + " " + num(left) + " " + num(top));
}
// Uses a fixed 6 by 13 cell per character, so layouts do not depend on a font. UTF-8 continuation
// bytes are skipped: a two-byte accented letter still counts as 6 wide.
void asirecorder::measure(const std::string& s, double& width, double& height) {
    std::size_t chars = 0;
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    width = 6.0 * double(chars);
    height = 13;
    if (recordmeasure) calls.push_back("measure " + quoted(s) + " " + num(width) + " " + num(height));
}

}  // namespace asics
