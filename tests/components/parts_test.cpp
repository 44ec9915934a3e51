/*
 * Tests the device parts by building small worlds, stepping them a fixed number of frames and
 * reading back joints, transforms, panel widgets and text. Most tests make a Rig from a scene, run
 * a Python or block program in it, check, and stop; a callback given to the Rig changes the scene
 * during set-up. The rest build a World by hand, where the order of creating objects, filling gs
 * and stepping frames matters. The display language, the justloaded flag and the shipped data path
 * are shared by the whole process, so a test that changes one has to leave it as the others
 * expect.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "components/components.h"
#include "components/connection.h"
#include "components/conveyor.h"
#include "components/ghost.h"
#include "components/scratchinterface.h"
#include "components/partlibrary.h"
#include "components/partscaffold.h"
#include "components/subbasicrotation.h"
#include "components/subbasicrotationex.h"
#include "components/subbasictranslationex.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/prefab.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/render/effects.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/messagebox.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "storage/lands.h"
#include "tests/components/devicerig.h"

namespace {

std::string scene(const std::string& name) { return devicetest::readscene("scenes", name); }

using devicetest::Rig;

// One row for each block, joined by CRLF with none after the last. The third field is the block id
// in hexadecimal: e000000 here is the 0xe000000 held in the arm's scratchblockid. The second
// hinge, arm2, has no name and therefore no row.
const char* expectedblocks =
    "regular#2#e000000#Défini l'angle en degrés pour Bras Gauche à {V:0}#f06080#f0bfff\r\n"
    "regular#2#e000001#Défini la position en cm pour Pince à {V:0}#f06080#f0bfff\r\n"
    "regular#2#e000002#Définir la vitesse {V:100} pour Tapis#f06080#f0bfff";

TEST(Catalogue, SameIdsTwiceAndWithCreationOrderReversed) {
    Rig rig(scene("arm.json"));
    EXPECT_EQ(rig.blocks(), expectedblocks);
    // Asked a second time on purpose: ids handed out afresh on each request would pass the first
    // check and fail here.
    EXPECT_EQ(rig.blocks(), expectedblocks);
    EXPECT_EQ(rig.part<subbasicrotation>("arm")->scratchblockid, 0xe000000);
    // 144 is 4 + 5 * 28, which agrees with the offsets the PosePiece test writes to: piece 1 at
    // byte 4 and piece 2 at byte 32.
    EXPECT_EQ(rig.root->get<msystem>()->_getnetworkpacket().size(), 144u);

    // The scene's parts listed last to first, then put back in order: created in reverse, same hierarchy.
    auto doc = nlohmann::ordered_json::parse(scene("arm.json"));
    // Entry 1 of the scene's objects is the robot. The ordered JSON type keeps the keys as
    // written, so the dumped text differs from the scene only in the order of these children.
    auto& kids = doc["objects"][1]["children"];
    std::reverse(kids.begin(), kids.end());
    std::string reversed = doc.dump();
    Rig back(reversed, "robot", [](eng::World& w) {
        eng::Object* r = w.find("robot");
        const char* order[] = {"arm", "arm2", "pince", "tapisbody", "trail", "c1"};
        // Indices are given from 0 upwards, so each move leaves the children already placed where
        // they are.
        for (int i = 0; i < 6; ++i) r->findChild(order[i])->setSiblingIndex(i);
    });
    EXPECT_EQ(back.root->child(0)->name(), "arm");
    EXPECT_EQ(back.blocks(), expectedblocks);
    // The bytes must match as well as the text: the packet's pieces have to follow the hierarchy,
    // not the order in which objects were created.
    EXPECT_EQ(back.root->get<msystem>()->_getnetworkpacket(), rig.root->get<msystem>()->_getnetworkpacket());
}

TEST(LoadSequence, ColdStartInFrameOneInitialiseInFrameThree) {
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    auto* root = w.create("dev");
    root->add<msystem>();
    root->add<midevice>()->devicename = "D";
    auto* part = w.create("p", root);
    auto* ms = part->add<msubsystem>();
    std::vector<std::pair<std::string, std::int64_t>> seen;
    ms->_externcoldstart.add([&] { seen.push_back({"cold", w.clock().frameCount()}); });
    ms->_externinitialize.add([&] { seen.push_back({"init", w.clock().frameCount()}); });
    auto* gone = w.create("gone", root);
    gone->add<msubsystem>()->_externcoldstart.add([&] { seen.push_back({"gone", 0}); });
    auto* s = root->add<substub>();
    s->gs = {root, part, gone};
    // Set by hand, as no loader runs here; the load sequence has to clear it again within the five
    // frames.
    vantormain::justloaded = true;
    // gs was filled with three objects and one of them is destroyed before the first frame. The
    // load must pass over it: its cold start callback adds no entry to seen, and gs ends with two
    // entries.
    gone->destroy();
    // Taken before the frames run, so the first frame reads f0 + 1 and the third f0 + 3.
    const std::int64_t f0 = w.clock().frameCount();
    w.runFrames(5, 0.02);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::int64_t>{"cold", f0 + 1}));  // the first frame after gs
    EXPECT_EQ(seen[1], (std::pair<std::string, std::int64_t>{"init", f0 + 3}));  // the third
    EXPECT_FALSE(vantormain::justloaded);
    EXPECT_EQ(s->gs.size(), 2u);
}

TEST(Hinge, PythonHoldsThirtyDegreesAndNoProgramHoldsZero) {
    Rig rig(scene("arm.json"));
    auto* hinge = rig.at("arm")->get<eng::HingeJoint>();
    // The endless loop at the end keeps the program running while the hinge swings to its target,
    // so the angle is read in the middle of a run.
    rig.run(150, "import time\nimport monrobotn2\nmonrobotn2.brasgauche.setangle(30)\nwhile True:\n    time.sleep(1)\n");
    EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
    EXPECT_NEAR(hinge->angle(), 30, 1);
    rig.stop();
    rig.run(150);  // no program: the rest pose
    EXPECT_NEAR(hinge->angle(), 0, 1);
    // The gateway writes the target and drives.
    auto* p = rig.part<subbasicrotation>("arm");
    // Target and flag are written as a pair, the same two fields that servo() sets. No program
    // runs here, so the 45 degrees can come only from this write.
    p->targetposition = 45;
    p->externaldriving = true;
    rig.frames(150);
    EXPECT_NEAR(hinge->angle(), 45, 1);
    rig.stop();
}

// Every scaffold member is registered by name in declaration order; the two run-time links are read-only,
// so a copy of a part does not take the original's rows or machine.
TEST(Scaffold, MembersInOrderAndTheLinksStayBehind) {
    Rig rig(scene("arm.json"));
    rig.run(2, "import monrobotn2\n");
    eng::Object* arm = rig.at("arm");
    auto* part = arm->get<subbasicrotation>();
    // The original must really hold rows and a machine during a run; otherwise an empty copy would
    // say nothing about what is left behind.
    ASSERT_FALSE(part->props.empty());
    ASSERT_TRUE(part->machine);
    const eng::reflect::Type* t = part->reflectType();
    std::vector<std::string> names;
    for (const auto& m : t->members) names.push_back(m.name);
    const std::vector<std::string> order = {"props", "mbs", "root", "M", "scratchblockid", "machine", "fname",
        "fname2", "_importloaded", "componentstobesaved", "pleaselinktostub", "externaldriving", "sbs"};
    auto first = std::find(names.begin(), names.end(), "props");
    // If props were missing, first would be the end iterator and the distance 0, so this stops the
    // test before the next line builds a range past the end.
    ASSERT_GE(std::distance(first, names.end()), std::ptrdiff_t(order.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + std::ptrdiff_t(order.size())), order);
    for (const char* link : {"props", "machine"}) EXPECT_FALSE(t->member(link)->writable) << link;
    EXPECT_EQ(t->member("machine")->type->fullName, "eng.Pointer");
    rig.stop();
    eng::Object* copy = rig.w.instantiate(*arm, arm->parent(), false);
    EXPECT_TRUE(copy->get<subbasicrotation>()->props.empty());
    EXPECT_FALSE(copy->get<subbasicrotation>()->machine);
}

// A servo angle holds for the rest of the run; the next run starts from the program's own angle.
TEST(Hinge, ServoAngleHoldsThroughTheRun) {
    // arm2 is removed because servo() refuses a device with two hinge parts, as the GatewayServo
    // test shows.
    Rig rig(scene("arm.json"), "robot", [](eng::World& w) { w.find("arm2")->destroy(); });
    auto* hinge = rig.at("arm")->get<eng::HingeJoint>();
    const std::string program =
        "import time\nimport monrobotn2\nmonrobotn2.brasgauche.setangle(30)\nwhile True:\n    time.sleep(1)\n";
    rig.run(150, program);
    EXPECT_NEAR(hinge->angle(), 30, 1);
    // The servo byte is the angle plus 90, so 150 asks for 60 degrees. The program asked for 30
    // only once and now just sleeps, so the servo's angle has to stay.
    ASSERT_TRUE(subbasicrotation::servo(*rig.root, 150));  // 60 degrees
    rig.frames(150);
    for (int i = 0; i < 4; ++i) {
        // The first pass ends 150 + 100 = 250 steps after the servo command and the last one 550
        // steps after it, long enough to show a slow drift back to 30.
        rig.frames(100);
        EXPECT_NEAR(hinge->angle(), 60, 1) << "after " << 250 + 100 * i << " steps";
    }
    rig.stop();
    // The same program again: a servo hold that outlived stop() would keep the hinge at 60 instead
    // of 30.
    rig.run(150, program);
    EXPECT_NEAR(hinge->angle(), 30, 1);
    rig.stop();
}

TEST(Hinge, GatewayServoNeedsExactlyOneHinge) {
    {
        // Two hinge parts make the command ambiguous: refused, nothing written.
        Rig rig(scene("arm.json"));
        auto* p = rig.part<subbasicrotation>("arm");
        EXPECT_FALSE(subbasicrotation::servo(*rig.root, 0));
        EXPECT_EQ(p->targetposition, 0);
        EXPECT_FALSE(p->externaldriving);
        // A device without hinge parts refuses too.
        EXPECT_FALSE(subbasicrotation::servo(*rig.w.create("bare"), 0));
    }
    Rig rig(scene("arm.json"), "robot", [](eng::World& w) { w.find("arm2")->destroy(); });
    auto* p = rig.part<subbasicrotation>("arm");
    // The angle is byte - 90, so 90 is the rest pose and 255 gives 165. The top value is not cut
    // to 90 degrees, although a servo's usual range ends at 180.
    for (auto [byte, deg] : {std::pair{0, -90.0f}, {90, 0.0f}, {180, 90.0f}, {255, 165.0f}}) {
        // Cleared for each row, so the check below proves that this very call set the flag.
        p->externaldriving = false;
        ASSERT_TRUE(subbasicrotation::servo(*rig.root, std::uint8_t(byte)));
        EXPECT_EQ(p->targetposition, deg) << byte;
        EXPECT_TRUE(p->externaldriving);
    }
}

TEST(Python, CallDecisionOrderAndTexts) {
    Rig rig(scene("arm.json"));
    // The missing import is reported before anything else, under the flattened name with
    // underscores. Next comes the argument count, where a keyword argument does not count as the
    // one expected. A value is converted last and raises no error: "45.5" becomes 45.5, while
    // "abc" and True leave a target of 0.
    struct Case {
        const char* program;
        const char* error;  // "" none
        float target;
    } cases[] = {
        {"monrobotn2.brasgauche.setangle(30)\n", "no module imported for monrobotn2_brasgauche_setangle", 0},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle()\n", "monrobotn2_brasgauche_setangle expect 1 argument", 0},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle(1, 2)\n", "expect 1 argument", 0},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle(a=1)\n", "expect 1 argument", 0},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle(\"45.5\")\n", "", 45.5f},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle(\"abc\")\n", "", 0},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle(True)\n", "", 0},
        {"import monrobotn2\nmonrobotn2.brasgauche.setangle(12.5)\n", "", 12.5f},
    };
    auto* p = rig.part<subbasicrotation>("arm");
    for (auto& c : cases) {
        auto* py = rig.root->get<ipython>();
        // Cleared so that a message from the row before cannot satisfy this one.
        py->lasterror.clear();
        rig.run(3, c.program);
        // Error texts are matched as a part of the message, so a row may give only its tail. The
        // target column is read only for rows that expect no error.
        if (*c.error) {
            EXPECT_NE(py->lasterror.find(c.error), std::string::npos) << c.program << " -> " << py->lasterror;
        } else {
            EXPECT_TRUE(py->lasterror.empty()) << c.program << " -> " << py->lasterror;
            EXPECT_FLOAT_EQ(p->targetposition, c.target) << c.program;
        }
        rig.stop();
    }
}

TEST(Python, ACallAfterThePartIsGoneGivesNone) {
    Rig rig(scene("arm.json"));
    // The sleep puts the call after the destroy: the program has imported its module and is
    // waiting when the arm goes. The 40 frames that follow give it time to wake and make the call.
    rig.run(10, "import time\nimport monrobotn2\ntime.sleep(0.5)\nprint(monrobotn2.brasgauche.setangle(5))\n");
    rig.at("arm")->destroy();
    rig.frames(40);
    EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << "[" << rig.root->get<ipython>()->lasterror << "]";
}

TEST(Names, EnglishPartNamesAndDottedForms) {
    partlibrary::registertypes();
    eng::World w;
    auto* o = w.create("p");
    auto* d = o->add<misubdevice>();
    // The call name is the module, the part's name in lower case without spaces or signs, and the
    // method, joined by underscores or by dots. A name with nothing usable in it, such as "?!",
    // drops out together with its separator, giving m_f. A bilingual name uses its English text in
    // every language, so a program stays valid when the language changes; only the shown name
    // follows the language.
    struct Case {
        const char* name;
        const char* lang;
        const char* fname;
        const char* fname2;
        const char* shown;
    } cases[] = {
        {"Bras Gauche", "fr", "m_brasgauche_f", "m.brasgauche.f", "Bras Gauche"},
        {"[FR]Bras|[EN]Arm", "fr", "m_arm_f", "m.arm.f", "Bras"},
        {"[FR]Bras|[EN]Arm", "en", "m_arm_f", "m.arm.f", "Arm"},
        {"?!", "fr", "m_f", "m.f", "?!"},
        {"", "fr", "m_f", "m.f", ""},
    };
    for (auto& c : cases) {
        // The language is a global, and names() needs the English text whatever is set here. The
        // last check of the loop makes sure the setting comes out of these calls unchanged.
        language::newlang = c.lang;
        d->subdevicename = c.name;
        std::string f, f2;
        partscaffold::names(*o, "m", "f", f, f2);
        EXPECT_EQ(f, c.fname) << c.name;
        EXPECT_EQ(f2, c.fname2) << c.name;
        EXPECT_EQ(partscaffold::displayname(*o), c.shown) << c.name << " " << c.lang;
        EXPECT_EQ(language::newlang, c.lang);
    }
    // Put back for the tests that follow, whose expected texts are French.
    language::newlang = "fr";
}

// The search starts with the root itself, ignores case and takes the first hit. For "doigt" that
// is a1, spelled "Doigt", although b matches letter for letter: an exact spelling gets no
// preference. An empty name finds nothing.
TEST(Lookup, GetObjectFromNameOrderAndCase) {
    eng::World w;
    auto* root = w.create("root");
    root->add<midevice>()->devicename = "Robot";
    auto* a = w.create("a", root);
    a->add<misubdevice>()->subdevicename = "Pince";
    auto* a1 = w.create("a1", a);
    a1->add<misubdevice>()->subdevicename = "Doigt";
    auto* b = w.create("b", root);
    b->add<misubdevice>()->subdevicename = "doigt";
    EXPECT_EQ(partscaffold::getobjectfromname(root, "robot"), root);
    EXPECT_EQ(partscaffold::getobjectfromname(root, "PINCE"), a);
    EXPECT_EQ(partscaffold::getobjectfromname(root, "doigt"), a1);  // depth first: a's child before b
    EXPECT_EQ(partscaffold::getobjectfromname(root, ""), nullptr);
    EXPECT_EQ(partscaffold::getobjectfromname(root, "none"), nullptr);
}

TEST(Lookup, ConnectionCableEndsAndDiagramLinks) {
    // b1 and b2 each have a connection named V1 as a direct child, while the one below b3 sits a
    // level deeper and has no name. A cable end is the object that directly holds the connection,
    // not the connection itself.
    Rig rig(R"({"objects": [{"name": "robot", "part": "body.root", "children": [
        {"name": "b1", "components": [{"type": "eng.RigidBody"}], "children": [
            {"name": "c", "part": "connection.point", "components": [{"type": "misubdevice", "subdevicename": "V1"}]}]},
        {"name": "b2", "components": [{"type": "eng.RigidBody"}], "children": [
            {"name": "c", "part": "connection.point", "components": [{"type": "misubdevice", "subdevicename": "V1"}]}]},
        {"name": "b3", "components": [{"type": "eng.RigidBody"}], "children": [
            {"name": "x", "children": [{"name": "c", "part": "connection.point"}]}]}]}]})");
    EXPECT_TRUE(connection::iscableend(*rig.at("b1")));
    EXPECT_FALSE(connection::iscableend(*rig.at("b3")));  // its connection is a grandchild
    EXPECT_TRUE(connection::iscableend(*rig.at("b3/x")));
    EXPECT_FALSE(connection::iscableend(*rig.root));
    EXPECT_EQ(connection::bindlink(*rig.root, "V1"), rig.at("b2"));  // the last in hierarchy order
    // Unlike getobjectfromname, this lookup respects case.
    EXPECT_EQ(connection::bindlink(*rig.root, "v1"), nullptr);
    // The saved form is the connection's name and a count from zero among the ends that share it:
    // b1 is V1 number 0 and b2 number 1. findend() turns the pair back into the object and gives
    // null for a number past the last end.
    auto end = connection::savedend(*rig.at("b2"));
    EXPECT_EQ(end, (std::pair<std::string, std::int32_t>{"V1", 1}));
    EXPECT_EQ(connection::findend(*rig.root, "V1", 1), rig.at("b2"));
    EXPECT_EQ(connection::findend(*rig.root, "V1", 2), nullptr);
    // Inactive ends are not counted, so with b1 switched off b2 moves from number 1 to number 0.
    rig.at("b1")->setActive(false);
    EXPECT_EQ(connection::savedend(*rig.at("b2")).second, 0);
}

TEST(Slider, SetPosInEachOfTwoRuns) {
    Rig rig(scene("slider.json"));
    auto* j = rig.at("pince")->get<eng::ConfigurableJoint>();
    auto* part = rig.at("pince");
    // Measured once, before both runs. If the second run started from where the first one ended,
    // the distance would come out near 0.4 instead of 0.2.
    const float x0 = part->transform().localPosition().x;
    for (int run = 0; run < 2; ++run) {
        rig.run(150, "import time\nimport monrobotn2\nmonrobotn2.pince.setpos(20)\nwhile True:\n    time.sleep(1)\n");
        EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << rig.root->get<ipython>()->lasterror;
        // 20 cm becomes 0.2 m, and the joint's target has the opposite sign to the movement: -0.2
        // here moves the part by +0.2 along x.
        EXPECT_EQ(j->targetPosition, eng::vec3(-0.2f, 0, 0)) << run;
        EXPECT_NEAR(part->transform().localPosition().x - x0, 0.2, 0.01) << run;
        rig.stop();
    }
}

TEST(Conveyor, BeltCarriesTheBoxAndAWorldAnchorComesBack) {
    Rig rig(scene("conveyor.json"));
    auto* belt = rig.at("belt")->get<eng::RigidBody>();
    auto* box = rig.w.find("box");
    const eng::vec3 beltpos = rig.at("belt")->transform().localPosition();
    // This call already steps the first frame, so the loop below counts on from 2.
    rig.run(1, "import time\nimport monrobotn2\nmonrobotn2.tapis.setspeed(50)\nwhile True:\n    time.sleep(1)\n");
    for (int s = 2; s <= 60; ++s) {
        rig.frames(1);
        // Set to the belt speed every step; the step's contacts and joint leave it within a few mm/s.
        EXPECT_EQ(rig.part<conveyor>("belt/tapis")->belt(50), eng::vec3(0.5f, 0, 0));
        // The belt has a velocity but must not travel: its body stays within 0.1 mm of its place
        // while its speed of 0.5 m/s carries the box along.
        EXPECT_NEAR(glm::length(rig.at("belt")->transform().localPosition() - beltpos), 0, 1e-4) << s;
        // Velocities are checked only from step 25 on, which leaves the box time to be dragged up
        // to speed. Its tolerance is wider than the belt's because it is moved by contact alone.
        if (s >= 25) {
            EXPECT_NEAR(belt->velocity().x, 0.5, 2e-3) << s;
            EXPECT_NEAR(box->get<eng::RigidBody>()->velocity().x, 0.5, 0.05) << s;
        }
    }
    rig.stop();
    EXPECT_TRUE(rig.at("belt")->get<eng::FixedJoint>());
    // A null connected body means the joint ties the belt to the world, as opposed to another part
    // of the device.
    EXPECT_EQ(rig.at("belt")->get<eng::FixedJoint>()->connectedBody(), nullptr);
    EXPECT_FALSE(rig.at("belt")->get<eng::ConfigurableJoint>());
}

TEST(Conveyor, SpeedsAreClamped) {
    partlibrary::registertypes();
    eng::World w;
    auto* c = w.create("c")->add<conveyor>();
    // NaN needs a rule of its own, since every comparison with it is false and a plain clamp would
    // let it through; it has to become 0.
    for (auto [in, out] : std::vector<std::pair<double, float>>{{150, 100}, {-250, -100}, {12.5, 12.5}, {NAN, 0}}) {
        c->setspeed(in);
        EXPECT_FLOAT_EQ(c->speed, out) << in;
    }
}

TEST(RotationEx, InterpolationTable) {
    // A table is a list of input,output pairs with straight lines between them: 135 lies halfway
    // from 90,45 to 180,0 and gives 22.5. Outside the table, with an empty table or with an odd
    // count of numbers, the input comes back unchanged. Outputs that are not numbers act as 0.
    // With two pairs at the same input the first wins, so no division by a zero width takes place.
    struct Case {
        const char* table;
        double m, out;
    } cases[] = {
        {"0,0,90,45,180,0", 45, 22.5}, {"0,0,90,45,180,0", 135, 22.5}, {"0,0,90,45,180,0", 90, 45},
        {"0,0,90,45,180,0", 200, 200}, {"0,10,90", 45, 45},            {"0,a,90,b", 45, 0},
        {"10,5,10,7", 10, 5},          {"", 3, 3},                     {" 0 , 0 , 100 , 50 ", 50, 25},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(subbasicrotationex::interpolate(c.table, c.m), c.out) << c.table << " " << c.m;
}

TEST(RotationEx, FormulaFollowsTheWheelAndForcedJointAgreesWhateverTheRootYaw) {
    // The whole device is turned about the vertical axis in the second pass; the targets and the
    // local rotation must be the same as without the turn.
    for (float yaw : {0.0f, 90.0f}) {
        Rig rig(scene("rotationex.json"), "robot", [yaw](eng::World& w) {
            w.find("robot")->transform().setLocalEulerAngles(eng::vec3(0, yaw, 0));
        });
        auto* part = rig.part<subbasicrotationex>("driven");
        auto* wheel = rig.at("wheel");
        rig.run(1);
        // The last two rows are plain turns about x written in another way: half turns about y and
        // z change an x angle into 180 - x. So 30 becomes 150, and 300 becomes -120, which is 240.
        struct Case {
            eng::vec3 euler;
            float target;
        } cases[] = {{{30, 0, 0}, 30}, {{30, 180, 180}, 150}, {{300, 180, 180}, 240}};
        for (auto& c : cases) {
            wheel->transform().setLocalEulerAngles(c.euler);
            rig.frames(2);
            EXPECT_NEAR(part->targetposition, c.target, 1e-3) << yaw;
            const eng::vec3 e = rig.at("driven")->transform().localEulerAngles();
            const eng::quat want = eng::eulerToQuat(eng::vec3(c.target, 0, 0));
            // Rotations are compared by the angle between them, because a turn of 150 about x may
            // be read back as 30, 180, 180 and the Euler numbers would then differ for the same
            // pose.
            EXPECT_NEAR(eng::angleBetween(eng::eulerToQuat(e), want), 0, 0.1) << yaw << " " << c.target;
        }
        EXPECT_EQ(part->dom, 0);
        rig.stop();
    }
}

TEST(MassScale, FixedPairMatchesTheAnalyticVelocity) {
    partlibrary::registertypes();
    // A mass scale multiplies the body's inverse mass inside the joint only. The impulse first
    // gives a 6 / 2 = 3 m/s, then the joint shares it out: scales 1, 1 give 6 / (2 + 3) = 1.2 m/s
    // for both bodies, while 1, 0.5 and 2, 1 both give 0.75.
    struct Case {
        float sa, sb;
    } cases[] = {{1, 1}, {1, 0.5f}, {2, 1}};
    const float ma = 2, mb = 3, J = 6;
    for (auto& c : cases) {
        eng::World w;
        w.makeCurrent();
        // Without gravity the impulse below is the only thing that moves the pair, as the formula
        // supposes.
        w.service<eng::PhysicsWorld>().setGravity(eng::vec3(0));
        auto* a = w.create("a");
        a->add<eng::RigidBody>()->setMass(ma);
        auto* b = w.create("b");
        b->transform().setLocalPosition(eng::vec3(1, 0, 0));
        b->add<eng::RigidBody>()->setMass(mb);
        auto* j = a->add<eng::FixedJoint>();
        j->setConnectedBody(b->get<eng::RigidBody>());
        j->setMassScale(c.sa);
        j->setConnectedMassScale(c.sb);
        w.frame(0.02);
        a->get<eng::RigidBody>()->addForce(eng::vec3(J, 0, 0), eng::ForceMode::Impulse);
        w.runFrames(10, 0.02);
        const float expected = (J / ma) * (c.sb / mb) / (c.sa / ma + c.sb / mb);
        EXPECT_NEAR(b->get<eng::RigidBody>()->velocity().x, expected, 0.02 * expected) << c.sa << " " << c.sb;
        EXPECT_NEAR(a->get<eng::RigidBody>()->velocity().x, expected, 0.02 * expected) << c.sa << " " << c.sb;
    }
    // Defaults: the plain joint.
    eng::World w;
    auto* f = w.create("f")->add<eng::FixedJoint>();
    EXPECT_EQ(f->massScale(), 1);
    EXPECT_EQ(f->connectedMassScale(), 1);
}

}  // namespace

namespace {

// One device, driven by a Python program through the real runner and by a block program through the VM.
TEST(Programs, PythonAndBlocksDriveTheSameDevice) {
    struct Case {
        const char* kind;
        std::string program;
    } cases[] = {
        {"python", "import time\nimport monrobotn2\nmonrobotn2.brasgauche.setangle(30)\nmonrobotn2.pince.setpos(20)\n"
                   "monrobotn2.tapis.setspeed(50)\nwhile True:\n    time.sleep(1)\n"},
        {"blocks", scene("arm_blocks.ics")},
    };
    for (auto& c : cases) {
        Rig rig(scene("arm.json"));
        if (std::string(c.kind) == "blocks") {
            auto* vm = rig.root->get<interpretor>();
            // The blocks go into the device's own VM before the run, and 0 means they were loaded.
            // The run is then started without Python text, so the movements checked below come
            // from the blocks.
            ASSERT_EQ(zeravuratext::iS_load(rig.root, vm->myiS, std::string(eng::text::trim(c.program)), 0), 0);
            rig.run(150);
        } else {
            rig.run(150, c.program);
        }
        EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << c.kind;
        EXPECT_NEAR(rig.at("arm")->get<eng::HingeJoint>()->angle(), 30, 1) << c.kind;
        EXPECT_EQ(rig.at("pince")->get<eng::ConfigurableJoint>()->targetPosition, eng::vec3(-0.2f, 0, 0)) << c.kind;
        EXPECT_FLOAT_EQ(rig.part<conveyor>("tapisbody/tapis")->speed, 50) << c.kind;
        rig.stop();
    }
}

// A pose piece with a non-finite number is dropped whole; the position still advances past it.
TEST(PosePiece, DamagedPiecesKeepThePose) {
    Rig rig(scene("arm.json"));
    auto* m = rig.root->get<msystem>();
    eng::Bytes good = m->_getnetworkpacket();
    ASSERT_EQ(good.size(), 144u);
    eng::Object* arm = rig.at("arm");
    eng::Object* arm2 = rig.at("arm2");
    const eng::vec3 p1 = arm->transform().localPosition();
    // A copy of a valid packet with only two floats changed; the other numbers repeat the poses
    // the parts already have. A piece is 28 bytes long and the first starts at byte 4.
    eng::Bytes b = good;
    const float nan = std::numeric_limits<float>::quiet_NaN(), moved = 1.5f;
    std::memcpy(&b[4], &nan, 4);        // piece 1 (arm): x is NaN
    std::memcpy(&b[4 + 28], &moved, 4);  // piece 2 (arm2): x = 1.5
    m->_receivenetworkpacket(b);
    EXPECT_EQ(arm->transform().localPosition(), p1);
    // This shows that the reader steps over the whole damaged piece: had it stopped at the NaN or
    // skipped too few bytes, arm2 would not receive 1.5.
    EXPECT_FLOAT_EQ(arm2->transform().localPosition().x, 1.5f);
}

// A placed device may list only its root in gs, so its other parts link on their own, in the order they
// were created; the copy a pupil rebuilds from scene bytes lists its whole tree. Each pose still reaches
// the part that wrote it.
TEST(PosePiece, EachPieceReachesThePartThatWroteIt) {
    auto doc = nlohmann::ordered_json::parse(scene("arm.json"));
    auto& kids = doc["objects"][1]["children"];
    std::reverse(kids.begin(), kids.end());
    const char* order[] = {"arm", "arm2", "pince", "tapisbody", "trail", "c1"};
    // The children are created in reverse and then sorted, so creation order and hierarchy order
    // differ. The false at the end chooses the placed device described above, while the copy below
    // uses the default.
    Rig placed(doc.dump(), "robot", [&](eng::World& w) {
        eng::Object* r = w.find("robot");
        for (int i = 0; i < 6; ++i) r->findChild(order[i])->setSiblingIndex(i);
    }, false);
    Rig copy(scene("arm.json"));
    // Each of the first three parts gets an offset of its own: arm 0.1, 0.3, 0, then arm2 0.2,
    // 0.3, -0.2, then pince 0.3, 0.3, -0.4. Two swapped pieces would therefore show; equal offsets
    // could hide it.
    for (int i = 0; i < 3; ++i) {
        eng::Object* o = placed.at(order[i]);
        o->transform().setPosition(o->transform().position() + eng::vec3(0.1f * float(i + 1), 0.3f, -0.2f * float(i)));
    }
    copy.root->get<msystem>()->_receivenetworkpacket(placed.root->get<msystem>()->_getnetworkpacket());
    for (const char* name : order) {
        const eng::vec3 d = placed.at(name)->transform().position() - copy.at(name)->transform().position();
        EXPECT_LT(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 1e-5f) << name;
    }
}

// A run of the arm at -44.9 degrees: the panel row mirrors it in auto mode (not editable), and in manual
// mode the slider drives the hinge.
void runhingerow(Rig& rig, subbasicrotation& part) {
    auto* s = rig.root->get<substub>();
    // Switched on before the run so that the rows follow the device from the first frame.
    rig.root->get<msystem>()->monitoredios = true;
    rig.run(20, "import time\nimport monrobotn2\nmonrobotn2.brasgauche.setangle(-44.9)\nwhile True:\n    time.sleep(1)\n");
    EXPECT_TRUE(s->whenrun->activeSelf());
    // The text drops the decimals towards zero, where rounding would give -45; the slider keeps
    // the full -44.9.
    EXPECT_EQ(dynamic_cast<eng::ui::Text*>(part.txt.get())->text(), "-44");
    auto* slider = dynamic_cast<eng::ui::Slider*>(part.sl.get());
    // In a helper function a failed ASSERT leaves only the helper, and the calling test goes on
    // with its own checks.
    ASSERT_TRUE(slider && s->autoimage && s->manualimage);
    EXPECT_FLOAT_EQ(slider->value(), -44.9f);
    EXPECT_FALSE(slider->interactable());
    EXPECT_FALSE(s->manual);
    EXPECT_TRUE(s->autoimage->activeSelf());
    s->setmanual();
    EXPECT_TRUE(s->manualimage->activeSelf());
    EXPECT_TRUE(slider->interactable());
    // The program still holds -44.9, so a spring target of 12 one frame later proves that in
    // manual mode the slider wins over the program.
    slider->setValue(12);
    rig.frames(1);
    EXPECT_FLOAT_EQ(part.object().get<eng::HingeJoint>()->spring().targetPosition, 12);
    s->setauto();
    rig.stop();
}

// Panel rows on J's widgets: text and slider of a hinge, the modes, and the rows' places.
TEST(Panel, HingeRowsModesAndPlaces) {
    Rig rig(scene("arm.json"), "robot", [](eng::World& w) {
        eng::Object* arm = w.find("arm");
        auto* tmpl = w.create("ios", arm);
        tmpl->add<eng::ui::RectTransform>()->setSizeDelta(glm::vec2(200, 60));
        auto* running = w.create("running", tmpl);
        auto* txt = w.create("value", running);
        txt->add<eng::ui::RectTransform>()->setAnchoredPosition(glm::vec2(0, 10));
        txt->add<eng::ui::Text>();
        auto* name = w.create("(itemname)", running);
        name->add<eng::ui::RectTransform>();
        name->add<eng::ui::Text>();
        auto* sl = w.create("slider", running);
        sl->add<eng::ui::RectTransform>();
        // The range has to include both -44.9 and 12, the values runhingerow() expects to see on
        // the slider.
        sl->add<eng::ui::Slider>()->setMinValue(-180);
        sl->get<eng::ui::Slider>()->setMaxValue(180);
        // Through ios the part finds its row template. The root uses the same field for the whole
        // panel, set at the end of this callback.
        arm->get<msubsystem>()->ios = tmpl;
        // The root's panel: whenrun with the two mode images, anytime.
        eng::Object* root = w.find("robot");
        auto* panel = w.create("codepanel", root);
        auto* whenrun = w.create("whenrun", panel);
        w.create("manualimage", whenrun);
        w.create("autoimage", whenrun);
        w.create("anytime", panel);
        root->get<msubsystem>()->ios = panel;
    });
    auto* s = rig.root->get<substub>();
    ASSERT_TRUE(s->whenrun);
    EXPECT_EQ(rig.root->get<msystem>()->ios.get(), rig.w.find("codepanel"));
    // Looked up among the direct children of whenrun: the template's widgets themselves are moved
    // there, without the "running" object that held them.
    eng::Object* value = s->whenrun->findChild("value");
    ASSERT_TRUE(value);  // moved under whenrun
    // Its place in the template, then up by ypos; neither the arm's 3D pose nor its stretch comes along.
    EXPECT_NEAR(value->get<eng::ui::RectTransform>()->anchoredPosition().y, 210, 1);
    EXPECT_EQ(value->transform().localScale(), eng::vec3(1));
    EXPECT_EQ(value->transform().localRotation(), eng::quat(1, 0, 0, 0));
    EXPECT_EQ(s->whenrun->findChild("(itemname)")->get<eng::ui::Text>()->text(), "Bras Gauche");
    auto* part = rig.part<subbasicrotation>("arm");
    ASSERT_TRUE(part->sl && part->txt);

    runhingerow(rig, *part);
    // The rows are visible only during a run; stop() hides them again.
    EXPECT_FALSE(s->whenrun->activeSelf());
}

// The library items carry the templates themselves: rows of the hinges and the slider collected under
// the root's panel, kept out of the 3D world, and written once into the object stream.
TEST(Panel, LibraryItemsGiveAWorkingPanel) {
    Rig rig(scene("arm.json"));
    auto* s = rig.root->get<substub>();
    eng::Object* panel = rig.root->findChild("panel");
    ASSERT_TRUE(panel && s->whenrun && s->anytime);
    EXPECT_EQ(rig.root->get<msystem>()->ios.get(), panel);
    EXPECT_EQ(s->whenrun.get(), panel->child(0));
    EXPECT_EQ(s->manualimage.get(), panel->child(0)->findChild("manualimage"));
    EXPECT_EQ(s->autoimage.get(), panel->child(0)->findChild("autoimage"));
    // The panel is made of UI widgets inside a 3D device, so it has to stay inactive there; the
    // same goes for the templates left in the parts, checked below.
    EXPECT_FALSE(panel->activeInHierarchy());
    std::vector<std::string> names;
    for (eng::Object* row : s->whenrun->children())
        if (row->name() == "(itemname)") names.push_back(row->get<eng::ui::Text>()->text());
    // Sorted because the test is about which rows exist, not about their order.
    std::sort(names.begin(), names.end());
    // arm2 has no name, so no block and no row.
    EXPECT_EQ(names, (std::vector<std::string>{"Bras Gauche", "Pince"}));
    for (const char* part : {"arm", "arm2", "pince"}) {
        eng::Object* t = rig.at(part)->findChild("ios");
        ASSERT_TRUE(t) << part;
        EXPECT_FALSE(t->activeInHierarchy()) << part;
    }
    auto* part = rig.part<subbasicrotation>("arm");
    ASSERT_TRUE(part->sl && part->txt);
    EXPECT_EQ(part->txt->object().parent(), s->whenrun.get());
    EXPECT_EQ(part->sl->object().parent(), s->whenrun.get());

    runhingerow(rig, *part);
    EXPECT_FALSE(s->whenrun->activeSelf());

    // Stored and read back: each template once, from the item.
    std::vector<std::string> log;
    // The stream goes out and comes back in the same world. The items bring their templates along
    // when they are built again, so a template written into the bytes as well would turn up twice.
    auto back = lands::bytestoobjects(rig.w, lands::objectstobytes({rig.root}), false, &log);
    ASSERT_EQ(back.size(), 1u);
    // A child already marked for destruction may still be in the list, so it is left out of the
    // count.
    auto count = [](eng::Object& o, const char* name) {
        int n = 0;
        for (eng::Object* c : o.children()) n += c->name() == name && !c->destroying();
        return n;
    };
    EXPECT_EQ(count(*back[0], "panel"), 1);
    eng::Object* arm = eng::prefab::resolvePath(*back[0], back[0], "arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(count(*arm, "ios"), 1);
    EXPECT_EQ(arm->findChild("ios")->childCount(), 2);
}

TEST(Message, AMissingLinkOpensAMessageBox) {
    Rig rig(R"({"objects": [{"name": "robot", "part": "body.root",
        "components": [{"type": "eng.RigidBody", "isKinematic": true}],
        "children": [{"name": "f", "part": "link.fixed",
                      "components": [{"type": "subbasicdoublefix2", "otherobjectname": "Nulle part"}]}]}]})");
    // "Nulle part" names no object in the scene. Two frames are run and exactly one box is
    // expected, so the message must not open again in every frame.
    rig.run(2);
    ASSERT_EQ(eng::widgets::MessageBox::openCount(rig.w), 1);
    rig.stop();
}

}  // namespace

namespace {

// A device with a block-interface part takes its categories and blocks from the part's program alone.
struct InterfaceCase {
    std::string program;
    std::string cats, blks;
};

std::pair<std::string, std::string> interfacecatalogue(const std::string& program, std::string* error = nullptr) {
    Rig rig(R"({"objects": [{"name": "robot", "part": "body.root",
        "components": [{"type": "midevice", "devicename": "Mon Robot"}, {"type": "eng.RigidBody", "isKinematic": true}],
        "children": [{"name": "arm", "part": "joint.hinge", "components": [{"type": "eng.HingeJoint", "useSpring": true}]},
                     {"name": "iface", "components": [{"type": "msubsystem"}, {"type": "scratchinterface"}]}]}]})",
            "robot", [&](eng::World& w) {
                eng::Object* iface = w.find("iface");
                auto* py = iface->add<ipython>();
                // A small budget, so that a program that never ends is cut off quickly instead of
                // hanging the test.
                py->stepBudget = 20000;
                // This field holds the text of the interface program, despite its name.
                iface->get<scratchinterface>()->scratchblockname = program;
            });
    std::string c, b;
    // Both strings are filled through references: the categories in c and the blocks in b. The
    // error text is copied out next because the rig, and the interpreter with it, is gone after
    // the return.
    rig.root->get<msystem>()->getscratchblockandcats.invoke(c, b);
    if (error) *error = rig.w.find("iface")->get<ipython>()->lasterror;
    return {c, b};
}

TEST(Interface, TheInterfaceProgramAloneGivesTheCatalogue) {
    // addcat() and addregularblk() return handles that tie the later calls together. The text and
    // the value are joined in call order into one label, "Avancer de {V:10}".
    auto [c, b] = interfacecatalogue(
        "c = adb.addcat(\"Mes blocs\", \"ff0000\")\n"
        "k = adb.addregularblk(c, \"f06080\", \"ffffff\")\n"
        "adb.addstring(k, \"Avancer de \")\nadb.addvalue(k, 10)\n");
    // Ids are counted by the interface, 2000 for the category and 20000001 for its block, and
    // colours come out in upper case after a # sign.
    EXPECT_EQ(c, "Mes blocs#2000#FF0000");
    EXPECT_EQ(b, "regular#2000#20000001#Avancer de {V:10}#F06080#FFFFFF");
    // An empty program: nothing at all, not even the other parts' blocks.
    auto [c2, b2] = interfacecatalogue("");
    EXPECT_EQ(c2, "");
    EXPECT_EQ(b2, "");
}

TEST(Interface, AnEndlessProgramEndsOnItsBudgetAndTheCatalogueGoesOn) {
    std::string error;
    // The category is added before the loop starts. Running out of steps ends the program with an
    // error but keeps what it had already declared. The short colour "ff" is passed on without
    // padding.
    auto [c, b] = interfacecatalogue("c = adb.addcat(\"A\", \"ff\")\nwhile True:\n    pass\n", &error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(c, "A#2000#FF");
}

TEST(Trail, StartsInTheTenthFrameAfterInitialiseInItsColour) {
    Rig rig(scene("arm.json"));
    auto* trail = rig.at("trail")->get<eng::TrailRenderer>();
    auto* g = rig.at("trail")->get<ghost>();
    EXPECT_EQ(g->shapecolor, (eng::Color32{255, 255, 51, 255}));  // the item's colour
    EXPECT_FLOAT_EQ(trail->startColor.g, 1.0f);
    EXPECT_FLOAT_EQ(trail->time, 2.0f);
    rig.root->get<msystem>()->reset();  // inittrail: off, on again in the tenth frame
    EXPECT_FALSE(trail->emitting());
    // Nine frames and then one more pin the start to the tenth frame exactly: starting a frame
    // early fails the first check, a frame late the second.
    rig.frames(9);
    EXPECT_FALSE(trail->emitting());
    rig.frames(1);
    EXPECT_TRUE(trail->emitting());
    // A translucent colour: the trail's ends and the body's material take it, the body blending.
    g->shapecolor = {255, 0, 0, 128};
    // colour() carries the new shapecolor over to the trail and the body. The alpha is scaled from
    // bytes, so 128 becomes 128 / 255, about 0.5.
    g->colour();
    EXPECT_FLOAT_EQ(trail->endColor.a, 128 / 255.0f);
    auto body = rig.at("trail")->get<eng::MeshRenderer>()->material();
    EXPECT_FLOAT_EQ(body->color().g, 0.0f);
    EXPECT_FLOAT_EQ(body->color().a, 128 / 255.0f);
    EXPECT_EQ(body->getInt("_Mode"), 3);
}

}  // namespace

// An item file is normally looked at again on each instantiate, so an edit shows at once. While an
// itemscope lives, the first look at the file counts for the rest of it, so one stream builds all
// its copies from the same text.
TEST(PartLibrary, AChangedItemFileIsReadAgainExceptWithinOneStreamsScope) {
    partlibrary::registertypes();
    const std::string dir = ::testing::TempDir() + "/vantor-items-data";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/parts'").c_str()), 0);
    const std::string keep = eng::files::shippedDataPath();
    // The library is pointed at a temporary folder. The path is global and is put back at the end,
    // since other tests need the real items.
    eng::files::setShippedDataPath(dir);
    auto write = [&](const std::string& name) {
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before made() reads it. Each name differs in length from the one before, so the
        // file's size changes even if two writes share a time stamp.
        std::ofstream(dir + "/parts/probe.item.json") << "{ \"name\": \"" << name << "\" }";
    };
    eng::World w;
    auto made = [&] {
        std::string err;
        eng::Object* o = partlibrary::instantiate(w, "probe.item", nullptr, err);
        // A failure comes back as text, so the comparison prints the reason instead of following a
        // null pointer.
        return o ? o->name() : "error: " + err;
    };
    write("first");
    EXPECT_EQ(made(), "first");
    write("second one");
    EXPECT_EQ(made(), "second one");
    {
        partlibrary::itemscope scope;
        // This first look inside the scope is the one that gets remembered; the write after it
        // must stay unseen until the scope ends.
        EXPECT_EQ(made(), "second one");
        write("third, in the scope");
        EXPECT_EQ(made(), "second one");  // looked at once while the scope lives
    }
    EXPECT_EQ(made(), "third, in the scope");
    write("fourth");
    {
        partlibrary::itemscope next;
        EXPECT_EQ(made(), "fourth");  // the next stream looks again
    }
    eng::files::setShippedDataPath(keep);
}
