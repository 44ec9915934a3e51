#pragma once
// A device scene as the harness builds it, shared by the component tests: prefab objects with library
// parts, a stub on the device root with its tree depth first, the five frames of the load sequence; runs
// and stops through simroad.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "components/components.h"
#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"

namespace devicetest {

// A scene file of tests/components/<folder>.
inline std::string readscene(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/tests/components/" + folder + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scene of devices as the harness builds it: prefab objects, a stub on each device root with its tree
// in gs (depth first), then the five frames of the load sequence.
struct Rig {
    eng::World w;
    eng::Object* root = nullptr;
    // wholetree false: gs lists the root alone, as a placed device's may, so the other parts link on their own.
    explicit Rig(const std::string& json, const std::string& device = "robot",
                 const std::function<void(eng::World&)>& before = {}, bool wholetree = true) {
        partlibrary::registertypes();
        language::newlang = "fr";
        w.makeCurrent();
        w.setAutoSimulation(false);
        auto r = eng::prefab::build(w, json, nullptr, partlibrary::options());
        EXPECT_TRUE(r) << r.error;
        if (before) before(w);
        root = w.find(device);
        auto* s = root->add<substub>();
        root->walk([&](eng::Object& x) {
            s->gs.push_back(&x);
            return wholetree;
        });
        w.runFrames(5, 0.02);
        root->get<msystem>()->saveinitial();
    }
    eng::Object* at(const std::string& path) { return eng::prefab::resolvePath(*root, root, path); }
    template <class T>
    T* part(const std::string& path) {
        return at(path)->get<T>();
    }
    std::string blocks() {
        std::string c, b;
        root->get<msystem>()->getscratchblockandcats.invoke(c, b);
        return b;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) simroad::frame(w, 0.02);
    }
    void run(int n, const std::string& python = "") {
        root->get<ipython>()->prog = python;
        simroad::runsim(w);
        frames(n);
    }
    void stop() {
        simroad::stopsim(w);
        w.frame(0.02);
    }
};

}  // namespace devicetest
