// The editor's fuzz target over its seeds and random bytes in the unit suite (libFuzzer runs it longer).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/vantordeviceeditor.h"

namespace deviceeditorfuzz {
// Declared by hand, so keep the signature in step with the definition in fuzz_deviceeditor.cpp.
int run(const std::uint8_t* data, std::size_t size);
}

TEST(DeviceEditorFuzz, SeedsAndRandomBytes) {
    std::vector<std::string> inputs;
    for (const auto& e : std::filesystem::directory_iterator(VANTOR_SEEDS)) {
        std::ifstream in(e.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(inputs.size(), 5u);
    // The fixed seed gives the same 150 inputs on each run, so a failure can be repeated.
    std::mt19937 rng(36);
    for (int i = 0; i < 150; ++i) {
        std::string s(std::size_t(rng() % 300), '\0');
        const char alphabet[] = "%;\t*OKI*0123456789abcdefABCDEF=+/";
        // About three characters in four come from the alphabet, the rest are arbitrary bytes; the
        // - 1 leaves out the terminating NUL.
        for (char& c : s) c = (rng() % 4) ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng());
        // run takes this byte modulo 5, so 0 to 4 spreads the inputs evenly over its cases.
        if (!s.empty()) s[0] = char(rng() % 5);
        inputs.push_back(s);
    }
    for (const std::string& in : inputs) {
        deviceeditorfuzz::run(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
        // The scene is static inside run, so a part left here would carry over into the next
        // input.
        EXPECT_TRUE(vantordeviceeditor::mdevices.empty());
    }
}
