// The relay fuzz target over its seeds and random bytes in the unit suite (libFuzzer runs it longer:
// tools/fuzz.sh 600 fuzz_relay). A finding stops the program with the target's reason on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace relayfuzz {
int run(const std::uint8_t* data, std::size_t size);
}

namespace {

std::vector<std::string> seeds() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(std::string(VANTOR_SOURCE_DIR) + "/tests/fuzz/seeds/relay")) {
        std::ifstream in(e.path(), std::ios::binary);
        v.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return v;
}

void run(const std::string& in) { relayfuzz::run(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()); }

TEST(RelayFuzz, SeedsAndTheirMutationsLeaveTheSessionWorking) {
    auto v = seeds();
    ASSERT_GE(v.size(), 20u);
    std::mt19937 rng(41);
    for (const std::string& s : v) {
        run(s);
        // A few bytes of each seed changed, as the fuzzer starts.
        for (int i = 0; i < 4 && s.size() > 1; ++i) {
            std::string m = s;
            for (int j = 0; j < 3; ++j) m[1 + rng() % (m.size() - 1)] = char(rng());
            run(m);
        }
    }
}

TEST(RelayFuzz, RandomBytes) {
    std::mt19937 rng(42);
    for (int i = 0; i < 100; ++i) {
        std::string s(1 + std::size_t(rng() % 300), '\0');
        for (char& c : s) c = char(rng());
        run(s);
    }
}

}  // namespace
