#include <gtest/gtest.h>

#include "blocks/iseditor.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "python/parser.h"
#include "python/vm.h"

using namespace Quenlet;

namespace {

struct Rec : Host {
    std::string text;
    std::vector<std::string> reports;
    void out(const std::string& s) override { text += s; }
    void report(const std::string& s) override { reports.push_back(s); }
};

// Runs a program frame by frame; returns the printed text per frame ("|" between frames).
std::string frames(const std::string& src, int maxFrames = 200) {
    Rec h;
    Machine m(&h);
    Parser p(eng::text::toUtf16(src));
    StmtP s = p.CompileCommandList();
    Task t(m, compileProgram(s.get()), m.global());
    std::string out;
    for (int f = 0; f < maxFrames; ++f) {
        auto st = t.run();
        out += h.text;
        h.text.clear();
        if (st == Task::Status::Ended) break;
        if (st == Task::Status::Error) return out + "ERR:" + t.error->message;
        out += "|";
    }
    return out;
}

std::string run(const std::string& src) { return eng::text::replaceAll(frames(src, 100000), "|", ""); }

Value eval(const std::string& e) {
    Machine m;
    Parser p(eng::text::toUtf16(e));
    ExprP x = p.CompileExpressionOnly();
    return m.runSync(compileExpression(*x), m.global());
}

}  // namespace

TEST(PythonFrames, OneStatementPerFrame) {
    // Each statement pauses once; the block pauses once when it ends.
    EXPECT_EQ(frames("print(1)\nprint(2)\nprint(3)\n"), "1\n|2\n|3\n||");
    // A loop pauses once before each run of its body, and the body block once at its end.
    EXPECT_EQ(frames("for i in range(2):\n    print(i)\n"), "|0\n||1\n||");
}

TEST(PythonFrames, LateReturnCompletesAndKeepsFrames) {
    // The calling statement waits for the body; the value comes back and nothing runs beside the caller.
    EXPECT_EQ(frames("def k():\n    print('a')\n    return 2\nprint(k())\nprint('c')\n"), "|a\n|2\n|c\n||");
    EXPECT_EQ(frames("def f():\n    y = 2\n    return y\nprint(f() + f())\n"), "|||4\n||");
    // A first-statement return needs no frame of its own.
    EXPECT_EQ(frames("def d(x):\n    return x * 2\nprint(d(4))\n"), "|8\n||");
}

TEST(PythonFrames, WaitsAndInput) {
    Rec h;
    Machine m(&h);
    Machine::timeImported = true;
    Parser p(eng::text::toUtf16("time_sleep(0.5)\nprint(time_sleep(1))\nx = '$#$wait'\n"));
    StmtP s = p.CompileCommandList();
    Task t(m, compileProgram(s.get()), m.global());
    EXPECT_EQ(t.run(), Task::Status::Wait);
    EXPECT_FLOAT_EQ(t.waitSeconds, 0.5);
    EXPECT_EQ(t.run(), Task::Status::Yield);
    t.run();
    EXPECT_EQ(h.text, "$#$wait1\n");
}

TEST(PythonFrames, InputConversion) {
    struct Case {
        const char* typed;
        const char* printed;
    } cases[] = {{"12", "int 12"}, {"3,5", "float 3.5"}, {"3.5", "float 3.5"}, {"abc", "str abc"},
                 {"Dupont, Jean", "str Dupont, Jean"}, {"", "str "}};
    for (auto& c : cases) {
        Value v = convertInput(c.typed);
        EXPECT_EQ(typeName(v) + " " + plainText(v), c.printed) << c.typed;
    }
}

TEST(PythonValues, RankTable) {
    struct Case {
        const char* expr;
        const char* type;
        const char* text;
    } cases[] = {
        {"2 + 3", "int", "5"},           {"2 + 3.0", "float", "5"},        {"2147483647 + 1", "int", "-2147483648"},
        {"7 / 2", "int", "3"},           {"-7 / 2", "int", "-3"},          {"7 / 0", "int", "0"},
        {"7.5 / 0.0", "int", "0"},       {"7 / 2.0", "float", "3.5"},      {"1.0 / 3 * 3", "float", "0.999999999999999"},
        {"'1' + 2", "str", "12"},        {"'5' - 2", "int", "3"},          {"True + 1", "str", "True1"},
        {"True - 1", "int", "0"},        {"None * 3", "int", "0"},         {"'ab' * 3", "str", "ababab"},
        {"'ab' * 0", "str", ""},         {"2 ** 10", "int", "1024"},       {"2 ** -1", "int", "0"},
        {"2 ** 3 ** 2", "int", "64"},    {"-2 ** 2", "int", "4"},          {"-2.5 * 2", "float", "-5"},
        {"0.1 + 0.2 == 0.3", "Boolean", "True"}, {"'abc' == 'abc'", "Boolean", "True"},
        {"'abc' < 'abd'", "Boolean", "True"}, {"'2' == 2", "Boolean", "True"}, {"None == 0", "Boolean", "True"},
        {"[1] == [1]", "Boolean", "True"}, {"1e30 == 1e30", "Boolean", "True"}, {"0 or 5", "Boolean", "True"},
        {"3 and 'x'", "Boolean", "True"}, {"1 < 3 < 2", "Boolean", "True"}, {"1 <> 2", "Boolean", "True"},
    };
    for (auto& c : cases) {
        Value v;
        try {
            v = eval(eng::text::replaceAll(c.expr, "1e30", "1000000000000000000000000000000.0"));
        } catch (const PyError& e) {
            ADD_FAILURE() << c.expr << ": " << e.message;
            continue;
        }
        EXPECT_EQ(typeName(v), c.type) << c.expr;
        EXPECT_EQ(plainText(v), c.text) << c.expr;
    }
    for (const char* bad : {"2 ** 31", "2.0 ** 2", "3 * 'ab'", "[0] * 3", "'a' < 1"})
        EXPECT_THROW(eval(bad), PyError) << bad;
}

TEST(PythonValues, PrintedForms) {
    EXPECT_EQ(run("print([1, None, 'a', \"it's\"], (1, 2))\n"), "[1, None, 'a', \"it's\"]\n (1, 2)\n");
    EXPECT_EQ(run("print(10000000000000000.0, 0.00001)\n"), "1E+16\n 1E-05\n");
    EXPECT_EQ(run("print()\nprint('')\nprint('a', end='!')\n"), "\na\n!\n");
}

TEST(PythonErrors, MessagesAndReports) {
    struct Case {
        const char* src;
        const char* msg;
    } cases[] = {
        {"print(zz)\n", "name 'zz' is not defined"},
        {"for x in 5:\n    pass\n", "'int' object is not iterable"},
        {"len(5)\n", "object of type 'int' has no len()"},
        {"len(range(3))\n", "object of type 'Range' has no len()"},
        {"range(3.5)\n", "'float' object cannot be interpreted as an integer"},
        {"range(1, 2, 0)\n", "range() arg 3 must not be zero"},
        {"def f(a, b=2):\n    return a\nf()\n", "f() takes at least 1 positional argument (0 given)"},
        {"def k(a, b=5):\n    return a\nk(1, a=3)\n", "k() got multiple values for keyword argument 'a'"},
        {"def h(a):\n    return a\nh(1, z=3)\n", "h() got an unexpected keyword argument 'z'"},
        {"eval(5)\n", "eval() arg 1 must be a string, bytes or code object"},
        {"time_sleep(1)\n", "no time module imported"},
        {"def r(n):\n    return r(n + 1)\nr(0)\n", "maximum recursion depth exceeded"},
    };
    Machine::resetImportFlags();
    for (auto& c : cases) EXPECT_EQ(run(c.src), std::string("ERR:") + c.msg) << c.src;

    Rec h;
    Machine m(&h);
    for (const char* lang : {"fr", "en", "jp"}) {
        language::newlang = lang;
        Parser p(eng::text::toUtf16("print(zz)\n"));
        StmtP s = p.CompileCommandList();
        Task t(m, compileProgram(s.get()), m.global());
        t.run();
    }
    language::newlang = "fr";
    ASSERT_EQ(h.reports.size(), 2u);
    EXPECT_EQ(h.reports[0], "erreur: le nom 'zz' n'est pas défini");
    EXPECT_EQ(h.reports[1], "error: name 'zz' is not defined");
}

TEST(PythonParser, SyntaxErrors) {
    struct Case {
        const char* src;
        const char* msg;
    } cases[] = {
        {"a, b = 1, 2\n", "invalid assignment"}, {"x += 1\n", "invalid syntax"},
        {"a = b = 1\n", "Unexpected '='"},       {"import a as b\n", "Unexpected 'as'"},
        {"try:\n    x = 1\nexcept:\n    pass\n", "Unexpected ':'"},
        {"def f(*a, *b):\n    pass\n", "invalid syntax"}, {"f(a=1, 2)\n", "non-keyword arg after keyword arg"},
        {"f(a=1, a=2)\n", "keyword argument repeated"}, {"x = 5 % 2\n", "Unknown input"},
        {"x = 7 // 2\n", "invalid syntax"},      {"x = 1 +\n", "invalid syntax"},
        {"print 'x'\n", "Unexpected 'x'"},       {"if x\n    pass\n", "Expected ':'"},
    };
    for (auto& c : cases) {
        if (!*c.src) continue;
        try {
            Parser p(eng::text::toUtf16(c.src));
            p.CompileCommandList();
            ADD_FAILURE() << "compiled: " << c.src;
        } catch (const PyError& e) {
            EXPECT_EQ(e.message, c.msg) << c.src;
        }
    }
    // A trailing ";" is an empty statement: the rest of the program still runs.
    EXPECT_EQ(run("x = 1;\nprint(x)\n"), "1\n");
    // Deep nesting is refused, not a crash.
    EXPECT_THROW(Parser(eng::text::toUtf16(std::string(5000, '(') + "1")).CompileCommandList(), PyError);
}

TEST(PythonLexer, PositionsAndLines) {
    Lexer l(u"x = 1\npass\n");
    auto x = l.NextToken();
    EXPECT_EQ(x->pos, 0);
    EXPECT_EQ(x->line, 0);
    l.NextToken();
    auto one = l.NextToken();
    EXPECT_EQ(one->pos, 4);
    EXPECT_EQ(one->line, 1);  // ended by the line feed: the next line's number
    Lexer s(u"'a\\nb' \"it's\" '''x''y'''");
    EXPECT_EQ(s.NextToken()->Value, u"anb");
    EXPECT_EQ(s.NextToken()->Value, u"it's");
    EXPECT_EQ(s.NextToken()->Value, u"x''y");
}

TEST(PythonMends, CommonIdioms) {
    EXPECT_EQ(run("def f(x=None):\n    return x\nprint(f())\n"), "None\n");
    EXPECT_EQ(run("def g(a, b):\n    return a + b\nprint(g(1, b=2))\n"), "3\n");
    EXPECT_EQ(run("x = None\ndef m():\n    return x\nprint(m())\n"), "None\n");
    EXPECT_EQ(run("exec('y = 4')\nprint(y)\n"), "4\n");
    EXPECT_EQ(run("def w():\n    i = 0\n    while i < 3:\n        i = i + 1\n    return i\nprint(w())\n"), "3\n");
}

TEST(PythonStepMode, BudgetAndPrepare2) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    std::string console;
    iseditor::onCout = [&](const std::string& s) { console += s; };
    r->prog = "n = 0\nwhile n < 3:\n    for i in range(2):\n        n = n + 1\nprint(n)\n";
    ASSERT_EQ(r->pythonprepare("test"), 0);
    EXPECT_FALSE(r->pythonstep());
    EXPECT_EQ(console, "4\n");  // nested loops run to their end within the step
    // Globals survive a second preparation of the same interpreter.
    r->prog = "print(n)\n";
    console.clear();
    ASSERT_EQ(r->pythonprepare2("test"), 0);
    r->pythonstep();
    EXPECT_EQ(console, "4\n");
    r->prog = "while True:\n    pass\n";
    r->stepBudget = 1000;
    ASSERT_EQ(r->pythonprepare("test"), 0);
    r->pythonstep();
    EXPECT_NE(r->lasterror.find("more than 1000 statements"), std::string::npos);
    iseditor::onCout = nullptr;
}

TEST(PythonRunner, PreprocessingAndConsole) {
    std::string t = "x = 1 # note\nprint(\"#1\") # c\nprint('#2')\n";
    ipython::replacecomments(t);
    EXPECT_EQ(t, "x = 1 \nprint(\"#1\") \nprint('\n");
    std::string k = "time.sleep(1); mytime.sleeper; \"math.sin\"";
    ipython::replacekeywords(nullptr, k);
    EXPECT_EQ(k, "time_sleep(1); mytime_sleeper; \"math_sin\"");
    std::string console;
    iseditor::sconsole = &console;
    for (const char* s : {"a\n", "b\n", "c\n", "d\n"}) iseditor::cout(s);
    EXPECT_EQ(console, "b\nc\nd\n");
    iseditor::changelastline("x");
    EXPECT_EQ(console, "b\nc\nd\nx");
    iseditor::sconsole = nullptr;
}

TEST(PythonRunner, RunsFrameByFrameAndReportsErrors) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    std::string console, box;
    iseditor::onCout = [&](const std::string& s) { console += s; };
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        box = t;
        iseditor::closeMessageBox();
    };
    iseditor::inmsg = 0;
    r->prog = "print(1)\nprint(2)\nprint(zz)\nprint(4)\n";
    r->run();
    std::int32_t before = r->runpythoncount;
    for (int i = 0; i < 20; ++i) world.frame(0.02);
    EXPECT_EQ(console, "1\n2\n");
    EXPECT_EQ(box, " name 'zz' is not defined{ERR, line3}");
    EXPECT_EQ(r->runpythoncount, before + 1);  // an error ends the run too
    r->prog = "x = (1 +\n";
    box.clear();
    r->run();
    world.frame(0.02);
    EXPECT_NE(box.find("{ERR, line"), std::string::npos);
    iseditor::onCout = nullptr;
    iseditor::onMessageBox = nullptr;
}
