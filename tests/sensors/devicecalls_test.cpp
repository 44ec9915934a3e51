// The call fuzzer's body over a fixed stream of pseudo-random inputs, so every build runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/io/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(DeviceCalls, AnyValuesIntoEveryBrickFunction) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> in(rng() % 64);
        for (auto& b : in) b = std::uint8_t(rng());
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    SUCCEED();
}
