// Radial slider, joystick, carousel, tree view and log panel.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/joystick.h"
#include "engine/widgets/logpanel.h"
#include "engine/widgets/radialslider.h"
#include "engine/widgets/treeview.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;
using namespace eng::widgets;

TEST(SmallWidgets, RadialSliderAndJoystick) {
    UiWorld u;
    auto& r = RadialSlider::make(&u.root(), "RadialSlider", 120);
    r.setRange(0, 100);
    r.wholeNumbers = true;
    // Starts outside the slider's range, so a value within it proves that the listener ran.
    float got = -1;
    r.onValueChanged.addListener([&](float v) { got = v; });
    glm::vec2 c = UiWorld::centre(r.object());
    // Up is 90 degrees, so the value is (225 - 90) / 270 = 0.5 of the range 0 to 100, that is 50.
    u.click(c + glm::vec2(0, 50));  // straight up: half of the 270 degree sweep from 225
    EXPECT_NEAR(r.value(), 50, 1);
    EXPECT_EQ(got, r.value());
    // The listener's value stays at 50, which also pins the click's result to exactly 50.
    r.setValueWithoutNotify(20);
    EXPECT_EQ(got, 50);
    // NaN is ignored and the last good value stays.
    r.setValue(std::nanf(""));
    EXPECT_EQ(r.value(), 20);

    auto& j = Joystick::make(&u.root(), "Joystick", 100);
    // Moved aside so that its presses don't land on the slider.
    rectOf(j.object()).setAnchoredPosition({300, 0});
    glm::vec2 jc = UiWorld::centre(j.object());
    // 40 from the centre, inside the half-size of 50, already reads as full deflection; letting go
    // returns it to 0.
    u.press(jc + glm::vec2(40, 0));
    EXPECT_NEAR(j.horizontal(), 1, 1e-3f);
    u.release(jc + glm::vec2(40, 0));
    EXPECT_EQ(j.horizontal(), 0);
    // Values set from code are clamped to -1..1.
    j.setVertical(-3);
    EXPECT_EQ(j.vertical(), -1);
}

TEST(SmallWidgets, CarouselCellsAndTreeSeries) {
    UiWorld u;
    auto& c = Carousel::make(&u.root(), "Carousel", {400, 100});
    EXPECT_EQ(c.centreCellIndex(), -1);
    for (int i = 0; i < 5; ++i) c.addCell(i, "Cell " + std::to_string(i), nullptr, i, 0);
    // The id 9 is new, but the last two arguments repeat those of the first cell, so nothing is
    // added and null comes back.
    EXPECT_EQ(c.addCell(9, "x", nullptr, 0, 0), nullptr);
    EXPECT_EQ(c.cells().size(), 5u);
    // No cell has the number 7, so this changes nothing; removing 4 then brings the count from 5
    // to 4.
    c.removeCell(7);
    c.removeCell(4);
    EXPECT_EQ(c.cells().size(), 4u);
    EXPECT_EQ(c.centreCellIndex(), 0);
    int pressed = -1;
    c.onCellPressed.addListener([&](int p) { pressed = p; });
    u.click(*c.cells()[0]->object().get<Transform>()->object().ancestor(0));
    EXPECT_EQ(pressed, 0);

    auto& t = TreeView::make(&u.root(), "TreeView", {300, 200});
    rectOf(t.object()).setAnchoredPosition({0, 250});
    t.series = {{"Main", {{"A", "1", "", 0, false, true}}}, {"0", {{"B", "2", "", 0, false, true}}},
                {"1", {{"C", "3", "", 0, false, true}}}};
    // Rows are built from series only here, so later edits to series need another refresh() to
    // show.
    t.refresh();
    ASSERT_EQ(t.items().size(), 3u);
    EXPECT_EQ(t.items()[2].depth, 2);
    std::string sel;
    t.onItemSelected.addListener([&](const std::string& id) { sel = id; });
    u.frame();
    // The second row comes from the second series. Selection reports the item's first field, "B",
    // not its second, "2".
    u.click(*t.items()[1].object);
    EXPECT_EQ(sel, "B");
    EXPECT_EQ(t.currentItem(), "B");
    t.unselectAll();
    EXPECT_EQ(t.currentItem(), "");
    // Status and checked state are drawn: the status text in its colour, the box filled when checked.
    t.series[1].items[0].status = "running";
    t.series[1].items[0].statusColor = 1;
    t.series[1].items[0].checked = true;
    t.refresh();
    u.frame();
    // The draw list is checked, not the objects, to prove that the state reaches the output. The
    // status pointer refers into this list, so no frame may run before its last use.
    const auto& l = u.w.service<UiSystem>().drawList();
    const DrawCommand* status = nullptr;
    int marks = 0;
    for (auto& c : l.commands) {
        if (c.kind == DrawCommand::Glyphs && c.text == "running") status = &c;
        // Some commands may have no owner, hence the null test. An unchecked box draws no Mark, so
        // the count equals the checked items.
        if (c.kind == DrawCommand::Quad && c.owner && c.owner->name() == "Mark") ++marks;
    }
    ASSERT_NE(status, nullptr);
    ASSERT_FALSE(status->glyphs.empty());
    EXPECT_EQ(status->glyphs[0].color, toColor32(TreeView::statusColor(1)));
    EXPECT_EQ(marks, 1);  // only B is checked
    // Rectangles are x, y, width, height, so x + z / 2 is the row's middle.
    glm::vec4 row = rectOf(*t.items()[1].object).screenRect(), ink = status->bounds();
    EXPECT_GT(ink.x, row.x + row.z / 2);  // at the right of its row
}

TEST(SmallWidgets, LogPanelShowsTheRing) {
    UiWorld u;
    auto& p = LogPanel::make(&u.root(), "LogPanel", {300, 100});
    Log::warning("gallery: something to see");
    u.frame();
    // Searched for, not compared whole, since the log may hold other lines too.
    EXPECT_NE(p.shown().find("[warning] gallery: something to see"), std::string::npos);
}

TEST(SmallWidgets, AuthoredKnobsAndJoysticksCloneWithTheirOwnParts) {
    UiWorld u;
    auto& r = RadialSlider::make(&u.root(), "Knob", 100);
    r.setRange(10, 40);
    r.setValueWithoutNotify(25);
    r.wholeNumbers = true;
    Object* copy = u.w.instantiate(r.object(), &u.root());
    auto* rc = copy->get<RadialSlider>();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->minValue(), 10);
    EXPECT_EQ(rc->maxValue(), 40);
    EXPECT_EQ(rc->value(), 25);
    EXPECT_TRUE(rc->wholeNumbers);
    // The copy moves its own knob and writes its own label.
    glm::vec2 knobBefore = rectOf(*r.object().findChild("Knob")).anchoredPosition();
    // 25 is the middle of 10 to 40 and 40 its end, so the copy's knob must move. Were the copy
    // still tied to the original's parts, the original's knob would move instead.
    rc->setValue(40);
    EXPECT_EQ(rectOf(*r.object().findChild("Knob")).anchoredPosition(), knobBefore);
    EXPECT_NE(rectOf(*copy->findChild("Knob")).anchoredPosition(), knobBefore);
    EXPECT_EQ(copy->findChild("Value")->get<Text>()->text(), "40");
    auto& j = Joystick::make(&u.root(), "Joystick", 80);
    j.setHorizontal(0.5f);
    // The current deflection is cloned too, and can be read without running a frame.
    EXPECT_EQ(u.w.instantiate(j.object(), &u.root())->get<Joystick>()->horizontal(), 0.5f);
}
