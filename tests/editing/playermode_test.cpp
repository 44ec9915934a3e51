// Player mode: camera attachment, the player's selection rules and sub-modes on a driven clock, the split.
#include "mainscene/vantormainpanels.h"
#include "engine/ui/builders.h"
#include "engine/ui/selectable.h"
#include "fixture.h"

namespace {

struct Player : Editing {
    eng::Object* camobj = nullptr;
    eng::Object* progcam = nullptr;
    void SetUp() override {
        Editing::SetUp();
        camobj = world.create("main camera");
        camobj->add<eng::Camera>();
        progcam = world.create("prog camera");
        progcam->add<eng::Camera>();
        vm->maincamera = camobj->ref();
        vm->progcamera = progcam->ref();
        auto* top = world.create("player ui");
        auto* mid = world.create("frame", world.create("frame", top));
        vm->playerprogpanel = world.create("player panel", mid)->ref();
        for (auto* r : {&vm->pmanualmode, &vm->pscratchmode, &vm->ppythonmode}) {
            auto* button = world.create("button");
            *r = world.create("marker", button)->ref();
        }
    }
    void TearDown() override {
        vantormain::playermode = false;
        Editing::TearDown();
    }
    eng::Object* pupildevice(bool scratch, bool python) {
        auto* d = place();
        auto* m = d->get<msystem>();
        m->playercanselect = true;
        m->playercanusescratch = scratch;
        m->playercanusepython = python;
        m->ios = world.create("ios", d)->ref();
        return d;
    }
    void click(eng::Object* o) {
        kit->setSelection({o});
        vm->OnSelectionChanged();
    }
};

TEST_F(Player, CameraFollowsTheFirstAttachableDeviceAndTheSplitSetsViewports) {
    place();
    auto* b = place();
    auto* c = place();
    b->get<msystem>()->playercanattachcamera = true;
    c->get<msystem>()->playercanattachcamera = true;
    vm->setplayermode();
    EXPECT_EQ(camobj->parent(), b);
    EXPECT_EQ(vm->pleasestartplayer, 100);
    EXPECT_EQ(progcam->get<eng::Camera>()->rect, glm::vec4(0, 0, 0.5f, 1));
    EXPECT_EQ(camobj->get<eng::Camera>()->rect, glm::vec4(0.5f, 0, 0.5f, 1));
    vm->fromsplit(0.3f);
    EXPECT_TRUE(vm->splithasbeenchangedmanually);
    vm->seteditmode();
    EXPECT_EQ(camobj->parent(), nullptr);
    EXPECT_EQ(camobj->get<eng::Camera>()->rect, glm::vec4(0, 0, 1, 1));
    EXPECT_FALSE(progcam->get<eng::Camera>()->enabled());
    vm->fromsplit(0.7f);  // edit mode: the slider does nothing
    EXPECT_FLOAT_EQ(vm->splitpos, 0.3f);
}

TEST_F(Player, UnselectableOrPanelLessDevicesEndWithNothingSelected) {
    auto* plain = place();
    auto* nopanel = pupildevice(true, false);
    nopanel->get<msystem>()->ios = nullptr;
    vm->setplayermode();
    click(plain);
    EXPECT_TRUE(sel().empty());
    EXPECT_TRUE(vm->pleasereselect);
    click(nopanel->child(0));
    EXPECT_TRUE(sel().empty());
}

TEST_F(Player, ManualModeHoldsForThreeSecondsBeforeBlockModeIsRequested) {
    auto* a = pupildevice(false, false);  // neither right: manual mode at once
    auto* b = pupildevice(true, false);
    vm->setplayermode();
    click(a);
    EXPECT_EQ(vm->playerpanelmode, 0);
    EXPECT_TRUE(vm->inios);
    click(b);  // within 3 s of manual mode: no block request
    EXPECT_FALSE(vantormain::pleaseplayerscratchmode);
    vm->playermodemanualtime -= 3001;
    kit->clearSelection(false);
    vm->OnSelectionChanged();
    click(b);
    EXPECT_TRUE(vantormain::pleaseplayerscratchmode);
    EXPECT_TRUE(vm->pscratchmode->parent()->activeSelf());
    EXPECT_FALSE(vm->ppythonmode->parent()->activeSelf());
    vantormain::pleaseplayerscratchmode = false;
}

TEST_F(Player, PlayTwiceRunsOnceAndStopResetsTheOthers) {
    auto* pupil = pupildevice(true, false);
    pupil->get<ipython>()->prog = "x = 1";
    vm->setplayermode();
    vm->playfromplaymode();
    EXPECT_TRUE(vantormain::playmodeisrun);
    vm->playfromplaymode();
    EXPECT_TRUE(vantormain::playmodeisrun);
    vm->stopfromplaymode();
    EXPECT_FALSE(vantormain::playmodeisrun);
    EXPECT_EQ(vantormain::hasruningprogram(*pupil), 0);
}

}  // namespace

namespace {

// The authored player toolbars on the real panels: entering player mode shows the player toolbar and the
// split slider; a device's rights show its sub-mode buttons; the buttons switch sub-modes (their markers
// follow), Play and Stop run and stop, the slider splits the screen; edit mode hides it all again.
struct PlayerPanels : Editing {
    eng::Object* canvas = nullptr;
    void SetUp() override {
        Editing::SetUp();
        auto* mc = world.create("main camera");
        mc->add<eng::Camera>();
        vm->maincamera = mc->ref();
        auto* pc = world.create("prog camera");
        pc->add<eng::Camera>();
        vm->progcamera = pc->ref();
        canvas = &eng::ui::makeScreenCanvas(world, "Canvas").object();
        buildeditpanels(canvas, *vm);
        buildplayerpanels(canvas, *vm);
    }
    void TearDown() override {
        vantormain::playermode = false;
        Editing::TearDown();
    }
    eng::Object* bar() { return vm->playtoolbox.get(); }
    eng::Object* button(const std::string& n) { return bar()->findChild(n); }
    void press(const std::string& n) {
        ASSERT_TRUE(button(n)->activeInHierarchy()) << n << " is hidden";
        button(n)->get<eng::ui::Button>()->onClick.invoke();
    }
    bool marked(const std::string& n) { return button(n)->findChild("marker")->activeSelf(); }
};

TEST_F(PlayerPanels, ToolbarSubModesPlayStopAndSplit) {
    auto* d = place();
    auto* m = d->get<msystem>();
    m->playercanselect = m->playercanusescratch = m->playercanusepython = true;
    m->ios = world.create("ios", d)->ref();
    m->ios->setActive(false);
    ASSERT_TRUE(bar());
    EXPECT_FALSE(bar()->activeSelf());
    vm->setplayermode();
    EXPECT_TRUE(bar()->activeSelf());
    EXPECT_FALSE(vm->onlyplaytoolbox->activeSelf());
    ASSERT_TRUE(vm->splitslider->activeSelf());
    auto* slider = vm->splitslider->get<eng::ui::Slider>();
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    for (const char* n : {"manual", "blocks", "python"}) EXPECT_FALSE(button(n)->activeSelf()) << n;

    kit->setSelection({d->child(0)});
    vm->OnSelectionChanged();
    frames(2);  // the kit gets the device root, and the handler runs again
    EXPECT_EQ(kit->selection(), std::vector<eng::Object*>{d});
    for (const char* n : {"manual", "blocks", "python"}) EXPECT_TRUE(button(n)->activeSelf()) << n;
    vantormain::pleaseplayerscratchmode = false;

    press("manual");
    EXPECT_EQ(vm->playerpanelmode, 0);
    EXPECT_TRUE(marked("manual"));
    EXPECT_FALSE(marked("python"));
    EXPECT_TRUE(vm->inios);
    EXPECT_EQ(m->ios->parent(), vm->playerprogpanel.get());
    EXPECT_TRUE(m->ios->activeInHierarchy()) << "the I/O panel shows in the player panel";
    EXPECT_NEAR(m->ios->transform().lossyScale().x / canvas->transform().lossyScale().x, 1, 1e-5)
        << "at its own size";
    // The pointer leaving the program area for the 3D view and coming back keeps the panel.
    vm->playermodemouseoverrender = true;
    vm->mousenotover3drender();
    EXPECT_TRUE(vantormain::interactdisabled);
    EXPECT_FALSE(iseditor::disable);
    vm->mouseover3drender();
    EXPECT_FALSE(vantormain::interactdisabled);
    EXPECT_TRUE(iseditor::disable);
    EXPECT_TRUE(vm->inios);
    EXPECT_TRUE(marked("manual"));
    press("python");
    EXPECT_EQ(vm->playerpanelmode, 2);
    EXPECT_TRUE(marked("python"));
    EXPECT_FALSE(marked("manual"));
    EXPECT_FALSE(vm->inios);
    EXPECT_FALSE(m->ios->activeSelf());

    EXPECT_TRUE(marked("stop"));
    press("play");
    EXPECT_TRUE(vantormain::playmodeisrun);
    EXPECT_TRUE(marked("play"));
    EXPECT_FALSE(marked("stop"));
    press("stop");
    EXPECT_FALSE(vantormain::playmodeisrun);
    EXPECT_TRUE(marked("stop"));

    // The user's drag: the cameras follow and selections stop moving the split.
    slider->setValue(0.3f);
    EXPECT_TRUE(vm->splithasbeenchangedmanually);
    EXPECT_EQ(vm->progcamera->get<eng::Camera>()->rect, glm::vec4(0, 0, 0.3f, 1));
    press("editmode");
    frames(2);
    EXPECT_FALSE(vantormain::playermode);
    EXPECT_FALSE(bar()->activeSelf());
    EXPECT_FALSE(vm->splitslider->activeSelf());
    EXPECT_TRUE(vm->edittoolbox.get() == nullptr || vm->edittoolbox->activeSelf());
}

// While Play is in effect the player's Stop is drawn on the tutorial canvas, above a tutorial's dimming,
// where it was on screen; Stop, leaving player mode or entering it again put it back in its toolbar.
TEST_F(PlayerPanels, StopIsOverTheTutorialWhilePlayIsInEffect) {
    auto& tc = eng::ui::makeScreenCanvas(world, "tutocanvas");
    tc.sortingOrder = 100;
    vm->tutocanvas = tc.object().ref();
    eng::Object* stop = button("stop");
    ASSERT_EQ(stop, vm->stopbuttonfortuto.get());
    vm->setplayermode();
    frames(2);
    const glm::vec4 at = eng::ui::rectOf(*stop).screenRect();
    auto where = [&] { return eng::ui::rectOf(*stop).screenRect(); };
    for (const char* leave : {"stop", "editmode", "startplayer"}) {
        SCOPED_TRACE(leave);
        if (!vantormain::playermode) {
            vm->setplayermode();
            vm->startplayer();  // as the controller does once the scene starts
            frames(2);
        }
        press("play");
        frames(1);
        EXPECT_EQ(stop->parent(), &tc.object());
        EXPECT_LT(glm::length(where() - at), 0.5f) << "drawn where it was";
        vm->playfromplaymode();  // Play again changes nothing
        EXPECT_EQ(vm->saveparent.get(), bar());
        if (std::string(leave) == "stop") {
            stop->get<eng::ui::Button>()->onClick.invoke();
            EXPECT_FALSE(vantormain::playmodeisrun);
        } else if (std::string(leave) == "editmode") {
            press("editmode");
            frames(2);
            EXPECT_FALSE(vantormain::playermode);
        } else {
            vm->startplayer();
        }
        frames(1);
        EXPECT_EQ(stop->parent(), bar());
        EXPECT_EQ(vm->saveparent.get(), nullptr);
    }
    vm->setplayermode();
    frames(2);
    EXPECT_LT(glm::length(where() - at), 0.5f);
}

// The split moves 0.05 a physics step towards its goal and stops on it, never while the button is held;
// the slider shows each position without calling its handler.
TEST_F(PlayerPanels, SplitSlidesToItsGoal) {
    vm->setplayermode();
    vm->autosplit = true;
    vm->setsplitgoal = 0.01f;
    int steps = 0;
    while (vm->autosplit && steps < 100) {
        vm->splitstep();
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_FLOAT_EQ(vm->splitpos, 0.01f);
    EXPECT_FLOAT_EQ(vm->splitslider->get<eng::ui::Slider>()->value(), 0.01f);
    EXPECT_FALSE(vm->splithasbeenchangedmanually);
}

// The library panel rises 10 px a step by its height and 80 more while the pointer is over it, and goes
// back down two seconds after the pointer left, never below where it started.
TEST_F(PlayerPanels, LibraryPanelSlidesUpAndBack) {
    auto* lib = eng::ui::makeElement(canvas, "library", {200, 100});
    eng::ui::rectOf(*lib).setAnchoredPosition({0, -300});
    vm->library = lib->ref();
    vm->onoverlibrary();
    for (int i = 0; i < 30; ++i) vm->libraryslide();
    EXPECT_FLOAT_EQ(eng::ui::rectOf(*lib).anchoredPosition().y, -300 + 180);
    vm->onexitoverlibrary();
    vm->libraryslide();
    EXPECT_FALSE(vm->showlib);
    EXPECT_FALSE(vm->endoverlib);
    for (int i = 0; i < 30; ++i) vm->libraryslide();
    EXPECT_FLOAT_EQ(eng::ui::rectOf(*lib).anchoredPosition().y, -120) << "waits two seconds";
    for (int i = 0; i < 110; ++i) frames(1);  // the world clock passes 2 s
    for (int i = 0; i < 30; ++i) vm->libraryslide();
    EXPECT_FLOAT_EQ(eng::ui::rectOf(*lib).anchoredPosition().y, -300);
}

// A pupil's run is stored with the time spent on the scene: whole seconds, days from one day on.
TEST(PlayerStats, PlayTimeAsTheSolutionStatistics) {
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "(00:00:00)"},        {999, "(00:00:00)"},          {-5000, "(00:00:00)"},
        {3725000, "(01:02:05)"},  {86399000, "(23:59:59)"},     {90061000, "(1.01:01:01)"},
        {3000000000000, "(34722.05:20:00)"},
    };
    for (const auto& [ms, text] : rows) EXPECT_EQ(vantormain::playtimestats(ms), text) << ms;
}

}  // namespace
