// A deterministic sweep of outside input into the ready robots (the fuzz target fuzz_robotpackets runs the
// same feeders on a fuzzer's bytes): peers' packets, payloads, tool frames and Python call values.
#include <gtest/gtest.h>

#include <random>

#include "tests/robots/placed.h"
#include "tests/robots/robotinputs.h"

namespace {

std::vector<std::uint8_t> noise(std::mt19937& g, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = std::uint8_t(g());
    return v;
}

TEST(RobotInputs, AnyBytesAndValuesNeitherCrashNorLeaveNonFinitePoses) {
    robottest::Placed m("data/examples/mbot.json");
    robottest::Placed r("data/examples/minibot.json");
    robottest::Placed d("data/examples/dash.json");
    std::mt19937 g(20261227);
    for (int i = 0; i < 400; ++i) {
        const auto v = noise(g, std::size_t(g() % 120));
        robotinputs::bytes(m.robot<mbot>(), v.data(), v.size());
        robotinputs::calls(m.robot<mbot>(), v.data(), v.size());
        robotinputs::calls(r.robot<ruveviz>(), v.data(), v.size());
        robotinputs::calls(d.robot<dashanddot>(), v.data(), v.size());
        if (i % 50 == 0) {
            m.frames(1);
            r.frames(1);
            d.frames(1);
        }
    }
    // Whatever came in, the targets stay in range.
    EXPECT_LE(std::abs(m.robot<mbot>().grm), 100);
    EXPECT_LE(std::abs(r.robot<ruveviz>().glm), 100);
    EXPECT_LE(d.robot<dashanddot>().ge, 7);
    EXPECT_LE(std::fabs(d.robot<dashanddot>().gah), 90.0f);
    EXPECT_TRUE(robotinputs::finite(*m.root));
}

}  // namespace
