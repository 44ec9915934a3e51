// Opening and closing the Python editor on the real panels: the program goes into the editor and back,
// the console and the completion words follow the device, the preview keeps accents. The block editor on
// the scene's editor frame.
#include "blocks/display.h"
#include "core/msubsystem.h"
#include "mainscene/vantormainpanels.h"
#include "engine/kit/editkit.h"
#include "engine/render/camera.h"
#include "engine/render/rendersystem.h"
#include "engine/input/input.h"
#include "engine/ui/selectable.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/radialslider.h"
#include "sensors/scenesensors.h"
#include "fixture.h"
#include "blocks/iseditor.h"
#include "localisation/language.h"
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
        world.service<eng::RenderSystem>().setScreenSize(1024, 640);
        robot = place();
        vantormain::selectedObjects = {robot->ref()};
    }
    // The pointer pressed and released on the middle of o, as a user clicks it.
    void press(eng::Object& o) {
        auto& in = world.service<eng::Input>();
        const glm::vec4 r = eng::ui::rectOf(o).screenRect();
        in.injectMouseMove({r.x + r.z / 2, r.y + r.w / 2});
        in.injectMouseButton(0, true);
        frames(1);
        in.injectMouseButton(0, false);
        frames(1);
    }
    // The Python editor's button of that name.
    eng::Object* button(const std::string& name) {
        eng::Object* b = nullptr;
        vm->pythoncanvas->walk([&](eng::Object& o) {
            if (!b && o.name() == name && o.get<eng::ui::Button>()) b = &o;
            return !b;
        });
        return b;
    }
    // The object panel's edit button pressed, as a user opens the selected device's program, and the
    // frames until the editor opens (it opens once the pointer is up); false when no editor opened.
    bool openeditor() {
        // The fixture's selection taken up by the scene's next frame, as one made by placing an object.
        vm->pleasereselect = true;
        frames(1);
        // The program section's tab, pressed when another one is shown.
        for (std::size_t t = 0; t < vm->objecttabs.size(); ++t) {
            eng::Object* tab = vm->objecttabs[t].get();
            bool holds = false;
            for (eng::Object* o = vm->progpanel.get(); o && !holds; o = o->parent()) holds = o == tab;
            if (holds && !tab->activeSelf() && vm->objecttabsbuttons[t].get()) press(*vm->objecttabsbuttons[t].get());
        }
        // A device without a program yet: Python chosen in the program's kind first.
        eng::Object* dd = vm->progdropdownobj.get();
        eng::Object* e = vm->progeditbutton.get();
        if (e && !e->activeSelf() && dd && dd->activeInHierarchy()) {
            press(*dd);
            eng::Object* item = nullptr;
            for (eng::Object* r : world.roots())
                r->walk([&](eng::Object& o) {
                    if (!item && o.name().rfind("Item 2:", 0) == 0) item = &o;
                    return !item;
                });
            if (!item) return false;
            press(*item);
        }
        if (!e || !e->activeInHierarchy()) return false;
        press(*e);
        for (int i = 0; i < 30 && !vantormain::inpythonedit; ++i) frames(1);
        return vantormain::inpythonedit;
    }
    // A click on that button, once a frame has laid it out (a user clicks what was drawn).
    void click(const std::string& name) {
        frames(1);
        eng::Object* b = button(name);
        ASSERT_TRUE(b) << name;
        press(*b);
    }
};

TEST_F(Editors, PythonEditorTakesTheProgramAndGivesItBack) {
    auto* py = robot->get<ipython>();
    py->prog = "print(\"é\")";
    py->externgetpwords.add([](std::vector<std::string>& v) { v.insert(v.end(), {"robot.forward()", "Go"}); });
    const auto undos = vm->undos.size();
    EXPECT_TRUE(openeditor());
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
    click("close");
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
    ASSERT_TRUE(openeditor());
    EXPECT_EQ(code->text(), "# start\n");
    EXPECT_EQ(completion::words.size(), 41u);
    click("close");
    auto* other = place({2, 0, 0});
    vantormain::selectedObjects = {robot->ref(), other->ref()};
    EXPECT_FALSE(openeditor()) << "two devices show no edit button";
    vm->openpython();  // nor does the editor open for them when asked directly
    EXPECT_FALSE(vantormain::inpythonedit);
}

}  // namespace

namespace {

TEST_F(Editors, AnErrorLineGoesToTheConsoleAndTheHighlight) {
    auto* py = robot->get<ipython>();
    py->prog = "a = 1\nb = 2\nc = = 3\n";
    ASSERT_TRUE(openeditor());
    ASSERT_TRUE(vantormain::inpythonedit);
    world.setAutoSimulation(true);
    click("run");
    for (int i = 0; i < 30; ++i) world.frame(0.02);
    // The console shows the error and its line; the editor highlights that line (from 0).
    EXPECT_NE(vm->pconsole.find("{ERR, line3}"), std::string::npos) << vm->pconsole;
    EXPECT_EQ(code->highlightedLine(), 2);
    world.setAutoSimulation(false);
    click("close");
    EXPECT_EQ(iseditor::sconsole, nullptr);
}

// Compile and run-time errors both name the line as the user counts it, and the highlight lands on it.
TEST_F(Editors, ErrorsOnTheThirdLineNameLineThreeAndHighlightIt) {
    auto* py = robot->get<ipython>();
    const char* progs[] = {"a = 1\nb = 2\nc = = 3\n", "a = 1\nb = 2\nc = zz\n", "a = 1\nb = 2\nc = )\nd = 4\n"};
    for (const char* prog : progs) {
        py->prog = prog;
        vantormain::selectedObjects = {robot->ref()};
        ASSERT_TRUE(openeditor());
        ASSERT_TRUE(vantormain::inpythonedit) << prog << " selected " << vantormain::selectedObjects.size();
        code->requestHighlight(-1);
        vm->pconsole.clear();
        world.setAutoSimulation(true);
        click("run");
        // The console as the error leaves it (a later restart of the program empties it).
        for (int i = 0; i < 30 && vm->pconsole.find("{ERR") == std::string::npos; ++i) world.frame(0.02);
        world.setAutoSimulation(false);
        EXPECT_NE(vm->pconsole.find("{ERR, line3}"), std::string::npos) << prog << " -> " << vm->pconsole;
        EXPECT_EQ(code->highlightedLine(), 2) << prog;
        click("stop");
        click("close");
    }
}

// The editor's own status pass: run indicators follow the simulation and the device; the text is
// read-only while the selected device's program runs, and whenever the selection is not one device.
TEST_F(Editors, TheEditorShowsTheRunStateAndLocksTheTextWhileItsDeviceRuns) {
    auto* ed = dynamic_cast<iseditor*>(vm->pythoneditor.get());
    ASSERT_TRUE(ed);
    ASSERT_EQ(ed->codeeditor.get(), code);
    auto shown = [](const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeInHierarchy(); };
    auto* py = robot->get<ipython>();
    py->prog = "import time\nwhile True:\n    time.sleep(1)\n";
    ASSERT_TRUE(openeditor());
    frames(1);
    EXPECT_FALSE(shown(ed->running));
    EXPECT_TRUE(shown(ed->notrunning));
    EXPECT_FALSE(shown(ed->progrunning));
    EXPECT_FALSE(shown(ed->prognotrunning));
    EXPECT_FALSE(code->readOnly());
    EXPECT_EQ(iseditor::sconsole, &vm->pconsole) << "the instance does not take the console";

    vantormain::globalrun = true;
    frames(1);
    EXPECT_TRUE(shown(ed->running));
    EXPECT_FALSE(shown(ed->notrunning));
    EXPECT_TRUE(shown(ed->prognotrunning));
    EXPECT_FALSE(shown(ed->progrunning));
    EXPECT_FALSE(code->readOnly());

    world.setAutoSimulation(true);
    click("run");
    frames(5);
    ASSERT_EQ(vantormain::hasruningprogram(*robot), 2);
    EXPECT_TRUE(shown(ed->progrunning));
    EXPECT_FALSE(shown(ed->prognotrunning));
    EXPECT_TRUE(code->readOnly());

    auto* other = place({2, 0, 0});
    vantormain::selectedObjects = {robot->ref(), other->ref()};
    frames(1);
    EXPECT_TRUE(code->readOnly());
    EXPECT_FALSE(shown(ed->progrunning));
    EXPECT_FALSE(shown(ed->prognotrunning));

    vantormain::selectedObjects = {robot->ref()};
    click("stop");
    world.setAutoSimulation(false);
    vantormain::globalrun = false;
    frames(1);
    EXPECT_FALSE(code->readOnly());
    EXPECT_TRUE(shown(ed->notrunning));

    // An edit: the colouring runs for two more frames and the programmatic-change mark is cleared.
    iseditor::disablescriptwarning = 1;
    const auto before = completion::progchanged;
    code->setText("x = 2");
    EXPECT_EQ(completion::progchanged, before + 2);
    EXPECT_EQ(iseditor::disablescriptwarning, 0);
    click("close");
}

// A program run from the editor with the simulation stopped reads a line while the user has clicked into
// its text: the typed keys reach the program and leave its text alone; stopped, the text takes keys.
TEST_F(Editors, KeysTypedForAProgramsInputDoNotEditItsText) {
    auto& in = world.service<eng::Input>();
    auto type = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            in.injectKeyDescription(k);
            frames(1);
        }
    };
    const std::string prog = "x = input()\nprint(x + 1)\n";
    auto* py = robot->get<ipython>();
    py->prog = prog;
    ASSERT_TRUE(openeditor());
    frames(2);
    ASSERT_FALSE(vantormain::globalrun);
    ASSERT_TRUE(button("run") && button("stop"));
    click("run");
    for (int i = 0; i < 50 && !py->waitingForInput(); ++i) frames(1);
    ASSERT_TRUE(py->waitingForInput());
    press(code->object());
    type({"4", "1", "Return"});
    frames(3);
    EXPECT_EQ(vm->pconsole, "41\n42\n");
    EXPECT_EQ(code->text(), prog);
    EXPECT_TRUE(code->readOnly()) << "ended by itself, the program counts as running until stopped";

    click("stop");
    press(code->object());
    type({"ctrl+End", "#"});
    EXPECT_EQ(code->text(), prog + "#");
    click("close");
}

// The sensor knobs: shown while the scene runs for the kinds present; turning one sets every sensor of
// its kind (light as a fraction).
TEST_F(Editors, KnobsShowForTheSensorsPresentAndDriveThem) {
    auto* part = world.create("probe", robot);
    auto* temp = part->add<subsensortemperature>();
    auto* light = part->add<subsensorlightintensity>();
    vm->showextra();
    EXPECT_FALSE(vm->temperatureknob->activeSelf()) << "only while the scene runs";
    world.setAutoSimulation(true);
    vm->showextra();
    EXPECT_TRUE(vm->temperatureknob->activeSelf());
    EXPECT_FALSE(vm->wetknob->activeSelf());
    EXPECT_TRUE(vm->lightknob->activeSelf());
    auto* t = vm->temperatureknob->findChild("temperature")->get<eng::widgets::RadialSlider>();
    auto* l = vm->lightknob->findChild("_light")->get<eng::widgets::RadialSlider>();
    ASSERT_TRUE(t && l);
    EXPECT_EQ(t->value(), 20) << "the knob starts at the sensor's default";
    t->setValue(35);
    EXPECT_EQ(temp->temperature, 35);
    l->setValue(40);
    EXPECT_FLOAT_EQ(light->glight, 0.4f);
    vm->hideextra();
    EXPECT_FALSE(vm->temperatureknob->activeSelf());
    EXPECT_FALSE(vm->lightknob->activeSelf());
    world.setAutoSimulation(false);
}

// In player mode the Python editor's canvas draws through the program camera, its panel filling that
// side of the split; back in edit mode it is over the screen beside the scene again.
TEST_F(Editors, InPlayerModeTheEditorDrawsThroughTheProgramCamera) {
    ASSERT_TRUE(vm->progcamera.get());
    auto* pcam = vm->progcamera->get<eng::Camera>();
    EXPECT_FALSE(pcam->enabled());
    EXPECT_EQ(pcam->cullingMask, 0) << "the program side shows no scene object";
    EXPECT_EQ(vm->maincamera.get(), &eng::Camera::main(world)->object());
    auto* canvas = vm->pythoncanvas->get<eng::ui::Canvas>();
    ASSERT_TRUE(canvas);
    eng::Object* panel = vantormain::editorframe(vm->pythoncanvas);
    ASSERT_TRUE(panel && panel != vm->pythoncanvas.get());
    vantormain::playermode = true;
    vm->setsplit(0.5f);
    vm->python();
    EXPECT_EQ(canvas->renderMode, eng::ui::Canvas::RenderMode::Camera);
    EXPECT_EQ(canvas->camera, pcam);
    EXPECT_EQ(eng::ui::rectOf(*panel).anchorMin(), glm::vec2(0, 0));
    EXPECT_EQ(eng::ui::rectOf(*panel).anchorMax(), glm::vec2(1, 1));
    vm->openpython();
    frames(2);
    // The canvas covers the program camera's side only.
    const glm::vec4 r = eng::ui::rectOf(*panel).screenRect();
    EXPECT_NEAR(r.z, float(pcam->pixelWidth()), 1.0f);
    EXPECT_LT(r.x + r.z, float(eng::Camera::main(world)->pixelWidth()) + 1.0f);
    click("close");
    vm->seteditmode();
    vm->python();
    EXPECT_EQ(canvas->renderMode, eng::ui::Canvas::RenderMode::ScreenOverlay);
    EXPECT_EQ(canvas->camera, nullptr);
    EXPECT_EQ(eng::ui::rectOf(*panel).sizeDelta(), glm::vec2(640, 520));
}

}  // namespace

// The block editor on the scene's editor frame: built at the first opening, on the selected device's
// program, edited through its pointer pass, closed back to the scene.
namespace {

struct BlockEditorFrame : Editors {
    eng::Object* frame = nullptr;
    void SetUp() override {
        Editors::SetUp();
        frame = eng::ui::makeElement(world.find("Canvas"), "scratchcanvas", {1024, 600});
        eng::ui::stretch(eng::ui::rectOf(*frame));
        frame->setActive(false);
        vm->scratchcanvas = frame->ref();
        vm->scratchtoolbox = eng::ui::makeElement(frame, "scratchtoolbox", {40, 34})->ref();
    }
    void TearDown() override {
        if (vantormain::inscratchedit) vm->exitscratch();
        zeravura::INTER = nullptr;
        iseditor::sconsole = nullptr;
        display::screenrect = {};
        Editors::TearDown();
    }
    iseditor* editor() { return dynamic_cast<iseditor*>(vm->zeravuraeditor.get()); }
};

TEST_F(BlockEditorFrame, OpensOnTheSelectedDeviceEditsItsProgramAndCloses) {
    ASSERT_FALSE(editor());
    vm->scratch();
    for (int k = 0; k < 12 && !vantormain::inscratchedit; ++k) world.frame(0.02);
    ASSERT_TRUE(vantormain::inscratchedit);
    iseditor* ed = editor();
    ASSERT_TRUE(ed) << "the editor is built on the frame";
    EXPECT_EQ(ed->object().parent(), frame);
    EXPECT_EQ(frame->children().back(), vm->scratchtoolbox.get()) << "the frame's close stays over the editor";
    auto* vmc = robot->get<interpretor>();
    EXPECT_EQ(ed->inter(), vmc);
    EXPECT_TRUE(frame->activeInHierarchy());
    EXPECT_TRUE(ed->object().activeInHierarchy());

    // A control block dragged from the palette into the program area lands in the device's program.
    const std::int32_t W = ed->viewsize.x, H = ed->viewsize.y;
    ASSERT_GT(W, 0);
    display::screenrect = {0, 0, W, H};
    iseditor::palettescale = iseditor::progscale = 1;
    iseditor::curcat = 2;  // control: the wait block
    std::uint32_t maxcy = 0;
    zeravura::iS_renderpalette(1, iseditor::curcat, zeravura::iSis, 0, 0, std::uint32_t(display::palw(W)), H, 1,
                               iseditor::piPis, -1, iseditor::iUis, vmc->myiS, 0, maxcy, 0);
    const _iPi* pal = nullptr;
    for (const _iPi& k : iseditor::piPis)
        if (zeravura::iSis[k.index].id == blockid::wait) pal = &k;
    ASSERT_NE(pal, nullptr);
    const std::size_t before = vmc->myiS._iSis.size();
    auto at = [&](std::int32_t x, std::int32_t y, bool down, bool up, bool held) {
        iseditor::pointer q;
        q.x = float(x);
        q.y = float(H - y);
        q.down = down;
        q.up = up;
        q.held = held || down;
        ed->pointerpass(q);
    };
    const std::int32_t sx = pal->x + 5, sy = pal->y + 5, tx = display::palw(W) + 200, ty = 200;
    at(sx, sy, false, false, false);
    at(sx, sy, true, false, false);
    ASSERT_NE(iseditor::dragingitem, -1);
    at(tx, ty, false, false, true);
    at(tx, ty, false, true, false);
    ASSERT_EQ(vmc->myiS._iSis.size(), before + 1);
    EXPECT_EQ(vmc->myiS._iSis.back().id, blockid::wait);

    vm->exitscratch();
    EXPECT_FALSE(vantormain::inscratchedit);
    EXPECT_FALSE(frame->activeSelf());
    EXPECT_FALSE(ed->inter());
    // A second opening reuses the editor built the first time.
    vantormain::selectedObjects = {robot->ref()};
    vm->openscratch();
    EXPECT_EQ(editor(), ed);
    EXPECT_EQ(ed->inter(), vmc);
}

TEST_F(BlockEditorFrame, FileButtonsOpenTheSceneDialogsAndNoDeviceOpensNothing) {
    world.service<eng::RenderSystem>().setScreenSize(1024, 640);
    vm->openscratch();
    iseditor* ed = editor();
    ASSERT_TRUE(ed);
    // The editor hides them when it starts (its first frame) and at every opening; the scene shows them
    // again: export and import for any device, send only for one with a real robot.
    auto shown = [](const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeInHierarchy(); };
    world.frame(0.02);
    EXPECT_TRUE(shown(ed->exportbutton));
    EXPECT_TRUE(shown(ed->importbutton));
    EXPECT_FALSE(shown(ed->sendtorealbutton)) << "this device has no real robot";
    EXPECT_FALSE(shown(ed->sendtorealbuttonpython)) << "the Python road's send is the Python editor's";
    auto* md = robot->get<midevice>();
    if (!md) md = robot->add<midevice>();
    const std::string was = md->devicename;
    md->devicename = "ev3";
    vm->exitscratch();
    vantormain::selectedObjects = {robot->ref()};
    vm->openscratch();
    world.frame(0.02);
    EXPECT_TRUE(shown(ed->exportbutton));
    EXPECT_TRUE(shown(ed->sendtorealbutton)) << "an EV3 can be sent to";
    md->devicename = was;
    auto click = [&](const eng::Ref<eng::Object>& slot) {
        auto* b = slot.get() ? slot.get()->findChild("button") : nullptr;
        ASSERT_TRUE(b && b->get<eng::ui::Button>());
        press(*b);
    };
    auto& fd = eng::widgets::FileDialog::get(world);
    for (const auto* slot : {&ed->exportbutton, &ed->importbutton}) {
        fd.close();
        click(*slot);
        EXPECT_TRUE(fd.opened());
        EXPECT_TRUE(iseditor::disable) << "the editor waits for the dialog";
        fd.onCancel();
        EXPECT_FALSE(iseditor::disable);
    }
    fd.close();
    vm->exitscratch();
    vantormain::selectedObjects.clear();
    vm->openscratch();
    EXPECT_FALSE(vantormain::inscratchedit);
}

}  // namespace
