// The fuzz target's seeds (and every crash it ever found, kept beside them) replayed as a unit test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_body.h"

TEST(CircuitFuzzSeeds, ReplayWithoutCrash) {
    std::filesystem::path dir = std::filesystem::path(VANTOR_SOURCE_DIR) / "tests/fuzz/seeds/circuit";
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        fuzzCircuitOne(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        ++files;
    }
    EXPECT_GT(files, 0);
}
