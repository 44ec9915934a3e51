// The menu's pupil sign-in against a running vantor-server: a teacher's class account with the pupil
// "g:p" of group "g" (scene prefixes "a;b", scene editor allowed, device editor not). The menu opens on
// the class account, clears a pupil left from an earlier visit, asks through its dialog, is refused a
// wrong class code, asks again a second later and signs the pupil in with the group's rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "mainscene/vantormainmenu.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"
#include "tests/server/server_fixture.h"
#include "tests/server/service_user.h"

namespace {

std::vector<std::string> said;
bool saw(const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); }

struct MenuService : ::testing::Test {
    LiveServer server;
    User teacher;
    std::string code, pupilid;
    eng::World world;
    std::string dir;

    void SetUp() override {
        ASSERT_TRUE(server.start("menu"));
        ASSERT_TRUE(server.createAccount("teacher", "teach pass"));
        xyz::setserverroot(server.root);
        ASSERT_TRUE(teacher.signIn("teacher", "teach pass"));
        teacher.use();
        ASSERT_EQ(admin(server.root, teacher, "t*" + teacher.id + "*g:p*cc-p"), "*OKI");
        ASSERT_EQ(admin(server.root, teacher, "7*" + teacher.id + "*g*a;b*1*0"), "*OKI");
        std::string list = admin(server.root, teacher, "J*" + teacher.id);
        ASSERT_TRUE(eng::text::startsWith(list, "*OKI*")) << list;
        pupilid = list.substr(5, list.find('^') - 5);
        teacher.c.getconnectioncode();
        std::string a = teacher.text(45);
        ASSERT_TRUE(eng::text::startsWith(a, "*OKI*")) << a;
        code = a.substr(5);

        dir = std::filesystem::temp_directory_path().string() + "/vantor_menuservice_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        eng::files::setPersistentDataPath(dir);
        world.makeCurrent();
        language::newlang = language::oldlang = "fr";
        login::lastconnectioncode.clear();
        login::connectionusername.clear();
        login::connectionpassword.clear();
        login::pleaseselectmode.clear();
        xyz::phase13 = xyz::phase21 = xyz::phase27 = 0;
        vantormainmenu::mode = -1;
        said.clear();
        vantormainmenu::trace = [](const std::string& l) { said.push_back(l); };
    }
    void TearDown() override {
        vantormainmenu::trace = nullptr;
        std::filesystem::remove_all(dir);
    }
    // Frames of dt seconds of the world clock until the condition holds, at most 10 s of real time.
    template <class F>
    bool until(F done, double dt = 0.01) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world.frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The class account signs in with the teacher's connection code in this world, as the sign-in screen
    // does, and leaves the account in login.
    void classSignIn() {
        auto* o = world.create("sign-in");
        auto* c = o->add<xyz>();
        ASSERT_GE(c->signinwithcode(code), 0);
        ASSERT_TRUE(until([] { return xyz::phase13 == 3; }));
        xyz::phase13 = 0;
        auto parts = eng::text::split(c->answer13, '*');
        ASSERT_GE(parts.size(), 4u) << c->answer13;
        xyz::userid = login::vantoruserid = parts[2];
        login::lastconnectioncode = code;
        world.destroy(o);
        world.frame(0.01);
    }
    eng::widgets::MessageBox* box() {
        if (eng::widgets::MessageBox::openCount(world) == 0) return nullptr;
        for (auto* b : world.allOfType<eng::widgets::MessageBox>())
            if (!b->object().destroying()) return b;
        return nullptr;
    }
    void answer(eng::widgets::MessageBox& b, const std::string& name, const std::string& password) {
        b.fieldObjects()[0]->get<eng::ui::InputField>()->setText(name);
        b.fieldObjects()[1]->get<eng::ui::InputField>()->setText(password);
        b.press(0);
    }
};

TEST_F(MenuService, PupilSignsInWithTheGroupsRightsAfterAWrongCode) {
    classSignIn();
    ASSERT_EQ(login::vantoruserid, teacher.id);
    vantormainmenu::subuserid = "99";  // a pupil of an earlier visit
    vantormainmenu::subusername = "g:old";
    world.registerScene(2, "menu", buildMenuScene);
    world.loadSceneNow(2);
    world.frame(0.01);
    auto* menu = world.allOfType<vantormainmenu>().front();
    EXPECT_FALSE(menu->sceneeditorpanel->activeSelf());
    EXPECT_FALSE(menu->deviceeditorpanel->activeSelf());
    menu->onplay();
    EXPECT_EQ(vantormainmenu::mode, -1) << "Play waits for the pupil";

    // A second after the start the dialog asks, and the earlier pupil is gone.
    ASSERT_TRUE(until([&] { return box() != nullptr; }, 0.1));
    EXPECT_TRUE(vantormainmenu::subuserid.empty());
    EXPECT_TRUE(vantormainmenu::subusername.empty());
    answer(*box(), "g:p", "wrong");
    EXPECT_TRUE(saw("pupil sign-in sent"));
    ASSERT_TRUE(until([&] { return saw("pupil sign-in refused"); }));
    EXPECT_FALSE(menu->insublogin);
    EXPECT_FALSE(menu->sublogged);
    EXPECT_TRUE(vantormainmenu::subuserid.empty());
    // Asked again once a second has passed since the last attempt, not before.
    const std::int32_t last = menu->lastulogtime;
    ASSERT_TRUE(until([&] { return box() != nullptr; }, 0.05));
    EXPECT_GT(eng::Clock::tickDiff(world.clock().tickMs(), last), 1000);

    said.clear();
    answer(*box(), "g:p", "cc-p");
    ASSERT_TRUE(until([&] { return saw("pupil signed in"); }));
    EXPECT_TRUE(saw("group rights asked"));
    EXPECT_EQ(vantormainmenu::subuserid, pupilid);
    EXPECT_EQ(vantormainmenu::subusername, "g:p");
    EXPECT_EQ(vantormainmenu::subuservisiblescenes, "a;b");
    EXPECT_EQ(vantormainmenu::subusercanuseeditor, "1");
    EXPECT_EQ(vantormainmenu::subusercanusedeviceeditor, "0");
    EXPECT_TRUE(menu->sceneeditorpanel->activeSelf());
    EXPECT_FALSE(menu->deviceeditorpanel->activeSelf());
    EXPECT_TRUE(menu->sublogged);
    EXPECT_FALSE(menu->insublogin);
    for (int i = 0; i < 20; ++i) world.frame(0.1);
    EXPECT_EQ(box(), nullptr) << "signed in: no further dialog";
    menu->onplay();
    EXPECT_EQ(vantormainmenu::mode, 1);
    // Leaving forgets the pupil.
    menu->onquit();
    EXPECT_TRUE(vantormainmenu::subuserid.empty());
    EXPECT_TRUE(vantormainmenu::subusername.empty());
}

}  // namespace
