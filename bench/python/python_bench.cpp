// A loop / arithmetic / function program in step mode, beside CPython running the same program in the
// same run (CPython's time is measured by timing the interpreter python3 names on the same text, minus its
// start-up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "engine/core/text.h"
#include "python/parser.h"
#include "python/vm.h"

namespace {

const char* kProgram =
    "def fib(n):\n"
    "    if n < 2:\n"
    "        return n\n"
    "    return fib(n - 1) + fib(n - 2)\n"
    "def poly(x):\n"
    "    y = x * x\n"
    "    return y + 3 * x + 1\n"
    "total = 0\n"
    "i = 0\n"
    "while i < 100000:\n"
    "    total = total + poly(i) - i / 3\n"
    "    i = i + 1\n"
    "for k in range(1000):\n"
    "    if k == 500:\n"
    "        continue\n"
    "    total = total + k\n"
    "r = fib(18)\n";

void BM_StepMode(benchmark::State& state) {
    Quenlet::Parser p(eng::text::toUtf16(kProgram));
    Quenlet::StmtP s = p.CompileCommandList();
    auto code = Quenlet::compileProgram(s.get());
    for (auto _ : state) {
        Quenlet::Machine m;
        m.stepBudget = 100000000;
        m.stepTimeLimitMs = 0;  // measured whole, not cut at a frame's time
        Quenlet::Task t(m, code, m.global(), true);
        auto st = t.run();
        if (st != Quenlet::Task::Status::Ended) state.SkipWithError("program failed");
        benchmark::DoNotOptimize(t.result);
    }
}
BENCHMARK(BM_StepMode)->Unit(benchmark::kMillisecond);

// The interpreter python3 stands for, asked once: a version manager's shim on PATH would otherwise add
// its own shell start-ups to every CPython figure.
const std::string& cpython() {
    static const std::string exe = [] {
        std::string path;
        if (FILE* f = popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
            char buf[4096];
            if (std::fgets(buf, sizeof buf, f)) path = buf;
            pclose(f);
        }
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        return path.empty() || path.find('\'') != std::string::npos ? std::string("python3") : "'" + path + "'";
    }();
    return exe;
}

double timePython(const std::string& file, int reps) {
    std::string cmd = cpython() + " " + file + " > /dev/null 2>&1";
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void BM_CPython(benchmark::State& state) {
    std::string dir = "/tmp";
    if (const char* t = std::getenv("TMPDIR")) dir = t;
    std::string prog = dir + "/vantor_python_bench.py", empty = dir + "/vantor_python_empty.py";
    std::ofstream(prog) << kProgram;
    std::ofstream(empty) << "pass\n";
    for (auto _ : state) {
        double full = timePython(prog, 3), start = timePython(empty, 3);
        if (full < 0 || start < 0) {
            state.SkipWithError("python3 not available");
            break;
        }
        state.SetIterationTime(std::max(full - start, 1e-6));
    }
}
BENCHMARK(BM_CPython)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Whole processes on a sieve of primes (the same text for both): python3, and vantor-python in step mode
// and frame-paced (one statement a frame, the world's frame included). Start-up is part of each figure.
const char* kPrimes =
    "n = 400000\n"
    "flags = []\n"
    "i = 0\n"
    "while i < n:\n"
    "    flags.append(1)\n"
    "    i = i + 1\n"
    "count = 0\n"
    "p = 2\n"
    "while p < n:\n"
    "    if flags[p] == 1:\n"
    "        count = count + 1\n"
    "        if p < 633:\n"
    "            m = p * p\n"
    "            while m < n:\n"
    "                flags[m] = 0\n"
    "                m = m + p\n"
    "    p = p + 1\n"
    "print(count)\n";

std::string selfDir() {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    return exe.substr(0, exe.rfind('/'));
}

double timeCommand(const std::string& cmd) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system((cmd + " > /dev/null 2>&1").c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arg 0: python3; 1: vantor-python --step; 2: vantor-python frame-paced.
void BM_PrimesWholeProcess(benchmark::State& state) {
    std::string dir = "/tmp";
    if (const char* t = std::getenv("TMPDIR")) dir = t;
    const std::string prog = dir + "/vantor_python_primes.py";
    std::ofstream(prog) << kPrimes;
    const std::string ours = selfDir() + "/vantor-python " + prog;
    const std::string cmd = state.range(0) == 0 ? cpython() + " " + prog : state.range(0) == 1 ? ours + " --step" : ours;
    for (auto _ : state) {
        double t = timeCommand(cmd);
        if (t < 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            break;
        }
        state.SetIterationTime(t);
    }
}
BENCHMARK(BM_PrimesWholeProcess)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One process started without a shell, its output dropped: seconds until it ends, or -1.
double timeSpawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    bool ok = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
              WIFEXITED(status) && WEXITSTATUS(status) == 0;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&fa);
    return ok ? t : -1;
}

// Start-up: an empty program from exec to exit. Arg 0: python3; 1: vantor-python.
void BM_EmptyProgramWholeProcess(benchmark::State& state) {
    std::string dir = "/tmp";
    if (const char* t = std::getenv("TMPDIR")) dir = t;
    const std::string prog = dir + "/vantor_python_nothing.py";
    std::ofstream(prog) << "";
    std::string py = cpython();
    if (py.size() >= 2 && py.front() == '\'') py = py.substr(1, py.size() - 2);
    const std::vector<std::string> args = state.range(0) == 0 ? std::vector<std::string>{py, prog}
                                                              : std::vector<std::string>{selfDir() + "/vantor-python", prog};
    for (auto _ : state) {
        double t = timeSpawn(args);
        if (t < 0) {
            state.SkipWithError(("failed: " + args[0]).c_str());
            break;
        }
        state.SetIterationTime(t);
    }
}
BENCHMARK(BM_EmptyProgramWholeProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
