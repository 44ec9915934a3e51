// The fuzz target's seeds (and every input it ever found, kept beside them) replayed as a unit test.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_body.h"
#include "helpers.h"

TEST(AsoFuzzSeeds, ReplayWithoutCrash) {
    std::filesystem::path dir = std::filesystem::path(VANTOR_SOURCE_DIR) / "tests/fuzz/seeds/aso";
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir)) {
        auto bytes = schematictest::readall(entry.path().string());
        fuzzAsoOne(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0);
}
