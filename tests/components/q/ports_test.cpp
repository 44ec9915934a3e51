/*
 * Tries the ioport parts of the ports.json robot from three sides: the text of the blocks they
 * offer, the functions Python programs call on them, and the panel widgets tied to them. The tests
 * build their own Rig, act through a program or a widget, then read mode and stat from the part
 * itself. The mode decides which inputs reach stat, so it has to be set before a value is written.
 */
#include "components/ioport.h"
#include "engine/ui/selectable.h"
#include "tests/components/q/rig.h"

using qtest::Rig;
using qtest::scene;

namespace {

// Appended to a program to keep it running while the checks read the ports; rig.stop() ends it.
const char* loop = "import time\nwhile True:\n    time.sleep(1)\n";

TEST(Port, OfferedBlocksAndIdsFollowTheFlags) {
    Rig rig(scene("ports.json"));
    EXPECT_EQ(rig.blocks(),
              "regular#2#e000000#Met le port A à {V[0;1]:1}#f06080#f0bf00\r\n"
              "regular#2#e000001#Défini le port A comme {V[Entrée;Sortie]:Sortie}#f06080#f0bf00\r\n"
              "bvalue#2#e000002#Etat du port pour A#706025#e6bf4c\r\n"
              "regular#2#e000003#Met le port B à {V[0;1]:1}#f06080#f0bf00\r\n"
              "regular#2#e000004#Défini le port C comme {V[Entrée;Sortie]:Sortie}#f06080#f0bf00\r\n"
              "regular#2#e000005#Met le port C à la valeur {V}#f06080#f0bf00\r\n"
              "value#2#e000006#Valeur du port pour C#706025#e6bf4c\r\n"
              "bvalue#2#e000007#Etat du port#706025#e6bf4c");
    auto* a = rig.part<ioport>("pbi");
    // Ids run on from one port to the next without gaps: A's get is the third block, hence
    // e000002. A function that is not offered gives -1.
    EXPECT_EQ(a->blockid(ioport::fget), 0xe000002);
    EXPECT_EQ(a->blockid(ioport::fsetval), -1);
}

TEST(Port, ProgramFunctionsByMode) {
    Rig rig(scene("ports.json"));
    auto* a = rig.part<ioport>("pbi");
    auto* b = rig.part<ioport>("pout");
    auto* c = rig.part<ioport>("pnum");
    auto* py = rig.root->get<ipython>();
    // Output only: the run starts in output mode, so its outputs act.
    rig.run(5, std::string("import robot\nrobot.b.set(5)\nrobot.a.set(1)\nrobot.c.setval(300)\n") + loop);
    EXPECT_TRUE(py->lasterror.empty()) << py->lasterror;
    EXPECT_EQ(b->mode, 1);
    EXPECT_EQ(b->stat, 1);
    EXPECT_EQ(a->mode, 0);
    EXPECT_EQ(a->stat, 0);  // input mode: set does nothing
    EXPECT_EQ(c->stat, 0);
    rig.stop();

    rig.run(5, std::string("import robot\nrobot.a.setmode(2)\nrobot.a.set(True)\nrobot.c.setmode(1)\n"
                           "robot.c.setval(300)\nrobot.c.setval('x')\nrobot.b.set('maybe')\n"
                           "robot.b.set(' FALSE ')\n") + loop);
    EXPECT_TRUE(py->lasterror.empty()) << py->lasterror;
    EXPECT_EQ(a->mode, 2);
    EXPECT_EQ(a->stat, 0);  // mode 2 is inert
    // setval('x') raises no error and leaves the 300 written just before it.
    EXPECT_EQ(c->stat, 300);
    EXPECT_EQ(b->stat, 0);
    rig.stop();

    struct {
        const char* program;
        const char* error;
    } errors[] = {{"robot.a.get(1)\n", "robot_a_get expect no argument"},
                  {"robot.a.set()\n", "robot_a_set expect 1 argument"},
                  {"robot.b.get()\n", ""}};  // not offered: no function of that name
    for (auto& e : errors) {
        // Emptied so that the message of the previous row cannot satisfy this one.
        py->lasterror.clear();
        rig.run(3, std::string("import robot\n") + e.program);
        if (*e.error) EXPECT_NE(py->lasterror.find(e.error), std::string::npos) << py->lasterror;
        else EXPECT_FALSE(py->lasterror.empty());
        rig.stop();
    }
}

TEST(Port, PanelWidgetsExchange) {
    Rig rig(scene("ports.json"));
    auto* c = rig.part<ioport>("pnum");
    auto* bar = rig.w.create("bar")->add<eng::ui::Scrollbar>();
    auto* sl = rig.w.create("slider")->add<eng::ui::Slider>();
    c->_ao_ = bar;
    c->_ai_ = sl;
    auto* s = rig.root->get<substub>();
    c->mode = 1;
    // Lies beyond the bar's range, so the push below has to cap it at 1.
    c->stat = 300;
    s->sexterntouis.invoke();
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);  // full
    EXPECT_TRUE(bar->object().activeSelf());
    EXPECT_FALSE(sl->object().activeSelf());
    bar->setValueWithoutNotify(0.5f);
    s->sexternfromuis.invoke();
    // Fits half of 255, 127.5, with the fraction cut off.
    EXPECT_EQ(c->stat, 127);
    c->mode = 0;
    // The maximum is raised first so that 42.7 lies within the slider's range.
    sl->setMaxValue(100);
    sl->setValueWithoutNotify(42.7f);
    s->sexternfromuis.invoke();
    EXPECT_EQ(c->stat, 42);
    // The mode changed above, but the widgets swap only at this push.
    s->sexterntouis.invoke();
    EXPECT_FALSE(bar->object().activeSelf());
    EXPECT_TRUE(sl->object().activeSelf());
}

}  // namespace
