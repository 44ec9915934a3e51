// The brick packet fuzzer's body over a fixed stream of inputs: pieces of finite and non-finite floats,
// short remainders and random bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/io/files.h"

// Builds 1500 packets, each a four-byte length followed by floats, and hands them in turn to the
// fuzzer's entry point.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(BrickPacket, AnyBytesKeepEveryPoseFinite) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    std::mt19937 rng(11);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, 1.0f,
                              -1e30f, 3.5f};
    for (int i = 0; i < 1500; ++i) {
        std::vector<std::uint8_t> in;
        // Never under 4 bytes, so the length copied below fits; 4 + 28 * 2 + 1 = 61 gives two
        // whole pieces and a stray byte.
        const std::int32_t len = std::int32_t(4 + 28 * (rng() % 12) + rng() % 3);
        in.resize(std::size_t(len));
        // Every fifth packet claims a random length, possibly negative or far beyond its real
        // size.
        std::int32_t total = i % 5 == 0 ? std::int32_t(rng()) : len;
        std::memcpy(in.data(), &total, 4);
        for (std::size_t k = 4; k + 4 <= in.size(); k += 4) {
            const float f = rng() % 3 == 0 ? specials[rng() % 6] : float(int(rng() % 2000) - 1000) / 100.0f;
            std::memcpy(in.data() + k, &f, 4);
        }
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    // Nothing is compared here, so reaching this line is the pass.
    SUCCEED();
}
