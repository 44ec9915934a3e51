// Drawing through the call recorder, connection marks, and pointer events.
#include <gtest/gtest.h>

#include <algorithm>

#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_battery.h"
#include "circuits/schematic/asi_contact.h"
#include "circuits/schematic/asi_light.h"
#include "circuits/schematic/asisymbols.h"
#include "helpers.h"

using namespace asics;

namespace {

// A symbol with one zone over (0, 0)-(100, 100) that records the events it receives.
class probe : public asisymbol {
public:
    std::int32_t zoneid = 1;
    // Codes in order of arrival: 1 left up, 2 left down, 3 right up, 4 right down.
    std::vector<int> events;
    const char* classname() const override { return "probe"; }
    void defaults() override { largeur___ = 100, hauteur___ = 100; }
    // The rectangle is left, top, right, bottom. The id comes from zoneid, so a test can change
    // how the zone is reported without another class.
    void getactionzones___(std::int32_t, int& count, std::int32_t* rect, std::int32_t* id) override {
        rect[0] = 0, rect[1] = 0, rect[2] = 100, rect[3] = 100, id[0] = zoneid, count = 1;
    }
    void mouseevent___(int evt, int) override { events.push_back(evt); }
};

template <class T>
T& add(asi& e, std::int32_t x, std::int32_t y, std::int32_t mod) {
    return schematictest::place<T>(e, x, y, mod);
}

// One pass of the engine with both buttons up. The recorder turns each drawing call into a line of
// text, which the tests compare literally.
std::vector<std::string> paint(asi& e) {
    asirecorder rec;
    e.loop(&rec, 0, 0, false, false);
    return rec.calls;
}

}  // namespace

TEST(SchematicDrawing, TurnedLinesStayAttached) {
    asi e;
    auto& b = add<asi_battery>(e, 0, 0, 0);
    asirecorder rec;
    // Setting the target and a zero offset by hand lets a symbol's drawing calls run outside the
    // engine's loop.
    e.ge = &rec;
    e.dx = e.dy = 0;
    b.pen(0xFF000000);
    // Modifier 1 sends (x, y) to (-y, x), so (0, 20) becomes (-20, 0) and (35, 20) becomes (-20,
    // 35). The move itself records nothing, so one call is expected.
    b.MoveToEx_(1, 0, 20);
    b.LineTo_(1, 35, 20);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], "line -20.000 0.000 -20.000 35.000 #FF000000");
}

TEST(SchematicDrawing, OriginsKeepTheTurnedBoxAtTheCell) {
    // A cell is 10 pixels, so cell (3, 4) starts at (30, 40). Turned coordinates can go negative,
    // and the origin moves to make up for it: 80 right for turn 1, 40 right and 80 down for turn
    // 2, 40 down for turn 3.
    struct C { int r; double x, y; } cases[] = {{0, 30, 40}, {1, 110, 40}, {2, 70, 120}, {3, 30, 80}};
    for (auto c : cases) {
        asi e;
        add<asi_battery>(e, 3, 4, c.r);
        double ox, oy;
        ASSERT_TRUE(e.objectorigin(0, ox, oy));
        EXPECT_EQ(ox, c.x) << c.r;
        EXPECT_EQ(oy, c.y) << c.r;
    }
    // The battery turned by 1: its first lead runs down from (90, 40); its points fall in cells (9, 4), (9, 12).
    asi e;
    add<asi_battery>(e, 3, 4, 1);
    auto calls = paint(e);
    // The origin is (110, 40) and the lead runs from (0, 20) to (35, 20), so x is 110 - 20 = 90
    // and y goes from 40 to 75.
    EXPECT_EQ(calls[1], "line 90.000 40.000 90.000 75.000 #FF000000");
    std::int32_t xs[128], ys[128], ks[128];
    int n = 0;
    e.getmatrixconnexions(0, n, xs, ys, ks);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(xs[0], 9);
    EXPECT_EQ(ys[0], 4);
    EXPECT_EQ(xs[1], 9);
    EXPECT_EQ(ys[1], 12);
    // The first point is (0, 20) before turning. Turn 2 puts it at (70 - 0, 120 - 20) = (70, 100),
    // cell (7, 10); turn 3 at (30 + 20, 80 - 0) = (50, 80), cell (5, 8).
    struct R { int r; int x, y; } cells[] = {{2, 7, 10}, {3, 5, 8}};
    for (auto c : cells) {
        asi f;
        add<asi_battery>(f, 3, 4, c.r);
        f.getmatrixconnexions(0, n, xs, ys, ks);
        EXPECT_EQ(xs[0], c.x) << c.r;
        EXPECT_EQ(ys[0], c.y) << c.r;
    }
}

TEST(SchematicDrawing, ScaleFieldFactors) {
    // The factor is the field less 63, never below 0: 65 gives 2, 255 gives 192 and 30 gives 0. A
    // field of 0 is the exception and means unscaled, so modifiers without scale bits keep their
    // size.
    struct S { int field; double factor; } cases[] = {{0, 1}, {30, 0}, {63, 0}, {64, 1}, {65, 2}, {255, 192}};
    for (auto c : cases) {
        EXPECT_EQ(asi::scalefactor(c.field), c.factor) << c.field;
        double x = 10, y = 10;
        asi::transformpoint((c.field << asi::ASI_SCALEX_POS) | (c.field << asi::ASI_SCALEY_POS), x, y);
        EXPECT_EQ(x, 10 * c.factor);
        EXPECT_EQ(y, 10 * c.factor);
    }
}

TEST(SchematicDrawing, BrushesAndMeasuredTexts) {
    asi e;
    auto& b = add<asi_battery>(e, 0, 0, 0);
    asirecorder rec;
    e.ge = &rec;
    b.pen(0xFF000000);
    // A brush with zero alpha leaves only the outline. With the opaque brush below, the same call
    // records a single fill and no separate outline.
    b.brush(0x00FFFFFF);
    b.Ellipse_(0, 0, 0, 10, 10);
    b.brush(0xFF000000);
    b.Ellipse_(0, 0, 0, 10, 10);
    std::int32_t rect[4] = {5, 5, 9, 9};
    // DT_CALCRECT measures without drawing and rewrites the rectangle from the origin, whatever it
    // held before. The measured 18 by 13 comes back as 36 by 13, twice the width.
    b.DrawText_(0, "abc", 3, rect, asi::DT_CALCRECT);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 36);
    EXPECT_EQ(rect[3], 13);
    // An empty text records neither a measure nor a text call, as the expected list shows.
    b.DrawText_(0, "", 0, rect, 0);
    // The text is centred in the turned box: the middle is (-15, 25), and half of 6 by 13 taken
    // off gives (-18, 18.5).
    b.text_(1, "V", 20, 10, 30, 20);  // turned: box (-20, 20)-(-10, 30)
    std::vector<std::string> want = {"ellipse 0.000 0.000 10.000 10.000 #FF000000",
                                     "fillellipse 0.000 0.000 10.000 10.000 #FF000000", "measure \"abc\" 18.000 13.000",
                                     "measure \"V\" 6.000 13.000", "text \"V\" -18.000 18.500"};
    EXPECT_EQ(rec.calls, want);
}

TEST(SchematicDrawing, ArrowHeadsAreClosedTriangles) {
    asi e;
    auto& l = add<asi_light>(e, 0, 0, 0);
    l.model___ = 4;
    asirecorder rec;
    e.ge = &rec;
    l.draw___(0xFF000000, 0, 0, 0);
    // The head must be one polygon call with three points. Searching the list leaves the other
    // calls and their order free.
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "poly 3 40.000 0.000 40.000 8.000 33.000 5.000 #FF000000"),
              rec.calls.end());
}

TEST(SchematicDrawing, ContactLinkIsDashed) {
    // The stem from the diamond (34, 14) to the blade at y 24 is 10 pixels: dashes 14-17 and 19-22; turned by 1
    // the same dashes run along x from -14. A two-pole contact joins the second pole with dashes too, and the
    // pen is solid again for what follows.
    struct C { std::int32_t mod; std::vector<std::string> dashes; } cases[] = {
        {0, {"line 34.000 14.000 34.000 17.000 #FF000000", "line 34.000 19.000 34.000 22.000 #FF000000"}},
        {1, {"line -14.000 34.000 -17.000 34.000 #FF000000", "line -19.000 34.000 -22.000 34.000 #FF000000"}},
    };
    for (auto& c : cases) {
        asi e;
        auto& k = add<asi_contact>(e, 0, 0, c.mod);
        k.model___ = 2;
        k.ncontact___ = 2;
        asirecorder rec;
        e.ge = &rec;
        k.draw___(0xFF000000, 0, 0, c.mod);
        for (auto& d : c.dashes) EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), d), rec.calls.end()) << d;
        // No solid line along the whole stem, and the second pole's link (30 to 44) comes in three dashes.
        std::string solid = c.mod == 0 ? "line 34.000 14.000 34.000 24.000" : "line -14.000 34.000 -24.000 34.000";
        // rfind from position 0 can match only at the start, so this is a prefix test that ignores
        // the colour at the end of the call.
        for (auto& call : rec.calls) EXPECT_EQ(call.rfind(solid, 0), std::string::npos) << call;
        if (c.mod == 0) {
            // Dashes are 3 pixels with gaps of 2, so they start at 30, 35 and 40.
            for (const char* d : {"line 34.000 30.000 34.000 33.000", "line 34.000 35.000 34.000 38.000",
                                  "line 34.000 40.000 34.000 43.000"})
                EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), std::string(d) + " #FF000000"), rec.calls.end()) << d;
        }
        EXPECT_EQ(e.drawpenstyle, gdiobj::PS_SOLID);
    }
}

TEST(SchematicDrawing, MarksShowLoneAndSharedPoints) {
    asi e;
    add<asi_battery>(e, 0, 0, 0);
    auto calls = paint(e);
    // A lone point: red circle of 8 then the electric mark of 4.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ellipse -8.000 12.000 8.000 28.000 #FFFF0000"), calls.end());
    // Both circles are centred on the point (0, 20), and the 8 and 4 are radii, so the boxes are
    // 16 and 8 wide.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ellipse -4.000 16.000 4.000 24.000 #FF008000"), calls.end());
    // Two batteries end to end share the cell (8, 2): that point only gets the mark of 4.
    asi f;
    add<asi_battery>(f, 0, 0, 0);
    add<asi_battery>(f, 8, 0, 0);
    calls = paint(f);
    int eights = 0;
    for (auto& c : calls) eights += c.find("#FFFF0000") != std::string::npos;
    // Two batteries have four ends. The two that meet at (8, 2) lose the red circle, which leaves
    // the outer two.
    EXPECT_EQ(eights, 2);
    // In run mode no marks at all.
    f.gotorunmode();
    calls = paint(f);
    for (auto& c : calls) EXPECT_EQ(c.find("#FF008000"), std::string::npos) << c;
}

TEST(SchematicPointer, PushButtonEventsInRunModeOnly) {
    asi e;
    auto& c = add<asi_contact>(e, 0, 0, 0);
    c.model___ = 4;
    asiobj::fromstr(c.symbol___, "pb");
    // A click takes two steps, one with the button down and one with it up, because events come
    // from the change between steps.
    e.pointerstep(35, 20, true, false);
    e.pointerstep(35, 20, false, false);
    EXPECT_EQ(c.value___, 0);  // outside run mode nothing
    EXPECT_FALSE(e.LASTLDOWN);
    e.gotorunmode();
    e.pointerstep(35, 20, true, false);
    EXPECT_EQ(c.value___, 1);
    bool exists = false;
    std::size_t pos = 0;
    // The press also publishes the contact's value under its symbol name, which was entered in
    // lower case and is found here in upper case.
    EXPECT_EQ(asisymbols::ReadASISymbol("PB", exists, pos), 1);
    EXPECT_TRUE(exists);
    e.pointerstep(35, 20, false, false);
    EXPECT_EQ(c.value___, 0);
    e.pointerstep(35, 20, false, true);  // right down: nothing
    EXPECT_EQ(c.value___, 0);
    e.pointerstep(35, 20, false, false);  // right up toggles
    EXPECT_EQ(c.value___, 1);
    // Outside the zone: consumed, no event.
    e.pointerstep(200, 200, true, false);
    e.pointerstep(200, 200, false, false);
    EXPECT_EQ(c.value___, 1);
}

TEST(SchematicPointer, TurnedButtonIsHitWhereDrawn) {
    asi e;
    auto& c = add<asi_contact>(e, 0, 0, 1);
    c.model___ = 14;
    int o = -1, z = -1;
    // The button answers at (35, 20) when unturned. Turn 1 gives (-20, 35), and the origin shift
    // of 40 brings it to (20, 35), so the old place must miss.
    EXPECT_TRUE(e.GetActionZone(20, 35, o, z, 1));
    EXPECT_EQ(o, 0);
    EXPECT_EQ(z, 1);
    EXPECT_FALSE(e.GetActionZone(35, 20, o, z, 1));
    // The zone runs from (10, 25) to (30, 45) with both corners included; one pixel further right
    // is outside.
    EXPECT_TRUE(e.GetActionZone(10, 25, o, z, 1));
    EXPECT_TRUE(e.GetActionZone(30, 45, o, z, 1));
    EXPECT_FALSE(e.GetActionZone(31, 45, o, z, 1));
}

TEST(SchematicPointer, BothButtonsLeftFirstAndFlaggedZonesIgnored) {
    asi e;
    auto& p = add<probe>(e, 0, 0, 0);
    e.gotorunmode();
    e.pointerstep(50, 50, true, true);
    e.pointerstep(50, 50, false, false);
    EXPECT_EQ(p.events, (std::vector<int>{2, 4, 1, 3}));
    // The clicked object is the index of the probe, and it is kept after the buttons are released.
    EXPECT_EQ(e.clickedobject, 0);
    p.events.clear();
    // Bit 0x8000 on top of id 1 flags the zone: it gets no events and does not become the clicked
    // object. Resetting clickedobject to -1 makes that second part visible.
    p.zoneid = 0x8001;
    e.clickedobject = -1;
    e.pointerstep(50, 50, true, false);
    e.pointerstep(50, 50, false, false);
    EXPECT_TRUE(p.events.empty());
    EXPECT_EQ(e.clickedobject, -1);
}

TEST(SchematicPointer, ClickBetweenTwoPaintsIsSeen) {
    // The board runs the pointer step every frame and paints every 500 ms: a press and release in
    // between still reach the button.
    asi e;
    auto& c = add<asi_contact>(e, 0, 0, 0);
    c.model___ = 14;  // latching: toggles on release
    e.gotorunmode();
    asirecorder rec;
    e.loop(&rec, 35, 20, false, false);
    e.pointerstep(35, 20, true, false);
    e.pointerstep(35, 20, false, false);
    // Both paints see the buttons up, so the change can come only from the two steps between them,
    // and this paint must not toggle the contact a second time.
    e.loop(&rec, 35, 20, false, false);
    EXPECT_EQ(c.value___, 1);
}

TEST(SchematicPointer, ContactStepsAndToggles) {
    // Each row is model, value before, event, value after. Model 13 steps through 0, 1, 2 on left
    // up and backwards on right up, while 12 switches between 0 and 1. Values out of range, such
    // as 7 or 5, return to 0. Model 4 is 1 while the left button is held, and models 2 and 39
    // ignore the events tried.
    struct T { int model; int from; int evt; int to; } cases[] = {
        {13, 0, 1, 1}, {13, 1, 1, 2}, {13, 2, 1, 0}, {13, 0, 3, 2}, {13, 2, 3, 1}, {13, 7, 1, 0},
        {12, 0, 1, 1}, {12, 1, 1, 0}, {12, 5, 1, 0}, {12, 0, 2, 0}, {4, 0, 2, 1}, {4, 1, 1, 0}, {4, 1, 3, 0},
        {4, 0, 4, 0}, {2, 0, 2, 0}, {39, 0, 1, 0}};
    for (auto t : cases) {
        // The contact is made without an engine, so the event handling is tested on its model and
        // value alone.
        asi_contact c;
        c.model___ = t.model, c.value___ = t.from;
        c.mouseevent___(t.evt, 1);
        EXPECT_EQ(c.value___, t.to) << t.model << " " << t.from << " " << t.evt;
    }
}
