// The status overlay's items: the frame-time line alone outside a session, member labels on a client and a
// master, none for a device behind the camera, none on the master while a dialog blocks the scene.
#include "fixture.h"
#include "localisation/language.h"

namespace {

using Overlay = Editing;

TEST_F(Overlay, FrameTimeLineAndMemberLabels) {
    vm->deltaTime = 0.0167;
    vantormain::multiuserclientconnected = 0;
    vm->isremotesession = 0;
    auto items = vm->overlayitems(800, 600);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "16.7 ms (60 fps)");
    EXPECT_FLOAT_EQ(items[0].h, 12);

    auto* cam = world.allOfType<eng::Camera>().front();
    cam->object().transform().setPosition({0, 0, -10});
    auto* front = place({0, 0, 0});
    auto* behind = place({0, 0, -20});
    vantormain::multiuserclientconnected = 5;
    vm->remoteclientdeltatime = 20;
    vm->remoteclientms = {front->ref(), behind->ref(), front->ref()};
    vm->remoteclientmsdisplayname = {"Ana", "Bo", "Cy"};
    vm->remotemsclientsclient = {0, 1, 2};
    vm->remotemsclientstatus = {3, 1, 0};
    items = vm->overlayitems(800, 600);
    ASSERT_EQ(items.size(), 3u);  // the one behind the camera has none
    EXPECT_EQ(items[0].text, "Ana");
    EXPECT_EQ(items[0].style, 1);
    EXPECT_EQ(items[1].text, "3 " + language::gettranslation("Non connecté"));
    EXPECT_EQ(items[1].style, 2);
    EXPECT_FLOAT_EQ(items[1].w, 100);
    EXPECT_EQ(items[2].text, "16.7 ms (60 fps) remote latency (ms): 20");
    vantormain::multiuserclientconnected = 0;

    vm->isremotesession = 6;
    vm->remotems = {front->ref()};
    vm->remotemsdisplayname = {"Di"};
    vm->remotemsclients = {0};
    vm->remotemsstatus = {4};
    EXPECT_EQ(vm->overlayitems(800, 600).size(), 2u);
    vantormain::interactdisabled = true;
    EXPECT_EQ(vm->overlayitems(800, 600).size(), 1u);
    vantormain::interactdisabled = false;
    vm->isremotesession = 0;
}

TEST_F(Overlay, ZeroFrameTimePrintsInfinity) {
    vm->deltaTime = 0;
    EXPECT_EQ(vm->overlayitems(800, 600).back().text, "0.0 ms (Infinity fps)");
}

}  // namespace
