#include "components/sublight.h"
#include "engine/render/camera.h"
#include "tests/components/q/rig.h"

using qtest::Rig;
using qtest::scene;

namespace {

TEST(Light, SceneLightsOffWhileRunningBackAtStop) {
    Rig rig(scene("lights.json"));
    eng::Object* sun = rig.w.find("Directional Light");
    auto* l = sun->get<eng::Light>();
    auto* lamp = rig.at("l1")->getInChildren<eng::Light>(true);
    EXPECT_EQ(lamp->color, (eng::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(lamp->intensity, 2);
    EXPECT_FLOAT_EQ(rig.at("l2")->getInChildren<eng::Light>(true)->intensity, 1);  // unset: the initial one
    for (int run = 0; run < 2; ++run) {
        rig.run(3);
        EXPECT_FALSE(l->enabled());
        EXPECT_TRUE(sun->activeSelf());  // the object stays: it may be a device root
        EXPECT_TRUE(rig.root->activeSelf());
        EXPECT_TRUE(lamp->enabled());
        rig.stop();
        rig.frames(1);
        EXPECT_TRUE(l->enabled());
    }
}

TEST(Light, DeletedPartRestoresAtOnce) {
    Rig rig(scene("lights.json"));
    auto* l = rig.w.find("Directional Light")->get<eng::Light>();
    rig.run(3);
    ASSERT_FALSE(l->enabled());
    // The part that recorded the light goes; the other one switches nothing back off.
    auto* p1 = rig.part<sublight>("l1");
    (p1->disabledlights.empty() ? rig.at("l2") : rig.at("l1"))->destroy();
    rig.frames(1);
    EXPECT_TRUE(l->enabled());
    rig.frames(3);
    EXPECT_TRUE(l->enabled());
    rig.stop();
}

}  // namespace
