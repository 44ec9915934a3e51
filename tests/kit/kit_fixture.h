/*
 * Sets up the world that the selection and pixel tests share and gives them short helpers to drive
 * it. A test makes cubes, turns world points into pixels, feeds those to the pointer helpers and
 * then reads the selected names or the recorded events. Each pointer helper runs a frame after its
 * injection, so the kit meets a move, a press and a release one after the other.
 */
#pragma once
// A small editing scene: a camera with FocusCamera looking at the origin, an EditKit, and unit cubes made
// on demand. Input is injected and followed by one frame of 1/60 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"

namespace kittest {

using namespace eng;
using namespace eng::kit;

struct KitScene : ::testing::Test {
    World world;
    Camera* cam = nullptr;
    FocusCamera* fcam = nullptr;
    EditKit* kit = nullptr;
    // Texts of the kit's events in the order they were raised, such as "pre move 0" for handle 0
    // of the gizmo "move". It keeps growing until a test clears it.
    std::vector<std::string> events;

    void SetUp() override {
        world.service<RenderSystem>().setScreenSize(640, 480);
        Object* co = world.create("Camera");
        co->setTag("MainCamera");
        cam = co->add<Camera>();
        co->transform().setPosition({0, 0, -10});
        fcam = co->add<FocusCamera>();
        kit = world.create("Kit")->add<EditKit>();
        kit->setFocusCamera(fcam);
        kit->selectionChanged.add([this] { events.push_back("selectionChanged"); });
        kit->preDragUpdate.add([this](Gizmo& g, int h) { events.push_back("pre " + g.id + " " + std::to_string(h)); });
        kit->dragUpdate.add([this](Gizmo& g, int h) { events.push_back("update " + g.id + " " + std::to_string(h)); });
        kit->dragEnd.add([this](Gizmo& g, int h) { events.push_back("end " + g.id + " " + std::to_string(h)); });
        kit->manipulationEnded.add([this](int k) { events.push_back("manipulationEnded " + std::to_string(k)); });
        frame();
    }

    // Pass false for registered to get a cube that is drawn but that pick() does not find, such as
    // a wall in front of the scene.
    Object* cube(const std::string& name, glm::vec3 pos, Object* parent = nullptr, bool registered = true) {
        Object* o = world.create(name, parent);
        o->transform().setPosition(pos);
        o->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
        // Each cube gets a material of its own, so a change to one does not show on the others.
        o->add<MeshRenderer>()->setSharedMaterial(std::make_shared<Material>());
        if (registered) kit->registerObject(*o);
        return o;
    }

    Input& input() { return world.service<Input>(); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60);
    }
    glm::vec2 screen(glm::vec3 p) { return glm::vec2(cam->worldToScreenPoint(p)); }
    void move(glm::vec2 p) {
        input().injectMouseMove(p);
        frame();
    }
    void press(int b = 0) {
        input().injectMouseButton(b, true);
        frame();
    }
    void release(int b = 0) {
        input().injectMouseButton(b, false);
        frame();
    }
    void tap(glm::vec2 p) {
        move(p);
        press();
        release();
    }
    // Keeps the order of the selection, so comparisons with this list check order as well as
    // membership.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (Object* o : kit->selection()) out.push_back(o->name());
        return out;
    }
};

}  // namespace kittest
