// vantor-blocks FILE --steps N [--keys SCRIPT]
// Loads a ZERAVURA program text onto a bare device, runs N physics steps (0.02 s each) and prints what the
// program writes: the editor console as it comes, floating-console lines prefixed with "[console] ".
// A key script holds lines "STEP down|up KEY" (KEY: space, up, down, right, left, a..z, 0..9 for the
// keypad); the event applies before that step (steps count from 1). "#" starts a comment line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "blocks/blockdevice.h"
#include "blocks/iseditor.h"
#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "core/keystats.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace {

const char* kUsage = "usage: vantor-blocks FILE --steps N [--keys SCRIPT]\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// Binary mode keeps the bytes as they are on disk. It returns false only when the file cannot be
// opened, leaving out untouched; an empty file gives an empty string and true.
bool readfile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Maps a key name to its slot in keystats::keystat: 0 to 4 for the named keys in array order, 5 to
// 30 for a to z, 31 to 40 for 0 to 9. So "right" gives 3, "c" gives 7 and "3" gives 34. Capitals
// and other names give -1.
int keyindex(const std::string& name) {
    static const char* arrows[] = {"space", "up", "down", "right", "left"};
    for (int i = 0; i < 5; ++i)
        if (name == arrows[i]) return i;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return 5 + (name[0] - 'a');
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return 31 + (name[0] - '0');
    return -1;
}

struct keyevent {
    int index;
    bool down;
};

}  // namespace

int main(int argc, char** argv) {
    std::string file, keysfile;
    // -1 means --steps was not given, which ends in the usage text; 0 is accepted and starts the
    // program without stepping the world.
    long steps = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--steps" && i + 1 < argc) {
            auto v = eng::text::parseInt32(argv[++i]);
            if (!v || *v < 0) return usage();
            steps = *v;
        } else if (a == "--keys" && i + 1 < argc) {
            keysfile = argv[++i];
        } else if (!a.empty() && a[0] != '-' && file.empty()) {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.empty() || steps < 0) return usage();
    eng::Log::setPrintLevel(eng::LogLevel::Error);

    std::string text;
    if (!readfile(file, text)) {
        std::cerr << "vantor-blocks: cannot read " << file << "\n";
        return 1;
    }
    // Several events may share a step. Equal keys stay in insertion order, so when two lines name
    // the same key at the same step, the later line wins.
    std::multimap<long, keyevent> script;
    if (!keysfile.empty()) {
        std::string ks;
        if (!readfile(keysfile, ks)) {
            std::cerr << "vantor-blocks: cannot read " << keysfile << "\n";
            return 1;
        }
        int lineno = 0;
        for (const std::string& raw : eng::text::split(ks, '\n')) {
            ++lineno;
            std::string line(eng::text::trim(raw));
            if (line.empty() || line[0] == '#') continue;
            std::istringstream ls(line);
            long step;
            std::string what, key;
            int idx;
            // The read must come first: what and key hold usable words only once it succeeds, and
            // idx is set by the last test. Text after the key is ignored.
            if (!(ls >> step >> what >> key) || (what != "down" && what != "up") || (idx = keyindex(key)) < 0) {
                std::cerr << "vantor-blocks: " << keysfile << ":" << lineno << ": expected STEP down|up KEY\n";
                return 1;
            }
            // "12 down right" is stored as step 12 with index 3 and down true. A step below 1 or
            // above N is accepted but never applied.
            script.insert({step, keyevent{idx, what == "down"}});
        }
    }

    eng::World world;
    world.makeCurrent();
    eng::Object* dev = world.create("Device");
    auto* host = dev->add<blockhost>();
    host->name = "System";
    auto* vm = dev->add<interpretor>();
    // Both output hooks are set before the program is loaded and run, so text written from then on
    // reaches stdout.
    host->onprint = [](const std::string& line) { std::cout << "[console] " << line << "\n"; };
    iseditor::onCout = [](const std::string& s) { std::cout << s << std::flush; };
    std::string body(eng::text::trim(text));
    std::int32_t r = zeravuratext::iS_load(dev, vm->myiS, body, 0);
    if (r != 0) {
        std::cerr << "vantor-blocks: " << file << " is no readable block program (error " << r << ")\n";
        return 1;
    }
    // The key table is static, so it is cleared before the start; a key then stays down until an
    // "up" event.
    keystats::keystat = {};
    vm->run();
    const double dt = world.clock().fixedDeltaTime();
    for (long s = 1; s <= steps; ++s) {
        // The range is empty for a step without events, and the key states carry over unchanged.
        auto range = script.equal_range(s);
        for (auto it = range.first; it != range.second; ++it)
            keystats::keystat[std::size_t(it->second.index)] = it->second.down ? 1 : 0;
        world.frame(dt);
    }
    // Console lines end in a plain newline without a flush, unlike the editor output.
    std::cout.flush();
    return 0;
}
