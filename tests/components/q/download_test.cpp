// Downloads against a real HTTP server on loopback (python3's http.server), bundles written by
// vantor-bundle and by an independent python3 writer, cache names computed by python3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "circuits/diagram/diagparts.h"
#include "components/subcustom.h"
#include "core/vantordeviceeditor.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/io/files.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "storage/landsdef.h"
#include "tests/components/q/rig.h"

namespace fs = std::filesystem;
using qtest::Rig;

namespace {

// Runs a shell command and returns its standard output without trailing line ends. The exit status
// is dropped, and a command that cannot be started gives an empty string, so callers notice
// failure only by the missing output.
std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A file that does not exist reads as an empty string, which lets the Server constructor poll for
// output that is not there yet.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string src = std::string(VANTOR_SOURCE_DIR) + "/tests/components/q/";

// Owns a child server process and a temporary directory with its web root, the cache folder and
// the logs. The directory is named after this process's id, so test processes can run side by
// side, but within one process only one Server may live at a time: a second would wipe the first
// one's files.
struct Server {
    fs::path dir, www, cache;
    std::string pid, port;
    std::size_t seen = 0;  // log bytes already looked at
    // Port 0 lets the system choose a free port, which then has to be read from the server's
    // output. The -u switch keeps Python from buffering that line.
    explicit Server(const std::string& serve = "python3 -u -m http.server 0 --bind 127.0.0.1") {
        dir = fs::temp_directory_path() / ("vantor-dl-" + std::to_string(getpid()));
        // Clears whatever an aborted run with the same process id left behind.
        fs::remove_all(dir);
        www = dir / "www";
        cache = dir / "cache";
        fs::create_directories(www);
        fs::create_directories(cache);
        // The shell puts the server in the background and prints its process id. The server's
        // output must go to files: if it kept the pipe of run open, run would wait for the server
        // to end.
        pid = run("cd '" + www.string() + "' && (" + serve + " > ../out.txt 2> ../log.txt & echo $!)");
        // Waits up to 100 times 50 ms, five seconds in all. If no port shows up, port stays empty
        // and the tests stop at their first assertion.
        for (int i = 0; i < 100 && port.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string o = slurp(dir / "out.txt");
            const auto at = o.find(" port ");
            // " port " is six characters long, so the number starts at at + 6 and runs to the next
            // space: "... port 8000 (" gives "8000".
            if (at != std::string::npos) port = o.substr(at + 6, o.find(' ', at + 6) - at - 6);
        }
    }
    ~Server() {
        // An empty pid means that there is nothing left to stop; NoServerEndsTheAttempt clears it
        // after killing the server itself.
        if (!pid.empty()) run("kill " + pid);
        fs::remove_all(dir);
    }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + port + "/" + name; }
    // Request lines logged since the last call ("HEAD /robot_2_android.bin", ...).
    std::vector<std::string> requests() {
        const std::string log = slurp(dir / "log.txt");
        std::vector<std::string> v;
        // The min keeps substr from throwing should the log be shorter than what was already read.
        std::istringstream in(log.substr(std::min(seen, log.size())));
        seen = log.size();
        for (std::string line; std::getline(in, line);) {
            const auto q = line.find('"');
            if (q == std::string::npos) continue;
            // Finds the second space after the quote, so that "GET /x HTTP/1.1" is cut to "GET
            // /x".
            const auto sp = line.find(' ', line.find(' ', q) + 1);
            v.push_back(line.substr(q + 1, sp - q - 1));
        }
        return v;
    }
    std::vector<std::string> cachefiles() const {
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(cache)) v.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to be comparable with a fixed
        // list.
        std::sort(v.begin(), v.end());
        return v;
    }
};

// The directory of the running test binary, found through Linux's /proc; vantor-bundle is expected
// beside it.
std::string bindir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// A content of two objects' worth: the first carries a mesh and a child, the second is spare.
const char* objects = R"({"objects": [{"name": "content", "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"}],
  "children": [{"name": "inner"}]}, {"name": "spare"}]})";

// Puts three bundles into the web root, one from vantor-bundle and two from the Python writer.
// Addresses in the scenes leave out the "_2_android.bin" ending that the files carry. The
// assertions here return from this helper only; the calling test goes on.
void writebundles(Server& s) {
    // The temporary stream closes at the end of the statement, so the manifest is complete on disk
    // before the tool reads it.
    std::ofstream(s.dir / "m.json") << objects;
    ASSERT_EQ(std::system(("'" + bindir() + "/vantor-bundle' '" + (s.www / "robot_2_android.bin").string() + "' --manifest '" +
                           (s.dir / "m.json").string() + "' > /dev/null").c_str()),
              0);
    std::ofstream(s.dir / "m2.json") << R"({"objects": [{"name": "content2", "children": [{"name": "a"}, {"name": "b"}]}]})";
    ASSERT_EQ(std::system(("python3 '" + src + "make_bundle.py' '" + (s.www / "robot2_2_android.bin").string() + "' '" +
                           (s.dir / "m2.json").string() + "'").c_str()),
              0);
    std::ofstream(s.dir / "m3.json") << R"({"objects": [{"name": "rescontent", "components": [{"type": "diag_resistor", "R": 470}]}]})";
    ASSERT_EQ(std::system(("python3 '" + src + "make_bundle.py' '" + (s.www / "res_2_android.bin").string() + "' '" +
                           (s.dir / "m3.json").string() + "'").c_str()),
              0);
}

// A scene with a root at (1, 0, 2) and the given number of parts named custom0, custom1 and so on,
// all with the same address. Each has a child attached0, attached1 and so on, which shows later
// whether children move over to the content.
std::string device(const std::string& address, int parts) {
    std::string kids;
    for (int i = 0; i < parts; ++i)
        kids += std::string(i ? "," : "") + R"({"name": "custom)" + std::to_string(i) + R"(", "position": [0.5, 0.2, 0],
          "components": [{"type": "msubsystem"}, {"type": "misubdevice"}, {"type": "subcustom", "address": ")" + address +
                "\"}], \"children\": [{\"name\": \"attached" + std::to_string(i) + "\"}]}";
    return R"({"devices": ["robot"], "objects": [{"name": "robot", "part": "body.root", "position": [1, 0, 2],
      "components": [{"type": "midevice", "devicename": "Robot"}], "children": [)" + kids + "]}]}";
}

// Frames until pred holds (the HTTP answers arrive in real time).
template <class P>
bool pump(Rig& rig, P pred) {
    // Up to 2000 rounds of one frame and a 2 ms sleep, so at least four seconds before giving up.
    // Without the sleep the rounds could run out before an answer arrived.
    for (int i = 0; i < 2000; ++i) {
        if (pred()) return true;
        rig.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, because the final round may have made the condition true.
    return pred();
}

// Looks at direct children only and returns null when there is none of that name.
eng::Object* child(eng::Object* o, const std::string& name) {
    for (eng::Object* c : o->children())
        if (c->name() == name) return c;
    return nullptr;
}

// The list of loaded bundles and the running-download counter are static and outlive a Rig.
// Clearing them before the next Rig is built makes it act like a fresh start, so that its bundle
// has to come from the cache folder or the server.
void newrun() {
    subcustom::alreadyloadedabpath.clear();
    subcustom::alreadyloadedab.clear();
    subcustom::alreadyloadedabcount.clear();
    subcustom::inload = 0;
}

TEST(Download, CacheAfterHeadOnlyWhenDateAndSizeMatch) {
    Server s;
    ASSERT_FALSE(s.port.empty()) << "python3 http.server did not start";
    writebundles(s);
    eng::files::setPersistentDataPath(s.cache.string());
    const std::string address = s.url("robot");
    // The expected file name is worked out by a separate Python script, not by the code under
    // test.
    const std::string name = run("python3 '" + src + "cachename.py' '" + s.url("robot_2_android.bin") + "' '" + address + "'");
    // Called for its side effect: it moves past what is logged so far, so that later checks see
    // only the part's own requests.
    s.requests();
    {
        newrun();
        Rig rig(device(address, 1));
        // The entry points at the part that is about to be replaced, so the test can see whether
        // it gets redirected.
        vantordeviceeditor::mdevices = {mdevice{-1, rig.w.find("custom0")}};
        // Waits for both halves of the swap, the content's arrival and the old part's removal,
        // since the checks below describe the finished state.
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("content") != nullptr && rig.w.find("custom0") == nullptr; }));
        eng::Object* c = rig.w.find("content");
        // The editor's device list points at the content now.
        ASSERT_EQ(vantordeviceeditor::mdevices.size(), 1u);
        EXPECT_EQ(vantordeviceeditor::mdevices[0].o.get(), c);
        // The device list is static, so it is emptied before this Rig and its objects go away.
        vantordeviceeditor::mdevices.clear();
        EXPECT_EQ(s.requests(), (std::vector<std::string>{"HEAD /robot_2_android.bin", "GET /robot_2_android.bin"}));
        EXPECT_EQ(s.cachefiles(), std::vector<std::string>{name});
        EXPECT_EQ(slurp(s.cache / name), slurp(s.www / "robot_2_android.bin"));
        // The content stands in the part's place, holds its children and took its components.
        EXPECT_EQ(c->parent(), rig.root);
        // Root (1, 0, 2) plus the part's offset (0.5, 0.2, 0) gives (1.5, 0.2, 2): the content
        // stands where the part stood.
        EXPECT_LT(glm::length(c->transform().position() - eng::vec3(1.5f, 0.2f, 2)), 1e-5f);
        EXPECT_NE(child(c, "attached0"), nullptr);
        ASSERT_NE(child(c, "inner"), nullptr);
        // inner came with the bundle and carries dontsave; attached0, checked next, belonged to
        // the part and must not be marked.
        EXPECT_NE(child(c, "inner")->get<dontsave>(), nullptr);
        EXPECT_EQ(child(c, "attached0")->get<dontsave>(), nullptr);
        ASSERT_NE(c->get<subcustom>(), nullptr);
        // Phase 3 or above means that the attempt is over, whether it succeeded or not.
        EXPECT_GE(c->get<subcustom>()->loadphase, 3);
        EXPECT_EQ(rig.w.find("spare"), nullptr);  // only the first object is the content
    }
    {
        newrun();  // a second run: the cache file after a HEAD request only
        Rig rig(device(address, 1));
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("content") != nullptr; }));
        EXPECT_EQ(s.requests(), std::vector<std::string>{"HEAD /robot_2_android.bin"});
    }
    {
        // A changed file on the server: downloaded again into a new cache file.
        fs::last_write_time(s.www / "robot_2_android.bin", fs::last_write_time(s.www / "robot_2_android.bin") + std::chrono::hours(30));
        newrun();
        Rig rig(device(address, 1));
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("content") != nullptr; }));
        // Bytes and size are unchanged and only the date moved, by 30 hours, so the cache miss
        // comes from the date digits in the name.
        EXPECT_EQ(s.requests(), (std::vector<std::string>{"HEAD /robot_2_android.bin", "GET /robot_2_android.bin"}));
        // The earlier cache file stays beside the new one.
        EXPECT_EQ(s.cachefiles().size(), 2u);
    }
    {
        // A damaged cache file: downloaded again and replaced.
        const std::string now = run("python3 '" + src + "cachename.py' '" + s.url("robot_2_android.bin") + "' '" + address + "'");
        s.requests();
        // Written under exactly the name that the part will look up, so the lookup succeeds and
        // the damage can only show when the content is read.
        std::ofstream(s.cache / now, std::ios::binary) << "VNTBUNDL garbage";
        newrun();
        Rig rig(device(address, 1));
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("content") != nullptr; }));
        EXPECT_EQ(s.requests(), (std::vector<std::string>{"HEAD /robot_2_android.bin", "GET /robot_2_android.bin"}));
        EXPECT_EQ(slurp(s.cache / now), slurp(s.www / "robot_2_android.bin"));
    }
}

TEST(Download, TwoPartsOneAddressShareOneDownload) {
    Server s;
    ASSERT_FALSE(s.port.empty());
    writebundles(s);
    eng::files::setPersistentDataPath(s.cache.string());
    newrun();
    s.requests();
    Rig rig(device(s.url("robot2"), 2));
    // Both contents have the same name, so the wait counts the subcustom components and checks
    // that both original parts are gone.
    ASSERT_TRUE(pump(rig, [&] { return rig.w.allOfType<subcustom>().size() == 2 && !rig.w.find("custom0") && !rig.w.find("custom1"); }));
    EXPECT_EQ(s.requests(), (std::vector<std::string>{"HEAD /robot2_2_android.bin", "GET /robot2_2_android.bin"}));
    // One loaded bundle with two users. Each removal below lowers the count, and the last one
    // drops the entry altogether.
    ASSERT_EQ(subcustom::alreadyloadedabcount, std::vector<std::int32_t>{2});
    auto parts = rig.w.allOfType<subcustom>();
    parts[0]->object().destroy();
    // A frame has to pass before the destruction and its count-down are visible.
    rig.frames(1);
    EXPECT_EQ(subcustom::alreadyloadedabcount, std::vector<std::int32_t>{1});
    // Fetched again, because the old list still points at the destroyed component.
    parts = rig.w.allOfType<subcustom>();
    ASSERT_EQ(parts.size(), 1u);
    parts[0]->object().destroy();
    rig.frames(1);
    EXPECT_TRUE(subcustom::alreadyloadedab.empty());
}

TEST(Download, NoServerEndsTheAttempt) {
    Server s;
    ASSERT_FALSE(s.port.empty());
    newrun();
    // The address is built while the port is known; the server is killed only afterwards, so
    // nothing answers there.
    const std::string dead = s.url("robot");
    run("kill " + s.pid);
    s.pid.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Rig rig(device(dead, 1));
    auto* p = rig.w.find("custom0")->get<subcustom>();
    // A failed attempt also reaches phase 3; abloaded below tells it apart from a successful one.
    ASSERT_TRUE(pump(rig, [&] { return p->loadphase >= 3; }));
    // The counter must fall back to 0 on failure as well, or the attempt would count as running
    // for good.
    EXPECT_EQ(subcustom::inload, 0);
    EXPECT_FALSE(p->abloaded);
    EXPECT_NE(rig.w.find("custom0"), nullptr);
}

// A device root whose content holds a resistor stores its value as the payload and repaints from it.
TEST(Download, PayloadCarriesTheResistance) {
    Server s;
    ASSERT_FALSE(s.port.empty());
    writebundles(s);
    eng::files::setPersistentDataPath(s.cache.string());
    newrun();
    // Here the device root itself carries the subcustom, so the content replaces the root, and the
    // wait below looks for dev to vanish.
    const std::string scene = R"({"devices": ["dev"], "objects": [{"name": "dev", "components": [
        {"type": "midevice", "devicename": "Dev"}, {"type": "msystem"}, {"type": "msubsystem"}, {"type": "misubdevice"},
        {"type": "subcustom", "address": ")" + s.url("res") + "\"}]}]}";
    Rig rig(scene, "dev");
    ASSERT_TRUE(pump(rig, [&] { return rig.w.find("rescontent") && !rig.w.find("dev"); }));
    rig.frames(2);
    eng::Object* c = rig.w.find("rescontent");
    ASSERT_NE(c->get<msystem>(), nullptr);
    eng::Bytes b;
    ASSERT_TRUE(c->get<msystem>()->save(b));
    std::string hex;
    // Two hex digits and the terminating zero.
    char h[3];
    for (std::uint8_t x : b) {
        std::snprintf(h, sizeof h, "%02x", x);
        hex += h;
    }
    // "<id" packs a little-endian int32 and a double without padding: the length 8, then 470.0,
    // twelve bytes in all.
    EXPECT_EQ(hex, run("python3 -c \"import struct; print(struct.pack('<id', 8, 470.0).hex())\""));
    // Read back (the stored payload is without its length): the bands follow the value.
    auto* r = c->get<diag_resistor>();
    // Set to another value first, so that 470 at the end can only come from the stored payload.
    r->R = 100;
    // Skips the four length bytes, because load expects the payload alone and counts its own
    // position from 0.
    eng::Bytes stored(b.begin() + 4, b.end());
    std::int32_t pos = 0;
    c->get<msystem>()->load(stored, pos);
    rig.frames(1);
    EXPECT_FLOAT_EQ(r->R, 470);
}

// A scene bundle: its objects load beside the device, the main camera takes the bundle camera's pose, the
// main light gives way to the bundle's; removing the part unloads the scene and gives the light back.
TEST(Download, SceneBundleTakesTheCameraAndTheLights) {
    Server s;
    ASSERT_FALSE(s.port.empty());
    std::ofstream(s.dir / "ms.json") << R"({"scenes": [{"path": "lab", "objects": [
        {"name": "Camera", "position": [3, 4, 5], "rotation": [0, 90, 0],
         "components": [{"type": "eng.Camera"}, {"type": "eng.AudioListener"}]},
        {"name": "Replace Directional Light", "components": [{"type": "eng.Light"}]},
        {"name": "bench", "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"}]}]}]})";
    ASSERT_EQ(std::system(("python3 '" + src + "make_bundle.py' '" + (s.www / "lab_2_android.bin").string() + "' '" +
                           (s.dir / "ms.json").string() + "'").c_str()),
              0);
    eng::files::setPersistentDataPath(s.cache.string());
    newrun();
    s.requests();
    eng::Light* sun = nullptr;
    // Adds a main camera and a light of the scene's own and keeps the light's pointer, so that the
    // test can watch it being switched off and on again.
    Rig rig(device(s.url("lab"), 1), "robot", [&](eng::World& w) {
        w.create("Main Camera")->add<eng::Camera>();
        sun = w.create("Directional Light")->add<eng::Light>();
    });
    eng::Object* part = rig.w.find("custom0");
    ASSERT_NE(part, nullptr);
    // Gives the part something visible, so that the test can check it is hidden once the scene is
    // there.
    part->add<eng::MeshRenderer>();
    ASSERT_TRUE(pump(rig, [&] { return rig.w.find("bench") != nullptr; }));
    // Unlike a bundle with an object list, a scene bundle leaves the part in place, so this
    // pointer stays usable until the part is destroyed.
    auto* sc = part->get<subcustom>();
    EXPECT_EQ(s.requests(), (std::vector<std::string>{"HEAD /lab_2_android.bin", "GET /lab_2_android.bin"}));
    EXPECT_EQ(sc->scenePath, std::vector<std::string>{"lab"});
    EXPECT_EQ(rig.w.find("bench")->parent(), nullptr);  // beside the device, not under it
    EXPECT_FALSE(part->get<eng::MeshRenderer>()->enabled());
    rig.frames(1);
    EXPECT_FALSE(sun->enabled());
    EXPECT_TRUE(sun->object().activeSelf());  // the light, not its object
    eng::Object* cam = rig.w.find("Camera");
    eng::Object* main = rig.w.find("Main Camera");
    // The camera waits for the simulation.
    EXPECT_EQ(sc->pleaseprocesscamera, 1);
    EXPECT_TRUE(cam->get<eng::Camera>()->enabled());
    rig.w.setAutoSimulation(true);
    // One frame with simulation running is enough for the pose to be taken over.
    rig.frames(1);
    EXPECT_EQ(sc->pleaseprocesscamera, 2);
    EXPECT_LT(glm::length(main->transform().position() - eng::vec3(3, 4, 5)), 1e-5f);
    EXPECT_LT(glm::length(main->transform().eulerAngles() - cam->transform().eulerAngles()), 1e-3f);
    EXPECT_FALSE(cam->get<eng::Camera>()->enabled());
    // The bundle's listener goes off together with its camera, leaving the main camera as the one
    // in use.
    EXPECT_FALSE(cam->get<eng::AudioListener>()->enabled());
    EXPECT_TRUE(main->get<eng::Camera>()->enabled());
    rig.w.setAutoSimulation(false);
    // A reset loads the scene again: one bench, fresh.
    eng::Object* before = rig.w.find("bench");
    sc->reset();
    rig.frames(1);
    auto benches = 0;
    // Counts over the roots, because find returns a single object and would not reveal a second
    // bench.
    for (eng::Object* o : rig.w.roots())
        if (o->name() == "bench") ++benches;
    EXPECT_EQ(benches, 1);
    EXPECT_NE(rig.w.find("bench"), before);
    // Removal: the scene unloads, the light comes back, the bundle is dropped.
    part->destroy();
    // The unloading shows only after a frame has run.
    rig.frames(1);
    EXPECT_EQ(rig.w.find("bench"), nullptr);
    EXPECT_EQ(rig.w.find("Camera"), nullptr);
    EXPECT_TRUE(sun->enabled());
    EXPECT_TRUE(subcustom::alreadyloadedab.empty());
}

// Headers that try to climb out of the cache folder: the length is no number, so the HEAD answer names no
// file; a GET with a date that is no date writes none; a typed address's segment is cut to plain characters.
TEST(Download, HostileHeadersNameNoFileOutsideTheFolder) {
    Server s("python3 -u '" + src + "hostile_server.py' .");
    ASSERT_FALSE(s.port.empty()) << "the hostile server did not start";
    // %2F and %5C are the URL forms of "/" and backslash. Each "%" becomes "_" in the cache name,
    // so the segment ends up as ".._2F.._5Cescaped", with no separator left in it.
    const std::string seg = "..%2F..%5Cescaped";
    const std::string manifest = s.dir.string() + "/m.json";
    std::ofstream(manifest) << objects;
    for (const std::string& name : {seg + "_2_android.bin", std::string("baddate_2_android.bin")})
        ASSERT_EQ(std::system(("python3 '" + src + "make_bundle.py' '" + (s.www / name).string() + "' '" + manifest + "'").c_str()), 0);
    eng::files::setPersistentDataPath(s.cache.string());
    // The size on disk is the length that the cache name must carry once the GET answer has
    // arrived.
    const auto size = fs::file_size(s.www / (seg + "_2_android.bin"));
    // Lists each path below the server's directory, relative to it. Sorting is required by the
    // set_difference further down.
    auto everything = [&] {
        std::vector<std::string> v;
        for (auto& e : fs::recursive_directory_iterator(s.dir.parent_path() / s.dir.filename()))
            v.push_back(fs::relative(e.path(), s.dir).string());
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto before = everything();
    {
        newrun();
        s.requests();
        Rig rig(device(s.url(seg), 1));
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("content") != nullptr; }));
        // The HEAD answer gives no usable name, so there is no cache lookup and the GET follows.
        EXPECT_EQ(s.requests(), (std::vector<std::string>{"HEAD /" + seg + "_2_android.bin", "GET /" + seg + "_2_android.bin"}));
        EXPECT_EQ(s.cachefiles(), std::vector<std::string>{"mdc_$$_.._2F.._5Cescaped_" + std::to_string(size) + "_202435789"});
    }
    {
        newrun();
        Rig rig(device(s.url("baddate"), 1));
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("content") != nullptr; }));
        // The one file is still that of the first block.
        EXPECT_EQ(s.cachefiles().size(), 1u);  // the content came, no file for it
    }
    auto after = everything();
    std::vector<std::string> added;
    // Only names are compared, so the server log, which existed before and merely grew, does not
    // count as added.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{"cache/mdc_$$_.._2F.._5Cescaped_" + std::to_string(size) + "_202435789"});
    // Two steps up from the cache folder lead to this directory, so a file written through "../.."
    // would turn up here.
    for (auto& e : fs::directory_iterator(s.dir.parent_path()))
        EXPECT_EQ(e.path().filename().string().find("escaped"), std::string::npos) << e.path();
}

// A content whose mesh and picture travel in the bundle: the model's three sub-meshes and materials on the
// content, the PNG as a child's texture; a blob name the bundle lacks refuses the content, nothing placed.
TEST(Download, ContentTakesItsModelAndPictureFromTheBundle) {
    Server s;
    ASSERT_FALSE(s.port.empty());
    const std::string glb = (s.dir / "arm.glb").string(), png = (s.dir / "skin.png").string();
    ASSERT_EQ(std::system(("python3 '" + std::string(VANTOR_SOURCE_DIR) + "/tests/render/make_glb.py' '" + glb + "'").c_str()), 0);
    // Writes a 3 x 3 RGBA picture chunk by chunk. Each row is a filter byte of 0 followed by three
    // pixels of (10, 200, 30, 255), and each chunk's checksum covers its type and data.
    ASSERT_EQ(std::system(("python3 -c \"import struct, zlib, sys\n"
                           "def c(k, d): return struct.pack('>I', len(d)) + k + d + struct.pack('>I', zlib.crc32(k + d))\n"
                           "raw = b'\\x00' + bytes([10, 200, 30, 255]) * 3\n"
                           "raw = raw * 3\n"
                           "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + c(b'IHDR', struct.pack('>IIBBBBB', 3, 3, 8, 6, 0, 0, 0))"
                           " + c(b'IDAT', zlib.compress(raw)) + c(b'IEND', b''))\" '" + png + "'").c_str()),
              0);
    std::ofstream(s.dir / "mm.json") << R"({"objects": [{"name": "modelcontent",
        "components": [{"type": "eng.MeshFilter", "sharedMesh": "blob:arm.glb"}, {"type": "eng.MeshRenderer"}],
        "children": [{"name": "plate", "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"},
          {"type": "eng.MeshRenderer", "sharedMaterial": {"mainTexture": "blob:skin.png"}}]}]}]})";
    std::ofstream(s.dir / "bad.json") << R"({"objects": [{"name": "badcontent",
        "components": [{"type": "eng.MeshFilter", "sharedMesh": "blob:missing.glb"}]}]})";
    // Both bundles carry the same two blobs, so "bad" fails because its manifest asks for
    // missing.glb.
    for (const char* m : {"mm", "bad"})
        ASSERT_EQ(std::system(("'" + bindir() + "/vantor-bundle' '" + (s.www / (std::string(m) + "_2_android.bin")).string() +
                               "' --manifest '" + (s.dir / (std::string(m) + ".json")).string() + "' --blob arm.glb='" + glb +
                               "' --blob skin.png='" + png + "' > /dev/null").c_str()),
                  0);
    eng::files::setPersistentDataPath(s.cache.string());
    {
        newrun();
        Rig rig(device(s.url("mm"), 1));
        ASSERT_TRUE(pump(rig, [&] { return rig.w.find("modelcontent") != nullptr; }));
        eng::Object* c = rig.w.find("modelcontent");
        auto mesh = c->get<eng::MeshFilter>()->sharedMesh();
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->subMeshCount(), 3);
        EXPECT_GT(mesh->vertexCount(), 0);
        // The manifest names no materials for this renderer, so the three must come from the
        // model, one per sub-mesh.
        EXPECT_EQ(c->get<eng::MeshRenderer>()->sharedMaterials().size(), 3u);
        EXPECT_EQ(c->children().size(), 2u);  // the plate and the part's own child; the model's tree is gone
        auto tex = child(c, "plate")->get<eng::MeshRenderer>()->sharedMaterial()->mainTexture();
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->width(), 3);
        // The exact colour shows that the picture passed through bundle and decoder unchanged.
        EXPECT_EQ(tex->getPixels32()[0], (eng::Color32{10, 200, 30, 255}));
    }
    {
        newrun();
        Rig rig(device(s.url("bad"), 1));
        auto* p = rig.w.find("custom0")->get<subcustom>();
        // The part's pointer stays valid while waiting, because a refused content never takes its
        // place.
        ASSERT_TRUE(pump(rig, [&] { return p->loadphase >= 3; }));
        EXPECT_EQ(rig.w.find("badcontent"), nullptr);
        EXPECT_NE(rig.w.find("custom0"), nullptr);
    }
}

}  // namespace

namespace {

// Reads this process's resident memory from Linux's /proc. The label "VmRSS:" is six characters
// long and atol skips the blanks behind it; the figure is in KiB. Returns -1 if the line is
// missing.
long residentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

// Downloads that never end well: an endless body, a length of 100 GiB, a trickle. Each attempt ends within
// its time with a logged reason and nothing placed; what the client holds stays under its body cap and the
// cache folder is untouched.
TEST(Download, EndlessHugeAndTricklingAnswersEndTheAttempt) {
    Server s("python3 -u '" + src + "flooding_server.py' 45");
    ASSERT_FALSE(s.port.empty()) << "the flooding server did not start";
    eng::files::setPersistentDataPath(s.cache.string());
    std::ofstream(s.cache / "kept.bin") << "an earlier download";
    // Measured once before the first row, so memory still held from an earlier row counts against
    // the later ones.
    const long before = residentKiB();
    struct Row {
        const char* name;
        const char* reason;
        // Upper limit for the attempt. "huge" gets only 5 s, as its announced 100 GiB exceeds the
        // cap before any body is read; "trickle" gets 35 s, because it ends through the 30 s
        // time-out.
        double seconds;  // the attempt's time-out is 30 s
    } rows[] = {{"endless", "answer too large", 20}, {"huge", "answer too large", 5}, {"trickle", "", 35}};
    for (const Row& row : rows) {
        newrun();
        // Two rows expect the same reason, so the log is emptied to keep one row's message from
        // satisfying the next.
        eng::Log::clear();
        Rig rig(device(s.url(row.name), 1));
        auto* p = rig.w.find("custom0")->get<subcustom>();
        const auto t0 = std::chrono::steady_clock::now();
        long most = before;
        // The loop has a bound of its own above the longest allowance, so an attempt that hangs
        // fails the checks below and does not stall the test.
        while (p->loadphase < 3 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(40)) {
            rig.frames(1);
            // Sampled in each round, because the peak during the download matters and not what is
            // left at its end.
            most = std::max(most, residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: %.1f s, resident at most +%ld KiB\n", row.name, took, most - before);
        EXPECT_GE(p->loadphase, 3) << row.name;
        EXPECT_LT(took, row.seconds) << row.name;
        EXPECT_FALSE(p->abloaded) << row.name;
        EXPECT_EQ(subcustom::inload, 0) << row.name;
        EXPECT_TRUE(eng::Log::contains(std::string(row.name) + "_2_android.bin: ")) << row.name;
        // The trickle row has an empty reason: that something is logged for its file is enough.
        if (*row.reason) {
            EXPECT_TRUE(eng::Log::contains(row.reason)) << row.name;
        }
        // The body cap is 256 MiB; a growing vector may hold twice what it was given for a moment.
        EXPECT_LT(most - before, 600L * 1024) << row.name << " KiB";
    }
    // The earlier download must survive with its bytes intact, and no partial file may appear
    // beside it.
    EXPECT_EQ(s.cachefiles(), std::vector<std::string>{"kept.bin"});
    EXPECT_EQ(slurp(s.cache / "kept.bin"), "an earlier download");
}
