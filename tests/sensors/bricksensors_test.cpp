// Brick sensors over real physics: the detectors' system rules and the brick readings.
#include <gtest/gtest.h>

#include "core/msubsystem.h"
#include "core/msystem.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "localisation/language.h"
#include "sensors/bricksensors.h"

namespace {

using eng::vec3;

// Holds one world without gravity and a kinematic rig, so what a detector overlaps depends only on
// the positions a test sets. A test calls make for its sensors, then target, then steps, and reads
// the sensor's fields. Sensors made on one Brick share the same origin and reach, so a single
// target serves them all.
struct Brick {
    eng::World w;
    // Bound from w in the constructor's initialiser list, so w must stay declared before it.
    eng::PhysicsWorld& pw;
    eng::Object* rig = nullptr;
    Brick() : pw(w.service<eng::PhysicsWorld>()) {
        sensors::registerbricksensortypes();
        // The placement test compares a French message, which ties it to this setting.
        language::newlang = "fr";
        w.makeCurrent();
        w.setAutoSimulation(true);
        pw.setGravity({0, 0, 0});
        rig = w.create("brick");
        rig->add<msystem>();
        rig->add<eng::RigidBody>()->setIsKinematic(true);
    }
    // A brick sensor with its detector child (trigger one unit along +x).
    template <class S, class D>
    S* make() {
        eng::Object* o = w.create("part", rig);
        o->add<msubsystem>();
        auto* s = o->add<S>();
        eng::Object* det = w.create("sensor", o);
        auto* c = det->add<eng::BoxCollider>();
        c->setSize({1, 0.2f, 0.2f});
        // Centre 0.5 with length 1 spans x from 0 to 1, so the detector's origin lies on the
        // trigger's near face.
        c->setCenter({0.5f, 0, 0});
        c->setIsTrigger(true);
        det->add<D>();
        s->sensor = det;
        return s;
    }
    // A kinematic system whose own collider's near face is at x; colour on its own renderer.
    eng::Object* target(float x, eng::Color col, bool colliderOnChild = false) {
        eng::Object* t = w.create("t");
        // The box is 0.2 wide, so its centre goes 0.1 past the wanted face: x = 0.5 gives a centre
        // of 0.6 and a span of 0.5 to 0.7.
        t->transform().setPosition({x + 0.1f, 0, 0});
        t->add<msystem>();
        t->add<eng::RigidBody>()->setIsKinematic(true);
        eng::Object* holder = colliderOnChild ? w.create("child", t) : t;
        holder->add<eng::BoxCollider>()->setSize(vec3(0.2f));
        auto m = std::make_shared<eng::Material>();
        m->setColor(col);
        t->add<eng::MeshRenderer>()->setSharedMaterial(m);
        return t;
    }
    void steps(int n) {
        // Each frame lasts one fixed step, so n counts physics steps, not rendered time.
        for (int i = 0; i < n; ++i) w.frame(w.clock().fixedDeltaTime());
    }
};

TEST(BrickSensors, DistanceReadingsAndNothingValues) {
    Brick b;
    auto* ir = b.make<sublegoev3irsensor, irsensor>();
    auto* us = b.make<sublegoev3ussensor, irsensor>();
    auto* di = b.make<sublegoev4distancesensor, irsensor>();
    b.steps(3);
    EXPECT_EQ(ir->value, 100);
    EXPECT_EQ(us->value, 255);
    EXPECT_EQ(di->value, 200);
    b.target(0.5f, {1, 1, 1, 1});
    b.steps(3);
    // Half the reach gives the ev4 sensor half of its nothing value, 100 of 200. The other two
    // scale apart from theirs: 35 is not half of 100, nor 125 half of 255.
    EXPECT_EQ(ir->value, 35);
    EXPECT_EQ(us->value, 125);
    EXPECT_EQ(di->value, 100);
    // Stop: values 0 until the next step.
    ir->object().get<msubsystem>()->_externstop.invoke();
    // No step runs between the stop and this read, so the zero comes from the stop handler itself.
    EXPECT_EQ(ir->value, 0);
}

TEST(BrickSensors, ColourReadingsAndDetectorRules) {
    struct Case {
        eng::Color c;
        float rv, gv, bv, lv;
    };
    // Channels scale to 350, so 0.5 gives 175. Pure red has lv 100 just like white, which fits the
    // largest channel and not a mean, which would give about 33.
    const Case cases[] = {{{1, 1, 1, 1}, 350, 350, 350, 100}, {{1, 0, 0, 1}, 350, 0, 0, 100},
                          {{0.5f, 0.5f, 0.5f, 1}, 175, 175, 175, 50}, {{0, 1, 0, 1}, 0, 350, 0, 100},
                          {{0, 0, 1, 1}, 0, 0, 350, 100}};
    // A new Brick per case keeps the previous target out of the trigger.
    for (auto& c : cases) {
        Brick b;
        auto* col = b.make<sublegoev3colorsensor, colorsensor>();
        b.target(0.5f, c.c, true);  // collider on a child: the colour detector climbs to the system
        b.steps(3);
        EXPECT_EQ(col->rv, c.rv);
        EXPECT_EQ(col->gv, c.gv);
        EXPECT_EQ(col->bv, c.bv);
        EXPECT_EQ(col->lv, c.lv);
    }
    Brick b;  // the infrared detector is blind to a system's child colliders
    auto* ir = b.make<sublegoev3irsensor, irsensor>();
    b.target(0.5f, {1, 1, 1, 1}, true);
    b.steps(3);
    // 100 is the nothing value; the same target with the collider on the system itself reads 35 in
    // the distance test.
    EXPECT_EQ(ir->value, 100);
}

TEST(BrickSensors, OriginInsideAndTouch) {
    Brick b;
    auto* col = b.make<sublegoev3colorsensor, colorsensor>();
    auto* ir = b.make<sublegoev3irsensor, irsensor>();
    // The box spans -0.1 to 0.1 around the origin. The two detectors answer this differently: the
    // colour sensor's value becomes 1000, the infrared one reads 0, not its nothing value of 100.
    b.target(-0.1f, {1, 1, 1, 1});  // the detectors' origin inside the box
    b.steps(3);
    EXPECT_FLOAT_EQ(col->value, 1000);
    EXPECT_EQ(ir->value, 0);
    eng::Object* o = b.w.create("touch", b.rig);
    o->add<msubsystem>();
    auto* t = o->add<sublegoev3touchsensor>();
    eng::Object* mp = b.w.create("mobile", o);
    t->mobilepart = mp;
    // The press limit is exclusive: -0.01 exactly is still released, -0.011 is pressed.
    mp->transform().setLocalPosition({0, 0, -0.01f});
    b.steps(1);
    EXPECT_FALSE(t->value);
    mp->transform().setLocalPosition({0, 0, -0.011f});
    b.steps(1);
    EXPECT_TRUE(t->value);
}

TEST(BrickSensors, PlacementWithoutParentOrBrick) {
    Brick b;
    auto* ir = b.make<sublegoev3irsensor, irsensor>();
    b.steps(1);
    std::string err;
    // The rig is a system but has no brick component, so the check refuses the part with -1 and
    // fills err.
    EXPECT_EQ(ir->object().get<msubsystem>()->_externspawned.invoke(err), -1);
    EXPECT_EQ(err, "Cet objet doit avoir un ascendant brique Lego ev3");
}

}  // namespace
