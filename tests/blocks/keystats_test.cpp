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
    EXPECT_EQ(down, 1);
    keystats::onkeyevent(273, true);
    EXPECT_EQ(keystats::keystat[1], 1);
    EXPECT_EQ(keystats::indexofcode(' '), 0);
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
