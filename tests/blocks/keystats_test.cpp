/*
 * Checks how key presses and releases reach the static array keystats::keystat, first by direct
 * calls, then through a world's input service and frames. The array outlives each test, so each
 * one clears it before pressing anything; the sums over the whole array depend on that.
 */
#include <gtest/gtest.h>

#include "core/keystats.h"

namespace {

TEST(KeyStats, KeyEventsSetTheirIndexOnly) {
    keystats::keystat = {};
    keystats::onkeyevent('a', true);
    EXPECT_EQ(keystats::keystat[5], 1);
    keystats::onkeyevent('a', false);
    EXPECT_EQ(keystats::keystat[5], 0);
    keystats::onkeyevent(256, true);  // keypad 0
    EXPECT_EQ(keystats::keystat[31], 1);
    keystats::onkeyevent('0', true);  // the main row's 0 is not watched
    int down = 0;
    for (auto k : keystats::keystat) down += k;
    // Only index 31 is still down: 'a' was released and '0' set nothing.
    EXPECT_EQ(down, 1);
    keystats::onkeyevent(273, true);
    EXPECT_EQ(keystats::keystat[1], 1);
    EXPECT_EQ(keystats::indexofcode(' '), 0);
    // Letters run from 5 at 'a', so 'z' is 5 + 25 = 30; the keypad runs from 31 at code 256, so
    // 265 gives 40.
    EXPECT_EQ(keystats::indexofcode('z'), 30);
    EXPECT_EQ(keystats::indexofcode(265), 40);
}

TEST(KeyStats, OnScreenKeysPressOneCharacterLabels) {
    keystats::keystat = {};
    keystats::onscreenkey("z", true);
    EXPECT_EQ(keystats::keystat[30], 1);
    keystats::onscreenkey("z", false);
    EXPECT_EQ(keystats::keystat[30], 0);
    keystats::onscreenkey("Z", true);   // caps on: nothing
    keystats::onscreenkey("ab", true);  // longer labels: nothing
    keystats::onscreenkey("é", true);
    int down = 0;
    for (auto k : keystats::keystat) down += k;
    EXPECT_EQ(down, 0);
}

}  // namespace

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace {

TEST(KeyStats, TheKeyEventPassFollowsTheInputService) {
    eng::World w;
    w.makeCurrent();
    keystats::keystat = {};
    w.create("keys")->add<keystats>();
    auto& in = w.service<eng::Input>();
    in.injectKeyDown(eng::key::A);
    in.injectKeyDown(eng::key::Keypad9);
    in.injectKeyDown(eng::key::Alpha0);
    // The injected keys are expected in the array only once a frame has run.
    w.frame(0.02);
    EXPECT_EQ(keystats::keystat[5], 1);
    EXPECT_EQ(keystats::keystat[40], 1);
    w.frame(0.02);
    EXPECT_EQ(keystats::keystat[5], 1);  // held: stays 1
    in.injectKeyUp(eng::key::A);
    w.frame(0.02);
    EXPECT_EQ(keystats::keystat[5], 0);
    EXPECT_EQ(keystats::keystat[40], 1);
    int down = 0;
    for (auto k : keystats::keystat) down += k;
    // Keypad9 alone remains, which also shows that Alpha0 set no index.
    EXPECT_EQ(down, 1);
    keystats::keystat = {};
}

}  // namespace
