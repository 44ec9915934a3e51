#include <cmath>

#include "components/subbasicwheel.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/selectable.h"
#include "tests/components/q/rig.h"

using qtest::Rig;
using qtest::scene;

namespace {

const char* loop = "while True:\n    time.sleep(1)\n";

// The skid of the two-wheel robot slides without friction (a ball caster).
void caster(Rig& rig) {
    eng::PhysicMaterial m;
    m.dynamicFriction = m.staticFriction = 0;
    m.frictionCombine = eng::PhysicMaterialCombine::Minimum;
    rig.at("skid")->get<eng::SphereCollider>()->setMaterial(m);
}

int locks(eng::Object* o) {
    int n = 0;
    for (auto& c : o->components())
        if (dynamic_cast<eng::FixedJoint*>(c) && !c->destroying()) ++n;
    return n;
}

TEST(Wheel, HalfPowerTurnsAtHalfSpeedAndRollsStraight) {
    Rig rig(scene("robot2.json"));
    auto* left = rig.at("left")->get<eng::HingeJoint>();
    auto* right = rig.at("right")->get<eng::HingeJoint>();
    caster(rig);
    rig.frames(25);  // settle on the ground
    const eng::vec3 p0 = rig.root->transform().position();
    rig.run(200, std::string("import time\nimport robot\nrobot.gauche.setpower(50)\nrobot.droite.setpower(50)\n") + loop);
    EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
    // The motor's speed under ground contact, averaged over the last second.
    double l = 0, r = 0;
    for (int i = 0; i < 50; ++i) {
        rig.frames(1);
        l += left->velocity() / 50;
        r += right->velocity() / 50;
    }
    EXPECT_NEAR(l, 180, 4);
    EXPECT_NEAR(r, 180, 4);
    EXPECT_EQ(locks(rig.at("left")), 0);
    const eng::vec3 d = rig.root->transform().position() - p0;
    const float dist = std::hypot(d.x, d.z);
    EXPECT_GT(dist, 0.5f);  // 180 deg/s on 5 cm wheels: about 0.8 m in 5 s
    // Drift across the direction of travel (the robot's local x): its point-contact wheels creep sideways a
    // little (about 3 % with the skid always on the ground).
    EXPECT_LT(std::fabs(glm::dot(d, rig.root->transform().right())), 0.04f * dist);
    rig.stop();
}

TEST(Wheel, PowerZeroLocksOncePerWheel) {
    Rig rig(scene("robot2.json"));
    caster(rig);
    rig.frames(25);
    rig.run(100, std::string("import time\nimport robot\nrobot.gauche.setpower(50)\nrobot.droite.setpower(50)\n"
                             "time.sleep(1)\nrobot.gauche.setpower(0)\nrobot.droite.setpower(0)\n"
                             "robot.gauche.setpower(0)\nrobot.gauche.setpower(50)\nrobot.gauche.setpower(0)\n") +
                 loop);
    rig.frames(50);
    EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
    EXPECT_EQ(locks(rig.at("left")), 1);
    EXPECT_EQ(locks(rig.at("right")), 1);
    EXPECT_LT(glm::length(rig.root->get<eng::RigidBody>()->velocity()), 0.01f);
    rig.stop();
}

TEST(Wheel, SetpowerCutsAndClamps) {
    struct {
        const char* arg;
        std::int32_t gm;
    } cases[] = {{"250", 100}, {"-99.7", -99}, {"\"abc\"", 0}, {"\"-300\"", -100}, {"33.9", 33}};
    Rig rig(scene("robot2.json"));
    auto* w = rig.part<subbasicwheel>("left");
    for (auto& c : cases) {
        rig.run(3, std::string("import time\nimport robot\nrobot.gauche.setpower(") + c.arg + ")\n" + loop);
        EXPECT_EQ(w->gm, c.gm) << c.arg;
        rig.stop();
        EXPECT_EQ(w->gm, 0);
    }
}

TEST(Wheel, MaxspeedEditKeptWithTheMotorOff) {
    Rig rig(scene("robot2.json"));
    auto* w = rig.part<subbasicwheel>("left");
    w->usemotor = false;
    w->maxspeed = 200;
    rig.at("left")->get<msubsystem>()->_externrefresh.invoke();
    EXPECT_FLOAT_EQ(rig.at("left")->get<eng::HingeJoint>()->motor().targetVelocity, 200);
    EXPECT_EQ(rig.blocks().find("Gauche"), std::string::npos);  // no block without the motor
}

// The external tool drives a wheel by writing its power (unclamped) and the driving flag: with no program
// the power holds and the motor turns at maxspeed x power / 100.
TEST(Wheel, ExternalDrivingHoldsThePowerWithoutAProgram) {
    Rig rig(scene("robot2.json"));
    auto* w = rig.part<subbasicwheel>("left");
    auto* other = rig.part<subbasicwheel>("right");
    rig.run(2);
    w->gm = 200;
    w->externaldriving = true;
    other->gm = 50;  // not driven from outside: no program, so it falls back to 0
    rig.frames(5);
    EXPECT_EQ(w->gm, 200);
    EXPECT_FLOAT_EQ(rig.at("left")->get<eng::HingeJoint>()->motor().targetVelocity, w->maxspeed * 2);
    EXPECT_EQ(locks(rig.at("left")), 0);
    EXPECT_EQ(other->gm, 0);
    EXPECT_EQ(locks(rig.at("right")), 1);
    rig.stop();
}

// The powers 0, 0, 50, 0 from the panel's slider in manual mode: one lock at a time, none while turning.
TEST(Wheel, SliderPowersLeaveOneLockAtATime) {
    Rig rig(scene("robot2.json"));
    auto* w = rig.part<subbasicwheel>("left");
    auto* bar = rig.w.create("bar")->add<eng::ui::Scrollbar>();
    w->scm = bar;
    auto* s = rig.root->get<substub>();
    rig.run(2);
    struct {
        float value;
        int locks;
    } steps[] = {{0.5f, 1}, {0.5f, 1}, {0.75f, 0}, {0.5f, 1}};
    for (auto& st : steps) {
        bar->setValueWithoutNotify(st.value);
        s->sexternfromuis.invoke();
        rig.w.frame(0.0f);  // a destroyed lock goes at the end of the frame
        EXPECT_EQ(locks(rig.at("left")), st.locks) << st.value;
    }
    EXPECT_FLOAT_EQ(rig.at("left")->get<eng::HingeJoint>()->motor().targetVelocity, 0);
    rig.stop();
}

}  // namespace
