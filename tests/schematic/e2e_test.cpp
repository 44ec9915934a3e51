// The app with a circuit scene in a window on a virtual X server: a battery and a bulb joined by two
// cables light the bulb and fill the lamp symbol on the board; the same scene without cables stays dark.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/io/files.h"
#include "engine/io/image.h"

namespace {

const std::string bin = std::string(VANTOR_BINARY_DIR) + "/bin/vantor";
const std::string scenes = std::string(VANTOR_SOURCE_DIR) + "/tests/schematic/scenes/";

eng::image::Image shot(const std::string& scene) {
    const std::string png = eng::files::temporaryPath() + "/" + scene + ".png";
    const std::string cmd = "xvfb-run -a -s '-screen 0 800x600x24' \"" + bin + "\" --size 480x300 --devices \"" +
                            scenes + scene + ".json\" --run --frames 150 --screenshot \"" + png + "\" > /dev/null 2>&1";
    eng::image::Image img;
    if (std::system(cmd.c_str()) != 0) return img;
    if (auto bytes = eng::files::readBytes(png)) eng::image::decode(*bytes, img);
    std::remove(png.c_str());
    return img;
}

// Yellow pixels (red and green well above blue) in a box.
int yellow(const eng::image::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
            if (p[0] > 150 && p[1] > 150 && p[2] + 60 < p[1]) ++n;
        }
    return n;
}

TEST(CircuitInTheApp, TwoCablesLightTheBulbAndTheBoardSymbol) {
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access(bin.c_str(), X_OK) != 0) GTEST_SKIP() << "no xvfb-run or vantor";
    auto lit = shot("bulb_lit"), dark = shot("bulb_dark");
    ASSERT_EQ(lit.width, 480);
    ASSERT_EQ(dark.width, 480);
    // The bulb on its stand, and the lamp symbol on the board.
    EXPECT_GT(yellow(lit, 295, 150, 330, 172), 20);
    EXPECT_EQ(yellow(dark, 295, 150, 330, 172), 0);
    EXPECT_GT(yellow(lit, 232, 32, 306, 106), 3);
    EXPECT_EQ(yellow(dark, 232, 32, 306, 106), 0);
}

}  // namespace
