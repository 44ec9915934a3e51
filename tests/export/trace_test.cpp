// The block VM and the code it exports give the same actions: one program runs in the VM with a recording device
// and, converted, under CPython and this system's runner (EV3, micro:bit, Vized car) or built with the host
// compiler (mBot) against recording stand-ins of the robot's calls. Pinned difference: the VM acts at its
// physics steps (20 ms) and a wait there ends at the first step past its deadline, the block after it acting a
// step later, while the exported program reads a clock that moves 10 ms a reading (or a loop turn); so the time
// between two actions agrees within 60 ms, and the VM falls a little behind at every wait.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "blocks/zeravuratext.h"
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
    // A stored program, loaded as the main scene loads one.
    explicit rig(const std::string& ics) {
        blocktest::frenchpalette();
        vm = sc.device("Robot");
        std::ifstream f(ics, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        EXPECT_EQ(zeravuratext::iS_load(nullptr, vm->myiS, text.str(), 0), 0) << ics;
        zeravuratext::repairprogram(vm->myiS, nullptr);
    }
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

// prefix: a program that runs on for ever; its first count actions are compared.
void same(const std::string& vmtrace, const std::string& out, std::size_t count, bool prefix = false) {
    auto a = parse(vmtrace), b = parse(out);
    if (prefix) {
        ASSERT_GE(a.size(), count) << vmtrace;
        ASSERT_GE(b.size(), count) << out;
        a.resize(count);
        b.resize(count);
    }
    ASSERT_EQ(a.size(), b.size()) << "VM:\n" << vmtrace << "exported:\n" << out;
    EXPECT_EQ(a.size(), count) << vmtrace;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].what, b[i].what) << i << "\nVM:\n" << vmtrace << "exported:\n" << out;
        if (i == 0) continue;
        int dvm = a[i].t - a[i - 1].t, dex = b[i].t - b[i - 1].t;
        EXPECT_LE(std::abs(dvm - dex), 60) << i << ": " << a[i].what << "\nVM:\n" << vmtrace << "exported:\n" << out;
    }
}

// The EV3 program both EV3 traces run: B and C forever, C to a relative position, then both stopped.
rig ev3rig() {
    return rig({{0xE000000, {"", "B", "", ""}},
                {0xE000001, {"", "C", "", "300", "", "90"}},
                {0xE000000, {"", "C", "", "-1"}},
                {0xE000000, {"", "B", "", "0"}}});
}

std::string ev3python(rig& r, const std::string& prelude) {
    interpretor::vnttopy = prelude;
    std::string py = r.vm->scratchtopython(1, tg::ev3);
    interpretor::vnttopy.clear();
    return py;
}

// The VM's run of it with a device that records each motor call.
void ev3record(rig& r) {
    r.runvm([&](std::uint32_t id, _iS& s, std::uint32_t i) -> std::string {
        std::string m = "m" + s._iSis[i].values[1] + " ";
        if (id == 0xE000000) return m + "forever " + g(r.vm->computevalue(s, i, 3));
        if (id == 0xE000001)
            return m + "relpos " + g(r.vm->computevalue(s, i, 3)) + " " + g(r.vm->computevalue(s, i, 5));
        return "";
    });
}

TEST(ExportTrace, TheVmAndTheEv3PythonActAlike) {
    if (!exporttest::have("python3")) GTEST_SKIP() << "python3 is not installed";
    rig r = ev3rig();
    std::string py = ev3python(r, pyprelude);
    ASSERT_TRUE(r.vm->exportskipped.empty()) << r.vm->exportskipped[0];
    ev3record(r);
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
    rig r = ev3rig();
    std::string py = ev3python(r, dialectprelude);
    ASSERT_TRUE(r.vm->exportskipped.empty()) << r.vm->exportskipped[0];
    ev3record(r);
    std::string d = exporttest::tmpdir(), out, err;
    exporttest::write(d + "/trace.py", py);
    const std::string cmd = "timeout 20 '" + std::string(VANTOR_BINARY_DIR) + "/bin/vantor-python' '" + d +
                            "/trace.py' --max-frames 20000";
    ASSERT_EQ(exporttest::run("(" + cmd + " 2>'" + d + "/err.txt')", out), 1) << out << py;
    exporttest::run("cat '" + d + "/err.txt'", err);
    EXPECT_EQ(err, "stopped after 20000 frames\n") << py;
    same(r.trace, out, 5);
}

// The micro:bit (Maqueen) and Vized car exports through their send roads, under CPython and under the runner,
// against the stand-ins of tests/export/stubs/trace (a clock of 10 ms a reading, recorders), written so that
// both run them (the dialect has no '#' comments, no except, no str: a number's text comes from _text, of which
// CPython finds its own version first). The Vized car keeps its shipped prelude; the Maqueen's template is
// replaced by the recording module of its functions: the runner's dialect reads neither the template's hex
// literal nor its lambda, and int, max, min, abs and bytearray are not among its built-in names. Pinned: as for
// the EV3 (timing within 60 ms); the runner's run ends at its frame bound, CPython's at a timer or at 5 s on the
// clock; the fixture's program runs for ever, so its first actions are compared.

// The micro:bit's and the car's blocks are interface blocks: in the VM a device program answers them, here
// a recording stand-in of it (mode = the block's number, arg1.. its parts' texts).
struct ifacerunner : blockrunner {
    std::function<void(std::map<std::string, std::string>&)> program;
    bool interp = false, pending = false;
    bool hasinterpreter() const override { return interp; }
    void dropinterpreter() override { interp = false; }
    void setprog(const std::string&) override {}
    int pythonprepare2(const std::string&) override {
        interp = pending = true;
        return 0;
    }
    bool pythonstep() override {
        if (!pending) return false;
        pending = false;
        program(blockgvarp());
        return true;
    }
};

using args = std::map<std::string, std::string>;

struct microrow {
    const char* name;
    tg t;
    std::vector<std::pair<std::uint32_t, std::vector<std::string>>> acts;  // or, with none, the fixture name
    std::size_t count;
    std::function<std::string(args&)> record;  // the device program's action for one call
};

std::string num(args& a, const char* k) { return g(std::stod(a[k])); }

std::vector<microrow> microrows() {
    auto maqueen = [](args& a) -> std::string {
        int m = std::stoi(a["mode"]);
        if (m == 1) return "speed 0 " + num(a, "arg2") + "\nspeed 1 " + num(a, "arg4");
        if (m == 10) return "front 0 on";
        if (m == 7) return "scroll " + a["arg2"];
        if (m == 8) return "clear";
        if (m == 9) return "rgb " + a["arg2"] + " " + num(a, "arg4") + " " + num(a, "arg6") + " " + num(a, "arg8");
        return "";
    };
    return {
        // forever { scroll "Bonjour é"; wheels 50, 50; wait 1; clear }: its first two turns.
        {"maqueen_demo", tg::microbit, {}, 8, maqueen},
        {"maqueen", tg::microbit,
         {{0x20000001, {"", "50", "", ""}},
          {0x2000000A, {"", "left"}},
          {0x20000007, {"", "Bonjour é"}},
          {0x20000009, {"", "2", "", "10", "", "20", "", "30"}}},
         8, maqueen},
        {"vized", tg::vized,
         {{0x2000000E, {"", "1", "", "", "", "1"}},
          {0x20000001, {"", "50"}},
          {0x20000006, {"", "30"}},
          {0x20000010, {"", "2"}}},
         5,
         [](args& a) -> std::string {
             int m = std::stoi(a["mode"]);
             if (m == 14) return "speed " + num(a, "arg2") + " " + num(a, "arg4") + " " + num(a, "arg6");
             if (m == 1) return "forward " + num(a, "arg2");
             if (m == 6) return "rotleft " + num(a, "arg2");
             if (m == 16) return "stop " + num(a, "arg2");
             return "";
         }},
    };
}

TEST(ExportTrace, TheVmAndTheMicroPythonExportsActAlike) {
    const std::string stubs = std::string(VANTOR_SOURCE_DIR) + "/tests/export/stubs/trace";
    const bool python = exporttest::have("python3");
    for (auto& row : microrows()) {
        SCOPED_TRACE(row.name);
        const bool fixture = row.acts.empty();
        auto made = fixture ? std::make_unique<rig>(std::string(VANTOR_SOURCE_DIR) + "/tests/export/fixtures/" +
                                                    row.name + ".ics")
                            : std::make_unique<rig>(row.acts);
        rig& r = *made;
        std::string why, py;
        if (row.t == tg::vized) {
            ASSERT_TRUE(interpretor::loadtemplates(tg::vized, "", false,
                                                   std::string(VANTOR_SOURCE_DIR) + "/data/export", why))
                << why;
            py = r.vm->exportmicropython(0, "", why);
        } else {
            interpretor::vnttopy = "from microbit import *\nimport utime\nimport random\nfrom maqueen import *\n";
            py = r.vm->exportmicrobit(1, "", "Maqueen", why);
        }
        interpretor::vnttopy.clear();
        ASSERT_FALSE(py.empty()) << why;
        ASSERT_TRUE(r.vm->exportskipped.empty()) << r.vm->exportskipped[0];
        ifacerunner dev;
        dev.program = [&](args& a) {
            std::string rec = row.record(a);
            std::istringstream lines(rec);
            for (std::string l; std::getline(lines, l);) r.trace += std::to_string(r.vm->tick() - r.t0) + " " + l + "\n";
            a["gotonext"] = "1";
        };
        r.sc.host(r.vm)->pyrunner = &dev;
        r.sc.host(r.vm)->programs = {"", "device program"};
        r.t0 = r.vm->tick();
        r.vm->run();
        r.sc.step(150);
        std::string d = exporttest::tmpdir() + "/" + row.name, out, err;
        exporttest::run("mkdir -p '" + d + "/python' && cp '" + stubs + "'/*.py '" + d + "/python/'", out);
        exporttest::write(d + "/trace.py", py);
        if (python) {
            SCOPED_TRACE("CPython");
            // Ends at a timer once every script has ended, or at 5 s on the clock.
            const std::string launch = "import os, sys, threading, utime\n"
                                       "threading.Timer(1, lambda: (sys.stdout.flush(), os._exit(0))).start()\n"
                                       "_read = utime.ticks_ms\n"
                                       "def _bounded():\n"
                                       "    t = _read()\n"
                                       "    if t > 5000:\n"
                                       "        sys.stdout.flush()\n"
                                       "        os._exit(0)\n"
                                       "    return t\n"
                                       "utime.ticks_ms = _bounded\n"
                                       "exec(compile(open('trace.py', encoding='utf-8').read(), 'trace.py', 'exec'))\n";
            exporttest::write(d + "/launch.py", launch);
            ASSERT_EQ(exporttest::run("cd '" + d + "' && PYTHONPATH='" + stubs + "/cpython':python timeout 20 python3 -X utf8 launch.py", out),
                      0)
                << out << py;
            same(r.trace, out, row.count, fixture);
        }
        SCOPED_TRACE("runner");
        // The runner finds module files in the data folder's python folder.
        const std::string cmd = "cd '" + d + "' && VANTOR_DATA_DIR='" + d + "' timeout 20 '" +
                                std::string(VANTOR_BINARY_DIR) + "/bin/vantor-python' trace.py --max-frames 20000";
        ASSERT_EQ(exporttest::run("(" + cmd + " 2>err.txt)", out), 1) << out << py;
        exporttest::run("cat '" + d + "/err.txt'", err);
        EXPECT_EQ(err, "stopped after 20000 frames\n") << py;
        same(r.trace, out, row.count, fixture);
    }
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
