// The server client against a fake transport: request texts and forms, how answers land in slots,
// stale and cancelled answers, and the device download cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/core/text.h"
#include "engine/io/files.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {

using eng::net::HttpRequest;
using eng::net::HttpResponse;
using eng::net::RequestId;

// An in-memory transport that records each request and delivers nothing by itself. A test puts a
// response under a request's id, and the client's next pump() can pick it up, so the order and
// timing of answers are in the test's hands.
class FakeTransport : public eng::net::HttpTransport {
public:
    struct Sent {
        RequestId id;
        HttpRequest request;
    };
    std::vector<Sent> sent;
    std::map<RequestId, HttpResponse> answers;
    std::vector<RequestId> cancelled;
    RequestId next = 1;

    RequestId start(HttpRequest r) override {
        // The id is stored before it is incremented, so the recorded id and the returned one are
        // the same. Ids start at 1 and are not reused.
        sent.push_back({next, std::move(r)});
        return next++;
    }
    void poll() override {}
    bool finished(RequestId id) const override { return answers.count(id) > 0; }
    // An answer is handed out once and then erased. A second call for the same id gives nullopt
    // until a test supplies another response.
    std::optional<HttpResponse> take(RequestId id) override {
        auto it = answers.find(id);
        if (it == answers.end()) return std::nullopt;
        HttpResponse r = it->second;
        answers.erase(it);
        return r;
    }
    // Only notes the id. An answer can still be placed for a cancelled request, which is how the
    // tests check that the client ignores it.
    void cancel(RequestId id) override { cancelled.push_back(id); }
    float progress(RequestId) const override { return 0; }

    void answer(RequestId id, const std::string& body, int status = 200) {
        HttpResponse r;
        r.completed = true;
        r.status = status;
        r.body.assign(body.begin(), body.end());
        // Assigning replaces a response already waiting under the same id. The entry then exists
        // in the map, so a test can still add headers to it before pumping.
        answers[id] = r;
    }
    void answerBytes(RequestId id, const eng::Bytes& body) {
        HttpResponse r;
        r.completed = true;
        r.status = 200;
        r.body = body;
        answers[id] = r;
    }
    // Neither completed nor a status is set here, so this stands for an exchange that never got a
    // response, unlike a completed one with status 500.
    void fail(RequestId id) { answers[id] = HttpResponse{}; }
    // Needs at least one sent request. The value changes with the next start, so tests that answer
    // an older request keep its id in a variable.
    RequestId last() const { return sent.back().id; }

    // The plain request text of a sent request, whichever way it travelled.
    std::string text(std::size_t i) const {
        const HttpRequest& r = sent[i].request;
        std::string scrambled;
        // The three characters of "?r=" are skipped and the rest of the URL is taken as the
        // scrambled text.
        if (auto q = r.url.find("?r="); q != std::string::npos) scrambled = r.url.substr(q + 3);
        for (const auto& [k, v] : r.fields)
            if (k == "datas") scrambled = v;
        std::string plain;
        // A text that cannot be unscrambled becomes "<bad>", which matches no expected request, so
        // the comparison in the test fails visibly.
        return xyzcrypt::DecryptString(scrambled, plain) ? plain : "<bad>";
    }
    std::string lastText() const { return text(sent.size() - 1); }
};

std::string framed(const std::string& t) { return xyzframe::frame(t); }

// Each test gets a fresh transport and client, but phases, some answers and the user values are
// statics that carry over. SetUp resets the user values only, so a test has to start a request or
// set a phase itself before it relies on one.
struct XyzTest : testing::Test {
    FakeTransport fake;
    xyz c;
    void SetUp() override {
        c.settransport(&fake);
        xyz::setserverroot("http://srv");
        // This id is the "42" found in the expected request texts.
        xyz::userid = "42";
        xyz::username.clear();
        xyz::userstatus.clear();
    }
};

}  // namespace

TEST_F(XyzTest, RequestTextsAndForms) {
    // One row is one client call with the request it must produce. slot picks the phase and answer
    // pair to look at, and phase is the value expected right after the start, before any answer: 0
    // for some slots and 1 for others.
    struct Row {
        std::function<void()> start;
        std::string text, script;
        bool post;
        int slot, phase;
        std::string part = "";  // declared type of the "bindata" part, "" when none
        double timeout = 0;
    };
    // Sent inside a request text these bytes read "AB01". Calls that send them as a file part
    // leave them out of the text.
    eng::Bytes two{0xAB, 0x01};
    // Several rows pin down a choice. A scene name "Prés%en;t^" is sent as "Present", and '*' in a
    // program becomes "§". A device id of -1 asks for the date by name, while 9 asks by id.
    // "#$#15" is read as scene id 15, but "#$#ab" and a bare "#$#" go out as ordinary names. A
    // heartbeat with a solution starts with 3, and one without starts with 4.
    std::vector<Row> rows = {
        {[&] { c.getuser2xyz("ann", "", "pw"); }, "u*ann**pw", "xyz2", true, 13, 0},
        {[&] { c.checksubuser("42", "g:bob", "x"); }, "O*42*g:bob*x", "xyz2", true, 21, 0},
        {[&] { c.getgrpprops("42", "g"); }, "3*42*g", "xyz2", false, 27, 0},
        {[&] { c.savescene("Pr\xC3\xA9s%en;t^", two); }, "X*Present*AB01*42", "xyz2", true, 7, 0},
        {[&] { c.getscenelist("42", false); }, "R*42", "xyz2", false, 9, 0},
        {[&] { c.getscenelist("42", true); }, "r*42", "xyz2", false, 9, 0},
        {[&] { c.deletescene("s1"); }, "D*s1*42", "xyz2", false, 16, 0},
        {[&] { c.deletescene("s1\tby ann"); }, "D*s1*42", "xyz2", false, 16, 0},  // list names carry a tab part
        {[&] { c.saveprog("p", "robot", two); }, "x*p*AB01*42*robot", "xyz2", true, 11, 0},
        {[&] { c.loadprog("p", "robot"); }, "y*42*p*robot", "xyz2", false, 10, 0},
        {[&] { c.getproglist("42", true, "robot"); }, "w*42*robot", "xyz2", false, 12, 0},
        {[&] { c.deleteprog("p", "robot"); }, "d*p*42*robot", "xyz2", false, 17, 0},
        {[&] { c.saveuserprog("1", "2", "a*b"); }, "P*1*2*a\xC2\xA7" "b", "xyz2", true, 4, 0},
        {[&] { c.savedevice("car", "cat", "ICON", two); }, "z*car*cat*42", "xyz2", true, 18, 0,
         "application/octet-stream", 600},
        {[&] { c.savedevicebin("7", two); }, "F*7", "xyz2", true, 18, 0, "multipart/form-data", 600},
        {[&] { c.deletedevice("7"); }, "0*7", "xyz2", false, 25, 0},
        {[&] { c.getdeviceslist("42", false); }, "B*42", "xyz2", false, 20, 0},
        {[&] { c.getdeviceslistwithsharingread("42", true); }, "m*42", "xyz2", false, 20, 0},
        {[&] { c.getdeviceslistwithsharingwrite("42", false); }, "K*42", "xyz2", false, 20, 0},
        {[&] { c.getdevicedate("car", -1); }, "l*42*car", "xyz2", false, 34, 1},
        {[&] { c.getdevicedate("car", 9); }, "c*9*42", "xyz2", false, 34, 1},
        {[&] { c.savesolutionex("5", "6", two, "(00:01:02)"); }, "G*5*6*(00:01:02)", "xyz2", true, 22, 0,
         "multipart/form-data"},
        {[&] { c.loadsolution("5", "6"); }, "A*5*6", "xyz2", false, 24, 1},
        {[&] { c.setsolutionstatus("5", "6", "2/3"); }, "a*5*6*2/3", "xyz2", false, 23, 0},
        {[&] { c.savesolutionpngsnapshot("5", "6", two); }, "I*5*6", "xyz2", true, 42, 1, "application/octet-stream",
         600},
        {[&] { c.createremotesession("relay", two); }, "0*42*relay*AB01", "xyz5", true, 28, 0},
        {[&] { c.conncettoremotesession("77", "al"); }, "1*77*al", "xyz5", true, 29, 0},
        {[&] { c.updatemasterremotesession("77", "1", "r"); }, "2*77*1*r", "xyz5", true, 30, 0},
        {[&] { c.updateclientremotesession("77", "2", "1", two); }, "3*77*2*1", "xyz5", true, 31, 0,
         "multipart/form-data"},
        {[&] { c.updateclientremotesession("77", "2", "1", std::nullopt); }, "4*77*2*1", "xyz5", true, 31, 0,
         "multipart/form-data"},
        {[&] { c.vantormastergetclientprog("77", "2"); }, "5*77*2", "xyz5", false, 32, 1},
        {[&] { c.setphaseremotesession("77", "1", 3); }, "8*77*1*3", "xyz5", false, 36, 1},
        {[&] { c.setwrtcidremotesession("77", "1", "sdp", "2"); }, "9*77*1*2", "xyz5", true, 37, 1,
         "application/octet-stream"},
        {[&] { c.getwrtcidremotesession("77", "1", "2"); }, "A*77*1*2", "xyz5", false, 38, 1},
        {[&] { c.allocateclientslot("77"); }, "B*77", "xyz5", false, 39, 1},
        {[&] { c.freeclientslot("77", "1"); }, "C*77*1", "xyz5", false, 40, 1},
        {[&] { c.getscenelistwithsharingread("42", true); }, "1*42", "xyz7", false, 9, 0},
        {[&] { c.getscenelistwithsharingwrite("42", false); }, "2*42", "xyz7", false, 9, 0},
        {[&] { c.loadscenewithsharingread("#$#15"); }, "X*15", "xyz7", false, 8, 0},
        {[&] { c.loadscenewithsharingread("#$#ab"); }, "5*42*#$#ab", "xyz7", false, 8, 0},
        {[&] { c.loadscenewithsharingread("#$#"); }, "5*42*#$#", "xyz7", false, 8, 0},
        {[&] { c.loadscenewithsharingwrite("s"); }, "6*42*s", "xyz7", false, 8, 0},
        {[&] { c.getsceneidwithsharingread("s"); }, "7*42*s", "xyz7", false, 33, 0},
        {[&] { c.issuesharingtoken("s", "3", true); }, "S*s*3*w", "xyz7", false, 43, 0},
        {[&] { c.redeemsharingtoken("TOK"); }, "T*TOK", "xyz7", false, 44, 0},
    };
    for (const Row& r : rows) {
        xyz::userid = "42";  // the sign-in rows empty it
        // Values no start would leave behind. They show that the call itself resets the phase and
        // clears the old answer, so a caller cannot mistake the previous result for the new one.
        c.phaseref(r.slot) = 99;
        c.answerref(r.slot) = "old";
        std::size_t before = fake.sent.size();
        r.start();
        // Exactly one request must leave for each call. Stopping here also keeps the checks below
        // from looking at an earlier row's request.
        ASSERT_EQ(fake.sent.size(), before + 1) << r.text;
        const HttpRequest& h = fake.sent.back().request;
        EXPECT_EQ(fake.lastText(), r.text);
        EXPECT_NE(h.url.find("/xyz/" + r.script + ".php"), std::string::npos) << r.text;
        EXPECT_EQ(h.method == HttpRequest::Method::Post, r.post) << r.text;
        // Requests sent by GET carry the scrambled text in the URL. Those sent by POST carry it in
        // the "datas" form field.
        if (!r.post) {
            EXPECT_NE(h.url.find("?r="), std::string::npos);
        }
        EXPECT_EQ(c.phaseref(r.slot), r.phase) << r.text;
        EXPECT_EQ(c.answerref(r.slot), "") << r.text;
        // A row without a file part expects an empty string, so this also fails when a request
        // carries a part it should not have.
        EXPECT_EQ(h.file ? h.file->contentType : std::string(), r.part) << r.text;
        if (h.file) {
            EXPECT_EQ(h.file->fileName, "bindata");
        }
        EXPECT_EQ(h.timeoutSeconds, r.timeout) << r.text;
    }
    // The device upload carries its icon; the heartbeat without a solution an empty file part.
    c.savedevice("car", "cat", "ICON", two);
    bool icon = false;
    for (const auto& [k, v] : fake.sent.back().request.fields) icon |= k == "icon" && v == "ICON";
    EXPECT_TRUE(icon);
    c.updateclientremotesession("77", "2", "1", std::nullopt);
    // The part must be present although there is nothing to send, so it is the data that is empty
    // and not the file that is absent.
    EXPECT_TRUE(fake.sent.back().request.file->data.empty());
}

// '*' separates the fields of a request. Deleting "a*b" would read "D*a*b*42", which puts "b"
// where the user id belongs.
TEST_F(XyzTest, NamesThatWouldShiftFieldsAreNotSent) {
    std::size_t before = fake.sent.size();
    c.deletescene("a*b");
    c.loadprog("x\n", "robot");
    EXPECT_EQ(fake.sent.size(), before);
    // The slot ends at once with phase 3 and an error text, without a pump. A caller waiting on
    // the phase therefore sees a normal finish and not an endless wait.
    EXPECT_EQ(xyz::phase16, 3);
    EXPECT_EQ(c.answer16, "*NO6*");
    EXPECT_EQ(xyz::phase10, 3);
}

// Cleaning changes a name and acceptance only judges it. Accents are dropped whether they are part
// of the letter or a separate combining mark, and the characters % ; ^ are removed.
TEST(XyzNames, Cleaning) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"\xC3\x87" "a \xC3\xB1" "e\xC3\xAF", "Ca nei"},                   // Ça ñeï
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA \xC3\x86", "\xC5\x81odz \xC3\x86"},  // Łódź Æ: no mark to drop on Ł, Æ
        {"e\xCC\x81t\xC3\xA9", "ete"},                                      // combining acute
        {"a%b;c^d", "abcd"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},           // other scripts unchanged
    };
    for (const Row& r : rows) EXPECT_EQ(xyz::cleanname(r.in), r.out) << r.in;
    // An accented letter, a colon and a space may stay in an accepted name. '*' and the tab are
    // refused, and the tab also separates the parts of a list name.
    EXPECT_TRUE(xyz::nameacceptable("group:name \xC3\xA9"));
    EXPECT_FALSE(xyz::nameacceptable("a*b"));
    EXPECT_FALSE(xyz::nameacceptable("a\tb"));
}

TEST_F(XyzTest, SharedSceneIdAnswersAtOnce) {
    std::size_t before = fake.sent.size();
    // A name of the form "#$#" plus digits already holds the id, so the client can answer without
    // the server. The result looks like a server answer, with phase 3 and "*OKI*204".
    c.getsceneidwithsharingread("#$#204");
    EXPECT_EQ(fake.sent.size(), before);
    EXPECT_EQ(xyz::phase33, 3);
    EXPECT_EQ(xyz::answer33, "*OKI*204");
}

TEST_F(XyzTest, TextAnswersLand) {
    // A framed text is '!', scrambled parts separated by '$', and a closing '?'. Parts are read up
    // to the first one that cannot be unscrambled: with a bad part between "*OKI*a" and "b" the
    // answer is "*OKI*a". An empty frame, a body without a frame and a status of 500 all give
    // "err", the last even when the frame is good.
    struct Row {
        std::string body;
        int status;
        std::string answer;
    } rows[] = {
        {"", 200, "err"},
        {"!?", 200, "err"},
        {framed("*OKI*"), 200, "*OKI*"},
        {"!" + xyzcrypt::CryptString("*OKI*a") + "$" + "ZZZZZZZZZZZZ" + "$" + xyzcrypt::CryptString("b") + "?", 200,
         "*OKI*a"},
        {"!" + xyzcrypt::CryptString("one") + "$?", 200, "one"},
        {"*OKI*plain", 200, "err"},
        {framed("*OKI*"), 500, "err"},
        {framed("\xE4\xB8\xAD\xE6\x96\x87"), 200, "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const Row& r : rows) {
        // Each row needs a new request, because taking an answer uses it up and a finished slot
        // expects no further one.
        c.deletescene("s");
        fake.answer(fake.last(), r.body, r.status);
        c.pump();
        EXPECT_EQ(xyz::phase16, 3) << r.body;
        EXPECT_EQ(c.answer16, r.answer) << r.body;
    }
    c.deletescene("s");
    fake.fail(fake.last());
    c.pump();
    // A failed exchange ends in the same "err" as an unreadable body, so the caller handles both
    // in one way.
    EXPECT_EQ(c.answer16, "err");
}

TEST_F(XyzTest, SlotsWithTheirOwnLanding) {
    // Lists are verbatim even when framed; scene loads verbatim unless framed.
    c.getscenelist("42", true);
    // The slot would give plain "x" if it unframed its answer, so getting the whole frame back
    // proves the body is left alone.
    std::string list = framed("x");
    fake.answer(fake.last(), list);
    c.pump();
    EXPECT_EQ(c.answer9, list);
    c.loadscene("s");
    fake.answer(fake.last(), "*OKI*00FF");
    c.pump();
    EXPECT_EQ(c.answer8, "*OKI*00FF");
    c.loadscene("s");
    fake.answer(fake.last(), framed("*NO1*"));
    c.pump();
    EXPECT_EQ(c.answer8, "*NO1*");
    // "§" comes back as "*".
    c.loaduserprog("1", "2");
    // The reverse of what saving does: the '*' in a program travels as "§" so that it is not taken
    // for a field separator.
    fake.answer(fake.last(), framed("*OKI*a\xC2\xA7" "b"));
    c.pump();
    EXPECT_EQ(c.answer5, "*OKI*a*b");
    // The date keeps only its digits.
    c.getdevicedate("car", -1);
    fake.answer(fake.last(), framed("*OKI*2024-01.02x7"));
    // The "*OKI*" prefix stays and only the part after it is filtered: "2024-01.02x7" becomes
    // "202401027".
    c.pump();
    EXPECT_EQ(xyz::answer34, "*OKI*202401027");
    // Solutions: bytes or a framed error, phase 4 either way.
    c.loadsolution("1", "2");
    fake.answer(fake.last(), framed("*NO1*"));
    c.pump();
    EXPECT_EQ(xyz::phase24, 4);
    // The phase is the same for bytes and for a refusal, so a caller has to look at data24 first
    // and read answer24 when it is empty.
    EXPECT_FALSE(c.data24);
    EXPECT_EQ(xyz::answer24, "*NO1*");
    c.loadsolution("1", "2");
    fake.answerBytes(fake.last(), {1, 2, 3});
    c.pump();
    EXPECT_EQ(c.data24, (eng::Bytes{1, 2, 3}));
    // Signalling: bytes give phase 4, a framed text phase 3 with no bytes.
    c.getwrtcidremotesession("1", "1", "1");
    fake.answer(fake.last(), "sdp");
    c.pump();
    EXPECT_EQ(xyz::phase38, 4);
    EXPECT_EQ(xyz::data38, (eng::Bytes{'s', 'd', 'p'}));
    c.getwrtcidremotesession("1", "1", "1");
    fake.answer(fake.last(), framed("*NO1*"));
    c.pump();
    EXPECT_EQ(xyz::phase38, 3);
    // The bytes of the exchange before, "sdp", must be gone, or a refused request would seem to
    // have delivered them.
    EXPECT_FALSE(xyz::data38);
    // Bytes marked as bytes stay bytes even when they look framed.
    c.loadsolution("1", "2");
    std::string looks = framed("*NO1*");
    fake.answer(fake.last(), looks);
    // The header has to be added after answer(), which creates the entry, and before pump(), which
    // takes it. Without it the same body is read as a refusal, as shown further up for this slot.
    fake.answers[fake.last()].headers.emplace_back("X-Vantor-Answer", "bytes");
    c.pump();
    EXPECT_EQ(c.data24, eng::Bytes(looks.begin(), looks.end()));
}

// An accepted answer is taken apart in order: id, name, and everything after that as the status,
// with its '*' characters kept. Values the answer does not hold stay as they were, so "*OKI*17"
// changes the id alone and a refusal changes nothing.
TEST_F(XyzTest, AccountAnswersTakenIn) {
    struct Row {
        std::string answer, id, name, status;
    } rows[] = {
        {"*OKI*17", "17", "keep", "keep"},
        {"*OKI*17*ann*5*x*y", "17", "ann", "5*x*y"},
        {"*NO2*", "keep", "keep", "keep"},
    };
    for (const Row& r : rows) {
        // The three values are static, so each row has to put them back, or it would see what the
        // row before it stored.
        xyz::userid = xyz::username = xyz::userstatus = "keep";
        c.createuserxyz("", "ann", "pw");
        fake.answer(fake.last(), framed(r.answer));
        c.pump();
        // Phase 4 is reached for the refusal as well, so it says that the answer was handled and
        // not that the account was accepted.
        EXPECT_EQ(xyz::phase6, 4);
        EXPECT_EQ(xyz::userid, r.id);
        EXPECT_EQ(xyz::username, r.name);
        EXPECT_EQ(xyz::userstatus, r.status);
    }
}

TEST_F(XyzTest, StaleAndCancelledAnswersAreIgnored) {
    c.deletescene("first");
    RequestId first = fake.last();
    // Starting a second request on the same slot replaces the first, and from here on only the
    // second id may land there.
    c.deletescene("second");
    RequestId second = fake.last();
    fake.answer(second, framed("*OKI*second"));
    c.pump();
    EXPECT_EQ(c.answer16, "*OKI*second");
    // The second answer left the phase at 3. Setting it to 0 makes a wrongly accepted late answer
    // show up as a change of phase as well as of text.
    xyz::phase16 = 0;
    fake.answer(first, framed("*OKI*first"));  // late answer of the superseded request
    c.pump();
    EXPECT_EQ(xyz::phase16, 0);
    EXPECT_EQ(c.answer16, "*OKI*second");

    c.getuser2xyz("a", "", "b");
    RequestId login = fake.last();
    // The argument is the slot number, not the request id. The client finds the pending request of
    // that slot and passes its id to the transport.
    c.cancel(13);
    // Set after the cancel to a value that landing would overwrite, so finding 10 after the pump
    // shows that nothing was written.
    xyz::phase13 = 10;
    fake.answer(login, framed("*OKI*1*a*0**"));
    c.pump();
    EXPECT_EQ(xyz::phase13, 10);
    EXPECT_NE(std::find(fake.cancelled.begin(), fake.cancelled.end(), login), fake.cancelled.end());
}

// The inner block ends the client's life while its request is still open. Its destructor has to
// cancel the exchange, or the transport would go on with a request nobody collects.
TEST_F(XyzTest, LeavingTheSceneDropsItsExchanges) {
    RequestId id;
    {
        xyz scene;
        scene.settransport(&fake);
        scene.loadsolution("1", "2");
        id = fake.last();
    }
    // The phase is static and can be read after the client is gone. Nobody will move it on, so
    // waiting for phase 4 here would not end.
    EXPECT_EQ(xyz::phase24, 1);  // the start value stays
    EXPECT_NE(std::find(fake.cancelled.begin(), fake.cancelled.end(), id), fake.cancelled.end());
}

namespace {
// Adds a cache folder of its own to the client fixture. The folder setting is static, so it is set
// for each test and cleared again afterwards.
struct CacheTest : XyzTest {
    std::string dir;
    // This has to be properly compressed data, because a download is cached only when it can be
    // unpacked.
    eng::Bytes device = StringCompressor::Compress(eng::Bytes(300, 'd'));
    void SetUp() override {
        // This SetUp replaces the base one, so the base has to be called by hand, or the client
        // would have no fake transport and no user id.
        XyzTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = testing::TempDir() + "/vantor_cache_" + std::to_string(::getpid());
        // A run that stopped early may have left files here, and they would upset the file counts.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        xyz::cachefolder = dir;
    }
    void TearDown() override {
        xyz::cachefolder.clear();
        std::filesystem::remove_all(dir);
    }
    std::size_t files() const {
        return std::size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }
    // Runs one load to its end, the server answering the date and, when asked, the download.
    void load(const std::string& name, int id, const std::string& date, const eng::Bytes& body, int status = 200) {
        c.loaddevice(name, id);
        EXPECT_EQ(xyz::phase19, 1);
        // A load asks for the date first, so the last request sent at this point is the date
        // request and not the download.
        fake.answer(fake.last(), date);
        c.pump();
        // Phase 4 right after the date means the cache supplied the bytes and no download was
        // sent. Otherwise the pump has started the download, and last() now names that request.
        if (xyz::phase19 != 4) {
            HttpResponse r;
            r.completed = true;
            r.status = status;
            r.body = body;
            fake.answers[fake.last()] = r;
            c.pump();
        }
        EXPECT_EQ(xyz::phase19, 4);
    }
};
}  // namespace

TEST_F(CacheTest, SecondLoadReadsTheCache) {
    load("../../etc/car", -1, framed("*OKI*1700000000123"), device);
    EXPECT_EQ(fake.lastText(), "i*42*../../etc/car");
    EXPECT_EQ(c.data19, device);
    ASSERT_EQ(files(), 1u);
    // The file name is a hash inside the folder, whatever the device name holds.
    auto entry = *std::filesystem::directory_iterator(dir);
    EXPECT_EQ(entry.path().filename().string().substr(0, 4), "mdc_");
    // The prefix "mdc_" is followed by 32 characters, so none of the path characters in the device
    // name reach the file system.
    EXPECT_EQ(entry.path().filename().string().size(), 4u + 32u);

    std::size_t sent = fake.sent.size();
    // Emptied so that the bytes checked below must come from the second load. The body passed to
    // that load is empty too, so a download could not supply them.
    c.data19.reset();
    load("../../etc/car", -1, framed("*OKI*1700000000123"), {});
    EXPECT_EQ(fake.sent.size(), sent + 1);  // only the date request
    EXPECT_EQ(fake.lastText(), "l*42*../../etc/car");
    EXPECT_EQ(c.data19, device);

    // A new date downloads again.
    load("../../etc/car", -1, framed("*OKI*1700000000999"), device);
    EXPECT_EQ(fake.lastText(), "i*42*../../etc/car");
    // The date is part of what picks the file, so a new date misses the old entry. The old file
    // stays, which makes two.
    EXPECT_EQ(files(), 2u);
}

TEST_F(CacheTest, OnlyCompleteGoodAnswersAreCached) {
    // Date refused: downloaded, nothing written.
    load("car", -1, "err", device);
    EXPECT_EQ(c.data19, device);
    // Without a date there is nothing to tell one version of the device from another, so the bytes
    // are delivered but not stored.
    EXPECT_EQ(files(), 0u);
    // An error page: its bytes reach data19 (the caller's unpacking fails) but never the cache.
    load("car", -1, framed("*OKI*5"), eng::Bytes{'<', 'h', '>'}, 500);
    EXPECT_EQ(files(), 0u);
    // Bytes that do not inflate are not cached either.
    load("car", -1, framed("*OKI*5"), eng::Bytes{'x', 'y'});
    // Name and date are those of the error page before. Had that page been cached, this load would
    // have returned it and never asked for "xy".
    EXPECT_EQ(c.data19, (eng::Bytes{'x', 'y'}));
    EXPECT_EQ(files(), 0u);
    // A framed refusal of the download.
    load("car", -1, framed("*OKI*5"), eng::Bytes{});
    // By id: the name is ignored everywhere.
    c.loaddevice("ignored", 12);
    EXPECT_EQ(fake.lastText(), "c*12*42");
    // The good date starts the second request. With an id given, both texts carry 12 and the user
    // id, and the name "ignored" appears in neither.
    fake.answer(fake.last(), framed("*OKI*8"));
    c.pump();
    EXPECT_EQ(fake.lastText(), "g*12*42");
    std::string body(framed("*NO1*"));
    fake.answer(fake.last(), body);
    c.pump();
    EXPECT_EQ(xyz::phase19, 4);
    // The phase is 4 as for a good load, so the refusal shows only in the missing bytes and in the
    // text of answer19.
    EXPECT_FALSE(c.data19);
    EXPECT_EQ(c.answer19, "*NO1*");
    EXPECT_EQ(files(), 0u);
}
