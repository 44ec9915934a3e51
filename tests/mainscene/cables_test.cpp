// Drawing a cable with the pointer while the scene runs, on real ray hits: press and release over one
// device's connector, move over another (the cable follows), release to lay it; Backspace drops the one
// being drawn; a source sphere's colour colours the cable unless it is unset; switching physics off ends
// every drawing.
#include <gtest/gtest.h>

#include "components/connection.h"
#include "components/subbasicsphere.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/rendersystem.h"

namespace {

using namespace eng;

struct Cables : ::testing::Test {
    World world;
    vantormain* vm = nullptr;
    Camera* cam = nullptr;
    Object *a = nullptr, *b = nullptr;

    void SetUp() override {
        world.makeCurrent();
        world.service<RenderSystem>().setScreenSize(800, 600);
        Object* c = world.create("Main Camera");
        c->setTag("MainCamera");
        cam = c->add<Camera>();
        c->transform().setPosition({0, 0, -10});
        c->transform().lookAt({0, 0, 0});
        a = end("A", {-2, 0, 0});
        b = end("B", {2, 0, 0});
        auto* o = world.create("main");
        vm = o->add<vantormain>();
        vm->wire = o->add<::wire>();
        vm->wire->ropemodel = wire::makeropemodel(world)->ref();
        wire::thewires.clear();
        vantormain::defpipecolor = {1, 1, 1, 1};
        frames(2);
        world.setAutoSimulation(true);  // cables are drawn while the scene runs
        frames(1);
    }
    void TearDown() override {
        for (std::size_t i = wire::thewires.size(); i-- > 0;) wire::removewire(wire::thewires[i].o.get());
    }
    // A cable end: a box whose direct child holds the connector.
    Object* end(const std::string& name, vec3 at) {
        Object* o = world.create(name);
        o->transform().setPosition(at);
        o->add<msystem>();
        o->add<BoxCollider>();
        world.create("pin", o)->add<connection>();
        return o;
    }
    Input& input() { return world.service<Input>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60);
    }
    void over(Object* o) {
        vec3 s = cam->worldToScreenPoint(o->transform().position());
        input().injectMouseMove({s.x, s.y});
        frames(1);
    }
    void click() {
        input().injectMouseButton(0, true);
        frames(1);
        input().injectMouseButton(0, false);
        frames(1);
    }
};

TEST_F(Cables, PressOnOneConnectorReleaseOnAnotherLaysACable) {
    over(a);
    click();
    EXPECT_EQ(vm->vlinkdrawingphase, 1);
    EXPECT_EQ(vm->vlinksourceo.get(), a);
    EXPECT_TRUE(wire::thewires.empty());
    // Releasing over the source itself never ends the drawing.
    click();
    EXPECT_EQ(vm->vlinkdrawingphase, 1);
    over(b);
    ASSERT_EQ(wire::thewires.size(), 1u);  // the cable follows the pointer from the first target on
    EXPECT_EQ(vm->vlinktargeto.get(), b);
    EXPECT_EQ(wire::thewires[0].col, (Color{1, 1, 1, 1}));
    input().injectMouseButton(0, true);
    frames(1);
    input().injectMouseButton(0, false);
    frames(1);
    EXPECT_EQ(vm->vlinkdrawingphase, 2);
    EXPECT_FALSE(vm->temppipe.get());
    frames(1);
    EXPECT_EQ(vm->vlinkdrawingphase, 0);
    EXPECT_EQ(wire::thewires.size(), 1u);  // laid: it stays
    EXPECT_TRUE(vantormain::scenechanged);
}

TEST_F(Cables, BackspaceDropsTheCableBeingDrawn) {
    over(a);
    click();
    over(b);
    ASSERT_EQ(wire::thewires.size(), 1u);
    input().injectKeyDown(key::Backspace);
    frames(1);
    input().injectKeyUp(key::Backspace);
    EXPECT_TRUE(wire::thewires.empty());
    EXPECT_EQ(vm->vlinkdrawingphase, 0);  // ended, and idle again in the same pass
    EXPECT_FALSE(vm->temppipe.get());
}

TEST_F(Cables, ASphereSourceColoursTheCableUnlessItsColourIsUnset) {
    struct Case {
        Color32 sphere;
        Color cable;
    } cases[] = {{{0, 0, 0, 0}, {1, 1, 1, 1}}, {{255, 0, 0, 255}, {1, 0, 0, 1}}};
    for (auto& c : cases) {
        for (std::size_t i = wire::thewires.size(); i-- > 0;) wire::removewire(wire::thewires[i].o.get());
        vantormain::defpipecolor = {1, 1, 1, 1};
        auto* sp = a->get<subbasicsphere>() ? a->get<subbasicsphere>() : a->add<subbasicsphere>();
        frames(1);  // the sphere part starts with its own colour
        sp->shapecolor = c.sphere;
        over(a);
        click();
        over(b);
        ASSERT_EQ(wire::thewires.size(), 1u);
        EXPECT_EQ(wire::thewires[0].col, c.cable);
        EXPECT_EQ(vantormain::defpipecolor, c.cable);  // an unset colour is not stored
        // Physics off ends the drawing and drops the unfinished cable.
        world.setAutoSimulation(false);
        frames(1);
        EXPECT_EQ(vm->vlinkdrawingphase, 0);
        EXPECT_TRUE(wire::thewires.empty());
        world.setAutoSimulation(true);
        frames(1);
    }
}

}  // namespace
