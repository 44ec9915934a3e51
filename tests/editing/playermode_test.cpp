// Player mode: camera attachment, the player's selection rules and sub-modes on a driven clock, the split.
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
