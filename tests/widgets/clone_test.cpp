// Widgets copied from authored templates (World::instantiate): each copy carries its settings and drives
// its own parts, never the original's.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/colorpicker.h"
#include "engine/widgets/dialoglayer.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/logpanel.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/treeview.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;
using namespace eng::widgets;

TEST(WidgetClones, CarouselAndTreeViewCopiesListAndSelectTheirOwnItems) {
    UiWorld u;
    auto& c = Carousel::make(&u.root(), "Carousel", {400, 100});
    for (int i = 0; i < 3; ++i) c.addCell(i, "Cell " + std::to_string(i), &u.root(), i, 7);
    c.gap = 14;
    Object* co = u.w.instantiate(c.object(), &u.root());
    // Copy and original must not overlap, or a click could land on the wrong one.
    rectOf(*co).setAnchoredPosition({0, -300});
    auto* cc = co->get<Carousel>();
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->gap, 14);
    ASSERT_EQ(cc->cells().size(), 3u);
    EXPECT_EQ(cc->cells()[2]->label, "Cell 2");
    EXPECT_EQ(cc->cells()[2]->item, &u.root());  // outside the copied tree: shared
    EXPECT_EQ(cc->cells()[2]->kind, 7);
    int pressed = -1;
    cc->onCellPressed.addListener([&](int p) { pressed = p; });
    u.frame(30);  // settled on the centre cell
    u.click(cc->cells()[0]->object());
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(cc->selectedIndex, 0);
    // The original keeps its initial -1, so the press changed the selection of the copy alone.
    EXPECT_EQ(c.selectedIndex, -1);
    cc->addCell(1, "New", nullptr, 9, 0);
    // The new cell went in at index 1, so removing index 0 brings it to the front. Both carousels
    // then hold three cells, and only the labels show that the lists are separate.
    cc->removeCell(0);
    EXPECT_EQ(cc->cells()[0]->label, "New");
    EXPECT_EQ(c.cells().size(), 3u);
    EXPECT_EQ(c.cells()[0]->label, "Cell 0");

    auto& t = TreeView::make(&u.root(), "TreeView", {300, 200});
    rectOf(t.object()).setAnchoredPosition({0, 250});
    t.series = {{"Main", {{"A", "1", "ok", 1, true, true}}}, {"0", {{"B", "2", "", 0, false, true}}}};
    // Builds the rows from the series before copying, so the copy starts with rows that it has to
    // replace.
    t.refresh();
    Object* to = u.w.instantiate(t.object(), &u.root());
    rectOf(*to).setAnchoredPosition({350, 250});
    auto* tc = to->get<TreeView>();
    ASSERT_NE(tc, nullptr);
    u.frame();
    // items() runs through the series in order, so index 0 is A and index 1 is B, the single item
    // of the second series.
    ASSERT_EQ(tc->items().size(), 2u);
    EXPECT_EQ(tc->series[0].items[0].status, "ok");
    EXPECT_TRUE(tc->series[0].items[0].checked);
    int rows = 0;  // the copied rows were replaced, not doubled
    // Destroyed rows can still be listed among the children for a while, so they are left out of
    // the count.
    for (Object* o : tc->items()[0].object->parent()->children())
        if (!o->destroying()) ++rows;
    EXPECT_EQ(rows, 2);
    std::string sel;
    tc->onItemSelected.addListener([&](const std::string& id) { sel = id; });
    u.click(*tc->items()[1].object);
    EXPECT_EQ(sel, "B");
    EXPECT_EQ(tc->currentItem(), "B");
    EXPECT_EQ(t.currentItem(), "");
}

TEST(WidgetClones, CodeEditorAndLogPanelCopiesWorkOnTheirOwnText) {
    UiWorld u;
    auto& e = CodeEditor::make(&u.root(), "CodeEditor", {400, 200});
    e.setText("x = 1");
    e.requestHighlight(0);
    // Runs the highlight request before the copy is made, so the copy takes over a line already
    // highlighted.
    u.frame();
    Object* eo = u.w.instantiate(e.object(), &u.root());
    auto* ec = eo->get<CodeEditor>();
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->text(), "x = 1");
    EXPECT_EQ(ec->highlightedLine(), 0);
    // A reference still aimed at the original's field would send the copy's typing there.
    EXPECT_NE(&ec->field(), &e.field());
    std::vector<std::string> changes;
    ec->onChanged.addListener([&](const std::string& s) { changes.push_back(s); });
    // Position 5 is the end of "x = 1", so the typed text is appended.
    ec->setCaretPosition(5);
    // A request enters one character per frame. Three frames are enough for "ab", and each
    // character reports its own change, which gives two entries.
    ec->requestType("ab");
    u.frame(3);
    EXPECT_EQ(ec->text(), "x = 1ab");
    EXPECT_EQ(changes, (std::vector<std::string>{"x = 1a", "x = 1ab"}));
    EXPECT_EQ(e.text(), "x = 1");

    auto& p = LogPanel::make(&u.root(), "LogPanel", {300, 100});
    p.maxLines = 3;
    Object* po = u.w.instantiate(p.object(), &u.root());
    auto* pc = po->get<LogPanel>();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->maxLines, 3);
    Log::warning("clone: a line for both panels");
    u.frame();
    EXPECT_NE(pc->shown().find("clone: a line for both panels"), std::string::npos);
    // Reads the text object inside the copied tree. shown() alone would not reveal a copy that
    // still writes to the original's text object.
    EXPECT_NE(po->findPath("Viewport/Content/Text")->get<Text>()->text().find("a line for both"), std::string::npos);
}

TEST(WidgetClones, DialogCopiesCloseThemselvesAndLeaveTheOriginalOpen) {
    UiWorld u;
    bool ran = false;
    auto& mb = MessageBox::show(u.w, "Titre", "Texte", {{"Oui", [&](const auto&) { ran = true; }}, {"Non", nullptr}},
                                {{"Nom", "Zoé", false}});
    u.frame();
    Object* cover = mb.object().parent();
    // The cover, the parent of the box, is copied along with it, so each dialog has its own and
    // closing one leaves the other's in place.
    Object* copy = u.w.instantiate(*cover, &dialogLayer(u.w));
    u.frame();
    // The copy counts as an open box without going through show().
    EXPECT_EQ(MessageBox::openCount(u.w), 2);
    auto* mc = copy->findChild("Box")->get<MessageBox>();
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->title, "Titre");
    ASSERT_EQ(mc->buttonObjects().size(), 2u);
    ASSERT_EQ(mc->fieldObjects().size(), 1u);
    EXPECT_EQ(mc->fieldObjects()[0]->get<InputField>()->text(), "Zoé");
    const auto copyhandle = copy->handle();  // the copy itself may be gone once it closes
    u.click(*mc->buttonObjects()[0]);  // the copy is on top; it runs no code action
    u.frame();
    EXPECT_FALSE(ran);
    Object* still = u.w.resolveObject(copyhandle);
    // Either outcome means closed: the handle no longer resolves, or the object is already marked
    // for destruction.
    EXPECT_TRUE(!still || still->destroying());
    EXPECT_EQ(MessageBox::openCount(u.w), 1);
    // With the copy gone, the click reaches the original, whose own action still runs.
    u.click(*mb.buttonObjects()[0]);
    EXPECT_TRUE(ran);
    EXPECT_EQ(MessageBox::openCount(u.w), 0);

    std::vector<Color32> changes;
    auto& cp = ColorPicker::open(u.w, Color32{255, 0, 0, 255}, true, false, [&](Color32 c) { changes.push_back(c); },
                                 nullptr, nullptr);
    u.frame();
    Object* pcopy = u.w.instantiate(*cp.object().parent(), &dialogLayer(u.w));
    u.frame();
    auto* pc = pcopy->findChild("Box")->get<ColorPicker>();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->color().r, 255);
    // Each picker needs its own chart texture; with a shared one, repainting the chart of one
    // would change the other's.
    EXPECT_NE(pc->chart()->get<RawImage>()->texture, cp.chart()->get<RawImage>()->texture);
    glm::vec4 r = rectOf(*pc->chart()).screenRect();
    u.click({r.x + 1, r.y + 1});  // black, on the copy's chart
    EXPECT_LT(pc->color().r, 10);
    // The slider inside the copied box must follow the copy's colour, which shows that its parts
    // were connected again to the copy.
    EXPECT_EQ(pc->object().findPath("R")->get<Slider>()->value(), pc->color().r);
    EXPECT_EQ(cp.color().r, 255);
    EXPECT_TRUE(changes.empty());  // code callbacks stay with the original
    u.click(*pc->object().findChild("OK"));
    u.frame();
    EXPECT_TRUE(ColorPicker::isShown(u.w));  // the original is still open
    // The original is the last picker open, so isShown turns false only after this call and a
    // frame.
    cp.cancel();
    u.frame();
    EXPECT_FALSE(ColorPicker::isShown(u.w));

    auto& fd = FileDialog::get(u.w);
    // The settings go in before the copy is made, since the checks below expect to find them in
    // it.
    fd.serverList = true;
    fd.filters = {"."};
    fd.title = "Chargement de la scène";
    fd.entries = {{"Scène 1", "2026-01-02", "4", "7", ""}};
    fd.userId = "7";
    Object* fo = u.w.instantiate(fd.object());
    auto* fc = fo->get<FileDialog>();
    ASSERT_NE(fc, nullptr);
    EXPECT_TRUE(fc->serverList);
    EXPECT_EQ(fc->title, "Chargement de la scène");
    ASSERT_EQ(fc->entries.size(), 1u);
    EXPECT_EQ(fc->entries[0].name, "Scène 1");
    EXPECT_EQ(fc->userId, "7");
    // The original was not opened before copying, so the copy starts closed too.
    EXPECT_FALSE(fc->opened());
    fc->open();
    EXPECT_EQ(fc->listedNames(), (std::vector<std::string>{"Scène 1"}));
    // Opening the copy must leave the original closed, so the open state belongs to each dialog.
    EXPECT_FALSE(fd.opened());
}
