// The block VM and the code it exports give the same actions: one program runs in the VM with a
// recording device and, converted, under CPython (EV3) or built with the host compiler (mBot) against
// recording stand-ins of the robot's calls. Pinned difference: the VM acts at its physics steps (20 ms)
// and a wait there ends at the first step past its deadline, the block after it acting a step later,
// while the exported program reads a clock that moves 10 ms a reading (or a loop turn); so the time
// between two actions agrees within 60 ms, and the VM falls a little behind at every wait.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "exporttestutil.h"
#include "tests/blocks/blocktestutil.h"

namespace {

using tg = interpretor::target;

struct action {
    int t = 0;
    std::string what;
};

std::vector<action> parse(const std::string& text) {
    std::vector<action> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto sp = line.find(' ');
        if (sp == std::string::npos) continue;
        out.push_back({std::stoi(line.substr(0, sp)), line.substr(sp + 1)});
    }
    return out;
}

std::string g(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Once every script has ended the exported loop spins without reading the clock, as on the board: a
// timer ends the run.
const char* pyprelude = R"(import random
import os, sys, threading
threading.Timer(0.5, lambda: (sys.stdout.flush(), os._exit(0))).start()
class _Clock:
    now = 0
    def clock(self):
        self.now += 0.01
        if self.now > 3:
            raise SystemExit(0)
        return self.now
time = _Clock()
def _rec(*a):
    print(int(round(time.now * 1000)), ' '.join(('%g' % x) if isinstance(x, (int, float)) else str(x) for x in a))
class _Motor:
    def __init__(self, n):
        self.n = n
    def run_forever(self, speed_sp):
        _rec('m' + self.n, 'forever', speed_sp)
    def run_to_rel_pos(self, speed_sp, position_sp):
        _rec('m' + self.n, 'relpos', speed_sp, position_sp)
mA, mB, mC, mD = _Motor('A'), _Motor('B'), _Motor('C'), _Motor('D')
)";

const char* cprelude = R"(#include <cstdio>
long _ms = 0;
long millis() { return _ms; }
long random(long a, long) { return a; }
double constrain(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
struct MeDCMotor {
    int p;
    explicit MeDCMotor(int port) : p(port) {}
    void run(short s) { std::printf("%ld motor%d %d\n", _ms, p, s); }
};
struct MeRGBLed {
    MeRGBLed(int, int) {}
    void fillPixelsBak(int, int, int) {}
    void setColor(int i, unsigned char r, unsigned char g, unsigned char b) {
        std::printf("%ld led%d %d %d %d\n", _ms, i, r, g, b);
    }
    void show() {}
};
MeDCMotor motor_9(9), motor_10(10);
MeRGBLed rgbled_7(7, 2);
)";

// One program for both targets: start; x = 0; repeat 3 { device action A with (x * 10); x = x + 1;
// wait 0.2 }; if x > 2 { action B } else { action C }; wait 0.5; action D.
struct rig {
    blocktest::scene sc;
    interpretor* vm = nullptr;
    std::string trace;
    int t0 = 0;
    std::vector<int> actions;  // A, B, C, D
    explicit rig(std::vector<std::pair<std::uint32_t, std::vector<std::string>>> acts) {
        blocktest::frenchpalette();
        vm = sc.device("Robot");
        blocktest::prog p{vm->myiS};
        int x = p.var("x");
        auto raw = [&](std::uint32_t id, std::vector<std::string> values, const char* name) {
            int b = p.add(id);
            auto& r = vm->myiS._iSis[std::size_t(b)];
            r.name = name;
            r.values = std::move(values);
            r.valuesblock.assign(r.values.size(), -1);
            return b;
        };
        // Set-variable blocks come from the program's variables, not from the palette.
        auto setx = [&](const std::string& v) { return raw(blockid::setvariable, {"", "x", "", v}, "Mettre {V[x]:x} à {V:0}"); };
        int st = p.add(blockid::start);
        int set0 = setx("0");
        int rep = p.add(blockid::repeatn, {{1, "3"}});
        for (auto& [id, v] : acts) actions.push_back(raw(id, v, "Action {V} {V} {V} {V} {V} {V}"));
        int mul = p.add(0x8000004, {{2, "10"}});
        int vx = p.add(blockid::variable0 + std::uint32_t(x));
        int inc = setx("");
        int plus = p.add(blockid::add, {{2, "1"}});
        int vx2 = p.add(blockid::variable0 + std::uint32_t(x));
        int w = p.add(blockid::wait, {{1, "0.2"}});
        int ifelse = p.add(blockid::ifelse);
        int gt = p.add(blockid::gt, {{2, "2"}});
        int vx3 = p.add(blockid::variable0 + std::uint32_t(x));
        int w2 = p.add(blockid::wait, {{1, "0.5"}});
        p.stack({st, set0, rep, ifelse, w2, actions[3]});
        p.inside(rep, actions[0]);
        p.stack({actions[0], inc, w});
        p.plug(actions[0], 3, mul);
        p.plug(mul, 0, vx);
        p.plug(inc, 3, plus);
        p.plug(plus, 0, vx2);
        p.plug(ifelse, 1, gt);
        p.plug(gt, 0, vx3);
        p.inside(ifelse, actions[1], 2);
        p.inside(ifelse, actions[2], 3);
    }
    // The VM's run with a recording device: record(id, block index) writes what the robot would do.
    void runvm(std::function<std::string(std::uint32_t, _iS&, std::uint32_t)> record) {
        vm->externcycleevent.add([this, record](std::uint32_t id, _iS& s, std::int32_t& tba, std::int32_t next,
                                                std::int32_t i) {
            std::string r = record(id, s, std::uint32_t(i));
            if (r.empty()) return;
            std::string t = std::to_string(vm->tick() - t0) + " ";
            std::istringstream lines(r);
            for (std::string l; std::getline(lines, l);) trace += t + l + "\n";
            if (next != -1) tba = next;
            s._iSis[i].stat = 0;
        });
        t0 = vm->tick();
        vm->run();
        sc.step(150);
    }
};

void same(const std::string& vmtrace, const std::string& out, std::size_t count) {
    auto a = parse(vmtrace), b = parse(out);
    ASSERT_EQ(a.size(), b.size()) << "VM:\n" << vmtrace << "exported:\n" << out;
    EXPECT_EQ(a.size(), count) << vmtrace;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].what, b[i].what) << i << "\nVM:\n" << vmtrace << "exported:\n" << out;
        if (i == 0) continue;
        int dvm = a[i].t - a[i - 1].t, dex = b[i].t - b[i - 1].t;
        EXPECT_LE(std::abs(dvm - dex), 60) << i << ": " << a[i].what << "\nVM:\n" << vmtrace << "exported:\n" << out;
    }
}

TEST(ExportTrace, TheVmAndTheEv3PythonActAlike) {
    if (!exporttest::have("python3")) GTEST_SKIP() << "python3 is not installed";
    rig r({{0xE000000, {"", "B", "", ""}},
           {0xE000001, {"", "C", "", "300", "", "90"}},
           {0xE000000, {"", "C", "", "-1"}},
           {0xE000000, {"", "B", "", "0"}}});
    interpretor::vnttopy = pyprelude;
    std::string py = r.vm->scratchtopython(1, tg::ev3);
    interpretor::vnttopy.clear();
    ASSERT_TRUE(r.vm->exportskipped.empty()) << r.vm->exportskipped[0];
    r.runvm([&](std::uint32_t id, _iS& s, std::uint32_t i) -> std::string {
        std::string m = "m" + s._iSis[i].values[1] + " ";
        if (id == 0xE000000) return m + "forever " + g(r.vm->computevalue(s, i, 3));
        if (id == 0xE000001)
            return m + "relpos " + g(r.vm->computevalue(s, i, 3)) + " " + g(r.vm->computevalue(s, i, 5));
        return "";
    });
    std::string d = exporttest::tmpdir(), out;
    exporttest::write(d + "/trace.py", py);
    ASSERT_EQ(exporttest::run("timeout 20 python3 '" + d + "/trace.py'", out), 0) << out << py;
    same(r.trace, out, 5);
}

// The same program's EV3 Python under this system's own runner. Its dialect has no int, round or str
// ("" + a number gives the number's text), no global statement (state lives in a list) and no threads; the
// runner turns time.clock into the name time_clock, which a function of the program replaces with a
// driven clock. Once every script has ended the loop no longer reads the clock: the frame bound ends the
// run ("stopped after N frames", exit 1).
const char* dialectprelude = R"(import random
_clk = [0]
def time_clock():
    _clk[0] = _clk[0] + 10
    return _clk[0] * 0.001
def _rec(what):
    print("" + _clk[0] + " " + what)
class _Motor:
    def __init__(self, n):
        self.n = n
    def run_forever(self, speed_sp):
        _rec("m" + self.n + " forever " + speed_sp)
    def run_to_rel_pos(self, speed_sp, position_sp):
        _rec("m" + self.n + " relpos " + speed_sp + " " + position_sp)
mA = _Motor("A")
mB = _Motor("B")
mC = _Motor("C")
mD = _Motor("D")
)";

TEST(ExportTrace, TheVmAndTheEv3PythonActAlikeUnderTheRunner) {
    rig r({{0xE000000, {"", "B", "", ""}},
           {0xE000001, {"", "C", "", "300", "", "90"}},
           {0xE000000, {"", "C", "", "-1"}},
           {0xE000000, {"", "B", "", "0"}}});
    interpretor::vnttopy = dialectprelude;
    std::string py = r.vm->scratchtopython(1, tg::ev3);
    interpretor::vnttopy.clear();
    ASSERT_TRUE(r.vm->exportskipped.empty()) << r.vm->exportskipped[0];
    r.runvm([&](std::uint32_t id, _iS& s, std::uint32_t i) -> std::string {
        std::string m = "m" + s._iSis[i].values[1] + " ";
        if (id == 0xE000000) return m + "forever " + g(r.vm->computevalue(s, i, 3));
        if (id == 0xE000001)
            return m + "relpos " + g(r.vm->computevalue(s, i, 3)) + " " + g(r.vm->computevalue(s, i, 5));
        return "";
    });
    std::string d = exporttest::tmpdir(), out, err;
    exporttest::write(d + "/trace.py", py);
    const std::string cmd = "timeout 20 '" + std::string(VANTOR_BINARY_DIR) + "/bin/vantor-python' '" + d +
                            "/trace.py' --max-frames 20000";
    ASSERT_EQ(exporttest::run("(" + cmd + " 2>'" + d + "/err.txt')", out), 1) << out << py;
    exporttest::run("cat '" + d + "/err.txt'", err);
    EXPECT_EQ(err, "stopped after 20000 frames\n") << py;
    same(r.trace, out, 5);
}

TEST(ExportTrace, TheVmAndTheMbotSketchActAlike) {
    if (!exporttest::have("g++")) GTEST_SKIP() << "g++ is not installed";
    rig r({{0xE000008, {"", "50", "", ""}},
           {0xE000009, {"", "100", "", "0", "", "50"}},
           {0xE00000A, {"", "150", "", "-20", "", "30"}},
           {0xE000008, {"", "0", "", "-20"}}});
    interpretor::vnttoc = cprelude;
    std::string c = r.vm->scratchtoc(0, tg::mbot);
    interpretor::vnttoc.clear();
    ASSERT_TRUE(r.vm->exportskipped.empty()) << r.vm->exportskipped[0];
    auto clamp = [](double v) { return int(std::min(100.0, std::max(0.0, v)) * 255 / 100); };
    r.runvm([&](std::uint32_t id, _iS& s, std::uint32_t i) -> std::string {
        auto v = [&](int k) { return r.vm->computevalue(s, i, std::uint32_t(k)); };
        if (id == 0xE000008)
            return "motor10 " + std::to_string(short(v(1) / 100.0 * 255)) + "\nmotor9 " +
                   std::to_string(short(-1 * (v(3) / 100.0 * 255)));
        if (id == 0xE000009 || id == 0xE00000A)
            return std::string("led") + (id == 0xE000009 ? "1 " : "2 ") + std::to_string(clamp(v(1))) + " " +
                   std::to_string(clamp(v(3))) + " " + std::to_string(clamp(v(5)));
        return "";
    });
    std::string d = exporttest::tmpdir(), out;
    exporttest::write(d + "/sketch.cpp", c + "int main(){setup();for(int i=0;i<300;i++){loop();_ms+=10;}}\n");
    ASSERT_EQ(exporttest::run("g++ -std=c++17 -o '" + d + "/sketch' '" + d + "/sketch.cpp'", out), 0) << out << c;
    ASSERT_EQ(exporttest::run("'" + d + "/sketch'", out), 0);
    same(r.trace, out, 9);
}

}  // namespace
