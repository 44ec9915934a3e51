// Block programs as Python and Arduino C state machines: text shapes, and runs of the generated code
// (CPython with stub modules, host g++ with a stub Arduino header) against what the block VM would do.
#include <gtest/gtest.h>

#include "exporttestutil.h"

using namespace exporttest;
using tg = interpretor::target;

namespace {

// Exports with a new interpretor each time, so nothing held in the object, such as the list of
// skipped blocks, carries over between exports. The prelude texts are static and do carry over.
std::string python(prog& p, tg t, int mode = 0) {
    interpretor vm;
    vm.myiS = p.s;
    return vm.scratchtopython(mode, t);
}

// The default mode is 1 here but 0 for Python, so tests that need the other one pass it
// explicitly.
std::string csketch(prog& p, tg t, int mode = 1) {
    interpretor vm;
    vm.myiS = p.s;
    return vm.scratchtoc(mode, t);
}

// Stub modules: a clock that moves 10 ms per reading, a display that prints, and an end after 20 s.
const char* pystubs =
    "import sys, types\n"
    "_now=[0]\n"
    "def _ticks():\n"
    "    _now[0]+=10\n"
    "    if _now[0]>20000: raise SystemExit(0)\n"
    "    return _now[0]\n"
    "utime=types.SimpleNamespace(ticks_ms=_ticks)\n"
    "import random\n"
    "class _D:\n"
    "    def scroll(self,t):\n"
    "        print('t=%d scroll %s' % (_now[0], t))\n"
    "        if t=='end': raise SystemExit(0)\n"
    "    def show(self,t): print('t=%d show %s' % (_now[0], t))\n"
    "    def clear(self): print('t=%d clear' % _now[0])\n"
    "display=_D()\n"
    "def setspeed(m,v): print('t=%d setspeed %s %s' % (_now[0], m, v))\n";

// The timeout catches a program that loops without reading the stub clock, since the 20 s limit
// inside the stub is only checked there.
int runpython(const std::string& src, std::string& out) {
    std::string f = tmpdir() + "/prog.py";
    write(f, src);
    return run("timeout 20 python3 '" + f + "'", out);
}

TEST(BlocksToPython, NoStarterGivesPreludeAndVariables) {
    prog p;
    p.var("a");
    p.var("b");
    // Hangs below no starter, so it leaves no code: only the prelude and the variables, named by
    // their index, are written.
    p.add(blockid::wait, {"", "1"});
    interpretor::vnttopy = "#pre\n";
    EXPECT_EQ(python(p, tg::microbit), "#pre\n__0=0\n__1=0\n");
    // The preludes are static and would otherwise appear in the exports of the following tests.
    interpretor::vnttopy.clear();
    interpretor::vnttoc = "//pre\n";
    // Without a script the sketch still gets empty setup and loop functions, which an Arduino
    // build requires.
    EXPECT_EQ(csketch(p, tg::arduino), "//pre\nfloat __0=0;\nfloat __1=0;\nvoid setup()\n{\n}\nvoid loop()\n{\n}\n");
    interpretor::vnttoc.clear();
}

TEST(BlocksToPython, StateLinesForEveryStarterWaitAndRepeat) {
    prog p;
    int s = p.start();
    int w = p.add(blockid::wait, {"", "0.5"});
    int r = p.add(blockid::repeatn, {"", "3"});
    p.add(blockid::wait, {"", "1"});  // never reached
    p.chain({s, w, r});
    std::string py = python(p, tg::microbit);
    // The number in a state name is the index of its block in order of adding: starter 0, wait 1,
    // repeat 2, and the unreached wait 3, which gets a timer all the same.
    for (const char* l : {"_0=0\n", "_t1=0\n", "_c2=-1\n", "_t3=0\n", "while True:\n"})
        EXPECT_NE(py.find(l), std::string::npos) << l;
    EXPECT_NE(py.find("_t1=utime.ticks_ms()+(1000*0.5)"), std::string::npos);
    // The microbit clock counts milliseconds, hence the factor 1000 above; the ev3 code adds plain
    // seconds.
    EXPECT_NE(python(p, tg::ev3, 1).find("_t1=time.clock()+(0.5)"), std::string::npos);
}

TEST(BlocksToPython, ValuesAreParenthesisedNumbersAndQuotedTexts) {
    prog p;
    // The blocks below write the name as "score" and "SCORE", and both must reach this variable,
    // so names are matched without regard to case.
    int x = p.var("Score");
    int s = p.start();
    int set1 = p.add(blockid::setvariable, {"", "score", "", "0"});
    int mul = p.add(blockid::mul, {"", "", "4"});
    // A typed number may use a decimal comma; it comes out as 1.5.
    int add = p.add(blockid::add, {"1,5", "", "2"});
    int vr = p.add(blockid::variable0 + std::uint32_t(x), {});
    // Division goes through the helper _dv, so a zero divisor, as here, does not become a bare
    // division in the generated code.
    int div = p.add(blockid::div, {"", "", "0"});
    int set2 = p.add(blockid::setvariable, {"", "SCORE", "", "a \"b\"\\"});
    int set3 = p.add(blockid::setvariable, {"", "nobody", "", "7"});
    int rnd = p.add(blockid::random, {"", "1", "", "6"});
    p.chain({s, set1, set2, set3});
    // plug takes the outer block, the input index and the block put there. Together the calls
    // build (1.5 + Score / 0) * 4 as the value of the first assignment.
    p.plug(set1, 3, mul);
    p.plug(mul, 0, add);
    p.plug(add, 2, div);
    p.plug(div, 0, vr);
    p.plug(set3, 3, rnd);
    std::string py = python(p, tg::microbit);
    EXPECT_NE(py.find("__0=((1.5+_dv(__0,0))*4)\n"), std::string::npos) << py;
    EXPECT_NE(py.find("__0=\"a \\\"b\\\"\\\\\"\n"), std::string::npos) << py;
    EXPECT_NE(py.find("def _dv(a,b)"), std::string::npos);
    // The set-variable naming no variable is passed over: its clause only moves on.
    EXPECT_NE(py.find("\tif _0==7:\n\t\t_0=10000\n"), std::string::npos) << py;
    std::string c = csketch(p, tg::arduino);
    EXPECT_NE(c.find("__0=((1.5+_dv(__0,0))*4);"), std::string::npos) << c;
    EXPECT_NE(c.find("__0=0;"), std::string::npos) << "a text is 0 in C";
}

// start; x = 0; repeat 3 { x = x + 1; wait 0.1 }; repeat until x > 5 { x = x + 1 }; if (empty) ; scroll
TEST(BlocksToPython, RunsLikeTheVm) {
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    prog p;
    int x = p.var("x");
    int s = p.start();
    int set0 = p.add(blockid::setvariable, {"", "x", "", "0"});
    int rep = p.add(blockid::repeatn, {"", "3"});
    int inc = p.add(blockid::setvariable, {"", "x", "", ""});
    int plus = p.add(blockid::add, {"", "", "1"});
    int v1 = p.add(blockid::variable0 + std::uint32_t(x), {});
    int w = p.add(blockid::wait, {"", "0.1"});
    int until = p.add(blockid::repeatuntil, {"", ""});
    int gt = p.add(blockid::gt, {"", "", "5"});
    int v2 = p.add(blockid::variable0 + std::uint32_t(x), {});
    int inc2 = p.add(blockid::setvariable, {"", "x", "", ""});
    int plus2 = p.add(blockid::add, {"", "", "1"});
    int v3 = p.add(blockid::variable0 + std::uint32_t(x), {});
    // Has neither a condition nor a body; the script must pass over it and reach the scroll below.
    int emptyif = p.add(blockid::ifthen, {"", ""});
    int scroll = p.add(0x20000007, {"", "fin \"x\""});
    // No target knows this id, so the export leaves it out and lists it as skipped. 0x20000040 is
    // 536870976 in decimal, and the block is the sixteenth added, index 15.
    int unknown = p.add(0x20000040, {});
    int wait2 = p.add(blockid::wait, {"", "2"});
    int sc2 = p.add(0x20000007, {"", "end"});
    // Not reached in the run: the stub leaves the program when "end" is scrolled.
    int fe = p.add(blockid::forever, {});
    p.chain({s, set0, rep, until, emptyif, scroll, unknown, wait2, sc2, fe});
    p.inside(rep, inc);
    // Only the first block of a body is put inside the loop; the rest of the body is chained to
    // that block.
    p.chain({inc, w});
    p.plug(inc, 3, plus);
    p.plug(plus, 0, v1);
    p.inside(until, inc2);
    p.plug(until, 1, gt);
    p.plug(gt, 0, v2);
    p.plug(inc2, 3, plus2);
    p.plug(plus2, 0, v3);
    interpretor vm;
    vm.myiS = p.s;
    std::string py = vm.scratchtopython(0, tg::microbit);
    ASSERT_EQ(vm.exportskipped.size(), 1u);
    EXPECT_EQ(vm.exportskipped[0], "block 536870976 (15)");
    std::string out;
    ASSERT_EQ(runpython(std::string(pystubs) + py + "\n", out), 0) << out << py;
    // Three turns of 0.1 s, then the loop until x > 5, the empty if goes on, the text is escaped.
    EXPECT_NE(out.find("scroll fin \"x\"\n"), std::string::npos) << out;
    // The first time stamp belongs to the "fin" scroll, the first thing printed. The stamp of
    // "end" is found by searching backwards from its text.
    std::size_t a = out.find("t="), b = out.find("scroll end");
    ASSERT_NE(b, std::string::npos) << out;
    int t1 = std::stoi(out.substr(a + 2)), t2 = std::stoi(out.substr(out.rfind("t=", b) + 2));
    // Three waits of 0.1 s make at least 300 ms. The 2 s wait between the scrolls may take up to
    // 30 ms more, as each clock reading adds 10 ms.
    EXPECT_GE(t1, 300);
    EXPECT_GE(t2 - t1, 2000);
    EXPECT_LE(t2 - t1, 2030);
}

TEST(BlocksToPython, EmptyLoopsAndPythonCompiles) {
    prog p;
    int s = p.start();
    int fe = p.add(blockid::forever, {});
    p.chain({s, fe});
    int s2 = p.add(0x6000002, {}, zeravura::bt::starter);  // a key starter no target runs
    int w = p.add(blockid::wait, {"", "1"});
    p.chain({s2, w});
    std::string py = python(p, tg::ev3, 1);
    // An empty loop needs a statement in its body, or Python would refuse the program.
    EXPECT_NE(py.find("\tpass\n"), std::string::npos);
    EXPECT_EQ(py.find("if _4=="), std::string::npos) << "the key starter keeps its script waiting";
    std::string c = csketch(p, tg::mbot, 0);
    EXPECT_NE(c.find("rgbled_7.fillPixelsBak(0, 2, 1);"), std::string::npos);
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string f = tmpdir() + "/c.py", out;
    write(f, py);
    // Only compiles the file, since running it would need the modules of the device.
    EXPECT_EQ(run("python3 -m py_compile '" + f + "'", out), 0) << out;
}

// Host build of a sketch against a stub Arduino header: millis() moves 10 ms per loop turn.
const char* arduinostub =
    "#include <cstdio>\n#include <cstdlib>\n"
    "static long _ms=0; long millis(){return _ms;}\n"
    "template<class A,class B,class C> auto constrain(A a,B b,C c){return a<b?b:(a>c?c:a);}\n"
    "long random(long a,long b){return a;}\n"
    "void pinMode(int p,int m){printf(\"t=%ld pinMode %d %d\\n\",_ms,p,m);}\n"
    "void digitalWrite(int p,int v){printf(\"t=%ld digitalWrite %d %d\\n\",_ms,p,v);}\n"
    "int digitalRead(int p){return 0;}\n"
    "void analogWrite(int p,float v){printf(\"t=%ld analogWrite %d %g\\n\",_ms,p,v);}\n"
    "int analogRead(int p){return 100;}\nconst int A0=14,A1=15;\n";

TEST(BlocksToC, SketchCompilesAndRunsOnTheHost) {
    if (!have("g++")) GTEST_SKIP() << "g++ is not installed";
    prog p;
    int s = p.start();
    int pm = p.add(0x20000001, {"", "13", "", "OUTPUT"});
    // Holds the chosen entry of each input beside its text, with -1 where there is none. The
    // printed mode is 1, as set here.
    p.s._iSis[std::size_t(pm)].pccvalues = {-1, 13, -1, 1};
    int rep = p.add(blockid::repeatn, {"", "2"});
    int on = p.add(0x20000002, {"", "13", "", ""});
    p.s._iSis[std::size_t(on)].pccvalues = {-1, 13, -1, -1};
    int high = p.add(0x20000003, {}, zeravura::bt::bvalue);
    int w = p.add(blockid::wait, {"", "0,5"});
    int aw = p.add(0x20000006, {"", "9", "", "50"});
    // The choice is 3 while the text and the printed pin are 9, so for this block the number is
    // not the pin itself.
    p.s._iSis[std::size_t(aw)].pccvalues = {-1, 3, -1, -1};
    p.chain({s, pm, rep, aw});
    p.inside(rep, on);
    p.chain({on, w});
    p.plug(on, 3, high);
    // The prelude is the first thing in the sketch, so the stub functions are declared before the
    // generated code uses them.
    interpretor::vnttoc = "#include \"stub.h\"\n";
    std::string c = csketch(p, tg::arduino);
    interpretor::vnttoc.clear();
    std::string d = tmpdir(), out;
    write(d + "/stub.h", arduinostub);
    // Stands in for the Arduino runtime: setup once, then 300 loop turns of 10 ms. These 3 s leave
    // ample room for the two waits of 0.5 s.
    write(d + "/sketch.cpp", c + "int main(){setup();for(int i=0;i<300;i++){loop();_ms+=10;}}\n");
    ASSERT_EQ(run("g++ -std=c++17 -Wall -o '" + d + "/sketch' '" + d + "/sketch.cpp'", out), 0) << out << c;
    ASSERT_EQ(run("'" + d + "/sketch'", out), 0);
    // A loop turn that ends a wait goes back to an earlier clause in the next turn (10 ms later).
    EXPECT_EQ(out,
              "t=0 pinMode 13 1\n"
              "t=0 digitalWrite 13 1\n"
              "t=510 digitalWrite 13 1\n"
              "t=1020 analogWrite 9 50\n");
}

}  // namespace
