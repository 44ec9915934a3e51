// Typed characters of a frame reach the Python program waiting in input(): echoed with the input cursor,
// edited by backspace, submitted by Enter, taken by one waiting program only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "core/msystem.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "python/ipython.h"

namespace {

struct ConsoleInput : ::testing::Test {
    eng::World world;
    std::string editor;  // the editor console's text
    ConsoleInput() {
        world.makeCurrent();
        iseditor::sconsole = &editor;
        iseditor::inmsg = 0;
        iseditor::onMessageBox = [](const std::string&, const std::string&) { iseditor::closeMessageBox(); };
    }
    ~ConsoleInput() override {
        iseditor::sconsole = nullptr;
        iseditor::onMessageBox = nullptr;
        interpretor::inputstring.reset();
        interpretor::ebi = false;
        interpretor::inputowner = nullptr;
    }
    eng::Input& input() { return world.service<eng::Input>(); }
    // A device with a floating console running prog.
    ipython* device(const char* name, const std::string& prog) {
        eng::Object* o = world.create(name);
        auto* m = o->add<msystem>();
        m->console = std::string();
        auto* r = o->add<ipython>();
        r->prog = prog;
        r->run();
        return r;
    }
    static std::string& console(ipython* r) { return *r->object().get<msystem>()->console; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(0.02);
    }
    void type(const std::string& text) {
        input().injectText(text);
        frames(1);
    }
    // Frames until r waits in input(); false when it never does.
    bool untilWaiting(ipython* r) {
        for (int i = 0; i < 50 && !r->waitingForInput(); ++i) frames(1);
        return r->waitingForInput();
    }
};

TEST_F(ConsoleInput, TypedLineWithBackspaceAndEnterReachesTheProgram) {
    ipython* r = device("dev", "x = input()\nprint(x)\n");
    ASSERT_TRUE(untilWaiting(r));
    EXPECT_EQ(console(r), "_\n");
    type("1");
    EXPECT_EQ(console(r), "1_\n");
    type("5\b2");  // backspace edits the echo within one frame
    EXPECT_EQ(console(r), "12_\n");
    EXPECT_EQ(editor, "12_");
    type("3\b");  // and across frames
    EXPECT_EQ(console(r), "12_\n");
    EXPECT_TRUE(r->waitingForInput());
    type("\n");
    EXPECT_EQ(console(r).substr(0, 3), "12\n");  // the echo loses its cursor
    frames(3);
    EXPECT_FALSE(r->waitingForInput());
    EXPECT_FALSE(interpretor::inputstring.has_value());  // nothing awaits input any more
    EXPECT_EQ(editor, "12\n12\n");
    EXPECT_EQ(console(r).substr(console(r).size() - 3), "12\n") << console(r);  // and the print follows
    EXPECT_TRUE(r->lasterror.empty()) << r->lasterror;
}

TEST_F(ConsoleInput, TheNumberTypedIsANumber) {
    ipython* r = device("dev", "x = input()\nprint(x + 1)\n");
    ASSERT_TRUE(untilWaiting(r));
    type("41\n");
    frames(3);
    EXPECT_EQ(editor, "41\n42\n");
}

TEST_F(ConsoleInput, TwoWaitingDevicesTakeTurnsAndNeverShareKeys) {
    ipython* a = device("A", "x = input()\nprint('a' + x)\n");
    ipython* b = device("B", "y = input()\nprint('b' + y)\n");
    ASSERT_TRUE(untilWaiting(a));
    ASSERT_TRUE(untilWaiting(b));
    type("xy");
    EXPECT_EQ(console(a), "xy_\n");
    EXPECT_EQ(console(b), "_\n");  // the second waits its turn; its echo is untouched
    type("\nzz");                   // the characters after Enter are not handed on
    frames(2);
    EXPECT_FALSE(a->waitingForInput());
    EXPECT_TRUE(b->waitingForInput());
    EXPECT_EQ(interpretor::inputstring, std::string());  // b owns a fresh, empty input
    type("uv\n");
    frames(3);
    EXPECT_FALSE(b->waitingForInput());
    EXPECT_NE(console(a).find("axy"), std::string::npos) << console(a);
    EXPECT_NE(console(b).find("uv\n"), std::string::npos) << console(b);
    EXPECT_NE(console(b).find("buv"), std::string::npos) << console(b);
    EXPECT_EQ(console(a).find("uv"), std::string::npos) << console(a);
    EXPECT_EQ(console(b).find("xy"), std::string::npos) << console(b);
}

TEST_F(ConsoleInput, StoppingOrDestroyingTheOwnerFreesTheInput) {
    ipython* a = device("A", "x = input()\n");
    ipython* b = device("B", "y = input()\nprint('b' + y)\n");
    ASSERT_TRUE(untilWaiting(a));
    ASSERT_TRUE(untilWaiting(b));
    type("q");
    a->stop();
    EXPECT_FALSE(interpretor::inputstring.has_value());
    frames(1);  // b claims the input
    type("7\n");
    frames(3);
    EXPECT_NE(editor.find("b7"), std::string::npos) << editor;

    ipython* c = device("C", "z = input()\n");
    ASSERT_TRUE(untilWaiting(c));
    ASSERT_TRUE(interpretor::inputstring.has_value());
    world.destroy(&c->object());
    frames(1);
    EXPECT_FALSE(interpretor::inputstring.has_value());
}

TEST_F(ConsoleInput, ABlockVmThatTakesTheKeysEchoesOnTheWaitingDevice) {
    // The block VM's frame pass runs first here (created first) and takes the frame's keys.
    eng::Object* v = world.create("V");
    v->add<msystem>()->console = std::string();
    v->add<interpretor>();
    ipython* p = device("P", "x = input()\nprint('p' + x)\n");
    ASSERT_TRUE(untilWaiting(p));
    type("9\b8");
    EXPECT_EQ(console(p), "8_\n");
    EXPECT_EQ(*v->get<msystem>()->console, "");
    type("\n");
    frames(3);
    EXPECT_NE(editor.find("p8"), std::string::npos) << editor;
}

TEST_F(ConsoleInput, AStepModeInputDoesNotTakeTheWaitingProgramsKeys) {
    ipython* a = device("A", "x = input()\nprint('a' + x)\n");
    ASSERT_TRUE(untilWaiting(a));
    type("ab");
    // A block-interface call runs its program within one physics step: its input() takes the empty text.
    auto* b = world.create("B")->add<ipython>();
    ASSERT_TRUE(b->pythonexec("y = input()\nprint('s' + y + 's')\n"));
    b->pythonstep();
    EXPECT_NE(editor.find("ss"), std::string::npos) << editor;
    EXPECT_EQ(interpretor::inputstring, std::string("ab"));
    type("\n");
    frames(3);
    EXPECT_NE(editor.find("aab"), std::string::npos) << editor;
    EXPECT_FALSE(interpretor::inputstring.has_value());
}

// A runner reaches its device through the device class: its prints open and fill the floating console, the
// program monitor sees the run start and end, an error's box carries the device's name, and the keys held
// in the world answer keyboard.is_pressed.
TEST_F(ConsoleInput, ARunnerShowsItsRunOnItsDeviceAndReadsTheKeys) {
    eng::Object* o = world.create("rover");
    eng::Object* panel = world.create("miniconsolepanel", o);
    world.create("console", panel);
    auto* m = o->add<msystem>();
    m->displayname = "Rover#1";
    m->miniconsole = panel->ref();
    m->console = std::string();
    std::vector<bool> marks;
    m->externprogmodechanged.add([&](bool running) { marks.push_back(running); });
    std::string title, shown;
    iseditor::onMessageBox = [&](const std::string& t, const std::string& text) {
        title = t;
        shown = text;
        iseditor::closeMessageBox();
    };
    input().injectKeyDown(eng::key::LeftArrow);
    auto* r = o->add<ipython>();
    r->prog = "import keyboard\nprint(keyboard.is_pressed('LEFT'))\nprint(keyboard.is_pressed('A'))\nprint(nothere)\n";
    r->run();
    frames(5);
    EXPECT_TRUE(m->miniconsolevisible);
    EXPECT_EQ(*m->console, "True\nFalse\n");
    EXPECT_EQ(editor, "True\nFalse\n");
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
    EXPECT_EQ(title, "Rover#1");
    EXPECT_NE(shown.find("nothere"), std::string::npos) << shown;
    EXPECT_NE(shown.find("{ERR, line4}"), std::string::npos) << shown;
}

}  // namespace
