/*
 * Runs the built vantor-kit program as a child process and compares its printed lines, exit codes
 * and a screenshot with fixed expectations. A helper writes the event script to a temporary file,
 * has the shell run the program on it and returns the standard output. The test for bad input
 * starts the program itself, because the helper gives back output but no exit code. The window
 * test reads its result from an image file and is skipped where the virtual display is not
 * installed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/io/image.h"

namespace fs = std::filesystem;

namespace {

std::string scene(const char* name) { return std::string(VANTOR_SOURCE_DIR) + "/tests/kit/scenes/" + name; }

// Runs vantor-kit on a scene with the events; its stdout.
std::string runKit(const std::string& sceneFile, const std::string& events, const std::string& extra = "",
                   const std::string& prefix = "") {
    // One file per test and process: ctest runs the tests of this file side by side.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path ev = fs::temp_directory_path() /
                  ("vantor-kit-" + std::string(info->name()) + "-" + std::to_string(getpid()) + ".txt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command below reads it.
    std::ofstream(ev) << events;
    std::string cmd = prefix + std::string(VANTOR_BINARY_DIR) + "/bin/vantor-kit '" + sceneFile + "' --events '" +
                      ev.string() + "' " + extra + " 2>/dev/null";
    // If popen fails, the pointer is null, pclose is not called and the function returns an empty
    // string.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 512> buf;
    while (p && fgets(buf.data(), int(buf.size()), p.get())) out += buf.data();
    return out;
}

}  // namespace

TEST(KitHarness, FocusFramesTheBoxFromWhereTheCameraLooks) {
    // The first three numbers are the position, the last three the angles in degrees. The line of
    // sight passes through the origin: 1.061 / 1.415 = 0.750 = tan 36.870, and 0.708 / 1.769 =
    // 0.400 = tan 21.801.
    EXPECT_EQ(runKit(scene("box.json"), "select A\nfocus\nframe 20\nprint camera\n"),
              "event selectionChanged\ncamera -1.061 0.708 -1.415 21.801 36.870 0.000\n");
}

TEST(KitHarness, AGizmoDragPrintsItsEventsInOrder) {
    // Straight on: L = 2.406 units is 100 pixels; the x handle at 0.6 L is 60 pixels right of the centre.
    std::string out = runKit(scene("front.json"),
                             "select A\nmove 380 240\npress\nmove 421.57 240\nframe 3\nrelease\nprint pose A\n"
                             "key 27\ninject 91\nprint pose A\nspawn Parts 0\nprint selection\nduplicate\n");
    EXPECT_EQ(out,
              "event selectionChanged\n"
              "event preDragUpdate move 0\nevent dragUpdate move 0\nevent dragEnd move 0\n"
              "pose A 1.000 0.000 0.000 0.000 0.000 0.000 1.000 1.000 1.000\n"
              "event manipulationEnded 0\n"
              "pose A 1.000 0.000 0.000 0.000 0.000 0.000 1.000 1.000 1.000\n"
              "event beforeSpawn Motor\nevent spawned Motor Motor(Clone)\n"
              "selection A\n"
              "duplicated A(Clone)\n");
}

TEST(KitHarness, BadEventLinesAreNamedAndFail) {
    fs::path ev = fs::temp_directory_path() / ("vantor-kit-bad-" + std::to_string(getpid()) + ".txt");
    std::ofstream(ev) << "select A\nfly away\n";
    std::string cmd = std::string(VANTOR_BINARY_DIR) + "/bin/vantor-kit '" + scene("box.json") + "' --events '" +
                      ev.string() + "' > /dev/null 2>&1";
    // std::system returns a wait status, so WEXITSTATUS has to extract the exit code. A bad event
    // line gives 1, a call without arguments gives 2.
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(VANTOR_BINARY_DIR) + "/bin/vantor-kit > /dev/null 2>&1").c_str())), 2);
}

TEST(KitHarness, AWindowUnderXvfbShowsTheGizmoOverTheWallAndTheLibraryPanel) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    fs::path shot = fs::temp_directory_path() / ("vantor-kit-window-" + std::to_string(getpid()) + ".png");
    // Process ids are reused, so a picture left by an earlier run could otherwise pass for the one
    // this run has to write.
    fs::remove(shot);
    runKit(scene("front.json"), "select A\nframe 2\n", "--window --screenshot '" + shot.string() + "'",
           "xvfb-run -a -s '-screen 0 800x600x24' ");
    std::ifstream f(shot, std::ios::binary);
    ASSERT_TRUE(f) << "no screenshot";
    eng::Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    eng::image::Image img;
    ASSERT_TRUE(eng::image::decode(bytes, img));
    ASSERT_EQ(img.width, 640);
    // Rows follow each other with four bytes per pixel: (370, 240) starts at byte (240 * 640 +
    // 370) * 4 = 615880.
    auto px = [&](int x, int y) { return &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4]; };
    // The x axis (red) drawn over the wall in front of the box, 50 pixels right of the centre.
    const unsigned char* axis = px(370, 240);
    EXPECT_GT(axis[0], 200);
    EXPECT_LT(axis[1], 60);
    // The library panel on the right, its list light against the grey-blue background.
    const unsigned char* list = px(530, 300);
    EXPECT_GT(list[0], 225);
    EXPECT_GT(list[2], 225);
}
