// The two fuzz targets over their seeds and random bytes in the unit suite (libFuzzer runs them longer).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace adminlists {
int run(const std::uint8_t* data, std::size_t size);
}
namespace pupilimport {
int run(const std::uint8_t* data, std::size_t size);
}

TEST(AdminFuzz, SeedsAndRandomBytes) {
    const std::vector<std::string> seeds = {
        "\x02", "\x03", "\x02" "5^g:zoe^1234^5^^^%5^^40^maze one^2021-03-04 10:11:12^3^2", "\x03" "1^g^maze;race^1^0",
        "\x02" "abc%d%7%1;abcd%d%7%2;", "\x00!x$y?", "\x01" "\xC2\xA7\xC2\xA7^^^^", "\x02" "^^^^^^%%%%",
        "\"L\xC3\xA9" "a\";\"\"\r\nTom\r\n;x\r\na,b\r\n\"\r\n\";\n\xFF\xFE,\"",
    };
    // The fixed seed makes the 120 random inputs the same on every run, so a failure can be
    // repeated.
    std::mt19937 rng(41);
    std::vector<std::string> inputs = seeds;
    for (int i = 0; i < 120; ++i) {
        std::string s(std::size_t(rng() % 200), '\0');
        const char alphabet[] = "^%;,*\"\r\n$!?\xC2\xA7OKI*0123456789abc";
        // Three bytes in four come from the alphabet, the rest are arbitrary. The first byte also
        // steers adminlists::run: '^' (0x5E) has bit 1 set and gets "*OKI*" in front without
        // framing, while '%' (0x25) has bit 0 set and is framed without that prefix.
        for (char& c : s) c = (rng() % 4) ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng());
        inputs.push_back(s);
    }
    for (const std::string& in : inputs) {
        auto* d = reinterpret_cast<const std::uint8_t*>(in.data());
        adminlists::run(d, in.size());
        pupilimport::run(d, in.size());
    }
}
