/*
 * Checks the text helpers: number formatting and parsing, UTF-16 conversion, comparison without
 * case, and splitting. The table tests run once in the C locale and once in a French one with a
 * decimal comma, so the results must not follow the process locale. The later tests take printf,
 * strtod and a unit-by-unit comparison as references over many values; these rely on the locale
 * having been put back by TearDown.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/text.h"

using namespace eng::text;

namespace {

// One row: the number, the pattern and the exact text. The general form takes no pattern, so its
// table leaves that column empty and its test does not read it.
struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// In digit patterns a 0 forces a digit and a # shows one only if needed: 7 with "000" gives "007",
// 0.25 with "#.##" gives ".25". Digits before the point are not cut, so 123456 with "00000" keeps
// all six. The last three rows use a letter and a precision instead.
const FormatCase kFormats[] = {
    {0.03125, "0.0000", "0.0313"},  // half away from zero on the exact expansion
    {2.675, "0.00", "2.67"},        // 2.675 is 2.67499999... in binary
    {-0.03125, "0.0000", "-0.0313"},
    {-0.00001, "0.00", "0.00"},     // rounds to zero: no minus sign
    {1.5, "0.", "2"},
    {2.5, "0.", "3"},
    {-2.5, "0.", "-3"},
    {7, "000", "007"},
    {123456, "00000", "123456"},
    {12.3456, "0.000", "12.346"},
    {0.5, "0.0", "0.5"},
    {3.14159, "###0.00", "3.14"},
    {1234.5, "###0.00", "1234.50"},
    {1234567.891, "#,##0.0", "1,234,567.9"},
    {0.25, "#.##", ".25"},
    {1.5, "F3", "1.500"},
    {1234.5, "N1", "1,234.5"},
    {42, "D5", "00042"},
};

// Fifteen significant digits hide the binary tail of 0.1 + 0.2. The exponent form begins at 1e15
// on the large side and below 0.0001 on the small side.
const FormatCase kGeneral[] = {
    {0.1 + 0.2, "", "0.3"},
    {1.0 / 3.0, "", "0.333333333333333"},
    {1e15, "", "1E+15"},
    {123456789012345.0, "", "123456789012345"},
    {0.0001, "", "0.0001"},
    {0.00001, "", "1E-05"},
    {-2.5, "", "-2.5"},
    {100, "", "100"},
    {0, "", "0"},
};

class TextLocaleTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The text is copied into a string because a later setlocale call may overwrite what the
        // returned pointer refers to.
        saved_ = std::setlocale(LC_ALL, nullptr);
        // A machine without the locale skips the case instead of failing it.
        if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << "locale " << GetParam() << " not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
    std::string saved_;
};

TEST_P(TextLocaleTest, CustomFormats) {
    for (auto& c : kFormats) EXPECT_EQ(format(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

TEST_P(TextLocaleTest, GeneralForms) {
    for (auto& c : kGeneral) EXPECT_EQ(general(c.value), c.expected) << c.value;
    // The float overload keeps 7 significant digits instead of 15: 3.1415927f becomes 3.141593,
    // and 1e7f, with eight digits, already takes the exponent form.
    EXPECT_EQ(general(0.1f), "0.1");
    EXPECT_EQ(general(1e7f), "1E+07");
    EXPECT_EQ(general(1234567.0f), "1234567");
    EXPECT_EQ(general(3.1415927f), "3.141593");
}

TEST_P(TextLocaleTest, Composite) {
    EXPECT_EQ(compose("{0:0.0} ms ({1:0.} fps)", {16.66, 60.02}), "16.7 ms (60 fps)");
    // Doubled braces stand for single ones, so the argument ends up inside braces. Index 5 has no
    // argument and its placeholder stays as written.
    EXPECT_EQ(compose("{{{0}}} {5}", {1}), "{1} {5}");
    // A positive width pads on the left, a negative one on the right.
    EXPECT_EQ(compose("[{0,4}|{0,-4}]", {7}), "[   7|7   ]");
    // Widths beyond any screen leave the placeholder as text instead of padding without bound.
    EXPECT_EQ(compose("{0,1000000000:0}|{0,-2147483648}", {7}), "{0,1000000000:0}|{0,-2147483648}");
}

TEST_P(TextLocaleTest, ParsesWithPointWhateverTheLocale) {
    struct P {
        const char* text;
        bool ok;
        double value;
    };
    // The whole text has to be a number, with blanks allowed only around it. "1,5" fails even
    // where the locale writes a comma, and "1e999" fails because it overflows a double.
    const P cases[] = {
        {"1.5", true, 1.5},     {"  -2.25e2 ", true, -225}, {"+.5", true, 0.5}, {"3.", true, 3},
        {"1e-3", true, 0.001},  {"1,5", false, 0},          {"nan", false, 0},  {"inf", false, 0},
        {"0x10", false, 0},     {"", false, 0},             {"  ", false, 0},   {"1e", false, 0},
        {"1.5x", false, 0},     {"-", false, 0},            {"1e999", false, 0},
    };
    for (auto& c : cases) {
        auto v = parseDouble(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TextLocaleTest, ::testing::Values("C", "fr_FR.UTF-8"));

TEST(TextTest, StandardFormsWithTheLargestPrecision) {
    // Found by fuzzing: two-digit precisions overran a fixed buffer.
    EXPECT_EQ(format(1.5, "G71").substr(0, 3), "1.5");
    EXPECT_EQ(format(1.5, "E99").substr(0, 4), "1.50");
    // "1." and 99 decimals make 101 characters.
    EXPECT_EQ(format(1.5, "F99").size(), 101u);
}

TEST(TextTest, Int32Parser) {
    EXPECT_EQ(parseInt32(" 42 "), 42);
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parseInt32("2147483647"), INT32_MAX);
    // One past INT32_MAX gives no value instead of wrapping to a negative number; the two limits
    // themselves are accepted above.
    EXPECT_FALSE(parseInt32("2147483648"));
    EXPECT_FALSE(parseInt32("1.0"));
    EXPECT_FALSE(parseInt32(""));
    EXPECT_FALSE(parseInt32("+"));
    EXPECT_EQ(parseHex("ff00"), 0xff00u);
    EXPECT_FALSE(parseHex("xyz"));
}

TEST(TextTest, Utf16RoundTripAndCounts) {
    std::string s = "H\xC3\xA9 \xF0\x9F\x98\x80";  // H, é, space, U+1F600
    auto u = toUtf16(s);
    // The last character lies beyond 0xFFFF and takes two units: 0x1F600 - 0x10000 = 0xF600, whose
    // upper ten bits 0x3D give the first unit 0xD83D. With H, é and the space that makes five.
    ASSERT_EQ(u.size(), 5u);
    EXPECT_EQ(u[1], 0xE9);
    EXPECT_EQ(u[3], 0xD83D);
    EXPECT_EQ(toUtf8(u), s);
    EXPECT_EQ(utf16Length(s), 5u);
    EXPECT_EQ(toUtf16("\xC3"), std::u16string(1, u'\uFFFD'));  // truncated sequence
    // A surrogate without its partner has no UTF-8 form and comes out as the replacement character
    // U+FFFD, here in its three bytes.
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextTest, IgnoreCaseComparisonPerUnit) {
    EXPECT_EQ(compareIgnoreCase("abc", "ABC"), 0);
    EXPECT_TRUE(equalsIgnoreCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));  // été / ÉTÉ
    EXPECT_TRUE(equalsIgnoreCase("\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0"));  // мир / МИР
    // Upper-casing puts "_" (0x5F) after letters: "_x" sorts after "ZED".
    EXPECT_GT(compareIgnoreCase("_x#1", "Zed#1"), 0);
    // The first unit decides, A before B, so the smaller number after the # no longer matters.
    EXPECT_LT(compareIgnoreCase("A#2", "b#1"), 0);
}

TEST(TextTest, SplitKeepsEmptyParts) {
    // n separators give n + 1 parts, so an empty text still yields one empty part.
    EXPECT_EQ(split("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("", ';'), (std::vector<std::string>{""}));
    EXPECT_EQ(split(";", ';'), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(split("a\r\nb", "\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(replaceAll("a#b#", "#", "$SHARP$"), "a$SHARP$b$SHARP$");
}

}  // namespace

// The general form is printf's "%.<p>G" in the C locale; values around every switch of form and sign.
TEST(TextTest, GeneralFormAgreesWithPrintf) {
    std::vector<double> values = {1,      -1,     7,       42,      -42,    999999999999999.0, -999999999999999.0,
                                  1e15,   -1e15,  1e15 + 2, 123456789012345.0, 9007199254740993.0, 0.5,
                                  -0.25,  1e-4,   1e-5,    -1e-5,   0.1 + 0.2, 2.5e-300, 1.7e308, 12345.678,
                                  -0.0001234, 100000, 1e14, -1e14, 3e20, 1.0 / 3};
    std::uint64_t r = 88172645463325252ull;  // xorshift: the same draws every run
    for (int k = 0; k < 2000; ++k) {
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        // r % 40 is 0 to 39, so the factor runs from 1e-20 to 1e19.
        const double mag = std::pow(10.0, double(int(r % 40)) - 20);
        // The shift leaves 53 bits, so the signed value cannot be negative and the remainder less
        // 1000000 lies between -1000000 and 1000000.
        values.push_back(double(std::int64_t(r >> 11) % 2000001 - 1000000) * mag);
        values.push_back(double(std::int64_t(r >> 20) % 100001 - 50000));  // whole numbers
    }
    char buf[128];
    for (double v : values) {
        std::snprintf(buf, sizeof buf, "%.15G", v);
        EXPECT_EQ(general(v), v == 0 ? std::string("0") : std::string(buf)) << v;
        std::snprintf(buf, sizeof buf, "%.7G", double(float(v)));
        // As floats, 2.5e-300 becomes 0 and 1.7e308 infinity, so such values are left out of the
        // 7-digit comparison.
        if (float(v) != 0 && std::isfinite(float(v))) EXPECT_EQ(general(float(v)), buf) << v;
    }
}

// parseDouble reads what strtod reads in the C locale (except hexadecimal, infinities and NaN, and a
// comma); whole numbers keep their sign, -0 too.
TEST(TextTest, ParsesAsStrtod) {
    // Includes whole numbers longer than a double can hold exactly, such as 9007199254740993 (2^53
    // + 1). "1e-400" is too small and must still parse, as zero, while the overflowing "1e999" is
    // refused in the table above.
    const char* texts[] = {"0",    "-0",        "+7",     "123456789012345", "-123456789012345", "1234567890123456",
                           "9007199254740993",     "000000000000000000012", "1E5", "-2.5E-3", "+.5e+2", "42.",
                           "0.1",  "1e-400",    "-1e-400", "  17  ", "18446744073709551617", "3.14159265358979323846"};
    for (const char* t : texts) {
        auto v = parseDouble(t);
        ASSERT_TRUE(v) << t;
        const double want = std::strtod(t, nullptr);
        EXPECT_EQ(*v, want) << t;
        // -0 and 0 compare equal, so the sign needs its own check; it matters for "-0" and
        // "-1e-400".
        EXPECT_EQ(std::signbit(*v), std::signbit(want)) << t;
    }
    for (const char* t : {"+-1", "-+1", "--1", "1-", "+", "1e+", "12 3", "+ 1"}) EXPECT_FALSE(parseDouble(t)) << t;
}

// The ASCII comparison orders texts as the comparison of their UTF-16 units does, also when one text
// goes on with other characters, invalid bytes included.
TEST(TextTest, IgnoreCaseComparisonOfMixedTexts) {
    // The reference: upper-cases both texts unit by unit, and the first difference decides. If one
    // text is the beginning of the other, the shorter comes first.
    auto byunits = [](std::string_view a, std::string_view b) {
        auto ua = toUtf16(a), ub = toUtf16(b);
        for (std::size_t i = 0; i < std::min(ua.size(), ub.size()); ++i) {
            char16_t x = toUpperInvariant(ua[i]), y = toUpperInvariant(ub[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
    };
    const char* texts[] = {"", "a", "A", "ab", "aB", "abc", "ab\xC3\xA9", "AB\xC3\x89", "ab\xFF", "ab\x80z", "_x",
                           "Zed", "z", "\xC3\xA9", "\xC3", "R0001", "r0001", "R0010", "ab\xF0\x9F\x98\x80"};
    // Each pair is compared in both orders, and each text with itself. The results are compared as
    // numbers, so compareIgnoreCase has to return exactly -1, 0 or 1 and not just the right sign.
    for (const char* a : texts)
        for (const char* b : texts) EXPECT_EQ(compareIgnoreCase(a, b), byunits(a, b)) << a << " / " << b;
}
