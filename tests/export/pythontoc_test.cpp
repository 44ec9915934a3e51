// Python programs as Arduino sketches: top-level names at file scope so functions read them, prototypes
// so functions call each other in any order, locals that start from the top-level value, and the
// statements a sketch cannot keep refused with their line. The corpus compiles for the atmega328.
#include <gtest/gtest.h>

#include "exporttestutil.h"

using namespace exporttest;
using tg = interpretor::target;

namespace {

const std::string data = std::string(VANTOR_SOURCE_DIR) + "/data/export";

// Functions reading globals, calling one defined later, a local shadowing a global, loops, device calls.
const char* uno = R"(# blink faster and faster
import uno
wait = 0.5
count = 0
def step(pin):
    uno.p13_set(pin)
    time.sleep(wait)
    return later(count)
def later(n):
    count = n + 1
    return count * 2
uno.p13_setmode(1)
for i in range(3):
    x = step(1)
    step(0)
    wait = wait / 2
while count < 10:
    count = count + 1
    if uno.p2_get() == 1:
        break
    elif random.randint(1, 6) > 3:
        print("six", str(count), int(wait * 10) + len(str(count)))
    else:
        continue
)";

const char* mbot = R"(import mbot
speed = 50
def drive(s):
    if mbot.usdist() < 10:
        mbot.mot(-s, -s)
        mbot.leftled(100, 0, 0)
    else:
        mbot.mot(s, s)
while True:
    drive(speed)
    if mbot.leftlinesensor() and not mbot.rightlinesensor():
        speed = speed - 1
    time.sleep(0.1)
)";

std::string translate(tg t, const std::string& py, std::string& why) {
    EXPECT_TRUE(interpretor::loadtemplates(t, "Uno", true, data, why)) << why;
    return interpretor::pythontoc(py, nullptr, why);
}

TEST(PythonToC, TopLevelNamesAreDeclaredBeforeTheFunctionsThatReadThem) {
    std::string why;
    std::string c = translate(tg::arduino, uno, why);
    ASSERT_FALSE(c.empty()) << why;
    auto at = [&](const std::string& s) { return c.find(s); };
    ASSERT_NE(at("pvar wait;\n"), std::string::npos) << c;
    EXPECT_LT(at("pvar wait;\n"), at("pvar step(pvar pin)\n{"));
    EXPECT_LT(at("pvar later(pvar n);\n"), at("pvar step(pvar pin)\n{"));  // prototype before first body
    EXPECT_NE(at("pvar count=::count;\n"), std::string::npos);            // the local starts from the global
    EXPECT_LT(at("void setup()"), at("wait=_d("));
    EXPECT_EQ(c.find("pvar wait;", at("void setup()")), std::string::npos);  // declared once only
    EXPECT_TRUE(interpretor::declaredvars.empty());
}

TEST(PythonToC, StatementsASketchCannotKeepAreRefusedWithTheirLine) {
    struct row {
        const char* py;
        const char* why;
    };
    const row rows[] = {
        {"x = 1\ntry:\n    x = 2\nfinally:\n    pass\n", "line 2"},
        {"class A:\n    pass\n", "line 1"},
        {"x = 1\nx.y = 2\n", "line 2"},
        {"a = [1, 2]\n", "line 1"},
        {"s = input(\"?\")\n", "input"},
        {"for c in \"abc\":\n    pass\n", "range"},
        {"if x ==:\n    pass\n", "line 1"},
        {"", "empty"},
        {"def f():\n    def g():\n        pass\n", "line 2"},
    };
    for (auto& r : rows) {
        std::string why;
        EXPECT_TRUE(translate(tg::arduino, r.py, why).empty()) << r.py;
        EXPECT_NE(why.find(r.why), std::string::npos) << r.py << " gave " << why;
    }
}

// Python's conversions become the prelude's: built on the host against a small stand-in of the board's
// header, the sketch prints what CPython prints for the same program (a whole float prints without ".0":
// a sketch value does not know it was a float).
TEST(PythonToC, ConversionsBehaveAsInPython) {
    if (!have("g++")) GTEST_SKIP() << "g++ is not installed";
    const char* py = "print(int(\"12\") + 1)\nprint(int(-2.7))\nprint(str(2.5))\n"
                     "print(str(-0.125))\nprint(str(7))\nprint(len(\"hello\"))\nprint(float(\"1.5\") * 2)\n"
                     "print(abs(-3))\nprint(len(str(100)))\nx = int(\"12\") + 1\nprint(x)\n";
    std::string why;
    std::string c = translate(tg::arduino, py, why);
    ASSERT_FALSE(c.empty()) << why;
    const std::string board = R"(#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#define OUTPUT 1
#define INPUT 0
#define INPUT_PULLUP 2
#define HIGH 1
#define LOW 0
#define A0 14
inline void delay(unsigned long) {}
inline unsigned long millis() { return 0; }
inline long random(long a, long) { return a; }
inline void pinMode(int, int) {}
inline void digitalWrite(int, int) {}
inline int digitalRead(int) { return 0; }
inline int analogRead(int) { return 0; }
struct serial {
    void begin(long) {}
    void print(const char* s) { std::fputs(s, stdout); }
    void print(char ch) { std::putchar(ch); }
    void print(double d) { std::printf("%g", d); }
    void println() { std::putchar('\n'); }
} Serial;
)";
    std::string d = tmpdir(), out;
    std::string sketch = c;
    sketch.replace(sketch.find("#include <Arduino.h>"), 20, board);
    write(d + "/conv.cpp", sketch + "int main() { setup(); }\n");
    ASSERT_EQ(run("g++ -std=c++17 -o '" + d + "/conv' '" + d + "/conv.cpp'", out), 0) << out << c;
    ASSERT_EQ(run("'" + d + "/conv'", out), 0);
    EXPECT_EQ(out, "13\n-2\n2.5\n-0.125\n7\n5\n3\n3\n3\n13\n") << c;
    // Lists and attributes still have no form in a sketch: refused with their line.
    for (const char* bad : {"x = 1\ny = [x]\n", "x = 1\ny = x.real\n"}) {
        EXPECT_TRUE(translate(tg::arduino, bad, why).empty()) << bad;
        EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    }
}

TEST(PythonToC, TheCorpusCompilesForTheUnoAndTheMbot) {
    if (!have("avr-g++")) GTEST_SKIP() << "avr-g++ is not installed";
    std::string d = tmpdir(), out, why;
    for (auto [t, py] : {std::pair{tg::arduino, uno}, std::pair{tg::mbot, mbot}}) {
        std::string c = translate(t, py, why);
        ASSERT_FALSE(c.empty()) << why;
        write(d + "/sketch.cpp", c);
        std::string cmd = avrcompile(d + "/sketch.cpp", d + "/sketch.o");
        EXPECT_EQ(run(cmd, out), 0) << out << c;
    }
}

}  // namespace
