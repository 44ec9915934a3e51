// The vantor-scene harness on the Python-written fixtures: exit codes and what it prints.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "engine/core/text.h"
#include "engine/io/image.h"

namespace {

// Runs the built vantor-scene program as a child process on fixture files and checks its exit code
// and standard output, as text or as parsed JSON. Most cases go through one helper that starts a
// shell command and collects what it prints; the memory-capped case starts its own shell instead.
// Files that a command writes, such as a rewritten scene or a screenshot, land in the test temp
// directory and are read back by a later step of the same test.
const std::string dir = std::string(VANTOR_BINARY_DIR) + "/fixtures/storage/";

// rc stays -1 when the child could not be started or did not exit normally, a value no real exit
// code (0 to 255) can take.
struct run {
    int rc = -1;
    std::string out;
};

// The shell splits args, so one string carries the command, its paths and its options. Standard
// error is dropped, which keeps out limited to what the checks compare.
run harness(const std::string& args) {
    run r;
    FILE* p = popen((std::string(VANTOR_BINARY_DIR) + "/bin/vantor-scene " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Output is read to its end first, so the child cannot block on a full pipe. pclose returns a
    // wait status rather than the exit code, hence the two macros.
    int st = pclose(p);
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(SceneHarness, InfoRoundtripAndRefusals) {
    // Code 0 means the file was handled, 1 that it was refused with the reason on standard output,
    // and 2 a missing argument or unknown command, which print nothing there.
    struct Case {
        std::string args;
        int rc;
        std::string out;
    } cases[] = {
        {"info " + dir + "empty.vnt", 0, "scene v16, 0 systems, 0 cables, code 0\n"},
        {"roundtrip " + dir + "scene_v7.vnt", 0, "upgraded v7 \u2192 v16\n"},
        {"roundtrip " + dir + "scene_v16.vnt", 0, "identical\n"},
        {"roundtrip " + dir + "device.lands.z", 0, "identical\n"},
        {"info " + dir + "scene_v17.vnt", 1, "refused: code -100: unsupported version\n"},
        {"info", 2, ""},
        {"frobnicate " + dir + "empty.vnt", 2, ""},
    };
    for (auto& c : cases) {
        run r = harness(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

// `device` shows what the stream builds: the tree and, per object, the table's members read back.
TEST(SceneHarness, DeviceShowsTheBuiltObjects) {
    run text = harness("device " + dir + "device.lands");
    ASSERT_EQ(text.rc, 0);
    // Objects whose part is in the library also carry that part's other components: only the tree and
    // the stream's own kinds are fixed here.
    auto lines = eng::text::split(text.out, '\n');
    ASSERT_GE(lines.size(), 4u) << text.out;
    EXPECT_EQ(lines[0], "Car (eng.Transform, midevice, eng.RigidBody)");
    EXPECT_TRUE(eng::text::startsWith(lines[1], "  Body (eng.Transform")) << lines[1];
    EXPECT_NE(lines[1].find("eng.MeshRenderer"), std::string::npos) << lines[1];
    EXPECT_TRUE(eng::text::startsWith(lines[2], "  Axle (eng.Transform")) << lines[2];
    EXPECT_EQ(lines[3], "    Wheel (eng.Transform)");
    run r = harness("device " + dir + "device.lands --json");
    ASSERT_EQ(r.rc, 0);
    auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["objects"].size(), 4u);
    // parent is an index into the same array: Wheel, object 3, hangs under Axle, object 2, as the
    // indentation of the text form shows.
    EXPECT_EQ(j["objects"][3]["parent"], 2);
    EXPECT_EQ(j["objects"][0]["members"]["midevice.devicename"], "Car");
    EXPECT_EQ(j["objects"][0]["members"]["eng.RigidBody.mass"], 2.5);
    EXPECT_EQ(j["objects"][2]["members"]["eng.HingeJoint.spring"]["members"]["targetPosition"], 30.0);
    EXPECT_TRUE(j["log"].is_array());
}

TEST(SceneHarness, JsonKeysAndRewriteThroughOut) {
    run r = harness("info " + dir + "scene_v8.vnt --json");
    ASSERT_EQ(r.rc, 0);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["format"], "scene");
    EXPECT_EQ(j["code"], 0);
    // Values the v8 file does not supply appear as null, not as zero or an empty list.
    EXPECT_TRUE(j["systems"][0]["bounciness"].is_null());
    EXPECT_TRUE(j["cables"].is_null());
    std::string out = testing::TempDir() + "/harness_v8_out.vnt";
    ASSERT_EQ(harness("roundtrip " + dir + "scene_v8.vnt --out " + out).rc, 0);
    // The rewritten file must be a fixed point: reading and writing it again changes nothing.
    EXPECT_EQ(harness("roundtrip " + out).out, "identical\n");
}

TEST(SceneHarness, LoadPlacesCustomDevicesAndSavesWhatRoundTrips) {
    std::string out = testing::TempDir() + "/harness_load_out.vnt";
    run r = harness("load " + dir + "scene_v16.vnt --devices " + dir + "devices --save " + out + " --json");
    ASSERT_EQ(r.rc, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["placed"].size(), 2u);
    EXPECT_TRUE(j["placed"][0].is_null());  // the library device is not in this library
    // placed keeps a slot per stored device, so the one not found leaves null at 0 and Car stays
    // at 1.
    EXPECT_EQ(j["placed"][1]["internalname"], "Car");
    // U+10348 takes four bytes in UTF-8 and a surrogate pair in UTF-16, so a name handled one
    // 16-bit unit at a time would break here.
    EXPECT_EQ(j["placed"][1]["displayname"], "Sphere \U00010348");
    EXPECT_EQ(harness("roundtrip " + out).out, "identical\n");
    // A device the folder does not hold abandons the load.
    EXPECT_EQ(harness("load " + dir + "scene_v16.vnt --devices /nonexistent").rc, 1);
}

namespace {
// Pixels of the cable's red in a screenshot (-1 when it cannot be read).
long redpixels(const std::string& png) {
    std::ifstream f(png, std::ios::binary);
    eng::Bytes b((std::istreambuf_iterator<char>(f)), {});
    eng::image::Image im;
    if (!eng::image::decode(b, im)) return -1;
    long n = 0;
    // The bound i + 3 admits only whole RGBA pixels. A pixel of (200, 40, 40) counts, (200, 120,
    // 40) does not.
    for (std::size_t i = 0; i + 3 < im.rgba.size(); i += 4)
        if (im.rgba[i] > 150 && im.rgba[i + 1] < 80 && im.rgba[i + 2] < 80) ++n;
    return n;
}
}  // namespace

TEST(SceneHarnessScreenshot, RunningCableShowsItsColourAndHoveredIsThicker) {
    std::string png = testing::TempDir() + "/harness_cable.png", hovered = testing::TempDir() + "/harness_cable_hover.png";
    std::string base = "load " + dir + "cable.vnt --devices " + dir + "devices --run --frames 120 --screenshot ";
    run r = harness(base + png);
    // Only exit code 1 with no output counts as missing rendering; a refusal that prints its
    // reason goes on to fail the next assertion.
    if (r.rc == 1 && r.out.empty()) GTEST_SKIP() << "no off-screen rendering here";
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(harness(base + hovered + " --hover").rc, 0);
    long plain = redpixels(png), thick = redpixels(hovered);
    // Also catches the -1 of an unreadable image, and gives the ratios below enough pixels to mean
    // something.
    ASSERT_GT(plain, 200);
    // With 400 plain pixels, the hovered cable must cover more than 600 and fewer than 1200.
    EXPECT_GT(thick, plain * 3 / 2);
    EXPECT_LT(thick, plain * 3);
}

TEST(SceneHarness, HostileFilesAreRefusedUnderAMemoryCap) {
#if defined(__SANITIZE_ADDRESS__)
    // GCC defines this macro, while Clang answers through __has_feature, hence the two checks.
    GTEST_SKIP() << "the address sanitizer reserves more address space than the cap";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the cap";
#endif
#endif
    // 2^31 counts, a 65535 x 65535 texture with one pixel, 200,000 nested objects, a foreign code: each a
    // clear refusal within 512 MB of address space, quickly.
    for (const char* name : {"scene_hugecount.vnt", "hugecount.lands", "hugetexture.lands", "nested.lands", "badcode.lands",
                             "solution_entrypastend.vso"}) {
        auto t0 = std::chrono::steady_clock::now();
        // ulimit -v counts in KiB, so 524288 is 512 MiB. It is set inside the child shell and
        // leaves the test process unlimited.
        std::string cmd = "ulimit -v 524288; '" + std::string(VANTOR_BINARY_DIR) + "/bin/vantor-scene' info '" + dir + name +
                          "' >/dev/null 2>&1";
        int st = std::system(("sh -c \"" + cmd + "\"").c_str());
        // A crash or a kill by signal does not give exit status 1, so it cannot pass for a
        // refusal.
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << name;
    }
}
