/*
 * Gives each test its own world holding one controller, its kit and an inactive template device,
 * with time stepped by hand. SetUp first resets static state that outlives a test's world,
 * registers the template before the controller is added, and runs one frame before handing over.
 * Tests then take active copies from place(), put them in selectedObjects and advance with
 * frames(). A derived fixture has to call this SetUp first, since its own setup uses vm and world.
 */
#pragma once
// A main scene with the controller, the editing kit and an inactive library template "robot" (root with
// msystem, a body, two wheels carrying msubsystem, a block VM and a Python runner).
#include <gtest/gtest.h>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "python/ipython.h"
#include "storage/lands.h"
#include "storage/xyz.h"

struct Editing : ::testing::Test {
    eng::World world;
    vantormain* vm = nullptr;
    eng::kit::EditKit* kit = nullptr;
    eng::Object* robottemplate = nullptr;
    void SetUp() override {
        world.makeCurrent();
        lands::registertypes();
        vantormain::trace = nullptr;
        vantormain::librarytemplates.clear();
        vantormain::loadedcustomdevices.clear();
        vantormain::lastinstanciatedgo.reset();
        vantormain::selectedObjects.clear();
        vantormain::globalrun = vantormain::scenechanged = vantormain::interactdisabled = false;
        vantormain::playermode = false;
        iseditor::disable = false;
        vantormain::pleaseloaddefered = 0;
        vantormainmenu::mode = 0;
        wire::thewires.clear();
        wire::initialwires.clear();
        auto* cam = world.create("cam");
        cam->add<eng::Camera>();
        cam->setTag("MainCamera");
        robottemplate = device("robot", nullptr);
        robottemplate->setActive(false);
        vantormain::librarytemplates.emplace_back(robottemplate);
        kit = world.create("EditKit")->add<eng::kit::EditKit>();
        auto* o = world.create("main");
        vm = o->add<vantormain>();
        // The controller gets its xyz and kit before the first frame runs, so per-frame code finds
        // both set.
        vm->xyz = world.create("xyz")->add<xyz>();
        vm->kit = kit;
        world.frame(0.02);
        world.setAutoSimulation(false);
        // No banner up: the device-list banner of the start would block selection.
        vm->msg = -1;
        // These resets stand after the first frame because that frame can raise the banner again;
        // set earlier, they would be overwritten.
        vm->msgphase = 0;
        vm->pleaseshowmsg = -1;
        vantormain::interactdisabled = false;
    }
    // The selection is static and refers to objects of this world, so it is emptied before the
    // world member is destroyed.
    void TearDown() override { vantormain::selectedObjects.clear(); }
    eng::Object* device(const std::string& internal, eng::Object* parent) {
        auto* root = world.create(internal, parent);
        auto* m = root->add<msystem>();
        m->internalname = internal;
        m->cansetscale = true;
        root->add<eng::RigidBody>()->setMass(1.0f);
        root->add<interpretor>();
        root->add<ipython>();
        for (const char* n : {"wheelL", "wheelR"}) {
            auto* w = world.create(n, root);
            w->add<msubsystem>();
        }
        return root;
    }
    // A placed copy, named as placement names it.
    eng::Object* place(eng::vec3 p = {0, 0, 0}) {
        auto* o = world.instantiate(*robottemplate);
        o->setActive(true);
        o->transform().setPosition(p);
        // saveinitial() comes last so that it sees the copy's own position and unique name, not
        // those of the template.
        auto* m = o->get<msystem>();
        m->displayname = vantormain::uniquedisplayname(m->internalname, o);
        m->saveinitial();
        return o;
    }
    // Each frame advances 0.02 s, so frames(50) passes one second; zero or less runs none.
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(0.02);
    }
    // Plain pointers in selection order, usable only while the world keeps the objects.
    static std::vector<eng::Object*> sel() {
        std::vector<eng::Object*> out;
        for (auto& r : vantormain::selectedObjects) out.push_back(r.get());
        return out;
    }
};
