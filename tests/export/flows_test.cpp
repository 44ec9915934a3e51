// The main scene's export, import and send roads on a headless world: the dialogs, the countdown with its
// template loaders, the target and mode choice, and every failure shown with nothing written.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/ui/os.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/filedialog.h"
#include "exporttestutil.h"
#include "python/ipython.h"

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// Whether this build's block editor has an input lock to raise.
template <class E>
constexpr auto haslock(int) -> decltype(bool(E::disable)) {
    return true;
}
// The call passes 0, an int, so the overload above wins whenever E::disable exists. Without that
// member its return type cannot be formed, the overload drops out, and 0 converts to long to reach
// this one.
template <class E>
constexpr bool haslock(long) {
    return false;
}
// Tests compare the lock state with this value instead of true, so they also hold in a build whose
// editor has no such member.
const bool lockable = haslock<iseditor>(0);

const std::string shipped = std::string(VANTOR_SOURCE_DIR) + "/data";

// The names play different parts: internalname decides whether the export dialog offers .json, and
// devicename picks the device block in program().
struct kind {
    const char* internalname;
    const char* devicename;
    const char* catname;
};
// The cube is the kind with no robot behind it, and its send is expected to fail.
const kind mbot{"mbot.mbot", "mbot", "Robots"}, ev3{"ev3", "ev3", "Robots"}, uno{"Uno", "Uno", "Arduino"},
    maqueen{"Maqueen", "Maqueen", "Microbit"}, vized{"Vized", "Vized", "Vized"}, cube{"Cube", "Cube", "Objets"};

// start; x = (x + 1); wait 0.5, with one device block of the kind after the start.
_iS program(const kind& k) {
    // Blocks are numbered in the order they are added: start 0, set 1, add 2, x 3, wait 4 and the
    // device block 5. The import test relies on these numbers.
    prog p;
    p.var("x");
    int s = p.start();
    int set = p.add(blockid::setvariable, {"", "x", "", ""});
    int add = p.add(0x8000002, {"", "", "1"});
    int x = p.add(0x10000001, {""}, zeravura::bt::value);
    // Nests the expression from the inside out: x goes into part 0 of the addition, and the
    // addition into part 3 of the assignment, where the value belongs.
    p.plug(add, 0, x);
    p.plug(set, 3, add);
    int w = p.add(blockid::wait, {"", "0.5"});
    std::string dn = k.devicename;
    int act = -1;
    if (dn == "Maqueen") act = p.add(0x20000007, {"", "Bonjour é"});
    if (dn == "mbot") act = p.add(0xE000008, {"", "50", "", "-50"});
    if (dn == "ev3") act = p.add(0xE000000, {"", "B", "", "300"});
    if (dn == "Vized") act = p.add(0x20000001, {"", "30"});
    // Uno and Cube have no device block here, so act stays -1 and must be kept out of the chain.
    if (act >= 0) p.chain({s, act, set, w});
    else p.chain({s, set, w});
    return p.s;
}

// Gives each test a world with one vantormain and records what the user would see as text lines
// through vantormain::trace. A test calls device() to create and select a robot, starts a road on
// vm, then lets frames pass with runsend() and looks at lines and files. Much of the state is
// static in vantormain, so SetUp and TearDown both reset it.
struct Flows : ::testing::Test {
    eng::World world;
    vantormain* vm = nullptr;
    eng::Object* dev = nullptr;
    std::vector<std::string> lines;
    std::string dir;
    // The order matters: the world must be current and the data path set before vantormain is
    // added, one frame lets it start, and idle() then drops its start-up banner. The trace is
    // hooked up last, so lines holds only what the test causes.
    void SetUp() override {
        world.makeCurrent();
        dir = tmpdir();
        eng::files::setShippedDataPath(shipped);
        vm = world.create("main")->add<vantormain>();
        world.frame(0.02);
        idle();
        vantormain::trace = [this](const std::string& l) { lines.push_back(l); };
        vantormain::inpythonedit = false;
        vantormain::pythoneditortext = nullptr;
        vantormain::lockblockeditor(false);
    }
    // The trace holds this fixture's address and an editor text function may hold references to a
    // test's locals. Both are static and would outlive them, so they are dropped here. The data
    // path is put back because one test points it elsewhere.
    void TearDown() override {
        vantormain::trace = nullptr;
        vantormain::pythoneditortext = nullptr;
        vantormain::inpythonedit = false;
        vantormain::selectedObjects.clear();
        eng::files::setShippedDataPath(shipped);
    }
    // Replaces the selection and dev with the new device. An older device is not destroyed, so a
    // test that makes several has to do that itself if it matters.
    eng::Object* device(const kind& k) {
        dev = world.create("device");
        auto* m = dev->add<msystem>();
        m->internalname = k.internalname;
        m->displayname = vantormain::uniquedisplayname(k.internalname);
        auto* d = dev->add<midevice>();
        d->devicename = k.devicename;
        d->catname = k.catname;
        dev->add<interpretor>()->myiS = program(k);
        dev->add<ipython>();
        vantormain::selectedObjects = {dev->ref()};
        return dev;
    }
    // No banner up, so the next one shows at once (the start-up banner would keep it waiting).
    void idle() {
        // -1 means no message, both for the one showing and for the one waiting.
        vm->msg = vm->pleaseshowmsg = -1;
        vm->msgphase = vm->posmsg = 0;
    }
    interpretor& vmof() { return *dev->get<interpretor>(); }
    // Compares from the start of the line only, so "banner 1" would also accept "banner 10".
    bool saw(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
    }
    // Returns the oldest match, so a test with several steps clears lines between them, or it
    // would read the message of an earlier step.
    std::string said(const std::string& prefix) const {
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return "";
    }
    // Frames until both countdowns are over (how many it took), then until the banners are down.
    int runsend() {
        // The two limits keep a countdown or banner that never ends from hanging the test. Only
        // countdown frames are counted in n. The banner frames come after, so that the next send
        // finds no message in its way.
        int n = 0;
        while ((vm->_pleasedosendreal > 0 || vm->_pleasedosendrealpython > 0) && n < 100) {
            world.frame(0.02);
            ++n;
        }
        for (int i = 0; i < 400 && (vm->msg >= 0 || vm->pleaseshowmsg >= 0); ++i) world.frame(0.02);
        return n;
    }
    // A missing file reads as empty text, so a search in it fails the check instead of stopping
    // the test.
    std::string read(const std::string& path) { return eng::files::readText(path).value_or(""); }
};

TEST_F(Flows, ExportWritesTheProjectForJsonInAnyCaseAndTextOtherwise) {
    device(mbot);
    for (std::string name : {"p.json", "P.JSON"}) {
        std::string path = dir + "/" + name;
        vm->doexport(path, false, false, false, 0);
        // The file must begin with the project header, which shows that the extension was matched
        // without regard to case. Any other extension gives the block text.
        EXPECT_EQ(read(path).rfind(interpretor::mblock5header1, 0), 0u) << name;
    }
    std::string ics = dir + "/p.ics";
    vm->doexport(ics, false, false, false, 0);
    _iS back;
    // iS_load returns 0 on success. Comparing the number of blocks shows that the whole program
    // came back.
    ASSERT_EQ(zeravuratext::iS_load(nullptr, back, read(ics), 0), 0);
    EXPECT_EQ(back._iSis.size(), vmof().myiS._iSis.size());
    // A successful export stays silent, which is what makes the error banner below meaningful.
    EXPECT_FALSE(saw("banner"));

    // A write that fails is shown with its reason.
    write(dir + "/file", "");  // a folder path through a file cannot be written, even by root
    vm->doexport(dir + "/file/p.ics", false, false, false, 0);
    EXPECT_EQ(said("banner 3"), "banner 3 cannot write " + dir + "/file/p.ics");
}

TEST_F(Flows, DialogsAreSetUpLockTheEditorAndEveryEndUnlocksIt) {
    device(mbot);
    auto& fd = eng::widgets::FileDialog::get(world);
    vm->exportscratchprog();
    EXPECT_TRUE(fd.opened());
    EXPECT_TRUE(fd.save);
    EXPECT_FALSE(fd.allowAllFiles);
    EXPECT_EQ(fd.filters, (std::vector<std::string>{".ics", ".json"}));
    // The lock keeps the block editor still while the dialog is open. Both ways out, select() here
    // and cancel() below, must release it, or the editor would stay blocked.
    EXPECT_EQ(vantormain::blockeditorlocked(), lockable);
    fd.setFolder(dir);
    // Typed without an extension on purpose: the first filter is .ics, so the file to expect is
    // chosen.ics.
    fd.nameField()->setText("chosen");
    fd.select();  // the chosen filter's extension is added
    EXPECT_FALSE(vantormain::blockeditorlocked());
    EXPECT_TRUE(fs::exists(dir + "/chosen.ics"));

    vm->importscratchprog();
    EXPECT_FALSE(fd.save);
    EXPECT_EQ(fd.filters, (std::vector<std::string>{".ics"}));
    EXPECT_EQ(vantormain::blockeditorlocked(), lockable);
    fd.cancel();
    EXPECT_FALSE(vantormain::blockeditorlocked());

    // Another device offers text only; no selection opens nothing.
    dev->get<msystem>()->internalname = "Mbot";
    vm->exportscratchprog();
    EXPECT_EQ(fd.filters, (std::vector<std::string>{".ics"}));
    fd.cancel();
    vantormain::selectedObjects.clear();
    vm->exportscratchprog();
    EXPECT_FALSE(fd.opened());
}

TEST_F(Flows, ImportAppendsAfterTheBlocksThereAndARejectedFileChangesNothing) {
    device(maqueen);
    std::string text;
    // The text comes from an mbot program while the selected device is a maqueen, so the first
    // blocks of the merged list can be told apart from the imported ones.
    zeravuratext::iS_save(program(mbot), text);
    std::string path = dir + "/in.ics";
    write(path, text);
    std::size_t before = vmof().myiS._iSis.size();
    auto first = vmof().myiS._iSis[0].id;
    vm->doimport(path, true, false, false, 0);
    ASSERT_EQ(vmof().myiS._iSis.size(), before + program(mbot)._iSis.size());
    EXPECT_EQ(vmof().myiS._iSis[0].id, first);
    EXPECT_EQ(vmof().myiS._iSis[before].id, blockid::start);
    // In the imported program the assignment is block 1 and is followed by the wait, block 4. With
    // 6 blocks already there, it becomes block 7 and its link must read 10. A link left at 4 would
    // point into the old program.
    EXPECT_EQ(vmof().myiS._iSis[before + 1].after, std::int32_t(before + 4));  // links moved with the merge

    std::size_t now = vmof().myiS._iSis.size();
    // Half of the text must be rejected as a whole: no block from the readable part may be added.
    write(path, text.substr(0, text.size() / 2));  // a damaged file
    vm->doimport(path, true, false, false, 0);
    EXPECT_EQ(vmof().myiS._iSis.size(), now);
    EXPECT_TRUE(saw("banner 2 not a block program"));
    // The banner of the rejected file is still up and would hold the next one back.
    idle();
    vm->doimport(dir + "/missing.ics", true, false, false, 0);
    EXPECT_TRUE(saw("banner 2 cannot read"));
}

// What a send writes, by device, road and file.
TEST_F(Flows, SendsChooseTheTargetAndModeAndWriteAfterTheCountdown) {
    struct row {
        const kind* k;
        bool pythonroad;
        const char* file;
        const char* holds;  // a text the written file holds; empty: nothing is written and the send fails
    };
    const std::string py = "import maqueen\nmaqueen.scroll(\"hi\")\n", pyc = "x = 1\nprint(x)\n";
    // The device, the road and the extension together decide the result. For the maqueen .hex
    // gives the full image and .py the script alone. An empty holds marks a combination that must
    // fail.
    const row rows[] = {
        {&maqueen, false, "m.hex", ":020000040000FA"},  // the image
        {&maqueen, false, "m.py", "display.scroll("},
        {&maqueen, true, "m2.py", "display.scroll(\"hi\")"},
        {&ev3, false, "e.py", "time.clock()"},
        {&ev3, true, "e.txt", ""},  // the editor's Python goes to a ".py" file only
        {&mbot, false, "b.ino", "rgbled_7.fillPixelsBak"},
        {&uno, true, "u.ino", "pvar "},
        {&vized, false, "v.py", "robo = Robocar()\n"},
        {&vized, true, "v2.py", "robo = Robocar()\n"},
        {&cube, false, "c.py", ""},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(std::string(r.k->devicename) + " " + r.file);
        lines.clear();
        device(*r.k);
        // The uno gets plain Python, because its text is turned into a sketch and the other text
        // calls a robot module. The lambda refers to r, which is safe to call only while this row
        // is running.
        vantormain::pythoneditortext = [&] { return r.k == &uno ? pyc : py; };
        std::string path = dir + "/" + r.file;
        if (r.pythonroad) vm->dosendtorealpython(path, false, false, false, 0);
        else vm->dosendtoreal(path, false, false, false, 0);
        // The upload banner is up at once, before any frame has passed.
        EXPECT_TRUE(saw("banner 10"));
        // Eight frames are still inside the countdown. Making the countdown shorter than that
        // breaks this check.
        for (int i = 0; i < 8; ++i) world.frame(0.02);
        EXPECT_FALSE(fs::exists(path));  // not before the countdown has run down
        runsend();
        if (*r.holds) {
            EXPECT_NE(read(path).find(r.holds), std::string::npos) << read(path).substr(0, 200);
            EXPECT_TRUE(saw("banner 11"));
        } else {
            // A failed send shows the failure banner and a message box, and must not leave an
            // empty or partial file.
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(saw("banner 12"));
            EXPECT_TRUE(saw("messagebox "));
        }
        // Removes the device and lets a frame pass, so the next row starts with its own device
        // alone.
        world.destroy(dev);
        world.frame(0.02);
    }
}

TEST_F(Flows, TheCarsProgramGoesToTheClipboardToo) {
    device(vized);
    std::string path = dir + "/car.py";
    vm->dosendtoreal2(path, false, false, false, 0);
    // The clipboard is filled when the send completes, not when it is started, so the countdown
    // has to run first.
    runsend();
    EXPECT_EQ(eng::Clipboard::text(), read(path));
    EXPECT_TRUE(saw("clipboard "));
}

TEST_F(Flows, SendFailuresAreShownAndWriteNothing) {
    // A template that cannot be read ends its loader: the send fails naming the file, in bounded frames.
    fs::create_directories(dir + "/data/export");
    // The folder exists but holds no templates, so the loaders find nothing to read.
    eng::files::setShippedDataPath(dir + "/data");
    device(mbot);
    std::string path = dir + "/x.ino";
    vm->dosendtoreal2(path, false, false, false, 0);
    // A loader that cannot read its file must count as finished. If the send kept waiting for it,
    // runsend() would stop at its limit of 100 and this check would fail.
    EXPECT_LE(runsend(), 12);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(saw("banner 12"));
    EXPECT_NE(said("messagebox").find("vnttocmbot.bytes"), std::string::npos);

    // The selection emptied during the countdown.
    eng::files::setShippedDataPath(shipped);
    lines.clear();
    vm->dosendtoreal2(path, false, false, false, 0);
    // One frame puts the send inside its countdown. The selection is emptied after that, so the
    // send has to look at it again at the end and not rely on what was selected at the start.
    world.frame(0.02);
    vantormain::selectedObjects.clear();
    runsend();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NE(said("messagebox").find("selection"), std::string::npos);

    // A script too long for the micro:bit, and a path that cannot be written.
    device(maqueen);
    lines.clear();
    // 9000 bytes are over the 8187 that the script area holds, so the refusal comes from the size
    // and not from the Python itself.
    vantormain::pythoneditortext = [] { return std::string(9000, 'a'); };
    vm->dosendtorealpython(dir + "/long.hex", false, false, false, 0);
    runsend();
    EXPECT_FALSE(fs::exists(dir + "/long.hex"));
    EXPECT_NE(said("messagebox").find("too long"), std::string::npos);
    lines.clear();
    // A plain file stands where the path needs a folder. Here the conversion works and only the
    // last step, writing, fails.
    write(dir + "/file", "");
    vm->dosendtoreal(dir + "/file/m.hex", false, false, false, 0);
    runsend();
    EXPECT_NE(said("messagebox").find("cannot write"), std::string::npos);
}

TEST_F(Flows, PythonThatTheSketchCannotKeepIsReportedOnTheConsole) {
    device(uno);
    vantormain::pythoneditortext = [] { return std::string("x = 1\ntry:\n    x = 2\nfinally:\n    pass\n"); };
    std::string path = dir + "/t.ino";
    vm->dosendtorealpython(path, false, false, false, 0);
    runsend();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NE(said("console").find("line 2"), std::string::npos) << said("console");
}

TEST_F(Flows, ModulesOfTheSimulatorLeftInTheConvertedPythonAreListed) {
    device(maqueen);
    vantormain::pythoneditortext = [] { return std::string("import maqueen\nimport ev3\nev3.motorA.stop()\n"); };
    vm->dosendtorealpython(dir + "/left.py", false, false, false, 0);
    runsend();
    EXPECT_NE(said("console not a module of the robot: line 2"), "") << said("console");
    EXPECT_TRUE(saw("banner 11"));  // still written: the user decides
}

}  // namespace

namespace {

// The harness, as the closing checks of the export road run it.
struct Harness : ::testing::Test {
    std::string bin = std::string(VANTOR_BINARY_DIR) + "/bin/vantor-export";
    std::string fx = std::string(VANTOR_SOURCE_DIR) + "/tests/export/fixtures";
    std::string dir, out;
    void SetUp() override {
        if (!fs::exists(bin)) GTEST_SKIP() << "no " << bin;
        dir = tmpdir();
    }
    // The arguments go through a shell and are not quoted here, so a path with a space would be
    // split. The result is the exit code, or -1 if the process did not end normally.
    int go(const std::string& args) { return run("'" + bin + "' " + args, out); }
};

TEST_F(Harness, ExportsTheMbotProjectThatPythonsJsonReads) {
    std::string json = dir + "/mbot.json";
    // A fixed seed makes the export repeatable, which the byte comparison of the two files below
    // needs.
    ASSERT_EQ(go("export " + fx + "/mbot_demo.ics " + json + " --device mbot --seed 1"), 0) << out;
    std::string o;
    // Parses the project with a JSON reader that is not part of this program, finds the target
    // named mcore and prints the opcodes of its blocks. A missing target fails the [0] and gives a
    // nonzero exit code.
    EXPECT_EQ(run("/usr/bin/python3 -c \"import json,sys; p=json.load(open(sys.argv[1])); "
                  "b=[t for t in p['targets'] if t['name']=='mcore'][0]['blocks']; print(sorted(v['opcode'] for v in b.values()))\" " + json, o), 0)
        << o;
    EXPECT_NE(o.find("mcore.mcore_move_wheel_speed"), std::string::npos) << o;
    EXPECT_NE(o.find("control_repeat"), std::string::npos) << o;
    // The same seed gives the same project.
    std::string again = dir + "/again.json";
    ASSERT_EQ(go("export " + fx + "/mbot_demo.ics " + again + " --device mbot --seed 1"), 0) << out;
    EXPECT_EQ(eng::files::readText(json), eng::files::readText(again));
}

TEST_F(Harness, AnExportOntoAFolderShowsTheSaveErrorAndWritesNothing) {
    fs::create_directories(dir + "/out");
    // Both spellings must give the same message, without the slash, and neither may be turned into
    // out.ics beside the folder. The loop variable hides the member of the same name, hence
    // this->out for the printed text.
    for (std::string out : {"out", "out/"}) {
        EXPECT_EQ(go("export " + fx + "/mbot_demo.ics " + dir + "/" + out + " --device mbot"), 1) << out;
        EXPECT_NE(this->out.find("banner 3 cannot write " + dir + "/out: it is a folder"), std::string::npos)
            << out << ": " << this->out;
        EXPECT_TRUE(fs::is_empty(dir + "/out")) << out;
        EXPECT_FALSE(fs::exists(dir + "/out.ics")) << out;
    }
}

TEST_F(Harness, SendsTheMaqueenImageAfterTheUploadBanner) {
    if (!fs::exists(std::string(VANTOR_SOURCE_DIR) + "/data/export/mpfw.bytes")) GTEST_SKIP() << "no firmware";
    std::string hex = dir + "/demo.hex";
    ASSERT_EQ(go("send " + fx + "/maqueen_demo.ics " + hex + " --device maqueen"), 0) << out;
    // The positions in the printed output give the order: the upload is announced before its
    // success.
    auto b10 = out.find("banner 10 "), b11 = out.find("banner 11");
    ASSERT_NE(b10, std::string::npos) << out;
    EXPECT_LT(b10, b11);
    std::string o;
    if (have("srec_info")) {
        EXPECT_EQ(run("srec_info '" + hex + "' -Intel", o), 0) << o;
        EXPECT_NE(o.find("0003E000"), std::string::npos) << o;
    }
    // Reads the script back out of the image with uflash. The accent shows that the text survived
    // as UTF-8.
    if (run("/usr/bin/python3 -c 'import uflash'", o) == 0) {
        EXPECT_EQ(run("/usr/bin/python3 -c \"import uflash,sys; "
                      "sys.stdout.buffer.write(uflash.extract_script(open(sys.argv[1]).read()).encode())\" " + hex, o),
                  0);
        EXPECT_NE(o.find("display.scroll(\"Bonjour é\")"), std::string::npos) << o;
    }
}

TEST_F(Harness, ADeviceOfASceneFileSendsAsItsKindDoes) {
    std::string scene = std::string(VANTOR_SOURCE_DIR) + "/tests/export/devices/ev3car.json";
    std::string a = dir + "/a.py", b = dir + "/b.py";
    // The part after the colon names the device inside the scene file. Its output must equal that
    // of the built-in ev3 kind byte for byte, and a name the scene lacks counts as a bad argument,
    // so exit code 2.
    ASSERT_EQ(go("send " + fx + "/mbot_demo.ics " + a + " --device " + scene + ":ev3"), 0) << out;
    ASSERT_EQ(go("send " + fx + "/mbot_demo.ics " + b + " --device ev3"), 0) << out;
    EXPECT_EQ(eng::files::readText(a), eng::files::readText(b));
    EXPECT_EQ(go("send " + fx + "/mbot_demo.ics " + a + " --device " + scene + ":nobody"), 2) << out;
}

TEST_F(Harness, ErrorsExitOneAndBadArgumentsTwo) {
    std::string bad = dir + "/bad.ics", p = dir + "/x.ino";
    write(bad, "5a0045");
    // Exit code 1 stands for a run that was started properly and failed: here an unreadable
    // program, below a data folder without templates.
    EXPECT_EQ(go("send " + bad + " " + p + " --device mbot"), 1) << out;
    fs::create_directories(dir + "/empty/export");
    EXPECT_EQ(go("send " + fx + "/mbot_demo.ics " + p + " --device mbot --data " + dir + "/empty"), 1) << out;
    EXPECT_NE(out.find("banner 12"), std::string::npos) << out;
    EXPECT_NE(out.find("vnttocmbot.bytes"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(p));
    // Three bad command lines: no device, an unknown command and an unknown device. These end with
    // 2, so a caller can tell them from a failed export.
    EXPECT_EQ(go("send " + fx + "/mbot_demo.ics " + p), 2);
    EXPECT_EQ(go("fly " + fx + "/mbot_demo.ics " + p + " --device mbot"), 2);
    EXPECT_EQ(go("send " + fx + "/mbot_demo.ics " + p + " --device toaster"), 2);

    // An import that is refused leaves the device's program in OUT as it was.
    std::string into = fx + "/mbot_demo.ics", o2 = dir + "/after.ics";
    std::string asloaded = dir + "/asloaded.ics";
    // Saves the program once without any import. The refused import is compared with this file and
    // not with the fixture, so both sides were written by the same code.
    ASSERT_EQ(go("export " + into + " " + asloaded + " --device mbot"), 0) << out;
    EXPECT_EQ(go("import " + bad + " " + o2 + " --device mbot --into " + into), 1) << out;
    EXPECT_EQ(eng::files::readText(o2), eng::files::readText(asloaded));
    EXPECT_EQ(go("import " + into + " " + o2 + " --device mbot --into " + into), 0) << out;
    // The same program imported into itself is appended and does not replace what was there, so
    // the saved text has to grow.
    EXPECT_GT(eng::files::readText(o2)->size(), eng::files::readText(into)->size());
}

}  // namespace
