#pragma once
// display: the block view. Statics the rest of the system uses without the view (the repaint counter, the
// deep copies of programs) and the drawing layer: block outlines with rounded corners, labels, value slots,
// buttons and category entries, measured in model units and written back into the block records.
//
// Drawing goes through `ge`, the graphics of the paint pass in progress; `kitlog`, when set, receives one
// line per kit call (the seam tests record through), `kitreplay` the calls themselves. Only the main thread
// paints.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blocks/zeravura.h"
#include "engine/core/object.h"
#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/draw2d/graphics.h"
#include "engine/draw2d/path.h"

namespace eng::draw2d {
class PaintSurface;
struct PaintEvent;
}  // namespace eng::draw2d

// An integer rectangle in surface pixels.
struct displayrect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Where a surface is on screen: the window pixel (y down from the top) of its top-left corner and window
// pixels per surface pixel.
struct displayplacement {
    float x = 0, y = 0, sx = 1, sy = 1;
};

// The component of the paint surface the block editor shows: repaints while `pleaseinvalidate` is positive.
class display : public eng::Component {
public:
    _iS iS;                                   // own empty program
    static inline bool initialized = false;   // a display has started
    static inline bool indraw = false;        // a pass is in progress
    static inline bool dontdrawview = false;  // passes clear the surface and draw nothing
    static inline std::int32_t wouldtakeasnapshot = 0;
    // Clip rectangle of the last pass, in surface pixels.
    static inline displayrect screenrect;
    // Where the surface is shown; the block editor keeps it current, blocks' screen rectangles go through it.
    static inline displayplacement onscreen;
    // The device whose program is shown; a destroyed device shows nothing.
    eng::Ref<interpretor> INTER;
    static inline display* current = nullptr;  // the display that started last
    // Program extent of the last pass (model units) and the palette height it drew.
    static inline std::int32_t EX = 0, EY = 0;

    void start() override;
    void update() override;  // the repaint cycle
    void onDestroy() override;
    bool wantsFixedUpdate() const override { return false; }
    void Paint_onPaint(eng::draw2d::PaintEvent& e);
    void draw(eng::draw2d::PaintEvent& e);
    // Scroll thumbs: computed and handed to fill, which paints nothing (the view shows no bars).
    static void iS_drawverticalscrollbar(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy,
                                         float scale, std::uint32_t maxcy, std::uint32_t offset);
    static void iS_drawhorizontalscrollbar(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy,
                                           float scale, std::uint32_t maxcx, std::uint32_t offset);

    // Repaint requests: any change to what the block editor shows adds 1 or more.
    static inline std::int32_t pleaseinvalidate = 0;

    static std::vector<std::int32_t> clonelist(const std::vector<std::int32_t>& l) { return l; }
    static std::vector<double> clonelist(const std::vector<double>& l) { return l; }
    static std::vector<std::string> clonelist(const std::vector<std::string>& l) { return l; }
    // A program that shares no list with I.
    static _iS duplicate(const _iS& I);
    // Marks block pos of iS, its chain, its branches and its plugged blocks as preview.
    static void propagetepreview(_iS& iS, std::int32_t pos);
    // The same on the program of the VM open in the editor (zeravura::INTER).
    static void propagetepreview(std::int32_t pos);

    // --- Drawing state of one paint pass ---
    static inline eng::draw2d::Graphics* ge = nullptr;  // none: measuring only
    static inline std::vector<std::string>* kitlog = nullptr;
    // When set, receives every kit call of a pass as a call that repeats it on another graphics (the
    // benchmark's "kit calls alone").
    static inline std::vector<std::function<void(eng::draw2d::Graphics&)>>* kitreplay = nullptr;
    static inline std::int32_t painttick = 0;  // clock tick (ms) of the pass, against vantormain::openscratchtime
    static inline eng::draw2d::Path m_path{eng::draw2d::FillMode::Winding};
    static inline double FIRSTX = 0, FIRSTY = 0, LASTX = 0, LASTY = 0;
    static inline std::int32_t phase = 0;
    static inline double line1x1 = 0, line1y1 = 0, line1x2 = 0, line1y2 = 0;
    static inline double line2x1 = 0, line2y1 = 0, line2x2 = 0, line2y2 = 0;
    static inline eng::draw2d::PointF P;
    static inline std::int32_t __maxx = 0, __maxy = 0;

    // Model colour (0xAABBGGRR, alpha 0 opaque) to a drawing colour.
    static eng::draw2d::Color tocolor(std::uint32_t c);
    static eng::draw2d::Font font(float size);  // "Arial" at size x globalscale

    static void drawblock(std::int32_t palette, std::int32_t calconly, std::int32_t type, const std::string& name,
                          std::int32_t x1, std::int32_t y1, std::uint32_t pencolor, std::uint32_t fillcolor,
                          std::uint32_t textcolor, float lineweight, std::uint32_t& getcx, std::uint32_t& getcy,
                          std::vector<_iSu>& getiSu, std::uint32_t curpos, std::vector<_iSi>& iSis,
                          std::int32_t& getarea2y, std::int32_t& getarea3y);
    static void addpart(std::int32_t first, std::int32_t dontdraw, std::int32_t nocorner, double X, double Y);
    static std::int32_t addcorner(double line1X1, double line1Y1, double& line1X2, double& line1Y2, double& line2X1,
                                  double& line2Y1, double line2X2, double line2Y2, double radius, double& arcX,
                                  double& arcY, double& arcWidth, double& arcHeight, double& arcStartAngle,
                                  double& arcSweepAngle);
    static void closefigure(bool fill, bool draw, std::uint32_t fillcolor, std::uint32_t drawcolor);
    static void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t pencolor,
                     float lineweight);
    static void fill(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static eng::draw2d::SizeF measurestring(const std::string& txt, const eng::draw2d::Font& font);
    static void drawstringinrect(const std::string& txt, const eng::draw2d::Font& font, eng::draw2d::Color color,
                                 eng::draw2d::RectF BB, const eng::draw2d::StringFormat& sf);
    static void displayinfos(std::int32_t x, std::int32_t y, const std::string& txt);
    static void setclip(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy, float scale);
    static void drawbutton(std::int32_t x, std::int32_t y, std::uint32_t cx, std::uint32_t cy, const std::string& txt);
    static void rendercatname(std::int32_t x, std::int32_t y, const std::string& name, std::uint32_t color,
                              std::int32_t& rx, std::int32_t& ry, std::uint32_t& rcx, std::uint32_t& rcy,
                              std::uint32_t& cx, std::uint32_t& cy, std::int32_t curcat);
    // Bounded walks: a link cycle in a damaged program visits each block once.
    static std::uint32_t computeheight(std::uint32_t pos, const std::vector<_iSi>& iSis);
    static std::uint32_t computemaxdeepvalue(std::uint32_t pos, const std::vector<_iSi>& iSis);
    static std::int32_t palw(std::int32_t v) { return (2 * v) / 3; }
    // Double to int as coordinates convert: truncated, +infinity and NaN to the smallest int, clamped.
    static std::int32_t toint(double v);

private:
    eng::draw2d::PaintSurface* surface_ = nullptr;
    eng::HookId paintid_{};
    static inline std::map<std::pair<std::string, float>, eng::draw2d::SizeF> measures_;
};
