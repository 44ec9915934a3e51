// The Manager's fuzz target over its seeds and random input in the unit suite (libFuzzer runs it longer).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "robots/manager/manager.h"

namespace managerfuzz {
int run(const std::uint8_t* data, std::size_t size);
}

TEST(ManagerFuzz, SeedsAndRandomInput) {
    std::vector<std::string> inputs;
    for (const auto& e : std::filesystem::directory_iterator(VANTOR_SEEDS)) {
        std::ifstream in(e.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without this floor, a thinned-out seed directory would go unnoticed, as the random strings
    // alone would still run.
    ASSERT_GE(inputs.size(), 6u);
    std::mt19937 rng(39);
    // The literal is split after the escapes because a hex escape takes in every hex digit that
    // follows, so "\x1f0123" would not be 0x1f and then digits. Listing 0x1f three times makes it
    // likelier to be drawn.
    const char alphabet[] = "\x1f\x1f\x1f" "0123456789-.:,ahs hook2blocksorderingmenu[FR][EN]truenaninf";
    for (int i = 0; i < 300; ++i) {
        std::string s(std::size_t(rng() % 120), '\0');
        // About four characters in five come from the alphabet, without its closing NUL, and the
        // rest are arbitrary bytes.
        for (char& c : s) c = (rng() % 5) ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng());
        // The first byte is held to 0, 1 or 2; a zero-length string has none to set and goes in as
        // empty input.
        if (!s.empty()) s[0] = char(rng() % 3);
        inputs.push_back(s);
    }
    for (const std::string& in : inputs)
        EXPECT_EQ(managerfuzz::run(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), 0);
}
