// The launch and sign-in screens as their scenes are built, against a running vantor-server, driven by a
// user's pointer presses and typing: a teacher's password sign-in, a wrong password and then too many, a
// class code a teacher was given, cancel before the answer comes, and a host launch that signs a pupil
// in without a tap and opens play.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/startscenes.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/files.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "mainscene/vantormainmenu.h"
#include "storage/login.h"
#include "storage/startwebgl.h"
#include "storage/theme.h"
#include "storage/xyz.h"
#include "tests/server/server_fixture.h"
#include "tests/server/service_user.h"

namespace {

// Both trace hooks append here. It sits at file scope so that hooks which capture nothing can
// reach it, and SetUp empties it so a test sees just its own lines.
std::vector<std::string> said;
// Compares whole lines, not parts of them: "login failed NO9" is found only if a trace line is
// exactly that.
bool saw(const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); }

// GoogleTest builds a new fixture for each test, so the server, the world and the counter start
// fresh. The login, xyz, language and menu values are static and outlive it, which is why SetUp
// resets them by hand.
struct SignInService : ::testing::Test {
    LiveServer server;
    eng::World world;
    std::string dir;
    // Raised by the builder of scene 3, so a test can wait for play to open without building the
    // real play scene.
    int playopened = 0;

    void SetUp() override {
        // A fatal failure here ends SetUp and GoogleTest skips the test body, so no test runs
        // against a server that did not start.
        ASSERT_TRUE(server.start("signin"));
        ASSERT_TRUE(server.createAccount("teacher", "teach pass"));
        // The launch screen sets the root from $VANTOR_SERVER, as the app gets it from tools/start.sh.
        setenv("VANTOR_SERVER", server.root.c_str(), 1);
        // Most tests load the sign-in scene directly and never pass the launch screen, so the root
        // has to be set here as well.
        xyz::setserverroot(server.root);
        // The process id keeps test programs running at the same time apart. Tests within one
        // process reuse the path, which works because TearDown removes the directory.
        dir = std::filesystem::temp_directory_path().string() + "/vantor_signin_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        eng::files::setPersistentDataPath(dir);
        world.makeCurrent();
        world.service<eng::RenderSystem>().setScreenSize(960, 600);
        // The failure messages are compared in French, and the host launch test can only see its
        // switch to "en" because the language starts as something else.
        language::newlang = language::oldlang = "fr";
        // A value left by an earlier test could pass for a result of this one: the cancel test,
        // for example, expects vantoruserid still to be empty at its end.
        for (auto* s : {&login::vantoruserid, &login::vantorusername, &login::vantoruserstatus,
                        &login::lastconnectioncode, &login::connectionusername, &login::connectionpassword,
                        &login::pleaseselectmode, &login::keptname, &login::keptcode, &xyz::userid})
            s->clear();
        xyz::phase13 = xyz::phase21 = xyz::phase27 = 0;
        startwebgl::dizizidaderir = false;
        // No test expects -1, so the mode 1 checked after a host launch must have been set during
        // that launch.
        vantormainmenu::mode = -1;
        said.clear();
        startwebgl::trace = [](const std::string& l) { said.push_back(l); };
        vantormainmenu::trace = [](const std::string& l) { said.push_back(l); };
        screens::controls = false;
        // The indices are what the tests compare with activeScene(): 1 is the sign-in screen, 2
        // the menu and 3 play.
        world.registerScene(0, "start", buildStartScene);
        world.registerScene(1, "login", buildLoginScene);
        world.registerScene(2, "menu", buildMenuScene);
        // Capturing the fixture is fine here because the world that keeps this builder is itself a
        // member of the fixture.
        world.registerScene(3, "main", [this](eng::World& w) {
            ++playopened;
            screens::endlaunchoverlay(w, 3);
            w.create("main");
        });
    }
    // Undoes what lives outside the fixture: hooks, launch text, environment and files.
    void TearDown() override {
        startwebgl::trace = nullptr;
        vantormainmenu::trace = nullptr;
        startwebgl::launchtext.clear();
        unsetenv("VANTOR_SERVER");
        // If this variable stayed set, the local account button could appear in a later test that
        // expects a sign-in screen without it.
        unsetenv("VANTOR_CREDENTIAL_FILE");
        std::filesystem::remove_all(dir);
    }
    // Runs frames until the condition holds or the time is up. The condition is tested before the
    // first frame, so one that is already true returns at once without advancing the world.
    template <class F>
    bool until(F done, double seconds = 10) {
        // The limit is in real time because the server answers in real time. World time runs
        // separately: with 0.02 s a frame and at least 2 ms of sleep, 10 real seconds give at most
        // 5000 frames, or 100 s of world time.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world.frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(0.02);
    }
    // An object under a hidden parent counts as not shown, so nullptr means either missing or
    // hidden. The test on found keeps the first match, since the loop still goes on to the
    // remaining roots.
    eng::Object* shown(const std::string& name) {
        eng::Object* found = nullptr;
        for (eng::Object* root : world.roots())
            root->walk([&](eng::Object& o) {
                if (!found && o.name() == name && o.activeInHierarchy()) found = &o;
                return !found;
            });
        return found;
    }
    // A press and release of the pointer in the middle of a shown control, as a user clicks it.
    void click(const std::string& name) {
        eng::Object* o = shown(name);
        // A failed assertion leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_NE(o, nullptr) << name << " is not shown";
        clickon(*o);
    }
    void clickon(eng::Object& o) {
        // z and w are the width and height: a rectangle of (100, 200, 80, 40) is pressed at (140,
        // 220).
        const glm::vec4 r = eng::ui::rectOf(o).screenRect();
        auto& in = world.service<eng::Input>();
        // Move, press and release each get a frame of their own, so the interface meets them as
        // separate steps and not as one combined change.
        in.injectMouseMove({r.x + r.z / 2, r.y + r.w / 2});
        frames(1);
        in.injectMouseButton(0, true);
        frames(1);
        in.injectMouseButton(0, false);
        frames(1);
    }
    // The injected text names no target, so the click has to come first to give the field the
    // focus.
    void type(const std::string& field, const std::string& text) {
        click(field);
        world.service<eng::Input>().injectText(text);
        frames(1);
    }
    eng::ui::InputField* field(const std::string& name) {
        eng::Object* o = shown(name);
        return o ? o->get<eng::ui::InputField>() : nullptr;
    }
    // Returns an empty string while the panel is hidden, so a comparison with the expected message
    // fails cleanly instead of following a null pointer.
    std::string failure() {
        eng::Object* p = shown("failedpanel");
        return p ? p->getInChildren<eng::ui::Text>(true)->text() : std::string();
    }
    void openlogin() {
        world.loadSceneNow(1);
        frames(3);
    }
    // An empty name leaves the name field untouched. The repeated attempts use this, since the
    // screen keeps the name after a refusal but empties the password.
    void signin(const std::string& name, const std::string& password) {
        if (!name.empty()) type("name", name);
        type("password", password);
        click("loginbutton");
    }
};

TEST_F(SignInService, TeacherPasswordSignInFillsTheAccountAndOpensTheMenu) {
    openlogin();
    signin("teacher", "teach pass");
    ASSERT_TRUE(until([&] { return world.activeScene() == 2; }));
    EXPECT_EQ(login::vantorusername, "teacher");
    EXPECT_FALSE(login::vantoruserid.empty());
    EXPECT_EQ(xyz::userid, login::vantoruserid);
    // Stays empty because this sign-in used a password; the class code test expects the code here.
    EXPECT_TRUE(login::lastconnectioncode.empty());
    EXPECT_TRUE(saw("login ok " + login::vantoruserstatus));
    // Searches inside each line, so the password is caught even as part of a longer message.
    for (auto& l : said) EXPECT_EQ(l.find("teach pass"), std::string::npos) << l;
}

TEST_F(SignInService, AWrongPasswordSaysSoAndKeepsTheNameAndRepeatedOnesAreHeldBack) {
    openlogin();
    signin("teacher", "wrong");
    ASSERT_TRUE(until([&] { return shown("failedpanel") != nullptr; }));
    EXPECT_EQ(failure(), "La connexion a échoué, vérifiez svp vos informations de connexion.");
    EXPECT_EQ(field("name")->text(), "teacher");
    EXPECT_TRUE(field("password")->text().empty());
    // More wrong passwords: the service holds the account back and the screen says so.
    bool heldback = false;
    // The exact limit is left to the service: with the first attempt, up to 13 wrong passwords are
    // sent, and the loop stops at the first answer that reports the hold.
    for (int i = 0; i < 12 && !heldback; ++i) {
        // The old panel must be closed first, or the wait below would be met at once by the
        // previous failure.
        click("failedok");
        signin("", "wrong");
        ASSERT_TRUE(until([&] { return shown("failedpanel") != nullptr; }, 40));
        heldback = failure() == "Trop d'essais : réessayez dans quelques minutes";
    }
    EXPECT_TRUE(heldback);
    EXPECT_TRUE(saw("login failed NO9"));
    EXPECT_EQ(world.activeScene(), 1);
}

TEST_F(SignInService, AClassCodeSignsInAsTheClassAccountAndTheMenuAsksForThePupil) {
    User teacher;
    // A separate client signs in as the teacher to obtain the code, apart from the screen under
    // test.
    ASSERT_TRUE(teacher.signIn("teacher", "teach pass"));
    teacher.use();
    teacher.c.getconnectioncode();
    std::string a = teacher.text(45);
    ASSERT_TRUE(eng::text::startsWith(a, "*OKI*")) << a;
    // Drops the five characters of "*OKI*": an answer of "*OKI*AB12" would leave "AB12".
    const std::string code = a.substr(5);
    // This id is static and shared with the screens, so it is emptied before the screen does its
    // own sign-in.
    xyz::userid.clear();
    openlogin();
    // Typed in lower case with a space at either end, yet lastconnectioncode must later equal the
    // code as issued, so the screen has to tidy what was typed.
    std::string typed = " " + code + " ";
    std::transform(typed.begin(), typed.end(), typed.begin(), [](char c) { return char(std::tolower(c)); });
    type("connectioncode", typed);
    EXPECT_EQ(shown("name"), nullptr) << "a code hides the name and the password";
    click("loginbutton");
    ASSERT_TRUE(until([&] { return world.activeScene() == 2; }));
    EXPECT_EQ(login::lastconnectioncode, code);
    EXPECT_EQ(login::vantorusername, "teacher");
    // The code owner's status kept apart; an account made with --create-account has status 0, so the
    // class account's status is "6" (a "2" or "3" would make it "5").
    EXPECT_EQ(login::vantormainuserstatus, "0");
    EXPECT_EQ(login::vantoruserstatus, "6");
    // The dialog may open some frames after the menu scene becomes active, hence a second wait.
    ASSERT_TRUE(until([&] { return eng::widgets::MessageBox::openCount(world) > 0; }));
    EXPECT_TRUE(saw("pupil dialog"));
}

TEST_F(SignInService, CancelBeforeTheAnswerLeavesTheScreenAsItWas) {
    openlogin();
    type("name", "teacher");
    // The service is held still, so the answer can only come after the cancel.
    ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
    type("password", "teach pass");
    click("loginbutton");
    // A stopped process keeps its sockets open, so the request hangs instead of failing and the
    // wait panel stays up to be cancelled.
    ASSERT_NE(shown("waitpanel"), nullptr);
    click("cancel");
    ASSERT_EQ(kill(server.pid, SIGCONT), 0);
    EXPECT_EQ(shown("waitpanel"), nullptr);
    EXPECT_TRUE(saw("login cancelled"));
    // Time enough for the answer to land and be dropped.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Runs the full two seconds, unlike until(), because the point is that nothing happens and
    // there is no event to wait for.
    while (std::chrono::steady_clock::now() < end) {
        world.frame(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(world.activeScene(), 1);
    EXPECT_TRUE(login::vantoruserid.empty());
    EXPECT_EQ(shown("failedpanel"), nullptr);
    EXPECT_EQ(shown("loggedpanel"), nullptr);
    EXPECT_EQ(field("name")->text(), "teacher");
}

TEST_F(SignInService, AHostLaunchSignsThePupilInWithoutATapAndOpensPlay) {
    User teacher;
    ASSERT_TRUE(teacher.signIn("teacher", "teach pass"));
    teacher.use();
    // Creates the pupil "g:p" with the password "cc-p" under the teacher's account; the launch
    // text below names the same pair.
    ASSERT_EQ(admin(server.root, teacher, "t*" + teacher.id + "*g:p*cc-p"), "*OKI");
    ASSERT_EQ(admin(server.root, teacher, "7*" + teacher.id + "*g*a;b*1*0"), "*OKI");
    teacher.c.getconnectioncode();
    std::string a = teacher.text(45);
    ASSERT_TRUE(eng::text::startsWith(a, "*OKI*")) << a;
    const std::string code = a.substr(5);
    xyz::userid.clear();
    std::string text;
    // Eight comma-separated fields, matching "fields=8" in the trace. "EN" ends up as "en", the 3
    // as the quality level, and the 120 as a target frame rate of 50.
    xyz::CryptString(code + ",g:p,cc-p,2,EN,1,3,120", text, 0);
    // Has to be set before scene 0 is loaded, since the launch starts from this text without any
    // further input.
    startwebgl::launchtext = text;
    world.loadSceneNow(0);
    ASSERT_TRUE(until([&] { return playopened > 0; }, 20));
    EXPECT_TRUE(startwebgl::dizizidaderir);
    frames(2);
    EXPECT_EQ(world.findWithTag("transitionma"), nullptr) << "the launch overlay goes once play opens";
    EXPECT_TRUE(saw("login launch fields=8 quality=3 fps=50 lang=en"));
    EXPECT_EQ(language::newlang, "en");
    EXPECT_EQ(world.service<eng::RenderSystem>().qualityLevel(), 3);
    EXPECT_EQ(world.service<eng::RenderSystem>().targetFrameRate(), 50);
    EXPECT_TRUE(saw("pupil signed in"));
    EXPECT_EQ(vantormainmenu::mode, 1);
    EXPECT_FALSE(vantormainmenu::subuserid.empty());
    EXPECT_TRUE(startwebgl::launchtext.empty());
    // The launch text carries both the pupil's password and the class code, so neither may turn up
    // inside a trace line.
    for (auto& l : said) {
        EXPECT_EQ(l.find("cc-p"), std::string::npos) << l;
        EXPECT_EQ(l.find(code), std::string::npos) << l;
    }
}

// The account ./run made, in one press of the sign-in screen, again after Quit from the menu; its password
// comes from its file and goes nowhere else. Without that file there is no such button.
TEST_F(SignInService, TheLocalAccountSignsInInOnePressAgainAfterQuit) {
    openlogin();
    EXPECT_EQ(shown("localaccount"), nullptr) << "no local account, no button";
    const std::string cred = dir + "/local-account";
    // The name is on the first line and the password on the second.
    ASSERT_TRUE(eng::files::writeText(cred, "teacher\nteach pass\n"));
    setenv("VANTOR_CREDENTIAL_FILE", cred.c_str(), 1);
    // The second round shows that Quit leaves nothing behind that would stop the same button from
    // signing in again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        openlogin();
        click("localaccount");
        ASSERT_TRUE(until([&] { return world.activeScene() == 2; }));
        EXPECT_EQ(login::vantorusername, "teacher");
        EXPECT_EQ(xyz::userid, login::vantoruserid);
        frames(3);
        click("quit");
        ASSERT_TRUE(until([&] { return world.activeScene() == 1; }));
        frames(2);
        EXPECT_TRUE(field("name")->text().empty());
        EXPECT_TRUE(field("password")->text().empty()) << "the password is never put in a field";
    }
    for (auto& l : said) EXPECT_EQ(l.find("teach pass"), std::string::npos) << l;
    // A wrong password in the file is refused like a typed one.
    ASSERT_TRUE(eng::files::writeText(cred, "teacher\nnot it\n"));
    // The sign-in screen was already open when the file was rewritten, so the refusal shows that
    // the password is read at the press and not when the screen is built.
    click("localaccount");
    ASSERT_TRUE(until([&] { return shown("failedpanel") != nullptr; }));
    EXPECT_EQ(failure(), "La connexion a échoué, vérifiez svp vos informations de connexion.");
    EXPECT_EQ(world.activeScene(), 1);
}

// A host launch whose pupil is refused: the menu asks for the pupil, and the launch overlay no longer
// lies over that dialog, so the pupil's own name and password typed into it sign in and play opens.
TEST_F(SignInService, ARefusedHostLaunchPupilGetsADialogTheOverlayDoesNotHide) {
    User teacher;
    ASSERT_TRUE(teacher.signIn("teacher", "teach pass"));
    teacher.use();
    ASSERT_EQ(admin(server.root, teacher, "t*" + teacher.id + "*g:p*cc-p"), "*OKI");
    ASSERT_EQ(admin(server.root, teacher, "7*" + teacher.id + "*g*a;b*1*0"), "*OKI");
    teacher.c.getconnectioncode();
    std::string a = teacher.text(45);
    ASSERT_TRUE(eng::text::startsWith(a, "*OKI*")) << a;
    const std::string code = a.substr(5);
    xyz::userid.clear();
    std::string text;
    // The class code is valid and only the pupil's password is wrong, so the launch gets as far as
    // the menu before it is refused.
    xyz::CryptString(code + ",g:p,wrong,2,fr,1,0,50", text, 0);
    startwebgl::launchtext = text;
    world.loadSceneNow(0);
    ASSERT_TRUE(until([&] { return saw("pupil sign-in refused"); }, 20));
    ASSERT_TRUE(until([&] { return eng::widgets::MessageBox::openCount(world) > 0; }));
    frames(2);
    EXPECT_EQ(world.findWithTag("transitionma"), nullptr) << "the overlay went with the dialog";
    eng::widgets::MessageBox* box = nullptr;
    for (auto* b : world.allOfType<eng::widgets::MessageBox>())
        if (b->object().activeInHierarchy()) box = b;
    ASSERT_NE(box, nullptr);
    // Asserted before the indexing below, which takes the name field first, the password field
    // second and OK as the first button.
    ASSERT_EQ(box->fieldObjects().size(), 2u);
    eng::Object* name = box->fieldObjects()[0];
    eng::Object* password = box->fieldObjects()[1];
    eng::Object* ok = box->buttonObjects()[0];
    // The dialog is driven by pointer position, as a user would, so an overlay still lying on top
    // would take the clicks and play would never open.
    clickon(*name);
    world.service<eng::Input>().injectText("g:p");
    frames(1);
    clickon(*password);
    world.service<eng::Input>().injectText("cc-p");
    frames(1);
    clickon(*ok);
    ASSERT_TRUE(until([&] { return playopened > 0; }, 20)) << "the clicks reached the dialog";
    EXPECT_TRUE(saw("pupil signed in"));
}

}  // namespace
