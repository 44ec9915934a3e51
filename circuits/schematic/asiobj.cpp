/*
 * Implements what the symbols share: creating their record, drawing through the engine, text
 * conversion and the common properties. Creation sets the engine pointer and the defaults first,
 * then runs the class's fields to bring members and block into agreement. The drawing calls pass
 * their points through asi::transformpoint with the caller's modifier and hand the result to the
 * engine, which keeps the pen, text colour and arc direction between calls. Without an engine they
 * draw nothing.
 */
#include "circuits/schematic/asiobj.h"

#include <cmath>

#include "circuits/schematic/asi.h"
#include "circuits/schematic/asisymbols.h"

namespace asics {

// Creates the object without an image: the defaults are set, then written into the new block. An
// empty span comes back when there is no engine or no block, and the members still hold their
// defaults.
std::span<std::uint8_t> asiobj::dllinit___(asi* engine) {
    gasi = engine;
    defaults();
    std::span<std::uint8_t> b = engine ? engine->newblock(blocksize()) : std::span<std::uint8_t>();
    if (!b.empty()) {
        blockio io(b, true);
        fields(io);
    }
    return b;
}

// Requires an engine and an image of at least blocksize() bytes, which addobject checks before
// choosing this path. The members are loaded straight from the image, while the block receives its
// own copy.
std::span<std::uint8_t> asiobj::dllinitfrom(asi* engine, const std::uint8_t* image) {
    gasi = engine;
    defaults();
    std::span<std::uint8_t> b = engine->newblock(blocksize(), false);
    asi::fillblock(b, image);
    blockio io(std::span<const std::uint8_t>(image, b.size()));
    fields(io);
    return b;
}

// With read true the members are written into the block; with false they are loaded from it, as
// addobject needs after copying an image of another size over the default block.
void asiobj::validatedata___(bool read) {
    if (block.empty()) return;
    blockio io(block, read);
    fields(io);
}

// --- Drawing forwards --------------------------------------------------------------------------------

void asiobj::SetArcDirection_(std::int32_t, int d) {
    if (gasi) gasi->arcdirection = d;
}

void asiobj::rotaterect_(std::int32_t modifier, std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) {
    double a = x1, b = y1, c = x2, d = y2;
    asi::transformpoint(modifier, a, b);
    asi::transformpoint(modifier, c, d);
    // The casts drop fractions toward zero, and the corners are not put back in order, so after a
    // turn x1 may exceed x2.
    x1 = std::int32_t(a), y1 = std::int32_t(b), x2 = std::int32_t(c), y2 = std::int32_t(d);
}

void asiobj::SetBkMode(int) {}

void asiobj::Polygon_(std::int32_t modifier, std::int32_t* points, int n) {
    if (!gasi || n <= 0) return;
    // Without a scale bit the factors are 1: the points are only turned.
    for (int i = 0; i < n; ++i) {
        // The turned points replace the caller's own, so passing the same array twice turns it
        // twice.
        double x = points[2 * i], y = points[2 * i + 1];
        asi::transformpoint(modifier, x, y);
        points[2 * i] = std::int32_t(x), points[2 * i + 1] = std::int32_t(y);
    }
    gasi->Polygon(points, n);
}

void asiobj::SelectObject(const gdiobj& o) {
    if (gasi) gasi->selectobject(o);
}

namespace {
// Both corners turned, then ordered: the box the text is centred in.
void turnrect(std::int32_t modifier, std::int32_t* rect) {
    double l = rect[0], t = rect[1], r = rect[2], b = rect[3];
    asi::transformpoint(modifier, l, t);
    asi::transformpoint(modifier, r, b);
    // A turn can swap the corners: if they land on (0, 0) and (-20, 40), the box becomes -20, 0,
    // 0, 40.
    rect[0] = std::int32_t(std::min(l, r)), rect[1] = std::int32_t(std::min(t, b));
    rect[2] = std::int32_t(std::max(l, r)), rect[3] = std::int32_t(std::max(t, b));
}
}  // namespace

void asiobj::DrawText_(std::int32_t modifier, const std::string& text, int, std::int32_t* rect, std::uint32_t format) {
    if (!gasi || text.empty()) return;
    // Works on the caller's rect, which is how a DT_CALCRECT call hands the measured size back. An
    // empty text leaves rect untouched.
    turnrect(modifier, rect);
    gasi->DrawText(text, rect, format);
}

// On a copy of the box; an empty text is drawn too.
void asiobj::DrawRText_(std::int32_t modifier, const std::string& text, int, const std::int32_t* rect, std::uint32_t format) {
    if (!gasi) return;
    std::int32_t copy[4] = {rect[0], rect[1], rect[2], rect[3]};
    turnrect(modifier, copy);
    gasi->DrawText(text, copy, format);
}

void asiobj::Ellipse_(std::int32_t modifier, double x1, double y1, double x2, double y2) {
    if (!gasi) return;
    asi::transformpoint(modifier, x1, y1);
    asi::transformpoint(modifier, x2, y2);
    gasi->Ellipse(x1, y1, x2, y2);
}

void asiobj::Rectangle_(std::int32_t modifier, double x1, double y1, double x2, double y2) {
    if (!gasi) return;
    asi::transformpoint(modifier, x1, y1);
    asi::transformpoint(modifier, x2, y2);
    gasi->Rectangle(x1, y1, x2, y2);
}

void asiobj::RoundRect_(std::int32_t modifier, double x1, double y1, double x2, double y2, double dx, double dy) {
    if (!gasi) return;
    asi::transformpoint(modifier, x1, y1);
    asi::transformpoint(modifier, x2, y2);
    // Only the corners are transformed; dx and dy reach the engine as given.
    gasi->RoundRect(x1, y1, x2, y2, dx, dy);
}

void asiobj::Arc_(std::int32_t modifier, double x1, double y1, double x2, double y2, double, double, double, double) {
    if (!gasi) return;
    asi::transformpoint(modifier, x1, y1);
    asi::transformpoint(modifier, x2, y2);
    gasi->Arc(x1, y1, x2, y2);
}

void asiobj::MoveToEx_(std::int32_t modifier, double x, double y) {
    if (!gasi) return;
    asi::transformpoint(modifier, x, y);
    gasi->MoveToEx(x, y);
}

void asiobj::LineTo_(std::int32_t modifier, double x, double y) {
    if (!gasi) return;
    asi::transformpoint(modifier, x, y);
    gasi->LineTo(x, y);
}

// The colour stays in the engine for later texts, of other symbols too, so set it before each text
// that depends on it.
void asiobj::SetTextColor(std::uint32_t colour) {
    if (gasi) gasi->drawtextcolor = colour;
}

void asiobj::polyline_(std::int32_t modifier, std::initializer_list<double> xy) {
    auto it = xy.begin();
    // Two points are the least that make a line. A last x without its y is dropped: 0, 0, 10, 0,
    // 10 draws the single line from (0, 0) to (10, 0).
    if (xy.size() < 4) return;
    double x = *it++, y = *it++;
    MoveToEx_(modifier, x, y);
    while (it != xy.end()) {
        x = *it++;
        if (it == xy.end()) break;
        y = *it++;
        LineTo_(modifier, x, y);
    }
}

void asiobj::text_(std::int32_t modifier, const std::string& text, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    std::int32_t rect[4] = {l, t, r, b};
    DrawText_(modifier, text, int(text.size()), rect, asi::DT_CENTER | asi::DT_VCENTER | asi::DT_SINGLELINE);
}

// --- Helpers -----------------------------------------------------------------------------------------

std::string asiobj::tostr(const asitext512& t) {
    std::string_view h = t.held();
    // Without a NUL, find returns npos and substr keeps the whole held text, so a completely
    // filled field is read correctly.
    return std::string(h.substr(0, h.find('\0')));
}

void asiobj::fromstr(asitext512& t, const std::string& s) {
    // Cuts the text one byte short of the field's size, which leaves room for a terminating NUL.
    t.assign(std::string_view(s).substr(0, t.size() - 1));
}

bool asiobj::isxengine___() const { return gasi && gasi->xengine; }

bool asiobj::getsonparameter(int num, std::uint32_t id, asivalue& v, bool& valid) {
    valid = false;
    // Both limits are needed: while a file is read, the object number is raised before the object
    // itself joins asiobjs.
    if (!gasi || num < 0 || num >= gasi->GetObjectNumber() || num >= int(gasi->asiobjs.size())) return false;
    valid = gasi->getprop(num, id, v);
    return valid;
}

bool asiobj::quickvarwrite(const std::string& symbol, std::int32_t v) {
    if (symbol.empty()) return false;
    asisymbols::WriteASISymbol(symbol, v);
    return true;
}

bool asiobj::quickvarread(const std::string& symbol, std::int32_t& v) {
    bool exists = false;
    std::size_t pos = 0;
    v = asisymbols::ReadASISymbol(symbol, exists, pos);
    // Reading an unknown symbol also creates it with value 0, so a read can change the symbol
    // table.
    if (!exists) asisymbols::WriteASISymbol(symbol, 0);
    return true;
}

// --- Common properties -------------------------------------------------------------------------------

bool asisymbol::getproperties___(std::uint32_t id, asivalue& v) {
    switch (id) {
    case 0: v = asivalue::ofuint(largeur___); return true;
    case 1: v = asivalue::ofuint(hauteur___); return true;
    case 2: v = asivalue::ofuint(selectionne___); return true;
    case 4: v = asivalue::ofint(rotation___); return true;
    case 5: v = asivalue::ofint(posx___); return true;
    case 6: v = asivalue::ofint(posy___); return true;
    default: return false;
    }
}

bool asisymbol::setproperties___(std::uint32_t id, const asivalue& v) {
    // The value is converted into a local first, so a failed conversion leaves the member
    // unchanged. Ids 0 and 1, the size, can be read but not set.
    std::int32_t n = 0;
    switch (id) {
    case 2: if (!v.asint(n)) return false; selectionne___ = std::uint32_t(n); return true;
    case 4: if (!v.asint(n)) return false; rotation___ = n; return true;
    case 5: if (!v.asint(n)) return false; posx___ = n; return true;
    case 6: if (!v.asint(n)) return false; posy___ = n; return true;
    default: return false;
    }
}

}  // namespace asics
