// Exported files checked by other implementations under node (tests/export/setup-oracles.sh installs
// them into the build folder; ./test runs it): the block editor's validator and VM for the mBot project, MicroPython's
// own compiler for every micro:bit and car output. Skipped where the checkers are not installed (ctest run
// by hand before the set-up).
#include <filesystem>

#include <gtest/gtest.h>

#include "exporttestutil.h"

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

const std::string bin = std::string(VANTOR_BINARY_DIR) + "/bin/vantor-export";
const std::string oracles = std::string(VANTOR_BINARY_DIR) + "/export-oracles";
const std::string script = std::string(VANTOR_SOURCE_DIR) + "/tests/export/oracles.mjs";
const std::string fx = std::string(VANTOR_SOURCE_DIR) + "/tests/export/fixtures";

struct Oracle : ::testing::Test {
    std::string dir, out;
    void SetUp() override {
        if (!fs::exists(bin)) GTEST_SKIP() << "no " << bin;
        if (!fs::exists(oracles + "/node_modules") || !have("node"))
            GTEST_SKIP() << "run tests/export/setup-oracles.sh " << VANTOR_BINARY_DIR;
        dir = tmpdir();
    }
    int check(const std::string& mode, const std::string& file) {
        return run("ORACLES_DIR='" + oracles + "' timeout 120 node '" + script + "' " + mode + " '" + file + "' 2>/dev/null",
                   out);
    }
};

TEST_F(Oracle, TheMbotProjectIsValidAndLoadsAsOneTree) {
    std::string json = dir + "/mbot.json";
    ASSERT_EQ(run("'" + bin + "' export " + fx + "/mbot_demo.ics " + json + " --device mbot --seed 1", out), 0) << out;
    EXPECT_EQ(check("project", json), 0) << out;
    EXPECT_NE(out.find("ok"), std::string::npos) << out;
}

TEST_F(Oracle, EveryMicrobitAndCarPythonCompilesWithMicroPython) {
    const std::string py = dir + "/editor.py";
    write(py, "import maqueen\nx = 0\nwhile True:\n    maqueen.scroll(\"é\")\n    x = x + 1\n");
    const std::string fixtures[] = {fx + "/maqueen_demo.ics", fx + "/mbot_demo.ics"};
    int n = 0;
    for (auto& f : fixtures)
        for (const char* dev : {"maqueen", "pibex", "vized"})
            for (bool editor : {false, true}) {
                std::string o = dir + "/out" + std::to_string(n++) + ".py";
                std::string cmd = "'" + bin + "' " + (editor ? "sendpython " + py : "send " + f) + " " + o +
                                  " --device " + dev;
                if (run(cmd, out) != 0) {
                    ADD_FAILURE() << cmd << "\n" << out;
                    continue;
                }
                EXPECT_EQ(check("micropython", o), 0) << cmd << "\n" << out;
                EXPECT_EQ(run("python3 -m py_compile '" + o + "'", out), 0) << cmd << "\n" << out;
            }
    // The checker does refuse what does not compile.
    write(dir + "/bad.py", "if x ==:\n    pass\n");
    EXPECT_EQ(check("micropython", dir + "/bad.py"), 1) << out;
}

}  // namespace
