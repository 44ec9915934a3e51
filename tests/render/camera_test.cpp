// Projection of known points, rays through pixels, viewports and the main camera (null backend).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/render/rendersystem.h"

using namespace eng;

namespace {
void expectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(CameraTest, WorldToScreenOfKnownPoints) {
    World w;
    w.service<RenderSystem>().setScreenSize(200, 100);
    Camera* cam = w.create("cam")->add<Camera>();
    cam->fieldOfView = 90;  // tan(45) = 1: at distance 10 the view is 20 high and 40 wide
    struct Case {
        glm::vec3 world, screen;
    };
    const Case cases[] = {
        {{0, 0, 10}, {100, 50, 10}},  {{10, 0, 10}, {150, 50, 10}}, {{0, 5, 10}, {100, 75, 10}},
        {{-20, -10, 10}, {0, 0, 10}}, {{0, 0, 1}, {100, 50, 1}},
    };
    for (auto& c : cases) expectNear(cam->worldToScreenPoint(c.world), c.screen);
    // Behind the camera: negative depth.
    EXPECT_LT(cam->worldToScreenPoint({0, 0, -10}).z, 0.0f);
    // In the camera's plane the projection is not finite.
    glm::vec3 p = cam->worldToScreenPoint({1, 0, 0});
    EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y));

    // The camera turned and moved: a point straight ahead lands in the centre.
    cam->transform().setPosition({5, 1, 0});
    cam->transform().setEulerAngles({0, 90, 0});  // looks along +x
    expectNear(cam->worldToScreenPoint({15, 1, 0}), {100, 50, 10});
    expectNear(cam->worldToScreenPoint({15, 1, -10}), {150, 50, 10});  // right of a camera facing +x is -z

    // Viewport rect: the right half of the screen.
    cam->rect = {0.5f, 0, 0.5f, 1};
    EXPECT_EQ(cam->pixelWidth(), 100);
    expectNear(cam->worldToScreenPoint({15, 1, 0}), {150, 50, 10});

    cam->orthographic = true;
    cam->orthographicSize = 5;
    cam->rect = {0, 0, 1, 1};
    expectNear(cam->worldToScreenPoint({8, 1 + 2.5f, 0}), {100, 75, 3});
}

TEST(CameraTest, ScreenRaysGoThroughTheProjectedPoint) {
    World w;
    w.service<RenderSystem>().setScreenSize(320, 240);
    Camera* cam = w.create("cam")->add<Camera>();
    cam->transform().setPosition({1, 2, -3});
    cam->transform().setEulerAngles({20, 30, 0});
    for (bool ortho : {false, true}) {
        cam->orthographic = ortho;
        for (glm::vec3 target : {glm::vec3(0, 0, 5), glm::vec3(3, -1, 8), glm::vec3(-2, 4, 2)}) {
            glm::vec3 s = cam->worldToScreenPoint(target);
            Ray r = cam->screenPointToRay({s.x, s.y});
            glm::vec3 toTarget = target - r.origin;
            float along = glm::dot(toTarget, r.direction);
            EXPECT_GT(along, 0.0f);
            EXPECT_LT(glm::length(toTarget - r.direction * along), 1e-3f) << ortho;
            expectNear(cam->screenToWorldPoint(s), target, 2e-3f);
        }
    }
}

TEST(CameraTest, MainCameraIsTheFirstLiveTaggedOne) {
    World w;
    EXPECT_EQ(Camera::main(w), nullptr);
    Object* a = w.create("a");
    a->add<Camera>();
    Object* b = w.create("b");
    b->setTag("MainCamera");
    Camera* cb = b->add<Camera>();
    Object* c = w.create("c");
    c->setTag("MainCamera");
    Camera* cc = c->add<Camera>();
    EXPECT_EQ(Camera::main(w), cb);
    cb->setEnabled(false);
    EXPECT_EQ(Camera::main(w), cc);
    c->setActive(false);
    EXPECT_EQ(Camera::main(w), nullptr);
}
