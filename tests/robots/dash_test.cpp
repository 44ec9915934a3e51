// The Dash as a user meets it: placed from its shipped device file as the browser places it, programmed
// through the Python runner; the head's and the eye's steps over physics steps.
#include <gtest/gtest.h>

#include "components/substub.h"
#include "robots/dash.h"
#include "tests/robots/placed.h"

namespace {

struct Dash : robottest::Placed {
    Dash() : robottest::Placed("data/examples/dash.json") {}
    dashanddot& bot() { return robot<dashanddot>(); }
    dashdoteyes& eyes() { return *dynamic_cast<dashdoteyes*>(bot().eyes.get()); }
    float headangle() {
        const eng::vec3 e = eng::quatToEuler(bot().head->object().transform().localRotation());
        return e.y > 180 ? e.y - 360 : e.y;
    }
    int lit() {
        int n = 0;
        for (auto& s : eyes().eyes) n += s->activeSelf() ? 1 : 0;
        return n;
    }
};

TEST(Dash, PaletteAndHelpInBothLanguages) {
    Dash p;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->get<substub>(), nullptr);
    std::string cats, blks;
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "Dash#2#ff6699");
    EXPECT_EQ(blks,
              "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
              "regular#2#e000007#Tourner la tête à {V:0} degrés#f06080#f0bfff\r\n"
              "regular#2#e000006#Afficher oeil {V:7}#f06080#f0bfff\r\n"
              "value#2#e000000#Distance capteur en cm#706025#e6bf4c");
    language::newlang = "en";
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(blks,
              "regular#2#e000008#Right mot. {V:100}% and Left. mot. {V:100}%#f06080#f0bfff\r\n"
              "regular#2#e000007#Turn head {V:0} degrees#f06080#f0bfff\r\n"
              "regular#2#e000006#Show eye {V:7}#f06080#f0bfff\r\n"
              "value#2#e000000#Sensor distance in cm#706025#e6bf4c");
    std::vector<std::string> words;
    p.root->get<ipython>()->getpwords(words);
    ASSERT_EQ(words.size(), 10u);
    EXPECT_EQ(words[1], "Dash library");
    language::newlang = "fr";
    p.root->get<ipython>()->getpwords(words);
    EXPECT_EQ(words[1], "Bibilothèque pour Dash");
}

TEST(Dash, PythonCallsSetTargetsEyeAndHead) {
    struct Case {
        const char* call;
        float right;
        int eye;
        float head;
        const char* error;
    };
    const Case cases[] = {
        {"dash.mot(100, 100)", 1000, 0, 0, ""},
        {"dash.showeye(9)", 0, 7, 0, ""},
        {"dash.showeye(-2)", 0, 0, 0, ""},
        {"dash.showeye(\"3.5\")", 0, 0, 0, ""},
        {"dash.showeye(3)", 0, 3, 0, ""},
        {"dash.headangle(120)", 0, 0, 90, ""},
        {"dash.headangle(\"x\")", 0, 0, 0, ""},
        {"dash.mot(1)", 0, 0, 0, "dash.mot expect 2 arguments"},
        {"dash.dist(1)", 0, 0, 0, "dash.dist expect no argument"},
        {"dash.headangle()", 0, 0, 0, "dash.headangle expect 1 argument"},
        {"dash.showeye(1, 2)", 0, 0, 0, "dash.showeye expect 1 argument"},
    };
    Dash p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.run(3, std::string("import dash\n") + c.call + "\nwhile True:\n    pass\n");
        EXPECT_FLOAT_EQ(p.bot().righttarget(), c.right);
        EXPECT_EQ(p.bot().ge, c.eye);
        EXPECT_FLOAT_EQ(p.bot().gah, c.head);
        if (*c.error) EXPECT_NE(p.error().find(c.error), std::string::npos) << p.error();
        else EXPECT_EQ(p.error(), "");
        p.root->get<ipython>()->lasterror.clear();
        p.stop();
    }
    p.run(3, "dash.dist()\n");
    EXPECT_NE(p.error().find("no dash module imported"), std::string::npos) << p.error();
    p.stop();
}

// The head turns 5 degrees a physics step to 90 (18 steps); the eye climbs one level each 20 ms; with no
// program running both go back.
TEST(Dash, HeadAndEyeStepTowardsTheirTargets) {
    Dash p;
    p.run(1, "import dash\ndash.headangle(120)\ndash.showeye(3)\nwhile True:\n    pass\n");
    std::vector<float> angles;
    std::vector<int> segments;
    for (int i = 0; i < 22; ++i) {
        p.frames(1);
        angles.push_back(p.headangle());
        segments.push_back(p.lit());
    }
    // Each step 5 degrees (the first steps may come before the program has set the target).
    int moving = 0;
    for (std::size_t i = 1; i < angles.size(); ++i)
        if (angles[i] != angles[i - 1]) {
            EXPECT_NEAR(angles[i] - angles[i - 1], 5.0f, 1e-3f) << i;
            ++moving;
        }
    EXPECT_EQ(moving, 18);
    EXPECT_NEAR(angles.back(), 90.0f, 1e-3f);
    // Levels 1, 2, 3 light segments 0, then 0-2, then 0-4, one level a step.
    std::vector<int> distinct;
    for (int s : segments)
        if (s > 0 && (distinct.empty() || distinct.back() != s)) distinct.push_back(s);
    EXPECT_EQ(distinct, (std::vector<int>{1, 3, 5})) << segments.front();
    p.stop();
    p.run(40);  // no program
    EXPECT_NEAR(p.headangle(), 0.0f, 1e-3f);
    EXPECT_EQ(p.lit(), 0);
    p.stop();
}

// The shipped scene: the wall is 5 units ahead; a program drives until the sensor reads 30 cm.
TEST(Dash, DrivesUpToTheWall) {
    Dash p;
    EXPECT_EQ(p.bot().distance(), 44);  // the wall's face at 4.9, the beam from 0.42: 44.8 cm
    p.run(300, "import dash\ndash.mot(20, 20)\nwhile dash.dist() > 30:\n    pass\ndash.mot(0, 0)\nwhile True:\n    pass\n");
    EXPECT_LE(p.bot().distance(), 30);
    EXPECT_GE(p.bot().distance(), 20);
    p.stop();
}

}  // namespace
