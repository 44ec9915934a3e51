// What a program may take: memory for its values, work and time in one step-mode drive, module files from
// its own folder only; and input() inside an expression.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "python/parser.h"
#include "python/vm.h"
#include "tests/python/compile_error.h"

using namespace Quenlet;

namespace {

struct Runner : ::testing::Test {
    eng::World world;
    ipython* r = nullptr;
    std::string console, box;
    std::string savedLang = language::newlang;
    Runner() {
        world.makeCurrent();
        r = world.create("dev")->add<ipython>();
        language::newlang = "en";
        iseditor::inmsg = 0;
        iseditor::onCout = [this](const std::string& s) { console += s; };
        iseditor::onMessageBox = [this](const std::string&, const std::string& t) {
            box = t;
            iseditor::closeMessageBox();
        };
    }
    ~Runner() override {
        iseditor::onCout = nullptr;
        iseditor::onMessageBox = nullptr;
        language::newlang = savedLang;
    }
    // Runs prog frame after frame until it ends (or maxFrames pass).
    void runFrames(const std::string& prog, int maxFrames = 20000) {
        console.clear();
        box.clear();
        r->prog = prog;
        r->run();
        std::int32_t before = r->runpythoncount;
        for (int f = 0; f < maxFrames && r->runpythoncount == before; ++f) world.frame(0.02);
    }
    void runStep(const std::string& prog) {
        console.clear();
        box.clear();
        r->prog = prog;
        if (r->pythonprepare("test") == 0) r->pythonstep();
    }
};

// Runs code on m to its end in step mode.
Task::Status drive(Machine& m, const std::string& src, std::string* error = nullptr) {
    Parser p(eng::text::toUtf16(src));
    StmtP s = p.CompileCommandList();
    Task t(m, compileProgram(s.get()), m.global(), true);
    Task::Status st = t.run();
    if (error && t.error) *error = t.error->message;
    return st;
}

}  // namespace

TEST_F(Runner, AGrowingDictionaryStopsAtTheMemoryBudgetAndTheRunnerGoesOn) {
    r->memoryBudget = std::int64_t(1) << 20;
    runFrames("d = {}\ni = 0\nwhile True:\n    d[i] = 'x' * 1000\n    i = i + 1\n");
    EXPECT_EQ(box, " the program's values need more than the 1 MiB it may use{ERR, line4}");
    EXPECT_FALSE(r->isrunning());
    runFrames("print('again')\n");
    EXPECT_EQ(console, "again\n");
    EXPECT_EQ(box, "");
    // Appending texts to a list, driven in one step.
    r->stepBudget = 1000000000;
    r->stepTimeLimitMs = 0;
    runStep("l = []\nwhile True:\n    l.append('abcdefgh' + 'ijklmnop')\n");
    EXPECT_EQ(r->lasterror, " the program's values need more than the 1 MiB it may use");
    EXPECT_EQ(box, " the program's values need more than the 1 MiB it may use{ERR, line3}");
}

TEST(PythonMemory, ValuesAreChargedWhileTheyLiveAndRefundedWhenTheyGo) {
    Machine m;
    m.stepTimeLimitMs = 0;
    m.setMemoryLimit(std::int64_t(1) << 20);
    std::int64_t base = m.memoryUsed();
    ASSERT_EQ(drive(m, "l = []\nfor i in range(1000):\n    l.append('ab' + 'c')\nd = {}\nfor i in range(1000):\n    d[i] = i\n"),
              Task::Status::Ended);
    std::int64_t full = m.memoryUsed();
    EXPECT_GT(full - base, 1000 * (16 + 6) + 1000 * Dict::kEntryBytes);
    ASSERT_EQ(drive(m, "for i in range(500):\n    d.pop(i)\n    l.pop()\n"), Task::Status::Ended);
    EXPECT_LT(m.memoryUsed(), full);
    ASSERT_EQ(drive(m, "l = None\nd = None\n"), Task::Status::Ended);
    EXPECT_LT(m.memoryUsed() - base, 4096);
    // Texts rebuilt in a loop hold only the last one: 2 MB made in all, a few kB at a time.
    std::string err;
    EXPECT_EQ(drive(m, "s = ''\nfor i in range(1400):\n    s = s + 'x'\n", &err), Task::Status::Ended) << err;
    // A single text past the budget is refused before it is built.
    EXPECT_EQ(drive(m, "t = 'ab' * 1000000\n", &err), Task::Status::Error);
    EXPECT_EQ(err, "the program's values need more than the 1 MiB it may use");
}

TEST(PythonMemory, AListThatGrowsAndShrinksAMillionTimesKeepsItsLevel) {
    Machine m;
    m.stepTimeLimitMs = 0;
    m.stepBudget = std::int64_t(1) << 40;
    m.setMemoryLimit(std::int64_t(1) << 20);
    ASSERT_EQ(drive(m, "l = [0]\n"), Task::Status::Ended);
    const std::int64_t base = m.memoryUsed();
    // Each pass holds at most three items; a refund left out would pass the 1 MiB well before the end.
    std::string err;
    EXPECT_EQ(drive(m, "for i in range(1000000):\n    l.append(i)\n    l.append(i)\n    l.pop()\n    l.removeat(1)\n", &err),
              Task::Status::Ended)
        << err;
    EXPECT_EQ(m.memoryUsed(), base);
}

TEST_F(Runner, StepModeCountsWorkAndHasAWallClockBound) {
    struct Case {
        std::int64_t budget, timeMs;
        const char* prog;
        const char* error;
    } cases[] = {
        // 100 statements, each copying a 100,000-unit text: the work, not the statements, is counted.
        {1000000, 0, "s = 'x' * 100000\nfor i in range(100):\n    t = s + ''\n", " the program did more than 1000000 units of work in one step"},
        {1000000, 0, "s = 'x' * 100\nfor i in range(100):\n    t = s + ''\nprint('done')\n", ""},
        // The defaults stop 100 copies of a 60 M-unit text at the first.
        {1000000, 50, "s = 'x' * 60000000\nfor i in range(100):\n    t = s + ''\n", " the program did more than 1000000 units of work in one step"},
        // With work unbounded, the wall clock stops the 100 copies of a 4 M-unit text.
        {std::int64_t(1) << 40, 50, "s = 'x' * 4000000\nfor i in range(100):\n    t = s + ''\n", " the program ran longer than 50 ms in one step"},
        {std::int64_t(1) << 40, 50, "while True:\n    pass\n", " the program ran longer than 50 ms in one step"},
    };
    auto timed = [&](const char* prog) {
        auto t0 = std::chrono::steady_clock::now();
        runStep(prog);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    };
    // What building the largest text costs on this machine now: a loaded machine slows the stopped programs
    // as much, while the unbounded ones take a hundred copies more.
    r->stepBudget = std::int64_t(1) << 40;
    r->stepTimeLimitMs = 0;
    auto base = timed("s = 'x' * 60000000\n");
    for (auto& c : cases) {
        r->stepBudget = c.budget;
        r->stepTimeLimitMs = c.timeMs;
        r->lasterror.clear();
        auto ms = timed(c.prog);
        EXPECT_EQ(r->lasterror, c.error) << c.prog;
        EXPECT_EQ(box.empty(), !*c.error) << box;  // a runaway drive is shown
        EXPECT_LT(ms, 2000 + 5 * base) << c.prog << " (the text alone took " << base << " ms)";
    }
}

TEST(PythonImports, ModuleFilesComeOnlyFromTheModuleFolder) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(::testing::TempDir()) / "vantor-imports";
    fs::remove_all(root);
    fs::create_directories(root / "modules" / "pkg");
    std::ofstream(root / "modules" / "mine.py") << "v = 1\n";
    std::ofstream(root / "modules" / "pkg" / "__init__.py") << "w = 2\n";
    std::ofstream(root / "secret.py") << "v = 666\n";
    fs::create_symlink(root / "secret.py", root / "modules" / "link.py");
    struct H : Host {
        std::string folder;
        std::string moduleFolder() override { return folder; }
        std::string codeFolder() override { return folder + "/none"; }
    } h;
    h.folder = (root / "modules").string();
    Machine m(&h);
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"mine", true},         {"pkg", true},           {"secret", false},     {"..secret", false},
                 {"../secret", false},   {"/etc/passwd", false},  {".secret", false},    {"link", false},
                 {"mine.", false},       {"pkg..mine", false}};
    for (auto& c : cases) EXPECT_EQ(m.readModuleFile(c.name).has_value(), c.found) << c.name;
    // Through the program, and not from the current folder.
    fs::path cwd = fs::current_path();
    fs::current_path(root);
    std::string err;
    EXPECT_EQ(drive(m, "import secret\n", &err), Task::Status::Error);
    EXPECT_EQ(err, "No module named secret");
    fs::current_path(cwd);
    EXPECT_EQ(drive(m, "import mine\nx = mine.v\n"), Task::Status::Ended);
}

TEST_F(Runner, InputInsideAnExpressionWaitsForTheTypedLine) {
    std::string field;
    iseditor::sconsole = &field;
    struct Case {
        const char* prog;
        const char* typed;
        const char* printed;
    } cases[] = {
        {"print(input())\n", "hello", "_\nhello\n"},
        {"print(input() + 1)\n", "41", "_\n42\n"},
        {"x = [input(), 'b']\nprint(x)\n", "a", "_\n['a', 'b']\n"},
        {"def f():\n    return input()\nprint(f())\n", "3,5", "_\n3.5\n"},
    };
    for (auto& c : cases) {
        console.clear();
        r->prog = c.prog;
        r->run();
        int n = 0;
        while (!r->waitingForInput() && n++ < 50) world.frame(0.02);
        ASSERT_TRUE(r->waitingForInput()) << c.prog;
        r->submitInput(c.typed);
        for (int i = 0; i < 10; ++i) world.frame(0.02);
        EXPECT_EQ(console, c.printed) << c.prog;
    }
    // Step mode does not wait: the pending text (none) is taken at once.
    runStep("print(input() + 'x')\n");
    EXPECT_EQ(console, "_x\n");
    EXPECT_EQ(r->lasterror, "");
    iseditor::sconsole = nullptr;
    interpretor::inputstring.reset();
    interpretor::ebi = false;
    interpretor::inputowner = nullptr;
}

TEST(PythonSyntax, ConstructsTheDialectLeavesOutSaySo) {
    struct Case {
        const char* src;
        const char* msg;
    } cases[] = {
        {"x = 7 % 2\n", "the '%' operator is not supported"},
        {"print('%d' % 3)\n", "the '%' operator is not supported"},
        {"x = 1e300\n", "numbers with an exponent are not supported (1e...)"},
        {"x = 1.5e-3\n", "numbers with an exponent are not supported (1.5e...)"},
        {"x = 2E+3\n", "numbers with an exponent are not supported (2E...)"},
        {"try:\n    pass\nexcept:\n    pass\n", "'except' is not supported: a try statement takes only 'finally'"},
        {"try:\n    pass\nexcept KeyError:\n    pass\n", "'except' is not supported: a try statement takes only 'finally'"},
    };
    for (auto& c : cases) EXPECT_EQ(compileError(c.src), c.msg) << c.src;
    // What the dialect does define stays: texts holding "%", try with finally, names such as e3 and except.
    for (const char* ok : {"x = '50%'\n", "try:\n    pass\nfinally:\n    pass\n", "e3 = 2\nx = e3\n",
                           "except = 1\nx = 2.5\n"})
        EXPECT_EQ(compileError(ok), "") << ok;
    EXPECT_EQ(compileError("x = 5 & 2\n"), "Unknown input");
}
