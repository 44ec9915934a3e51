/*
 * Checks the coroutine scheduler of a World: a routine is started under an owner pointer, runs up
 * to its first wait inside start, and is resumed by later frames. The routines append texts to a
 * shared trace, mostly tagged with the frame count, so the expected lists fix both the order and
 * the frame of each step. Owners are plain addresses, used to count or stop a group of routines.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.h"

using namespace eng;

namespace {

struct RoutineTest : ::testing::Test {
    World world;
    std::vector<std::string> trace;
    // The step of 0.1 s matters to the WaitSeconds test, which counts frames against it.
    void frame() {
        world.frame(0.1);
    }
    // The count is 0 until the first frame, so whatever runs inside start is tagged "@0".
    std::string frameTag() const { return std::to_string(world.clock().frameCount()); }
};

// Waits after each push, the last one included, so a routine of n steps ends n frames after its
// start: with n = 2 it pushes in frames 0 and 1 and ends in frame 2. With n = 0 it ends without
// waiting at all.
Routine steps(RoutineTest& t, std::string name, int n) {
    for (int i = 0; i < n; ++i) {
        t.trace.push_back(name + std::to_string(i) + "@" + t.frameTag());
        co_await NextFrame{};
    }
}

// Awaits another routine directly, so its own second push has to wait until both child steps and
// their waits are over.
Routine parent(RoutineTest& t) {
    t.trace.push_back("p-before@" + t.frameTag());
    co_await steps(t, "child", 2);
    t.trace.push_back("p-after@" + t.frameTag());
}

TEST_F(RoutineTest, FirstStepRunsInsideStart) {
    world.routines().start(this, steps(*this, "a", 2));
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0"}));
    frame();
    EXPECT_EQ(trace.back(), "a1@1");
}

TEST_F(RoutineTest, NestedRoutineResumesCallerInTheFrameItEnds) {
    world.routines().start(this, parent(*this));
    frame();
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"p-before@0", "child0@0", "child1@1", "p-after@2"}));
}

TEST_F(RoutineTest, ReadyRoutinesRunInStartOrder) {
    world.routines().start(this, steps(*this, "a", 2));
    world.routines().start(this, steps(*this, "b", 2));
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0", "b0@0", "a1@1", "b1@1"}));
}

TEST_F(RoutineTest, EndedRoutinesLeaveTheListInThePassTheyEnd) {
    world.routines().start(this, steps(*this, "none", 0));  // ends inside start
    EXPECT_EQ(world.routines().count(), 0u);
    world.routines().start(this, steps(*this, "a", 1));
    world.routines().start(this, steps(*this, "b", 3));
    EXPECT_EQ(world.routines().count(), 2u);
    // Both routines wait in frame 0. "a" has one wait and ends in frame 1, "b" has three and ends
    // in frame 3, hence 1, 1, 0.
    const std::size_t left[] = {1, 1, 0};
    for (std::size_t n : left) {
        frame();
        EXPECT_EQ(world.routines().count(), n) << frameTag();
    }
}

TEST_F(RoutineTest, StopAllEndsAtOnceWithoutRunningMore) {
    // Only the address of this local counts: it makes a second owner, whose routine must go on
    // after the first owner is stopped.
    int other = 0;
    world.routines().start(this, steps(*this, "a", 5));
    world.routines().start(&other, steps(*this, "o", 5));
    world.routines().stopAll(this);
    EXPECT_EQ(world.routines().count(this), 0u);
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0", "o0@0", "o1@1"}));
}

// Waits one frame first, so that both the stop and the start happen while the scheduler is in the
// middle of a pass.
Routine killer(RoutineTest& t, const void* victim, const void* owner) {
    co_await NextFrame{};
    t.trace.push_back("kill@" + t.frameTag());
    t.world.routines().stopAll(victim);
    t.world.routines().start(owner, steps(t, "late", 2));
}

// A routine ends another that waits later in the same pass and starts a new one: the stopped one never
// runs again, the new one first runs in the next pass, and each leaves the list in the pass it ends.
TEST_F(RoutineTest, RoutinesStoppedAndStartedDuringAPass) {
    int victim = 0, other = 0;
    world.routines().start(this, steps(*this, "a", 2));
    world.routines().start(&other, killer(*this, &victim, this));
    RoutineId v = world.routines().start(&victim, steps(*this, "v", 3));
    world.routines().start(this, parent(*this));
    // Four routines wait at the beginning. Frame 1 ends the killer and the victim and adds "late",
    // leaving 3; frame 2 ends "a" and the parent, leaving 1; frame 3 ends "late".
    const std::size_t left[] = {3, 1, 0, 0};
    for (std::size_t n : left) {
        frame();
        EXPECT_EQ(world.routines().count(), n) << frameTag();
        EXPECT_FALSE(world.routines().running(v));
    }
    // "late0" stands before "child1" because start runs the first step at once, inside the killer,
    // while the parent still waits for its turn in that pass.
    EXPECT_EQ(trace, (std::vector<std::string>{"a0@0", "v0@0", "p-before@0", "child0@0", "a1@1", "kill@1",
                                               "late0@1", "child1@1", "p-after@2", "late1@2"}));
}

// Stops its owner while it is itself running. The code goes on to its next wait, and there it must
// stay: "never" may not appear.
Routine selfStopper(RoutineTest& t) {
    t.trace.push_back("run");
    t.world.routines().stopAll(&t);
    co_await NextFrame{};
    t.trace.push_back("never");
}

TEST_F(RoutineTest, RoutineCanStopItsOwnOwner) {
    world.routines().start(this, selfStopper(*this));
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"run"}));
}

// Holds flag by reference, so the variable has to outlive the routine.
Routine waiter(RoutineTest& t, bool& flag) {
    co_await WaitSeconds{0.25};
    t.trace.push_back("slept@" + t.frameTag());
    co_await WaitUntil{[&] { return flag; }};
    t.trace.push_back("flag@" + t.frameTag());
}

TEST_F(RoutineTest, WaitSecondsUsesGameTimeAndWaitUntilPollsOnceAFrame) {
    bool flag = false;
    world.routines().start(this, waiter(*this, flag));
    frame();  // t = 0.1
    frame();  // 0.2
    EXPECT_TRUE(trace.empty());
    // 0.25 s lies between the second frame at 0.2 and the third at 0.3, so the sleeper wakes in
    // frame 3.
    frame();  // 0.3
    EXPECT_EQ(trace, (std::vector<std::string>{"slept@3"}));
    // The flag is still false in frame 4, so the poll finds nothing; it is set afterwards and seen
    // in frame 5.
    frame();
    flag = true;
    frame();
    EXPECT_EQ(trace.back(), "flag@5");
}

// Throws only after one wait, so the exception arises in a later frame and not inside start.
Routine thrower(RoutineTest&) {
    co_await NextFrame{};
    throw std::runtime_error("boom");
}

// The exception of the awaited routine comes out of the co_await expression, so an ordinary try
// block catches it.
Routine catcher(RoutineTest& t) {
    try {
        co_await thrower(t);
    } catch (const std::exception& e) {
        t.trace.push_back(std::string("caught ") + e.what());
    }
}

TEST_F(RoutineTest, ExceptionsReachTheWaitingRoutineOrTheHandler) {
    world.routines().start(this, catcher(*this));
    std::string reported;
    // No routine awaits this one, so its exception goes to the handler passed to start.
    world.routines().start(this, thrower(*this), [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported = x.what();
        }
    });
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"caught boom"}));
    EXPECT_EQ(reported, "boom");
    EXPECT_EQ(world.routines().count(), 0u);
}

}  // namespace
