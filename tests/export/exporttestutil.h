#pragma once
// Block programs written record by record for the export tests, and the host tools that check outputs.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <gtest/gtest.h>

#include "blocks/interpretor.h"

namespace exporttest {

struct prog {
    _iS s;
    // A block with its slot texts (one per label part; index = part position).
    int add(std::uint32_t id, std::vector<std::string> vals = {}, std::int32_t type = zeravura::bt::regular) {
        _iSi b;
        b.id = id;
        b.type = type;
        b.name = "block " + std::to_string(id);
        b.values = vals;
        b.valuesblock.assign(vals.size(), -1);
        s._iSis.push_back(b);
        return int(s._iSis.size()) - 1;
    }
    int start() { return add(blockid::start, {}, zeravura::bt::starter); }
    void below(int a, int b) {
        s._iSis[std::size_t(a)].after = b;
        s._iSis[std::size_t(b)].before = a;
    }
    void inside(int owner, int b, int area = 2) {
        (area == 2 ? s._iSis[std::size_t(owner)].after2 : s._iSis[std::size_t(owner)].after3) = b;
        s._iSis[std::size_t(b)].before = owner;
    }
    void plug(int holder, int p, int child) {
        auto& h = s._iSis[std::size_t(holder)];
        if (std::size_t(p) >= h.valuesblock.size()) {
            h.valuesblock.resize(std::size_t(p) + 1, -1);
            h.values.resize(std::size_t(p) + 1);
        }
        h.valuesblock[std::size_t(p)] = child;
        s._iSis[std::size_t(child)].valueof = holder;
    }
    void chain(std::vector<int> ids) {
        for (std::size_t i = 1; i < ids.size(); ++i) below(ids[i - 1], ids[i]);
    }
    int var(const std::string& name) {
        _iVi v;
        v.name = name;
        s._iVis.push_back(v);
        return int(s._iVis.size()) - 1;
    }
};

// One folder per test and process: ctest runs the cases of this file side by side, and two of them
// write a check.py of their own.
inline std::string tmpdir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string d = std::string(VANTOR_BINARY_DIR) + "/tests/export/tmp/" +
                    (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("none")) +
                    "." + std::to_string(::getpid());
    std::system(("mkdir -p '" + d + "'").c_str());
    return d;
}

inline void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a shell command; its exit code, its output in out.
inline int run(const std::string& cmd, std::string& out) {
    out.clear();
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    if (!f) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int rc = pclose(f);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline bool have(const std::string& tool) {
    std::string o;
    return run("command -v " + tool, o) == 0;
}

// The command that compiles a sketch for the Uno's atmega328 against the Arduino core (the mBot's board
// library from the test stand-in).
inline std::string avrcompile(const std::string& src, const std::string& obj) {
    const std::string core = "/usr/share/arduino/hardware/arduino/avr";
    return "avr-g++ -std=gnu++11 -mmcu=atmega328p -DF_CPU=16000000L -DARDUINO=10807 -DARDUINO_AVR_UNO "
           "-DARDUINO_ARCH_AVR -Os -Wall -Werror=return-type -c -I" + core + "/cores/arduino -I" + core +
           "/variants/standard -I" + std::string(VANTOR_SOURCE_DIR) + "/tests/export/stubs -o '" + obj + "' '" +
           src + "'";
}

}  // namespace exporttest
