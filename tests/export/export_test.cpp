// The exporters with the shipped templates, checked by the targets' own tool chains where they are
// installed: the micro:bit image (srecord, uflash), the EV3 and micro:bit Python (CPython's compiler),
// the Uno and mBot sketches (avr-g++ against the Arduino core).
#include <gtest/gtest.h>

#include "exporttestutil.h"

using namespace exporttest;
using tg = interpretor::target;

namespace {

// Builds one small block program per target, exports it with the template files of this folder,
// and hands the result to outside tools or compares parts of it. A test first calls loadtemplates,
// which fills static texts of interpretor, then copies the program into an interpretor and calls
// the exporter of that target. Since the templates are shared, the last load decides what a later
// export sees. A failure comes back as false or an empty string with the reason in why.
const std::string data = std::string(VANTOR_SOURCE_DIR) + "/data/export";

// start; repeat 2 { wheels / LEDs / display; wait 0.5 }; x = "é"; wait 10
prog demo(tg t) {
    prog p;
    p.var("x");
    int s = p.start();
    int rep = p.add(blockid::repeatn, {"", "2"});
    int w = p.add(blockid::wait, {"", "0.5"});
    // Slot texts are indexed by label part, fixed words included, so the name sits at 1 and the
    // new value at 3.
    int set = p.add(blockid::setvariable, {"", "x", "", "é"});
    int rest = p.add(blockid::wait, {"", "10"});  // keeps the clock read after the loop
    p.chain({s, rep, set, rest});
    int act = -1;
    if (t == tg::microbit) act = p.add(0x20000007, {"", "Bonjour é"});
    if (t == tg::mbot) act = p.add(0xE000008, {"", "50", "", "-50"});
    if (t == tg::ev3) act = p.add(0xE000000, {"", "B", "", "300"});
    if (t == tg::arduino) {
        act = p.add(0x20000006, {"", "9", "", "128"});
        // The label add() made has no slots. This one splits into four parts, which puts the pin
        // at index 1 and the level at 3, matching the texts above. It must directly follow the
        // add, because back() is the newest block.
        p.s._iSis.back().name = "analogWrite {V:3;5;6;9;10;11} {V}";
    }
    if (t == tg::vized) act = p.add(0x20000001, {"", "30"});
    // The target must have had a branch above: with act still -1, inside and chain would index far
    // outside the block list.
    p.inside(rep, act);
    p.chain({act, w});
    return p;
}

TEST(Exports, TemplatesAreClearedAndMissingOnesNamed) {
    std::string why;
    // A leftover in the C template shows whether loading a Python target empties the text it does
    // not use.
    interpretor::vnttoc = "stale";
    ASSERT_TRUE(interpretor::loadtemplates(tg::ev3, "ev3", false, data, why)) << why;
    EXPECT_TRUE(interpretor::vnttoc.empty());
    EXPECT_NE(interpretor::vnttopy.find("#insertposition"), std::string::npos);
    EXPECT_FALSE(interpretor::loadtemplates(tg::mbot, "", false, "/nonexistent", why));
    EXPECT_NE(why.find("vnttocmbot.bytes"), std::string::npos);
    // The Python template of the ev3 load before must be gone even though this load failed.
    EXPECT_TRUE(interpretor::vnttopy.empty());
    EXPECT_FALSE(interpretor::loadtemplates(tg::generic, "", false, data, why));
}

TEST(Exports, MicrobitImageChecksWithSrecordAndUflash) {
    std::string why;
    if (!interpretor::loadtemplates(tg::microbit, "Maqueen", false, data, why))
        GTEST_SKIP() << "no micro:bit firmware in the shipped data: " << why;
    prog p = demo(tg::microbit);
    interpretor vm;
    vm.myiS = p.s;
    // The first argument picks the road: 0 gives the image made from the blocks, 1 the script
    // alone, and 2 further down takes the Python text passed in.
    std::string hex = vm.exportmicrobit(0, "", "Maqueen", why);
    ASSERT_FALSE(hex.empty()) << why;
    std::string script = vm.exportmicrobit(1, "", "Maqueen", why);
    std::string d = tmpdir(), out;
    write(d + "/demo.hex", hex);
    write(d + "/demo.py", script);
    EXPECT_EQ(run("python3 -m py_compile '" + d + "/demo.py'", out), 0) << out;
    if (have("srec_info")) {
        ASSERT_EQ(run("srec_info '" + d + "/demo.hex' -Intel", out), 0) << out;
        EXPECT_NE(out.find("0003E000"), std::string::npos) << out;
    }
    if (run("/usr/bin/python3 -c 'import uflash'", out) == 0) {
        // The script compares twice: the text uflash extracts from the image, and the raw records.
        // Firmware records at the same low addresses pass the ':10E' and ':10F' filter too, so
        // only the last len(theirs) lines count. The [1:] drops the address line that hexlify puts
        // first.
        write(d + "/check.py",
              "import sys, uflash\n"
              "h=open(sys.argv[1]).read(); s=open(sys.argv[2],encoding='utf-8').read()\n"
              "assert uflash.extract_script(h)==s, 'script differs'\n"
              "mine=[l for l in h.splitlines() if l.startswith(':10E') or l.startswith(':10F')]\n"
              "theirs=uflash.hexlify(s.encode('utf-8')).splitlines()[1:]\n"
              "assert mine[-len(theirs):]==theirs, 'records differ'\n");
        EXPECT_EQ(run("/usr/bin/python3 '" + d + "/check.py' '" + d + "/demo.hex' '" + d + "/demo.py'", out), 0) << out;
    }
    // The template defines every name the generated script uses: it runs against stub modules.
    ASSERT_EQ(run("cd '" + d + "' && PYTHONPATH='" + std::string(VANTOR_SOURCE_DIR) +
                      "/tests/export/stubs' timeout 20 python3 -X utf8 demo.py", out),
              0)
        << out;
    // Two lines, because the scroll block sits inside the repeat of 2. The timeout above ends a
    // script that would loop forever.
    EXPECT_NE(out.find("scroll Bonjour é\nscroll Bonjour é\n"), std::string::npos) << out;
    // Too long: an error, nothing to write.
    std::string big(9000, 'a');
    EXPECT_TRUE(vm.exportmicrobit(2, big, "Maqueen", why).empty());
    EXPECT_NE(why.find("too long"), std::string::npos);
}

TEST(Exports, Ev3AndVizedPythonCompile) {
    std::string why, out, d = tmpdir();
    for (tg t : {tg::ev3, tg::vized}) {
        ASSERT_TRUE(interpretor::loadtemplates(t, t == tg::ev3 ? "ev3" : "", false, data, why)) << why;
        prog p = demo(t);
        interpretor vm;
        vm.myiS = p.s;
        std::string py = t == tg::ev3 ? vm.exportev3(2, "", why) : vm.exportmicropython(0, "", why);
        ASSERT_FALSE(py.empty()) << why;
        write(d + "/t.py", py);
        EXPECT_EQ(run("python3 -m py_compile '" + d + "/t.py'", out), 0) << out << py;
        if (t == tg::vized) {
            // The prelude has to come before the code that uses it.
            EXPECT_LT(py.find("import utime"), py.find("robo = Robocar()"));
        }
    }
    // The Python road of the EV3 converts the editor text.
    std::string conv = interpretor().exportev3(1, "import ev3\nev3.motorA.run_forever(speed_sp=1)\n", why);
    EXPECT_NE(conv.find("\nmA.run_forever(speed_sp=1)"), std::string::npos);
}

TEST(Exports, SketchesCompileForTheAtmega328) {
    if (!have("avr-g++")) GTEST_SKIP() << "avr-g++ is not installed";
    std::string d = tmpdir(), out, why;
    for (tg t : {tg::arduino, tg::mbot}) {
        ASSERT_TRUE(interpretor::loadtemplates(t, "Uno", false, data, why)) << why;
        prog p = demo(t);
        interpretor vm;
        vm.myiS = p.s;
        std::string c = vm.exportarduino(t == tg::mbot ? 0 : 2, t, why);
        ASSERT_FALSE(c.empty()) << why;
        write(d + "/sketch.cpp", c);
        // Compiles to an object file without linking, so syntax, types and declarations are
        // checked, but not whether each library function has a body.
        std::string cmd = avrcompile(d + "/sketch.cpp", d + "/sketch.o");
        EXPECT_EQ(run(cmd, out), 0) << out << c;
    }
    // Mode 1, the Python road, is refused for the mBot.
    EXPECT_TRUE(interpretor().exportarduino(1, tg::mbot, why).empty());
    EXPECT_FALSE(why.empty());
}

}  // namespace
