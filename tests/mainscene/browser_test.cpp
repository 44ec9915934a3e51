// The device browser over the kit's libraries as the device list fills them: category cells one per physics
// step, greatest name first; the mark moving with wrap-around; the filter; a category press switching the
// kit's library and refilling the devices; a device press placing the device and closing the browser.
#include <gtest/gtest.h>

#include "deviceeditor/kitadjust.h"
#include "mainscene/deviceselector.h"
#include "storage/misystems.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/carousel.h"

namespace {

using namespace eng;

struct Browser : ::testing::Test {
    World world;
    kit::EditKit* kit = nullptr;
    kit::LibraryView* view = nullptr;
    deviceselector* ds = nullptr;
    Object* panel = nullptr;
    misystems* mis = nullptr;
    bool listfirst = true;  // the device list is read before the browser is built

    void SetUp() override {
        world.makeCurrent();
        world.service<RenderSystem>().setScreenSize(800, 600);
        kit = world.create("kit")->add<kit::EditKit>();
        mis = world.create("mis")->add<misystems>();
        mis->MM = kit;
        world.frame(0.02);
        // Three categories, the shipped default one among them; an empty category goes to "Mes systèmes".
        if (listfirst)
            mis->doload("Rover%x%7%11%Alpha%;Robot arm%x%7%12%Alpha%;Crane%x%7%13%beta%;"
                        "Bot light%x%7%14%Gamma%;Botanic%x%7%15%Gamma%;Lamp%x%7%16%Gamma%;Mine%x%7%17%%;");
        ui::Canvas& canvas = ui::makeScreenCanvas(world, "Canvas");
        Object* lib = ui::makeElement(&canvas.object(), "Library", {320, 420});
        view = lib->add<kit::LibraryView>();
        view->build(*kit);
        kitadjust::install(*kit, *view, 0, nullptr);  // the main scene's library rules
        panel = ui::makeElement(&canvas.object(), "browser", {800, 500});
        auto& cats = widgets::Carousel::make(panel, "cats", {200, 400}, true);
        auto& devs = widgets::Carousel::make(panel, "devs", {600, 150});
        auto* filter = ui::makeInputField(panel, "filter", {200, 30});
        panel->setActive(false);
        ds = world.create("selector")->add<deviceselector>();
        ds->cats = &cats;
        ds->devs = &devs;
        ds->oldcats = view->dropdown();
        ds->filter = filter;
        ds->olditemlistparent = view->buttonParent();
        ds->panel = panel;
        ds->RTP = &kit->libraries();
        if (listfirst) kit->libraries().setActive(kit->libraries().find("Gamma"));
        world.frame(0.02);
    }
    // The Devices button: the library view shows its buttons, then the browser opens.
    void opendevices() {
        view->object().setActive(true);
        view->update();
        ds->onpenselector();
    }
    // A click on an element, as the pointer gives it.
    void click(Object& o) {
        const glm::vec4 r = o.get<ui::RectTransform>()->screenRect();
        auto& in = world.service<Input>();
        in.injectMouseMove({r.x + r.z / 2, r.y + r.w / 2});
        in.injectMouseButton(0, true);
        frames(1);
        in.injectMouseButton(0, false);
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(0.02);  // one physics step per frame
    }
    static std::vector<std::string> labels(widgets::Carousel& c) {
        std::vector<std::string> out;
        for (auto* cell : c.cells()) out.push_back(cell->object().get<CellController>()->_desc->text());
        return out;
    }
    std::vector<std::string> marked() const {
        std::vector<std::string> out;
        for (auto* cell : ds->cats->cells())
            if (auto* cc = cell->object().get<CellController>(); cc->marked) out.push_back(cc->_desc->text());
        return out;
    }
    CellController* cell(widgets::Carousel& c, const std::string& label) {
        for (auto* x : c.cells())
            if (auto* cc = x->object().get<CellController>(); cc->_desc->text() == label) return cc;
        return nullptr;
    }
};

TEST_F(Browser, CategoriesComeOnePerStepGreatestFirstAndTheLastChosenIsMarked) {
    deviceselector::lastcat = "beta";
    ds->onpenselector();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(labels(*ds->devs), (std::vector<std::string>{"Bot light", "Botanic", "Lamp"}));
    frames(1);  // the rebuild sorts and adds the first cell in the same step
    EXPECT_EQ(ds->cats->cells().size(), 1u);
    frames(4);
    EXPECT_EQ(labels(*ds->cats), (std::vector<std::string>{"Mes systèmes", "Gamma", "beta", "Alpha"}));
    EXPECT_EQ(ds->pleaseaddcatpos, -2);
    EXPECT_EQ(marked(), std::vector<std::string>{"beta"});
    EXPECT_EQ(ds->cats->selectedIndex, 2);
    // Each category cell remembers its library's place in the kit's drop-down.
    auto* alpha = cell(*ds->cats, "Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(ds->oldcats->options[std::size_t(alpha->_oldindex)].text, "Alpha");
    // Closing empties both carousels.
    ds->oncloseselector();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(ds->cats->cells().empty());
    EXPECT_TRUE(ds->devs->cells().empty());
}

TEST_F(Browser, TheArrowsWrapAround) {
    ds->onpenselector();
    frames(6);
    ds->cats->selectedIndex = 3;  // the last
    ds->onupbuttoncat();
    EXPECT_EQ(ds->cats->selectedIndex, 0);
    EXPECT_EQ(marked(), std::vector<std::string>{"Mes systèmes"});
    ds->ondownbuttoncat();
    EXPECT_EQ(ds->cats->selectedIndex, 3);
    EXPECT_EQ(marked(), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(deviceselector::pleaseshowthiscat, 10);
    ds->cats->selectedIndex = 9;  // beyond the cells: starts again from the first
    ds->onupbuttoncat();
    EXPECT_EQ(ds->cats->selectedIndex, 1);
}

TEST_F(Browser, TheFilterKeepsLabelsContainingItInAnyCase) {
    ds->onpenselector();
    ds->filter->setText("BOT");
    EXPECT_EQ(labels(*ds->devs), (std::vector<std::string>{"Bot light", "Botanic"}));
    ds->filter->setText("zzz");
    EXPECT_TRUE(ds->devs->cells().empty());
}

TEST_F(Browser, ACategoryPressSwitchesTheLibraryThenRefillsTheDevices) {
    ds->onpenselector();
    frames(6);
    auto* alpha = cell(*ds->cats, "Alpha");
    // The press raises Clicked with the cell's index after the mark; the carousel's own handler makes
    // the pressed cell the selected and centre one, also for a press that did not come from the pointer.
    std::vector<std::int32_t> clicked;
    bool markedfirst = false;
    alpha->Clicked.add([&](const CellEventArgs& e) {
        clicked.push_back(e.Index);
        markedfirst = alpha->marked;
    });
    ds->cats->selectedIndex = 0;
    alpha->OnBtnDown();
    EXPECT_EQ(clicked, std::vector<std::int32_t>{3});
    EXPECT_TRUE(markedfirst);
    EXPECT_EQ(deviceselector::lastcat, "Alpha");
    EXPECT_EQ(marked(), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(ds->cats->selectedIndex, 3);
    // The pressed cell is now the centre one; the library switches after ten physics steps.
    EXPECT_EQ(ds->cats->centreCellIndex(), 3);
    frames(9);
    EXPECT_NE(kit->libraries().active(), kit->libraries().find("Alpha"));
    frames(1);
    EXPECT_EQ(kit->libraries().active(), kit->libraries().find("Alpha"));
    frames(10);
    EXPECT_EQ(labels(*ds->devs), (std::vector<std::string>{"Rover", "Robot arm"}));
}

TEST_F(Browser, ADevicePressPlacesItsTemplateAndClosesTheBrowserNextFrame) {
    ds->onpenselector();
    frames(6);
    auto* lamp = cell(*ds->devs, "Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->type, 1);
    int placed = 0;
    kit->libraries().spawned.add([&](kit::LibraryItem& it, Object&) { placed += it.name == "Lamp"; });
    lamp->OnBtnDown();
    EXPECT_EQ(placed, 1);
    EXPECT_TRUE(panel->activeSelf());
    frames(1);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(ds->devs->cells().empty());
}

// The category marked at opening is the one pressed last; before any press it is "Basic", so a kit
// without a library of that name opens with no mark. The arrows move the mark without changing it.
TEST_F(Browser, TheMarkAtOpeningIsTheLastPressedCategoryBasicAtFirst) {
    EXPECT_EQ(deviceselector::lastcat, "Basic");
    ds->onpenselector();
    frames(6);
    EXPECT_TRUE(marked().empty());
    cell(*ds->cats, "Gamma")->OnBtnDown();
    ds->onupbuttoncat();
    EXPECT_EQ(marked(), std::vector<std::string>{"beta"});
    ds->oncloseselector();
    ds->onpenselector();
    frames(6);
    EXPECT_EQ(marked(), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(ds->cats->selectedIndex, 1);
    ds->oncloseselector();
    // A library named Basic is marked while nothing was pressed.
    kit->libraries().create("Basic");
    frames(1);  // the drop-down lists it
    deviceselector::lastcat = "Basic";
    ds->onpenselector();
    frames(7);
    EXPECT_EQ(marked(), std::vector<std::string>{"Basic"});
}

// The browser opened and its filter typed before the service's device list came: the list's arrival fills
// the categories and the devices the filter keeps, without the filter typed again.
struct BrowserBeforeTheList : Browser {
    BrowserBeforeTheList() { listfirst = false; }
};

TEST_F(BrowserBeforeTheList, TheListsArrivalAppliesTheFilterAlreadyTyped) {
    opendevices();
    click(ds->filter->object());
    world.service<Input>().injectText("BOT");
    frames(6);
    EXPECT_EQ(ds->filter->text(), "BOT");
    EXPECT_TRUE(ds->devs->cells().empty());
    EXPECT_TRUE(ds->cats->cells().empty());
    mis->doload("Rover%x%7%11%Alpha%;Bot light%x%7%14%Gamma%;Botanic%x%7%15%Gamma%;Lamp%x%7%16%Gamma%;");
    frames(6);
    EXPECT_EQ(labels(*ds->devs), (std::vector<std::string>{"Bot light", "Botanic"}));
    EXPECT_EQ(labels(*ds->cats), (std::vector<std::string>{"Gamma", "Alpha"}));
    // The filter typed on applies to the arrived list as before.
    world.service<Input>().injectText("A");
    frames(2);
    EXPECT_EQ(labels(*ds->devs), (std::vector<std::string>{"Botanic"}));
    // A list read while the browser is closed leaves it empty until it opens.
    ds->oncloseselector();
    mis->doload("Botte%x%7%18%Gamma%;");
    frames(4);
    EXPECT_TRUE(ds->devs->cells().empty());
}

// Reading a list leaves the kit on the library of its last device (Gamma here): a list arriving while the
// user looks at another category must not swap that category's devices for Gamma's under the pointer.
TEST_F(Browser, AListArrivingWhileOpenKeepsTheCategoryTheUserChose) {
    opendevices();
    frames(6);
    // The wheel turned down once: from the first category to the last, Alpha.
    world.service<Input>().injectScroll(-1);
    frames(25);
    ASSERT_EQ(labels(*ds->devs), (std::vector<std::string>{"Rover", "Robot arm"}));
    mis->doload("Lamp post%x%7%19%Gamma%;");
    frames(25);
    EXPECT_EQ(labels(*ds->devs), (std::vector<std::string>{"Rover", "Robot arm"}));
    EXPECT_EQ(marked(), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(ds->cats->cells().size(), 4u);  // no new library came: the category cells stay
}

TEST(BrowserSort, AdjacentSwapScanIgnoresCase) {
    std::vector<std::string> n{"Alpha", "beta", "Gamma", "alpha"};
    std::vector<std::int32_t> i{0, 1, 2, 3};
    deviceselector::sortcats(n, i);
    EXPECT_EQ(n, (std::vector<std::string>{"Gamma", "beta", "Alpha", "alpha"}));
    EXPECT_EQ(i, (std::vector<std::int32_t>{2, 1, 0, 3}));
}

}  // namespace

// The floating console of a device whose panel arrived without its interface (as the object stream
// brings it): opening builds the panel, titles it with the device's name, shows the printed lines and
// keeps the text field at the followed screen position; closing hides it.
TEST(Console, OpenBuildsThePanelShowsTheTextAndFollows) {
    World world;
    world.makeCurrent();
    world.service<RenderSystem>().setScreenSize(800, 600);
    Object* root = world.create("rover");
    world.create("body", root);
    Object* panel = world.create("miniconsolepanel", root);
    world.create("console", panel);
    auto* m = root->add<msystem>();
    m->displayname = "Rover#1";
    m->miniconsole = panel->ref();
    world.frame(0.02);
    m->openminiconsole();
    auto* field = panel->getInChildren<ui::InputField>(true);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(m->miniconsolevisible);
    auto* scaler = panel->get<ui::CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->mode, ui::CanvasScaler::Mode::ScaleWithScreenSize);
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1024, 1024));
    EXPECT_NE(root->getInChildren<ui::Text>()->text().find("Rover#1"), std::string::npos);
    ASSERT_TRUE(m->console.has_value());
    m->printminiconsole("a");
    m->printminiconsole("b");
    m->printminiconsole("c");
    m->consoleposition = {120, 80, 0};
    world.frame(0.02);
    EXPECT_EQ(field->text(), "b\nc\n");  // three lines kept: two complete ones and the one being written
    EXPECT_EQ(ui::rectOf(*field->object().parent()).anchoredPosition(), glm::vec2(120, 80));
    // A second open builds nothing more.
    m->openminiconsole();
    EXPECT_EQ(panel->getAllInChildren<ui::InputField>(true).size(), 1u);
    m->closeminisconsole();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(m->miniconsolevisible);
}
