// Stored formats through the local web service: a custom device and a scene using it saved, the scene
// loaded through the download cache and both passes, and written again to the same bytes; a pupil's
// solution saved and brought back onto the scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "blocks/interpretor.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/net/http.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "python/ipython.h"
#include "storage/lands.h"
#include "storage/scenecodec.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"
#include "tests/server/server_fixture.h"
#include "tests/server/service_user.h"

using eng::text::startsWith;

namespace {

// A scene world as the main scene has it: a main camera, no library or downloaded devices, no cables.
void sceneworld(eng::World& w) {
    // Both scene tests start here, and each needs it before its own objects, since the lists below
    // outlive a single test.
    lands::registertypes();
    // The devices carry rigid bodies and the first test compares scene bytes exactly, so no
    // simulation step may move them.
    w.setAutoSimulation(false);
    auto* cam = w.create("cam");
    cam->add<eng::Camera>();
    cam->setTag("MainCamera");
    // These three containers are shared by the whole process, so entries left by an earlier test,
    // pointing into a world that is gone, have to go first.
    vantormain::librarytemplates.clear();
    vantormain::loadedcustomdevices.clear();
    wire::initialwires.clear();
}

}  // namespace

TEST(Service, DeviceAndSceneTravelAndComeBackEqual) {
    LiveServer server;
    ASSERT_TRUE(server.start("storage"));
    ASSERT_TRUE(server.createAccount("pupil", "pass word"));
    xyz::setserverroot(server.root);
    std::string cache = server.dir + "_cache";
    std::filesystem::create_directories(cache);
    xyz::cachefolder = cache;
    User cl;
    cl.c.getuser2xyz("pupil", "", "pass word");
    // The answer begins with '*', so the split gives an empty first part. "*OKI*17*ann*5*x*y"
    // would give seven parts, with the id at index 2 and the name at index 3.
    auto parts = eng::text::split(cl.text(13), '*');
    ASSERT_EQ(parts.size(), 7u);
    // Later requests take the user id from this static, so it must be set before the device and
    // the scene are saved.
    xyz::userid = parts[2];
    xyz::username = parts[3];

    eng::World w;
    sceneworld(w);

    // An editor-built device, stored as the service keeps it.
    auto* dev = w.create("Rover");
    dev->add<midevice>()->devicename = "Rover";
    dev->add<eng::RigidBody>()->setMass(2.0f);
    w.create("arm", dev)->transform().setLocalPosition({0, 0.5f, 0});
    cl.c.savedevice("Rover", "Robots", StringCompressor::CompressString("FFFFFF"),
                    StringCompressor::Compress(lands::objectstobytes({dev})));
    ASSERT_TRUE(startsWith(cl.text(18), "*OKI"));
    cl.c.getdeviceslist(xyz::userid, false);
    // Five characters, the length of "*OKI*", are dropped. Records are then split at ';' and
    // fields at '%'. Only one device was saved, so the first record is used, and the fourth of its
    // six fields is the id.
    std::string list = cl.text(20);
    auto fields = eng::text::split(eng::text::split(list.substr(5), ';')[0], '%');
    ASSERT_EQ(fields.size(), 6u) << list;
    std::int32_t id = std::atoi(fields[3].c_str());

    // A scene using it: the device placed as the scene does, with its id.
    dev->get<midevice>()->deviceid = id;
    // Added only after the device was turned into bytes, so the stored device has neither this
    // part nor the two program parts below.
    auto* m = dev->add<msystem>();
    m->internalname = "Rover";
    m->displayname = "Rover#1";
    m->playercanusepython = true;
    // Both program parts, as every placed device has them from its stub.
    dev->add<interpretor>();
    dev->add<ipython>();
    dev->transform().setPosition({2, 0, 0});
    // Called once the names, parts and position are final, and before the scene is turned into
    // bytes. The solution test keeps the same order.
    m->saveinitial();
    // Kept to the end of the test as the reference that the reloaded scene has to match byte for
    // byte.
    eng::Bytes scene = vantormain::projecttobytes();
    cl.c.savescene("lesson", scene);
    ASSERT_TRUE(startsWith(cl.text(7), "*OKI"));
    w.destroy(dev);
    // A frame of zero seconds follows the destroy, before the world is filled again, and no time
    // passes in it.
    w.frame(0.0);

    cl.c.loadscene("lesson");
    std::string answer = cl.text(8);
    ASSERT_TRUE(startsWith(answer, "*OKI*"));
    // After the "*OKI*" prefix the scene travels as hex text, two digits for each byte.
    auto loaded = xyzcrypt::fromHex(answer.substr(5));
    ASSERT_TRUE(loaded);
    std::vector<std::int32_t> ids, media;
    // The first pass, with true, reports the ids of the custom devices the scene needs. It runs
    // before the device is there, and 0 means success.
    ASSERT_EQ(vantormain::bytestoproject(*loaded, ids, media, true), 0);
    ASSERT_EQ(ids, std::vector<std::int32_t>{id});
    for (int round = 0; round < 2; ++round) {
        // Emptied in each round, so the bytes checked below can only come from that round's load.
        cl.c.data19.reset();
        cl.c.loaddevice("", id);
        ASSERT_TRUE(cl.wait(19, 4));
        ASSERT_TRUE(cl.c.data19);
        // The second load is served from the cache: still one file there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache), std::filesystem::directory_iterator()), 1);
    }
    // The slot now holds the bytes of the second round, so the device is rebuilt from the cached
    // copy and not from the first download.
    auto objs = lands::bytestoobjects(w, *StringCompressor::Decompress(*cl.c.data19), true);
    ASSERT_EQ(objs.size(), 1u);
    objs[0]->get<midevice>()->deviceid = id;
    objs[0]->setActive(false);
    // The second pass looks for the device among these entries, so the id must be set and the
    // entry added before that pass runs. The inactive object serves only as a template.
    vantormain::loadedcustomdevices.emplace_back(objs[0]);
    ASSERT_EQ(vantormain::bytestoproject(*loaded, ids, media, false), 0);
    // The template has to leave the world before the count, so that only the device made from the
    // scene remains.
    w.destroy(objs[0]);
    vantormain::loadedcustomdevices.clear();
    w.frame(0.0);
    auto devs = vantormain::systems();
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0]->get<msystem>()->displayname, "Rover#1");
    EXPECT_EQ(devs[0]->child(0)->transform().localPosition(), eng::vec3(0, 0.5f, 0));
    EXPECT_EQ(vantormain::projecttobytes(), scene);

    // The folder is a static setting, and later tests in this process must not read or write this
    // test's cache.
    xyz::cachefolder.clear();
}

TEST(Service, HarnessUploadsAndDownloadsWithTheLocalAccount) {
    LiveServer server;
    ASSERT_TRUE(server.start("harness"));
    ASSERT_TRUE(server.createAccount("local", "local pass"));
    std::string cred = server.dir + "_credential";
    {
        // The inner block closes the stream, so both lines, name and password, are on disk before
        // the tool reads them.
        std::ofstream f(cred);
        f << "local\nlocal pass\n";
    }
    std::string fixtures = std::string(VANTOR_BINARY_DIR) + "/fixtures/storage/";
    std::string out = server.dir + "_down.vnt";
    // The assignments stand before the command, so they hold for that one run of the tool. The
    // trailing space separates them from the program path.
    std::string env = "VANTOR_SERVER='" + server.root + "' VANTOR_CREDENTIAL_FILE='" + cred + "' ";
    std::string bin = std::string(VANTOR_BINARY_DIR) + "/bin/vantor-scene";
    EXPECT_EQ(std::system((env + bin + " upload lesson " + fixtures + "scene_v16.vnt >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system((env + bin + " download lesson " + out + " >/dev/null 2>&1").c_str()), 0);
    // Binary mode keeps the bytes as they are, and the downloaded file must equal the uploaded one
    // exactly.
    std::ifstream a(fixtures + "scene_v16.vnt", std::ios::binary), b(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    // Without the credential: refused.
    EXPECT_NE(std::system(("VANTOR_SERVER='" + server.root + "' VANTOR_CREDENTIAL_FILE= " + bin + " download lesson " + out +
                           " >/dev/null 2>&1").c_str()),
              0);
}

TEST(Service, PupilSolutionTravelsAndComesBack) {
    LiveServer server;
    ASSERT_TRUE(server.start("solution"));
    ASSERT_TRUE(server.createAccount("teacher", "teach pass"));
    xyz::setserverroot(server.root);
    User t;
    ASSERT_TRUE(t.signIn("teacher", "teach pass"));
    // The pupil signs in further down with this same pair, "A:ann" and "cc-ann".
    ASSERT_EQ(admin(server.root, t, "t*" + t.id + "*A:ann*cc-ann"), "*OKI");

    eng::World w;
    sceneworld(w);
    auto* tpl = w.create("robot");
    auto* tm = tpl->add<msystem>();
    tm->internalname = "robot";
    tm->playercanusepython = true;  // a device the pupil programs
    tpl->add<eng::RigidBody>();
    tpl->add<interpretor>();
    tpl->add<ipython>();
    tpl->setActive(false);
    // With its template in the library the robot needs no download, so both passes below can run
    // one after the other.
    vantormain::librarytemplates.emplace_back(tpl);
    auto* placed = w.instantiate(*tpl);
    // The copy is made from an inactive template, so it is switched on explicitly.
    placed->setActive(true);
    placed->get<msystem>()->saveinitial();
    eng::Bytes scene = vantormain::projecttobytes();
    t.use();
    t.c.savescene("A:maze", scene);
    std::string saved = t.text(7);
    ASSERT_TRUE(startsWith(saved, "*OKI*")) << saved;
    // The text after "*OKI*" is the scene id, and the solution is stored and fetched under it
    // together with the pupil's id.
    std::string sceneid = saved.substr(5);
    t.c.getconnectioncode();
    std::string code = t.text(45);
    ASSERT_TRUE(startsWith(code, "*OKI*"));

    // The pupil opens the scene, writes a program and saves the solution.
    User ann;
    std::string annid = pupilSignIn(ann, code.substr(5), t.id, "A:ann", "cc-ann");
    ASSERT_FALSE(annid.empty());
    w.destroy(placed);
    w.frame(0.0);
    std::vector<std::int32_t> ids, media;
    ASSERT_EQ(vantormain::bytestoproject(scene, ids, media, true), 0);
    ASSERT_EQ(vantormain::bytestoproject(scene, ids, media, false), 0);
    auto devs = vantormain::systems();
    ASSERT_EQ(devs.size(), 1u);
    // Set only after the scene was saved and loaded, so this text is not in the scene and can come
    // back through the solution alone.
    devs[0]->get<ipython>()->prog = "print('found the exit')\n";
    ann.c.savesolution(annid, sceneid, vantormain::solutiontobytes());
    EXPECT_EQ(ann.text(22), "*OKI");

    // Later the program is gone; the stored solution puts it back.
    devs[0]->get<ipython>()->prog.clear();
    ann.c.loadsolution(annid, sceneid);
    ASSERT_TRUE(ann.wait(24, 4));
    // Slot 24 reaches phase 4 for a refusal too, so the presence of bytes is what tells success.
    ASSERT_TRUE(ann.c.data24) << ann.c.answer24;
    EXPECT_EQ(vantormain::bytestosolution(*ann.c.data24), 0);
    EXPECT_EQ(devs[0]->get<ipython>()->prog, "print('found the exit')\n");
    // The entry refers to an object of this test's world, which ends with the test.
    vantormain::librarytemplates.clear();
}
