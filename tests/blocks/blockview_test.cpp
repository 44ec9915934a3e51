// The block view's drawing layer and program layout: measured sizes, corners, slots, the outline's first
// second, link cycles, and a program drawn to a PNG through the 2D kit.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "blocks/display.h"
#include "blocktestutil.h"
#include "core/vantormain.h"
#include "engine/draw2d/bitmap.h"
#include "engine/io/files.h"

using namespace blocktest;
namespace d2 = eng::draw2d;

namespace {

struct measured {
    std::uint32_t cx = 0, cy = 0;
    std::int32_t a2 = 0, a3 = 0;
    std::vector<_iSu> parts;
};

measured measure(std::vector<_iSi>& l, std::size_t i, std::int32_t type = -1) {
    measured m;
    const _iSi& b = l[i];
    display::drawblock(0, 1, type < 0 ? b.type : type, b.name, 0, 0, b.pcolor, b.fcolor, b.textcolor, 1, m.cx, m.cy,
                       m.parts, std::uint32_t(i), l, m.a2, m.a3);
    return m;
}

_iSi labelled(const std::string& name, std::int32_t type) {
    _iSi b;
    b.name = name;
    b.type = type;
    return b;
}

struct viewfixture : ::testing::Test {
    void SetUp() override {
        display::ge = nullptr;
        display::kitlog = nullptr;
        zeravura::globalscale = 1;
        zeravura::BD = 0;
        zeravura::drawruncount = 100;
        vantormain::openscratchtime = 0;
        display::painttick = 5000;
    }
    void TearDown() override {
        display::ge = nullptr;
        display::kitlog = nullptr;
    }
};

using zb = zeravura::bt;

TEST_F(viewfixture, ShapesReportTheirMeasuredSizes) {
    const float w = display::measurestring("Avancer", display::font(32)).width;
    const std::uint32_t W = std::uint32_t(w);
    struct c {
        std::int32_t type;
        std::uint32_t cx, cy;
    } cases[] = {
        {zb::regular, W + 85, 95}, {zb::starter, W + 20, 135}, {zb::value, W + 10, 80}, {zb::bvalue, W + 50, 80},
        {zb::If, W + 85, 2 * 80 + 50 + 15}, {zb::loop, W + 85, 2 * 80 + 50 + 15},
        {zb::forever, W + 85, 2 * 80 + 50 + 15}, {zb::ifelse, W + 85, 3 * 80 + 50 + 50 + 15},
    };
    for (const c& k : cases) {
        SCOPED_TRACE(k.type);
        std::vector<_iSi> l{labelled("Avancer", k.type)};
        measured m = measure(l, 0);
        EXPECT_EQ(m.cx, k.cx);
        EXPECT_EQ(m.cy, k.cy);
        ASSERT_EQ(m.parts.size(), 1u);
        EXPECT_EQ(m.parts[0].width, W);
    }
    // Each slot without an entry in `values` widens a block by 70; a literal by 70 plus its text.
    std::vector<_iSi> l{labelled("Avancer {V} {V}", zb::regular)};
    measured m = measure(l, 0);
    ASSERT_EQ(m.parts.size(), 4u);  // "Avancer ", slot, " ", slot
    EXPECT_EQ(m.parts[1].width, 70u);
    EXPECT_EQ(m.parts[3].width, 70u);
    EXPECT_EQ(m.cx, m.parts[0].width + m.parts[1].width + m.parts[2].width + m.parts[3].width + 85);
    l[0].values = {"", "12", "", ""};
    l[0].valuesblock.assign(4, -1);
    const std::uint32_t w12 = std::uint32_t(display::measurestring("12", display::font(32)).width);
    m = measure(l, 0);
    EXPECT_EQ(m.parts[1].width, 70 + w12);
    EXPECT_EQ(m.parts[1].editx, std::int32_t(m.parts[0].width + 5));
    EXPECT_EQ(m.parts[1].edity, 20);
    EXPECT_EQ(m.parts[1].editcy, 50u);
    // Under a starter the slot sits 35 lower, below the hat.
    EXPECT_EQ(measure(l, 0, zb::starter).parts[1].edity, 55);
}

TEST_F(viewfixture, NestedValuesAddTenPerLevelAndBranchesTheirHeight) {
    // holder [slot: a [slot: b]] -> sum 20; holder [a][c] with plain values -> sum 10.
    std::vector<_iSi> l{labelled("x {V}", zb::regular), labelled("a {V}", zb::value), labelled("b", zb::value)};
    for (auto& b : l) b.values.assign(3, ""), b.valuesblock.assign(3, -1);
    l[0].valuesblock[1] = 1;
    l[1].valuesblock[1] = 2;
    measure(l, 2);
    measure(l, 1);
    EXPECT_EQ(measure(l, 0).cy, 20u + 95);
    EXPECT_EQ(measure(l, 0, zb::value).cy, 20u + 80);
    std::vector<_iSi> two{labelled("{V}{V}", zb::regular), labelled("a", zb::value), labelled("c", zb::value)};
    for (auto& b : two) b.values.assign(2, ""), b.valuesblock.assign(2, -1);
    two[0].valuesblock = {1, 2};
    EXPECT_EQ(measure(two, 0).cy, 10u + 95);
    // A slot holding a block is that block's width plus 40; the block is placed in the slot.
    const std::uint32_t acx = two[1].cx = measure(two, 1).cx;  // sizes are stored by the layout
    EXPECT_EQ(measure(two, 0).parts[0].width, acx + 40);
    EXPECT_EQ(two[1].x, 5);
    EXPECT_EQ(two[1].y, 20);

    // An if with a two-block branch: inner height is the chain's (cy - 14) sum; the branch sits at (30, h).
    std::vector<_iSi> p{labelled("si", zb::If), labelled("a", zb::regular), labelled("b", zb::regular)};
    p[0].after2 = 1;
    p[1].after = 2;
    p[1].cy = measure(p, 1).cy;
    p[2].cy = measure(p, 2).cy;
    measured m = measure(p, 0);
    EXPECT_EQ(m.cy, 2u * 80 + 2 * (95 - 14) + 15);
    EXPECT_EQ(p[0].area2x, 30);
    EXPECT_EQ(p[0].area2y, 80);
    EXPECT_EQ(m.a2, 80);
}

// With the real font: the outline's kit calls, from the first line to the closing, for a regular block of
// W = 100 at (20, 20) (a value slot whose literal "rrt" measures 30.2) and an empty "{V} + {V}" at (0, 0).
TEST_F(viewfixture, OutlinesEmitTheWorkedCallLists) {
    struct call {
        const char* kind;
        std::vector<double> v;
    };
    auto outline = [](const std::string& label, std::int32_t type, std::int32_t x, std::int32_t y,
                      const std::string& literal) {
        std::vector<_iSi> l{labelled(label, type)};
        for (const _iSu& p : zeravura::parseblockname(label)) {
            l[0].values.push_back(p.type == 3 ? literal : "");
            l[0].valuesblock.push_back(-1);
        }
        d2::Bitmap bmp(400, 200);
        d2::Graphics g(bmp);
        std::vector<std::string> log;
        display::ge = &g;
        display::kitlog = &log;
        measured m;
        display::drawblock(0, 0, type, label, x, y, 0x105080, 0x19abff, 0, 1, m.cx, m.cy, m.parts, 0, l, m.a2, m.a3);
        display::ge = nullptr;
        display::kitlog = nullptr;
        std::vector<std::string> out;
        for (const std::string& c : log) {
            if (c.rfind("line", 0) == 0 || c.rfind("arc", 0) == 0) out.push_back(c);
            if (c == "close") break;
        }
        return out;
    };
    auto same = [](const std::vector<std::string>& got, const std::vector<call>& want) {
        ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            std::istringstream in(got[i]);
            std::string kind;
            in >> kind;
            EXPECT_EQ(kind, want[i].kind) << i;
            for (double w : want[i].v) {
                double v = 0;
                in >> v;
                EXPECT_NEAR(v, w, 0.002) << i << ": " << got[i];
            }
        }
    };
    same(outline("{V}", zb::regular, 20, 20, "rrt"),
         {{"line", {20, 60, 20, 40}}, {"arc", {20, 20, 40, 40, 180, 90}},
          {"line", {40, 20, 71.716, 20}}, {"arc", {51.716, 20, 40, 40, -90, 45}},
          {"line", {85.858, 25.858, 90.429, 30.429}}, {"arc", {85.858, 3.787, 31.213, 31.213, 135, -45}},
          {"line", {101.464, 35, 121.716, 35}}, {"arc", {101.716, -5, 40, 40, 90, -45}},
          {"line", {135.858, 29.142, 140.429, 24.571}}, {"arc", {135.858, 20, 31.213, 31.213, -135, 45}},
          {"line", {151.464, 20, 180, 20}}, {"arc", {160, 20, 40, 40, -90, 90}},
          {"line", {200, 40, 200, 80}}, {"arc", {160, 60, 40, 40, 0, 90}},
          {"line", {180, 100, 153.284, 100}}, {"arc", {133.284, 100, 40, 40, -90, -45}},
          {"line", {139.142, 105.858, 134.571, 110.429}}, {"arc", {107.929, 83.787, 31.213, 31.213, 45, 45}},
          {"line", {123.536, 115, 103.284, 115}}, {"arc", {83.284, 75, 40, 40, 90, 45}},
          {"line", {89.142, 109.142, 84.571, 104.571}}, {"arc", {57.929, 100, 31.213, 31.213, -45, -45}},
          {"line", {73.536, 100, 40, 100}}, {"arc", {20, 60, 40, 40, 90, 90}}});
    same(outline("{V} + {V}", zb::value, 0, 0, ""),
         {{"line", {0, 30, 0, 15}}, {"arc", {0, 0, 30, 30, 180, 90}}, {"line", {15, 0, 166, 0}},
          {"arc", {146, 0, 40, 40, -90, 90}}, {"line", {186, 20, 186, 40}}, {"arc", {146, 20, 40, 40, 0, 90}},
          {"line", {166, 60, 15, 60}}, {"arc", {0, 30, 30, 30, 90, 90}}, {"line", {0, 45, 0, 30}}});
}

TEST_F(viewfixture, CornersRoundOnlyRealTurns) {
    double x2 = 100, y2 = 0, sx = 100, sy = 0, ax, ay, aw, ah, as, asw;
    // Straight on and exact reversal: no arc, segment ends untouched.
    EXPECT_EQ(display::addcorner(0, 0, x2, y2, sx, sy, 200, 0, 20, ax, ay, aw, ah, as, asw), 0);
    EXPECT_EQ(display::addcorner(0, 0, x2, y2, sx, sy, 50, 0, 20, ax, ay, aw, ah, as, asw), 0);
    EXPECT_EQ(x2, 100);
    // A right turn on long edges: tangent points 20 from the corner, a quarter arc of radius 20.
    EXPECT_EQ(display::addcorner(0, 0, x2, y2, sx, sy, 100, 100, 20, ax, ay, aw, ah, as, asw), 1);
    EXPECT_NEAR(x2, 80, 1e-9);
    EXPECT_NEAR(sy, 20, 1e-9);
    EXPECT_NEAR(aw, 40, 1e-6);
    EXPECT_NEAR(std::fabs(asw), 90, 1e-6);
    // An edge shorter than 40: the tangent point sits at its middle and the arc shrinks.
    x2 = 100, y2 = 0, sx = 100, sy = 0;
    EXPECT_EQ(display::addcorner(0, 0, x2, y2, sx, sy, 100, 30, 20, ax, ay, aw, ah, as, asw), 1);
    EXPECT_NEAR(sy, 15, 1e-9);
    EXPECT_NEAR(aw, 30, 1e-6);
}

TEST_F(viewfixture, LinkCyclesEndEveryWalk) {
    std::vector<_iSi> l{labelled("a {V}", zb::regular), labelled("b {V}", zb::regular)};
    for (auto& b : l) b.values.assign(2, ""), b.valuesblock.assign(2, -1), b.cy = 95;
    l[0].after = 1;
    l[1].after = 0;
    l[0].valuesblock[1] = 1;
    l[1].valuesblock[1] = 0;
    EXPECT_EQ(display::computeheight(0, l), 2u * 81);
    EXPECT_EQ(display::computemaxdeepvalue(0, l), 1u);
    // The same cycle as a whole program, plus a self-branch: laid out and drawn once each.
    _iS s;
    s._iSis = l;
    s._iSis[0].before = -1;
    s._iSis[1].before = 0;
    s._iSis[1].after2 = 1;
    s._iSis.push_back(labelled("c", zb::regular));
    s._iSis[2].values = {""};
    s._iSis[2].valuesblock = {7};  // a slot link past the list
    std::vector<_iPi> hits;
    std::uint32_t mx, my;
    zeravura::iS_render(1, s, 0, 0, 1000, 1000, 1, hits, -1, 0, s._iVis, mx, my, 0, 0);
    EXPECT_EQ(hits.size(), 3u);  // a, b and the top block c
}

TEST_F(viewfixture, ProgramDrawsToPixelsAfterTheFirstSecond) {
    frenchpalette();
    _iS s;
    prog p{s};
    const std::int32_t start = p.add(blockid::start);
    const std::int32_t wait = p.add(blockid::wait, {{1, "2"}});
    const std::int32_t ifb = p.add(blockid::ifthen);
    const std::int32_t in = p.add(blockid::wait, {{1, "0.5"}});
    p.stack({start, wait, ifb});
    p.inside(ifb, in);
    const std::int32_t lt = p.add(blockid::lt, {{0, "1"}, {2, "2"}});
    p.plug(ifb, 1, lt);
    s._iSis[std::size_t(start)].x = 20;
    s._iSis[std::size_t(start)].y = 20;

    d2::Bitmap bmp(900, 900);
    d2::Graphics g(bmp);
    g.clear(d2::Color::fromArgb(255, 255, 255, 255));
    std::vector<std::string> log;
    display::ge = &g;
    display::kitlog = &log;
    std::vector<_iPi> hits;
    std::uint32_t mx, my;
    // Opened 100 ms ago: labels and slots, no outlines.
    vantormain::openscratchtime = display::painttick - 100;
    zeravura::iS_render(1, s, 0, 0, 900, 900, 1, hits, -1, 0, s._iVis, mx, my, 0, 0);
    zeravura::iS_render(0, s, 0, 0, 900, 900, 1, hits, -1, 0, s._iVis, mx, my, 0, 0);
    const std::size_t fills = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("fillPath", 0) == 0;
    });
    EXPECT_GT(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("drawString", 0) == 0; }), 3);
    // Only the white literal slots are filled.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("fillPath FFFFFFFF")), std::ptrdiff_t(fills));
    const _iSi& w = s._iSis[std::size_t(wait)];
    EXPECT_EQ(bmp.getPixel(w.x + 3, w.y + 75).toArgb(), 0xFFFFFFFFu);  // body left blank

    log.clear();
    zeravura::BD = 0;
    g.resetTransform();
    g.clear(d2::Color::fromArgb(255, 255, 255, 255));
    vantormain::openscratchtime = display::painttick - 2000;
    zeravura::iS_render(0, s, 0, 0, 900, 900, 1, hits, -1, 0, s._iVis, mx, my, 0, 0);
    EXPECT_EQ(hits.size(), 5u);
    // Body of each stack block in its fill colour; the literal slot white.
    for (std::int32_t b : {wait, ifb, in}) {
        const _iSi& k = s._iSis[std::size_t(b)];
        SCOPED_TRACE(k.name);
        const d2::Color want = display::tocolor(k.fcolor);
        const d2::Color got = bmp.getPixel(k.x + 3, k.y + 50);
        EXPECT_NEAR(got.r, want.r, 2);
        EXPECT_NEAR(got.g, want.g, 2);
        EXPECT_NEAR(got.b, want.b, 2);
    }
    // Chain and branch placement.
    EXPECT_EQ(s._iSis[std::size_t(wait)].y, 20 + std::int32_t(s._iSis[std::size_t(start)].cy) - 14);
    EXPECT_EQ(s._iSis[std::size_t(in)].x, s._iSis[std::size_t(ifb)].x + 30);
    EXPECT_EQ(s._iSis[std::size_t(in)].y, s._iSis[std::size_t(ifb)].y + 80 + 10);  // h grows by the nested lt
    const char* out = std::getenv("VANTOR_BLOCKVIEW_PNG");
    if (out) eng::files::writeBytes(out, bmp.encodePng());
}

}  // namespace

namespace {

struct palettefixture : viewfixture {
    _iS prog;
    std::vector<_iPi> hits;
    std::vector<_iUi> buttons;
    std::uint32_t maxcy = 0;
    std::int32_t draw(std::int32_t cat, std::int32_t force = 0) {
        return zeravura::iS_renderpalette(1, cat, zeravura::iSis, 0, 0, 900, 1200, 1, hits, -1, buttons, prog, force,
                                          maxcy, 0);
    }
    std::int32_t varcat() const { return std::int32_t(zeravura::_iScs.size()); }
    void SetUp() override {
        viewfixture::SetUp();
        frenchpalette();
        iseditor::movingitem = -1;
        zeravura::lastcat = zeravura::lastnvars = -1;
    }
    void TearDown() override {
        iseditor::movingitem = -1;
        viewfixture::TearDown();
    }
};

TEST_F(palettefixture, VariablesCategoryFollowsTheProgramsVariables) {
    ASSERT_EQ(zeravura::_iScs.back().id, blockcat::variables);
    // No variables: only the "+" button, no set-variable block.
    draw(varcat());
    EXPECT_TRUE(hits.empty());
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].id, std::int32_t(blockcat::variables));

    prog._iVis = {{"vitesse", 0, "", 1}, {"n", 0, "", 1}};
    _iSi set;
    set.id = blockid::setvariable;
    set.name = "old";
    prog._iSis.push_back(set);
    const auto before = prog.editcounter();
    EXPECT_EQ(draw(varcat()), 1);  // the rebuild asks for a repaint
    EXPECT_GT(prog.editcounter(), before);
    const std::string label = "Mettre {V[vitesse;n]:vitesse} à {V:0}";
    EXPECT_EQ(prog._iSis[0].name, label);
    draw(varcat());  // the rebuilt entries are drawn
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(zeravura::iSis[hits[0].index].id, blockid::variable0);
    EXPECT_EQ(zeravura::iSis[hits[2].index].name, label);
    // One "..." per variable (ids 0x1001 + n), then "+".
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].id, 0x1001);
    EXPECT_EQ(buttons[1].id, 0x1002);
    // Leaving the category drops its entries.
    const std::size_t n = zeravura::iSis.size();
    draw(1);
    EXPECT_EQ(zeravura::iSis.size(), n - 3);
}

TEST_F(palettefixture, MovedBlockOverThePaletteHitsDuplicateOrDelete) {
    iseditor::movingitem = 0;
    struct c {
        std::int32_t movey, dup, del;
    } cases[] = {{100, 1, 0}, {615, 1, 1}, {900, 0, 1}, {1300, 0, 0}};
    for (const c& k : cases) {
        SCOPED_TRACE(k.movey);
        iseditor::movex = 400 - 900;  // palette x 400
        iseditor::movey = k.movey;
        EXPECT_EQ(draw(1), 0);
        EXPECT_EQ(zeravura::onduplicate, k.dup);
        EXPECT_EQ(zeravura::ondelete, k.del);
    }
    iseditor::movex = 100 - 900;  // over the category column
    iseditor::movey = 100;
    draw(1);
    EXPECT_EQ(zeravura::onduplicate, 0);
}

TEST_F(palettefixture, BlocksOfTheCategoryStackDownTheColumn) {
    draw(1);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0].x, 300 + 10);
    EXPECT_EQ(hits[1].y, hits[0].y + hits[0].cy + 10);
    for (const _iPi& h : hits) EXPECT_EQ(zeravura::iSis[h.index].cat, 1);
    EXPECT_GT(maxcy, std::uint32_t(hits.back().y));
}

}  // namespace

#include "engine/draw2d/paintsurface.h"

namespace {

TEST(BlockViewComponent, RepaintsWhileTheCounterIsPositive) {
    scene sc;
    interpretor* vm = sc.device("robot");
    prog p{vm->myiS};
    p.add(blockid::start);
    eng::Object* o = sc.world.create("scratchdisplay");
    auto* surface = o->add<eng::draw2d::PaintSurface>();
    surface->resize(600, 400);
    o->add<display>();
    zeravura::INTER = vm;
    sc.step();  // start
    ASSERT_TRUE(display::initialized);
    vantormain::openscratchtime = sc.world.clock().tickMs() - 5000;
    display::pleaseinvalidate = 3;
    const auto paints = surface->paintCount();
    for (int i = 0; i < 5; ++i) {
        sc.step();
        surface->paintIfInvalid();
    }
    EXPECT_EQ(display::pleaseinvalidate, 0);
    EXPECT_EQ(surface->paintCount() - paints, 3);
    // The pass drew the program's block somewhere in the program area (right of the palette).
    bool coloured = false;
    const eng::draw2d::Bitmap& b = surface->bitmap();
    for (int y = 0; y < b.height() && !coloured; ++y)
        for (int x = display::palw(600); x < b.width() && !coloured; ++x) {
            const auto c = b.getPixel(x, y);
            coloured = c.a == 255 && c.r > 200 && c.b < 80;  // the events category's yellow
        }
    EXPECT_TRUE(coloured);
    if (const char* out = std::getenv("VANTOR_BLOCKVIEW_PNG2")) eng::files::writeBytes(out, b.encodePng());
    zeravura::INTER = nullptr;
    display::pleaseinvalidate = 0;
}

}  // namespace
