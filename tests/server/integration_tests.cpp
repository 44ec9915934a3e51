// The real client (xyz over the engine HTTP client) against a running vantor-server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/net/http.h"
#include "server_fixture.h"
#include "service_user.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {

using eng::text::startsWith;

// One LiveServer serves the whole suite, so what a test saves stays for the tests after it. Some
// checks use such leftovers: the pupil test expects "private", "team" and "secret", saved under
// the teacher in SharingAndIsolation, to stay hidden. The pointer is static so that the helpers
// below can reach the server without a fixture object.
struct Integration : testing::Test {
    static inline LiveServer* server = nullptr;
    static void SetUpTestSuite() {
        server = new LiveServer;
        ASSERT_TRUE(server->start("it"));
        ASSERT_TRUE(server->createAccount("teacher", "s3cret pass"));
        // The name is spelled as UTF-8 escapes, eight bytes for four letters, so the test does not
        // depend on how the source file is encoded.
        ASSERT_TRUE(server->createAccount("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "other"));  // Ivan in Cyrillic
        // The server root is static in xyz, so one call here points the clients made by all the
        // tests at this server.
        xyz::setserverroot(server->root);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
};

eng::Bytes bytes(const std::string& s) { return eng::Bytes(s.begin(), s.end()); }

// Fills in the server root. The call inside has three arguments, so it picks the other admin and
// does not recurse.
std::string admin(User& u, const std::string& text) { return admin(Integration::server->root, u, text); }

// Saves a scene as the given user and returns the id that follows "*OKI*": "*OKI*12" gives "12". A
// refusal gives an empty string, so callers must check for empty before they use the result as an
// id.
std::string savedId(User& u, const std::string& name, const std::string& content) {
    u.use();
    u.c.savescene(name, bytes(content));
    std::string a = u.text(7);
    return startsWith(a, "*OKI*") ? a.substr(5) : "";
}

}  // namespace

TEST_F(Integration, SignInAndSecondAccount) {
    User a;
    // The wrong password goes first, on the same client that then signs in properly, so a refusal
    // must leave the client fit for another try.
    EXPECT_FALSE(a.signIn("teacher", "wrong"));
    EXPECT_TRUE(a.signIn("teacher", "s3cret pass"));
    EXPECT_EQ(a.name, "teacher");
    User b;
    EXPECT_TRUE(b.signIn("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "other"));
    EXPECT_EQ(b.name, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
    EXPECT_NE(a.id, b.id);

    // The local account of ./run: the credential file named by the environment.
    std::string cred = server->dir + "_cred";
    {
        // Name on the first line, password on the second. The inner block closes the stream, so
        // the text is on disk before signinlocal needs it.
        std::ofstream f(cred);
        f << "teacher\ns3cret pass\n";
    }
    // The environment belongs to the whole process, so the variable is removed again below and
    // cannot affect later tests.
    setenv("VANTOR_CREDENTIAL_FILE", cred.c_str(), 1);
    User local;
    EXPECT_EQ(local.c.signinlocal(), 0);
    EXPECT_TRUE(startsWith(local.text(13), "*OKI*" + a.id + "*teacher*"));
    unsetenv("VANTOR_CREDENTIAL_FILE");
    // The file still exists here and only the variable is gone, so -1 comes from the missing
    // variable and not from a missing file.
    EXPECT_EQ(local.c.signinlocal(), -1);
    std::filesystem::remove(cred);

    // Without a session nothing is served, whatever user id the request names.
    User anon;
    anon.id = a.id;
    anon.use();
    anon.c.getscenelist(a.id, true);
    EXPECT_FALSE(startsWith(anon.text(9), "*OKI*"));
    // No scene "x" was ever saved, yet the answer is *NO3* and not the *NO1* that a signed-in user
    // gets for a scene that is not theirs. The missing session decides before the name matters.
    anon.c.deletescene("x");
    EXPECT_EQ(anon.text(16), "*NO3*");
}

TEST_F(Integration, ScenesProgramsDevicesRoundTrip) {
    User a;
    ASSERT_TRUE(a.signIn("teacher", "s3cret pass"));
    a.use();
    eng::Bytes scene = StringCompressor::Compress(bytes("VNT1:scene body"));

    // Scene: save (a name in Chinese travels too), list, load, delete.
    a.c.savescene("\xE4\xB8\xAD\xE6\x96\x87 sc\xC3\xA8ne", scene);
    EXPECT_TRUE(startsWith(a.text(7), "*OKI"));
    a.c.getscenelist(a.id, false);
    std::string list = a.text(9);
    EXPECT_NE(list.find("\xE4\xB8\xAD\xE6\x96\x87 scene%"), std::string::npos) << list;
    a.c.loadscene("\xE4\xB8\xAD\xE6\x96\x87 scene");
    // Scene bytes travel as hex inside the text answer, so no byte of the compressed data can be
    // mistaken for a "*" separator.
    EXPECT_EQ(a.text(8), "*OKI*" + xyzcrypt::toHex(scene));
    a.c.deletescene("\xE4\xB8\xAD\xE6\x96\x87 scene");
    EXPECT_EQ(a.text(16), "*OKI");
    a.c.loadscene("\xE4\xB8\xAD\xE6\x96\x87 scene");
    EXPECT_EQ(a.text(8), "*NO1*");

    // Program: save, list, load, delete.
    eng::Bytes prog = bytes("VNT2:program");
    // A program is addressed by its name together with a robot name, so the list, load and delete
    // below must pass the same "robot1".
    a.c.saveprog("drive", "robot1", prog);
    EXPECT_TRUE(startsWith(a.text(11), "*OKI"));
    a.c.getproglist(a.id, true, "robot1");
    EXPECT_NE(a.text(12).find("drive%"), std::string::npos);
    a.c.loadprog("drive", "robot1");
    EXPECT_EQ(a.text(10), "*OKI*" + xyzcrypt::toHex(prog));
    a.c.deleteprog("drive", "robot1");
    EXPECT_EQ(a.text(17), "*OKI");
    a.c.loadprog("drive", "robot1");
    EXPECT_EQ(a.text(10), "*NO1*");

    // Device: save with icon and bytes, list, download through the cache, delete.
    std::string cache = server->dir + "_cache";
    std::filesystem::create_directories(cache);
    // The cache folder is a static setting shared by all clients. It is cleared at the end of the
    // test, before the directory is removed, so that later tests do not point at a folder that is
    // gone.
    xyz::cachefolder = cache;
    eng::Bytes content = StringCompressor::Compress(eng::Bytes(5000, 7));
    std::string icon = StringCompressor::CompressString("FFFFFF");
    a.c.savedevice("buggy", "Robots", icon, content);
    EXPECT_TRUE(startsWith(a.text(18), "*OKI"));
    a.c.getdeviceslist(a.id, true);
    std::string devices = a.text(20);
    // Skips the five characters of "*OKI*", then splits records at ";" and fields at "%". Of the
    // six fields, 0 is the name, 3 the id, 4 the folder given on saving and 5 the compressed icon.
    // Record 0 is "buggy" because, in file order, this account has no other device yet.
    auto records = eng::text::split(devices.substr(5), ';');
    ASSERT_GE(records.size(), 1u) << devices;
    auto fields = eng::text::split(records[0], '%');
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], "buggy");
    EXPECT_EQ(fields[4], "Robots");
    EXPECT_EQ(StringCompressor::DecompressString(fields[5]), std::optional<std::string>("FFFFFF"));
    // A device is asked for either by name with -1 as the id, or, as further down, by id with an
    // empty name.
    a.c.loaddevice("buggy", -1);
    ASSERT_TRUE(a.wait(19, 4));
    EXPECT_EQ(a.c.data19, content);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache), std::filesystem::directory_iterator()), 1);
    // Without this reset the next comparison could pass on the bytes left by the first download.
    a.c.data19.reset();
    a.c.loaddevice("", std::atoi(fields[3].c_str()));
    ASSERT_TRUE(a.wait(19, 4));
    EXPECT_EQ(a.c.data19, content);
    a.c.deletedevice(fields[3]);
    EXPECT_EQ(a.text(25), "*OKI");
    // The earlier downloads went through the cache folder, which is still set. A cached copy must
    // not stand in for a deleted device, so no data and *NO1* are expected.
    a.c.loaddevice("buggy", -1);
    ASSERT_TRUE(a.wait(19, 4));
    EXPECT_FALSE(a.c.data19);
    EXPECT_EQ(a.c.answer19, "*NO1*");
    xyz::cachefolder.clear();
    std::filesystem::remove_all(cache);
}

// The master and both pupils sign in with the same account, so it is the slot given on joining, 1
// for Ann and 2 for Bob, that tells the pupils apart.
TEST_F(Integration, SessionWithTwoSlots) {
    User master;
    ASSERT_TRUE(master.signIn("teacher", "s3cret pass"));
    master.use();
    master.c.createremotesession("relay.local", bytes("scene"));
    std::string made = master.text(28);
    ASSERT_TRUE(startsWith(made, "*OKI*")) << made;
    std::string sid = made.substr(5);
    // The id must stay below 2^30 = 1073741824, which fits a signed 32-bit integer. It is parsed
    // as 64 bits so that a somewhat larger id fails the comparison instead of overflowing.
    EXPECT_LT(std::stoll(sid), 1ll << 30);

    User p1, p2;
    ASSERT_TRUE(p1.signIn("teacher", "s3cret pass"));
    ASSERT_TRUE(p2.signIn("teacher", "s3cret pass"));
    p1.c.conncettoremotesession(sid, "Ann");
    // The fields after "*OKI*" are the slot, the relay name given by the master, an empty field
    // and the scene as hex.
    EXPECT_EQ(p1.text(29), "*OKI*1*relay.local**" + xyzcrypt::toHex(bytes("scene")));
    p2.c.conncettoremotesession(sid, "Bob");
    EXPECT_TRUE(startsWith(p2.text(29), "*OKI*2*"));

    // Bob's beat for slot 2 also carries his solution, which the master reads back below by the
    // same slot number. Both beat answers list the pupils in slot order, and the master's has one
    // more field per pupil: "0*0*Ann$" against "0*Ann$".
    p2.c.updateclientremotesession(sid, "2", "1", bytes("VSO1:sol"));
    std::string beat = p2.text(31);
    EXPECT_TRUE(startsWith(beat, "*OKI*0*Ann$1*Bob$")) << beat;
    master.c.updatemasterremotesession(sid, "1", "relay-7");
    std::string mb = master.text(30);
    EXPECT_TRUE(startsWith(mb, "*OKI*0*0*Ann$1*1*Bob$")) << mb;
    master.c.vantormastergetclientprog(sid, "2");
    ASSERT_TRUE(master.wait(32, 4));
    EXPECT_EQ(master.c.data32, bytes("VSO1:sol"));

    // Signalling: each pupil's peer is its slot's (slot - 1), the master holds none; a phase, an offer read
    // back as bytes; none yet reads empty.
    p2.c.allocateclientslot(sid);
    EXPECT_EQ(p2.text(39), "*OKI*1");
    p1.c.allocateclientslot(sid);
    EXPECT_EQ(p1.text(39), "*OKI*0");
    master.c.allocateclientslot(sid);
    EXPECT_EQ(master.text(39), "*NO5*");
    master.c.setphaseremotesession(sid, "1", 2);
    EXPECT_TRUE(startsWith(master.text(36), "*OKI"));
    p1.c.getphaseremotesession(sid, "1");
    EXPECT_EQ(p1.text(35), "*OKI*2");
    // The result lands in xyz::data38, a static shared by all clients. Wait for the exchange and
    // check the value before another client starts the same kind of request, or one result can
    // replace the other.
    p1.c.getwrtcidremotesession(sid, "1", "1");
    ASSERT_TRUE(p1.wait(38, 4));
    EXPECT_EQ(xyz::data38, eng::Bytes{});
    master.c.setwrtcidremotesession(sid, "1", "v=0 offer", "1");
    EXPECT_TRUE(startsWith(master.text(37), "*OKI"));
    p1.c.getwrtcidremotesession(sid, "1", "1");
    ASSERT_TRUE(p1.wait(38, 4));
    EXPECT_EQ(xyz::data38, bytes("v=0 offer"));
    // Only the master's account reads the pupils' programs or beats for the session.
    User other;
    ASSERT_TRUE(other.signIn("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "other"));
    // This user has a valid session of another account, so *NO5* here is about who owns the
    // session and not about being signed out.
    other.c.vantormastergetclientprog(sid, "2");
    ASSERT_TRUE(other.wait(32, 4));
    EXPECT_FALSE(other.c.data32);
    EXPECT_EQ(xyz::answer32, "*NO5*");
    other.c.updatemasterremotesession(sid, "2", "x");
    EXPECT_EQ(other.text(30), "*NO5*");
}

TEST_F(Integration, SharingAndIsolation) {
    User a, b;
    ASSERT_TRUE(a.signIn("teacher", "s3cret pass"));
    ASSERT_TRUE(b.signIn("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "other"));
    a.use();
    a.c.savescene("private", bytes("P"));
    ASSERT_TRUE(startsWith(a.text(7), "*OKI"));
    a.c.savescene("lesson", bytes("L1"));
    std::string saved = a.text(7);
    ASSERT_TRUE(startsWith(saved, "*OKI*"));
    std::string lessonId = saved.substr(5);
    a.c.savedevice("arm", "Kit", "", StringCompressor::Compress(bytes("arm v1")));
    std::string dsaved = a.text(18);
    std::string armId = dsaved.substr(5);

    // The second account sees and changes nothing of the first's.
    b.use();
    // An empty list is still a success: exactly "*OKI*" with nothing after it. This holds because,
    // in file order, no earlier test saves a scene under the second account.
    b.c.getscenelistwithsharingread(b.id, true);
    EXPECT_EQ(b.text(9), "*OKI*");
    // The prefix "#$#" makes the load address a scene by id instead of by name. Knowing the id
    // must not be enough: the answer is the same *NO1* as for a scene that does not exist, while
    // the attempts below to change the device get *NO5*.
    b.c.loadscenewithsharingread("#$#" + lessonId);
    EXPECT_EQ(b.text(8), "*NO1*");
    b.c.loaddevice("", std::atoi(armId.c_str()));
    ASSERT_TRUE(b.wait(19, 4));
    EXPECT_FALSE(b.c.data19);
    b.c.deletedevice(armId);
    EXPECT_EQ(b.text(25), "*NO5*");
    b.c.savedevicebin(armId, bytes("hacked"));
    EXPECT_EQ(b.text(18), "*NO5*");
    b.c.importsharedscene(b.id, lessonId);
    EXPECT_EQ(b.text(26), "*NO1*");
    // Naming the other user's id in a request does not help.
    b.c.getscenelist(a.id, false);
    EXPECT_FALSE(startsWith(b.text(9), "*OKI*"));
    // Nor do tokens for items the issuer does not own.
    b.c.issuesharingtoken("s", lessonId, true);
    EXPECT_EQ(b.text(43), "*NO5*");

    // The first account shares the scene for reading and the device for writing.
    a.use();
    // The first argument is the kind of item, "s" for a scene and "d" for a device. The last one
    // is the right granted: false for reading only, true for writing as well.
    a.c.issuesharingtoken("s", lessonId, false);
    std::string t1 = a.text(43);
    ASSERT_TRUE(startsWith(t1, "*OKI*"));
    a.c.issuesharingtoken("d", armId, true);
    std::string t2 = a.text(43);
    ASSERT_TRUE(startsWith(t2, "*OKI*"));

    b.use();
    b.c.redeemsharingtoken("NOTATOKEN");
    EXPECT_EQ(b.text(44), "*NO1*");
    b.c.redeemsharingtoken(t1.substr(5));
    // Redeeming answers with the kind, the id and the name of the item, so the receiver can
    // address it either way.
    EXPECT_EQ(b.text(44), "*OKI*s*" + lessonId + "*lesson");
    b.c.redeemsharingtoken(t2.substr(5));
    EXPECT_EQ(b.text(44), "*OKI*d*" + armId + "*arm");

    b.c.getscenelistwithsharingread(b.id, false);
    std::string shared = b.text(9);
    EXPECT_NE(shared.find("lesson%"), std::string::npos);
    EXPECT_EQ(shared.find("private"), std::string::npos);
    b.c.loadscenewithsharingread("lesson");
    EXPECT_EQ(b.text(8), "*OKI*" + xyzcrypt::toHex(bytes("L1")));
    b.c.loadscenewithsharingread("#$#" + lessonId);
    EXPECT_EQ(b.text(8), "*OKI*" + xyzcrypt::toHex(bytes("L1")));
    b.c.loadscenewithsharingwrite("lesson");  // read-only share
    EXPECT_EQ(b.text(8), "*NO1*");
    b.c.loadscenewithsharingread("private");
    EXPECT_EQ(b.text(8), "*NO1*");

    // Writing the shared device changes the first account's copy; deleting it stays the owner's right.
    b.c.getdeviceslistwithsharingwrite(b.id, false);
    EXPECT_NE(b.text(20).find("arm%"), std::string::npos);
    eng::Bytes v2 = StringCompressor::Compress(bytes("arm v2"));
    b.c.savedevicebin(armId, v2);
    // This call has its own success answer. "*OKI1*" does not start with "*OKI*", so the prefix
    // test used elsewhere would reject it.
    EXPECT_EQ(b.text(18), "*OKI1*");
    b.c.deletedevice(armId);
    EXPECT_EQ(b.text(25), "*NO5*");
    a.use();
    a.c.loaddevice("arm", -1);
    ASSERT_TRUE(a.wait(19, 4));
    // The owner loads the new bytes under the old name, which shows that the write reached the
    // original device and not a copy in the second account.
    EXPECT_EQ(a.c.data19, v2);

    // A scene shared for writing is saved in place by the second account; its programs stay private.
    a.use();
    a.c.savescene("team", bytes("T1"));
    std::string teamId = a.text(7).substr(5);
    a.c.saveprog("secret", "robot1", bytes("VNT2:mine"));
    ASSERT_TRUE(startsWith(a.text(11), "*OKI"));
    a.c.issuesharingtoken("s", teamId, true);
    std::string t3 = a.text(43);
    b.use();
    b.c.savescene("team", bytes("T2-early"));  // before the share: a scene of b's own
    ASSERT_TRUE(startsWith(b.text(7), "*OKI"));
    // With b's own "team" gone, the name can only lead to the shared scene after the token is
    // redeemed.
    b.c.deletescene("team");
    EXPECT_EQ(b.text(16), "*OKI");
    b.c.redeemsharingtoken(t3.substr(5));
    EXPECT_TRUE(startsWith(b.text(44), "*OKI*s*"));
    b.c.loadscenewithsharingwrite("team");
    EXPECT_EQ(b.text(8), "*OKI*" + xyzcrypt::toHex(bytes("T1")));
    b.c.savescene("team", bytes("T2"));
    // The answer must carry the first account's scene id. A different id would mean that the save
    // had made a new scene in b's account.
    EXPECT_EQ(b.text(7), "*OKI*" + teamId);
    b.c.deletescene("team");  // not b's to delete
    EXPECT_EQ(b.text(16), "*NO1*");
    b.c.loadprog("secret", "robot1");
    EXPECT_EQ(b.text(10), "*NO1*");
    a.use();
    a.c.loadscene("team");
    EXPECT_EQ(a.text(8), "*OKI*" + xyzcrypt::toHex(bytes("T2")));

    // Importing the read-shared scene copies it into the second account's own scenes.
    b.use();
    b.c.importsharedscene(b.id, lessonId);
    EXPECT_EQ(b.text(26), "*OKI*");
    // This list call is the one without sharing, so finding "lesson" in it shows that the import
    // made a scene of b's own.
    b.c.getscenelist(b.id, false);
    EXPECT_NE(b.text(9).find("lesson%"), std::string::npos);
}

TEST_F(Integration, ClientInAWorldIsPolledByTheFrameLoop) {
    // The scene's client on the world's HTTP service: nothing but frames moves the exchange along.
    eng::World world;
    world.makeCurrent();
    xyz* c = world.create("client")->add<xyz>();
    c->getuser2xyz("teacher", "", "s3cret pass");
    int frames = 0;
    // Phase 3 is the finished state the loop waits for. The limit of 5000 frames keeps a lost
    // answer from hanging the test, and the 1 ms sleep gives the server real time to reply before
    // the frames run out.
    while (xyz::phase13 != 3 && frames < 5000) {
        world.frame(0.02);
        ++frames;
        usleep(1000);
    }
    ASSERT_EQ(xyz::phase13, 3);
    EXPECT_TRUE(startsWith(c->answer13, "*OKI*"));
    // At least one frame must have run. The phase is static, so a 3 left over from earlier would
    // skip the loop and pass the check above with no exchange at all.
    EXPECT_GT(frames, 0);
    // Puts the shared phase back, so later tests do not start with a finished exchange.
    xyz::phase13 = 0;
}

TEST_F(Integration, MalformedRequestsAreRefusedAndTheServerStaysUp) {
    // Plain HTTP requests bypass xyz, which lets the test send queries in a form of its own
    // choosing.
    eng::net::HttpClient http;
    auto get = [&](const std::string& url) {
        eng::net::HttpRequest r;
        r.url = url;
        auto id = http.start(r);
        // EXPECT is needed here, since ASSERT returns without a value and would not compile in a
        // lambda that returns the response.
        EXPECT_TRUE(http.wait(id, 5000));
        return *http.take(id);
    };
    std::string base = server->root + "/xyz/xyz2.php";
    // The cases are an empty value, text that never went through CryptString, a broken percent
    // escape, scrambled text with its first character cut off, well-scrambled text that is no
    // request, 5000 characters, and no "r" at all.
    for (std::string q : std::vector<std::string>{"?r=", "?r=ZZZZ", "?r=%ZZ", "?r=" + xyzcrypt::CryptString("u*").substr(1),
                          "?r=" + xyzcrypt::CryptString("noletter"), "?r=" + std::string(5000, 'A'), "?x=1"}) {
        auto r = get(base + q);
        EXPECT_EQ(r.status, 200) << q;
        std::string answer;
        // Refusals are ordinary 200 responses with a framed "*NO" answer, and only an unknown path
        // gives a 404. If unframing yields nothing, the answer stays empty and the prefix check
        // fails.
        xyzframe::unframe(r.text(), answer);
        EXPECT_TRUE(startsWith(answer, "*NO")) << q << " -> " << answer;
    }
    EXPECT_EQ(get(server->root + "/elsewhere").status, 404);
    // A truncated multipart form.
    eng::net::HttpRequest post;
    post.method = eng::net::HttpRequest::Method::Post;
    post.url = base;
    post.headers.emplace_back("Content-Type", "multipart/form-data; boundary=XX");
    post.fields.emplace_back("datas", "x");
    auto id = http.start(post);
    ASSERT_TRUE(http.wait(id, 5000));
    EXPECT_EQ(http.take(id)->status, 200);
    EXPECT_TRUE(server->alive());
    User a;
    EXPECT_TRUE(a.signIn("teacher", "s3cret pass"));
}

TEST_F(Integration, PupilsSeeOnlyTheirGroupsItemsAndTheirOwn) {
    User t, other;
    ASSERT_TRUE(t.signIn("teacher", "s3cret pass"));
    ASSERT_TRUE(other.signIn("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "other"));
    // Creates group A with two name prefixes separated by ";", so it covers both "lessonA maze"
    // and "A:worksheet". Group B gets only "lessonB".
    ASSERT_EQ(admin(t, "7*" + t.id + "*A*lessonA;A:*0*0"), "*OKI");
    ASSERT_EQ(admin(t, "7*" + t.id + "*B*lessonB*0*0"), "*OKI");
    // The part of a pupil's name before ":" is the group, so "A:ann" is in group A and "solo" is
    // in none. The text after "*" is the code the pupil signs in with.
    for (std::string p : {"A:ann*cc-ann", "A:cat*cc-cat", "B:bob*cc-bob", "solo*cc-solo"})
        ASSERT_EQ(admin(t, "t*" + t.id + "*" + p), "*OKI");
    std::string mazeA = savedId(t, "lessonA maze", "MA");
    std::string sheetA = savedId(t, "A:worksheet", "WS");
    std::string raceB = savedId(t, "lessonB race", "RB");
    std::string notes = savedId(t, "teacher notes", "TN");
    std::string everyone = savedId(t, ":everyone", "EV");
    std::string foreign = savedId(other, "lessonA elsewhere", "XX");  // the right prefix, another teacher
    ASSERT_FALSE(mazeA.empty() || raceB.empty() || notes.empty() || foreign.empty() || everyone.empty());
    t.use();
    t.c.saveprog("lessonA drive", "robot1", bytes("PA"));
    ASSERT_TRUE(startsWith(t.text(11), "*OKI"));
    t.c.saveprog("lessonB drive", "robot1", bytes("PB"));
    ASSERT_TRUE(startsWith(t.text(11), "*OKI"));
    t.c.getconnectioncode();
    std::string code = t.text(45);
    ASSERT_TRUE(startsWith(code, "*OKI*"));
    code = code.substr(5);

    User ann, cat, bob;
    std::string annId = pupilSignIn(ann, code, t.id, "A:ann", "cc-ann");
    std::string catId = pupilSignIn(cat, code, t.id, "A:cat", "cc-cat");
    std::string bobId = pupilSignIn(bob, code, t.id, "B:bob", "cc-bob");
    ASSERT_FALSE(annId.empty() || catId.empty() || bobId.empty());
    std::string annWork = savedId(ann, "A:ann work", "AW");
    std::string catWork = savedId(cat, "A:cat work", "CW");
    std::string bobWork = savedId(bob, "B:bob work", "BW");
    ASSERT_FALSE(annWork.empty() || catWork.empty() || bobWork.empty());
    // A pupil replaces their own work, never the teacher's or a classmate's.
    EXPECT_EQ(savedId(ann, "A:ann work", "AW2"), annWork);
    // Seeing an item does not mean being allowed to change it: the worksheet is in Ann's list and
    // still cannot be overwritten. Cat's work is refused as well, although its name has Ann's
    // group prefix.
    ann.c.savescene("A:worksheet", bytes("defaced"));
    EXPECT_EQ(ann.text(7), "*NO5*");
    ann.c.savescene("A:cat work", bytes("defaced"));
    EXPECT_EQ(ann.text(7), "*NO5*");

    // Lists: the group's published items and the pupil's own work, through both scripts.
    ann.use();
    // Both list calls must filter alike, or one of them would show what the other hides.
    for (int via = 0; via < 2; ++via) {
        if (via == 0) ann.c.getscenelist(ann.id, true);
        else ann.c.getscenelistwithsharingread(ann.id, true);
        std::string list = ann.text(9);
        for (std::string seen : {"lessonA maze%", "A:worksheet%", "A:ann work%"})
            EXPECT_NE(list.find(seen), std::string::npos) << seen << " in " << list;
        // "cat work" is hidden although its full name starts with "A:", so the prefix publishes
        // the teacher's items and not those of classmates. ":everyone" is hidden because Ann has a
        // group; it shows up for the pupil without one.
        for (std::string hidden : {"lessonB", "teacher notes", ":everyone", "cat work", "bob work", "elsewhere",
                                   "private", "team"})
            EXPECT_EQ(list.find(hidden), std::string::npos) << hidden << " in " << list;
    }
    ann.c.getproglist(ann.id, true, "robot1");
    std::string progs = ann.text(12);
    EXPECT_NE(progs.find("lessonA drive%"), std::string::npos) << progs;
    EXPECT_EQ(progs.find("lessonB drive"), std::string::npos) << progs;
    EXPECT_EQ(progs.find("secret"), std::string::npos) << progs;

    // Loads by name and by id: only what the list offers.
    ann.c.loadscene("lessonA maze");
    EXPECT_EQ(ann.text(8), "*OKI*" + xyzcrypt::toHex(bytes("MA")));
    ann.c.loadscenewithsharingread("#$#" + annWork);
    EXPECT_EQ(ann.text(8), "*OKI*" + xyzcrypt::toHex(bytes("AW2")));
    for (std::string name : {"lessonB race", "teacher notes", "A:cat work"}) {
        ann.c.loadscene(name);
        EXPECT_EQ(ann.text(8), "*NO1*") << name;
        ann.c.loadscenewithsharingread(name);
        EXPECT_EQ(ann.text(8), "*NO1*") << name;
    }
    // Tries the ids directly, since a pupil could learn an id without ever seeing it in a list.
    // Loading answers *NO1*, as for a missing scene, while importing is refused with *NO5*.
    for (const std::string& id : {raceB, notes, catWork, bobWork, foreign}) {
        ann.c.loadscenewithsharingread("#$#" + id);
        EXPECT_EQ(ann.text(8), "*NO1*") << id;
        ann.c.importsharedscene(ann.id, id);
        EXPECT_EQ(ann.text(26), "*NO5*") << id;
    }
    ann.c.loadprog("lessonA drive", "robot1");
    EXPECT_EQ(ann.text(10), "*OKI*" + xyzcrypt::toHex(bytes("PA")));
    ann.c.loadprog("lessonB drive", "robot1");
    EXPECT_EQ(ann.text(10), "*NO1*");

    // Its own group's rights, not another group's.
    ann.c.getgrpprops(ann.id, "A");
    // This answer is separated by "$" instead of "*". It returns the prefixes and the two zeros
    // given when the group was made.
    EXPECT_EQ(ann.text(27), "*OKI$lessonA;A:$0$0");
    ann.c.getgrpprops(ann.id, "B");
    EXPECT_EQ(ann.text(27), "*NO5*");
    // Solutions are the pupil's own.
    ann.c.savesolution(annId, mazeA, bytes("sol-ann"));
    EXPECT_EQ(ann.text(22), "*OKI");
    // Bob has not saved a solution, yet the answer is *NO5* and not "nothing found": asking under
    // another pupil's id is refused in itself. The load under Ann's own id then returns her bytes.
    ann.c.loadsolution(bobId, mazeA);
    ASSERT_TRUE(ann.wait(24, 4));
    EXPECT_FALSE(ann.c.data24);
    EXPECT_EQ(ann.c.answer24, "*NO5*");
    ann.c.loadsolution(annId, mazeA);
    ASSERT_TRUE(ann.wait(24, 4));
    EXPECT_EQ(ann.c.data24, bytes("sol-ann"));

    // Group B sees B's items, not A's.
    bob.use();
    bob.c.getscenelist(bob.id, true);
    std::string blist = bob.text(9);
    EXPECT_NE(blist.find("lessonB race%"), std::string::npos) << blist;
    EXPECT_NE(blist.find("B:bob work%"), std::string::npos) << blist;
    EXPECT_EQ(blist.find("lessonA"), std::string::npos) << blist;
    EXPECT_EQ(blist.find("A:"), std::string::npos) << blist;
    bob.c.loadscenewithsharingread("#$#" + mazeA);
    EXPECT_EQ(bob.text(8), "*NO1*");

    // A pupil without a group sees only the names published for every pupil (a leading ":").
    User solo;
    ASSERT_FALSE(pupilSignIn(solo, code, t.id, "solo", "cc-solo").empty());
    solo.use();
    solo.c.getscenelist(solo.id, true);
    std::string slist = solo.text(9);
    EXPECT_NE(slist.find(":everyone%"), std::string::npos) << slist;
    // "lesson" matches the names of both groups and also the plain "lesson" scene left by the
    // sharing test.
    EXPECT_EQ(slist.find("lesson"), std::string::npos) << slist;

    // A pupil signing in on a session opened with the teacher's password gets the pupil's rights too.
    User desk;
    ASSERT_TRUE(desk.signIn("teacher", "s3cret pass"));
    desk.use();
    // This narrows the session that is already open. From here on desk is held to Bob's view, so
    // even the teacher's own notes can no longer be loaded by name.
    desk.c.checksubuser(desk.id, "B:bob", "cc-bob");
    ASSERT_TRUE(startsWith(desk.text(21), "*OKI*"));
    desk.c.getscenelist(desk.id, true);
    std::string dlist = desk.text(9);
    EXPECT_NE(dlist.find("lessonB race%"), std::string::npos) << dlist;
    EXPECT_EQ(dlist.find("teacher notes"), std::string::npos) << dlist;
    desk.c.loadscene("teacher notes");
    EXPECT_EQ(desk.text(8), "*NO1*");

    // The teacher still sees everything of theirs, pupils' work included, and nothing of the other teacher.
    t.use();
    t.c.getscenelist(t.id, true);
    std::string tlist = t.text(9);
    for (std::string seen : {"lessonA maze%", "lessonB race%", "teacher notes%", "A:ann work%", "A:cat work%",
                             "B:bob work%", ":everyone%"})
        EXPECT_NE(tlist.find(seen), std::string::npos) << seen << " in " << tlist;
    EXPECT_EQ(tlist.find("elsewhere"), std::string::npos);
    t.c.loadscenewithsharingread("#$#" + catWork);
    EXPECT_EQ(t.text(8), "*OKI*" + xyzcrypt::toHex(bytes("CW")));
    t.c.getproglist(t.id, true, "robot1");
    EXPECT_NE(t.text(12).find("lessonB drive%"), std::string::npos);
}
