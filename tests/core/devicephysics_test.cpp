// The device model over real physics: restore's mass rules, physic-material instancing at activation, and
// contact lists fed by trigger events.
#include <gtest/gtest.h>

#include "core/contactmanager.h"
#include "core/msystem.h"
#include "engine/physics/physics.h"
#include "tests/physics/scene.h"

namespace {

using physics_test::Scene;

// One row of the table: the record and permission given to restore, then the mass, kinematic state
// and record expected afterwards.
struct RestoreCase {
    float imass;
    bool cansetmass;
    float expectedmass;
    bool expectedkinematic;
    // Differs from imass in the first row alone, where -2 is written back as 0; without cansetmass
    // the -2 stays as it was.
    float storedimass;
};

TEST(DevicePhysics, RestoreMassRules) {
    const RestoreCase cases[] = {
        {-2, true, 0, true, 0},          // a negative record is stored as 0, and 0 is kinematic
        {0, true, 0, true, 0},
        {1e-5f, true, 1e-5f, false, 1e-5f},  // exactly the threshold still moves
        {3, true, 3, false, 3},
        {-2, false, 7, false, -2},       // without cansetmass neither mass nor kinematic change
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "imass " << c.imass << " cansetmass " << c.cansetmass);
        // A fresh scene for each row, so that no body carries its mass or kinematic state into the
        // next.
        Scene s;
        eng::Object* o = s.box({0, 0, 0}, eng::vec3(1), 7);
        auto* m = o->add<msystem>();
        EXPECT_FLOAT_EQ(m->imass, 7.0f);  // recorded at activation
        // Set after the component was added, because activation has by then recorded 7 over
        // whatever imass held. The body still weighs 7 here, which is what the row without
        // cansetmass expects to find.
        m->cansetmass = c.cansetmass;
        m->imass = c.imass;
        m->restore();
        auto* rb = o->get<eng::RigidBody>();
        EXPECT_NEAR(rb->mass(), c.expectedmass, 1e-6f);  // the body keeps a tiny positive mass for 0
        EXPECT_EQ(rb->isKinematic(), c.expectedkinematic);
        EXPECT_FLOAT_EQ(m->imass, c.storedimass);
    }
}

TEST(DevicePhysics, SaveinitialWithoutMaterialRecordsZeroAndResetZeroesVelocities) {
    Scene s;
    eng::Object* o = s.box({0, 0, 0}, eng::vec3(1), 2);
    // The wheel is a child with a rigid body of its own, so the test shows that reset reaches
    // bodies below the root as well.
    eng::Object* wheel = s.box({1, 0, 0}, eng::vec3(0.5f), 1, o, "wheel");
    auto* m = o->add<msystem>();
    // The box has no material assigned, and the recorded friction and bounce are then 0 and not
    // some engine default.
    EXPECT_EQ(m->isfriction, 0.0f);
    EXPECT_EQ(m->ibouncing, 0.0f);
    o->get<eng::RigidBody>()->setVelocity({1, 2, 3});
    wheel->get<eng::RigidBody>()->setAngularVelocity({0, 5, 0});
    int resets = 0;
    m->externreset.add([&] { ++resets; });
    m->reset();
    EXPECT_EQ(o->get<eng::RigidBody>()->velocity(), eng::vec3(0));
    EXPECT_EQ(wheel->get<eng::RigidBody>()->angularVelocity(), eng::vec3(0));
    EXPECT_EQ(resets, 1);
}

// The template supplies the combine modes and the collider's own material supplies the numbers:
// static friction stays 0.9 although the template says 0.2.
TEST(DevicePhysics, PhysicMaterialTemplatesGiveCombineModesAndKeepTheDevicesValues) {
    Scene s;
    eng::Object* o = s.box({0, 0, 0}, eng::vec3(1), 1);
    o->setActive(false);  // author the template before activation
    auto* c = o->get<eng::BoxCollider>();
    eng::PhysicMaterial mine;
    mine.staticFriction = 0.9f;
    mine.dynamicFriction = 0.8f;
    mine.bounciness = 0.1f;
    c->setMaterial(mine);
    auto* m = o->add<msystem>();
    // The flag and the template list are read at activation, so both have to be set while the
    // object is still inactive.
    m->cansetphysmat = true;
    auto tmpl = std::make_shared<eng::PhysicMaterial>();
    tmpl->staticFriction = 0.2f;
    tmpl->frictionCombine = eng::PhysicMaterialCombine::Maximum;
    tmpl->bounceCombine = eng::PhysicMaterialCombine::Minimum;
    m->tobeinstanciedphysicmaterials = {tmpl};
    o->setActive(true);
    const eng::PhysicMaterial& got = c->effectiveMaterial();
    EXPECT_EQ(got.frictionCombine, eng::PhysicMaterialCombine::Maximum);
    EXPECT_EQ(got.bounceCombine, eng::PhysicMaterialCombine::Minimum);
    EXPECT_FLOAT_EQ(got.staticFriction, 0.9f);
    // Activation also records the values in use, and restore later works from this record.
    EXPECT_FLOAT_EQ(m->isfriction, 0.9f);
    EXPECT_FLOAT_EQ(m->idfriction, 0.8f);
    // restore puts the recorded values back into the instance.
    c->material().staticFriction = 0.1f;
    // The instance was just changed to 0.1, so getting 0.9 back proves that the recorded value is
    // written to the material.
    m->restore();
    EXPECT_FLOAT_EQ(c->effectiveMaterial().staticFriction, 0.9f);
}

// A zone device with a contactmanager and a trigger; device B with two colliders moves through it.
struct ContactPhysics : ::testing::Test {
    // The zone is a cube of size 2 around the origin, reaching from -1 to 1 on x. Device b carries
    // its boxes at -0.6 and 0.6 from its centre, so one of them can be inside while the other is
    // out.
    Scene s;
    eng::Object* zone = nullptr;
    contactmanager* cm = nullptr;
    eng::Object* b = nullptr;
    void SetUp() override {
        // Without gravity nothing falls, and moveb alone decides where the boxes are.
        s.pw.setGravity({0, 0, 0});
        zone = s.box({0, 0, 0}, eng::vec3(2), 0, nullptr, "zone");
        zone->get<eng::BoxCollider>()->setIsTrigger(true);
        zone->add<msystem>();
        cm = zone->add<contactmanager>();
        b = s.w.create("b");
        b->transform().setPosition({-5, 0, 0});
        b->add<msystem>();
        // One kinematic body on the root carries both boxes, so they move together when the root's
        // transform is set.
        b->add<eng::RigidBody>()->setIsKinematic(true);
        s.box({-0.6f, 0, 0}, eng::vec3(0.4f), 0, b, "b.front");
        s.box({0.6f, 0, 0}, eng::vec3(0.4f), 0, b, "b.back");
        // A step with b at -5 makes sure that it starts outside the zone.
        s.steps(1);
    }
    // Setting the transform sends no event by itself; the physics steps afterwards report the
    // enter and exit.
    void moveb(float x) {
        b->transform().setPosition({x, 0, 0});
        s.steps(2);
    }
    bool incontact() const { return contactmanager::isinlist(cm->incontact, *b); }
};

TEST_F(ContactPhysics, DeviceIsOutOnlyWhenItsLastColliderLeaves) {
    moveb(-1.5f);  // back part (x -0.9) inside, front part (x -2.1) outside
    EXPECT_TRUE(incontact());
    moveb(0);  // both inside
    EXPECT_TRUE(incontact());
    // The front box is now at 0.9 and the back box at 2.1, so an exit has arrived for one collider
    // while the device must stay listed.
    moveb(1.5f);  // one part left the zone, the other is still in it
    EXPECT_TRUE(incontact());
    // The boxes are at 4.4 and 5.6, both clear of the zone.
    moveb(5);
    EXPECT_FALSE(incontact());
    EXPECT_TRUE(contactmanager::isinlist(cm->entered, *b));  // the latch stays
    zone->get<msystem>()->run();
    EXPECT_TRUE(cm->entered.empty());
}

TEST_F(ContactPhysics, ColliderDestroyedInsideTheZoneThenTheOtherLeaves) {
    moveb(0);
    ASSERT_TRUE(incontact());
    // The destroyed box must neither drop the device now, while the other box is inside, nor hold
    // it in the list after that one has left.
    b->child(0)->destroy();
    s.steps(2);
    EXPECT_TRUE(incontact());  // the other part is still inside
    moveb(5);
    EXPECT_FALSE(incontact());
}

}  // namespace

#include "core/msubsystem.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace {

TEST(DeviceMaterials, EachDeviceGetsItsOwnCopyOfTheNamedMaterials) {
    eng::World w;
    auto red = std::make_shared<eng::Material>();
    red->setName("Red");
    auto blue = std::make_shared<eng::Material>();
    blue->setName("Blue");
    eng::Object* root = w.create("dev");
    // Kept inactive while the materials are assigned, because the copies are made when the device
    // is activated.
    root->setActive(false);
    eng::Object* a = w.create("a", root);
    eng::Object* b = w.create("b", root);
    eng::Object* c = w.create("c", b);
    c->setActive(false);  // inactive renderers get their copy too
    auto* ra = a->add<eng::MeshRenderer>();
    auto* rb = b->add<eng::MeshRenderer>();
    auto* rc = c->add<eng::MeshRenderer>();
    ra->setSharedMaterial(red);
    rb->setSharedMaterial(blue);
    rc->setSharedMaterial(red);
    auto* m = root->add<msystem>();
    m->tobeinstanciedmaterials = {red};
    // A null entry in the renderer list must not stop the copying.
    m->renderers = {nullptr};
    root->setActive(true);
    // Pointers are compared to tell a copy from the shared original; the name is checked apart,
    // since a copy has to keep it.
    EXPECT_NE(ra->sharedMaterial(), red);
    EXPECT_EQ(ra->sharedMaterial()->name(), "Red");
    EXPECT_NE(rc->sharedMaterial(), red);
    // Blue is not in tobeinstanciedmaterials, so its renderer goes on sharing the original.
    EXPECT_EQ(rb->sharedMaterial(), blue);
    EXPECT_NE(ra->sharedMaterial(), rc->sharedMaterial());  // one copy per renderer
}

TEST(DeviceMaterials, CreateMatCopiesPropertiesOntoTheStandardShader) {
    eng::Material src("Standard");
    src.setName("Paint");
    src.setColor({0.2f, 0.4f, 0.6f, 1});
    auto m = msubsystem::CreateMat(src);
    EXPECT_EQ(m->name(), "Paint");
    EXPECT_EQ(m->color(), src.color());
    // A default-constructed material serves as the reference for the standard shader.
    EXPECT_EQ(m->shader(), eng::Material().shader());
}

TEST(DeviceMaterials, PartVisibilityDrivesItsRenderer) {
    eng::World w;
    eng::Object* o = w.create("part");
    auto* r = o->add<eng::MeshRenderer>();
    auto* part = o->add<msubsystem>();
    // The part has no renderer list set up here; it acts on the renderer of its own object.
    part->setvisibility(false);
    EXPECT_FALSE(r->enabled());
    part->setvisibility(true);
    EXPECT_TRUE(r->enabled());
}

}  // namespace
