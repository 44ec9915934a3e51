// Brick motors: the step table, the two mends (full wrap, relative goals from the present angle), timed
// runs across the tick wrap, and the world-pose piece.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/vantormain.h"
#include "engine/core/world.h"
#include "sensors/legomotor.h"

namespace {

struct Motor {
    eng::World w;
    sublegoev3motor* m = nullptr;
    std::int32_t now = 0;
    Motor() {
        sensors::registermotortypes();
        w.makeCurrent();
        m = w.create("motor")->add<sublegoev3motor>();
    }
    // n steps; returns the step in which the motor stopped (0: still turning).
    int steps(int n) {
        for (int i = 1; i <= n; ++i) {
            m->stepmotor(now);
            now = std::int32_t(std::uint32_t(now) + 20u);  // the millisecond tick wraps
            if (m->mode == 0) return i;
        }
        return 0;
    }
};

TEST(LegoMotor, StepTable) {
    {
        Motor t;
        t.m->runforever(1000);
        t.steps(10);
        EXPECT_NEAR(t.m->currentangle, 192, 1e-3);
        EXPECT_NEAR(t.m->currentmoduloangle, -168, 1e-3);
    }
    {
        Motor t;  // to 90 at -500: the sign points to the goal, ends in step 10 at 96
        t.m->runtoabs(-500, 90);
        EXPECT_EQ(t.steps(20), 10);
        EXPECT_NEAR(t.m->currentangle, 96, 1e-3);
    }
    {
        Motor t;  // speed 0 at the goal ends at once; below it waits
        t.m->runtoabs(0, 0);
        EXPECT_EQ(t.steps(3), 1);
        t.m->runtoabs(0, 10);
        EXPECT_EQ(t.steps(3), 0);
    }
    {
        Motor t;  // a 0 ms timed run turns one step
        t.m->runtimed(1000, 0, t.now);
        EXPECT_EQ(t.steps(5), 1);
        EXPECT_NEAR(t.m->currentangle, 19.2, 1e-4);
    }
}

TEST(LegoMotor, WrapIsFullAndNonFiniteIsZero) {
    EXPECT_FLOAT_EQ(legomotor::wrap(-175 - 10), 175);
    EXPECT_FLOAT_EQ(legomotor::wrap(175 + 10), -175);
    EXPECT_FLOAT_EQ(legomotor::wrap(180), 180);
    Motor t;  // a block speed far above 1000 keeps the wrapped angle in range
    t.m->runforever(50000);
    t.steps(7);
    EXPECT_LE(std::fabs(t.m->currentmoduloangle), 180);
    t.m->runforever(std::numeric_limits<double>::infinity());
    t.steps(2);
    EXPECT_TRUE(std::isfinite(t.m->currentangle));
    EXPECT_TRUE(std::isfinite(t.m->currentmoduloangle));
}

TEST(LegoMotor, RelativeGoals) {
    Motor t;
    t.m->runtoabs(1000, 360);
    t.steps(100);
    t.m->runtorel(1000, 90);
    EXPECT_FLOAT_EQ(t.m->goalangle, 450);
    t.m->runtorel(1000, 90);  // consecutive position moves add up
    EXPECT_FLOAT_EQ(t.m->goalangle, 540);
    // After run forever and stop, a relative move starts from the present angle.
    t.m->runforever(1000);
    t.steps(5);
    t.m->stop();
    const float here = t.m->currentangle;
    t.m->runtorel(500, 90);
    EXPECT_FLOAT_EQ(t.m->goalangle, here + 90);
    // The turn-by block while turning forever: the sign is pointed to the goal again.
    Motor u;
    u.m->runforever(-1000);
    u.steps(3);
    u.m->turnby(1000, 90, false);
    EXPECT_EQ(u.m->lastcurspeed, 0);
    EXPECT_GT(u.steps(50), 0);
    EXPECT_GE(u.m->currentangle, u.m->goalangle);
}

TEST(LegoMotor, TimedRunAcrossTheTickWrap) {
    Motor t;
    t.now = std::numeric_limits<std::int32_t>::max() - 30;
    t.m->runtimed(1000, 100, t.now);  // due 100 ms later, past the wrap
    EXPECT_EQ(t.steps(20), 6);         // not at once
    Motor u;
    u.m->runtimed(1000, 1e12, 0);  // clamped, not overflowing into the past
    EXPECT_EQ(u.steps(5), 0);
}

TEST(LegoMotor, WorldPosePiece) {
    eng::World w;
    w.makeCurrent();
    eng::Object* o = w.create("o");
    o->transform().setPosition({1, 2, 3});
    eng::Bytes b;
    worldpose::write(*o, b);
    ASSERT_EQ(b.size(), 28u);
    eng::Object* p = w.create("p");
    std::int32_t pos = 0;
    worldpose::read(*p, b, pos, 27);  // 27 bytes left: nothing read
    EXPECT_EQ(pos, 0);
    worldpose::read(*p, b, pos, 28);
    EXPECT_EQ(pos, 28);
    EXPECT_FLOAT_EQ(p->transform().position().y, 2);
    // A zero quaternion or a non-finite value is read and not applied; others are normalised.
    eng::Bytes z;
    for (float f : {5.f, 5.f, 5.f, 0.f, 0.f, 0.f, 0.f}) vantormain::push(z, f);
    for (float f : {7.f, 7.f, 7.f, 0.f, 0.f, 0.f, 2.f}) vantormain::push(z, f);
    pos = 0;
    worldpose::read(*p, z, pos, 56);
    EXPECT_EQ(pos, 28);
    EXPECT_FLOAT_EQ(p->transform().position().x, 1);
    worldpose::read(*p, z, pos, 56);
    EXPECT_FLOAT_EQ(p->transform().position().x, 7);
    EXPECT_NEAR(p->transform().rotation().w, 1, 1e-6);
}

}  // namespace
