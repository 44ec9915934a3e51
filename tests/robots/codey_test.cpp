// The Codey Rocky as a user meets it: placed from its shipped device file as the browser places it,
// programmed through the Python runner and the block VM; its matrix, indicator, treads and sensor.
#include <gtest/gtest.h>

#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "components/substub.h"
#include "core/vantormain.h"
#include "engine/io/files.h"
#include "engine/physics/joints.h"
#include "engine/render/renderers.h"
#include "engine/core/text.h"
#include "engine/widgets/radialslider.h"
#include "robots/codey.h"
#include "tests/robots/placed.h"

namespace {

struct Codey : robottest::Placed {
    Codey() : robottest::Placed("data/examples/codey.json") {}
    codeyrocky& bot() { return robot<codeyrocky>(); }
    ledmatrix& matrix() { return *dynamic_cast<ledmatrix*>(bot().ledmat.get()); }
    processsensor& sensor() { return *dynamic_cast<processsensor*>(bot().psensor.get()); }
    // The LEDs drawn: each clone's renderer on where the grid is set.
    std::string drawn() {
        std::string s;
        for (std::size_t i = 0; i < matrix().mrleds.size(); ++i) {
            if (i && i % 16 == 0) s += ' ';
            auto* r = dynamic_cast<eng::Renderer*>(matrix().mrleds[i].get());
            s += r && r->enabled() ? '#' : '.';
        }
        return s;
    }
    eng::Object* block() { return find("redblock"); }
};

TEST(Codey, PlacedWithItsOwnPaletteMatrixAndHelp) {
    Codey p;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->get<substub>(), nullptr);
    EXPECT_EQ(p.matrix().leds.size(), 128u);  // the clones are not saved: one set after the rebuild
    EXPECT_EQ(p.matrix().object().children().size(), 129u);
    EXPECT_EQ(p.drawn(), p.matrix().rows());
    std::string cats, blks;
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "Codey Rocky#2#ff6699");
    EXPECT_EQ(eng::text::split(blks, "\r\n").size(), 9u);
    language::newlang = "en";
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(eng::text::split(blks, "\r\n")[2],
              "regular#2#e000002#Set the indicator {V[red;green;blue]:red} with color value {V:255}#803350#ff6699");
    std::vector<std::string> words;
    p.root->get<ipython>()->getpwords(words);
    ASSERT_EQ(words.size(), 28u);
    EXPECT_EQ(words[0], "codey");
    EXPECT_EQ(words[1], "Library for Codey");
    language::newlang = "fr";
    p.root->get<ipython>()->getpwords(words);
    EXPECT_EQ(words[11], "codey.setvlue(<valeur entre 0 et 255>)\nParamètre: défini la valeur pour la couleur bleue de la "
                         "led de l'afficheur");
}

TEST(Codey, PythonCallsClampParseAndRaiseTheirModulesErrors) {
    struct Case {
        const char* call;
        int r, g, b, m1, m2;
        const char* error;
    };
    const Case cases[] = {
        {"codey.setred(300)", 255, 0, 0, 0, 0, ""},
        {"codey.setred(-5)", 0, 0, 0, 0, 0, ""},
        {"codey.setred(12.7)", 0, 0, 0, 0, 0, ""},
        {"codey.setgreen(\"40\")", 0, 40, 0, 0, 0, ""},
        {"codey.led.show(10, 300, -1)", 10, 255, 0, 0, 0, ""},
        {"rocky.drive(100, -100)", 0, 0, 0, -1000, 1000, ""},
        {"rocky.drive(250, 50.5)", 0, 0, 0, 0, 1000, ""},
        {"codey.show()", 0, 0, 0, 0, 0, "codey.show expect 1 argument"},
        {"codey.clear(1)", 0, 0, 0, 0, 0, "codey.clear expect no argument"},
        {"codey.setblue(v=3)", 0, 0, 0, 0, 0, "codey.setblue expect 1 argument"},
        {"codey.led.show(1, 2)", 0, 0, 0, 0, 0, "codey.led.show expect 3 arguments"},
        {"rocky.drive(1)", 0, 0, 0, 0, 0, "rocky.drive expect 2 argument"},
        {"rocky.color_ir_sensor.get_red(1)", 0, 0, 0, 0, 0, "rocky.color_ir_sensor.get_red expect no argument"},
    };
    Codey p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.bot().ledr = p.bot().ledg = p.bot().ledb = 0;  // the indicator keeps its colour from run to run
        p.run(3, std::string("import codey\nimport rocky\n") + c.call + "\nwhile True:\n    pass\n");
        EXPECT_EQ(p.bot().ledr, c.r);
        EXPECT_EQ(p.bot().ledg, c.g);
        EXPECT_EQ(p.bot().ledb, c.b);
        EXPECT_EQ(p.bot().motor1, c.m1);
        EXPECT_EQ(p.bot().motor2, c.m2);
        if (*c.error) EXPECT_NE(p.error().find(c.error), std::string::npos) << p.error();
        else EXPECT_EQ(p.error(), "");
        p.root->get<ipython>()->lasterror.clear();
        p.stop();
    }
    // The treads follow at once: power 100 is 1000 degrees a second on each roller.
    p.run(5, "import codey\nimport rocky\nrocky.drive(100, -100)\nwhile True:\n    pass\n");
    EXPECT_FLOAT_EQ(p.bot().lefttarget(), 1000);
    EXPECT_FLOAT_EQ(p.bot().righttarget(), -1000);
    for (auto& r : p.bot().cylinders) {
        auto* c = r->get<cylinder>();
        EXPECT_FLOAT_EQ(r->get<eng::HingeJoint>()->motor().targetVelocity, c->isright ? -1000.0f : 1000.0f) << r->name();
    }
    p.stop();
    // Each module's own import.
    p.run(3, "import codey\nrocky.drive(10, 10)\n");
    EXPECT_NE(p.error().find("no rocky module imported"), std::string::npos) << p.error();
    p.stop();
    p.root->get<ipython>()->lasterror.clear();
    p.run(3, "import rocky\ncodey.clear()\n");
    EXPECT_NE(p.error().find("no codey module imported"), std::string::npos) << p.error();
    p.stop();
}

// The number font right-aligned, the dot in the gap before the next digit, digits beyond four cut on the left.
TEST(Codey, NumbersShowInTheNumberFont) {
    struct Case {
        const char* call;
        const char* rows;
    };
    const Case cases[] = {
        {"7",
         "................ ................ .............###"
         " ...............# ..............#. ..............#. ..............#. ................"},
        {"12.5",
         "................ ................ ......#..##..###"
         " .....##....#.#.. ......#...#..##. ......#..#.....# .....###.###.##. ............#..."},
        {"123456",
         "................ ................ .##....#.###..##"
         " ...#.#.#.#...#.. ..#..###.##..##. ...#...#...#.#.# .##....#.##...#. ................"},
    };
    Codey p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.run(4, std::string("import codey\ncodey.show(") + c.call + ")\nwhile True:\n    pass\n");
        EXPECT_EQ(p.matrix().isnum, 1);
        EXPECT_EQ(p.matrix().rows(), c.rows);
        EXPECT_EQ(p.drawn(), c.rows);
        p.stop();
    }
}

// A two-letter word stays; a five-letter word scrolls 36 steps about 101 ms apart and leaves the matrix empty.
TEST(Codey, TextScrollsColumnByColumnUntilItHasLeft) {
    Codey p;
    p.run(4, "import codey\ncodey.show(\"Hi\")\nwhile True:\n    pass\n");
    const std::string hi = p.matrix().rows();
    EXPECT_EQ(hi.substr(0, 16), "#...#...#.......");
    p.frames(20);
    EXPECT_EQ(p.matrix().rows(), hi);
    p.stop();
    p.run(2, "import codey\ncodey.show(\"Hello\")\nwhile True:\n    pass\n");
    std::vector<std::string> seen;
    std::vector<std::int32_t> ticks;
    for (int i = 0; i < 260 && (seen.empty() || p.matrix().scrolling()); ++i) {
        p.frames(1);
        if (p.matrix().curstring == "Hello" && (seen.empty() || seen.back() != p.matrix().rows())) {
            seen.push_back(p.matrix().rows());
            ticks.push_back(p.matrix().lasttick);
        }
    }
    p.frames(2);
    EXPECT_EQ(p.matrix().scrollpos, 36);
    EXPECT_EQ(p.matrix().ackdisplaystr, 0);
    EXPECT_EQ(p.bot().waitdisplaystrdone, 0);
    ASSERT_GE(seen.size(), 30u);
    EXPECT_EQ(seen.front().substr(0, 16), "#...#........##.");
    EXPECT_EQ(seen.back().find('#'), std::string::npos);
    EXPECT_EQ(p.matrix().rows().find('#'), std::string::npos);
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(eng::Clock::tickDiff(ticks[i], ticks[i - 1]), 101) << i;
    p.stop();
}

// The blocks: the indicator, a turn, a show that waits for its scroll, the wheel block and the value blocks.
TEST(Codey, BlocksActOnActivationAndTheShowBlockWaitsForItsScroll) {
    Codey p;
    auto text = eng::files::readText(robottest::source("tests/robots/scenes/codey_blocks.ics"));
    ASSERT_TRUE(text);
    auto* vm = p.root->get<interpretor>();
    ASSERT_EQ(zeravuratext::iS_load(p.root, vm->myiS, std::string(eng::text::trim(*text)), 0), 0);
    p.run(4);
    EXPECT_EQ(p.bot().ledg, 200);
    EXPECT_EQ(p.bot().motor1, -500);
    EXPECT_EQ(p.bot().motor2, 500);
    EXPECT_EQ(p.bot().displaystr, "Hello");
    EXPECT_NEAR(p.bot().indicator().g, 200 / 255.0f, 1e-6f);
    // Still showing: the wheel block after it has not run.
    p.frames(60);
    EXPECT_EQ(p.bot().motor1, -500);
    p.frames(200);
    EXPECT_FALSE(p.matrix().scrolling());
    EXPECT_EQ(p.bot().motor2, 300);
    EXPECT_EQ(p.bot().motor1, -400);
    for (auto& b : vm->myiS._iSis)
        if (b.id >= 0xe000000 && b.id <= 0xe000005) {
            EXPECT_EQ(b.stat, 0) << std::hex << b.id;
        }
    std::string dbg;
    vm->externdebuginfosevent.invoke(0xe000006, vm->myiS._iSis, 7u, dbg);
    EXPECT_EQ(dbg, std::to_string(p.bot().reflectedlight()));
    vm->externdebuginfosevent.invoke(0xe000008, vm->myiS._iSis, 9u, dbg);
    EXPECT_EQ(dbg, std::to_string(p.bot().colour().g));
    p.stop();
    // With no program the indicator goes dark and the matrix empties at the next step.
    vm->is_clearprog();
    p.run(2);
    EXPECT_EQ(p.bot().indicator().g, 0.0f);
    EXPECT_EQ(p.matrix().curstring, "");
    p.stop();
}

// Asking a show block for the text the matrix already holds starts no new scroll: the block still completes.
TEST(Codey, ShowingTheTextAlreadyHeldCompletes) {
    Codey p;
    auto* vm = p.root->get<interpretor>();
    p.run(4, "import codey\ncodey.show(\"123\")\nwhile True:\n    pass\n");
    ASSERT_EQ(p.matrix().curstring, "123");
    // A show block asking for the same three characters: its activation leaves the busy flag set.
    _iS s;
    s._iSis.resize(1);
    s._iSis[0].id = 0xe000000;
    s._iSis[0].stat = 2;
    p.bot().displaystr = "123";
    p.bot().waitdisplaystrdone = 1;
    std::int32_t tobe = -1;
    vm->externcycleevent.invoke(0xe000000, s, tobe, -1, 0);
    EXPECT_EQ(s._iSis[0].stat, 0);
    EXPECT_EQ(p.bot().waitdisplaystrdone, 1);
    // A new text is not held yet: the block waits.
    s._iSis[0].stat = 2;
    p.bot().displaystr = "Hello";
    vm->externcycleevent.invoke(0xe000000, s, tobe, -1, 0);
    EXPECT_EQ(s._iSis[0].stat, 2);
    p.stop();
}

// The sensor against the red block: the infrared table, the colour dimming from 2 cm and nothing seen.
TEST(Codey, SensorReadsInfraredAndColourByDistance) {
    Codey p;
    processsensor& s = p.sensor();
    struct Ir {
        float d;
        std::uint32_t v;
    };
    for (Ir c : {Ir{40, 0}, Ir{39.85f, 1}, Ir{20, 3}, Ir{10.25f, 8}, Ir{0, 80}, Ir{5, 30}, Ir{-1, 100}}) EXPECT_EQ(s.infrared(c.d), c.v) << c.d;
    // Move the block so that its face is d cm along the ray.
    auto place = [&](float cm) {
        const eng::vec3 o = p.bot().psensor->object().transform().position();
        (void)o;
        auto& g1 = s.gref1->transform();
        const eng::vec3 a = g1.position();
        const eng::vec3 dir = glm::normalize(s.gref2->transform().position() - a);
        p.block()->transform().setPosition(a + dir * (cm / 10.0f + 0.1f));
        p.block()->transform().setRotation(eng::lookRotation(dir));
        p.frames(1);
    };
    place(1);
    EXPECT_NEAR(s.distance, 1, 0.01);
    EXPECT_EQ(s.valcolr, 255u);
    p.run(2, "import rocky\nwhile True:\n    r = rocky.color_ir_sensor.get_red()\n");
    EXPECT_EQ(p.bot().colour().r * 100 / 255, 100);
    p.stop();
    place(6);
    EXPECT_NEAR(s.distance, 6, 0.01);
    EXPECT_EQ(s.valcolr, 127u);
    EXPECT_EQ(s.valcolr * 100 / 255, 49u);
    EXPECT_EQ(s.valcolg, 0u);
    p.block()->transform().setPosition({0, 0.5f, 30});
    p.frames(1);
    EXPECT_EQ(s.distance, 40);
    EXPECT_EQ(s.valir, 0u);
    EXPECT_EQ(s.valcolr, 0u);
}

// The dial's value tilts the sensor, goes with the device's payload and with a copy.
TEST(Codey, DialTiltsTheSensorAndTravelsInThePayload) {
    Codey p;
    auto* dial = dynamic_cast<eng::widgets::RadialSlider*>(p.bot().radialsliderrotatesensors.get());
    ASSERT_NE(dial, nullptr);
    dial->setValue(20);
    const eng::vec3 e = p.sensor().sensorcylinder->transform().localEulerAngles();
    EXPECT_NEAR(e.x > 180 ? e.x - 360 : e.x, 348 - 36 - 360, 0.01);
    robottest::Bytes b;
    ASSERT_TRUE(p.bot().save(b));
    ASSERT_EQ(b.size(), 8u);
    dial->setValueWithoutNotify(0);
    robottest::Bytes payload(b.begin() + 4, b.end());
    std::int32_t pos = 0;
    EXPECT_TRUE(p.bot().load(payload, pos));
    EXPECT_FLOAT_EQ(p.bot().dial(), 20);
    robottest::Bytes shortone{1, 2};
    pos = 0;
    EXPECT_FALSE(p.bot().load(shortone, pos));
    EXPECT_FLOAT_EQ(p.bot().dial(), 20);
}

}  // namespace
