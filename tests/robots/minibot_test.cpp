// The minibot as a user meets it: placed from its shipped device file as the browser places it, programmed
// through the Python runner and the block VM, its detector fed by the physics' trigger events.
#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "components/substub.h"
#include "robots/ruveviz.h"
#include "tests/robots/placed.h"

namespace {

struct Mini : robottest::Placed {
    Mini() : robottest::Placed("data/examples/minibot.json") {}
    ruveviz& bot() { return robot<ruveviz>(); }
    minibotcollider& detector() { return *dynamic_cast<minibotcollider*>(bot().mbc.get()); }
    eng::Color light() {
        return dynamic_cast<eng::Renderer*>(bot().bodyled.get())->material()->getColor("_EmissionColor");
    }
};

TEST(Minibot, PaletteHelpAndStartProgram) {
    Mini p;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->get<substub>(), nullptr);
    std::string cats, blks;
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "ruveviz#2#ff6699");
    EXPECT_EQ(blks,
              "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
              "regular#2#e000009#Couleur R{V:100}% V{V:0}% B{V:0}%#f06080#f0bfff\r\n"
              "bvalue#2#e000000#Détecteur proximité#706025#e6bf4c");
    language::newlang = "en";
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(blks,
              "regular#2#e000008#Right mot. {V:100}% and Left. mot. {V:100}%#f06080#f0bfff\r\n"
              "regular#2#e000009#Color R{V:100}% G{V:0}% B{V:0}%#f06080#f0bfff\r\n"
              "bvalue#2#e000000#Proximity sensor#706025#e6bf4c");
    std::string start;
    std::vector<std::string> words;
    p.root->get<ipython>()->getstartprog(start);
    p.root->get<ipython>()->getpwords(words);
    EXPECT_EQ(start,
              "#Python script for the minibot robot\n\n# ruveviz.mot(<right>,<left>)\n# "
              "ruveviz.color(<red>,<green>,<blue>)\n# ruveviz.sensor()\n\n\nimport ruveviz\n\n");
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[0], "ruveviz");
    EXPECT_EQ(words[1], "ruveviz library");
    language::newlang = "fr";
    p.root->get<ipython>()->getpwords(words);
    EXPECT_EQ(words[1], "Bibilothèque pour minibot");
}

TEST(Minibot, PythonCallsDriveTheWheelsBackwardsMountedAndLightTheBody) {
    struct Case {
        const char* call;
        float right, left;  // wheel targets
        const char* error;
    };
    const Case cases[] = {
        {"ruveviz.mot(50, 50)", -100, -100, ""},
        {"ruveviz.mot(150, \"x\")", -200, 0, ""},
        {"ruveviz.mot(1)", 0, 0, "ruveviz.mot expect 2 arguments"},
        {"ruveviz.color(1, 2)", 0, 0, "ruveviz.color expect 3 arguments"},
        {"ruveviz.sensor(1)", 0, 0, "ruveviz.sensor expect no argument"},
    };
    Mini p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.run(5, std::string("import ruveviz\n") + c.call + "\nwhile True:\n    pass\n");
        EXPECT_FLOAT_EQ(p.bot().righttarget(), c.right);
        EXPECT_FLOAT_EQ(p.bot().lefttarget(), c.left);
        if (*c.error) EXPECT_NE(p.error().find(c.error), std::string::npos) << p.error();
        else EXPECT_EQ(p.error(), "");
        p.root->get<ipython>()->lasterror.clear();
        p.stop();
    }
    p.run(5, "ruveviz.sensor()\n");
    EXPECT_NE(p.error().find("no minibot module imported"), std::string::npos) << p.error();
    p.root->get<ipython>()->lasterror.clear();
    p.stop();
    p.run(5, "import ruveviz\nruveviz.color(100, 50, 0)\nwhile True:\n    pass\n");
    const eng::Color c = p.light();
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    p.stop();
    EXPECT_FLOAT_EQ(p.light().r, 0.0f);  // run end: the light goes out
}

// The shipped scene: the program drives until the target is in the detector, then stops.
TEST(Minibot, StopsWhenItsDetectorSeesTheOtherDevice) {
    Mini p;
    p.run(400, "import ruveviz\nruveviz.mot(50, 50)\nwhile not ruveviz.sensor():\n    pass\nruveviz.mot(0, 0)\n"
               "while True:\n    pass\n");
    EXPECT_TRUE(p.detector().stat);
    const float z = p.root->transform().position().z;
    EXPECT_GT(z, 0.9f);  // it went forward
    EXPECT_LT(z, 1.5f);  // and stopped short of the target
    p.stop();
}

// Trigger events: a device with two colliders enters twice, leaves once and stays seen; another layer is not
// seen but its exit still removes an entry; a device destroyed or switched off inside no longer counts.
TEST(Minibot, DetectorCountsEntriesAndDropsDevicesThatAreGone) {
    Mini p;
    p.run(2);
    auto& d = p.detector();
    const eng::vec3 inside = p.root->transform().position() + eng::vec3(0, 0.1f, 0.9f);
    auto make = [&](const char* name, int layer, int colliders) {
        eng::Object* o = p.w.create(name);
        o->add<msystem>();
        o->setLayer(layer);
        for (int i = 0; i < colliders; ++i) {
            auto* b = o->add<eng::BoxCollider>();
            b->setSize(eng::vec3(0.1f));
            b->setCenter(eng::vec3(0.05f * float(i), 0, 0));
        }
        o->transform().setPosition(eng::vec3(10, 0.5f, 10));
        return o;
    };
    eng::Object* two = make("two", 0, 2);
    p.frames(2);
    EXPECT_FALSE(d.stat);
    two->transform().setPosition(inside);
    p.frames(3);
    EXPECT_TRUE(d.stat);
    EXPECT_EQ(d.objtlist.size(), 2u);
    // One collider leaves (removed from the root): one entry goes, the device is still seen.
    p.w.destroy(two->getAll<eng::BoxCollider>()[1]);
    p.frames(3);
    EXPECT_EQ(d.objtlist.size(), 1u);
    EXPECT_TRUE(d.stat);
    // Switched off inside: no exit comes, the entry goes at the next step.
    two->setActive(false);
    p.frames(2);
    EXPECT_TRUE(d.objtlist.empty());
    EXPECT_FALSE(d.stat);
    eng::Object* other = make("other", 3, 1);
    other->transform().setPosition(inside);
    p.frames(3);
    EXPECT_FALSE(d.stat);
    EXPECT_TRUE(d.objtlist.empty());
    eng::Object* gone = make("gone", 0, 1);
    gone->transform().setPosition(inside);
    p.frames(3);
    EXPECT_TRUE(d.stat);
    p.w.destroy(gone);
    p.frames(2);
    EXPECT_FALSE(d.stat);
    EXPECT_TRUE(d.objtlist.empty());
    p.stop();
}

}  // namespace
