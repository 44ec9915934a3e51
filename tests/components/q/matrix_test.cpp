#include "components/ledfont.h"
#include "components/sub5x5matrix.h"
#include "engine/render/renderers.h"
#include "tests/components/q/rig.h"

using qtest::Rig;
using qtest::scene;

namespace {

const char* loop = "import time\nwhile True:\n    time.sleep(1)\n";

std::string shown(Rig& rig, const std::string& call, int frames = 3) {
    rig.run(frames, "import robot\nrobot.ecran." + call + "\n" + loop);
    EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
    std::string g = rig.part<sub5x5matrix>("m")->grid();
    rig.stop();
    return g;
}

TEST(Matrix, GoldenGrids) {
    Rig rig(scene("matrix.json"));
    EXPECT_EQ(shown(rig, "show(\"A\")"), ".##.. #..#. ####. #..#. #..#.");
    EXPECT_EQ(shown(rig, "show(\"?\")"), ".###. #...# ..##. ..... ..#..");
    EXPECT_EQ(shown(rig, "show(\"Image.arrow_e\")"), "..#.. ...#. ##### ...#. ..#..");
    EXPECT_EQ(shown(rig, "show(\"Image.7\")"), "..... ##.## ..... .###. .....");  // asleep
    // Past the table and an unknown name change nothing; "1a" reads as 0, the heart.
    EXPECT_EQ(shown(rig, "show(\"Image.7\")\nrobot.ecran.show(\"Image.63\")\nrobot.ecran.show(\"Image.sun\")"),
              "..... ##.## ..... .###. .....");
    EXPECT_EQ(shown(rig, "show(\"Image.1a\")"), ".#.#. ##### ##### .###. ..#..");
    EXPECT_EQ(shown(rig, "clear()"), "..... ..... ..... ..... .....");
    // Each character for the delay given, the display kept after Stop.
    shown(rig, "show(\"AB\", 100)", 3);
    auto* m = rig.part<sub5x5matrix>("m");
    EXPECT_EQ(m->grid(), "..... ..... ..... ..... .....");  // Stop darkens the LEDs; the text goes on
    rig.frames(6);
    EXPECT_EQ(m->grid(), "###.. #..#. ###.. #..#. ###..");
    // The LED renderers show the colour.
    auto* r = dynamic_cast<eng::Renderer*>(m->leds[1].get());
    EXPECT_EQ(r->material()->getColor("_EmissionColor"), (eng::Color{1, 0, 0, 1}));
}

TEST(Matrix, ScrollTwelvePositionsThenDark) {
    Rig rig(scene("matrix.json"));
    auto* m = rig.part<sub5x5matrix>("m");
    rig.run(1, std::string("import robot\nrobot.ecran.scroll(\"12\")\n") + loop);
    std::vector<std::int32_t> steps;
    std::int32_t last = m->lasttimedisplay;
    for (int i = 0; i < 150; ++i) {
        rig.frames(1);
        if (m->lasttimedisplay != last) steps.push_back(m->lasttimedisplay);
        last = m->lasttimedisplay;
    }
    ASSERT_EQ(steps.size(), 12u);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GE(steps[i] - steps[i - 1], 150);
        EXPECT_LT(steps[i] - steps[i - 1], 150 + 21);
    }
    EXPECT_TRUE(m->tobedisplayed.empty());
    EXPECT_EQ(m->grid(), "..... ..... ..... ..... .....");
    rig.stop();
}

TEST(Matrix, ArgumentsAndChildren) {
    Rig rig(scene("matrix.json"));
    struct {
        const char* call;
        const char* error;
    } cases[] = {{"show()", "robot_ecran_show expect 1 or 2 arguments"},
                 {"scroll(1, 2, 3)", "robot_ecran_scroll expect 1 or 2 arguments"},
                 {"clear(1)", "robot_ecran_clear expect no argument"},
                 {"show(1, 'x')", "invalid literal"}};
    auto* py = rig.root->get<ipython>();
    for (auto& c : cases) {
        py->lasterror.clear();
        rig.run(3, std::string("import robot\nrobot.ecran.") + c.call + "\n");
        EXPECT_NE(py->lasterror.find(c.error), std::string::npos) << c.call << " -> " << py->lasterror;
        rig.stop();
    }
    // Beyond the LED holder and the beam, a plain child goes and an attached part stays.
    eng::Object* o = rig.at("m");
    ASSERT_EQ(o->childCount(), 3);
    EXPECT_EQ(o->child(2)->name(), "userled");
    EXPECT_EQ(rig.part<sub5x5matrix>("m")->leds.size(), 25u);
}

TEST(Matrix, GlyphMappingSharedWithOtherDisplays) {
    // Bit 4 of a row is the left-most LED at offset 0; offset 1 moves the glyph one column left.
    std::string g(25, '.');
    ledfont::drawglyph('A', 1, [&](int k, bool on) { g[std::size_t(k)] = on ? '#' : '.'; });
    EXPECT_EQ(g.substr(0, 5), "##...");
    EXPECT_EQ(g.substr(10, 5), "###..");
    EXPECT_EQ(ledfont::iconindex("HEART"), 0);
    EXPECT_EQ(ledfont::iconindex("nothing"), 63);
}

}  // namespace
