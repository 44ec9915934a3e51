// The ready robots' two fuzz targets over their seeds and random bytes in the unit suite (libFuzzer runs
// them longer).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace robotfuzz {
// Declared by hand, so these must keep the same signatures as the definitions in the two fuzz
// files or the link fails.
int calls(const std::uint8_t* data, std::size_t size);
int packets(const std::uint8_t* data, std::size_t size);
}  // namespace robotfuzz

namespace {

// Seed files first, then 150 random strings. The fixed generator seed gives the same strings on
// every run, so a failure can be repeated.
std::vector<std::string> inputs(const char* seeds, unsigned seed) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(std::string(VANTOR_SOURCE_DIR) + "/tests/fuzz/seeds/" + seeds)) {
        std::ifstream in(e.path(), std::ios::binary);
        v.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Guards against a seeds folder that has lost its files; the random inputs alone would hide
    // that.
    EXPECT_GE(v.size(), 3u) << seeds;
    std::mt19937 rng(seed);
    for (int i = 0; i < 150; ++i) {
        // Lengths run from 0 to 199, so empty input can come up too.
        std::string s(std::size_t(rng() % 200), '\0');
        for (char& c : s) c = char(rng());
        v.push_back(s);
    }
    return v;
}

TEST(RobotFuzz, CallsSeedsAndRandomBytes) {
    for (const std::string& in : inputs("robotcalls", 38))
        robotfuzz::calls(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
}

// A generator seed of its own gives this target other strings than the calls test.
TEST(RobotFuzz, PacketsSeedsAndRandomBytes) {
    for (const std::string& in : inputs("robotpackets", 39))
        robotfuzz::packets(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
}

}  // namespace
