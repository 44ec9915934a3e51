// The dialect rewrite of robot Python and the micro:bit HEX packing.
#include <gtest/gtest.h>

#include "exporttestutil.h"

using namespace exporttest;

namespace {

// Compares text conversions with literal results: a script becomes Intel HEX records, a firmware
// image is cut in two, and simulator Python becomes the Python of a target. The HEX cases are rows
// of hexcase, where an empty first or last means that record is not compared. The Python cases
// share the static interpretor::vnttopy, whose text comes out in front of the converted script, so
// the test that sets it also clears it.
struct hexcase {
    std::string script;
    std::size_t records;
    std::string first, last;
};

TEST(MicrobitHex, RecordsOfTheScriptArea) {
    const std::string zeros32(32, '0');
    // The data opens with the bytes 4D 50 and a two-byte length, low byte first (0B00 is 11), then
    // the script padded with zeros. At least one zero byte follows the script: 4 + 11 + 1 = 16
    // fits one record, while 12 letters need a second one. The largest script is 8187 bytes, as 4
    // + 8187 + 1 = 8192 = 512 * 16.
    const std::vector<hexcase> cases = {
        {"", 1, ":10E000004D50000000000000000000000000000073", ""},
        {std::string(11, 'a'), 1, ":10E000004D500B006161616161616161616161003D", ""},
        {std::string(12, 'a'), 2, "", ":10E01000" + zeros32 + "00"},
        {std::string(8187, 'a'), 512, "", ":10FFF0006161616161616161616161616161610052"},
        // MicroPython reads UTF-8: "é" is two bytes and the length says 2.
        {"\xC3\xA9", 1, ":10E000004D500200C3A90000000000000000000005", ""},
    };
    for (const auto& c : cases) {
        std::string hex = interpretor::scripttohex(c.script);
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < hex.size()) {
            std::size_t e = hex.find('\n', at);
            ASSERT_NE(e, std::string::npos) << "records end with a new line";
            lines.push_back(hex.substr(at, e - at));
            at = e + 1;
        }
        ASSERT_EQ(lines.size(), c.records) << c.script.size();
        if (!c.first.empty()) {
            EXPECT_EQ(lines.front(), c.first);
        }
        if (!c.last.empty()) {
            EXPECT_EQ(lines.back(), c.last);
        }
        for (const auto& l : lines) {
            ASSERT_EQ(l.size(), 43u);
            unsigned sum = 0;
            // Starts behind the colon and includes the checksum byte, so a good record sums to a
            // multiple of 256. For the empty script: 10 + E0 + 4D + 50 + 73 = 200 in hex.
            for (std::size_t k = 1; k < l.size(); k += 2) sum += unsigned(std::stoul(l.substr(k, 2), nullptr, 16));
            EXPECT_EQ(sum % 256, 0u) << l;
        }
    }
    EXPECT_EQ(interpretor::scripttohex(std::string(8188, 'a')), interpretor::codetoolong);
    // The limit is in bytes: 4094 two-byte letters make 8188 bytes.
    std::string accents;
    for (int i = 0; i < 4094; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(interpretor::scripttohex(accents), interpretor::codetoolong);
}

TEST(MicrobitHex, FirmwareSplitsBeforeItsTail) {
    const std::string tail = ":020000041000EA\n:1010C0007CB0EE17FFFFFFFF0A0000000000EF00FA\n:00000001FF\n";
    std::string head, t, why;
    // The cut falls before the record that switches the upper address to 1000. The head must leave
    // it at 0003, so that a script record at E000 lands on 0003E000.
    EXPECT_TRUE(interpretor::firmwareparts(":020000040003F7\n:10000000AA\n" + tail, head, t, why)) << why;
    EXPECT_EQ(head, ":020000040003F7\n:10000000AA\n");
    EXPECT_EQ(t, tail);
    // The script records would land outside the script area, or there is no tail at all.
    EXPECT_FALSE(interpretor::firmwareparts(":020000040002F8\n:10000000AA\n" + tail, head, t, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(interpretor::firmwareparts(":020000040003F7\n:00000001FF\n", head, t, why));
    EXPECT_FALSE(interpretor::firmwareparts("", head, t, why));
}

TEST(Dialect, WholeNamesInCodeOnly) {
    interpretor::vnttopy = "#prelude\n";
    struct c {
        const char* dev;
        interpretor::target t;
        std::string in, out;
    };
    // A removed import leaves its line break behind, so the lines after it keep their numbers.
    const std::vector<c> cases = {
        {"ev3", interpretor::target::ev3, "import ev3\nx=ev3.motorA.position()\nev3.motorA.run(1)\n",
         "\nx=mA.position\nmA.run(1)\n"},
        {"ev3", interpretor::target::ev3, "ev3.leds.set_color('LEFT','RED')\nif ev3.ts2.value(): pass\n",
         "leds.set_color('LEFT','RED')\nif ts2.value(): pass\n"},
        // Strings, comments and longer names keep their text.
        {"Maqueen", interpretor::target::microbit,
         "import maqueen\nmaqueen.show(\"true\") # true\nx=trueish or true\n",
         "\ndisplay.show(\"true\") # true\nx=trueish or True\n"},
        {"Maqueen", interpretor::target::microbit, "s='''maqueen.show(\nfalse'''\nmaqueen.bottomled2.setcolor(1,2,3)\n",
         "s='''maqueen.show(\nfalse'''\nsetrgbled(2,1,2,3)\n"},
        {"Pibex", interpretor::target::microbit, "pibex.left.islinedetected() and pibex.distancesensor()\n",
         "leftlinesensor() and getussensor01()\n"},
        {"Car", interpretor::target::vized, "import makercoder\nimport makercoders\n", "\nimport makercoders\n"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(interpretor::pythontopython(k.in, k.t, k.dev), "#prelude\n" + k.out) << k.in;
    }
    interpretor::vnttopy.clear();
}

TEST(Dialect, ReportsModulesLeftAfterTheRewrite) {
    std::vector<std::string> left;
    interpretor::pythontopython("import ev3\nx=1\nev3.gyro.angle()\ny=obj.ev3\n", interpretor::target::ev3, "ev3", &left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], "line 3: ev3");
}

}  // namespace
