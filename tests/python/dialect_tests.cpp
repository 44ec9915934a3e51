// Dialect rules seen through the device runner, the way a user's program meets them: run frame after frame
// and in step mode, with the texts the error box shows in French and English.
#include <gtest/gtest.h>

#include <cstring>

#include "blocks/iseditor.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "python/parser.h"
#include "python/vm.h"
#include "tests/python/compile_error.h"

using namespace Quenlet;

namespace {

struct Shown {
    std::string console;  // printed lines
    std::string error;    // the error as shown (box, or the runner's last error in step mode)
    int highlight = -1;   // editor line highlighted, counted from 0
};

// Runs prog on a bare device: frame after frame, or driven at once in step mode.
Shown runOn(const std::string& prog, bool step, const std::string& lang = "en", bool editor = false) {
    eng::World world;
    world.makeCurrent();
    auto* r = world.create("dev")->add<ipython>();
    Shown s;
    std::string field;
    std::string savedLang = language::newlang;
    language::newlang = lang;
    iseditor::inmsg = 0;
    iseditor::onCout = [&](const std::string& t) { s.console += t; };
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        if (s.error.empty()) s.error = t;
        iseditor::closeMessageBox();
    };
    iseditor::onHighlight = [&](std::int32_t l) { s.highlight = l; };
    if (editor) {
        vantormain::inpythonedit = true;
        iseditor::sconsole = &field;
    }
    r->prog = prog;
    if (step) {
        if (r->pythonprepare("test") == 0) r->pythonstep();
        if (s.error.empty() && !r->lasterror.empty())
            s.error = r->lasterror + "{ERR, line" + std::to_string(r->currentexecutedline() + 1) + "}";
    } else {
        r->run();
        std::int32_t before = r->runpythoncount;
        for (int f = 0; f < 500 && r->runpythoncount == before; ++f) world.frame(0.02);
    }
    if (editor) {
        s.error = field;
        vantormain::inpythonedit = false;
        iseditor::sconsole = nullptr;
    }
    iseditor::onCout = nullptr;
    iseditor::onMessageBox = nullptr;
    iseditor::onHighlight = nullptr;
    language::newlang = savedLang;
    return s;
}

struct Case {
    const char* prog;
    const char* console;
    const char* error;
    const char* lang = "en";
};

void expectBothModes(const Case& c) {
    for (bool step : {false, true}) {
        Shown s = runOn(c.prog, step, c.lang);
        EXPECT_EQ(s.console, c.console) << (step ? "step: " : "frames: ") << c.prog;
        EXPECT_EQ(s.error, c.error) << (step ? "step: " : "frames: ") << c.prog;
    }
}

}  // namespace

TEST(PythonDialect, MethodsSeeTheNamesOfTheirClassBody) {
    const Case cases[] = {
        {"class K:\n    v = 7\n    def get(self):\n        return v\nprint(K().get())\n", "7\n", ""},
        // A sibling function of the class, called by its bare name.
        {"class K:\n    def two(self):\n        return 2\n    def four(self):\n        return two(self) * 2\n"
         "print(K().four())\n",
         "4\n", ""},
        // The class body's names stay out of the class and of the defining scope.
        {"class K:\n    v = 7\nprint(v)\n", "", "error: name 'v' is not defined{ERR, line3}"},
        {"x = 1\nclass K:\n    x = 2\n    def get(self):\n        return x\nprint(K().get(), x)\n", "2\n 1\n", ""},
    };
    for (auto& c : cases) expectBothModes(c);
}

TEST(PythonDialect, KeywordsWithoutAParameterAreBoundInTheCall) {
    const Case cases[] = {
        {"def k(a, b=5):\n    return a + b\nprint(k(1, c=9))\n", "6\n", ""},
        {"def k(a, b=5):\n    return a + b + c\nprint(k(1, c=9))\n", "15\n", ""},
        {"def k(a, b=5):\n    return a + b\nprint(k(1, a=3))\n", "",
         " k() got multiple values for keyword argument 'a'{ERR, line3}"},
        {"def k(*rest):\n    return rest\nprint(k(1, rest=4))\n", "",
         " k() got multiple values for keyword argument 'rest'{ERR, line3}"},
    };
    for (auto& c : cases) expectBothModes(c);
}

TEST(PythonDialect, AFailureInsideAFunctionShowsTheCallingLine) {
    const char* prog = "def f(n):\n    m = n * 2\n    return m + zz\nx = 1\nprint(f(x))\nprint('never')\n";
    const Case cases[] = {
        {prog, "", "error: name 'zz' is not defined{ERR, line5}"},
        {"class C:\n    def m(self):\n        return self.nope\nc = C()\nc.m()\n", "",
         "error: 'C' object has no attribute 'nope'{ERR, line5}"},
        {"x = 1\nprint(zz)\n", "", "error: name 'zz' is not defined{ERR, line2}"},
    };
    for (auto& c : cases) expectBothModes(c);
    // With the editor open, its console shows both reports and the highlight is on the reported line.
    Shown s = runOn(prog, false, "en", true);
    EXPECT_EQ(s.error, "error: name 'zz' is not defined\n name 'zz' is not defined{ERR, line5}");
    EXPECT_EQ(s.highlight, 4);
}

TEST(PythonDialect, RunTimeErrorsShowTheInterfaceLanguage) {
    const char* unbound = "a = 1\nb = 2\ntotal = a + b\nx = 0\nprint(totl)\n";
    const Case cases[] = {
        {unbound, "", "erreur: le nom 'totl' n'est pas défini{ERR, line5}", "fr"},
        {unbound, "", "error: name 'totl' is not defined{ERR, line5}", "en"},
        {unbound, "", " name 'totl' is not defined{ERR, line5}", "de"},  // only the runner's report
        {"for v in 5:\n    pass\n", "", "error: 'int' object is not iterable{ERR, line1}", "en"},
        {"for v in 5:\n    pass\n", "", "erreur: 'int' l'objet n'est pas itérable{ERR, line1}", "fr"},
        {"n = None\nn.foo()\n", "", "erreur: 'foo' non défini{ERR, line2}", "fr"},
        {"n = None\nn.foo()\n", "", "error: 'foo' is not defined{ERR, line2}", "en"},
        {"class C:\n    v = 3\nprint(C.w)\n", "",
         "erreur: l'objet 'DefinedClass' n'a pas d'attibut 'w'{ERR, line3}", "fr"},
    };
    for (auto& c : cases) expectBothModes(c);
}

TEST(PythonDialect, AStarredParameterAfterADefaultIsASyntaxError) {
    struct {
        const char* src;
        bool ok;
    } cases[] = {{"def f(a, *c):\n    pass\n", true},
                 {"def f(*c, a=1):\n    pass\n", true},
                 {"def f(a=1, b):\n    pass\n", false},
                 {"def f(a, b=2, *c):\n    pass\n", false}};
    for (auto& c : cases)
        EXPECT_EQ(compileError(c.src), c.ok ? "" : "non-default argument follows default argument") << c.src;
    // The box shows the interface language's text in both run modes.
    for (bool step : {false, true}) {
        Shown fr = runOn("def f(a, b=2, *c):\n    pass\n", step, "fr");
        EXPECT_EQ(fr.error.rfind(" erreur: un argument non par défaut se trouve après un argument par défaut\n", 0), 0u)
            << fr.error;
        Shown en = runOn("def f(a, b=2, *c):\n    pass\n", step, "en");
        EXPECT_EQ(en.error.rfind(" error: non-default argument follows default argument\n", 0), 0u) << en.error;
    }
}

TEST(PythonDialect, MissingAttributesNameTheKindOfTheValue) {
    const Case cases[] = {
        {"class C:\n    v = 3\nprint(C.w)\n", "", "error: 'DefinedClass' object has no attribute 'w'{ERR, line3}"},
        {"class C:\n    pass\nprint(C().w)\n", "", "error: 'C' object has no attribute 'w'{ERR, line3}"},
        {"import helpers_none\n", "", " No module named helpers_none{ERR, line1}"},
    };
    for (auto& c : cases) expectBothModes(c);
}

TEST(PythonCollections, RemovalsAndInsertsKeepTheRest) {
    const Case cases[] = {
        // After a removal the later keys still read their own values, in their order.
        {"d = {'a': 1, 'b': 2, 'c': 3}\nprint(d.pop('a'))\nprint(d['b'], d['c'], d.keys())\n", "1\n2\n 3\n ['b', 'c']\n",
         ""},
        {"d = {'a': 1, 'b': 2, 'c': 3, 'd': 4}\nd.pop('b')\nd['e'] = 5\nd.remove('d')\n"
         "print(d['a'], d['c'], d['e'], d.keys(), d.values())\n",
         "1\n 3\n 5\n ['a', 'c', 'e']\n [1, 3, 5]\n", ""},
        {"d = {1: 'x', 2: 'y'}\nd.pop(1)\nd.pop(2)\nd[3] = 'z'\nprint(d[3], len(d), d.get(1))\n", "z\n 1\n None\n", ""},
        // insert at the length appends; past the end and below 0 the host collection refuses.
        {"l = [1, 2]\nl.insert(len(l), 3)\nl.insert(0, 0)\nl.insert(2, 9)\nprint(l)\n", "[0, 1, 9, 2, 3]\n", ""},
        {"l = [1, 2]\nl.insert(3, 3)\n", "", " index was outside the bounds of the value{ERR, line2}"},
        {"l = [1, 2]\nl.insert(-1, 3)\n", "", " index was outside the bounds of the value{ERR, line2}"},
        {"l = []\nl.insert(0, 'a')\nprint(l)\n", "['a']\n", ""},
        // An integer literal beyond 32 bits does not compile.
        {"print('before')\nx = 3000000000\n", "", " value too large or too small for an int\n"},
    };
    for (auto& c : cases) {
        for (bool step : {false, true}) {
            Shown s = runOn(c.prog, step, "en");
            EXPECT_EQ(s.console, c.console) << c.prog;
            // Compile errors carry the context of the failing token after the line.
            EXPECT_EQ(s.error.substr(0, std::strlen(c.error)), c.error) << c.prog;
        }
    }
}
