#pragma once
// A shipped ready robot as the Devices browser places it: its device file built, the robot sent through the
// object stream and rebuilt (placing leaves a ready robot without a device stub), the load frames run.
#include <gtest/gtest.h>

#include <string>

#include "components/components.h"
#include "components/devicescene.h"
#include "components/partlibrary.h"
#include "core/msystem.h"
#include "engine/core/world.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "robots/robots.h"
#include "storage/lands.h"

namespace robottest {

using Bytes = eng::Bytes;

inline std::string source(const std::string& rel) { return std::string(VANTOR_SOURCE_DIR) + "/" + rel; }

struct Placed {
    eng::World w;
    eng::Object* root = nullptr;
    explicit Placed(const std::string& file, bool rebuild = true) {
        robots::registertypes();
        partlibrary::registertypes();
        language::newlang = "fr";
        w.makeCurrent();
        w.setAutoSimulation(false);
        auto l = devicescene::loadFile(w, source(file));
        EXPECT_TRUE(l) << l.error;
        root = l.devices.empty() ? nullptr : l.devices.front();
        if (!root) return;
        if (rebuild) {
            // As the device export does: the parts start first, each saying which of its components the
            // stream keeps (a fixed link's named body among them).
            for (int i = 0; i < 8; ++i) w.frame(1.0 / 60.0);
            const eng::vec3 at = root->transform().position();
            Bytes stream = lands::objectstobytes({root});
            w.destroy(root);
            w.frame(0.02);
            auto objs = lands::bytestoobjects(w, stream, true);
            EXPECT_FALSE(objs.empty());
            root = objs.empty() ? nullptr : objs.front();
            if (!root) return;
            root->transform().setPosition(at);
            devicescene::addstub(*root);  // what placing does: a ready robot is left alone
        }
        w.runFrames(5, 0.02);
        root->get<msystem>()->saveinitial();
    }
    template <class R>
    R& robot() {
        return *root->get<R>();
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
    std::string error() { return root->get<ipython>()->lasterror; }
    eng::Object* find(const std::string& name) {
        for (auto* o : w.roots())
            if (o->name() == name) return o;
        return nullptr;
    }
};

}  // namespace robottest
