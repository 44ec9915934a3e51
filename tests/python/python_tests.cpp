/*
 * Feeds small program texts to the parser, the step-code compiler and the machine, and compares
 * the printed text, the errors and the pauses with literal expectations. The helpers at the top
 * pair a recording host with a fresh Machine and drive a Task either frame by frame, with "|"
 * marking a pause, or in one step. Later tests put an ipython runner into a World and advance it
 * with world.frame, or check the C text made from a program and the host types a program may
 * reach. Process-wide state is shared between tests: language::newlang, the iseditor hooks, the
 * import flags of Machine and the AdbFunction lists. A test that changes newlang sets it back to
 * "fr", because later ones expect French texts, and hooks that capture locals are cleared before
 * the test returns.
 */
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

// Empty means that Rec falls back to the folder Host itself gives. A test that sets it must clear
// it again, or the imports of every later program run here would look in that folder.
std::string modules;  // module folder of the programs run here

// Host that keeps what a program prints and what the machine reports. The Machine is given only
// its address, so each user declares the Rec before the Machine, which makes it outlive the
// Machine.
struct Rec : Host {
    // Grows with every out() call. The frame by frame helpers empty it after each run() so that
    // the text can be split by frame; stepped() reads it once at the end.
    std::string text;
    std::vector<std::string> reports;
    void out(const std::string& s) override { text += s; }
    void report(const std::string& s) override { reports.push_back(s); }
    std::string moduleFolder() override { return modules.empty() ? Host::moduleFolder() : modules; }
};

// Runs a program frame by frame; returns the printed text per frame ("|" between frames).
std::string frames(const std::string& src, int maxFrames = 200) {
    // Host, machine, syntax tree and task are made anew for each call, so no global or binding of
    // one program is seen by the next. The tree stays owned by s, since compileProgram gets a
    // plain pointer.
    Rec h;
    Machine m(&h);
    Parser p(eng::text::toUtf16(src));
    StmtP s = p.CompileCommandList();
    Task t(m, compileProgram(s.get()), m.global());
    std::string out;
    for (int f = 0; f < maxFrames; ++f) {
        // Each call resumes where the last one paused. A status other than Ended or Error counts
        // as one pause, Wait included: the loop calls run() again at once, so a sleeping program
        // costs no real time here.
        auto st = t.run();
        // The text is taken before the status is looked at, so what was printed in the frame that
        // ends or fails is kept.
        out += h.text;
        h.text.clear();
        // The ending frame adds no bar, so the bars count the pauses. Three print statements give
        // "1\n|2\n|3\n||": one pause for each statement, one for the end of the block, and the
        // fifth run() returns Ended.
        if (st == Task::Status::Ended) break;
        if (st == Task::Status::Error) return out + "ERR:" + t.error->message;
        out += "|";
    }
    // Also reached when maxFrames run out. The text then carries no error mark, only as many bars
    // as there were frames.
    return out;
}

// Removes every "|" from the text, one printed by the program too, so programs run this way should
// not print that character. The high frame limit leaves room for programs with many pauses.
std::string run(const std::string& src) { return eng::text::replaceAll(frames(src, 100000), "|", ""); }

// Runs a program at once in step mode; the printed text, then the error's message if it fails (and its
// line, with withLine).
std::string stepped(const std::string& src, bool withLine = false) {
    Rec h;
    Machine m(&h);
    // Zero turns the wall clock bound off, so a slow or loaded machine cannot change the result.
    // The work budget keeps its default.
    m.stepTimeLimitMs = 0;
    Parser p(eng::text::toUtf16(src));
    StmtP s = p.CompileCommandList();
    // The last argument selects step mode: one run() carries the program to its end or to an error
    // instead of returning at each pause.
    Task t(m, compileProgram(s.get()), m.global(), true);
    if (t.run() == Task::Status::Error)
        return h.text + "ERR:" + t.error->message + (withLine ? "@" + std::to_string(t.errorLine) : "");
    // The error's line, asked for with withLine, counts from 0: "x = 1\nx = a + b\n" fails with
    // "@1".
    return h.text;
}

// Value of a single expression on a machine with no program behind it, so only literals and
// built-in names can be used. A PyError from parsing or from running passes through to the caller,
// which RankTable relies on for its refused expressions.
Value eval(const std::string& e) {
    Machine m;
    Parser p(eng::text::toUtf16(e));
    ExprP x = p.CompileExpressionOnly();
    return m.runSync(compileExpression(*x), m.global());
}

}  // namespace

// In the loop example the five bars are two pauses before the body runs, two after the prints and
// one for the end of the body. A change in where the machine pauses shows here first, before it
// shifts the longer pause patterns further down.
TEST(PythonFrames, OneStatementPerFrame) {
    // Each statement pauses once; the block pauses once when it ends.
    EXPECT_EQ(frames("print(1)\nprint(2)\nprint(3)\n"), "1\n|2\n|3\n||");
    // A loop pauses once before each run of its body, and the body block once at its end.
    EXPECT_EQ(frames("for i in range(2):\n    print(i)\n"), "|0\n||1\n||");
}

TEST(PythonFrames, LateReturnCompletesAndKeepsFrames) {
    // The calling statement waits for the body; the value comes back and nothing runs beside the caller.
    EXPECT_EQ(frames("def k():\n    print('a')\n    return 2\nprint(k())\nprint('c')\n"), "|a\n|2\n|c\n||");
    // The def pauses once and "y = 2" pauses once in each of the two calls, hence three bars
    // before the 4. Both calls finish before the sum is made and printed in a single frame.
    EXPECT_EQ(frames("def f():\n    y = 2\n    return y\nprint(f() + f())\n"), "|||4\n||");
    // A class body runs as a routine of its own: its def pauses, then the class statement.
    EXPECT_EQ(frames("class C:\n    def m(self):\n        return 1\nprint(C().m())\n"), "||1\n||");
    // A first-statement return needs no frame of its own.
    EXPECT_EQ(frames("def d(x):\n    return x * 2\nprint(d(4))\n"), "|8\n||");
}

// A sleep that is a statement of its own becomes a Wait status with its seconds in waitSeconds.
// Inside print it is only a value, the text "$#$wait1", and the statement pauses with a plain
// Yield. An ordinary assignment of similar text adds nothing to the output.
TEST(PythonFrames, WaitsAndInput) {
    Rec h;
    Machine m(&h);
    // Does by hand what an import of time does; without the flag time_sleep fails with "no time
    // module imported". It is static, so it stays set for later tests until resetImportFlags is
    // called.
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

// The typed text decides the type. A comma is a decimal mark only if the whole line then reads as
// a number, so "3,5" is the float 3.5 while "a,b" and "Dupont, Jean" stay texts. Blanks around a
// number are dropped, and an empty line is an empty text.
TEST(PythonFrames, InputConversion) {
    struct Case {
        const char* typed;
        const char* printed;
    } cases[] = {{"12", "int 12"}, {"3,5", "float 3.5"}, {"3.5", "float 3.5"}, {"abc", "str abc"},
                 {"Dupont, Jean", "str Dupont, Jean"}, {"a,b", "str a,b"}, {"", "str "}, {" 12 ", "int 12"}};
    for (auto& c : cases) {
        Value v = convertInput(c.typed);
        // Type and text are compared together because the text alone cannot tell the int 12 from
        // the text "12".
        EXPECT_EQ(typeName(v) + " " + plainText(v), c.printed) << c.typed;
    }
}

// The rows fix rules that differ from standard Python. Whole numbers wrap at 32 bits, division by
// zero gives 0, and + with True joins texts while - counts True as 1. Powers group from the left,
// so 2 ** 3 ** 2 is 8 ** 2 = 64 and not 512, and a leading minus binds before **, so -2 ** 2 is 4.
// Comparisons do not chain: 1 < 3 < 2 compares the result of 1 < 3 with 2 and is True.
TEST(PythonValues, RankTable) {
    struct Case {
        const char* expr;
        const char* type;
        const char* text;
    } cases[] = {
        {"2 + 3", "int", "5"},           {"2 + 3.0", "float", "5"},        {"2147483647 + 1", "int", "-2147483648"},
        {"7 / 2", "int", "3"},           {"-7 / 2", "int", "-3"},          {"7 / 0", "int", "0"},
        {"7.5 / 0.0", "int", "0"},       {"7 / '.8'", "int", "0"},       {"7 / 2.0", "float", "3.5"},      {"1.0 / 3 * 3", "float", "0.999999999999999"},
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
            // The lexer refuses exponents, so "1e30" in a row is only shorthand, written out in
            // full before parsing. Without this the row would test the refusal and not the
            // comparison.
            v = eval(eng::text::replaceAll(c.expr, "1e30", "1000000000000000000000000000000.0"));
        } catch (const PyError& e) {
            ADD_FAILURE() << c.expr << ": " << e.message;
            // Skips the two checks below, which would compare an unset value, and lets the
            // remaining rows run.
            continue;
        }
        EXPECT_EQ(typeName(v), c.type) << c.expr;
        EXPECT_EQ(plainText(v), c.text) << c.expr;
    }
    // Each of these has an accepted neighbour: 2 ** 31 would pass the largest whole number, 2.0 **
    // 2 has a float base, and a text or list is repeated only as 'ab' * 3, with the text on the
    // left. A text may equal a number, but ordering the two is refused.
    for (const char* bad : {"2 ** 31", "2.0 ** 2", "3 * 'ab'", "[0] * 3", "'a' < 1"})
        EXPECT_THROW(eval(bad), PyError) << bad;
}

TEST(PythonValues, PrintedForms) {
    // print puts a line feed and a space between its arguments, which is why expected texts
    // throughout have "\n " inside one print. Texts inside a list are quoted, with double quotes
    // if they hold an apostrophe.
    EXPECT_EQ(run("print([1, None, 'a', \"it's\"], (1, 2))\n"), "[1, None, 'a', \"it's\"]\n (1, 2)\n");
    EXPECT_EQ(run("print(10000000000000000.0, 0.00001)\n"), "1E+16\n 1E-05\n");
    // print() and print('') together add one line feed, not two, and the end text comes after the
    // line feed of 'a' on a line of its own instead of replacing that line feed.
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
        {"eval(5)\n", "eval() arg 1 must be a string, bytes or code object"},
        {"time_sleep(1)\n", "no time module imported"},
        {"def r(n):\n    return r(n + 1)\nr(0)\n", "maximum recursion depth exceeded"},
    };
    // The time_sleep row needs the flag clear, and WaitsAndInput, or any program that imported
    // time in this process, leaves it set.
    Machine::resetImportFlags();
    // None of these programs prints before it fails, so the whole result is the mark and the
    // message.
    for (auto& c : cases) EXPECT_EQ(run(c.src), std::string("ERR:") + c.msg) << c.src;

    Rec h;
    Machine m(&h);
    // One host collects from all three runs. "fr" and "en" each add a report and "jp" adds none,
    // which is why two are expected from three failing programs.
    for (const char* lang : {"fr", "en", "jp"}) {
        language::newlang = lang;
        Parser p(eng::text::toUtf16("print(zz)\n"));
        StmtP s = p.CompileCommandList();
        Task t(m, compileProgram(s.get()), m.global());
        t.run();
    }
    // Put back before the checks, so that a failing ASSERT cannot leave another language to the
    // tests that follow.
    language::newlang = "fr";
    // Must stop the test on a mismatch, because the next lines read both entries by index.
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
        {"try:\n    x = 1\nexcept:\n    pass\n", "'except' is not supported: a try statement takes only 'finally'"},
        {"def f(*a, *b):\n    pass\n", "invalid syntax"}, {"f(a=1, 2)\n", "non-keyword arg after keyword arg"},
        {"f(a=1, a=2)\n", "keyword argument repeated"}, {"x = 5 % 2\n", "the '%' operator is not supported"},
        {"x = 7 // 2\n", "invalid syntax"},      {"x = 1 +\n", "invalid syntax"},
        {"print 'x'\n", "Unexpected 'x'"},       {"if x\n    pass\n", "Expected ':'"},
    };
    for (auto& c : cases) {
        if (!*c.src) continue;
        // Covers both building the parser and compiling, so it does not matter which of the two
        // raises the error. The failure line after the compile call is reached only if nothing was
        // thrown.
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

// pos is the index of a token's first character: in "x = 1" the x is at 0 and the 1 at 4. The line
// is the lexer's count when the token is finished, so a token closed by a line feed already
// carries the next number.
TEST(PythonLexer, PositionsAndLines) {
    Lexer l(u"x = 1\npass\n");
    auto x = l.NextToken();
    EXPECT_EQ(x->pos, 0);
    EXPECT_EQ(x->line, 0);
    // Steps over the "=" token so that the next one read is the 1.
    l.NextToken();
    auto one = l.NextToken();
    EXPECT_EQ(one->pos, 4);
    EXPECT_EQ(one->line, 1);  // ended by the line feed: the next line's number
    // A backslash is dropped and the character after it kept, so the source 'a\nb', written with a
    // backslash and an n, gives "anb" and no line feed. Two quotes in a row inside a triple-quoted
    // text do not close it.
    Lexer s(u"'a\\nb' \"it's\" '''x''y'''");
    EXPECT_EQ(s.NextToken()->Value, u"anb");
    EXPECT_EQ(s.NextToken()->Value, u"it's");
    EXPECT_EQ(s.NextToken()->Value, u"x''y");
}

TEST(PythonLexer, LettersOfEveryScript) {
    // Letters of any script make names; other symbols are refused as unknown input.
    EXPECT_EQ(run("caf\u00e9 = 1\n\u0447\u0438\u0441\u043b\u043e = 2\n\u5909\u6570 = 3\n\u03b1\u03b2 = 4\n"
                  "\u304b\u306a\uc218 = 5\nprint(caf\u00e9 + \u0447\u0438\u0441\u043b\u043e + \u5909\u6570 + \u03b1\u03b2 + "
                  "\u304b\u306a\uc218)\n"),
              "15\n");
    // The symbols stand inside a name, at the start of one and between operands, because each
    // place is reached by a different path through a line. None may be dropped silently or taken
    // as part of a name.
    for (const char* src : {"x\u20ac = 1\n", "a\u2192b = 1\n", "\u2192 = 1\n", "x = 1 \u00d7 2\n", "\U0001F600 = 1\n"}) {
        try {
            Parser(eng::text::toUtf16(src)).CompileCommandList();
            ADD_FAILURE() << "compiled: " << src;
        } catch (const PyError& e) {
            EXPECT_EQ(e.message, "Unknown input") << src;
        }
    }
    // Decimal digits of any script continue a name; as a number they are refused, never read as 0.
    EXPECT_EQ(run("x\u0661 = 3\nprint(x\u0661)\n"), "3\n");
    // Covers a number made only of such digits, one that starts with a plain digit, and one with
    // such a digit after the point.
    for (const char* src : {"x = \u0661\u0662\n", "x = 1\u0662\n", "x = 1.\u0665\n"})
        EXPECT_THROW(Parser(eng::text::toUtf16(src)).CompileCommandList(), PyError) << src;
    // A letter outside the basic plane arrives as two surrogate units, neither of them a letter.
    EXPECT_THROW(Parser(eng::text::toUtf16("\U00020000 = 1\n")).CompileCommandList(), PyError);
}

TEST(PythonMends, CommonIdioms) {
    EXPECT_EQ(run("def f(x=None):\n    return x\nprint(f())\n"), "None\n");
    EXPECT_EQ(run("def g(a, b):\n    return a + b\nprint(g(1, b=2))\n"), "3\n");
    EXPECT_EQ(run("x = None\ndef m():\n    return x\nprint(m())\n"), "None\n");
    // exec binds y where the statements after it look names up, so the following print finds it.
    EXPECT_EQ(run("exec('y = 4')\nprint(y)\n"), "4\n");
    EXPECT_EQ(run("def w():\n    i = 0\n    while i < 3:\n        i = i + 1\n    return i\nprint(w())\n"), "3\n");
}

// The sums are chosen at the edge of 32 bits: -2147483647 - 2 wraps to 2147483647, and 65536 *
// 65536 is 2 to the 32nd, which wraps to 0. append(3, 4) adds only its first argument. Tuples and
// the result of split refuse append with the same message.
TEST(PythonStepMode, ShortcutsGiveWhatTheGeneralPathsGive) {
    // Whole-number arithmetic and comparisons, list appends, a stack deeper than its first allocation and
    // the flag checks between statements: the same text frame by frame and in one step.
    const std::pair<const char*, const char*> cases[] = {
        {"print(2147483647 + 1)\nprint(-2147483647 - 2)\nprint(65536 * 65536)\nprint(7 / 2)\nprint(2 ** 10)\n"
         "print(1 + 2.5)\nprint(3 < 2.5)\nprint(2 == 2.0)\nprint(-1 >= -1)\nprint(5 != 5)\nprint(3 - True)\n",
         "-2147483648\n2147483647\n0\n3\n1024\n3.5\nFalse\nTrue\nTrue\nFalse\n2\n"},
        {"l = []\nl.append(1)\nl.Append(2)\nl.append(3, 4)\nprint(l)\n", "[1, 2, 3]\n"},
        {"t = (1, 2)\nt.append(3)\n", "ERR:the collection has a fixed size"},
        {"l = 'a b'.split()\nl.append('c')\n", "ERR:the collection has a fixed size"},
        {"def f(n):\n    if n == 0:\n        return ''\n    return 'a' + f(n - 1)\ns = f(300)\nprint(len(s))\n",
         "300\n"},
        {"for i in range(5):\n    if i == 1:\n        continue\n    if i == 3:\n        break\n    print(i)\n"
         "print('end')\ndef g():\n    while True:\n        for k in range(3):\n            if k == 2:\n"
         "                return k\n    return -1\nprint(g())\n",
         "0\n2\nend\n2\n"},
    };
    for (auto& [src, want] : cases) {
        // The bars are taken out because only the output must agree between the two modes; where
        // the pauses fall is checked by the tests built on bothWays.
        EXPECT_EQ(eng::text::replaceAll(frames(src, 100000), "|", ""), want) << src;
        EXPECT_EQ(stepped(src), want) << src;
    }
}

// Frame by frame, the printed text with "|" between frames, then the error and its line; and the same
// program in one step (the printed text, the error and its line).
namespace {
// Both halves write an error as "ERR:message@line", so one row can state them side by side. For "x
// = 1\nx = a + b\n" the first half is "|ERR:name 'a' is not defined@1", one pause after the first
// statement and then the failure, and the second is the same without the bar.
std::pair<std::string, std::string> bothWays(const std::string& src) {
    std::string paced;
    {
        Rec h;
        Machine m(&h);
        Parser p(eng::text::toUtf16(src));
        StmtP s = p.CompileCommandList();
        Task t(m, compileProgram(s.get()), m.global());
        // The cap keeps a program that never ends from hanging the test; its text then stops after
        // a thousand bars and matches no row.
        for (int f = 0; f < 1000; ++f) {
            auto st = t.run();
            paced += h.text;
            h.text.clear();
            if (st == Task::Status::Ended) break;
            if (st == Task::Status::Error) {
                paced += "ERR:" + t.error->message + "@" + std::to_string(t.errorLine);
                break;
            }
            paced += "|";
        }
    }
    return {paced, stepped(src, true)};
}
}  // namespace

// For an item assignment the names are looked up in the order container, index, value: three rows
// define one more name each time and see the next one reported. Writing at an index equal to the
// length extends a list, so l[2] = 8 on two items works, while l[3] = 1, a negative index and
// reading l[2] fail. With l = [5, 7, 8] and k = 1, l[0] = l[1] + l[k] stores 14. A dictionary
// gives None for a key it does not hold.
TEST(PythonStepMode, OperandsInTheInstructionKeepOrderLinesAndPauses) {
    // Names and constants read by the operation itself: which undefined name is reported, on which line, where
    // the pauses fall, list items read and written, loops left by break, continue and return. The expected
    // texts are the general paths' (the code before operands were carried).
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // {program, frame by frame, in one step}
        {"x = 1\nx = a + b\n", "|ERR:name 'a' is not defined@1", "ERR:name 'a' is not defined@1"},
        {"a = 1\nx = a * b\n", "|ERR:name 'b' is not defined@1", "ERR:name 'b' is not defined@1"},
        {"a = 2\nb = 3\nprint(a - b, a * (b + 1), (a + b) * b, 10 - (a - 1))\n",
         "||-1\n 8\n 15\n 9\n||", "-1\n 8\n 15\n 9\n"},
        {"x = 1\nif y < 2:\n    pass\n", "|ERR:name 'y' is not defined@0", "ERR:name 'y' is not defined@0"},
        {"q = 1\nwhile q > z:\n    q = q - 1\n",
         "|ERR:name 'z' is not defined@1", "ERR:name 'z' is not defined@1"},
        {"i = 0\nwhile i < 2:\n    i = i + 1\nprint(i)\n", "||||||2\n||", "2\n"},
        {"l = [1]\nwhile l:\n    l = []\nif not l:\n    print('empty')\n", "||||empty\n|||", "empty\n"},
        {"flags[m] = v\n", "ERR:name 'flags' is not defined@0", "ERR:name 'flags' is not defined@0"},
        {"l = [5, 6]\nl[k] = v\n", "|ERR:name 'k' is not defined@1", "ERR:name 'k' is not defined@1"},
        {"l = [5, 6]\nk = 1\nl[k] = v\n", "||ERR:name 'v' is not defined@2", "ERR:name 'v' is not defined@2"},
        {"l = [5, 6]\nk = 1\nv = 7\nl[k] = v\nl[2] = 8\nl[0] = l[1] + l[k]\nprint(l, l[0], l[-1 + 1])\n",
         "||||||[14, 7, 8]\n 14\n 14\n||", "[14, 7, 8]\n 14\n 14\n"},
        {"l = [5, 6]\nprint(l[2])\n",
         "|ERR:index was outside the bounds of the value@1", "ERR:index was outside the bounds of the value@1"},
        {"l = [5, 6]\nl[3] = 1\n",
         "|ERR:index was outside the bounds of the value@1", "ERR:index was outside the bounds of the value@1"},
        {"l = [5, 6]\nl[-1] = 1\n",
         "|ERR:index was outside the bounds of the value@1", "ERR:index was outside the bounds of the value@1"},
        {"t = (1, 2)\nt[0] = 3\n",
         "|ERR:Not indexed value of type tuple@1", "ERR:Not indexed value of type tuple@1"},
        {"d = {}\nd['a'] = 1\nk = 'a'\nprint(d[k], d['b'])\ns = 'xy'\nprint(s[1], s[k])\n",
         "|||1\n None\n||ERR:value cannot be converted to the needed type@5",
         "1\n None\nERR:value cannot be converted to the needed type@5"},
        {"foo(bar)\n", "ERR:name 'bar' is not defined@0", "ERR:name 'bar' is not defined@0"},
        {"x = 5\nx(1)\n", "|ERR:'int' object is not callable@1", "ERR:'int' object is not callable@1"},
        {"n = None\nn.append(1)\n",
         "|ERR:'NoneType' object has no attribute 'append'@1", "ERR:'NoneType' object has no attribute 'append'@1"},
        {"s = 'ab'\nl = []\nl.append(s.upper())\nl.append(len(s))\nprint(l)\n",
         "||||['AB', 2]\n||", "['AB', 2]\n"},
        {"for i in range(4):\n    if i == 1:\n        continue\n    if i == 3:\n        break\n    print(i)\n"
         "j = 0\nwhile j < 5:\n    j = j + 1\n    if j < 3:\n        continue\n    if j == 4:\n        break\n"
         "    print(j)\nprint(i, j)\n",
         "|||0\n|||||||||2\n|||||||||||||||||||||||3\n|||||||||3\n 4\n||", "0\n2\n3\n3\n 4\n"},
        {"def f(n):\n    while n < 10:\n        for k in range(3):\n            if n + k == 6:\n                return k\n"
         "        n = n + 3\n    return -1\nprint(f(0), f(1))\n",
         "|||||||||||||||||||||||||||||||||||||||0\n 2\n||", "0\n 2\n"},
        {"def g(a):\n    if a < b:\n        return 1\n    return 2\nprint(1)\ng(1)\n",
         "|1\n|ERR:name 'b' is not defined@5", "1\nERR:name 'b' is not defined@5"},
    };
    for (auto& [src, paced, step] : cases) {
        // p is the paced text and s the one from step mode, in the order bothWays returns them.
        auto [p, s] = bothWays(src);
        EXPECT_EQ(p, paced) << src;
        EXPECT_EQ(s, step) << src;
    }
}

// In s(), "x = g" reads the global 5 before the local g is bound to 10, giving 15. The second call
// must give 15 again; a local left over from the first would make it 20. In the same way d.p must
// still be 3 after loc(5) ran, because d holds the first call's names. With a repeated parameter
// the last argument wins, so dup(1, 2) is 2, and an unknown keyword, c=3 for k, is accepted and
// ignored.
TEST(PythonCalls, ScopesAndArgumentsAsEachCallHadItsOwn) {
    // A call's scope serves later calls once nothing holds it: a function defined in it, locals() kept, a
    // name bound late and read before its binding, parameters given by keyword, twice or by a list, errors
    // and the pauses of the bodies. The expected texts are those of a scope made afresh for each call.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // {program, frame by frame, in one step}
        {"def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nprint(fib(6), fib(2))\n",
         "||||||||||||||8\n 1\n||", "8\n 1\n"},
        {"def outer(a):\n    def inner(b):\n        return a + b\n    return inner\nf = outer(3)\ng = outer(10)\n"
         "print(f(1), g(1), f(2))\n",
         "|||||4\n 11\n 5\n||", "4\n 11\n 5\n"},
        {"def loc(p):\n    q = p * 2\n    return locals()\nd = loc(3)\ne = loc(5)\nprint(d.p, d.q, e.p, e.q)\n", "|||||3\n 6\n 5\n 10\n||", "3\n 6\n 5\n 10\n"},
        {"def s():\n    x = g\n    g = 10\n    return x + g\ng = 5\nprint(s(), s(), g)\n", "||||||15\n 15\n 5\n||", "15\n 15\n 5\n"},
        {"def dup(a, a):\n    return a\ndef kw(a, b):\n    return a - b\nprint(dup(1, 2), kw(b=1, a=10), kw(5, b=2))\n"
         "def h(a, b=5):\n    return a * b\ndef r(a, *m):\n    return m\nprint(h(2), h(a=4), h(2, 3), r(1), r(1, 2, 3))\n",
         "||2\n 9\n 3\n|||10\n 20\n 6\n []\n [2, 3]\n||", "2\n 9\n 3\n10\n 20\n 6\n []\n [2, 3]\n"},
        {"def k(a, b):\n    return a\nprint(k(1, b=2, c=3), k(1, 2))\nprint(k(1))\n", "|1\n 1\n|ERR:k() takes exactly 2 positional arguments (1 given)@3", "1\n 1\nERR:k() takes exactly 2 positional arguments (1 given)@3"},
        {"def f(a):\n    b = a * 2\n    return b + q\nq = 4\nprint(f(1), f(2))\nz = 0\nprint(f(1) / z, f(n))\n", "||||6\n 8\n|||ERR:name 'n' is not defined@6", "6\n 8\nERR:name 'n' is not defined@6"},
        {"def d(n):\n    return d(n + 1)\nx = 1\nd(0)\n", "||ERR:maximum recursion depth exceeded@3", "ERR:maximum recursion depth exceeded@3"},
        {"class A:\n    def __init__(self, v):\n        self.v = v\n    def get(self):\n        return self.v\n"
         "l = []\nfor i in range(3):\n    l.append(A(i).get() + A(i * 10).v)\nprint(l)\n",
         "||||||||||||||||||[0, 11, 22]\n||", "[0, 11, 22]\n"},
        {"def w(n):\n    s = 0\n    while True:\n        n = n - 1\n        if n < 0:\n            break\n"
         "        if n == 2:\n            continue\n        for j in range(5):\n            if j > n:\n"
         "                break\n            s = s + j\n    return s\nprint(w(4), w(1))\n",
         "|||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||||7\n 0\n||", "7\n 0\n"},
    };
    // The sum in w(4) shows the loop exits at work: n = 3 adds 0 + 1 + 2 + 3, n = 2 is skipped by
    // continue, n = 1 adds 1 and n = 0 adds nothing, so the result is 7. A break that left both
    // loops would end with less.
    for (auto& [src, paced, step] : cases) {
        auto [p, s] = bothWays(src);
        EXPECT_EQ(p, paced) << src;
        EXPECT_EQ(s, step) << src;
    }
}

// x takes -3, 2 and 7 against b = 2, so each operator is seen below, at and above equality, both
// as a printed value and as the test of an if. 46341 is the smallest whole number whose square
// passes 2147483647: 2147488281 less 4294967296 is -2147479015.
TEST(PythonValues, WholeNumberComparisonsAndArithmetic) {
    // Each comparison of whole numbers below, equal and above, and the wrapping sums and products.
    EXPECT_EQ(stepped("a = -3\nb = 2\nfor x in [a, b, 7]:\n    print(x == b, x != b, x < b, x <= b, x > b, x >= b)\n"
                      "    if x < b:\n        print('lt')\n    if x >= b:\n        print('ge')\n"
                      "m = 2147483647\nprint(m + 1, -m - 2, 65536 * 65536, 46341 * 46341, b - a, a * a)\n"),
              "False\n True\n True\n True\n False\n False\nlt\nTrue\n False\n False\n True\n False\n True\nge\nFalse\n True\n False\n False\n True\n True\nge\n-2147483648\n 2147483647\n 0\n -2147479015\n 5\n 9\n");
}

TEST(PythonStepMode, RunawayLoopsAreStoppedByTheBudgetAndTheClock) {
    // The loop's test is a comparison, branched on without a separate test instruction: the bounds still hold.
    for (bool clock : {false, true}) {
        Rec h;
        Machine m(&h);
        // Only one bound can be reached in each round. With the clock on, the budget is far too
        // large to run out in 30 ms; otherwise the clock is off and 1000 units end the run.
        m.stepBudget = clock ? 1000000000 : 1000;
        m.stepTimeLimitMs = clock ? 30 : 0;
        // i starts at 0 and is multiplied by 1, so the test i < 1 stays true and only a bound can
        // end the loop.
        Parser p(eng::text::toUtf16("i = 0\nwhile i < 1:\n    i = i * 1\n"));
        StmtP s = p.CompileCommandList();
        Task t(m, compileProgram(s.get()), m.global(), true);
        // Has to stop the test if it fails, since the error is read through a pointer next.
        ASSERT_EQ(t.run(), Task::Status::Error);
        EXPECT_EQ(t.error->message, clock ? "the program ran longer than 30 ms in one step"
                                          : "the program did more than 1000 units of work in one step");
        EXPECT_EQ(t.errorLine, 2);
    }
}

TEST(PythonStepMode, BudgetAndPrepare2) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    std::string console;
    // The hook holds a reference to a local, so it is taken off again at the end of the test,
    // before the text it writes to is gone.
    iseditor::onCout = [&](const std::string& s) { console += s; };
    // Each pass of the outer loop adds 2, so n goes 0, 2, 4 and the loop ends with 4, not 3.
    r->prog = "n = 0\nwhile n < 3:\n    for i in range(2):\n        n = n + 1\nprint(n)\n";
    ASSERT_EQ(r->pythonprepare("test"), 0);
    EXPECT_FALSE(r->pythonstep());
    EXPECT_EQ(console, "4\n");  // nested loops run to their end within the step
    // Globals survive a second preparation of the same interpreter.
    r->prog = "print(n)\n";
    console.clear();
    // Unlike a new start with pythonprepare, this keeps the globals: n still has the 4 from the
    // first program, and without it the print would fail on an undefined name.
    ASSERT_EQ(r->pythonprepare2("test"), 0);
    r->pythonstep();
    EXPECT_EQ(console, "4\n");
    r->prog = "while True:\n    pass\n";
    r->stepBudget = 1000;
    ASSERT_EQ(r->pythonprepare("test"), 0);
    r->pythonstep();
    // Searches for part of the message, so the check does not depend on what the runner puts
    // around it.
    EXPECT_NE(r->lasterror.find("more than 1000 units of work"), std::string::npos);
    iseditor::onCout = nullptr;
}

// replacecomments and replacekeywords change the text they are given in place. The double quote
// inside the first comment matters: taken as the start of a text, it would reverse what counts as
// code on the following line, and "#1" would be cut.
TEST(PythonRunner, PreprocessingAndConsole) {
    // "#" starts a comment in code only: texts of either quote kind keep it.
    std::string t = "x = 1 # note \"q\nprint(\"#1\") # c\nprint('#2', '''a\n#b''')\n";
    ipython::replacecomments(t);
    EXPECT_EQ(t, "x = 1 \nprint(\"#1\") \nprint('#2', '''a\n#b''')\n");
    // Dotted names are rewritten where a name starts in code, not inside texts or longer names.
    std::string k = "time.sleep(1); mytime.sleeper; \"math.sin\"; (math.sqrt(x)); keyboard.is_pressed('a')";
    ipython::replacekeywords(nullptr, k);
    EXPECT_EQ(k, "time_sleep(1); mytime.sleeper; \"math.sin\"; (math_sqrt(x)); keyboard_is_pressed('a')");
    std::string console;
    iseditor::sconsole = &console;
    // Four lines are written and the first is gone afterwards: the console text keeps the last
    // three.
    for (const char* s : {"a\n", "b\n", "c\n", "d\n"}) iseditor::cout(s);
    EXPECT_EQ(console, "b\nc\nd\n");
    // The console ends with a line feed, so its last line is the empty one after "d". Changing
    // that line therefore adds "x" and leaves "d" alone.
    iseditor::changelastline("x");
    EXPECT_EQ(console, "b\nc\nd\nx");
    iseditor::sconsole = nullptr;
}

// Another component asks for the run in its fixed step or update, before or after the runner: the program
// starts in the step it always did (in the same step when the asking one comes first, else in the next),
// on a first run and on a run after one that ended.
TEST(PythonRunner, ARunAskedDuringAFrameStartsInTheStepItAlwaysDid) {
    // Asks the runner for a run from inside a frame, in its fixed step or in its update depending
    // on inFixed, once each time it is armed.
    struct Asker : eng::Component {
        ipython* runner = nullptr;
        bool inFixed = false, armed = false;
        void fixedUpdate() override {
            if (armed && inFixed) ask();
        }
        void update() override {
            if (armed && !inFixed) ask();
        }
        void ask() {
            // Cleared before the request, so one arming gives one run; otherwise every later frame
            // would ask again.
            armed = false;
            runner->run();
        }
    };
    struct Row {
        const char* what;
        bool first, inFixed;
        int frames;  // frames from the one asking to the one that prints
    };
    const Row rows[] = {
        {"an earlier fixed step", true, true, 0},
        {"a later fixed step", false, true, 1},
        {"an earlier update", true, false, 1},
        {"a later update", false, false, 1},
    };
    std::string console;
    iseditor::onCout = [&](const std::string& s) { console += s; };
    for (const Row& row : rows) {
        // A new world for each row, because the order in which the two components are created is
        // what the row varies.
        eng::World world;
        world.makeCurrent();
        // Created ahead of the runner only for the "earlier" rows; for the others it stays null
        // here and is made after the runner.
        Asker* asker = row.first ? world.create("asker")->add<Asker>() : nullptr;
        auto* r = world.create("dev")->add<ipython>();
        if (!asker) asker = world.create("asker")->add<Asker>();
        asker->runner = r;
        asker->inFixed = row.inFixed;
        r->prog = "print('x')\n";
        for (int run = 0; run < 2; ++run) {
            // Idle frames let the previous run finish completely, so the second round asks a
            // runner whose program has already ended.
            for (int i = 0; i < 3; ++i) world.frame(0.02);
            console.clear();
            asker->armed = true;
            // f is 0 if the text appears in the frame that asked and 1 if it appears in the next
            // one. If nothing is printed it ends at 5, which matches no row.
            int f = 0;
            for (; f < 5; ++f) {
                world.frame(0.02);
                if (!console.empty()) break;
            }
            EXPECT_EQ(f, row.frames) << row.what << ", run " << run;
            EXPECT_EQ(console, "x\n") << row.what;
        }
    }
    iseditor::onCout = nullptr;
}

TEST(PythonRunner, RunsFrameByFrameAndReportsErrors) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    std::string console, box;
    iseditor::onCout = [&](const std::string& s) { console += s; };
    // Keeps the text and closes the box at once, as there is no user to do it.
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        box = t;
        iseditor::closeMessageBox();
    };
    // The message box state is global, so it is cleared here rather than taken as an earlier test
    // left it.
    iseditor::inmsg = 0;
    // The third statement fails, so 1 and 2 are printed and 4 is not. The box counts lines from 1
    // and says line3, while Task::errorLine counts from 0.
    r->prog = "print(1)\nprint(2)\nprint(zz)\nprint(4)\n";
    r->run();
    // Read after run() and before the first frame; the counter goes up when a run ends, not when
    // it is asked for.
    std::int32_t before = r->runpythoncount;
    for (int i = 0; i < 20; ++i) world.frame(0.02);
    EXPECT_EQ(console, "1\n2\n");
    EXPECT_EQ(box, "erreur: le nom 'zz' n'est pas défini{ERR, line3}");  // newlang is "fr"
    EXPECT_EQ(r->runpythoncount, before + 1);  // an error ends the run too
    // A program that does not compile also has to reach the message box, with its line, when the
    // runner is asked to run it.
    r->prog = "x = (1 +\n";
    box.clear();
    r->run();
    world.frame(0.02);
    EXPECT_NE(box.find("{ERR, line"), std::string::npos);
    iseditor::onCout = nullptr;
    iseditor::onMessageBox = nullptr;
}

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "python/adb.h"
#include "python/ctext.h"
#include "engine/core/reflect.h"

namespace {
// C text for a program. templ is the surrounding sketch, with the marker line showing where the
// generated text belongs. declared starts empty on each call, so the first assignment to a name
// writes its "pvar" line and later ones do not.
std::string ctext(const std::string& src, const std::string& templ = "// $INSERT$\n") {
    Parser p(eng::text::toUtf16(src));
    StmtP s = p.CompileCommandList();
    std::vector<std::string> declared;
    return pythontoc(s.get(), templ, declared);
}
// Cuts out the statements between the first "{\n" and the brace before "void loop()", so that a
// row can state just those. It suits programs without functions, as a function has an opening
// brace of its own.
std::string body(const std::string& src) {
    std::string c = ctext(src, "");
    auto b = c.find("{\n") + 2;
    return c.substr(b, c.find("}\n\nvoid loop()") - b);
}
}  // namespace

TEST(PythonCText, ExpressionsAndStatements) {
    // In the expected text a pvar is the value type: _d and _s make one from a number or a text,
    // d_ takes the number out of a call's result, and .d reads it from a variable. Pin names turn
    // into arguments, so uno_p13_set(1) becomes a digital write to 13. range with one argument
    // counts with i.d++, while the form with a step adds that step. Imports, pass and classes
    // leave no text.
    struct Case {
        const char* src;
        const char* c;
    } cases[] = {
        {"setpower(50)\n", "setpower(_d(50));\n"},
        {"f(g(2), x)\n", "f(g(_d(2)),_d(x.d));\n"},
        {"uno_p13_set(1)\n", "arduino_digitalwrite(_d(13),_d(1));\n"},
        {"uno_pa0_getval()\n", "arduino_analogread(_d(0));\n"},
        {"y = a + f(2)\n", "pvar y;\ny=_d((a.d+d_(f(_d(2)))));\n"},
        {"y = not f(1)\n", "pvar y;\ny=_d(!(d_(f(_d(1)))));\n"},
        {"y = 'on'\ny = 2\n", "pvar y;\ny=_s(\"on\");\ny=_d(2);\n"},
        {"y = 'say \"hi\"\\\\'\n", "pvar y;\ny=_s(\"say \\\"hi\\\"\\\\\");\n"},
        {"y = a ** 2\n", "pvar y;\ny=_d(pow(a.d,2));\n"},
        {"for i in range(10):\n    pass\n", "pvar i;\nfor(i=_d(0);i.d<d_(_d(10));i.d++)\n{\n}\n"},
        {"for i in range(2, 8, 2):\n    pass\n", "pvar i;\nfor(i.d=d_(_d(2));i.d<d_(_d(8));i.d+=d_(_d(2)))\n{\n}\n"},
        {"import time\npass\nclass C:\n    pass\n", ""},
        {"if a <> b:\n    x = -a\nelse:\n    break\n", "if((a.d!=b.d))\n{\npvar x;\nx=_d(-(a.d));\n\n}\nelse\n{\nbreak;\n}\n"},
    };
    for (auto& c : cases) EXPECT_EQ(body(c.src), c.c) << c.src;
    // Functions go before the marker, in export order; a return of a call keeps its return.
    std::string f = ctext("def f(a, b=1):\n    return g(a)\ndef h():\n    return\n", "x\n// $INSERT$\n");
    // The default value of b does not appear in the C signature.
    EXPECT_NE(f.find("pvar f(pvar a,pvar b)\n{\nreturn g(_d(a.d));\n}"), std::string::npos);
    EXPECT_LT(f.find("pvar f("), f.find("pvar h("));
    // A bare return still has to give a pvar, so it returns zero.
    EXPECT_NE(f.find("return _d(0);"), std::string::npos);
    EXPECT_NO_THROW(ctext("def f():\n    pass\n", "// $INSERT$"));  // marker at 0
}

TEST(PythonCText, CompilesWithAStubPrelude) {
    // Serves as the template. The marker is its last line, so the generated text comes after the
    // definitions it uses. pvar is a struct that does not turn into a double by itself, so a place
    // where _d, d_ or .d is left out fails to compile.
    const char* prelude =
        "#include <cmath>\nstruct pvar{double d;};\ninline pvar _d(double v){return {v};}\n"
        "inline pvar _s(const char*){return {0};}\ninline double d_(pvar p){return p.d;}\n"
        "inline pvar arduino_digitalwrite(pvar,pvar){return {0};}\ninline pvar arduino_analogread(pvar){return {1};}\n"
        "pvar g(pvar a){return a;}\n// $INSERT$\n";
    std::string c = ctext(
        "def twice(v):\n    return v * 2\nx = 0\nfor i in range(1, 5):\n    x = x + twice(i)\n"
        "if x > 3 and not x == 7:\n    uno_p13_set(1)\nt = 'a\"b'\nwhile x > 0:\n    x = x - 1\n"
        "y = uno_pa0_getval()\n",
        prelude);
    std::string dir = ::testing::TempDir();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the compiler reads it.
    std::ofstream(dir + "/sketch.cpp") << c;
    // Checks syntax and types only, without linking, so the sketch needs no main. A g++ must be on
    // the path.
    std::string cmd = "g++ -std=c++17 -fsyntax-only " + dir + "/sketch.cpp 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << c;
}

TEST(PythonDefinitions, ImportsAndModules) {
    // Clears the flag so that the import statement itself has to allow time_sleep.
    Machine::resetImportFlags();
    EXPECT_EQ(run("import time\nprint(time_sleep(2))\n"), "$#$wait2\n");
    EXPECT_EQ(run("from time import sleep\nprint(sleep(1))\n"), "$#$wait1\n");
    EXPECT_EQ(run("import nosuchmodule\n"), "ERR:No module named nosuchmodule");
    std::string dir = ::testing::TempDir();
    std::filesystem::create_directories(dir + "/pkg");
    std::ofstream(dir + "/pkg/tools.py") << "def one():\n    return 1\n";
    std::ofstream(dir + "/helpers.py") << "'''helpers'''\nscale = 3\nprint('loaded')\ndef triple(x):\n    return x * scale\n";
    // From here on the programs find modules in the temporary folder, until the name is cleared
    // below.
    modules = dir;
    // helpers is imported twice but prints "loaded" once. triple reads scale from its own module:
    // triple(2) is 2 * 3 = 6, and the call works although the program never binds scale itself.
    EXPECT_EQ(run("import helpers\nprint(helpers.triple(2), helpers.scale)\nfrom helpers import triple\nprint(triple(1))\n"),
              "loaded\n6\n 3\n3\n");  // the module's statements run once
    EXPECT_EQ(run("import pkg.tools\nprint(pkg.tools.one())\n"), "1\n");
    modules.clear();
    // A device module binds nothing itself: its names are bound by the device.
    struct Dev : Rec {
        std::vector<std::string> deviceImports() override { return {"mbot"}; }
    } h;
    Machine m(&h);
    Parser p(eng::text::toUtf16("from mbot import *\n"));
    StmtP s = p.CompileCommandList();
    Task t(m, compileProgram(s.get()), m.global());
    EXPECT_EQ(t.run(), Task::Status::Error);
    EXPECT_NE(t.error->message.find("write import mbot"), std::string::npos);
}

TEST(PythonDefinitions, ClassesAndDocStrings) {
    // The doc string and the methods can be reached through the class, but a name assigned in its
    // body cannot, so C.v fails. The first print stays in the result because the error mark is
    // added after the text.
    EXPECT_EQ(run("class C:\n    '''doc'''\n    v = 3\n    def m(self):\n        return 1\nprint(C.__doc__, C().m())\nprint(C.v)\n"),
              "doc\n 1\nERR:'DefinedClass' object has no attribute 'v'");
    // Extra arguments are gathered in a list, not a tuple, so no arguments print as [].
    EXPECT_EQ(run("def f(*rest):\n    return rest\nprint(f(), f(1, 2))\n"), "[]\n [1, 2]\n");
    EXPECT_EQ(run("l = []\nl.append(1)\nl.Add(2)\nd = {'a': 1}\nprint(l, d.keys(), 'Ab'.upper(), l.count)\n"),
              "[1, 2]\n ['a']\n AB\n 2\n");
}

TEST(PythonDefinitions, TryFinallyRunsBesideTheNextStatement) {
    // The finally block's first statement runs in the frame in which the statement after the try starts.
    EXPECT_EQ(frames("try:\n    print('t')\nfinally:\n    print('f')\nprint('n')\n"), "t\n|f\nn\n||");
}

namespace {
// Host type with two kinds of members: some are exposed and others, secret and hidden, are
// registered without being exposed. The pair shows that registering alone does not open a member
// to programs.
struct Lamp {
    static inline bool on = false;
    static inline std::string secret = "pw";
    static inline float level = 0;
    int watts = 40;
    int hidden = 7;
    int twice(int x) { return x * 2; }
};
void registerLamp() {
    // The registration lasts for the whole process and several tests ask for it, in whatever order
    // or selection they run, so only the first call defines the type.
    static bool done = false;
    if (done) return;
    done = true;
    // exposed() applies to the member named just before it in the chain, so a new member stays
    // closed to programs unless it has its own.
    eng::reflect::define<Lamp>("scene.Lamp")
        .staticField("on", &Lamp::on).exposed()
        .staticField("level", &Lamp::level).exposed()
        .staticField("secret", &Lamp::secret)
        .field("watts", &Lamp::watts).exposed()
        .field("hidden", &Lamp::hidden)
        .method("twice", &Lamp::twice).exposed();
}
}  // namespace

TEST(PythonAdb, DeclarationsAndFields) {
    // The lists are static and may hold entries from programs run earlier; the checks below read
    // entry 0 and need it to come from this program.
    AdbFunction::clearLists();
    // 2.5 is stored and read back as a number, so doubling it prints 5, and a variable that was
    // never written reads as 0.
    EXPECT_EQ(run("c = adb_addcat('Motors')\nb = adb_addvalueblk(c, 'ff0000')\nadb_addstring(b, 'speed')\n"
                  "adb_addvalue(b, 'v')\nadb_addoption(b, 'a;b', 'a')\nadb_addbvalue(b)\nadb_writevar('k', 2.5)\n"
                  "print(adb_readvar('k') * 2, adb_readvar('none'), adb_isvarexist('k'))\n"),
              "5\n 0\n True\n");
    ASSERT_EQ(AdbFunction::catlist.size(), 1u);
    // The colour a category gets when the program names none; the block's colour below is read
    // from the text 'ff0000' as a hexadecimal number.
    EXPECT_EQ(AdbFunction::catcol[0], 0xffffu);
    EXPECT_EQ(AdbFunction::blktype[0], 1);
    EXPECT_EQ(AdbFunction::blkbkcol[0], 0xff0000u);
    std::vector<std::string> items(AdbFunction::itemlist.begin(), AdbFunction::itemlist.end());
    // The items keep the order of the calls, each kind with its own form: a plain string as it is,
    // a value as {V:name}, an option with its choices in brackets before the default, and a
    // boolean as {B}.
    EXPECT_EQ(items, (std::vector<std::string>{"speed", "{V:v}", "{V[a;b]:a}", "{B}"}));
    EXPECT_EQ(run("adb_addcat()\n"), "ERR:adb.addcat expected 1 or 2 arguments");
    // 270 degrees is brought into range by taking off a full turn: 270 - 360 = -90.
    EXPECT_DOUBLE_EQ(AdbFunction::normalizedangle(270), -90);

    registerLamp();
    EXPECT_EQ(run("adb_custwritevar('scene.Lamp', 'on', True)\nprint(adb_custreadvar('scene.Lamp', 'on'))\n"), "True\n");
    // Texts are converted to the field's type, without regard to case for a boolean. This also
    // leaves Lamp::on true, which the later print of scene.Lamp.on expects.
    EXPECT_EQ(run("adb_custwritevar('scene.Lamp', 'on', 'TRUE')\nprint(adb_custreadvar('scene.Lamp', 'on'))\n"), "True\n");
    // Nothing outside the allow-list is reachable.
    EXPECT_EQ(run("print(adb_custreadvar('login', 'connectionpassword'))\n"), "ERR:Unknown type 'login'");
    // The type is registered, yet the answer is the same as for one that does not exist, so the
    // message does not tell a program that the member is there.
    EXPECT_EQ(run("print(adb_custreadvar('scene.Lamp', 'secret'))\n"), "ERR:Unknown type 'scene.Lamp'");
    // The text is converted to the float field on writing and comes back as a number.
    EXPECT_EQ(run("adb_custwritevar('scene.Lamp', 'level', '2.5')\nprint(adb_custreadvar('scene.Lamp', 'level'))\n"), "2.5\n");
    // Host types by namespace: only what is exposed exists for a program.
    EXPECT_EQ(run("import scene\nprint(scene.Lamp.on, scene.Lamp.ON)\n"), "True\n True\n");
    EXPECT_EQ(run("import scene\nprint(scene.Lamp.secret)\n"), "ERR:'Lamp' object has no attribute 'secret'");
    EXPECT_EQ(run("from eng import Vector3\nv = Vector3(1, 2, 3)\nv.y = 5\nprint(v.x + v.y + v.z, v)\n"), "9\n Vector3(1, 5, 3)\n");
    EXPECT_EQ(run("print(__machine__.environment)\n"), "ERR:'Machine' object has no attribute 'environment'");
}

TEST(PythonHost, DirListsExposedMembers) {
    registerLamp();
    // A type lists its exposed static members, a value its fields; nothing outside the allow-list appears.
    EXPECT_EQ(run("import scene\nprint(dir(scene.Lamp))\n"), "['level', 'on']\n");
    EXPECT_EQ(run("from eng import Vector3\nprint(dir(Vector3(1, 2, 3)))\n"), "['x', 'y', 'z']\n");
    // A class defined by a program lists its methods and its doc string entry; a plain number has
    // nothing to list and gives an empty list.
    EXPECT_EQ(run("class C:\n    def m(self):\n        return 1\nprint(dir(C), dir(5))\n"), "['__doc__', 'm']\n []\n");
    // Lists, dictionaries and texts list their collection and text members, each of which answers.
    EXPECT_EQ(run("print(len(dir([])), len(dir({})), len(dir('')))\nd = dir('')\nprint(d[2], d[8])\n"),
              "13\n 11\n 16\nfind\n split\n");
    // The calls change the list itself: sorted [1, 2, 3], reversed [3, 2, 1], and without its
    // first item [2, 1], so 1 is found at index 1. length is read as a member, without a call.
    EXPECT_EQ(run("l = [3, 1, 2]\nl.sort()\nl.reverse()\nl.removeat(0)\nprint(l, l.indexof(1), l.contains(2))\n"
                  "d = {'a': 1}\nprint(d.containskey('a'), d.has_key('b'), d.get('a'), d.values())\n"
                  "print('Ab'.lower(), ' x '.trim(), 'abc'.substring(1), 'abc'.endswith('c'), 'abc'.length)\n"),
              "[2, 1]\n 1\n True\nTrue\n False\n 1\n [1]\nab\n x\n bc\n True\n 3\n");
}

namespace {
// Gives programs a static member through which they reach an object of the scene.
struct Rig {
    static inline eng::Ref<eng::Object> target;
};
}  // namespace

// Printing a Lamp shows only its exposed field, 60, and leaves hidden out. A field that is not
// exposed gives the same error for reading and for writing.
TEST(PythonHost, ClassValuesReachTheirExposedMembers) {
    registerLamp();
    // A class-kind value made by a program: exposed fields and methods work, others do not exist.
    EXPECT_EQ(run("from scene import Lamp\nl = Lamp()\nl.watts = 60\nprint(l.watts, l.twice(4), l, dir(l))\n"),
              "60\n 8\n Lamp(60)\n ['twice', 'watts']\n");
    EXPECT_EQ(run("from scene import Lamp\nprint(Lamp().hidden)\n"), "ERR:'Lamp' object has no attribute 'hidden'");
    EXPECT_EQ(run("from scene import Lamp\nl = Lamp()\nl.hidden = 1\n"), "ERR:'Lamp' object has no attribute 'hidden'");
    // A scene object reached through a reference: its exposed members, by handle.
    static bool done = false;
    if (!done) {
        done = true;
        eng::reflect::define<Rig>("rig.Rig").staticField("target", &Rig::target).exposed();
    }
    eng::World world;
    world.makeCurrent();
    // The object belongs to the world above. The reference is static and outlasts the test, so it
    // is set to null again before that world goes.
    Rig::target = world.create("arm");
    EXPECT_EQ(run("import rig\nt = rig.Rig.target\nt.name = t.name + '2'\nprint(t.name, dir(t))\n"),
              "arm2\n ['activeSelf', 'layer', 'name', 'tag']\n");
    // Read on the host side, to see that the program changed the object itself and not a copy.
    EXPECT_EQ(Rig::target->name(), "arm2");
    Rig::target = nullptr;
    EXPECT_EQ(run("import rig\nprint(rig.Rig.target)\n"), "None\n");
}

// The first walk ends at a break outside any loop and prints nothing. If that break's flag were
// still set when the second walk starts, it would stop too, so the single "second" in the output
// shows both results.
TEST(PythonStepMode, FlagsStartClearInEachWalk) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    std::string console;
    iseditor::onCout = [&](const std::string& s) { console += s; };
    r->prog = "if adb_readvar('mode') == 1:\n    break\nprint('second')\n";
    // The variables are stored as texts; the program's == 1 still holds because a text and a
    // number compare equal when they match, as with '2' == 2.
    AdbFunction::gvarp["mode"] = "1";
    ASSERT_EQ(r->pythonprepare("t"), 0);
    r->pythonstep();
    AdbFunction::gvarp["mode"] = "2";
    // Uses the form that keeps the interpreter, since only there could a flag be carried over from
    // the walk before.
    ASSERT_EQ(r->pythonprepare2("t"), 0);
    r->pythonstep();
    EXPECT_EQ(console, "second\n");
    iseditor::onCout = nullptr;
}

TEST(PythonParser, BilingualReports) {
    std::vector<std::string> got;
    // The report hook is static. The old one is put back at the end because the new one writes to
    // a local list.
    auto saved = Parser::report;
    Parser::report = [&](const std::string& t) { got.push_back(t); };
    for (const char* lang : {"fr", "en", "jp"}) {
        language::newlang = lang;
        for (const char* src : {"x = 1\n  y = 2\n", "f() = 3\n"}) {
            try {
                // The exception is dropped on purpose: the text sent to the hook is what is
                // checked. Two sources in "fr" and "en" give four texts, in the order of the
                // loops, and "jp" gives none.
                Parser(eng::text::toUtf16(src)).CompileCommandList();
            } catch (const PyError&) {
            }
        }
    }
    language::newlang = "fr";
    Parser::report = saved;
    EXPECT_EQ(got, (std::vector<std::string>{"erreur: indentation non attendu", "erreur: affectation non valide",
                                             "error: unexpected indent", "error: invalid assignment"}));
}

TEST(PythonRunner, RequestsFlagsAndCompileContext) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    std::vector<std::string> boxes;
    std::string console;
    iseditor::inmsg = 0;
    iseditor::onCout = [&](const std::string& s) { console += s; };
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        boxes.push_back(t);
        iseditor::closeMessageBox();
    };
    r->prog = "print('x')\n";
    r->run();
    r->run();  // twice before the physics step: one start
    std::int32_t before = r->runpythoncount;
    for (int i = 0; i < 5; ++i) world.frame(0.02);
    EXPECT_EQ(console, "x\n");
    EXPECT_EQ(r->runpythoncount, before + 1);
    EXPECT_TRUE(r->isrunning());  // until the next stop
    r->stop();
    EXPECT_FALSE(r->isrunning());

    // Context of a compile error: 10 characters either side of the failing token.
    r->prog = "abcdefghijklmnop = 1 +\n";
    r->run();
    world.frame(0.02);
    // Also shows that the first program opened no box; it has to hold before entry 0 is read.
    ASSERT_EQ(boxes.size(), 1u);
    // The length is in bytes, not letters: the é takes two, which makes 36 with the leading space
    // and the line feed.
    EXPECT_EQ(boxes[0].substr(0, 36), " erreur: argument droit non défini\n");  // newlang is "fr"
    EXPECT_NE(boxes[0].find("{ERR, line"), std::string::npos);
    // The failed compile must use up its request, or the runner would try the same program again.
    EXPECT_EQ(r->pleaserunpython, 0);

    // time.sleep waits on game time; input() takes a typed line.
    console.clear();
    std::string field;
    iseditor::sconsole = &field;
    r->prog = "import time\nt = time.clock()\ntime.sleep(0.5)\nx = input()\nprint(x + 1)\n";
    r->run();
    int framesToInput = 0;
    // The limit of 100 frames ends the loop if the program never asks for input.
    while (!r->waitingForInput() && framesToInput < 100) {
        world.frame(0.02);
        ++framesToInput;
    }
    EXPECT_GE(framesToInput, 25);  // 0.5 s at 0.02 s a frame
    // The line is converted like any typed input, so x is the number 41 and x + 1 prints 42, not
    // 411.
    r->submitInput("41");
    for (int i = 0; i < 5; ++i) world.frame(0.02);
    EXPECT_EQ(console, "_\n42\n");
    EXPECT_EQ(field, "41\n42\n");  // the echo replaced the "_" line
    iseditor::sconsole = nullptr;
    iseditor::onCout = nullptr;
    iseditor::onMessageBox = nullptr;
}
