/*
 * Builds a small stage in code, without a scene file: sky camera, sun, warm point lamp and ground,
 * and on request a set of coloured shapes, a light beam and a title. Each shape goes through one
 * helper that gives it a mesh and a material of its own, and one cube also gets a component that
 * turns it every frame. The caller's world must be able to supply a render system, because the
 * ambient light is set there first.
 */
#include "app/demo.h"

#include "engine/core/world.h"
#include "engine/render/effects.h"
#include "engine/render/rendersystem.h"

namespace {

using namespace eng;

// Turns its object slowly, so a window shows the scene is alive.
class Spinner : public Component {
public:
    float degreesPerSecond = 30;
    void update() override {
        // Scaling by the frame time keeps the speed independent of the frame rate: at 30 degrees
        // per second a frame of 1/60 s turns it by 0.5 degrees.
        transform().rotate(vec3(0, degreesPerSecond * float(world().clock().deltaTime()), 0), true);
    }
};

// Every call makes a new material, so naming or recolouring one shape leaves the others alone.
std::shared_ptr<Material> lit(Color c) {
    auto m = std::make_shared<Material>();
    m->setColor(c);
    return m;
}

Object* shape(World& w, const char* name, PrimitiveType type, vec3 pos, vec3 scale, Color c) {
    Object* o = w.create(name);
    o->transform().setPosition(pos);
    o->transform().setLocalScale(scale);
    o->add<MeshFilter>()->setSharedMesh(Mesh::primitive(type));
    auto m = lit(c);
    m->setName(name);
    o->add<MeshRenderer>()->setSharedMaterial(m);
    return o;
}

}  // namespace

void buildDemoScene(World& w, bool shapes) {
    auto& rs = w.service<RenderSystem>();
    rs.ambientLight = {0.28f, 0.28f, 0.32f, 1};

    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::Skybox;
    cam->transform().setPosition({0, 4.5f, -10});
    cam->transform().lookAt({0, 1, 0});

    Object* sun = w.create("Directional Light");
    auto* l = sun->add<Light>();
    l->intensity = 0.9f;
    sun->transform().setEulerAngles({50, -30, 0});
    Object* lamp = w.create("Point Light");
    auto* pl = lamp->add<Light>();
    pl->type = LightType::Point;
    pl->color = {1, 0.85f, 0.6f, 1};
    pl->range = 8;
    pl->intensity = 0.8f;
    lamp->transform().setPosition({-3, 2.5f, -2});

    shape(w, "Ground", PrimitiveType::Plane, {0, 0, 0}, {2, 1, 2}, {0.55f, 0.58f, 0.52f, 1});
    if (!shapes) return;
    // Each shape's height is half its size, so it rests on the ground at y = 0: the 1.5 cube sits
    // at 0.75, the 1.2 sphere at 0.6.
    shape(w, "Red Cube", PrimitiveType::Cube, {-2.5f, 0.5f, 0}, {1, 1, 1}, {0.85f, 0.15f, 0.12f, 1})->add<Spinner>();
    shape(w, "Green Cube", PrimitiveType::Cube, {0, 0.75f, 1.5f}, {1.5f, 1.5f, 1.5f}, {0.2f, 0.7f, 0.25f, 1});
    shape(w, "Blue Cube", PrimitiveType::Cube, {2.6f, 0.4f, -0.5f}, {0.8f, 0.8f, 0.8f}, {0.15f, 0.3f, 0.85f, 1});
    shape(w, "Yellow Sphere", PrimitiveType::Sphere, {1.2f, 0.6f, -2}, {1.2f, 1.2f, 1.2f}, {0.95f, 0.8f, 0.15f, 1});
    shape(w, "White Sphere", PrimitiveType::Sphere, {-1, 0.45f, -2.5f}, {0.9f, 0.9f, 0.9f}, {0.95f, 0.95f, 0.95f, 1});

    Object* beam = w.create("Beam");
    beam->transform().setPosition({3.5f, 4, 2});
    beam->transform().lookAt({2.6f, 0, -0.5f});
    auto* lb = beam->add<LightBeam>();
    lb->color = {1, 0.95f, 0.7f, 0.35f};
    // The beam's aim point under the blue cube is about 4.8 units away, so the light fades out
    // shortly before the ground.
    lb->fallOffEnd = 4.5f;

    Object* title = w.create("Title");
    title->transform().setPosition({0, 3.2f, 1});
    title->transform().setEulerAngles({15, 0, 0});
    auto* t = title->add<TextMesh>();
    t->setText("Vantor");
    t->setCharacterSize(1.4f);
    t->setAnchor(TextAnchor::MiddleCenter);
    t->setColor({0.1f, 0.15f, 0.35f, 1});
}
