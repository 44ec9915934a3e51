// The administration screens' rules without a service: request texts, list answers into table lines,
// dates, cleaned names, import files, export bytes, group records, sharing codes and publishing codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "classroom/admin/adminrequest.h"
#include "classroom/admin/adminui.h"
#include "classroom/admin/internaltools.h"
#include "classroom/admin/mainscript.h"
#include "classroom/admin/mainscriptgrps.h"
#include "classroom/admin/setup.h"
#include "classroom/admin/setupshop.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "storage/framing.h"
#include "storage/login.h"
#include "storage/scrambler.h"
#include "storage/xyz.h"

namespace {

using Kind = mainscript::Kind;

// The filter text picks one of three requests: none asks for the whole list ("J"), plain text for
// a filtered one ("5"), and "<" or ">" for a numeric range ("j" with a low and a high bound). A
// missing low bound becomes 0, a missing high bound 10000000, and "<" without a number gives the
// range 0 to 0.
TEST(AdminRules, FilterChoosesTheListRequest) {
    struct Row {
        const char* filter;
        const char* text;
    } rows[] = {
        {"", "J*7"},
        {"abc", "5*7*abc"},
        {"<100", "j*7*0*100"},
        {">5<9", "j*7*5*9"},
        {">7", "j*7*7*10000000"},
        {"<", "j*7*0*0"},
        {"<99999999999", "j*7*0*0"},  // past 32 bits: nothing
        {"<4294967295", "j*7*0*4294967295"},
    };
    for (const Row& r : rows) EXPECT_EQ(mainscript::filterrequest("7", r.filter), r.text) << r.filter;
}

// Fields are joined by "*" and found by position. The leading letter names the operation and its
// case matters: "Q" updates a pupil while "q" deletes one, and "J" asks for the whole list while
// "j" asks for a range.
TEST(AdminRules, RequestTextsOfTheStarters) {
    EXPECT_EQ(adminrequest::getsubuserlist("7"), "J*7");
    EXPECT_EQ(adminrequest::getsubuserrange("7", 2, 5), "j*7*2*5");
    EXPECT_EQ(adminrequest::getfiltereduserlist("7", "g:"), "5*7*g:");
    // The name is cleaned, the password never: the pupil types "café" at sign-in.
    EXPECT_EQ(adminrequest::addsubuser("7", "Zoé;1", "café"), "t*7*Zoe1*café");
    EXPECT_EQ(adminrequest::updatesubuser("12", "g:zoe", "pw"), "Q*12*g:zoe*pw");
    EXPECT_EQ(adminrequest::deletesubuser("12"), "q*12");
    EXPECT_EQ(adminrequest::deleteallsubuser("7"), "4*7");
    EXPECT_EQ(adminrequest::getgrplist("7"), "6*7");
    // The group name loses its accents and its ";", but the scene list keeps ";" because there it
    // separates the scenes. The two flags travel as 1 and 0.
    EXPECT_EQ(adminrequest::addgrp("7", "Élève;2", "maze;race", true, false), "7*7*Eleve2*maze;race*1*0");
    // An empty scene list still takes up its field, hence the "**": without it both flags would
    // move one place to the left.
    EXPECT_EQ(adminrequest::updategrp("3", "Élève;2", "", false, true), "8*3*Eleve2**0*1");
    EXPECT_EQ(adminrequest::deletegrp("3"), "9*3");
}

TEST(AdminRules, AnswersReadAsTheRoutineReadsThem) {
    // A framed answer is the scrambled text between "!" and "?". The same text reads back on slot
    // 1001, where unframed text gives "err".
    const std::string framed = "!" + xyzcrypt::CryptString("*OKI*a") + "?";
    EXPECT_EQ(adminrequest::read(framed, 1001, true), "*OKI*a");
    EXPECT_EQ(adminrequest::read("*OKI*plain", 1000, false), "*OKI*plain");  // the list slot takes plain text
    EXPECT_EQ(adminrequest::read("*OKI*plain", 1001, false), "err");
    EXPECT_EQ(adminrequest::read("*OKI*plain", 1000, true), "err");  // groups: framed only
    // Even the list slot, which takes plain text, refuses these bodies: nothing at all, two stray
    // characters, a frame with nothing in it and a frame without its closing "?".
    for (const char* body : {"", "ab", "!?", "!x"}) EXPECT_EQ(adminrequest::read(body, 1000, false), "err") << body;
}

TEST(AdminRules, DatesAndNames) {
    EXPECT_EQ(mainscript::fromsqldatetime("2021-03-04 10:11:12"), "04/03/2021 10:11:12");
    EXPECT_EQ(mainscript::fromsqldate("2021-03-04 10:11:12"), "04/03/2021");
    EXPECT_EQ(mainscript::tosqldate("04/03/2021 10:11:12"), "2021-03-04");
    // Each of the two dates is nine characters long, one short of a full day, month and year. Such
    // input gives an empty string and not a partly converted date.
    for (const char* shorter : {"", "2021-03-0", "04/03/202"}) {
        EXPECT_EQ(mainscript::fromsqldatetime(shorter), "");
        EXPECT_EQ(mainscript::tosqldate(shorter), "");
    }
    // This one has the full ten characters, but its separators are dashes and not slashes, so
    // length alone is not enough.
    EXPECT_EQ(mainscript::tosqldate("04-03-2021"), "");
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"Zoé;1", "Zoe1"},
        {"Élève;2", "Eleve2"},
        {"\xC3\x86r\xC3\xB8", "\xC3\x86r\xC3\xB8"},  // Ærø: neither letter decomposes
        {"a%b^c", "abc"},
        {"Ñandú", "Nandu"},
        {"Cz\xC4\x99\xC5\x9B\xC4\x87", "Czesc"},  // Część
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mainscript::RemoveDiacritics(r.in), r.out) << r.in;
        // Both functions run over the same rows, so a change to one cleaning rule that is not made
        // in the other fails here.
        EXPECT_EQ(xyz::cleanname(r.in), r.out) << "the client's names follow the same rule";
    }
}

TEST(AdminRules, RefusedCharactersAndRefusalCodes) {
    EXPECT_EQ(adminui::refused("g:zoe", false), "");
    // Each refused character is reported once, in the order it first appears: the second "*" at
    // the end adds nothing to the result.
    EXPECT_EQ(adminui::refused("a*b%c^d;e*", false), "*%^;");
    // With the second argument true, the text is a scene list, where ";" is the separator and so
    // is allowed.
    EXPECT_EQ(adminui::refused("maze;race", true), "");
    // The literal is split after \xA7 because a hex escape takes in every hex digit that follows,
    // and "b" is one. The tab is reported as the visible text \x09, since the raw character could
    // not be seen in a message.
    EXPECT_EQ(adminui::refused("a\xC2\xA7" "b\tc", true), "\xC2\xA7\\x09");
    language::newlang = "fr";
    EXPECT_EQ(adminui::meaning("*NO11*"), "Ce nom existe déjà");
    EXPECT_EQ(adminui::meaning("*NO6*"), "Ce nom contient des caractères non permis ou est trop long");
    EXPECT_EQ(adminui::meaning("err"), "Le serveur ne répond pas");
    // A text that is no known code comes back unchanged, so an unexpected answer can still be
    // shown.
    EXPECT_EQ(adminui::meaning("something else"), "something else");
}

TEST(AdminRules, ImportLines) {
    // Six lines give four rows: ";x" has no name and the last line is blank, so both are dropped.
    // Quotes and carriage returns are removed, "," separates as well as ";", and a third field
    // such as "extra" is ignored. An empty or absent password is replaced by eight random digits.
    auto rows = mainscript::parseimport("\"Léa\";\"\"\r\nTom\n;x\na,b\r\n\"q\";\"p w\";extra\n\n", false);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].first, "Léa");  // cleaned when added, not here
    EXPECT_TRUE(std::regex_match(rows[0].second, std::regex("[0-9]{8}"))) << rows[0].second;
    EXPECT_EQ(rows[1].first, "Tom");
    EXPECT_TRUE(std::regex_match(rows[1].second, std::regex("[0-9]{8}")));
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"q", "p w"}));
    // Groups: an empty scene list stays empty, line ends never reach the service.
    auto groups = mainscript::parseimport("g;\r\nh;maze;race\r\n", true);
    ASSERT_EQ(groups.size(), 2u);
    // With the flag true the second field is a scene list, so no random password is put in its
    // place when it is empty.
    EXPECT_EQ(groups[0].second, "");
    EXPECT_EQ(groups[1], (std::pair<std::string, std::string>{"h", "maze"}));
    EXPECT_TRUE(std::regex_match(mainscriptgrps::randomstring(), std::regex("[0-9a-zA-Z]{8}")));
    EXPECT_NE(mainscript::randomstring(), mainscript::randomstring());
}

TEST(AdminRules, ExportsAsExactBytes) {
    using row = mainscript::row;
    // Cells are placed by kind: a pupil line holds name and password in the first two, a result
    // line holds scene id, scene name, last try, number of tries and level from the second cell
    // on. A result belongs to the nearest pupil line above it.
    std::vector<row> rows = {
        {Kind::Result, {"", "", "orphan", "", "", ""}},  // before any pupil: nothing
        {Kind::Pupil, {"g:zoe", "1234", "", "", "", ""}},
        {Kind::Result, {"", "40", "maze one", "04/03/2021 10:11:12", "3", "2"}},
        {Kind::Pupil, {"g:léa", "pw;x", "", "", "", ""}},
        {Kind::Empty, {}},
        {Kind::New, {"typed", "x", "", "", "", ""}},
    };
    // Only pupil lines are exported: results, the empty line and the text typed on the new line
    // are left out.
    EXPECT_EQ(mainscript::listexport(rows), "g:zoe;1234\ng:léa;pw;x\n");
    language::newlang = "fr";
    // One line is written per result, so the second pupil, who has none, does not appear. The
    // level is written as ="2", a form that spreadsheets keep as text. With an empty address the
    // link starts directly at "?".
    EXPECT_EQ(mainscript::resultsexport(rows, "CODE12345678", "fr", ""),
              "DEFI;UTILISATEUR;MOT DE PASSE;DERNIER ESSAI;NOMBRE D'ESSAIS (DUREE DES ESSAIS);NIVEAU ATTEINT;LIEN\n"
              "\"maze one\";\"g:zoe\";\"1234\";\"04/03/2021 10:11:12\";\"3\";=\"2\";"
              "\"?CODE12345678,g:zoe,1234,2:maze one,fr\"\n");
    EXPECT_NE(mainscript::resultsexport(rows, "C", "en", "http://127.0.0.1:8/web/").find("\"http://127.0.0.1:8/web/?C,g:zoe"),
              std::string::npos);
}

TEST(AdminRules, GroupRecordsSharingAndPublishing) {
    std::string key, name, scenes;
    // The flags start as the opposite of what the record holds, so a parser that left them
    // untouched would fail the two checks below.
    bool se = false, de = true;
    ASSERT_TRUE(mainscriptgrps::parserecord("12^Class A^maze, race^1^0", key, name, scenes, se, de));
    EXPECT_EQ(key + "|" + name + "|" + scenes, "12|Class A|maze, race");
    EXPECT_TRUE(se);
    EXPECT_FALSE(de);
    // Four fields where five are needed: the record is refused as a whole.
    EXPECT_FALSE(mainscriptgrps::parserecord("12^Class A^maze^1", key, name, scenes, se, de));

    // A code is 20 characters once the spaces around it are trimmed, and lower case is raised. The
    // refused ones are empty, 19 long, 21 long, or 20 long but holding "1" or "O", which are not
    // in the code's alphabet.
    EXPECT_EQ(setup::sharingcode("  abcdefghjkmnpqrstuv2 "), "ABCDEFGHJKMNPQRSTUV2");
    for (const char* bad : {"", "ABCDEFGHJKMNPQRSTUV", "ABCDEFGHJKMNPQRSTUV21", "ABCDEFGHJKMNPQRSTUV1", "ABCDEFGHJKMNPQRSTUVO"})
        EXPECT_EQ(setup::sharingcode(bad), "") << bad;
    auto scenes2 = setup::scenelist("*OKI*abc%d%7%1;abcd%d%7%2;abcd%d%7%3;Été!%d%7%4;");
    ASSERT_EQ(scenes2.size(), 3u);  // three characters are not offered, four are
    // Fields are name, date, owner and id, so index 3 is the id. The first record was dropped for
    // its short name, which leaves the scene with id 2 in front.
    EXPECT_EQ(scenes2[0][3], "2");
    EXPECT_EQ(setup::maillink("maze", "TOKEN"), "mailto:?subject=vantor sharing code (maze)&body=TOKEN");

    // The code is the scrambled form of "vS:", the user id, ":" and the selection. It must come
    // out the same for the same input, and unscrambling it must give that text back.
    const std::string code = setupshop::publishingcode("7", "de$12;su$40");
    EXPECT_EQ(setupshop::publishingcode("7", "de$12;su$40"), code);  // the same selection, the same code
    std::string plain;
    ASSERT_TRUE(xyzcrypt::DecryptString(code, plain));
    EXPECT_EQ(plain, "vS:7:de$12;su$40");
    EXPECT_EQ(setupshop::maillink(code), "mailto:?subject=vantor Store sku publish code&body=" + code);
}

// A world with the pupils screen's component and its table parent; list answers are landed in its slot.
struct PupilsTable : ::testing::Test {
    eng::World world;
    mainscript* m = nullptr;
    void SetUp() override {
        world.makeCurrent();
        language::newlang = "fr";
        login::vantoruserid = "7";
        auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
        m = world.create("pupils")->add<mainscript>();
        m->content = eng::ui::makeElement(&canvas.object(), "content", {1310, 400});
        // Set before the first frame below, because the component's own pass would otherwise run
        // while not yet logged in.
        m->logged = true;  // no requests of its own
        world.frame(0.02);
    }
    // Stands in for a finished exchange: the answer text and phase 3 are written straight into
    // slot 1000, then a few frames run so that the component can pick the answer up and build its
    // lines.
    void land(const std::string& answer) {
        adminrequest::answer(1000) = answer;
        adminrequest::phase(1000) = 3;
        for (int i = 0; i < 12; ++i) world.frame(0.02);
    }
};

TEST_F(PupilsTable, AnEmptyListIsOneEmptyLineAndTheNewLine) {
    land("*OKI*");
    ASSERT_EQ(m->linecount(), 2);
    EXPECT_EQ(m->kindof(0), Kind::Empty);
    EXPECT_FALSE(m->cellshown(0, 0));
    EXPECT_EQ(m->kindof(1), Kind::New);
    EXPECT_TRUE(m->cellshown(1, 0));
    EXPECT_FALSE(m->button(1, "val")->activeSelf());  // until something is typed
    EXPECT_FALSE(m->button(1, "del")->activeSelf());
}

TEST_F(PupilsTable, PupilsThenTheirResults) {
    // Records are separated by "%" and their seven fields by "^". An empty second field marks a
    // result, as in "5^^40^maze one^...", whose first field repeats the id of the pupil it belongs
    // to. The record "9^bad^record" has only three fields.
    land("*OKI*5^g:zoe^1234^5^^^%5^^40^maze one^2021-03-04 10:11:12^3^2%9^bad^record%6^g:tom^99^6^^^");
    // Four records and the new line. The malformed record keeps a line of its own, so the lines
    // after it stay in step with the records.
    ASSERT_EQ(m->linecount(), 5);
    EXPECT_EQ(m->kindof(0), Kind::Pupil);
    EXPECT_EQ(m->kindof(1), Kind::Result);
    EXPECT_EQ(m->kindof(2), Kind::Empty);  // not seven fields
    EXPECT_EQ(m->kindof(3), Kind::Pupil);
    // The result line carries its pupil's id, the malformed record an empty one, and the new line
    // has no entry: four ids for five lines.
    EXPECT_EQ(m->ids, (std::vector<std::string>{"5", "5", "", "6"}));
    EXPECT_EQ(m->cell(0, 0), "g:zoe");
    EXPECT_TRUE(m->cellshown(0, 1));
    for (int c = 2; c < 6; ++c) EXPECT_FALSE(m->cellshown(0, c));
    EXPECT_FALSE(m->cellshown(1, 0));
    EXPECT_FALSE(m->cellshown(1, 1));  // hidden, yet holding the scene id
    EXPECT_EQ(m->cell(1, 1), "40");
    EXPECT_EQ(m->cell(1, 2), "maze one");
    EXPECT_EQ(m->cell(1, 3), "04/03/2021 10:11:12");
    EXPECT_EQ(m->cell(1, 4) + "/" + m->cell(1, 5), "3/2");
    EXPECT_TRUE(m->button(1, "open"));
    // A result line has no validate button at all, so the lookup gives null, unlike the empty
    // list's new line, where the button exists but is inactive.
    EXPECT_FALSE(m->button(1, "val"));
    // Typing in a pupil's cell shows its validate button.
    m->GOS[0][0].get()->get<eng::ui::InputField>()->setText("g:zoé");
    EXPECT_TRUE(m->button(0, "val")->activeSelf());
    // A name already on another line is refused before anything is sent.
    m->GOS[4][0].get()->get<eng::ui::InputField>()->setText("g:tom");
    m->GOS[4][1].get()->get<eng::ui::InputField>()->setText("x");
    m->onvalclick(4);
    EXPECT_FALSE(m->requests().pending());
    EXPECT_EQ(eng::widgets::MessageBox::openCount(world), 1);
}


TEST(AdminRules, DeviceListOffersShortNames) {
    // The category ("robots") is skipped, so the icon follows the id in the result. The third
    // record ends after its id and is still offered: category and icon may be absent.
    auto d = setupshop::devicelist("*OKI*car%d%7%12%robots%ICON;%d%7%13%x%;ab%d%7%14;");
    ASSERT_EQ(d.size(), 2u);  // a three-letter device is offered, an empty name is not
    EXPECT_EQ(d[0], (std::vector<std::string>{"car", "d", "7", "12", "ICON"}));
    EXPECT_EQ(d[1][3], "14");
    EXPECT_TRUE(setupshop::devicelist("*NO3*").empty());
}

// A service that answers every request at once: a test's service says what the answer's body is.
class AnsweringService : public eng::net::HttpTransport {
public:
    void poll() override {}
    bool finished(eng::net::RequestId id) const override { return answers_.count(id) > 0; }
    // An answer can be taken once: it is erased on the way out, so a second call with the same id
    // gives nothing.
    std::optional<eng::net::HttpResponse> take(eng::net::RequestId id) override {
        auto it = answers_.find(id);
        if (it == answers_.end()) return std::nullopt;
        auto r = it->second;
        answers_.erase(it);
        return r;
    }
    void cancel(eng::net::RequestId id) override { answers_.erase(id); }
    float progress(eng::net::RequestId) const override { return 0; }

protected:
    eng::net::RequestId answer(const std::string& body) {
        // The counter is raised before use, so ids start at 1 and 0, the default id of a pending
        // exchange in xyz, is never handed out.
        eng::net::HttpResponse& a = answers_[++next_];
        a.completed = true;
        a.status = 200;
        a.body.assign(body.begin(), body.end());
        return next_;
    }

private:
    std::map<eng::net::RequestId, eng::net::HttpResponse> answers_;
    eng::net::RequestId next_ = 0;
};

// The copier's service: devices download unless missing, uploads fail as many times as told.
class CopierService : public AnsweringService {
public:
    std::set<int> missing;
    // How many more uploads to refuse, by device id. An id that is not listed counts as 0, so its
    // first upload is accepted.
    std::map<int, int> uploadfailures;
    std::vector<std::string> uploads;  // url and id of every upload
    std::vector<std::string> others;   // urls of the other requests

    eng::net::RequestId start(eng::net::HttpRequest r) override {
        std::string text, scrambled;
        // The scrambled request comes either in the address after "?r=" or, for a form post, in
        // the field "datas". Both are unscrambled the same way below.
        if (auto q = r.url.find("?r="); q != std::string::npos) scrambled = r.url.substr(q + 3);
        for (auto& [k, v] : r.fields)
            if (k == "datas") scrambled = v;
        xyzcrypt::DecryptString(scrambled, text);
        const std::string base = r.url.substr(0, r.url.find('?'));
        // The number starts after the two-character operation, and atoi stops at the next "*" or
        // at the end: "g*558" gives 558.
        const int id = std::atoi(text.substr(2).c_str());
        std::string body;
        if (text.rfind("F*", 0) == 0) {
            uploads.push_back(base + " " + std::to_string(id));
            // The count is compared first and lowered afterwards: with 1 the first upload is
            // refused and the second accepted.
            body = xyzframe::frame(uploadfailures[id]-- > 0 ? "*NO6*" : "*OKI1*");
        } else if (text.rfind("c*", 0) == 0) {
            others.push_back(base);
            // The id is part of the date text, so each device has a date different from the
            // others'.
            body = xyzframe::frame("*OKI*2026-01-01 00:00:" + std::to_string(id));
        } else if (text.rfind("g*", 0) == 0) {
            others.push_back(base);
            // Device contents come as they are, without a frame, while a refusal is framed like
            // the other answers.
            body = missing.count(id) ? xyzframe::frame("*NO1*") : "device " + std::to_string(id);
        } else {
            others.push_back(base + " " + text.substr(0, 2));
            body = xyzframe::frame("*NO3*");  // signed out meanwhile
        }
        return answer(body);
    }
};

TEST(Copier, EveryDeviceDownloadedAndUploadedWithBoundedRetries) {
    eng::World world;
    world.makeCurrent();
    // The process id keeps test runs that go on at the same time out of each other's cache folder.
    const std::string cache = testing::TempDir() + "/vantor_copier_" + std::to_string(::getpid());
    std::filesystem::create_directories(cache);
    xyz::cachefolder = cache;
    xyz::userid = "7";
    // Kept for comparison: the address is shared by all clients, so an upload that changed it
    // would redirect every other request.
    const std::string endpoint = xyz::endpoint;
    CopierService service;
    service.missing = {999, 1000};
    // Device 560 would refuse five times, more than the tool is willing to try, so the limit on
    // retries is what ends it.
    service.uploadfailures = {{558, 1}, {560, 5}};
    eng::Object* o = world.create("tools");
    auto* client = o->add<xyz>();
    client->settransport(&service);
    auto* tools = o->add<internaltools>();
    tools->xyz = client;
    std::vector<std::string> said;
    adminui::trace = [&](const std::string& l) { said.push_back(l); };
    tools->doit();
    // The frame limit ends the loop if the tool never stops; the check on running() then reports
    // it.
    for (int i = 0; i < 20000 && tools->running(); ++i) world.frame(0.01);
    // The trace function holds a reference to a local list, so it is taken away before the test
    // can return. The cache folder is reset and removed before the first ASSERT for the same
    // reason: a failure there leaves the function at once.
    adminui::trace = nullptr;
    xyz::cachefolder.clear();
    std::filesystem::remove_all(cache);
    ASSERT_FALSE(tools->running());
    auto has = [&](const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); };
    auto count = [&](const std::string& l) { return std::count(said.begin(), said.end(), l); };
    // 558: refused once, downloaded and sent again, then accepted; on to 559.
    EXPECT_EQ(said.front(), "loading #558");
    EXPECT_EQ(count("retrying loading #558"), 1);
    // Two uploads, each after its own download: the one refused and the one accepted.
    EXPECT_EQ(count("received, resendding for #558"), 2);
    EXPECT_TRUE(has("sent ok #558") && has("loading #559") && has("sent ok #559"));
    // 560: three refused uploads, then skipped.
    EXPECT_EQ(count("received, resendding for #560"), 3);
    EXPECT_TRUE(has("giving up #560") && has("loading #561"));
    EXPECT_FALSE(has("sent ok #560"));
    // 999 cannot be read: on to 1000, which cannot be read either: the end.
    EXPECT_TRUE(has("error loading #999") && has("loading #1000") && has("error loading #1000"));
    EXPECT_FALSE(has("loading #1001"));
    // A single unreadable device is skipped, as 999 shows; the second in a row ends the run, so
    // 1001 is never asked for.
    EXPECT_EQ(said.back(), "error loading #1000");
    // Uploads name the upload script on their own request; every other request keeps the endpoint.
    EXPECT_EQ(service.uploads.front(), xyz::serverroot + "/xyz/xyz22.php 558");
    // A search that may only match at position 0 is a test for a prefix; the device id follows the
    // address in each entry.
    for (const std::string& u : service.uploads) EXPECT_EQ(u.rfind(xyz::serverroot + "/xyz/xyz22.php ", 0), 0u) << u;
    for (const std::string& u : service.others) EXPECT_EQ(u, endpoint);
    EXPECT_EQ(xyz::endpoint, endpoint);
}

TEST(Publishing, AFailedListEndsTheWait) {
    eng::World world;
    world.makeCurrent();
    language::newlang = "fr";
    xyz::userid = "7";
    CopierService service;
    eng::Object* o = world.create("shop");
    auto* client = o->add<xyz>();
    client->settransport(&service);
    auto* shop = o->add<setupshop>();
    shop->xyz = client;
    std::vector<std::string> said;
    adminui::trace = [&](const std::string& l) { said.push_back(l); };
    // CopierService answers a list request with "*NO3*", so the wait begins here and has to end
    // through the failure path.
    shop->scenerw();
    EXPECT_TRUE(shop->inloaddlg);
    shop->robotro();  // ignored while waiting
    for (int i = 0; i < 10; ++i) world.frame(0.02);
    EXPECT_FALSE(shop->inloaddlg);  // the buttons and the way home work again
    EXPECT_NE(std::find(said.begin(), said.end(), "box Echec : Vous n'êtes plus connecté | OK"), said.end())
        << (said.empty() ? "" : said.front());
    shop->robotrw();
    for (int i = 0; i < 10; ++i) world.frame(0.02);
    adminui::trace = nullptr;
    EXPECT_FALSE(shop->inloaddlg);
    ASSERT_EQ(service.others.size(), 2u);  // one scene list, then one device list: the ignored press sent nothing
    // Entries for these requests end with the two-character operation: "R*" is the scene list and
    // "B*" the device list.
    EXPECT_EQ(service.others[0].substr(service.others[0].size() - 2), "R*");
    EXPECT_EQ(service.others[1].substr(service.others[1].size() - 2), "B*");
}

// A service answering the scene and device lists with one record each, dated in milliseconds.
class ListService : public AnsweringService {
public:
    eng::net::RequestId start(eng::net::HttpRequest r) override {
        std::string text, scrambled;
        if (auto q = r.url.find("?r="); q != std::string::npos) scrambled = r.url.substr(q + 3);
        xyzcrypt::DecryptString(scrambled, text);
        // The lists come unframed, with fields name, date, owner and id, and for devices also
        // category and icon.
        return answer(text.rfind("R*", 0) == 0   ? "*OKI*maze1%1798409292186%7%12;"
                      : text.rfind("B*", 0) == 0 ? "*OKI*car%1798409292186%7%40%robots%;"
                                                 : xyzframe::frame("*NO3*"));
    }
};

// The lists of scenes to share or publish and of devices to publish show a record's date as the main
// scene's Load list does: local, readable, never the service's milliseconds.
TEST(Publishing, ListsShowALocalDate) {
    const char* tz = std::getenv("TZ");
    // A copy is needed because setenv may invalidate the text getenv returned. The pointer itself
    // is used later only to tell whether TZ was set.
    const std::string oldtz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // The value is 20814 whole days and 79692 seconds after 1970, that is 22:08:12; seconds and
    // milliseconds are not shown.
    EXPECT_EQ(xyz::listdate("1798409292186"), "2026-12-27 22:08");
    // Each of these comes back unchanged, among them a number of only nine digits and a full one
    // with a stray letter after it.
    for (const char* kept : {"", "2021-03-04 10:11:12", "179840929", "1798409292186x", "-"})
        EXPECT_EQ(xyz::listdate(kept), kept);
    eng::World world;
    world.makeCurrent();
    language::newlang = "fr";
    xyz::userid = "7";
    ListService service;
    eng::Object* o = world.create("admin");
    auto* client = o->add<xyz>();
    client->settransport(&service);
    auto* home = o->add<setup>();
    home->xyz = client;
    auto* shop = o->add<setupshop>();
    shop->xyz = client;
    auto& d = eng::widgets::FileDialog::get(world);
    // Presses a button, waits up to ten frames for the file dialog and reads its entries. The
    // dialog is shared by the whole world: left open, it would end the next call's wait at once
    // and show the old entries.
    auto listed = [&](auto press) {
        press();
        for (int i = 0; i < 10 && !eng::widgets::FileDialog::isOpen(world); ++i) world.frame(0.02);
        std::vector<std::string> dates;
        for (const auto& e : d.entries) dates.push_back(e.name + " " + e.date + " " + e.owner);
        d.close();
        shop->cancel();
        return dates;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(listed([&] { home->sharout(); }), (V{"maze1 2026-12-27 22:08 7"}));
    EXPECT_EQ(listed([&] { shop->scenerw(); }), (V{"maze1 2026-12-27 22:08 7"}));
    EXPECT_EQ(listed([&] { shop->robotrw(); }), (V{"car 2026-12-27 22:08 7"}));
    // The time zone belongs to the whole process, so it is put back, or unset if it was not set,
    // for the tests that follow.
    if (tz) setenv("TZ", oldtz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// A teacher's groups service: three groups listed; deleting the second one fails.
class GroupsService : public AnsweringService {
public:
    std::vector<std::string> texts;  // what each request asked, in order
    eng::net::RequestId start(eng::net::HttpRequest r) override {
        std::string text;
        if (auto q = r.url.find("?r="); q != std::string::npos) xyzcrypt::DecryptString(r.url.substr(q + 3), text);
        texts.push_back(text);
        // Records are separated by "§", written as a split literal so that the digit after it does
        // not join the hex escape. Only the list and the deletion of group 2 have answers of their
        // own; everything else succeeds, the deletion of group 1 included.
        const std::string body = xyzframe::frame(text == "6*7"   ? "*OKI*1^a^x^0^0\xC2\xA7" "2^b^y^1^0\xC2\xA7" "3^c^z^0^1"
                                                 : text == "9*2" ? "*NO1*"
                                                                 : "*OKI*");
        return answer(body);
    }
};

// "Delete all" on the groups screen: confirmed, it deletes the listed groups one answer after the other;
// the first refusal ends it with its box (the group deleted before stays deleted) and the table reloads.
TEST(GroupsTable, DeleteAllGoesGroupByGroupUntilARefusal) {
    eng::World world;
    world.makeCurrent();
    language::newlang = "fr";
    login::vantoruserid = "7";
    auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
    auto* g = world.create("groups")->add<mainscriptgrps>();
    g->content = eng::ui::makeElement(&canvas.object(), "content", {960, 400});
    GroupsService service;
    g->requests().settransport(&service);
    std::vector<std::string> said;
    adminui::trace = [&](const std::string& l) { said.push_back(l); };
    auto settle = [&] {
        // Runs at least two frames even when nothing is busy yet, so that a request just asked for
        // can start, and at most 40.
        for (int i = 0; i < 40 && (g->busy() || i < 2); ++i) world.frame(0.02);
    };
    auto press = [&](const std::string& label) {
        // Returns right after the click, because the click may close the box whose buttons are
        // being walked through.
        for (auto* b : world.allOfType<eng::widgets::MessageBox>())
            for (eng::Object* o : b->buttonObjects())
                if (o->activeInHierarchy() && adminui::textof(o) == label) return o->get<eng::ui::Button>()->onClick.invoke();
        FAIL() << "no box button " << label;
    };
    settle();
    ASSERT_EQ(g->linecount(), 4);
    g->ondeleteall();
    press("Annuler");
    settle();
    EXPECT_EQ(service.texts, (std::vector<std::string>{"6*7"}));  // cancelled: nothing sent
    g->ondeleteall();
    press("Oui");
    settle();
    adminui::trace = nullptr;
    // The list, group 1 deleted, group 2 refused, then the list again: "9*3" is missing because
    // the refusal stops the run.
    EXPECT_EQ(service.texts, (std::vector<std::string>{"6*7", "9*1", "9*2", "6*7"}));
    EXPECT_NE(std::find(said.begin(), said.end(), "box Echec : Introuvable | OK"), said.end());
}

}  // namespace
