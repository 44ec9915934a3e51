// The main scene's controller headless: start-up, the banner machine, the frame's flags and countdowns,
// Run / Stop / Reset on real bodies, and the quit and new-scene decisions clicked on the scene the app builds.
#include <gtest/gtest.h>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/messagebox.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "app/mainscene.h"
#include "storage/login.h"
#include "storage/xyz.h"
#include "python/ipython.h"
#include "blocks/interpretor.h"
#include "blocks/display.h"
#include "classroom/session/remote.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/input/keycodes.h"
#include "engine/ui/graphic.h"

namespace {

// A one-body device standing at height y.
eng::Object* cubedevice(eng::World& world, float y) {
    auto* o = world.create("cube");
    o->transform().setPosition({0, y, 0});
    auto* m = o->add<msystem>();
    m->internalname = "Cube";
    m->displayname = vantormain::uniquedisplayname("Cube");
    m->cansetmass = true;
    o->add<eng::BoxCollider>();
    o->add<eng::RigidBody>();
    return o;
}

struct Main : ::testing::Test {
    eng::World world;
    vantormain* vm = nullptr;
    std::vector<std::string> lines;
    void SetUp() override {
        world.makeCurrent();
        vantormain::trace = [this](const std::string& l) { lines.push_back(l); };
        vantormain::globalrun = false;
        vantormain::scenechanged = false;
        vantormain::interactdisabled = false;
        vantormain::pleasestopsim = vantormain::pleaserunsim = false;
        vantormain::pleasereset = 0;
        vantormain::playermode = false;
        vantormainmenu::mode = 0;
        auto* o = world.create("main");
        vm = o->add<vantormain>();
        world.frame(0.02);
    }
    void TearDown() override { vantormain::trace = nullptr; }
    eng::Object* cube(float y) { return cubedevice(world, y); }
    bool has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
    double seconds() const { return world.clock().unscaledTime(); }
};

TEST_F(Main, StartShowsTheDeviceListBannerAndStops) {
    EXPECT_EQ(lines.front(), "banner 4 Chargement de la liste des systèmes");
    EXPECT_FALSE(world.autoSimulation());
    EXPECT_EQ(vantormain::gvantormain, vm);
    EXPECT_EQ(vm->pleaseinitlanguage, 9);  // set to 10 at start, one frame counted
    EXPECT_TRUE(vantormain::interactdisabled || vm->msgphase == 0);
}

TEST_F(Main, BannerSlidesUpWaitsAndComesDownThenTheWaitingOneKeepsItsText) {
    auto* panel = world.create("panel");
    auto* rt = panel->add<eng::ui::RectTransform>();
    rt->setSize({200, 35});
    vm->msgs.assign(13, {});
    vm->msg = -1;
    vm->msgphase = vm->posmsg = 0;
    vm->msgs[vantormain::MSG_SAVEOK] = panel->ref();
    vm->msgs[vantormain::MSG_LOADOK] = panel->ref();
    vm->showmsg(vantormain::MSG_SAVEOK, 0.2, "saved");
    vm->showmsg(vantormain::MSG_LOADOK, 1, "later");  // waits, with its own text
    EXPECT_EQ(vm->msg, vantormain::MSG_SAVEOK);
    EXPECT_EQ(vm->pleaseshowmsgtext, "later");
    float y0 = rt->anchoredPosition().y;
    for (int i = 0; i < 4; ++i) vm->processmsgdisplay();
    EXPECT_EQ(vm->posmsg, 40);  // a 35-high panel travels 40
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, y0 + 40);
    EXPECT_TRUE(vantormain::interactdisabled);
    vm->processmsgdisplay();  // phase 1: something waits, so down at once
    for (int i = 0; i < 3; ++i) vm->processmsgdisplay();
    EXPECT_EQ(vm->msg, vantormain::MSG_LOADOK);
    EXPECT_EQ(vm->posmsg, 0);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, y0);
    EXPECT_TRUE(has("banner 0 later"));
    EXPECT_EQ(vm->pleaseshowmsg, -1);
}

TEST_F(Main, AWaitingFailureBannerIsNotReplacedByALaterSuccess) {
    // A pupil refused while the join banner shows, then the device list loads: the refusal's banner comes.
    auto* panel = world.create("panel");
    panel->add<eng::ui::RectTransform>()->setSize({200, 35});
    vm->msgs.assign(13, panel->ref());
    vm->msg = -1;
    vm->msgphase = vm->posmsg = 0;
    vm->showmsg(vantormain::MSG_LOADING, 120, "joining");
    vm->showmsg(vantormain::MSG_LOADERR, 2, "");
    vm->showmsg(vantormain::MSG_LOADOK, 1, "");
    EXPECT_EQ(vm->pleaseshowmsg, vantormain::MSG_LOADERR);
    vm->showmsg(vantormain::MSG_SAVEERR, 2, "");  // a later failure still takes the slot
    EXPECT_EQ(vm->pleaseshowmsg, vantormain::MSG_SAVEERR);
    for (int i = 0; i < 20 && vm->msg != vantormain::MSG_SAVEERR; ++i) vm->processmsgdisplay();
    EXPECT_EQ(vm->msg, vantormain::MSG_SAVEERR);
}

TEST_F(Main, RunHoldsPhysicsBackTenSecondsThenBodiesFallStopFreezesRunRestores) {
    auto* c = cube(2);
    vm->Run0 = "play", vm->Run1 = "play2", vm->Stop0 = "stop", vm->Stop1 = "stop_2";
    world.frame(0.02);
    vantormain::pleaserunsim = true;
    world.frame(0.02);
    EXPECT_TRUE(vantormain::globalrun);
    EXPECT_FALSE(world.autoSimulation());
    EXPECT_TRUE(vantormain::pleasesetautosimulation);
    EXPECT_EQ(vm->runimage, "play2");  // the toolbar pictures follow the run
    EXPECT_EQ(vm->stopimage, "stop");
    // A second Run during the hold-back restarts nothing (F5).
    c->transform().setPosition({0, 3, 0});
    vantormain::pleaserunsim = true;
    world.frame(0.02);
    EXPECT_FLOAT_EQ(c->transform().position().y, 3);
    c->transform().setPosition({0, 2, 0});
    while (seconds() < 9.9) world.frame(0.05);
    EXPECT_FALSE(world.autoSimulation());
    while (seconds() < 10.2) world.frame(0.05);
    EXPECT_TRUE(world.autoSimulation());
    EXPECT_TRUE(has("physics on"));
    world.runFrames(40, 0.05);  // 2 s
    float fallen = c->transform().position().y;
    EXPECT_LT(fallen, 1.0f);
    vantormain::pleasestopsim = true;
    world.frame(0.02);
    EXPECT_FALSE(vantormain::globalrun);
    EXPECT_FALSE(world.autoSimulation());
    EXPECT_EQ(vm->runimage, "play");
    EXPECT_EQ(vm->stopimage, "stop_2");
    fallen = c->transform().position().y;  // the stop frame's own steps ran before its update
    world.runFrames(20, 0.05);
    EXPECT_FLOAT_EQ(c->transform().position().y, fallen);  // nothing moves back at Stop
    vantormain::pleaserunsim = true;
    world.frame(0.02);
    EXPECT_NEAR(c->transform().position().y, 2, 1e-4);  // the next Run starts from the initial pose
    EXPECT_TRUE(world.autoSimulation());                // past the hold-back: physics at once
}

TEST_F(Main, ResetCountdownRestoresEveryFrameAndHostLaunchSwitchesPhysicsAtTheEnd) {
    auto* c = cube(1);
    world.frame(0.02);
    vantormain::hostlaunched = true;
    vm->startphysim();
    EXPECT_EQ(vantormain::pleasereset, 50);
    EXPECT_FALSE(world.autoSimulation());
    c->transform().setPosition({0, 5, 0});
    world.frame(0.02);
    EXPECT_NEAR(c->transform().position().y, 1, 1e-4);
    world.runFrames(48, 0.02);
    EXPECT_FALSE(world.autoSimulation());
    world.frame(0.02);
    EXPECT_TRUE(world.autoSimulation());
    EXPECT_EQ(vantormain::pleasereset, 0);
    vantormain::hostlaunched = false;
    vm->stopsim();
}

TEST_F(Main, StopAndRunInOneFrameStopsNowAndRunsInTheNext) {
    cube(1);
    world.frame(0.02);
    vm->runsim();
    vantormain::pleasestopsim = vantormain::pleaserunsim = true;
    world.frame(0.02);
    EXPECT_FALSE(vantormain::globalrun);
    EXPECT_TRUE(vantormain::pleaserunsim);
    world.frame(0.02);
    EXPECT_TRUE(vantormain::globalrun);
    EXPECT_FALSE(vantormain::pleaserunsim);
    vm->stopsim();
}

TEST_F(Main, CountdownsActInTheFrameTheyWereOne) {
    vantormain::pleaserefreshpanelobject = 3;
    world.frame(0.02);
    EXPECT_EQ(vantormain::pleaserefreshpanelobject, 2);
    world.runFrames(2, 0.02);
    EXPECT_EQ(vantormain::pleaserefreshpanelobject, 0);
    vm->_pleasedosendreal = 5;
    world.frame(0.02);
    EXPECT_EQ(vm->_pleasedosendreal, 4);
    world.frame(0.02);
    EXPECT_EQ(vm->_pleasedosendreal, 3);
    world.frame(0.02);
    EXPECT_EQ(vm->_pleasedosendreal, 2);
    world.runFrames(2, 0.02);
    EXPECT_EQ(vm->_pleasedosendreal, 0);
}

// Another simulation asked for by a program while one runs: stopped, then in the scene editor the name is
// handed to the scene-name request and the player comes back, each phase 500 frames after the last and
// only once that request has gone; physics stays off all along. The start menu's player hands it over at once.
TEST_F(Main, LoadAnotherStopsHandsTheNameOverAndReturnsToThePlayer) {
    cube(1);
    world.frame(0.02);
    vm->runsim();
    vm->startphysim();
    vantormain::playermode = true;
    vantormain::scenechanged = true;
    login::pleasesloadscene.clear();
    xyz::phase33 = 0;
    vantormain::loadanotherscenephase = -1;
    vantormain::loadcount = 0;
    vantormain::pleaseloadsimulation = "next";
    world.frame(0.02);  // phase -1: the run stops
    EXPECT_FALSE(vantormain::globalrun);
    EXPECT_FALSE(world.autoSimulation());
    EXPECT_EQ(vantormain::loadanotherscenephase, 0);
    EXPECT_TRUE(vantormain::playermode);
    world.frame(0.02);  // phase 0: the scene editor
    EXPECT_FALSE(vantormain::playermode);
    EXPECT_EQ(vantormain::loadanotherscenephase, 1);
    EXPECT_EQ(vantormain::loadcount, 500);
    world.setAutoSimulation(true);
    world.runFrames(500, 0.02);  // the wait: nothing else, physics switched off again
    EXPECT_FALSE(world.autoSimulation());
    EXPECT_EQ(vantormain::loadcount, 0);
    EXPECT_TRUE(login::pleasesloadscene.empty());
    EXPECT_TRUE(vantormain::scenechanged);
    world.frame(0.02);  // phase 1: the name handed to the request, the changes forgotten
    EXPECT_EQ(login::pleasesloadscene, "next");
    EXPECT_FALSE(vantormain::scenechanged);
    EXPECT_EQ(vantormain::loadanotherscenephase, 2);
    world.runFrames(501, 0.02);  // no service here takes the name: the sequence waits for it
    EXPECT_EQ(vantormain::loadanotherscenephase, 2);
    login::pleasesloadscene.clear();
    xyz::phase33 = 1;  // the request is on its way
    world.runFrames(3, 0.02);
    EXPECT_EQ(vantormain::loadanotherscenephase, 2);
    EXPECT_FALSE(vantormain::playermode);
    xyz::phase33 = 0;
    world.frame(0.02);  // phase 2: the player
    EXPECT_TRUE(vantormain::playermode);
    EXPECT_TRUE(vantormain::pleaseloadsimulation.empty());
    EXPECT_EQ(vantormain::loadanotherscenephase, -1);
    world.frame(0.02);
    EXPECT_TRUE(vantormain::playermode);

    vantormainmenu::mode = 1;
    vm->runsim();
    vantormain::pleaseloadsimulation = "other";
    world.frame(0.02);
    EXPECT_FALSE(vantormain::globalrun);
    EXPECT_EQ(login::pleasesloadscene, "other");
    EXPECT_TRUE(vantormain::pleaseloadsimulation.empty());
    EXPECT_EQ(vantormain::loadanotherscenephase, -1);
    login::pleasesloadscene.clear();
    vantormainmenu::mode = 0;
    vantormain::playermode = false;
}

TEST_F(Main, ProgramQueriesArePure) {
    auto* c = cube(0);
    EXPECT_EQ(vantormain::hasprogram(*c), -1);
    c->add<interpretor>();
    auto* py = c->add<ipython>();
    py->prog = "print(1)";
    EXPECT_EQ(vantormain::hasprogram(*c), 2);
    EXPECT_EQ(py->prog, "print(1)");  // a query never clears the text
    EXPECT_EQ(vantormain::hasruningprogram(*c), 0);
}

}  // namespace

namespace {

// The main scene as the app builds it, its toolbar and warnings clicked with the pointer: with changes,
// Quit warns and Non keeps the scene; New asks, and Oui empties it.
struct MainScreen : ::testing::Test {
    eng::World world;
    vantormain* vm = nullptr;
    void SetUp() override {
        world.makeCurrent();
        world.service<eng::RenderSystem>().setScreenSize(1280, 720);
        vantormain::trace = nullptr;
        vantormain::globalrun = vantormain::scenechanged = vantormain::interactdisabled = false;
        vantormain::playermode = false;
        vantormainmenu::mode = 0;
        buildMainScene(world);
        frames(3);
        vm = mainSceneController(world);
        ASSERT_NE(vm, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(0.02);
    }
    eng::Object* shown(const std::string& name, eng::Object* under = nullptr) {
        eng::Object* found = nullptr;
        auto look = [&](eng::Object& o) {
            if (!found && o.name() == name && o.activeInHierarchy()) found = &o;
            return !found;
        };
        if (under) under->walk(look);
        else
            for (eng::Object* root : world.roots()) root->walk(look);
        return found;
    }
    void click(const std::string& name, eng::Object* under = nullptr) {
        eng::Object* o = shown(name, under);
        ASSERT_NE(o, nullptr) << name << " is not shown";
        const glm::vec4 r = eng::ui::rectOf(*o).screenRect();
        auto& in = world.service<eng::Input>();
        in.injectMouseMove({r.x + r.z / 2, r.y + r.w / 2});
        frames(1);
        in.injectMouseButton(0, true);
        frames(1);
        in.injectMouseButton(0, false);
        frames(2);
    }
};

TEST_F(MainScreen, QuitWithChangesWarnsAndNewSceneAsks) {
    auto* o = world.create("cube");
    auto* m = o->add<msystem>();
    m->internalname = "Cube";
    m->displayname = vantormain::uniquedisplayname("Cube");
    o->add<eng::BoxCollider>();
    o->add<eng::RigidBody>();
    frames(1);
    vantormain::scenechanged = true;
    eng::Object* warning = vm->warningquit.get();
    eng::Object* confirm = vm->confirmerasecurrent.get();
    ASSERT_TRUE(warning && confirm);
    click("Quit");
    EXPECT_TRUE(warning->activeSelf());
    EXPECT_EQ(vantormain::systems().size(), 1u);
    click("no", warning);
    EXPECT_FALSE(warning->activeSelf());
    EXPECT_EQ(vantormain::systems().size(), 1u) << "Non keeps the scene";
    click("New");
    EXPECT_TRUE(confirm->activeSelf());
    EXPECT_FALSE(vm->pleasedonewscene);
    EXPECT_EQ(vantormain::systems().size(), 1u);
    click("yes", confirm);
    frames(2);
    EXPECT_FALSE(confirm->activeSelf());
    EXPECT_TRUE(vantormain::systems().empty());
    EXPECT_FALSE(vantormain::scenechanged);
}

// New pressed while the scene runs: the devices are stopped (once) before the scene goes.
TEST_F(MainScreen, NewDuringARunStopsTheDevicesBeforeDestroyingThem) {
    auto* o = world.create("cube");
    auto* m = o->add<msystem>();
    m->internalname = "Cube";
    m->displayname = vantormain::uniquedisplayname("Cube");
    o->add<eng::BoxCollider>();
    o->add<eng::RigidBody>();
    int stops = 0;
    m->externterminateevent.add([&] { ++stops; });
    frames(1);
    eng::Object* toolbar = world.find("toolbar");
    ASSERT_NE(toolbar, nullptr);
    click("Run", toolbar);
    ASSERT_TRUE(vantormain::globalrun);
    vantormain::scenechanged = true;
    click("New", toolbar);
    eng::Object* confirm = vm->confirmerasecurrent.get();
    ASSERT_TRUE(confirm && confirm->activeSelf());
    click("yes", confirm);
    frames(2);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(vantormain::globalrun);
    EXPECT_TRUE(vantormain::systems().empty());
}

// Two devices selected (through the kit, as its pick selects), the object panel's Supprimer pressed with
// the pointer: both go, and the selection with them.
TEST_F(MainScreen, DeletePressedOnTheObjectPanelDestroysTheSelection) {
    auto* a = cubedevice(world, 0);
    auto* b = cubedevice(world, 0);
    // The start's banners hold interaction back: the device list's, then its refusal's for 2 s.
    frames(300);
    for (int i = 0; i < 1000 && vantormain::interactdisabled; ++i) frames(1);
    ASSERT_FALSE(vantormain::interactdisabled);
    ASSERT_NE(vm->kit, nullptr);
    vm->kit->setSelection({a, b});
    frames(2);
    eng::Object* panel = shown("objectpanel");
    ASSERT_NE(panel, nullptr) << "a selection shows the object panel";
    click("delete", panel);
    EXPECT_TRUE(vantormain::systems().empty());
    EXPECT_TRUE(vantormain::scenechanged);
    EXPECT_TRUE(vantormain::selectedObjects.empty());
}

// Run and Stop as a user presses them on the toolbar: the run starts held back, Stop ends it.
TEST_F(MainScreen, RunAndStopPressedOnTheToolbar) {
    eng::Object* toolbar = world.find("toolbar");
    ASSERT_NE(toolbar, nullptr);
    click("Run", toolbar);
    EXPECT_TRUE(vantormain::globalrun);
    EXPECT_FALSE(world.autoSimulation()) << "physics waits for the hold-back";
    click("Stop", toolbar);
    EXPECT_FALSE(vantormain::globalrun);
    EXPECT_FALSE(world.autoSimulation());
}

}  // namespace

// The pass's small steps: the transition overlay fades by 0.02 a step and goes at 0 (at once without a
// child); the redraw tick gives the block view one redraw per 200 ms while physics steps; the timing probe
// goes out each step F3 is held, in a development build only.
TEST_F(Main, TransitionFadesRedrawTicksAndTheProbeNeedsADevelopmentBuild) {
    auto* bare = world.create("transitionma");
    bare->setTag("transitionma");
    vm->pleasefadeoffanddestroytransitionma = true;
    world.frame(0.02);
    EXPECT_FALSE(vm->pleasefadeoffanddestroytransitionma);
    EXPECT_EQ(world.findWithTag("transitionma"), nullptr);

    auto* ov = world.create("transitionma");
    ov->setTag("transitionma");
    auto* img = world.create("cover", ov)->add<eng::ui::Image>();
    img->color = {0.1f, 0.2f, 0.3f, 0.1f};
    vm->pleasefadeoffanddestroytransitionma = true;
    world.frame(0.02);  // one physics step
    EXPECT_NEAR(img->color.a, 0.08f, 1e-5);
    EXPECT_FLOAT_EQ(img->color.r, 0.1f);
    world.runFrames(6, 0.02);
    EXPECT_FALSE(vm->pleasefadeoffanddestroytransitionma);
    EXPECT_EQ(world.findWithTag("transitionma"), nullptr);

    world.setAutoSimulation(true);
    const int before = display::pleaseinvalidate;
    world.runFrames(50, 0.02);  // 1 s of steps
    const int ticks = display::pleaseinvalidate - before;
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 6);
    world.setAutoSimulation(false);
    const int stopped = display::pleaseinvalidate;
    world.runFrames(20, 0.02);
    EXPECT_EQ(display::pleaseinvalidate, stopped);

    vm->Remote = new remote();
    auto& in = world.service<eng::Input>();
    in.injectKeyDown(eng::key::F3);
    const bool dev = vantormain::developmentbuild;
    vantormain::developmentbuild = false;
    world.frame(0.02);
    EXPECT_EQ(vm->Remote->cmsgcount, 0u);
    vantormain::developmentbuild = true;
    world.runFrames(3, 0.02);
    EXPECT_EQ(vm->Remote->cmsgcount, 3u);  // one probe a step
    in.injectKeyUp(eng::key::F3);
    world.runFrames(3, 0.02);
    EXPECT_EQ(vm->Remote->cmsgcount, 3u);
    vantormain::developmentbuild = dev;
}
