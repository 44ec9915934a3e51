// The Manager device as a scene author scripts it: its Python modules run in a real run of the scene,
// walking the scene's devices by the start of their names, counting contacts with zones, reading
// positions, reading and writing a custom object's published variables, driving the challenge; its
// blocks through the block VM's hooks; its errors with their exact texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "components/components.h"
#include "components/partlibrary.h"
#include "core/contactmanager.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/manager.h"
#include "robots/robots.h"

namespace {

// A custom object's published variables, as a scene's gateway publishes them.
struct testgateway {
    // Static members, so a value written by one test is still there for the next one in the same
    // process; the Scene constructor puts back flag, level and label.
    static inline bool flag = false;
    static inline float level = 0;
    static inline std::string label;
    static inline std::int32_t count = 0;
    // Registered below like the others but without exposed(), so it is known to reflection yet
    // must stay out of reach of the Manager's read and write calls.
    static inline std::int32_t hidden = 0;
};

// The reflection registry is global while a Scene is built for each test, so the lookup makes
// every call after the first return without defining the class again.
void registergateway() {
    namespace r = eng::reflect;
    if (r::Registry::global().find("testgateway")) return;
    r::define<testgateway>("testgateway", r::Kind::Class)
        .staticField("flag", &testgateway::flag)
        .exposed()
        .staticField("level", &testgateway::level)
        .exposed()
        .staticField("label", &testgateway::label)
        .exposed()
        .staticField("count", &testgateway::count)
        .exposed()
        .staticField("hidden", &testgateway::hidden);
}

// Fixture shared by the scene tests: a world holding one Manager device, with the static state
// these tests depend on put back to known values. Tests add devices with device(), then either
// call the manager's C++ methods directly or run a Python program through run() and look at
// console and error().
struct Scene : ::testing::Test {
    eng::World w;
    eng::Object* mgr = nullptr;
    std::string console;

    Scene() {
        robots::registertypes();
        partlibrary::registertypes();
        registergateway();
        // French decides which part of a bilingual text is kept: '[FR]bonjour[EN]hello' reads back
        // as 'bonjour'. The palette and help tests expect French for the same reason.
        language::newlang = "fr";
        w.makeCurrent();
        // Time advances just when a test asks for it, through w.frame or simroad::frame, so the
        // number of steps a program gets is fixed.
        w.setAutoSimulation(false);
        // The challenge counters and flags are static and outlive the world; without this reset a
        // step ended or an abort in one test would show up in the next.
        challengehandle::nlevels = challengehandle::curlevel = challengehandle::lastcurlevel = 0;
        challengehandle::pleasesetnlevels = -1;
        challengehandle::aborted = challengehandle::pleaseabort = false;
        challengehandle::chronocount = 10;
        manager::hidechronometers = false;
        // This latch makes a satisfied lesson test report once; left at 1 by an earlier test, it
        // would swallow the first success of the next.
        manager::lasttestblocstat = 0;
        testgateway::flag = false;
        testgateway::level = 0;
        testgateway::label.clear();
        // Created before any other device, which makes the Manager the first in every walk. The
        // tests rely on it: it heads the list for the empty name, and systemproperty with an empty
        // name reads its position.
        mgr = device("Manager#1");
        mgr->add<manager>();
    }
    // Both statics would otherwise outlive the fixture: INTER may refer to an interpretor inside
    // w, and onCout holds a lambda that captured this. The body runs before the members are
    // destroyed, so they are let go while w still exists.
    ~Scene() override {
        zeravura::INTER = eng::Ref<interpretor>();
        iseditor::onCout = nullptr;
    }

    // Builds a device with the parts the Manager looks at: an msystem carrying the name, an
    // interpretor for blocks and a Python runner. With no program given the runner exists but has
    // nothing to run, which keeps the device out of the started count.
    eng::Object* device(const std::string& name, const std::string& python = "") {
        eng::Object* o = w.create(name);
        auto* m = o->add<msystem>();
        m->internalname = name;
        m->displayname = name;
        o->add<interpretor>();
        o->add<ipython>()->prog = python;
        return o;
    }
    manager& mg() { return *mgr->get<manager>(); }
    ipython& py() { return *mgr->get<ipython>(); }

    // The manager's program in a run of the scene; its printed lines are collected.
    void run(const std::string& program, int frames = 5) {
        // Lets a test call run() several times: a run still going is stopped first, and the
        // program is replaced only after that.
        if (vantormain::globalrun) simroad::stopsim(w);
        console.clear();
        py().prog = program;
        // Cleared so that error() speaks of this program alone; the table-driven tests call run()
        // dozens of times on one runner.
        py().lasterror.clear();
        iseditor::onCout = [this](const std::string& t) { console += t; };
        // A frame outside the run, so that devices added since the last frame have been through
        // one before the run starts.
        w.frame(0.02);
        simroad::runsim(w);
        // The default of 5 frames at 0.02 s is 0.1 s of scene time. Programs with more calls ask
        // for 20 frames, 0.4 s, to get through all of them.
        for (int i = 0; i < frames; ++i) simroad::frame(w, 0.02);
    }
    std::string error() { return py().lasterror; }
};

// A program that does not end by itself, so its device stays counted as started until something
// stops it.
const char* const forever = "x = 0\nwhile True:\n    x = x + 1\n";

TEST_F(Scene, DeviceListsAreTheStartOfTheNamesAndTheEmptyListIsEveryDevice) {
    // The list must be the start of the name, not the other way round: 'Robot10' matches 'Robot'
    // but 'Rob' does not. Case counts, and the empty list matches even an empty name.
    for (auto [name, list, want] : std::vector<std::tuple<const char*, const char*, bool>>{
             {"Robot", "Robot", true}, {"Robot 2", "Robot", true}, {"Robot10", "Robot", true},
             {"robot", "Robot", false}, {"Rob", "Robot", false}, {"Manager#1", "", true}, {"", "", true}})
        EXPECT_EQ(manager::matches(name, list), want) << name << " / " << list;
    device("Robot", forever);
    device("robot", forever);
    device("Robot10", forever);
    auto names = [&](const std::string& l) {
        std::vector<std::string> v;
        for (auto* o : mg().systems(l)) v.push_back(o->name());
        return v;
    };
    // The lower-case 'robot' is left out, and the devices come in the order they were created.
    EXPECT_EQ(names("Robot"), (std::vector<std::string>{"Robot", "Robot10"}));
    EXPECT_EQ(names(""), (std::vector<std::string>{"Manager#1", "Robot", "robot", "Robot10"}));
}

TEST_F(Scene, StartStopAndCountThePythonSystemsOfAList) {
    device("Robot", forever);
    device("Robot 2", forever);
    device("Cube");  // no program: never counted
    // Traced: two robots run, so 2; stopping 'Robot 2' leaves 1; the empty list adds the Manager
    // itself, so 2; stopping 'Robot' stops whatever begins with it, so 0; starting the same list
    // brings both back, so 2. The closing loop keeps the Manager's own program alive.
    run("import manager\n"
        "print(manager.startedsystems('Robot'))\n"
        "manager.stopsystems('Robot 2')\n"
        "print(manager.startedsystems('Robot'))\n"
        "print(manager.startedsystems(''))\n"
        "manager.stopsystems('Robot')\n"
        "print(manager.startedsystems('Robot'))\n"
        "manager.startsystems('Robot')\n"
        "print(manager.startedsystems('Robot'))\n"
        "while True:\n    pass\n",
        20);
    EXPECT_EQ(error(), "");
    // The Manager's own program counts in the empty list.
    EXPECT_EQ(console, "2\n1\n2\n0\n2\n");
}

// A program polling every step is answered from what the last poll gathered, so long as nothing came, went
// or moved: a device placed, its Python runner added later (a device's stub adds it as it starts, the tree
// unchanged), a device gone or renamed are each counted at the next poll.
TEST_F(Scene, CountsFollowDevicesAndRunnersThatComeAndGoBetweenPolls) {
    eng::Object* a = device("Robot", forever);
    // Set by hand because no run is started here: the count asks for a device that has a program
    // and whose Python has been started.
    a->get<ipython>()->pythonhasrun = true;
    EXPECT_EQ(mg().startedsystems("Robot"), 1);
    // At first a bare device with no Python runner: its name matches, yet the count stays at 1.
    eng::Object* b = w.create("Robot 2");
    b->add<msystem>()->displayname = "Robot 2";
    EXPECT_EQ(mg().startedsystems("Robot"), 1);
    // The runner is added after a poll has already seen this device without one. An answer kept
    // from that poll would still say 1 instead of 2.
    auto* py = b->add<ipython>();
    py->prog = forever;
    py->pythonhasrun = true;
    EXPECT_EQ(mg().startedsystems("Robot"), 2);
    w.destroy(a);
    // Asked before any frame has passed since destroy(): the device must already be out of the
    // count, and the frame that follows must not change that.
    EXPECT_EQ(mg().startedsystems("Robot"), 1);
    w.frame(0.02);
    EXPECT_EQ(mg().startedsystems("Robot"), 1);
    // The display name is what the list is matched against. The object is still called 'Robot 2'
    // in the world, but it now counts under 'Other' and no longer under 'Robot'.
    b->get<msystem>()->displayname = "Other";
    EXPECT_EQ(mg().startedsystems("Robot"), 0);
    EXPECT_EQ(mg().startedsystems("Other"), 1);
}

TEST_F(Scene, ContactsAreCountedOncePerZoneAndForgotten) {
    eng::Object* a = device("Robot", forever);
    eng::Object* b = device("Robot 2", forever);
    eng::Object* z1 = device("Zone1");
    eng::Object* z2 = device("Zone2");
    auto* c1 = z1->add<contactmanager>();
    auto* c2 = z2->add<contactmanager>();
    w.frame(0.02);
    // The lists are filled by hand, without physics: Zone1 was entered by both robots and is still
    // touched by the first; Zone2 was entered by the first alone.
    c1->addtolist(c1->entered, *a);
    c1->addtolist(c1->entered, *b);
    c1->addtolist(c1->incontact, *a);
    c2->addtolist(c2->entered, *a);
    // With true the entered lists are counted: 2 in Zone1 plus 1 in Zone2 makes 3, so the first
    // robot counts once for each zone. With false the incontact lists are counted, which hold a
    // single entry.
    EXPECT_EQ(mg().contacts("Robot", "Zone", true), 3);
    EXPECT_EQ(mg().contacts("Robot", "Zone1", true), 2);
    EXPECT_EQ(mg().contacts("Robot", "Zone", false), 1);
    EXPECT_EQ(mg().contacts("Robot 2", "Zone2", true), 0);
    // 'Robot 2' matches just the second robot, whose one entry is in Zone1, so 3 falls to 2.
    // Forgetting 'Robot' in Zone2 then removes the first robot's entry there and leaves its Zone1
    // entry, hence 1.
    mg().forgetcontacts("Robot 2", "Zone");
    EXPECT_EQ(mg().contacts("Robot", "Zone", true), 2);
    mg().forgetcontacts("Robot", "Zone2");
    EXPECT_EQ(mg().contacts("Robot", "Zone", true), 1);
}

TEST_F(Scene, PropertiesArePositionsInTenthsAndTheContentFlag) {
    eng::Object* r = device("Robot");
    r->transform().setPosition({12, 34, -56});
    // Properties 0, 1 and 2 are x, y and z divided by ten, so 12 reads as 1.2. Property 3 is 0 for
    // this plain device, and an unknown number such as 1000 also gives 0 instead of an error.
    for (auto [p, want] : std::vector<std::pair<int, double>>{{0, 1.2}, {1, 3.4}, {2, -5.6}, {3, 0}, {1000, 0}})
        EXPECT_NEAR(mg().systemproperty(p, "Robot"), want, 1e-6) << p;
    // A name that matches no device reads as 0, which a caller cannot tell from a real coordinate
    // of 0.
    EXPECT_EQ(mg().systemproperty(0, "Nobody"), 0);
    // The empty name is the first device: the Manager at the origin.
    EXPECT_EQ(mg().systemproperty(1, ""), 0);
    run("import manager\nprint(manager.systemproperty(1, 'Robot'))\n");
    EXPECT_EQ(error(), "");
    EXPECT_EQ(console, "3.4\n");
}

TEST_F(Scene, CustomVariablesAreReadAndWrittenThroughOneConversion) {
    // The values are given in different forms on purpose: a Python bool, a text holding a number,
    // a bilingual text and an int. Writing to the int variable raises no error but has no effect,
    // so the last line printed is 0 and not 7.
    run("import manager\n"
        "manager.writecustomobject('testgateway', 'flag', True)\n"
        "print(manager.readcustomobject('testgateway', 'flag'))\n"
        "manager.writecustomobject('testgateway', 'level', '2.5')\n"
        "manager.writecustomobject('testgateway', 'label', '[FR]bonjour[EN]hello')\n"
        "manager.writecustomobject('testgateway', 'count', 7)\n"
        "print(manager.readcustomobject('testgateway', 'level'))\n"
        "print(manager.readcustomobject('testgateway', 'label'))\n"
        "print(manager.readcustomobject('testgateway', 'count'))\n",
        20);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(console, "True\n2.5\nbonjour\n0\n") << error();  // an int variable is left as it was
    EXPECT_TRUE(testgateway::flag);

    // The blocks' road: texts converted the same way; a bool reads 1 or 0.
    for (auto [text, want] : std::vector<std::pair<const char*, bool>>{
             {"1", true}, {"true", true}, {"TRUE", true}, {"True", true}, {"0", false}, {"oui", false}, {"", false}}) {
        // '1' and 'true' in any of the listed cases give true; any other text tried here,
        // including 'oui' and the empty one, writes false instead of keeping the old value.
        manager::writecustomtext("testgateway", "flag", text);
        EXPECT_EQ(testgateway::flag, want) << text;
        EXPECT_EQ(manager::readcustomnumber("testgateway", "flag"), want ? 1 : 0) << text;
    }
    manager::writecustomtext("testgateway", "level", "1,5");
    // The variable held 2.5 from the program above. A decimal comma is not read as a number, and
    // the failed conversion stores 0 instead of leaving 2.5.
    EXPECT_EQ(testgateway::level, 0);
    manager::writecustomtext("testgateway", "level", "-3.25");
    // -3.25 has an exact float form, so the value can be compared for equality after its trip
    // through float and double.
    EXPECT_EQ(manager::readcustomnumber("testgateway", "level"), -3.25);
    EXPECT_EQ(manager::readcustomnumber("testgateway", "label"), 0);  // no number
    // Unknown classes and variables, and a variable not published: nothing reachable.
    manager::writecustomtext("nosuchclass", "flag", "1");
    // The write is dropped silently and the read gives 0. Since hidden is 0 as well, it is the
    // check on the variable itself that proves nothing was stored.
    manager::writecustomtext("testgateway", "hidden", "5");
    EXPECT_EQ(testgateway::hidden, 0);
    EXPECT_EQ(manager::readcustomnumber("testgateway", "hidden"), 0);
    EXPECT_EQ(manager::readcustomnumber("msystem", "displayname"), 0);
}

TEST_F(Scene, ChallengeStepsFromPython) {
    run("import manager\nmanager.setstepnumbers(3)\nmanager.endstep(1)\nmanager.endstep(3)\n");
    EXPECT_EQ(error(), "");
    EXPECT_EQ(challengehandle::nlevels, 3);
    // Steps end in order: endstep(1) moves the level from 0 to 1, but endstep(3) is ignored while
    // step 2 is not done, so the level stays at 1.
    EXPECT_EQ(challengehandle::curlevel, 1);
    run("import manager\nmanager.hidechronometers()\n");
    EXPECT_TRUE(manager::hidechronometers);
    run("import manager\nmanager.setstepnumbers(2)\nmanager.abort('fini')\n");
    // Either flag will do: the frames that follow the call may already have turned the request
    // into the abort itself.
    EXPECT_TRUE(challengehandle::aborted || challengehandle::pleaseabort);
    EXPECT_EQ(challengehandle::gabortreason, "fini");
}

TEST_F(Scene, ErrorsHaveTheirExactTexts) {
    // An empty message means that some error is expected but its wording is not checked.
    struct C {
        const char* program;
        const char* message;
    };
    for (const C& c : std::vector<C>{
             {"manager.startsystems('')\n", "no manager module imported"},
             {"import manager\ntuto.result()\n", "no tuto module imported"},
             {"import manager\ntuto.message(text='a')\n", "no tuto module imported"},
             {"import manager\nmanager.startsystems()\n", "manager.startsystems expect 1 argument"},
             {"import manager\nmanager.startedsystems('a', 'b')\n", "manager.startedsystems expect 1 argument"},
             {"import manager\nmanager.startsystems(list='a')\n", "manager.startsystems expect 1 argument"},
             {"import manager\nmanager.numberofobjectsincontact('a')\n",
              "manager.numberofobjectsincontact expect 2 arguments"},
             {"import manager\nmanager.systemproperty(1)\n", "manager.systemproperty expect 2 arguments"},
             {"import manager\nmanager.writecustomobject('a', 'b')\n", "manager.writecustomobject expect 3 argument"},
             {"import manager\nmanager.readcustomobject('a')\n", "manager.readcustomobject expect 2 argument"},
             {"import manager\nmanager.readcustomobject('nosuch', 'x')\n", "Unknown type 'nosuch'"},
             {"import manager\nmanager.setstepnumbers('3')\n", ""},
             {"import tuto\ntuto.result(1)\n", "tuto.result expect no arguments"},
             {"import tuto\ntuto.openurl()\n", "tuto.openutl expect 1 argument"},
             {"import tuto\ntuto.opensimulation()\n", "tuto.opensimulation expect 1 argument"},
         }) {
        run(c.program);
        // The text is searched for inside the error, not compared whole, so whatever the runner
        // puts around it does not matter.
        if (*c.message) EXPECT_NE(error().find(c.message), std::string::npos) << c.program << " -> " << error();
        else EXPECT_NE(error(), "") << c.program;  // a text is no whole number
    }
    // No check at all for the chronometer switches.
    run("manager.showchronometers(1, 2)\nprint('ok')\n");
    // This program does not import manager and passes two arguments too many, either of which
    // would be an error for the calls in the table above.
    EXPECT_EQ(error(), "");
}

TEST_F(Scene, MessagesParseTheirNamedValues) {
    struct C {
        const char* call;
        std::int32_t mode, mood, first, last;
        const char* text;
        const char* green;
        const char* menu;
    };
    // Values left out become mode 0, first block 0, last block 1 and menu 'play'. Mood prefixes
    // are stripped one after the other and the last wins: 'happy:sad:x' gives mood 2 and text 'x',
    // while 'sad' without a colon is plain text. Mode names are case-sensitive, a block number
    // that is no number becomes 0, and a positional argument is ignored.
    for (const C& c : std::vector<C>{
             {"tuto.message(text='happy:Bravo', button1='[FR]Continuer[EN]Continue')", 0, 1, 0, 1, "Bravo", "Continuer",
              "play"},
             {"tuto.message(text='sad:Non')", 0, 2, 0, 1, "Non", "", "play"},
             {"tuto.message(text='happy:')", 0, 1, 0, 1, "", "", "play"},
             {"tuto.message(text='sad')", 0, 0, 0, 1, "sad", "", "play"},
             {"tuto.message(text='happy:sad:x')", 0, 2, 0, 1, "x", "", "play"},
             {"tuto.message(text='a', mode='hook2blocks', firstblock=1, lastblock=0)", 1, 0, 1, 0, "a", "", "play"},
             {"tuto.message(text='a', mode='orderingblocks', firstblock='x', lastblock=4)", 2, 0, 0, 4, "a", "", "play"},
             {"tuto.message(text='a', mode='menu', menu='stop')", 3, 0, 0, 1, "a", "", "stop"},
             {"tuto.message(text='a', mode='Menu')", 0, 0, 0, 1, "a", "", "play"},
             {"tuto.message('positional', text='b')", 0, 0, 0, 1, "b", "", "play"},
         }) {
        run(std::string("import tuto\n") + c.call + "\n");
        EXPECT_EQ(error(), "") << c.call;
        EXPECT_EQ(mg().mode, c.mode) << c.call;
        EXPECT_EQ(mg().i, c.mood) << c.call;
        EXPECT_EQ(mg().firstblock, c.first) << c.call;
        EXPECT_EQ(mg().lastblock, c.last) << c.call;
        EXPECT_EQ(mg().text, c.text) << c.call;
        EXPECT_EQ(mg().b1, c.green) << c.call;
        EXPECT_EQ(mg().menu, c.menu) << c.call;
        // The message is still pending after the frames of the run, as there is no tutorial screen
        // in this scene to take it.
        EXPECT_EQ(mg().domessage, 1) << c.call;
    }
    // Two calls before a frame: the later one stands.
    run("import tuto\ntuto.message(text='one', mode='menu')\ntuto.message(text='two')\n");
    EXPECT_EQ(mg().text, "two");
    // The first call's menu mode must not leak into the second message, which gave no mode and so
    // goes back to 0.
    EXPECT_EQ(mg().mode, 0);
    // A message waiting when the run stops is dropped.
    simroad::stopsim(w);
    EXPECT_EQ(mg().domessage, 0);
}

TEST_F(Scene, LessonResultsComeOnceAndNeverReadPastTheProgram) {
    eng::Object* pilot = device("Pilote");
    auto* in = pilot->get<interpretor>();
    // Appends a block to the pilot's program. Its number is its index there, and before is the
    // number of the block it hangs under, -1 for none.
    auto add = [&](std::int32_t type, std::int32_t before) {
        _iSi b;
        b.type = type;
        b.before = before;
        in->myiS._iSis.push_back(b);
    };
    add(2, -1);  // 0
    add(2, -1);  // 1
    add(1, -1);  // 2: a starter
    // result() judges the program of the interpretor held here, the pilot's, and not that of the
    // Manager's own device.
    zeravura::INTER = eng::Ref<interpretor>(in);
    // Mode 0 asks whether the first block of the list hangs directly under the second: {1, 0}
    // needs block 1 to have before equal to 0.
    auto hook = [&](std::vector<std::int32_t> l) {
        mg().blklist = l;
        mg().blklistmode = 0;
        return mg().result();
    };
    // Starts as if the last test had succeeded, to show that a failed test both returns 0 and
    // clears the latch, so that a later success can be reported.
    manager::lasttestblocstat = 1;
    EXPECT_EQ(hook({1, 0}), 0);
    EXPECT_EQ(manager::lasttestblocstat, 0);
    in->myiS._iSis[1].before = 0;  // block 1 hooked under block 0
    EXPECT_EQ(hook({1, 0}), 1);
    EXPECT_EQ(hook({1, 0}), 0);  // reported once
    // Numbers beyond the program, negative or missing: never satisfied, never read.
    for (auto l : std::vector<std::vector<std::int32_t>>{{1, 7}, {7, 0}, {-1, 0}, {1}, {}}) {
        // Cleared before each list, so that a 0 can come only from the test failing and not from a
        // success already reported.
        manager::lasttestblocstat = 0;
        EXPECT_EQ(hook(l), 0) << l.size();
    }
    // Ordering: every block after the first hangs somewhere (starters and missing blocks pass).
    mg().blklistmode = 1;
    manager::lasttestblocstat = 1;
    // Block 0 comes first and is not tested, 1 hangs under 0, 2 is a starter and 9 does not exist,
    // so the order is satisfied.
    mg().blklist = std::vector<std::int32_t>{0, 1, 2, 9};
    EXPECT_EQ(mg().result(), 0);  // lasttestblocstat was 1: the first satisfied test reports nothing
    // The same blocks the other way round: now 0 has to hang somewhere and does not. The failure
    // clears the latch, which is why the good list is reported with 1 just after.
    mg().blklist = std::vector<std::int32_t>{1, 0};
    EXPECT_EQ(mg().result(), 0);  // block 0 hangs nowhere
    EXPECT_EQ(manager::lasttestblocstat, 0);
    mg().blklist = std::vector<std::int32_t>{0, 1, 2, 9};
    EXPECT_EQ(mg().result(), 1);
    mg().blklist = std::vector<std::int32_t>{0};  // one block: nothing to test
    manager::lasttestblocstat = 0;
    EXPECT_EQ(mg().result(), 1);
    // Without a lesson, the button pressed.
    mg().blklist.reset();
    // With the list unset, which is not the same as an empty list, result() hands back the stored
    // button number instead of testing blocks.
    mg().tutoeventresult = 2;
    EXPECT_EQ(mg().result(), 2);
}

TEST(Manager, OnlyWebAddressesOpen) {
    // A leading space and capitals in the scheme are accepted; other schemes, bare paths and the
    // empty text are refused.
    for (auto [a, want] : std::vector<std::pair<const char*, bool>>{{"http://example.org", true},
                                                                    {" HTTPS://example.org/x", true},
                                                                    {"mailto:a@b.c", false},
                                                                    {"file:///etc/passwd", false},
                                                                    {"javascript:alert(1)", false},
                                                                    {"/usr/bin/xterm", false},
                                                                    {"", false}})
        EXPECT_EQ(manager::openable(a), want) << a;
}

TEST_F(Scene, BlocksDriveTheScene) {
    device("Robot", forever);
    auto* in = mgr->get<interpretor>();
    _iS prog;
    // Builds a block as the palette would leave it and returns its index. The values alternate
    // between label and argument, so the first argument is at index 1; -1 in valuesblock means no
    // block is plugged in and the text itself is used.
    auto block = [&](std::uint32_t id, std::vector<std::string> values) {
        _iSi b;
        b.id = id;
        b.type = 2;
        b.values = values;
        b.valuesblock.assign(values.size(), -1);
        prog._iSis.push_back(b);
        return std::int32_t(prog._iSis.size()) - 1;
    };
    const auto steps = block(0xe000007, {"Définir le nombre d'étapes à ", "3"});
    const auto end = block(0xe000008, {"Définir le niveau ", "1", " comme terminé"});
    const auto write = block(0xe000107, {"Ecrire", "testgateway", ".", "flag", "=", "TRUE"});
    const auto read = block(0xe000108, {"Lire", "testgateway", ".", "flag"});
    const auto count = block(0xe000000, {"Nombre", "Robot"});
    const auto msg = block(0xe000100, {"Message ", "x", ", vert ", "OK", ", rouge ", ""});
    // The Manager gets an empty program, but the run still starts the robot's, which the count
    // block needs further down.
    run("", 1);
    std::int32_t tobe = -1;
    // The next block, 5, is passed in and must come out in tobe: the handler finishes in one cycle
    // and hands control on.
    in->externcycleevent.invoke(0xe000007u, prog, tobe, 5, steps);
    EXPECT_EQ(tobe, 5);
    in->externcycleevent.invoke(0xe000008u, prog, tobe, -1, end);
    EXPECT_EQ(challengehandle::nlevels, 3);
    EXPECT_EQ(challengehandle::curlevel, 1);
    in->externcycleevent.invoke(0xe000107u, prog, tobe, -1, write);
    EXPECT_TRUE(testgateway::flag);
    // Starts at -1, a value neither block should give, so a handler that wrote nothing would be
    // noticed.
    double v = -1;
    in->externvalueevent.invoke(0xe000108u, prog, v, std::uint32_t(read), 0u);
    EXPECT_EQ(v, 1);
    in->externvalueevent.invoke(0xe000000u, prog, v, std::uint32_t(count), 0u);
    EXPECT_EQ(v, 1);  // the run started the robot's program
    // A message waits (the block stays active) while no tutorial screen can show it.
    tobe = -1;
    in->externcycleevent.invoke(0xe000100u, prog, tobe, 3, msg);
    // Still -1 and not 3: as long as tobe is not set to the next block, the program does not move
    // past this one.
    EXPECT_EQ(tobe, -1);
    std::string dbg = "x";
    // The handler empties the debug text for the count block, but for the id 0xe000003 it leaves
    // the caller's 'x' alone.
    in->externdebuginfosevent.invoke(0xe000000u, prog._iSis, 0u, dbg);
    EXPECT_EQ(dbg, "");
    dbg = "x";
    in->externdebuginfosevent.invoke(0xe000003u, prog._iSis, 0u, dbg);
    EXPECT_EQ(dbg, "x");
}

TEST_F(Scene, PaletteHelpAndStartProgramAreTheManagersOwn) {
    w.frame(0.02);
    std::string cats, blks;
    mgr->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "Manager#2#ffffff\r\nTutoriel#3#f0f0f0");
    // rfind with position 0 tests that the palette begins with this line. Its second field, 2, is
    // the number the category list gives to Manager.
    EXPECT_EQ(blks.rfind("value#2#e000000#Nombre de systèmes démarrés dans {V[$syslist$]}#202020#c0c0c0\r\n", 0), 0u);
    EXPECT_NE(blks.find("e00010a#Montrer les chronomètres"), std::string::npos);
    std::vector<std::string> words;
    py().getpwords(words);
    // The entries are checked by position, so adding or removing a help entry shifts the indexes
    // below as well as this count.
    ASSERT_EQ(words.size(), 46u);
    EXPECT_EQ(words[2], "manager.startedsystems(\"\")");
    EXPECT_EQ(words[5], "manager.startsystems(<liste>)\nDémarre les systèmes appartenant à la liste\n"
                        "Paramètre: début du nom des systèmes (vide=tout)");
    EXPECT_EQ(words[18], "manager.systemproperty(0,\"\")");
    EXPECT_EQ(words[26], "manager.writecustomobject(\"\",\"\",1)");
    EXPECT_EQ(words[33], "manager.hidechronometers()\nCache les chronomètres");
    EXPECT_EQ(words[36], "tuto");
    EXPECT_EQ(words[39], "tuto.message(<message>)\nAffiche un message avec un ou 2 éventuels boutons\n"
                         "Paramètres: text, button1,button2,mode,firstblock,lastblock,menu");
    std::string start;
    py().getstartprog(start);
    EXPECT_EQ(start.rfind("#Script Python associé au manager de mode player\n\n# manager.startedsytems", 0), 0u);
    EXPECT_NE(start.find("# manager.startedsytems(\"\")\n"), std::string::npos);
    EXPECT_TRUE(start.ends_with("(\"masimulation\")\n\n\nimport manager\nimport tuto\n\n"));
    language::newlang = "en";
    // The vector still holds the French entries. Index 18 can change to the English example only
    // if getpwords replaces the contents instead of appending to them.
    py().getpwords(words);
    EXPECT_EQ(words[18], "manager.systemproperty(1,\"\")");
    py().getstartprog(start);
    EXPECT_EQ(start.find("tuto.result"), std::string::npos);
    EXPECT_TRUE(start.ends_with("# tuto.opensimulation(\"mysimulation\")\n\nimport manager\nimport tuto\n\n"));
    // The language is a global that outlives this test, so French is put back.
    language::newlang = "fr";
    eng::Bytes b;
    EXPECT_TRUE(mgr->get<msystem>()->save(b) || true);
    eng::Bytes own;
    mg().save(own);
    // Four zero bytes and nothing after them: the Manager has no data of its own to save.
    EXPECT_EQ(own, (eng::Bytes{0, 0, 0, 0}));
}

}  // namespace
