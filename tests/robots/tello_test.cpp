// The drone as a user meets it: placed from its shipped device file as the browser places it, flown by
// Python programs and blocks under real physics; mission pads, landing and crashes.
#include <gtest/gtest.h>

#include <cmath>

#include "blocks/interpretor.h"
#include "components/substub.h"
#include "engine/audio/audio.h"
#include "engine/core/text.h"
#include "engine/physics/rigidbody.h"
#include "robots/tello.h"
#include "tests/robots/placed.h"

namespace {

struct Tello : robottest::Placed {
    Tello() : robottest::Placed("data/examples/tello.json") {}
    tellodrone& bot() { return robot<tellodrone>(); }
    dronemanage& dm() { return *bot().dm(); }
    mpdetector& det() { return *dynamic_cast<mpdetector*>(dm().mpd.get()); }
    eng::RigidBody& body() { return *root->get<eng::RigidBody>(); }
    eng::vec3 pos() { return root->transform().position(); }
    // Takes off and climbs for the given steps (the first 50 are the held second).
    void airborne(int steps = 300, const std::string& more = "") {
        run(steps, "import tello\ntello.takeoff()\n" + more + "while True:\n    pass\n");
    }
    void teleport(eng::vec3 p, eng::vec3 v = eng::vec3(0.0f)) {
        root->transform().setPosition(p);
        body().setVelocity(v);
    }
};

TEST(Tello, PlacedWithItsPaletteHelpAndErrors) {
    Tello p;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->get<substub>(), nullptr);
    std::string cats, blks;
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "Tello#2#ff6699");
    EXPECT_EQ(eng::text::split(blks, "\r\n").size(), 12u);
    language::newlang = "en";
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(eng::text::split(blks, "\r\n")[2], "regular#2#e000003#Fly up {V:50}cm#000000#101010");
    language::newlang = "fr";
    std::vector<std::string> words;
    p.root->get<ipython>()->getpwords(words);
    ASSERT_EQ(words.size(), 22u);
    EXPECT_EQ(words[1], "Bibliothèque pour Tello");
    std::string start;
    p.root->get<ipython>()->externgetstartprog.invoke(start);
    EXPECT_EQ(start.substr(0, 43), "#Script Python associé au drone Tello mBot");
    struct Case {
        const char* call;
        const char* error;
    };
    for (Case c : {Case{"tello.takeoff(1)", "tello.takeoff expect no argument"}, Case{"tello.up()", "tello.up expect 1 argument"},
                   Case{"tello.turnacw(1, 2)", "tello.turnacw expect 1 argument"}, Case{"tello.land(x=1)", "tello.land expect no argument"}}) {
        p.run(3, std::string("import tello\n") + c.call + "\n");
        EXPECT_NE(p.error().find(c.error), std::string::npos) << c.call << ": " << p.error();
        p.root->get<ipython>()->lasterror.clear();
        p.stop();
    }
    p.run(3, "tello.takeoff()\n");
    EXPECT_NE(p.error().find("no tello module imported"), std::string::npos) << p.error();
    p.stop();
}

// Still for the first second, then up to 1 m and held; up(50) raises the goal by 5 units, turncw(90) the
// heading by 90; in manual mode neither changes anything.
TEST(Tello, TakesOffHoldsAndMovesItsGoals) {
    Tello p;
    const eng::vec3 at = p.pos();
    p.airborne(45);
    EXPECT_NEAR(glm::length(p.pos() - at), 0, 1e-5);
    p.frames(400);
    EXPECT_NEAR(p.dm().altitude, 10, 0.1);
    p.stop();
    p.airborne(8, "tello.up(50)\ntello.turncw(90)\ntello.forward(\"abc\")\n");
    EXPECT_FLOAT_EQ(p.dm().requestedflylevel, 15);
    EXPECT_NEAR(p.dm().requestedrotation, 90, 0.01);
    EXPECT_NEAR(p.dm().gflyz, p.pos().z, 1e-3);
    p.stop();
    p.run(1);
    p.bot().setmanual();
    p.run(1, "import tello\ntello.takeoff()\ntello.up(50)\ntello.turncw(90)\nwhile True:\n    pass\n");
    p.bot().setmanual();
    p.frames(8);
    EXPECT_EQ(p.dm().fly_takeoff, 1);  // take-off works in manual mode
    EXPECT_FLOAT_EQ(p.dm().requestedflylevel, 10);
    p.stop();
}

// The rotor sound: the shipped loop, looping while it flies, its pitch the rotors' mean power within 0.8..1.2,
// silent again once the rotors have spun down on the floor.
TEST(Tello, RotorSoundLoopsWhileItFlies) {
    Tello p;
    auto* a = dynamic_cast<eng::AudioSource*>(p.dm().audios.get());
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->clip);
    EXPECT_EQ(a->clip, dronemanage::rotorclip());
    EXPECT_EQ(a->clip->channels(), 1);
    EXPECT_TRUE(a->loop);
    p.airborne(150);
    EXPECT_EQ(p.dm().playing, 1);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_GE(a->pitch(), 0.8f);
    EXPECT_LE(a->pitch(), 1.2f);
    p.dm().land();
    p.frames(600);
    EXPECT_EQ(p.dm().playing, 0);
    EXPECT_FALSE(a->isPlaying());
    p.stop();
}

// A quarter turn, then 1 m forward: the drone ends 10 units along its new heading.
TEST(Tello, TurnsThenFliesAlongItsNewHeading) {
    Tello p;
    p.airborne(300, "tello.turncw(90)\n");
    EXPECT_NEAR(p.dm().heading(), 90, 1);
    const eng::vec3 from = p.pos();
    const eng::vec3 ahead = p.root->transform().forward();
    p.root->get<ipython>()->prog.clear();
    p.dm().forb(10);  // what tello.forward(100) does
    p.frames(300);
    const eng::vec3 moved = p.pos() - from;
    EXPECT_NEAR(glm::dot(moved, ahead), 10, 0.3);
    EXPECT_NEAR(std::hypot(moved.x - ahead.x * 10, moved.z - ahead.z * 10), 0, 0.3);
    EXPECT_NEAR(ahead.x, 1, 0.02);  // clockwise seen from above: +z turns to +x
    p.stop();
}

// Moves and turns beyond any float (an infinite goal) neither hang the flight loop nor throw the drone away.
TEST(Tello, AHugeTurnNeitherHangsNorThrowsItAway) {
    Tello p;
    p.airborne(400, "tello.turncw(10000000000000000000000000000000000000000.0)\ntello.up(10000000000000000000000000000000000000000.0)\ntello.forward(10000000000000000000000000000000000000000.0)\n");
    EXPECT_EQ(p.error(), "");
    EXPECT_TRUE(std::isfinite(p.pos().x) && std::isfinite(p.pos().y) && std::isfinite(p.pos().z));
    EXPECT_LT(std::fabs(p.dm().requestedrotation), 1e7f);
    p.stop();
}

// Landing: down to the floor, then the rotors spin down by 2 a step.
TEST(Tello, LandsThenSpinsDown) {
    Tello p;
    p.airborne(250);
    p.dm().land();
    std::vector<float> pw;
    std::vector<float> alt;
    for (int i = 0; i < 600; ++i) {
        p.frames(1);
        pw.push_back(p.dm().power[0]);
        alt.push_back(p.dm().altitude);
    }
    // Below the controller's least power (120.17 - 100) the rotors only spin down, 2 a step, on the floor.
    std::size_t k = 0;
    while (k < pw.size() && pw[k] >= 20.17f) ++k;
    ASSERT_LT(k, pw.size());
    EXPECT_LE(alt[k], 0.001f);
    for (std::size_t i = k + 1; i < pw.size() && pw[i - 1] > 2; ++i) EXPECT_NEAR(pw[i - 1] - pw[i], 2, 1e-3) << i;
    for (float w : p.dm().power) EXPECT_EQ(w, 0);
    EXPECT_EQ(p.dm().playing, 0);
    p.stop();
}

TEST(Tello, AWallCrashesItAMissionPadDoesNot) {
    Tello p;
    p.airborne(250);
    p.teleport({4, 1.2f, 6}, {0, -3, 0});  // onto "Mission Pad 3"
    p.dm().gflyx = 4;
    p.dm().gflyz = 6;
    p.dm().requestedflylevel = 0;
    p.frames(30);
    EXPECT_EQ(p.dm().fall, 0);
    p.teleport({-4.5f, 5, 0}, {-3, 0, 0});  // into the wall, its goal beyond it
    p.dm().gflyx = -10;
    p.dm().gflyz = 0;
    for (int i = 0; i < 60 && p.dm().fall == 0; ++i) p.frames(1);
    EXPECT_EQ(p.dm().fall, 1);
    EXPECT_EQ(p.body().constraints(), 0);
    p.frames(2);
    for (float pw : p.dm().power) EXPECT_EQ(pw, 0);
    p.stop();
}

// Over pad 3 the pad block with "m3" aims 5 units above it and stays; "m4" or "m-1" with no pad 0 seen
// changes nothing (pad 0 is not "no pad").
TEST(Tello, NavigatesToTheMissionPadItSees) {
    Tello p;
    auto* vm = p.root->get<interpretor>();
    p.airborne(250);
    EXPECT_FALSE(p.det().seen());
    EXPECT_EQ(p.dm().navigatetomp(0, 0, 5, 0), -1);  // nothing seen: not pad 0
    p.teleport({4, 6, 6});
    p.frames(3);
    ASSERT_TRUE(p.det().seen());
    EXPECT_EQ(p.det().mpdetected, 3);
    EXPECT_EQ(p.dm().navigatetomp(4, 0, 5, 0), -1);
    EXPECT_EQ(p.dm().navigatetomp(0, 0, 5, 0), -1);
    // The block, as a program holds it: slots x, y, z in cm and the pad option.
    _iS s;
    s._iSis.resize(1);
    _iSi& b = s._iSis[0];
    b.id = 0xe00000b;
    b.name = "Aller vers le the mission pad x{V:50}cm y{V:50}cm z{V:50}cm {V[m-1;m1;m2;m3;m4;m5;m6;m7;m8]:m1}";
    b.values = {"", "0", "", "50", "", "0", "", "m3"};
    b.valuesblock = {-1, -1, -1, -1, -1, -1, -1, -1};
    b.stat = 2;
    std::int32_t tobe = -1;
    const float pady = p.find("Mission Pad 3")->transform().position().y;
    vm->externcycleevent.invoke(0xe00000b, s, tobe, 7, 0);
    EXPECT_EQ(s._iSis[0].stat, 2);  // it never ends
    EXPECT_EQ(tobe, -1);
    EXPECT_NEAR(p.dm().requestedflylevel, pady + 5, 1e-4);
    EXPECT_NEAR(p.dm().gflyx, 4, 1e-4);
    s._iSis[0].values[7] = "m4";
    p.dm().requestedflylevel = 10;
    vm->externcycleevent.invoke(0xe00000b, s, tobe, 7, 0);
    EXPECT_FLOAT_EQ(p.dm().requestedflylevel, 10);
    p.stop();
}

TEST(Tello, PadNumbersOutsideZeroToEightAreNotPads) {
    Tello p;
    auto* pad = p.find("Mission Pad 3");
    pad->setName("Mission Pad 9");
    p.airborne(250);
    p.teleport({4, 6, 6});
    p.frames(3);
    EXPECT_FALSE(p.det().seen());
    p.stop();
}

}  // namespace
