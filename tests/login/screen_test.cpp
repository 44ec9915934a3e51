// The sign-in screen's component in a world with a stand-in transport: what a sign-in sends and when,
// the answers it reads (success opens scene 2, a refusal says why and keeps the name), cancel then a late
// answer, the host launch that signs in without a tap, the launch text naming an account, Tab between
// the fields and the typed name and code kept across the theme button.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/files.h"
#include "engine/net/http.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/events.h"
#include "localisation/language.h"
#include "storage/framing.h"
#include "storage/login.h"
#include "storage/startwebgl.h"
#include "storage/theme.h"
#include "core/vantormainmenustate.h"
#include "storage/xyz.h"

namespace {

using eng::net::HttpRequest;
using eng::net::HttpResponse;
using eng::net::RequestId;

// A transport that sends nothing. It keeps the text of each request, and a request counts as
// finished only once the test has called answer() for its id. The test thus decides when a reply
// comes, or that none does, and can look at the screen in between.
class Stand : public eng::net::HttpTransport {
public:
    std::vector<std::pair<RequestId, std::string>> sent;  // the requests' texts, descrambled
    // Replies waiting to be collected, by request id. take() removes them.
    std::map<RequestId, HttpResponse> answers;
    RequestId next = 1;
    // The scrambled text is looked for in the "datas" field first and then after "?r=" in the
    // address, so both ways of sending end up in the same list. The id returned is the one
    // recorded with the text.
    RequestId start(HttpRequest r) override {
        std::string plain, datas;
        for (auto& [k, v] : r.fields)
            if (k == "datas") datas = v;
        // The 3 skips the length of "?r=" itself, leaving just the scrambled text.
        if (datas.empty() && r.url.find("?r=") != std::string::npos) datas = r.url.substr(r.url.find("?r=") + 3);
        xyz::DecryptString(datas, plain);
        sent.push_back({next, plain});
        return next++;
    }
    void poll() override {}
    bool finished(RequestId id) const override { return answers.count(id) > 0; }
    // Hands a reply over once. After that the id is unknown again, and finished() returns false
    // for it.
    std::optional<HttpResponse> take(RequestId id) override {
        auto it = answers.find(id);
        if (it == answers.end()) return std::nullopt;
        HttpResponse r = it->second;
        answers.erase(it);
        return r;
    }
    void cancel(RequestId) override {}  // the answer still arrives: the screen must ignore it
    float progress(RequestId) const override { return 0; }
    // Status 0 stands for a request that never completed. Only a body with status 200 is framed,
    // as the client expects of a real answer, and any other goes out as it is.
    void answer(RequestId id, const std::string& body, int status = 200) {
        HttpResponse r;
        r.completed = status != 0;
        r.status = status;
        const std::string framed = status == 200 ? xyzframe::frame(body) : body;
        r.body.assign(framed.begin(), framed.end());
        answers[id] = r;
    }
};

// The trace lines of the current test. They are kept outside the fixture so that the trace
// function can reach them without capturing anything.
std::vector<std::string> said;
// Compares whole lines, so a trace with something added at its end does not count as seen.
bool saw(const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); }

struct Screen : ::testing::Test {
    Stand stand;  // outlives the world, whose clients still hold it while they go
    eng::World world;
    // These pointers are set by build(), so they point into the scene built last. A test that has
    // the scene rebuilt goes on with the new fields.
    login* lg = nullptr;
    eng::ui::InputField *name = nullptr, *password = nullptr, *code = nullptr;
    // Counts how often scene 2 was built, which is how the tests see that a sign-in went through,
    // and that it did so only once.
    int menuopened = 0;
    std::string dir;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path().string() + "/vantor_screen_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        eng::files::setPersistentDataPath(dir);
        world.makeCurrent();
        language::newlang = language::oldlang = "fr";
        xyz::phase13 = 0;
        theme::thetheme = 1;
        // These texts are static and outlive a world, so an account or a kept name from one test
        // would otherwise appear in the next.
        for (auto* s : {&login::vantoruserid, &login::vantorusername, &login::vantoruserstatus,
                        &login::lastconnectioncode, &login::connectionusername, &login::connectionpassword,
                        &login::pleaseselectmode, &login::keptname, &login::keptcode})
            s->clear();
        said.clear();
        startwebgl::trace = [](const std::string& l) { said.push_back(l); };
        // Scene 1 is the screen under test. Scene 2 only counts that it was opened and makes one
        // object, so the real menu isn't needed.
        world.registerScene(1, "login", [this](eng::World& w) { build(w); });
        world.registerScene(2, "menu", [this](eng::World& w) {
            ++menuopened;
            w.create("menu");
        });
    }
    void TearDown() override {
        startwebgl::trace = nullptr;
        // A launch text left over would sign the next test in by itself as soon as its screen
        // opened.
        startwebgl::launchtext.clear();
        std::filesystem::remove_all(dir);
    }
    // The sign-in screen's parts as its scene builder makes them.
    void build(eng::World& w) {
        auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
        eng::Object* root = &canvas.object();
        auto* o = w.create("login");
        auto* c = o->add<xyz>();
        c->settransport(&stand);
        lg = o->add<login>();
        lg->xyz = c;
        auto field = [&](const char* n, float y) {
            auto* f = eng::ui::makeInputField(root, n, {300, 40});
            eng::ui::rectOf(f->object()).setAnchoredPosition({0, y});
            return f;
        };
        name = field("name", 100);
        password = field("password", 50);
        password->contentType = eng::ui::InputField::ContentType::Password;
        code = field("connectioncode", 0);
        lg->name = &name->object();
        lg->password = &password->object();
        lg->connectioncode = &code->object();
        // The three panels are made alike, each with a text inside. failedtext() reads the one in
        // the failed panel.
        for (auto* p : {&lg->waitpanel, &lg->failedpanel, &lg->loggedpanel}) {
            auto* pn = eng::ui::makePanel(root, "panel", {200, 100});
            eng::ui::makeText(&pn->object(), "text", "", {190, 40});
            *p = &pn->object();
        }
    }
    // The two frames let the screen start and act on a launch text, so a text has to be in place
    // before this call.
    void open() {
        world.loadSceneNow(1);
        frames(2);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(0.02);
    }
    // An unset reference counts as not shown, and so does an object that is itself active under a
    // hidden parent.
    bool shown(const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeInHierarchy(); }
    std::string failedtext() { return lg->failedpanel.get()->getInChildren<eng::ui::Text>(true)->text(); }
};

TEST_F(Screen, PasswordSignInSendsOnceFillsTheAccountAndOpensTheMenu) {
    open();
    name->setText("teacher");
    password->setText("pa ss");
    lg->_login();
    // Checked before any frame has passed: the request goes out within _login() itself.
    ASSERT_EQ(stand.sent.size(), 1u);
    EXPECT_EQ(stand.sent[0].second, "u*teacher**pa ss");
    EXPECT_TRUE(password->text().empty()) << "the password field is emptied once sent";
    EXPECT_TRUE(shown(lg->waitpanel));
    EXPECT_TRUE(saw("login wait"));
    // While no answer has come, frames alone must not open the menu.
    frames(3);
    EXPECT_EQ(menuopened, 0);
    stand.answer(stand.sent[0].first, "*OKI*7*teacher*1*t@example.org*Tea Cher");
    frames(3);
    EXPECT_EQ(login::vantoruserid, "7");
    EXPECT_EQ(login::vantorusername, "teacher");
    EXPECT_EQ(login::vantoruserstatus, "1");
    EXPECT_EQ(login::vantoruseremail, "t@example.org");
    EXPECT_EQ(login::vantorfullname, "Tea Cher");
    EXPECT_EQ(xyz::userid, "7");
    EXPECT_TRUE(saw("login ok 1"));
    EXPECT_EQ(menuopened, 1);
    // No trace line may contain the password.
    for (auto& l : said) EXPECT_EQ(l.find("pa ss"), std::string::npos) << l;
}

TEST_F(Screen, RefusalsSayWhyAndKeepTheName) {
    // Each case gives the reply, its status, the reason expected in the trace and the message on
    // the panel. Status 0 is a service that can't be reached. The last reply starts like a success
    // but has five parts instead of seven.
    const struct {
        std::string answer;
        int status;
        std::string trace, message;
    } cases[] = {
        {"*NO2*", 200, "NO2", "La connexion a échoué, vérifiez svp vos informations de connexion."},
        {"*NO9*", 200, "NO9", "Trop d'essais : réessayez dans quelques minutes"},
        {"*NO6*", 200, "NO6", "Ce nom ou ce code contient des caractères non permis"},
        {"", 0, "err", "Le serveur ne répond pas"},
        {"*OKI*7*teacher*1", 200, "parts", "La connexion a échoué, vérifiez svp vos informations de connexion."},
    };
    // The screen is opened once for all the cases, so each one also shows that a new attempt is
    // possible after a refusal.
    open();
    for (auto& c : cases) {
        SCOPED_TRACE(c.trace);
        // Without this, a trace line from an earlier case could satisfy the check for this one.
        said.clear();
        name->setText("teacher");
        password->setText("wrong");
        lg->_login();
        frames(2);
        // Every case adds a request, so the one to answer is the newest in the list.
        stand.answer(stand.sent.back().first, c.answer, c.status);
        frames(3);
        EXPECT_TRUE(saw("login failed " + c.trace));
        EXPECT_TRUE(shown(lg->failedpanel));
        EXPECT_FALSE(shown(lg->waitpanel));
        EXPECT_EQ(failedtext(), c.message);
        EXPECT_EQ(name->text(), "teacher");
        EXPECT_EQ(menuopened, 0);
        lg->failedok();
        EXPECT_FALSE(shown(lg->failedpanel));
    }
}

TEST_F(Screen, CancelThenALateAnswerLeavesTheScreenAsItWas) {
    open();
    name->setText("teacher");
    password->setText("secret");
    lg->_login();
    frames(2);
    lg->logincancel();
    EXPECT_FALSE(shown(lg->waitpanel));
    EXPECT_TRUE(saw("login cancelled"));
    // This is a complete success with its seven parts, so if the screen took it after the cancel,
    // the menu would open and the account would be filled.
    stand.answer(stand.sent.back().first, "*OKI*7*teacher*1*t@x*T");
    frames(5);
    EXPECT_EQ(menuopened, 0);
    EXPECT_TRUE(login::vantoruserid.empty());
    EXPECT_FALSE(shown(lg->failedpanel));
    EXPECT_FALSE(shown(lg->loggedpanel));
    EXPECT_EQ(xyz::phase13, 10);
}

TEST_F(Screen, ClassCodesAreSentTrimmedAndUpperCasedAndMalformedOnesNever) {
    open();
    code->setText("  abcd efgh jkmn ");  // spaces inside: not a class code
    frames(1);
    lg->_login();
    // The code is refused on the screen itself and nothing is sent, yet the reason is the same NO6
    // that the service can give.
    EXPECT_TRUE(stand.sent.empty());
    frames(2);
    EXPECT_TRUE(saw("login failed NO6"));
    lg->failedok();
    code->setText(" abcdefghjkmn\t");
    // The fields are shown and hidden during a frame, so one has to pass before the name can be
    // found hidden.
    frames(1);
    EXPECT_FALSE(shown(lg->name)) << "a code hides the name and password";
    lg->_login();
    ASSERT_EQ(stand.sent.size(), 1u);
    // The blanks and the tab are gone and the letters are upper case: the twelve characters left
    // are what is sent after "E*".
    EXPECT_EQ(stand.sent[0].second, "E*ABCDEFGHJKMN");
    EXPECT_EQ(login::lastconnectioncode, "ABCDEFGHJKMN");
    stand.answer(stand.sent[0].first, "*OKI*9*teacher*41*t@x*T");
    frames(3);
    // A class-code sign-in turns the service's 41 into 61 for the program and keeps 41 as the main
    // status.
    EXPECT_EQ(login::vantoruserstatus, "61");
    EXPECT_EQ(login::vantormainuserstatus, "41");
    EXPECT_EQ(menuopened, 1);
}

TEST_F(Screen, HostLaunchSignsInWithoutATapInItsLanguageAndQuality) {
    std::string text;
    // The fields are code, name, password, mode, language, one not checked here, quality and rate.
    // The rate of 120 is out of range, so the screen keeps 50.
    xyz::CryptString("ABCDEFGHJKMN,g:pupil,pupil pass,2,EN,1,3,120", text, 0);
    startwebgl::launchtext = text;
    open();
    EXPECT_TRUE(saw("login launch fields=8 quality=3 fps=50 lang=en"));
    EXPECT_TRUE(startwebgl::launchtext.empty()) << "read once";
    EXPECT_EQ(language::newlang, "en");
    EXPECT_EQ(lg->quality, 3);
    EXPECT_EQ(lg->framerate, 50);
    ASSERT_EQ(stand.sent.size(), 1u) << "no tap needed";
    // Only the code goes to the service. The pupil's name and password are kept aside in
    // connectionusername and connectionpassword, as checked below.
    EXPECT_EQ(stand.sent[0].second, "E*ABCDEFGHJKMN");
    EXPECT_EQ(login::connectionusername, "g:pupil");
    EXPECT_EQ(login::connectionpassword, "pupil pass");
    EXPECT_EQ(login::pleaseselectmode, "2");
    // The request is still unanswered here, and further frames must not send it again.
    frames(3);
    EXPECT_EQ(stand.sent.size(), 1u) << "sent once";
    stand.answer(stand.sent[0].first, "*OKI*9*teacher*2*t@x*T");
    frames(3);
    EXPECT_EQ(login::vantoruserstatus, "5");
    EXPECT_EQ(menuopened, 1);
    // The name and the password both contain "pupil", so this one search covers the two of them.
    for (auto& l : said) EXPECT_EQ(l.find("pupil"), std::string::npos) << l;
}

TEST_F(Screen, ALaunchTextNamingAnAccountSignsItInAndKeepsItNowhere) {
    // The first field, the code, is empty, so the name and password after it sign in as an
    // account, with "u*" instead of "E*".
    startwebgl::launchtext = ",local,local pass,,,";
    open();
    ASSERT_EQ(stand.sent.size(), 1u);
    EXPECT_EQ(stand.sent[0].second, "u*local**local pass");
    EXPECT_TRUE(name->text().empty());
    EXPECT_TRUE(password->text().empty());
    EXPECT_TRUE(login::connectionusername.empty());
    EXPECT_TRUE(login::connectionpassword.empty());
    EXPECT_TRUE(startwebgl::launchtext.empty());
    // Refused: the screen stays for a sign-in by hand and sends nothing more by itself.
    stand.answer(stand.sent[0].first, "*NO2*");
    // Five frames after the refusal give the screen time to try again by itself, which it must not
    // do.
    frames(5);
    EXPECT_EQ(stand.sent.size(), 1u);
    EXPECT_TRUE(shown(lg->failedpanel));
}

TEST_F(Screen, TabMovesToTheFieldBelow) {
    open();
    auto& es = world.service<eng::ui::EventSystem>();
    // The field is made both the selected one and the focused one. The checks below look at the
    // two separately, as Tab has to move both.
    es.setSelected(&name->object());
    name->activate();
    // The key is put in before the frame that handles it. The password field is at height 50 and
    // the name at 100, so it is the next one down.
    world.service<eng::Input>().injectKeyPress(eng::key::Tab);
    frames(1);
    EXPECT_EQ(es.selected(), &password->object());
    EXPECT_TRUE(password->isFocused());
    EXPECT_FALSE(name->isFocused());
}

TEST_F(Screen, ThemeButtonKeepsTheNameAndCodeNeverThePassword) {
    open();
    name->setText("teacher");
    password->setText("secret");
    // SetUp chose theme 1, so the first press goes to 0 and the second, further down, back to 1.
    lg->ontheme();
    frames(2);
    EXPECT_EQ(theme::thetheme, 0);
    EXPECT_EQ(name->text(), "teacher");
    EXPECT_TRUE(password->text().empty());
    // Four characters are no valid class code, but they are kept as typed: the code is checked at
    // sign-in and not here.
    code->setText("ABCD");
    frames(1);
    lg->ontheme();
    frames(2);
    EXPECT_EQ(theme::thetheme, 1);
    EXPECT_EQ(code->text(), "ABCD");
}

}  // namespace

namespace {

// Closing the window with a pupil signed in sends the pupil's sign-out and waits for it at most a second.
TEST_F(Screen, ClosingTheWindowSignsThePupilOutWithinASecond) {
    // This test needs no sign-in screen, only an object with the client and the component that
    // reacts to closing.
    auto* o = world.create("menu");
    auto* c = o->add<xyz>();
    c->settransport(&stand);
    o->add<OnCloseFromWebGL>()->xyz = c;
    // Without a pupil's id the close has nobody to sign out, so the first notifyQuit() must send
    // nothing.
    vantormainmenustate::subuserid.clear();
    world.notifyQuit();
    EXPECT_TRUE(stand.sent.empty()) << "no pupil, nothing sent";
    vantormainmenustate::subuserid = "42";
    const auto t0 = std::chrono::steady_clock::now();
    world.notifyQuit();  // the stand-in never answers: the close gives up after a second
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Emptied before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise pass the id on to later tests.
    vantormainmenustate::subuserid.clear();
    ASSERT_EQ(stand.sent.size(), 1u);
    EXPECT_EQ(stand.sent[0].second, "o*42");
    // The limit of 3 seconds leaves room above the one-second wait, so a slow machine doesn't fail
    // the test.
    EXPECT_LT(waited, 3.0) << "a service that never answers does not hold the close";
}

}  // namespace
