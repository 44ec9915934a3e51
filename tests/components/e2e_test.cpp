// The app with a device scene, in a window on a virtual X server: the arm held at 30 degrees by its
// joint looks like the same scene with the arm turned 30 degrees by its transform alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/io/files.h"
#include "engine/io/image.h"

namespace {

const std::string bin = std::string(VANTOR_BINARY_DIR) + "/bin/vantor";
const std::string scenes = std::string(VANTOR_SOURCE_DIR) + "/tests/components/scenes/";

bool shot(const std::string& args, const std::string& png) {
    const std::string cmd = "xvfb-run -a -s '-screen 0 800x600x24' \"" + bin + "\" --size 320x200 " + args +
                            " --screenshot \"" + png + "\" > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

eng::image::Image load(const std::string& png) {
    eng::image::Image img;
    auto bytes = eng::files::readBytes(png);
    if (bytes) eng::image::decode(*bytes, img);
    return img;
}

TEST(DevicesInTheApp, ArmHeldByItsJointLooksLikeTheArmPosedByItsTransform) {
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access(bin.c_str(), X_OK) != 0) GTEST_SKIP() << "no xvfb-run or vantor";
    const std::string a = eng::files::temporaryPath() + "/arm_run.png", b = eng::files::temporaryPath() + "/arm_posed.png";
    ASSERT_TRUE(shot("--devices \"" + scenes + "arm_e2e.json\" --run --frames 150", a));
    ASSERT_TRUE(shot("--devices \"" + scenes + "arm_posed.json\" --frames 3", b));
    auto x = load(a), y = load(b);
    ASSERT_EQ(x.width, 320);
    ASSERT_EQ(x.width, y.width);
    ASSERT_EQ(x.height, y.height);
    std::size_t differ = 0;
    for (std::size_t i = 0; i + 3 < x.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(x.rgba[i + c]) - int(y.rgba[i + c])) > 8) {
                ++differ;
                break;
            }
    const std::size_t pixels = x.rgba.size() / 4;
    EXPECT_LE(differ, pixels / 100) << differ << " of " << pixels << " pixels differ";
    std::remove(a.c_str());
    std::remove(b.c_str());
}

}  // namespace
