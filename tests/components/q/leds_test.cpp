/*
 * Checks the number and word conversions behind the LED parts, then the one-colour and RGB LEDs
 * themselves. Most LED tests run a short Python program in a rig and compare the part's stored
 * state with the emission colour of its material. The rest reach the same state by a network
 * packet or by an external refresh.
 */
#include <cmath>
#include <limits>

#include "components/partvalues.h"
#include "components/subledonecolor.h"
#include "components/subledrgb.h"
#include "engine/render/renderers.h"
#include "tests/components/q/rig.h"

using qtest::Rig;
using qtest::scene;

namespace {

// Reads the colour the LED shows, as opposed to the stat or ledcolor its component stores.
eng::Color emission(eng::Object* o) { return o->get<eng::MeshRenderer>()->material()->getColor("_EmissionColor"); }

TEST(Values, TruncationAndWords) {
    namespace pv = partvalues;
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double v;
        // Fractions are cut towards zero, so -99.7 gives -99. NaN, infinities and values out of
        // range give INT32_MIN, but 2147483647.5 still fits once its fraction is dropped.
        std::int32_t want;
    } cuts[] = {{33.9, 33},      {-99.7, -99},     {std::nan(""), INT32_MIN}, {inf, INT32_MIN},
                {-inf, INT32_MIN}, {3e9, INT32_MIN}, {2147483647.5, 2147483647}};
    for (auto& c : cuts) EXPECT_EQ(pv::truncint(c.v), c.want) << c.v;
    EXPECT_EQ(pv::intor0(" -20 "), -20);
    EXPECT_EQ(pv::intor0("50.5"), 0);
    // One above the largest 32-bit value, so it reads as 0, while the smallest value on the next
    // line still fits.
    EXPECT_EQ(pv::intor0("2147483648"), 0);
    EXPECT_EQ(pv::intor0("-2147483648"), INT32_MIN);
    // INT32_MIN is what follows INT32_MAX when a 32-bit counter wraps, so it counts as one step
    // later.
    EXPECT_TRUE(pv::later(INT32_MIN, INT32_MAX));  // across the wrap
    EXPECT_FALSE(pv::later(5, 5));
}

TEST(Leds, CatalogueAndChildrenAfterLoad) {
    Rig rig(scene("leds.json"));
    // The block numbers run on across the parts, from e000000 to e000004, so the order of the
    // parts is checked too.
    EXPECT_EQ(rig.blocks(),
              "regular#2#e000000#Allume Lampe#f06080#f0bfff\r\n"
              "regular#2#e000001#Eteint Lampe#f06080#f0bfff\r\n"
              "regular#2#e000002#Défini la couleur  pour Couleur Rouge {V:100}%, Vert {V:100}%, Bleu {V:100}%"
              "#f06080#f0bfff\r\n"
              "regular#2#e000003#Allume #f06080#f0bfff\r\n"
              "regular#2#e000004#Eteint #f06080#f0bfff");
    rig.w.frame(0.02);
    // Of exactly two children the second goes unless it is a part the user attached.
    EXPECT_EQ(rig.at("lamp")->childCount(), 1);
    EXPECT_EQ(rig.at("rgb")->childCount(), 2);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(rig.part<subledonecolor>("lamp")->ledcolor, (eng::Color32{255, 0, 0, 255}));
}

TEST(Leds, TurnlightWords) {
    struct {
        const char* arg;
        // Case, outer spaces and quotes don't matter, but the number 1 is not a true word and
        // leaves the LED off.
        bool on;
    } cases[] = {{"\"true\"", true}, {"True", true}, {"1", false}, {"\" FALSE \"", false}, {"\" tRuE \"", true}};
    Rig rig(scene("leds.json"));
    auto* led = rig.part<subledonecolor>("lamp");
    for (auto& c : cases) {
        // The endless loop keeps the program running while the LED is read; Stop then has to
        // darken it.
        rig.run(5, std::string("import robot\nrobot.lampe.turnlight(") + c.arg + ")\nimport time\nwhile True:\n    time.sleep(1)\n");
        EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
        EXPECT_EQ(led->stat, c.on) << c.arg;
        EXPECT_EQ(emission(rig.at("lamp")), c.on ? (eng::Color{1, 0, 0, 1}) : (eng::Color{0, 0, 0, 1})) << c.arg;
        rig.stop();
        EXPECT_FALSE(led->stat);
        EXPECT_EQ(emission(rig.at("lamp")), (eng::Color{0, 0, 0, 1}));
    }
}

TEST(Leds, StatPieceRoundTrip) {
    Rig rig(scene("leds.json"));
    auto* m = rig.root->get<msystem>();
    auto* led = rig.part<subledonecolor>("lamp");
    const auto before = m->_getnetworkpacket();
    led->stat = true;
    const auto on = m->_getnetworkpacket();
    // Switching the LED changes the packet's content but not its length.
    ASSERT_EQ(on.size(), before.size());
    EXPECT_NE(on, before);
    // Switched off by hand, so only the received packet can turn it on again.
    led->stat = false;
    m->_receivenetworkpacket(on);
    EXPECT_TRUE(led->stat);
    EXPECT_EQ(emission(rig.at("lamp")), (eng::Color{1, 0, 0, 1}));
}

TEST(Leds, SetcolorAgainstPythonRound) {
    // Percentages are limited to 0 to 100 and scaled to 255: 50 gives 127.5, rounded to 128, and
    // 150 and -20 give 255 and 0. The text "33" gives 84.15, so 84, and 1 gives 2.55, so 3. Texts
    // that aren't whole numbers, "50.5" and "x", count as 0.
    struct {
        const char* args;
        eng::Color32 want;
    } cases[] = {
        {"100,0,0", {255, 0, 0, 255}},     {"50,50,50", {128, 128, 128, 255}}, {"150,-20,100", {255, 0, 255, 255}},
        {"\"50.5\",0,0", {0, 0, 0, 255}}, {"\"33\",\"x\",1", {84, 0, 3, 255}},
    };
    Rig rig(scene("leds.json"));
    auto* rgb = rig.part<subledrgb>("rgb");
    for (auto& c : cases) {
        rig.run(5, std::string("import robot\nrobot.couleur.setcolor(") + c.args + ")\nimport time\nwhile True:\n    time.sleep(1)\n");
        EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
        EXPECT_EQ(rgb->ledcolor, c.want) << c.args;
        EXPECT_EQ(emission(rig.at("rgb")), eng::toColor(c.want)) << c.args;
        rig.stop();
    }
    // One argument short: the call must leave an error naming the function and the count it
    // expects.
    rig.run(3, "import robot\nrobot.couleur.setcolor(1, 2)\n");
    EXPECT_NE(rig.root->get<ipython>()->lasterror.find("robot_couleur_setcolor expect 3 argument"), std::string::npos)
        << rig.root->get<ipython>()->lasterror;
    rig.stop();
}

// The external tool writes the colour and the driving flag, then refreshes: the colour shows at once and
// stays through a run without a program.
TEST(Leds, ExternalColourShowsAtOnceAndStays) {
    Rig rig(scene("leds.json"));
    auto* rgb = rig.part<subledrgb>("rgb");
    rig.run(2);
    rgb->ledcolor = {0, 0, 255, 255};
    rgb->externaldriving = true;
    rig.at("rgb")->get<msubsystem>()->_externrefresh.invoke();
    // Read with no frame in between, so the refresh itself must have set the material; the frames
    // that follow must not undo it.
    EXPECT_EQ(emission(rig.at("rgb")), (eng::Color{0, 0, 1, 1}));
    rig.frames(5);
    EXPECT_EQ(emission(rig.at("rgb")), (eng::Color{0, 0, 1, 1}));
    rig.stop();
}

}  // namespace
