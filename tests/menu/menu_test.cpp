// The start menu built as the application builds it: entries, a pupil's sign-in on a class account, the
// group's rights, the language choice kept for the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "mainscene/vantormainmenu.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {

// Kept at namespace scope because the trace hook set in SetUp is a lambda without captures. It is
// emptied before a test or table row whose lines must not mix with earlier ones.
std::vector<std::string> said;
// Matches a whole trace line, not a part of it, so the text passed in has to be exactly what the
// menu reports.
bool saw(const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); }

// Puts the static state of login, language, xyz and the menu back to known values before a test,
// since statics outlive the world of the test before. What a test wants the menu to find at
// start-up, such as a connection code, has to be set before open().
struct Menu : ::testing::Test {
    eng::World world;
    vantormainmenu* menu = nullptr;
    std::string dir;
    void SetUp() override {
        // Process id and test name together keep parallel runs out of each other's folder, where
        // the saved language file would otherwise be shared.
        dir = std::filesystem::temp_directory_path().string() + "/vantor_menu_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        eng::files::setPersistentDataPath(dir);
        world.makeCurrent();
        language::newlang = language::oldlang = "fr";
        login::lastconnectioncode.clear();
        login::connectionusername.clear();
        login::connectionpassword.clear();
        login::pleaseselectmode.clear();
        login::vantoruserid = "7";
        xyz::phase21 = xyz::phase27 = 0;
        // The tests read -1 as "nothing launched yet"; Play turns it into 1 and the device editor
        // into 2.
        vantormainmenu::mode = -1;
        said.clear();
        vantormainmenu::trace = [](const std::string& l) { said.push_back(l); };
    }
    void TearDown() override {
        // The world is a member and is destroyed with the fixture, after TearDown, so the hook is
        // already gone by then.
        vantormainmenu::trace = nullptr;
        std::filesystem::remove_all(dir);
    }
    // Builds the menu scene under number 2, runs one frame and takes the first menu found. front()
    // needs the scene to hold one, and the pointer is good only until that scene is left.
    void open() {
        world.registerScene(2, "menu", buildMenuScene);
        world.loadSceneNow(2);
        world.frame(0.02);
        menu = world.allOfType<vantormainmenu>().front();
    }
    // Frames of 100 ms of the world clock.
    void wait(int ms) {
        // Rounds up to whole frames: 1200 gives 12 frames, 150 would give 2, and 0 gives none.
        for (int t = 0; t < ms; t += 100) world.frame(0.1);
    }
    // Finds a dialog that is still open. A box that was pressed can remain in the world while it
    // is being destroyed, so those are skipped; the result is null when none is left.
    eng::widgets::MessageBox* box() {
        for (auto* b : world.allOfType<eng::widgets::MessageBox>())
            if (eng::widgets::MessageBox::openCount(world) > 0 && !b->object().destroying()) return b;
        return nullptr;
    }
    // Field 0 takes the name and field 1 the password; the box must have both, as neither index is
    // checked here.
    void fill(eng::widgets::MessageBox& b, const std::string& name, const std::string& password) {
        b.fieldObjects()[0]->get<eng::ui::InputField>()->setText(name);
        b.fieldObjects()[1]->get<eng::ui::InputField>()->setText(password);
    }
};

// The connection code left empty by SetUp is what makes this an ordinary account.
TEST_F(Menu, OrdinaryAccountOffersEveryEntryAndNoPupilDialog) {
    vantormainmenu::subuserid = "99";  // a pupil of an earlier visit
    vantormainmenu::subusername = "g:old";
    login::pleaseselectmode = "1";
    open();
    EXPECT_TRUE(vantormainmenu::subuserid.empty());
    EXPECT_TRUE(vantormainmenu::subusername.empty());
    EXPECT_TRUE(menu->sceneeditorpanel->activeSelf());
    EXPECT_TRUE(menu->deviceeditorpanel->activeSelf());
    EXPECT_TRUE(menu->setupbutton->activeSelf());  // a password account reaches the administration
    EXPECT_FALSE(menu->startingpanel->activeSelf());
    // Longer than the 1200 ms within which a class account gets its dialog, so finding none here
    // is not a matter of asking too early.
    wait(1500);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(world), 0);
    // A launch request waits for a pupil's sign-in, which an ordinary account never has.
    EXPECT_EQ(login::pleaseselectmode, "1");
    EXPECT_EQ(vantormainmenu::mode, -1);
    // The code and the alias are read from the input fields when Play is pressed; the accented
    // letter shows that the name passes through unchanged.
    menu->muif->get<eng::ui::InputField>()->setText("ABC123");
    menu->mualiasif->get<eng::ui::InputField>()->setText("Zoé");
    menu->onplay();
    EXPECT_EQ(vantormainmenu::mode, 1);
    EXPECT_EQ(vantormainmenu::multiusercode, "ABC123");
    EXPECT_EQ(vantormainmenu::multiuserdisplayname, "Zoé");
}

// A connection code makes this a class account: the editor panels stay hidden and Play does
// nothing until a pupil has signed in.
TEST_F(Menu, ClassAccountAsksThePupilAndSendsNothingForAnEmptyField) {
    login::lastconnectioncode = "CODE";
    open();
    EXPECT_FALSE(menu->sceneeditorpanel->activeSelf());
    EXPECT_FALSE(menu->deviceeditorpanel->activeSelf());
    menu->onplay();
    EXPECT_EQ(vantormainmenu::mode, -1) << "Play waits for the pupil";
    wait(1200);
    auto* b = box();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->fieldObjects().size(), 2u);
    EXPECT_EQ(b->fieldObjects()[1]->get<eng::ui::InputField>()->contentType,
              eng::ui::InputField::ContentType::Password);
    ASSERT_EQ(b->buttonObjects().size(), 2u);
    // The flag is up from the moment the dialog is shown, before anything has been sent.
    EXPECT_TRUE(menu->insublogin);
    // With a name but no password, the press closes the dialog, sends nothing and lowers
    // insublogin, which lets the menu ask again.
    fill(*b, "g:p", "");
    b->press(0);
    EXPECT_FALSE(saw("pupil sign-in sent"));
    EXPECT_FALSE(menu->insublogin);
    // One frame lets the pressed box go away before the open ones are counted.
    world.frame(0.02);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(world), 0);
    // The dialog comes back a second later.
    wait(1200);
    b = box();
    ASSERT_NE(b, nullptr);
    fill(*b, "g:p", "secret");
    b->press(0);
    EXPECT_TRUE(saw("pupil sign-in sent"));
    EXPECT_EQ(vantormainmenu::subusername, "g:p");
    // Still up after sending: this time it stands for the wait for the server's answer.
    EXPECT_TRUE(menu->insublogin);
}

// Hands answers straight to the two handlers, with no server. A name with a group in front of ":"
// needs a second answer, the group's rights, before the sign-in is finished.
TEST_F(Menu, PupilAndGroupAnswers) {
    login::lastconnectioncode = "CODE";
    open();
    // The first three strings are input and the rest is the expected state. An empty group means
    // that no rights answer is delivered for that row.
    struct Case {
        std::string name, answer, group;
        bool insublogin, sublogged;
        std::string id, scenes;
        bool editor, devices;
    };
    // "*OKI*42" yields the id 42, what follows the five characters "*OKI*". "*OKI$a;b$1$0" is
    // split at "$": scenes "a;b", scene editor 1 (shown), device editor 0 (hidden).
    const Case cases[] = {
        {"p", "*OKI*42", "", false, true, "42", "", false, false},
        {"g:p", "*OKI*42", "*OKI$a;b$1$0", false, true, "42", "a;b", true, false},
        {"g:p", "*OKI*42", "*OKI$x", false, true, "42", "", false, false},  // malformed rights still finish
        {":p", "*OKI*5", "", false, true, "5", "", false, false},           // ":" first is no group
        {"p", "*OKI", "", false, false, "", "", false, false},              // four characters: refused
        {"p", "*ERR*1", "", false, false, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.answer + " " + c.group);
        // The rows share one menu, so what a row may have changed is put back first; otherwise the
        // editor panel opened by the second row would still be showing in the third.
        menu->sceneeditorpanel->setActive(false);
        menu->deviceeditorpanel->setActive(false);
        vantormainmenu::subuserid.clear();
        vantormainmenu::subuservisiblescenes.clear();
        // Puts the menu in the state it has after a sign-in was sent, which is when an answer
        // arrives.
        menu->insublogin = true;
        menu->sublogged = false;
        vantormainmenu::subusername = c.name;
        said.clear();
        menu->subuseranswer(c.answer);
        if (!c.group.empty()) {
            EXPECT_TRUE(menu->insublogin) << "the group's rights come first";
            EXPECT_TRUE(saw("group rights asked"));
            menu->groupanswer(c.group);
        }
        // insublogin ends false in all rows, accepted or refused; sublogged is what tells the two
        // outcomes apart.
        EXPECT_EQ(menu->insublogin, c.insublogin);
        EXPECT_EQ(menu->sublogged, c.sublogged);
        EXPECT_EQ(vantormainmenu::subuserid, c.id);
        EXPECT_EQ(vantormainmenu::subuservisiblescenes, c.scenes);
        EXPECT_EQ(menu->sceneeditorpanel->activeSelf(), c.editor);
        EXPECT_EQ(menu->deviceeditorpanel->activeSelf(), c.devices);
    }
    // Signed in: Play goes, a launch request is served once.
    menu->sublogged = true;
    // The last row was refused, so the sign-in is set by hand. The request is then picked up by a
    // frame, without a call to onplay, and emptied so that it does not launch again.
    login::pleaseselectmode = "2";
    world.frame(0.02);
    EXPECT_EQ(vantormainmenu::mode, 1);
    EXPECT_TRUE(login::pleaseselectmode.empty());
}

TEST_F(Menu, LaunchCredentialsSignInWithoutADialogAndQuitForgetsThePupil) {
    login::lastconnectioncode = "CODE";
    // Name and password must be in place before open(); the menu then sends them itself instead of
    // showing the dialog, and empties both once used.
    login::connectionusername = "g:p";
    login::connectionpassword = "pw";
    open();
    wait(1200);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(world), 0);
    EXPECT_TRUE(saw("pupil sign-in sent"));
    EXPECT_TRUE(login::connectionusername.empty());
    EXPECT_TRUE(login::connectionpassword.empty());
    // The name has a group, so the rights answer is still due at this point. The id is set by hand
    // on the next line so that onquit has one to clear whatever the state of the sign-in.
    menu->subuseranswer("*OKI*42");
    vantormainmenu::subuserid = "42";
    menu->onquit();
    EXPECT_TRUE(vantormainmenu::subuserid.empty());
    EXPECT_TRUE(vantormainmenu::subusername.empty());
}

// Follows one switch through its effects: the language codes, the texts already on screen and the
// file read at the next start.
TEST_F(Menu, LanguageSwitchRetranslatesAndIsKept) {
    open();
    auto* label = world.create("label")->add<eng::ui::Text>();
    // A French text, matching the language set in SetUp; the switch finds it in the world and
    // replaces it with its English counterpart.
    label->setText("Annuler");
    language::setlanguage(1);
    EXPECT_EQ(language::newlang, "en");
    // oldlang catches up with newlang once the texts are changed, so the next switch, to 8, starts
    // from the language the label is really in.
    EXPECT_EQ(language::oldlang, "en");
    EXPECT_EQ(label->text(), "Cancel");
    auto kept = eng::files::readBytes(dir + "/vntlang.bin");
    ASSERT_TRUE(kept);
    // The language number is stored as four bytes, lowest first: 1 becomes 1, 0, 0, 0.
    EXPECT_EQ(*kept, (eng::Bytes{1, 0, 0, 0}));
    language::setlanguage(8);
    EXPECT_EQ(label->text(), "Отменить");
    language::setlanguage(12);  // no such language: English
    EXPECT_EQ(language::newlang, "en");
    EXPECT_EQ(label->text(), "Cancel");

    // Changed behind the back of setlanguage, so the "en" seen after loading can only have come
    // from the file.
    language::newlang = "fr";
    EXPECT_TRUE(language::loadsavedlanguage());
    EXPECT_EQ(language::newlang, "en");
    // A file too short for the four-byte number is refused. In the first round newlang still holds
    // "en" from the load above, so "fr" shows that a failed load falls back to French and does not
    // keep the current language.
    for (const eng::Bytes& bad : {eng::Bytes{1, 0}, eng::Bytes{}}) {
        eng::files::writeBytes(dir + "/vntlang.bin", bad);
        EXPECT_FALSE(language::loadsavedlanguage());
        EXPECT_EQ(language::newlang, "fr");
    }
    std::filesystem::remove(dir + "/vntlang.bin");
    EXPECT_FALSE(language::loadsavedlanguage());
    EXPECT_EQ(language::newlang, "fr");
}

// After ten frames of 0.02 s the value is about 0.0130, as 0.9^10 is 0.349. If the first frame
// does not count it is about 0.0123, still within the tolerance, while an unsmoothed 0.02 would
// fail.
TEST(LanguageFrameTime, SmoothsTowardsTheFrameTime) {
    eng::World world;
    world.makeCurrent();
    auto* l = world.create("lang")->add<language>();
    for (int n = 0; n < 10; ++n) world.frame(0.02);
    // 0.02 (1 - 0.9^n) after n frames (the first frame may count as its own start).
    EXPECT_NEAR(l->deltaTime, 0.02f * (1 - std::pow(0.9f, 10.0f)), 0.0025f);
    // 0.0167 s is 16.7 ms, and 1 / 0.0167 = 59.9 is shown rounded to 60.
    EXPECT_EQ(language::frametimeline(0.0167f), "16.7 ms (60 fps)");
}

}  // namespace

namespace {

// The device-editor and setup entries lead to scenes 4 and 5, whose back button returns to the menu; the
// menu's fields, its server client included, are registered in stored order.
TEST_F(Menu, DeviceEditorAndSetupOpenTheirScenesAndComeBack) {
    // Both targets are registered before the menu opens; open() itself adds just the menu, under
    // number 2.
    world.registerScene(4, "deviceeditor", buildDeviceEditorScene);
    world.registerScene(5, "setup", buildSetupScene);
    open();
    const auto* t = menu->reflectType();
    ASSERT_TRUE(t);
    std::vector<std::string> names;
    // Members that are not fields are passed over; the comparison below is by position, so moving
    // a field in the registration fails as surely as renaming it.
    for (const auto& m : t->members)
        if (m.field) names.push_back(m.name);
    const std::vector<std::string> want{"startingpanel", "fullscreenbutton", "setupbutton", "versioninfo",
                                        "muif", "mualiasif", "sceneeditorpanel", "deviceeditorpanel", "xyz",
                                        "lastulogtime", "insublogin", "sublogged"};
    EXPECT_EQ(names, want);
    for (int target : {4, 5}) {
        if (target == 4)
            menu->ondeviceeditor();
        else
            menu->setup();
        // The scene change is given three frames to take place before its result is looked at.
        for (int i = 0; i < 3; ++i) world.frame(0.02);
        EXPECT_FALSE(saw("no scene " + std::to_string(target)));
        EXPECT_EQ(world.activeSceneName(), target == 4 ? "deviceeditor" : "setup");
        // The menu went with its scene, so the fixture's pointer must not be used from here until
        // it is fetched again at the end of the round.
        EXPECT_TRUE(world.allOfType<vantormainmenu>().empty());
        if (target == 4) {
            EXPECT_EQ(vantormainmenu::mode, 2);
        }
        // The device editor leaves through its tool bar's Quit (nothing changed: no warning).
        eng::Object* back = world.find(target == 4 ? "Quit" : "back");
        ASSERT_TRUE(back && back->get<eng::ui::Button>());
        back->get<eng::ui::Button>()->onClick.invoke();
        for (int i = 0; i < 3; ++i) world.frame(0.02);
        EXPECT_EQ(world.activeSceneName(), "menu");
        ASSERT_FALSE(world.allOfType<vantormainmenu>().empty());
        // The menu that came back is a new object, and the next round presses its setup entry
        // through this pointer.
        menu = world.allOfType<vantormainmenu>().front();
    }
}

}  // namespace
