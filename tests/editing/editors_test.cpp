// Opening and closing the Python editor on the real panels: the program goes into the editor and back,
// the console and the completion words follow the device, the preview keeps accents.
#include "core/vantormainpanels.h"
#include "engine/kit/editkit.h"
#include "engine/ui/builders.h"
#include "engine/widgets/codeeditor.h"
#include "fixture.h"
#include "blocks/iseditor.h"
#include "python/completion.h"

namespace {

struct Editors : Editing {
    eng::Object* robot = nullptr;
    eng::widgets::CodeEditor* code = nullptr;
    void SetUp() override {
        Editing::SetUp();
        auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
        buildeditpanels(&canvas.object(), *vm);
        code = vm->pythoncodeeditor->get<eng::widgets::CodeEditor>();
        robot = place();
        vantormain::selectedObjects = {robot->ref()};
    }
};

TEST_F(Editors, PythonEditorTakesTheProgramAndGivesItBack) {
    auto* py = robot->get<ipython>();
    py->prog = "print(\"é\")";
    py->externgetpwords.add([](std::vector<std::string>& v) { v.insert(v.end(), {"robot.forward()", "Go"}); });
    vm->python();
    EXPECT_EQ(vm->pleaseopenpython, 10);
    const auto undos = vm->undos.size();
    vm->openpython();
    EXPECT_TRUE(vantormain::inpythonedit);
    EXPECT_TRUE(vm->pythoncanvas->activeSelf());
    EXPECT_EQ(code->text(), "print(\"é\")");
    EXPECT_EQ(py->sconsole, &vm->pconsole);
    EXPECT_EQ(py->pythonprog.get(), code);
    ASSERT_EQ(completion::words.size(), 42u);
    EXPECT_EQ(completion::words.back().first, "robot.forward()");
    EXPECT_FALSE(kit->hotkeysEnabled);
    EXPECT_EQ(vm->undos.size(), undos + 1) << "opening in edit mode is a change";
    // The preview is the text in UTF-8.
    auto preview = vm->getpreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(std::string(preview->begin(), preview->end()), "print(\"é\")");
    code->setText("x = 1");
    vm->exitpython();
    EXPECT_FALSE(vantormain::inpythonedit);
    EXPECT_FALSE(vm->pythoncanvas->activeSelf());
    EXPECT_EQ(py->prog, "x = 1");
    EXPECT_EQ(py->sconsole, nullptr);
    EXPECT_FALSE(py->pythonprog.get());
    EXPECT_TRUE(kit->hotkeysEnabled);
    EXPECT_FALSE(vm->getpreview()) << "no editor, no block view: no preview";
}

TEST_F(Editors, AnEmptyProgramStartsFromTheDevicesStartProgramAndTwoDevicesOpenNothing) {
    auto* py = robot->get<ipython>();
    py->externgetstartprog.add([](std::string& s) { s = "# start\n"; });
    vm->openpython();
    EXPECT_EQ(code->text(), "# start\n");
    EXPECT_EQ(completion::words.size(), 41u);
    vm->exitpython();
    auto* other = place({2, 0, 0});
    vantormain::selectedObjects = {robot->ref(), other->ref()};
    vm->openpython();
    EXPECT_FALSE(vantormain::inpythonedit);
}

}  // namespace

namespace {

TEST_F(Editors, AnErrorLineGoesToTheConsoleAndTheHighlight) {
    auto* py = robot->get<ipython>();
    py->prog = "a = 1\nb = 2\nc = = 3\n";
    vm->openpython();
    ASSERT_TRUE(vantormain::inpythonedit);
    world.setAutoSimulation(true);
    py->run();
    for (int i = 0; i < 30; ++i) world.frame(0.02);
    // The console shows the error and its line; the editor highlights that line (from 0).
    const auto at = vm->pconsole.find("{ERR, line");
    ASSERT_NE(at, std::string::npos) << vm->pconsole;
    const int line = std::atoi(vm->pconsole.c_str() + at + 10);
    EXPECT_GE(line, 1);
    EXPECT_EQ(code->highlightedLine(), line - 1);
    world.setAutoSimulation(false);
    vm->exitpython();
    EXPECT_EQ(iseditor::sconsole, nullptr);
}

}  // namespace
