// vantor-python FILE [--step]: runs a program on a bare device through the runner and the world's
// scheduler, frame after frame on a simulated clock. Console lines go to stdout, errors to stderr as the
// system shows them; exit code 1 on an error. input() reads lines from stdin.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "blocks/iseditor.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "localisation/language.h"
#include "python/ipython.h"

namespace {
// A line of standard input without its line feed; empty at the end of the input. Read through the C
// library: the C++ streams would be set up (locale, eight standard streams) before the first statement.
std::string readLine() {
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t n = getline(&buf, &cap, stdin);
    std::string line = n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    std::free(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}
}  // namespace

int main(int argc, char** argv) {
    std::string file;
    bool step = false;
    std::string lang = "en";
    long maxFrames = 20000000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: vantor-python FILE [--step] [--lang CODE] [--max-frames N]\n");
            return 0;
        }
        if (a == "--step") step = true;
        else if (a == "--lang" && i + 1 < argc) lang = argv[++i];
        else if (a == "--max-frames" && i + 1 < argc) maxFrames = std::stol(argv[++i]);
        else file = a;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: vantor-python FILE [--step] [--lang CODE] [--max-frames N]\n");
        return 2;
    }
    auto text = eng::files::readText(file);
    if (!text) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 2;
    }
    language::newlang = lang;

    // The console as a terminal: completed lines are written; the input echo rewrites the open line.
    std::string open;
    iseditor::onCout = [&](const std::string& s) {
        for (char c : s) {
            if (c == '\n') {
                std::fwrite(open.data(), 1, open.size(), stdout);
                std::fputc('\n', stdout);
                open.clear();
            } else {
                open += c;
            }
        }
    };
    iseditor::onChangeLastLine = [&](const std::string& s) { open = s; };
    bool failed = false;
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        failed = true;
        std::fprintf(stderr, "%s\n", t.c_str());
        iseditor::closeMessageBox();
    };

    eng::World world;
    world.makeCurrent();
    eng::Object* device = world.create("device");
    auto* runner = device->add<ipython>();
    runner->prog = *text;
    world.frame(0.02);
    int code = 0;
    if (step) {
        // A whole program driven in one step: bounded by work only, not by the frame's time.
        runner->stepBudget = 200000000;
        runner->stepTimeLimitMs = 0;
        if (runner->pythonprepare("vantor-python") == 0) runner->pythonstep();
        if (!runner->lasterror.empty() && !failed) {
            failed = true;
            std::fprintf(stderr, "%s{ERR, line%d}\n", runner->lasterror.c_str(), runner->currentexecutedline() + 1);
        }
    } else {
        runner->run();
        std::int32_t before = runner->runpythoncount;
        long f = 0;
        for (; f < maxFrames; ++f) {
            world.frame(0.02);
            if (runner->waitingForInput()) {
                std::string line = readLine();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                runner->submitInput(line);
            }
            if (runner->runpythoncount != before || failed) break;
        }
        if (f == maxFrames && !failed) {
            failed = true;
            std::fprintf(stderr, "stopped after %ld frames\n", maxFrames);
        }
    }
    if (!open.empty()) std::fwrite(open.data(), 1, open.size(), stdout);
    std::fflush(stdout);
    if (failed) code = 1;
    return code;
}
