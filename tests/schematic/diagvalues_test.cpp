// The diagram parts' numbers: battery resistance, meter display, resistor bands and typed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "circuits/diagram/diagvalues.h"
#include "helpers.h"

using namespace asics;

// Fractions are dropped toward zero, so 254.9 gives 254 and -0.999 gives 0. Values beyond the
// int32 range, infinities included, end at the nearest limit and NaN gives 0; a plain cast of
// these would be undefined behaviour.
TEST(DiagValues, TruncationIsDefinedForEveryDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    struct T { double v; std::int32_t want; } cases[] = {{0.999, 0}, {-0.999, 0}, {254.9, 254}, {1e300, INT32_MAX},
                                                          {-1e300, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN},
                                                          {std::nan(""), 0}, {2147483647.5, INT32_MAX}};
    for (auto c : cases) EXPECT_EQ(trunc32(c.v), c.want) << c.v;
}

TEST(DiagValues, BatteryResistanceStaysAboveItsFloor) {
    bool over = false;
    // A light load: R falls by a tenth of U/I but never below 1e-4 (the plain rule gives -9 here).
    EXPECT_DOUBLE_EQ(batteryresistance(4.5, 0.045, 1.0, 7, over), 1e-4);
    EXPECT_FALSE(over);
    // U/I is 4.5 / 4.5 = 1, so a tenth of it takes R from 1.0 to 0.9, still above the floor.
    EXPECT_DOUBLE_EQ(batteryresistance(4.5, 4.5, 1.0, 7, over), 0.9);
    // An overload raises it by |U| / max / 10 and marks the battery.
    EXPECT_DOUBLE_EQ(batteryresistance(-7, 7, 0.5, 7, over), 0.6);
    // The current of 7 equals the maximum of 7, so reaching the limit already counts as an
    // overload.
    EXPECT_TRUE(over);
    // With no current U/I has no finite value; the result must still be the floor, not an infinity
    // or NaN.
    EXPECT_DOUBLE_EQ(batteryresistance(4.5, 0, 2, 7, over), 1e-4);
    EXPECT_DOUBLE_EQ(batteryresistance(4.5, 1, 1e-4, 7, over), 1e-4);
}

// The range follows the rounded number, not the raw one: 9.9996 times 1000 rounds to 10000, which
// needs five digits, so the next range shows 1000 with 2 decimals. Once 0 decimals also gives five
// digits, the display is EEEE.
TEST(DiagValues, MeterRangesAndTheirEdges) {
    struct M { float v; const char* digits; int decimals; bool negative; } cases[] = {
        {0, "0000", 3, false},        {1.234f, "1234", 3, false}, {-1.234f, "1234", 3, true},
        {9.9996f, "1000", 2, false},  {9.9994f, "9999", 3, false}, {99.996f, "1000", 1, false},
        {999.96f, "1000", 0, false},  {9999.4f, "9999", 0, false}, {9999.6f, "EEEE", 7, false},
        {10000, "EEEE", 7, false},    {-20000, "EEEE", 7, false},  {std::nanf(""), "EEEE", 7, false},
        {0.0005f, "0001", 3, false} /* float32 0.0005 lies above the half */};
    for (auto c : cases) {
        // The second argument comes back as the decimals when the display shows EEEE, hence the 7
        // in those rows. The sign is then dropped too, as -20000 shows.
        meterreading m = meterdisplay(c.v, 7);
        EXPECT_EQ(m.digits, c.digits) << c.v;
        EXPECT_EQ(m.decimals, c.decimals) << c.v;
        EXPECT_EQ(m.negative, c.negative) << c.v;
    }
}

TEST(DiagValues, MeterAgreesWithPythonsRounding) {
    // 10^4 float32 values across the ranges, rounded by Python's round (half to even) on the exact product.
    std::string out = schematictest::scratch("meter.txt");
    std::string script = schematictest::scratch("meter.py");
    std::ofstream(script) << R"(import random, struct
random.seed(7)
out = []
for i in range(10000):
    v = random.choice([random.uniform(0, 10), random.uniform(0, 100), random.uniform(0, 1000), random.uniform(0, 10000),
                       round(random.uniform(0, 10), 4) + 0.00005])
    v = struct.unpack('<f', struct.pack('<f', v))[0]
    res = None
    for dec, scale in ((3, 1000), (2, 100), (1, 10), (0, 1)):
        if (dec == 3 and v < 10) or (dec == 2 and v < 100) or (dec == 1 and v < 1000) or dec == 0 or res is not None:
            if res is None or res == 'next':
                n = round(v * scale)
                res = (n, dec) if n < 10000 else 'next'
    shown = 'EEEE -1' if res in (None, 'next') or v >= 10000 else '%04d %d' % res
    out.append('%r %s' % (v, shown))
open(')" + out + R"(', 'w').write('\n'.join(out) + '\n')
)";
    // The stream that wrote the script was a temporary, already closed here, so Python reads the
    // whole text.
    ASSERT_EQ(std::system(("python3 " + script).c_str()), 0);
    std::ifstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        double v;
        std::string digits;
        int decimals;
        ls >> v >> digits >> decimals;
        // Python prints each float32 value so that it reads back exactly, and the cast restores
        // the very number it rounded. The -1 matches the decimals the script writes beside EEEE.
        meterreading m = meterdisplay(float(v), -1);
        ASSERT_EQ(m.digits, digits) << line;
        ASSERT_EQ(m.decimals, decimals) << line;
        ++n;
    }
    // Without this count an empty or short file would pass, since the loop would have compared
    // little or nothing.
    EXPECT_EQ(n, 10000);
}

TEST(DiagValues, ResistorBands) {
    auto b = [](int c) { return bandof(c); };
    // Two digits and a power of ten: 5.6 is 56 x 10^-1, so bands 5, 6 and -1. 4.7e11 would need
    // 10^10, which has no band and is marked 99. The sign is ignored, so -200 reads as 200.
    struct B { double r; int a, c, m; } cases[] = {{200, 2, 0, 1},   {5.6, 5, 6, -1},  {0.47, 4, 7, -2},
                                                   {4.7e10, 4, 7, 9}, {4.7e11, 4, 7, 99}, {47000, 4, 7, 3},
                                                   {1, 1, 0, -1},    {0, 0, 0, 0},     {-200, 2, 0, 1}};
    for (auto c : cases) {
        auto bands = resistorbands(c.r);
        EXPECT_EQ(bands[0], b(c.a)) << c.r;
        EXPECT_EQ(bands[1], b(c.c)) << c.r;
        if (c.r == 0) EXPECT_EQ(bands[2], b(0));
        else EXPECT_EQ(bands[2], b(c.m)) << c.r;
    }
    // 99 stands for no band and gives the all-zero colour that the 4.7e11 row relies on.
    EXPECT_EQ(bandof(99), (bandcolour{0, 0, 0, 0}));
    EXPECT_EQ(resistorbands(std::nan(""))[0], b(0));
}

// A comma works as the decimal point, k, M and G scale the number, and blanks around it are
// ignored. A negative value is accepted but becomes 0, while a number too large for a double is
// refused.
TEST(DiagValues, TypedResistances) {
    struct P { const char* text; bool ok; double r; } cases[] = {
        {"220", true, 220}, {"4,7k", true, 4700}, {"4.7k", true, 4700}, {"1M", true, 1e6}, {"2G", true, 2e9},
        {"1e3", true, 1000}, {" 47 ", true, 47}, {"-5", true, 0}, {"22O", false, 7}, {"", false, 7},
        {"nan", false, 7}, {"1e400", false, 7}, {"k", false, 7}};
    for (auto c : cases) {
        // The 7 is a marker: refused texts must leave the caller's value as it was.
        double r = 7;
        EXPECT_EQ(parseresistance(c.text, r), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(r, c.r) << c.text;
    }
}
