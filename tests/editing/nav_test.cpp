// Camera navigation: the angle clamp, the orbit starting where the camera looks, zoom limits, the
// pinch with fingers on one spot, and the marker's pulse.
#include <gtest/gtest.h>

#include <cmath>

#include "mainscene/nav.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"

namespace {

TEST(Nav, ClampAngle) {
    const float cases[][4] = {{-370, -80, 80, -10}, {370, -80, 80, 10}, {200, -80, 80, 80}, {-100, -80, 80, -80},
                              {30, -80, 80, 30}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(nav::ClampAngle(c[0], c[1], c[2]), c[3]) << c[0];
}

TEST(Nav, OrbitStartsFromTheCameraAndZoomStaysInLimits) {
    eng::World w;
    w.makeCurrent();
    auto* cam = w.create("cam");
    cam->add<eng::Camera>();
    cam->transform().setPosition({0, 0, -5});
    cam->transform().setEulerAngles({-20, -30, 0});  // reads back as 340 and 330
    auto* n = cam->add<nav>();
    n->Init();
    EXPECT_NEAR(n->yDeg, -20, 1e-3);
    EXPECT_NEAR(n->xDeg, -30, 1e-3);
    EXPECT_NEAR(n->distance, 5, 1e-4);
    // A small right-drag turns a little from there, not from the unsigned angle.
    nav::Inputs in;
    in.right = true;
    in.mouseX = 0.1f;
    const eng::quat before = cam->transform().rotation();
    n->step(in, 1.0f);  // full damping: the camera takes the wanted rotation
    EXPECT_NEAR(n->xDeg, -30 + 0.1f * 200 * 0.02f, 1e-3);
    EXPECT_GT(std::fabs(glm::dot(before, cam->transform().rotation())), 0.99f);
    // Wheel far in and far out: clamped to the limits.
    nav::Inputs wheel;
    wheel.wheel = 100;
    n->step(wheel, 0.1f);
    EXPECT_FLOAT_EQ(n->desiredDistance, n->minDistance);
    wheel.wheel = -1000;
    n->step(wheel, 0.1f);
    EXPECT_FLOAT_EQ(n->desiredDistance, n->maxDistance);
    const auto p = cam->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST(Nav, PinchWithFingersTogetherKeepsTheCameraFinite) {
    eng::World w;
    w.makeCurrent();
    auto* o = w.create("cam");
    auto* c = o->add<eng::Camera>();
    c->orthographicSize = 5;
    auto* t = o->add<touchcamera>();
    const eng::vec2 screen{800, 600};
    t->step({{100, 100}, {100, 100}}, screen);  // both fingers on one pixel
    t->step({{100, 100}, {300, 100}}, screen);
    t->step({{300, 100}, {300, 100}}, screen);
    const auto p = o->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_FLOAT_EQ(c->orthographicSize, 5) << "no zoom while a distance is under a pixel";
    // A real pinch: fingers twice as far apart halve the size.
    t->step({}, screen);
    t->step({{300, 300}, {400, 300}}, screen);
    t->step({{250, 300}, {450, 300}}, screen);
    EXPECT_NEAR(c->orthographicSize, 2.5f, 1e-4);
    // One finger drags the view.
    t->step({}, screen);
    t->step({{100, 100}}, screen);
    const float x0 = o->transform().position().x;
    t->step({{160, 100}}, screen);
    EXPECT_NEAR(o->transform().position().x, x0 - 60 * 2.5f / 600 * 2, 1e-4);
}

TEST(Nav, FocusMarkerTurnsAtItsBounds) {
    eng::World w;
    w.makeCurrent();
    auto* f = w.create("marker")->add<focustarget>();
    int turns[3] = {0, 0, 0}, k = 0, mode = 0;
    for (int step = 1; step <= 60 && k < 3; ++step) {
        f->fixedUpdate();
        if (f->mode != mode) {
            mode = f->mode;
            turns[k++] = step;
        }
    }
    EXPECT_EQ(turns[0], 11);
    EXPECT_EQ(turns[1], 33);
    EXPECT_EQ(turns[2], 55);
}

}  // namespace
