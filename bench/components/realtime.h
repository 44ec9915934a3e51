#pragma once
// The measuring road shared by the device benchmarks: builds a scene from its JSON, stubs each device,
// warms it up, gives every device the Python program, runs and reports "realtime_ratio" (simulated seconds
// per second of wall time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "components/components.h"
#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "python/ipython.h"

inline void runrealtime(benchmark::State& state, const std::string& json, const char* program) {
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    auto r = eng::prefab::build(w, json, nullptr, partlibrary::options());
    if (!r) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    std::vector<eng::Object*> roots;
    for (eng::Object* root : r.roots)
        if (root->get<msystem>()) roots.push_back(root);
    for (eng::Object* root : roots) {
        auto* s = root->add<substub>();
        root->walk([&](eng::Object& o) {
            s->gs.push_back(&o);
            return true;
        });
    }
    w.runFrames(5, 0.02);
    for (eng::Object* root : roots) {
        root->get<msystem>()->saveinitial();  // the parts' poses that Run puts back
        root->get<ipython>()->prog = program;
    }
    simroad::runsim(w);
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < 50; ++f) simroad::frame(w, 0.02);  // one simulated second
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += 1.0;
    }
    state.counters["realtime_ratio"] = wall > 0 ? simulated / wall : 0;
}
