#pragma once
// Fixtures: ".aso" images written by tools/mkaso.py (independent of the reader) from JSON texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "circuits/schematic/asi.h"
#include "engine/core/values.h"

namespace schematictest {

// A folder of this test process, removed when it exits (every test runs in a process of its own).
inline std::string scratch(const std::string& name) {
    struct folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("vantor-schematic-test-" + std::to_string(::getpid()));
        ~folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static folder dir;
    std::filesystem::create_directories(dir.path);
    return (dir.path / name).string();
}

inline eng::Bytes readall(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    return eng::Bytes(t.begin(), t.end());
}

// Runs the writer on a JSON description; answers the file's path.
inline std::string mkaso(const std::string& name, const std::string& json) {
    std::string in = scratch(name + ".json"), out = scratch(name + ".aso");
    std::ofstream(in) << json;
    std::string cmd = "python3 " + std::string(VANTOR_SOURCE_DIR) + "/tools/mkaso.py '" + in + "' '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << json;
    return out;
}

inline eng::Bytes mkasobytes(const std::string& name, const std::string& json) { return readall(mkaso(name, json)); }

// Reads the files into the engine, in order; answers the last AddObject result.
inline int load(asics::asi& e, std::initializer_list<std::string> files) {
    int r = 1;
    for (const auto& f : files) {
        std::vector<int> num;
        int n = 0;
        r = e.AddObject(&f, nullptr, num, n);
    }
    return r;
}

// A symbol of class T made in place (as the reader makes it) at cell (x, y) with modifier mod.
template <class T>
T& place(asics::asi& e, std::int32_t x, std::int32_t y, std::int32_t mod) {
    e.asiobjs.push_back(std::make_unique<T>());
    asics::asiobj& o = *e.asiobjs.back();
    o.block = o.dllinit___(&e);
    e.acodata.push_back(o.block);
    e.nobjects = int(e.asiobjs.size());
    e.GetObjectNumber();
    e.SetObjectNumber(e.nobjects);
    e.SetObjectPos(e.nobjects - 1, x, y, mod);
    return static_cast<T&>(o);
}

}  // namespace schematictest
