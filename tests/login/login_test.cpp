// The launch, sign-in and theme components apart from their scenes: the launch text, the language file,
// the sign-in answers and rules, the fields' visibility, the themed pictures and the loading stripes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/render/texture.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/scrambler.h"
#include "storage/startwebgl.h"
#include "storage/theme.h"
#include "storage/xyz.h"

namespace {

// Scrambles a text with the same call the screen tests use for a host's launch text, so the tests
// can write their input in plain form and check that readlaunchtext finds its way back to it.
std::string scrambled(const std::string& plain) {
    std::string out;
    xyz::CryptString(plain, out, 0);
    return out;
}

// A data folder of its own for one test, removed with everything in it when the object goes out of
// scope.
struct TempDir {
    std::string dir;
    TempDir() {
        // The process id and the test's name keep parallel runs apart. current_test_info() is null
        // outside a running test, so a TempDir must be made inside a test body.
        dir = std::filesystem::temp_directory_path().string() + "/vantor_login_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted run with the same process id may have left, so the test
        // starts from an empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        eng::files::setPersistentDataPath(dir);
    }
    ~TempDir() { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST(launchtext, ScrambledAndPlainSplitAtCommas) {
    auto l = startwebgl::readlaunchtext(scrambled("ABCDEFGH2345,bob,pw,2:lab,EN,1,3,120"));
    EXPECT_TRUE(l.descrambled);
    ASSERT_EQ(l.fields.size(), 8u);
    EXPECT_EQ(l.fields[0], "ABCDEFGH2345");
    EXPECT_EQ(l.fields[3], "2:lab");
    auto p = startwebgl::readlaunchtext("c,n,p,2,fr");
    EXPECT_FALSE(p.descrambled);
    EXPECT_EQ(p.fields.size(), 5u);
    // An empty text still splits into one field, an empty one, so the list of fields is not empty
    // even then.
    EXPECT_EQ(startwebgl::readlaunchtext("").fields.size(), 1u);
}

TEST(launchtext, FieldsAsSignInAppliesThem) {
    // The fields of a launch text and what readlaunch must make of them. An empty lang means the
    // text chooses no language.
    struct Row {
        std::vector<std::string> f;
        std::int32_t quality, fps;
        std::optional<std::string> lang;
        std::string mode, scene;
    };
    // Field 3 is the mode, with a scene after ":", field 4 the language, field 6 the quality and
    // field 7 the rate. A quality other than a whole number from 0 to 5 gives 0, so "6", "-1" and
    // "2.5" all do. A rate outside 0 to 119 leaves the 50 passed in, so "119" is taken and "120"
    // is not. Language codes match in either case, and fields missing at the end act like unusable
    // ones. "23" has no ":" and stays whole as the mode.
    const std::vector<Row> rows = {
        {{"c", "n", "p", "2", "EN", "1", "3", "120"}, 3, 50, "en", "2", ""},  // rate 120 ignored
        {{"c", "n", "p", "1:demo", "fr", "0", "5", "0"}, 5, 0, "fr", "1", "demo"},
        {{"c", "n", "p", "3", "it", "", "6", "119"}, 0, 119, std::nullopt, "3", ""},
        {{"c", "n", "p", "2", "ru", "", "-1", "x"}, 0, 50, std::nullopt, "2", ""},
        {{"c", "n", "p", "2", "jp", "", "2.5", "-1"}, 0, 50, std::nullopt, "2", ""},
        {{"c", "n", "p", "2", "Sp"}, 0, 50, "sp", "2", ""},
        {{"c", "n", "p", "2", "CN"}, 0, 50, "cn", "2", ""},
        {{"c", "n", "p", "2", "cl"}, 0, 50, "cl", "2", ""},
        {{"c", "n", "p", "2", "cR"}, 0, 50, "cr", "2", ""},
        {{"c", "n", "p", "2", "PT"}, 0, 50, "pt", "2", ""},
        {{"c", "n", "p", "2:"}, 0, 50, std::nullopt, "2", ""},
        {{"c", "n", "p", "23"}, 0, 50, std::nullopt, "23", ""},
    };
    for (const auto& r : rows) {
        const auto l = login::readlaunch(r.f, 50);
        // Some rows stop after the mode, so field 4 is read only where it exists.
        SCOPED_TRACE(r.f[3] + " " + (r.f.size() > 4 ? r.f[4] : ""));
        EXPECT_EQ(l.count, r.f.size());
        EXPECT_EQ(l.code, "c");
        EXPECT_EQ(l.username, "n");
        EXPECT_EQ(l.password, "p");
        EXPECT_EQ(l.quality, r.quality);
        EXPECT_EQ(l.framerate, r.fps);
        EXPECT_EQ(l.lang, r.lang);
        EXPECT_EQ(l.mode, r.mode);
        EXPECT_EQ(l.scene, r.scene);
    }
}

// Each row puts one file in place, lets a new startwebgl component run for a frame, then checks
// both the language chosen and the bytes left on disk.
TEST(languagefile, ReadAsLaunchScreenReadsIt) {
    TempDir t;
    eng::World world;
    world.makeCurrent();
    // No value in file means that no file exists before the start, and no value in after means
    // that none may exist afterwards.
    struct Row {
        std::optional<eng::Bytes> file;
        std::string lang;
        std::optional<eng::Bytes> after;
    };
    // The file is a four-byte number, lowest byte first. A short file is filled up with zeros, so
    // {1, 0} reads as 1 and is written back as four bytes, and an empty one reads as 0, French.
    // Bytes after the fourth are dropped. A number out of range, such as 12 or all 0xff, becomes
    // 1, English. A missing file gives French and is not created.
    const std::vector<Row> rows = {
        {std::nullopt, "fr", std::nullopt},
        {eng::Bytes{}, "fr", eng::Bytes{0, 0, 0, 0}},
        {eng::Bytes{1, 0}, "en", eng::Bytes{1, 0, 0, 0}},
        {eng::Bytes{8, 0, 0, 0}, "ru", eng::Bytes{8, 0, 0, 0}},
        {eng::Bytes{3, 0, 0, 0, 0xff}, "sp", eng::Bytes{3, 0, 0, 0}},
        {eng::Bytes{12, 0, 0, 0}, "en", eng::Bytes{1, 0, 0, 0}},
        {eng::Bytes{0xff, 0xff, 0xff, 0xff}, "en", eng::Bytes{1, 0, 0, 0}},
    };
    const std::string path = startwebgl::languagefilepath();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file ? r.file->size() : 99);
        // Takes away the file left by the row before, so that each row starts from its own bytes
        // or from no file at all.
        std::filesystem::remove(path);
        if (r.file) {
            ASSERT_TRUE(eng::files::writeBytes(path, *r.file));
        }
        auto* o = world.create("start");
        o->add<startwebgl>();
        world.frame(0.02);
        EXPECT_EQ(language::newlang, r.lang);
        EXPECT_EQ(eng::files::readBytes(path), r.after);
        // The component goes before the next row adds its own, with a frame in between for the
        // world to carry that out.
        world.destroy(o);
        world.frame(0.02);
    }
    // The language is shared by the whole program, so it is put back to French for the tests that
    // run after this one.
    language::newlang = language::oldlang = "fr";
}

TEST(signinanswer, PartsAndStatus) {
    // status is what the program goes on to use. mainstatus keeps the service's own value and is
    // filled only for a sign-in by class code.
    struct Row {
        std::string answer;
        bool withcode, ok;
        std::string failure, status, mainstatus;
        bool recorded;  // connectionfailedinfo set
    };
    // A success splits at "*" into seven parts, the first of them empty: "", OKI, 7, ann, 3, a@b,
    // Ann B. Six or eight parts fail as "parts". With a class code the status is replaced: 2 and
    // 31 become 5, 41 becomes 61, and 0 or nothing becomes 6. "*OKI" lacks its closing "*" and so
    // is no success, and an unlisted refusal such as NO5 is reported as NO2.
    const std::vector<Row> rows = {
        {"*OKI*7*ann*3*a@b*Ann B", false, true, "", "3", "", true},
        {"*OKI*7*ann*2*a@b*Ann B", true, true, "", "5", "2", true},
        {"*OKI*7*ann*31*a@b*Ann B", true, true, "", "5", "31", true},
        {"*OKI*7*ann*41*a@b*Ann B", true, true, "", "61", "41", true},
        {"*OKI*7*ann**a@b*Ann B", true, true, "", "6", "", true},  // an empty status has no first character
        {"*OKI*7*ann*0*a@b*Ann B", true, true, "", "6", "0", true},
        {"*OKI*7*ann*3*a@b", false, false, "parts", "", "", true},
        {"*OKI*7*ann*3*a@b*Ann*x", false, false, "parts", "", "", true},
        {"*OKI", false, false, "NO2", "", "", false},
        {"err", false, false, "err", "", "", false},
        {"*NO2*", false, false, "NO2", "", "", false},
        {"*NO9*", true, false, "NO9", "", "", false},
        {"*NO6*", false, false, "NO6", "", "", false},
        {"*NO5*", false, false, "NO2", "", "", false},
        {"", false, false, "NO2", "", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.answer);
        const auto a = login::readanswer(r.answer, r.withcode);
        EXPECT_EQ(a.ok, r.ok);
        EXPECT_EQ(a.failure, r.failure);
        // failedinfo is filled as soon as the answer starts with "*OKI*", even if the number of
        // parts is then wrong, and stays empty for the other answers.
        EXPECT_EQ(a.failedinfo.empty(), !r.recorded);
        if (r.ok) {
            EXPECT_EQ(a.id, "7");
            EXPECT_EQ(a.name, "ann");
            EXPECT_EQ(a.email, "a@b");
            EXPECT_EQ(a.fullname, "Ann B");
            EXPECT_EQ(a.status, r.status);
            EXPECT_EQ(a.mainstatus, r.mainstatus);
        }
    }
    // Each refusal has its own message, translated in every language.
    const std::map<std::string, std::string> messages = {
        {"NO2", "La connexion a échoué, vérifiez svp vos informations de connexion."},
        {"parts", "La connexion a échoué, vérifiez svp vos informations de connexion."},
        {"NO9", "Trop d'essais : réessayez dans quelques minutes"},
        {"NO6", "Ce nom ou ce code contient des caractères non permis"},
        {"err", "Le serveur ne répond pas"},
    };
    // The message is the French text, which is also the key that finds its row of translations. A
    // message reworded in the code but not in the table would therefore fail here.
    for (const auto& [code, text] : messages) {
        EXPECT_EQ(login::messagefor(code), text);
        const langitem* row = language::findrow(text);
        // The row is read just below, so a missing one has to end the test here rather than be
        // followed as a null pointer.
        ASSERT_NE(row, nullptr) << text;
        // The new rows carry all ten languages (the older one falls back to English in some).
        if (code != "NO2" && code != "parts") {
            for (int l = 0; l < 10; ++l) EXPECT_FALSE(row->cell(l).empty()) << text << " " << l;
        }
    }
}

// Cleaning a name takes out the characters * { } ' \" and ; while accents and spaces stay.
TEST(signinrules, NamesCodesAndRates) {
    EXPECT_EQ(login::cleanusername("a*b{c}d'e\"f;g"), "abcdefg");
    EXPECT_EQ(login::cleanusername("Zoé Li"), "Zoé Li");
    struct Code {
        std::string typed;
        std::optional<std::string> sent;
    };
    // Blanks around the code are dropped and letters are made upper case before the check, which
    // wants exactly twelve characters from an alphabet without I, O, 0 and 1. "ABCDEF GH234" is
    // twelve characters long but is refused for the space inside it.
    const std::vector<Code> codes = {
        {"ABCDEFGH2345", "ABCDEFGH2345"},
        {"  abcdefgh2345\t", "ABCDEFGH2345"},
        {"ABCDEFGH234", std::nullopt},    // 11
        {"ABCDEFGH23456", std::nullopt},  // 13
        {"ABCDEFGHI345", std::nullopt},   // I is not in the alphabet
        {"ABCDEFGHO345", std::nullopt},   // O
        {"ABCDEFGH2301", std::nullopt},   // 0 and 1
        {"ABCDEF GH234", std::nullopt},
        {"teacher§pw", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : codes) EXPECT_EQ(login::classcode(c.typed), c.sent) << c.typed;
    // Choices 0 to 5 have a fixed rate each. Any other choice returns the second argument, and 77
    // is not one of the fixed rates, so the fallback can't be mistaken for one of them.
    const std::vector<std::pair<int, int>> rates = {{0, 50}, {1, 20}, {2, 10}, {3, 5}, {4, 100}, {5, 1000}, {6, 77}, {-1, 77}};
    for (auto [v, fps] : rates) EXPECT_EQ(login::rateof(v, 77), fps) << v;
}

// stepfields changes the fields in place and returns whether a sign-in should start now.
TEST(signinfields, VisibilityMachine) {
    using F = login::fields;
    struct Row {
        F in;
        bool creds, idle;
        F out;
        bool go;
    };
    // With all three texts empty, the code field comes back. A name or a password alone is enough
    // to hide it. A code wins over both: they are emptied and hidden even if they were typed. The
    // last two rows differ only in idle, and the sign-in starts only in the one where it is true.
    const std::vector<Row> rows = {
        {{"", "", "", true, true, false}, false, true, {"", "", "", true, true, true}, false},  // emptied: code again
        {{"ann", "", "", true, true, true}, false, true, {"ann", "", "", true, true, false}, false},
        {{"", "pw", "", true, true, true}, false, true, {"", "pw", "", true, true, false}, false},
        {{"ann", "pw", "ABC", true, true, true}, false, true, {"", "", "ABC", false, false, true}, false},
        {{"", "", "ABC", true, true, true}, true, true, {"", "", "ABC", false, false, true}, true},  // host launch
        {{"", "", "ABC", true, true, true}, true, false, {"", "", "ABC", false, false, true}, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        F f = rows[i].in;
        // This call has to come first, since the checks below read the fields it has changed.
        EXPECT_EQ(login::stepfields(f, rows[i].creds, rows[i].idle), rows[i].go) << i;
        EXPECT_EQ(f.name, rows[i].out.name) << i;
        EXPECT_EQ(f.password, rows[i].out.password) << i;
        EXPECT_EQ(f.code, rows[i].out.code) << i;
        EXPECT_EQ(f.nameshown, rows[i].out.nameshown) << i;
        EXPECT_EQ(f.passwordshown, rows[i].out.passwordshown) << i;
        EXPECT_EQ(f.codeshown, rows[i].out.codeshown) << i;
    }
}

TEST(stripes, PlacedMovedAndWrapped) {
    // The end positions fit a spacing of 75: 125 + 14 * 75 = 1175 for the fifteenth stripe. The
    // last ones start beyond the width of 1000 and move in from the right.
    const auto xs = transition::stripesfor(1000);
    ASSERT_EQ(xs.size(), 15u);
    EXPECT_FLOAT_EQ(xs.front(), 125);
    EXPECT_FLOAT_EQ(xs.back(), 1175);
    // A step moves a stripe 1 to the left, as 0 to -1 and 300 to 299. The stripe at -100.5 has
    // gone far enough to wrap and lands at 300 + 75 = 375, measured from where the rightmost stood
    // before the step.
    std::vector<float> v = {-100.5f, 0, 300};
    transition::movestripes(v);
    EXPECT_FLOAT_EQ(v[0], 375);  // rightmost before the step + 75
    EXPECT_FLOAT_EQ(v[1], -1);
    EXPECT_FLOAT_EQ(v[2], 299);
    // With no stripe right of 0, the wrap counts from 0 and not from the rightmost at -50, so the
    // result is 75 and not 25.
    std::vector<float> neg = {-100.5f, -50};
    transition::movestripes(neg);
    EXPECT_FLOAT_EQ(neg[0], 75);  // m is at least 0

    // On objects: the picture switches every 20 steps, the backdrop fades to white.
    eng::World world;
    world.makeCurrent();
    auto* back = world.create("back");
    auto* bg = back->add<eng::ui::Image>();
    bg->color = {0.5f, 0.5f, 0.5f, 1};
    auto* tpl = world.create("item");
    tpl->setParent(back);
    tpl->add<eng::ui::Image>();
    // Makes an object whose sprite carries a given name, so that the checks can tell by name which
    // picture a stripe shows.
    auto pic = [&](const char* n) {
        auto* o = world.create(n);
        auto* im = o->add<eng::ui::Image>();
        im->sprite = eng::ui::Sprite::fromTexture(std::make_shared<eng::Texture2D>(), n);
        return o;
    };
    auto* holder = world.create("transition");
    auto* t = holder->add<transition>();
    // The template, its parent, the two pictures and the width are set before start(), which makes
    // the stripes.
    t->item = tpl, t->itemsparent = back, t->img1 = pic("one"), t->img2 = pic("two");
    t->screenwidth = 1000;
    t->start();
    ASSERT_EQ(t->stripes.size(), 15u);
    // Nineteen steps must change nothing. The twentieth, taken separately below, switches the
    // picture.
    for (int s = 0; s < 19; ++s) t->step();
    EXPECT_EQ(t->i, 0);
    EXPECT_EQ(t->stripes[0]->get<eng::ui::Image>()->sprite->name, "one");
    t->step();
    EXPECT_EQ(t->i, 1);
    EXPECT_EQ(t->stripes[0]->get<eng::ui::Image>()->sprite->name, "two");
    // This brings the total to 60 steps, with switches at 20, 40 and 60, so i goes 1, 0, 1. The
    // backdrop has by then gone from 0.5 to full white.
    for (int s = 0; s < 40; ++s) t->step();
    EXPECT_GE(bg->color.r, 1.0f);
    EXPECT_FLOAT_EQ(bg->color.a, 0.9f);
    EXPECT_EQ(t->i, 1);  // 60 steps: three switches
}

TEST(themeswap, SameNamedPicturesOnly) {
    eng::World world;
    world.makeCurrent();
    // Gives the texture and the sprite the same name, since a plain image is matched by name and a
    // raw image has only its texture to go by.
    auto sprite = [](const std::string& n) {
        auto tex = std::make_shared<eng::Texture2D>();
        tex->setName(n);
        return eng::ui::Sprite::fromTexture(tex, n);
    };
    // These are other objects than the images' own sprites, though the names are equal. Comparing
    // pointers therefore shows whether a picture was really swapped.
    std::map<std::string, std::shared_ptr<eng::ui::Sprite>> themedset = {{"play", sprite("play")}, {"logo", sprite("logo")}};
    // Returns null for a name without a themed picture, which must leave the image as it is.
    theme::themed = [&](const std::string& n) {
        auto it = themedset.find(n);
        return it == themedset.end() ? nullptr : it->second;
    };
    auto* a = world.create("a")->add<eng::ui::Image>();
    a->sprite = sprite("play");
    auto* hidden = world.create("hidden");
    auto* b = hidden->add<eng::ui::Image>();
    b->sprite = sprite("play");
    hidden->setActive(false);
    auto* c = world.create("c")->add<eng::ui::Image>();
    c->sprite = sprite("stop");
    auto* raw = world.create("raw")->add<eng::ui::RawImage>();
    auto rawtex = std::make_shared<eng::Texture2D>();
    rawtex->setName("logo");
    raw->texture = rawtex;
    const auto before = c->sprite;

    // With theme 0 the call must swap nothing, although a themed "play" is there to be found.
    theme::thetheme = 0;
    theme::doit(world);
    EXPECT_NE(a->sprite, themedset["play"]);
    theme::thetheme = 1;
    theme::doit(world);
    EXPECT_EQ(a->sprite, themedset["play"]);
    EXPECT_EQ(b->sprite, themedset["play"]);  // inactive images count
    EXPECT_EQ(c->sprite, before);             // no themed variant: unchanged
    EXPECT_EQ(raw->texture, themedset["logo"]->texture);
    // The function holds a reference to themedset, a local of this test. Left in place, it would
    // read a destroyed map if called later.
    theme::themed = nullptr;
}

TEST(browsercomponents, CloseSendsOnlyForAPupil) {
    eng::World world;
    world.makeCurrent();
    auto* o = world.create("close");
    auto* c = o->add<OnCloseFromWebGL>();
    EXPECT_FALSE(c->OnClose("12"));  // no client
    auto* m = world.create("gw")->add<mtgateway>();
    // start() sets the saved message to "blank", and each message() call then replaces it with the
    // text it was given.
    m->start();
    EXPECT_EQ(m->savemess, "blank");
    m->message("login:x");
    EXPECT_EQ(m->savemess, "login:x");
}
