// Scene sensors over real physics: trigger contact tables by system, the readings, the block and program
// strings through the device stub, the knobs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/components.h"
#include "components/partlibrary.h"
#include "engine/audio/audio.h"
#include "engine/io/files.h"
#include "engine/render/camera.h"
#include "components/substub.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "localisation/language.h"
#include "blocks/iseditor.h"
#include "python/ipython.h"
#include "python/value.h"
#include "python/vm.h"
#include "sensors/scenesensors.h"

namespace {

using eng::vec3;

// A kinematic rig device with one sensor child facing +x (trigger one unit long), and target systems.
struct Bench {
    eng::World w;
    eng::PhysicsWorld& pw;
    eng::Object* rig = nullptr;
    eng::Object* sensor = nullptr;
    Bench() : pw(w.service<eng::PhysicsWorld>()) {
        sensors::registertypes();
        language::newlang = "fr";
        w.makeCurrent();
        pw.setGravity({0, 0, 0});
        rig = w.create("rig");
        rig->add<msystem>();
        rig->add<midevice>()->devicename = "Mon robot";
        rig->add<eng::RigidBody>()->setIsKinematic(true);
        sensor = w.create("sensor", rig);
        sensor->add<msubsystem>();
        sensor->add<misubdevice>();
        auto* c = sensor->add<eng::BoxCollider>();
        c->setSize({1, 0.2f, 0.2f});
        c->setCenter({0.5f, 0, 0});
        c->setIsTrigger(true);
    }
    template <class S>
    S* make() {
        return sensor->add<S>();
    }
    // A kinematic system with boxes of size 0.2 at the given local x positions.
    eng::Object* target(const char* name, std::initializer_list<float> xs, float at = 0) {
        eng::Object* t = w.create(name);
        t->transform().setPosition({at, 0, 0});
        t->add<msystem>();
        t->add<eng::RigidBody>()->setIsKinematic(true);
        for (float x : xs) {
            eng::Object* b = w.create("part", t);
            b->transform().setLocalPosition({x, 0, 0});
            b->add<eng::BoxCollider>()->setSize(vec3(0.2f));
        }
        return t;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) w.frame(w.clock().fixedDeltaTime());
    }
    void play() { sensor->get<msubsystem>()->_externplay.invoke(); }
    void stop() { sensor->get<msubsystem>()->_externstop.invoke(); }
};

TEST(SceneSensors, DistanceIsTheNearestSystemAndSurvivesOneColliderLeaving) {
    Bench b;
    auto* s = b.make<subsensordistance>();
    eng::Object* t = b.target("t", {0.6f, 0.9f});  // faces at 0.5 and 0.8
    b.steps(2);
    ASSERT_EQ(s->contacts.entries().size(), 1u);
    EXPECT_NEAR(s->value(), 0.5, 1e-5);
    // The nearer collider goes: the system stays listed at the other's distance.
    b.w.destroy(t->children()[0]);
    b.steps(2);
    ASSERT_EQ(s->contacts.entries().size(), 1u);
    EXPECT_NEAR(s->value(), 0.8, 1e-5);
    // Disabled: dropped in the next step, nothing seen reads 1.
    t->children()[0]->get<eng::BoxCollider>()->setEnabled(false);
    b.steps(2);
    EXPECT_TRUE(s->contacts.empty());
    EXPECT_DOUBLE_EQ(s->value(), 1.0);
}

TEST(SceneSensors, DistanceTiesScaleAndInside) {
    Bench b;
    auto* s = b.make<subsensordistance>();
    eng::Object* t1 = b.target("t1", {0.6f});
    b.target("t2", {0.6f});
    b.steps(2);
    ASSERT_EQ(s->contacts.entries().size(), 2u);
    float d;
    EXPECT_EQ(s->contacts.nearest(d), 0);  // first listed wins a tie
    b.sensor->transform().setLocalScale({2, 1, 1});
    EXPECT_NEAR(s->value(), 0.25, 1e-5);
    b.sensor->transform().setLocalScale({0, 1, 1});
    EXPECT_DOUBLE_EQ(s->value(), 1.0);  // no usable scale reads as nothing seen
    b.sensor->transform().setLocalScale({1, 1, 1});
    // Origin inside a convex box: the ray from inside meets nothing, the distance is 0.
    t1->transform().setPosition({-0.6f + 0.05f, 0, 0});
    b.steps(2);
    EXPECT_NEAR(s->value(), 0.0, 1e-6);
}

TEST(SceneSensors, SystemRulesOwnDeviceAndNoSystem) {
    Bench b;
    auto* prox = b.make<subsensorproximity>();
    // A collider of the sensor's own device and one that belongs to no system.
    eng::Object* own = b.w.create("own", b.rig);
    own->transform().setLocalPosition({0.6f, 0, 0});
    own->add<eng::RigidBody>()->setIsKinematic(true);
    own->add<eng::BoxCollider>()->setSize(vec3(0.2f));
    eng::Object* loose = b.w.create("loose");
    loose->transform().setPosition({0.6f, 0, 0});
    loose->add<eng::RigidBody>()->setIsKinematic(true);
    loose->add<eng::BoxCollider>()->setSize(vec3(0.2f));
    b.steps(2);
    EXPECT_FALSE(prox->value());
    eng::Object* t = b.target("t", {0.6f, 0.9f});
    b.steps(2);
    EXPECT_TRUE(prox->value());
    b.w.destroy(t->children()[1]);
    b.steps(2);
    EXPECT_TRUE(prox->value());  // one collider still in
}

TEST(SceneSensors, LineSensorSeesItsOwnDeviceAndAsystemInsideAtRunStart) {
    Bench b;
    auto* line = b.make<subsensorline>();
    // A part of the sensor's own device on its own body (a jointed part).
    eng::Object* own = b.w.create("own", b.rig);
    own->transform().setLocalPosition({0.6f, 0, 0});
    own->add<eng::RigidBody>()->setIsKinematic(true);
    own->add<eng::BoxCollider>()->setSize(vec3(0.2f));
    b.steps(2);
    ASSERT_TRUE(line->value());
    EXPECT_EQ(line->contacts.incontact()[0], b.rig);
    b.play();
    EXPECT_FALSE(line->value());
    b.steps(1);  // the next stay counts it again
    EXPECT_TRUE(line->value());
    EXPECT_EQ(line->debugtext(0), "Vrai");
}

TEST(SceneSensors, ColourOfTheNearestSystemBasicPartsAndParent) {
    Bench b;
    auto* col = b.make<subsensorcolor>();
    // A basic cube with its own red material, not under a system.
    eng::Object* cube = b.w.create("cube");
    cube->transform().setPosition({0.6f, 0, 0});
    cube->add<eng::RigidBody>()->setIsKinematic(true);
    cube->add<eng::BoxCollider>()->setSize(vec3(0.2f));
    cube->add<msubsystem>()->internalname = "basic.cube";
    auto* mr = cube->add<eng::MeshRenderer>();
    auto m = std::make_shared<eng::Material>();
    m->setColor(eng::Color{1, 0, 0, 1});
    mr->setSharedMaterial(m);
    b.steps(2);
    float d, r, g, bl;
    ASSERT_TRUE(col->getshortest(d, r, g, bl));
    EXPECT_NEAR(d, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_EQ(col->debugtext(0), "1.00");
    EXPECT_EQ(col->debugtext(1), "0.00");
    EXPECT_FALSE(mr->sharedMaterials().empty());
    // The sensor origin inside: counted at 1000.
    cube->transform().setPosition({0.05f, 0, 0});
    b.steps(2);
    ASSERT_TRUE(col->getshortest(d, r, g, bl));
    EXPECT_FLOAT_EQ(d, 1000);
}

TEST(SceneSensors, StringsThroughTheStub) {
    struct Case {
        const char* lang;
        const char* name;
        const char* line;
        const char* start;
    };
    const Case cases[] = {
        {"fr", "Avant", "value#2#e000000#Capteur de distance (valeur entre 0 et 1) pour Avant#706025#e6bf4c",
         "# monrobot.avant.distancesensor()"},
        {"en", "Avant", "value#2#e000000#Distance sensor (value between 0 and 1) for Avant#706025#e6bf4c",
         "# monrobot.avant.distancesensor()"},
        {"fr", "2", "value#2#e000000#Capteur de distance (valeur entre 0 et 1) 2#706025#e6bf4c",
         "# monrobot.2.distancesensor()"},
        {"fr", "", "value#2#e000000#Capteur de distance (valeur entre 0 et 1)#706025#e6bf4c",
         "# monrobot.distancesensor()"},
        {"en", "[FR]Avant|[EN]Front", "value#2#e000000#Distance sensor (value between 0 and 1) for Front#706025#e6bf4c",
         "# monrobot.front.distancesensor()"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.name);
        Bench b;
        language::newlang = c.lang;
        b.sensor->get<misubdevice>()->subdevicename = c.name;
        b.make<subsensordistance>();
        auto* st = b.rig->add<substub>();
        b.rig->walk([&](eng::Object& x) {
            st->gs.push_back(&x);
            return true;
        });
        b.steps(5);
        std::string cats, blks;
        b.rig->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
        EXPECT_EQ(blks, c.line);
        std::string prog;
        st->sgetstartprog.invoke(prog, "monrobot");
        EXPECT_NE(prog.find(c.start), std::string::npos) << prog;
    }
}

TEST(SceneSensors, ColourLabelsKeepTheBlank) {
    Bench b;
    b.sensor->get<misubdevice>()->subdevicename = "Avant";
    auto* col = b.make<subsensorcolor>();
    b.steps(1);
    EXPECT_EQ(col->frame.label(*b.sensor, subsensorcolor::def(), 0), "Composante rouge  pour Avant");
    b.sensor->get<misubdevice>()->subdevicename = "";
    EXPECT_EQ(col->frame.label(*b.sensor, subsensorcolor::def(), 0), "Composante rouge ");
    b.sensor->get<misubdevice>()->subdevicename = "2";
    auto* line = b.make<subsensorline>();
    EXPECT_EQ(line->frame.label(*b.sensor, subsensorline::def(), 0), "Ligne détectée pour 2");
}

TEST(SceneSensors, ApplyChecks) {
    Bench b;
    auto* s = b.make<subsensortemperature>();
    b.steps(1);
    s->frame.fname = {"monrobot_temperaturesensor"};
    Quenlet::Machine machine;
    auto call = [&](Quenlet::Args* a) -> std::string {
        try {
            auto v = s->Apply("monrobot_temperaturesensor", machine, nullptr, a, nullptr);
            return v ? "value" : "none";
        } catch (const Quenlet::PyError& e) {
            return e.message;
        }
    };
    EXPECT_EQ(call(nullptr), "no module imported for monrobot_temperaturesensor");
    s->frame._importloaded[0] = 1;
    EXPECT_EQ(call(nullptr), "value");
    Quenlet::Args one{Quenlet::Value::int32(1)};
    EXPECT_EQ(call(&one), "monrobot_temperaturesensor expect no argument");
    Quenlet::Machine* m = nullptr;
    EXPECT_FALSE(s->Apply("other", *m, nullptr, nullptr, nullptr));
}

TEST(SceneSensors, KnobsWriteEverySensorOfTheirClass) {
    Bench b;
    auto* t1 = b.make<subsensortemperature>();
    auto* wet = b.make<subsensorwet>();
    eng::Object* o2 = b.w.create("other", b.rig);
    o2->add<msubsystem>();
    auto* t2 = o2->add<subsensortemperature>();
    o2->setActive(false);
    b.steps(1);
    EXPECT_EQ(t1->debugtext(0), "20.00");
    EXPECT_EQ(wet->debugtext(0), "60.00");
    sensors::settemperature(35);
    sensors::setwet(12.5);
    EXPECT_DOUBLE_EQ(t1->temperature, 35);
    EXPECT_DOUBLE_EQ(t2->temperature, 35);
    EXPECT_EQ(wet->debugtext(0), "12.50");
}

TEST(SceneSensors, LightIntensityFromLumaAndKnob) {
    const std::uint8_t white[4] = {255, 255, 255, 255}, green[4] = {0, 255, 0, 255}, black[4] = {0, 0, 0, 255};
    EXPECT_NEAR(computelightintensity::meanluma(white, 1) * 0.5, 0.5, 1e-12);
    EXPECT_NEAR(computelightintensity::meanluma(green, 1) * 0.5, 0.3576, 1e-12);
    Bench b;
    auto* s = b.make<subsensorlightintensity>();
    eng::Object* probe = b.w.create("probe", b.sensor);
    auto* cli = probe->add<computelightintensity>();
    s->CLI = cli;
    cli->brightness = computelightintensity::meanluma(black, 1);
    sensors::setlight(100);
    b.w.frame(0.02);
    EXPECT_NEAR(s->intensity, 0.5, 1e-7);
    b.play();  // play and stop put the knob back
    EXPECT_EQ(s->glight, 0);
}

TEST(SceneSensors, LoudnessWithoutSourcesAndSaturatingCut) {
    Bench b;
    auto* s = b.make<subsensorsoundloudness>();
    auto* cl = b.sensor->add<computeloudness>();
    s->CL = cl;
    b.steps(10);
    EXPECT_DOUBLE_EQ(s->loudness, 0);
    s->loudness = 0.1;
    EXPECT_DOUBLE_EQ(s->pyvalue(0).d(), 102.0);
    EXPECT_EQ(satcut(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(satcut(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(satcut(-1e12), std::numeric_limits<std::int32_t>::min());
}

TEST(SceneSensors, PlacementNeedsAParentBody) {
    Bench b;
    std::string err;
    EXPECT_EQ(sensorframe::spawned(*b.sensor, err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(sensorframe::spawned(*b.rig, err), -1);
    EXPECT_EQ(err, "Un capteur doit avoir un objet parent");
}

TEST(ClockOrigin, TicksCrossTheWrap) {
    eng::World w;
    w.clock().setTickOrigin(std::numeric_limits<std::int32_t>::max() - 10);
    const std::int32_t before = w.clock().tickMs();
    w.runFrames(1, 0.02);
    const std::int32_t after = w.clock().tickMs();
    EXPECT_LT(after, 0);  // wrapped
    EXPECT_EQ(eng::Clock::tickDiff(after, before), 20);
}

}  // namespace

namespace {

// The library items as a device is built from them: their classes, reach and the distance they read.
TEST(SensorItems, ClassesReachAndReadings) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    struct Item {
        const char* name;
        float reach;  // world units along +x of an unscaled rig; 0 for sensors without a trigger
    };
    const Item items[] = {{"sensor.color", 1},    {"sensor.distance", 10},  {"sensor.line", 1},
                          {"sensor.proximity", 10}, {"sensor.light", 0},   {"sensor.temperature", 0},
                          {"sensor.wet", 0},       {"sensor.loudness", 0}};
    for (auto& it : items) {
        SCOPED_TRACE(it.name);
        Bench b;
        partlibrary::registertypes();
        std::string err;
        eng::Object* o = partlibrary::instantiate(b.w, it.name, b.rig, err);
        ASSERT_TRUE(o) << err;
        EXPECT_EQ(o->get<msubsystem>()->internalname, it.name);
        if (it.reach > 0) {
            auto* c = o->get<eng::BoxCollider>();
            ASSERT_TRUE(c);
            EXPECT_TRUE(c->isTrigger());
            b.steps(1);
            EXPECT_NEAR(c->bounds().max().x, it.reach, 1e-4);
            EXPECT_NEAR(c->bounds().min().x, 0, 1e-4);
        }
    }
    // A system 3.7 units ahead of the distance item reads 0.37 and the proximity item sees it.
    Bench b;
    partlibrary::registertypes();
    std::string err;
    auto* dist = partlibrary::instantiate(b.w, "sensor.distance", b.rig, err)->get<subsensordistance>();
    auto* prox = partlibrary::instantiate(b.w, "sensor.proximity", b.rig, err)->get<subsensorproximity>();
    b.target("t", {0.1f}, 3.7f);
    b.steps(2);
    EXPECT_NEAR(dist->value(), 0.37, 1e-5);
    EXPECT_TRUE(prox->value());
    auto* light = partlibrary::instantiate(b.w, "sensor.light", b.rig, err);
    auto* cam = light->getInChildren<eng::Camera>(true);
    ASSERT_TRUE(cam);
    const eng::vec3 f = cam->object().transform().rotation() * eng::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1, 1e-5);
}

}  // namespace

namespace {

// Sensor functions through the device's Python runner: import, values, the argument error, a second run.
TEST(SensorPython, ThroughTheRunner) {
    Bench b;
    b.sensor->get<misubdevice>()->subdevicename = "Avant";
    b.make<subsensordistance>();
    eng::Object* t2 = b.w.create("temp", b.rig);
    t2->add<msubsystem>();
    t2->add<subsensortemperature>();
    b.target("t", {0.6f});
    auto* st = b.rig->add<substub>();
    b.rig->walk([&](eng::Object& x) {
        st->gs.push_back(&x);
        return true;
    });
    b.w.setAutoSimulation(false);
    b.steps(5);
    b.rig->get<msystem>()->saveinitial();
    auto* py = b.rig->get<ipython>();
    ASSERT_TRUE(py);
    std::string console;
    iseditor::sconsole = &console;
    struct Case {
        const char* prog;
        const char* out;    // expected in the console
        const char* error;  // expected in lasterror ("" none)
    };
    const Case cases[] = {
        {"import time\nimport monrobot\ntime.sleep(0.1)\nprint(monrobot.avant.distancesensor())\n", "0.5", ""},
        {"import monrobot\nprint(monrobot.temperaturesensor())\n", "20", ""},
        {"import monrobot\nmonrobot.avant.distancesensor(1)\n", "", "monrobot_avant_distancesensor expect no argument"},
        // A second run without import; a system inside at run start is seen after the first step.
        {"import time\ntime.sleep(0.1)\nprint(monrobot_avant_distancesensor())\n", "0.5", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.prog);
        console.clear();
        py->lasterror.clear();
        py->prog = c.prog;
        simroad::runsim(b.w);
        for (int i = 0; i < 10; ++i) simroad::frame(b.w, 0.02);
        EXPECT_NE(console.find(c.out), std::string::npos) << console;
        if (*c.error) EXPECT_NE(py->lasterror.find(c.error), std::string::npos) << py->lasterror;
        else EXPECT_TRUE(py->lasterror.empty()) << py->lasterror;
        simroad::stopsim(b.w);
        b.w.frame(0.02);
    }
    iseditor::sconsole = nullptr;
}

}  // namespace

namespace {

// Loudness through the real audio system: one playing source of volume 1 one unit from the probe reads
// 0.1 (102 from Python), and 0 from the first measurement after it stops.
TEST(SensorItems, LoudnessFromAPlayingSource) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    Bench b;
    partlibrary::registertypes();
    std::string err;
    auto* s = partlibrary::instantiate(b.w, "sensor.loudness", b.rig, err)->get<subsensorsoundloudness>();
    ASSERT_TRUE(s) << err;
    eng::Object* tone = b.w.create("tone");
    tone->transform().setPosition(s->object().transform().position() + eng::vec3(1, 0, 0));
    auto* src = tone->add<eng::AudioSource>();
    src->clip = eng::AudioClip::fromSamples("tone", std::vector<float>(44100, 0.25f), 1, 44100);
    src->loop = true;
    src->playOnAwake = false;
    src->setVolume(1);
    src->play();
    for (int i = 0; i < 10; ++i) b.w.frame(0.02);
    ASSERT_TRUE(src->isPlaying());
    EXPECT_NEAR(s->loudness, 0.1, 1e-6);
    EXPECT_EQ(s->pyvalue(0).d(), 102);
    src->stop();
    for (int i = 0; i < 6; ++i) b.w.frame(0.02);
    EXPECT_EQ(s->loudness, 0);
}

}  // namespace

namespace {

// The line sensor's item puts its trigger on the layer that meets the lines' layer (8) only, as the
// shipped layer settings say: a system on layer 0 under it, and its own device, are not seen; a line is.
TEST(SceneSensors, LineItemMeetsLayerEightOnly) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    auto& pw = w.service<eng::PhysicsWorld>();
    pw.setGravity({0, 0, 0});
    eng::Object* rig = w.create("rig");
    rig->add<msystem>();
    rig->add<midevice>()->devicename = "Mon robot";
    rig->add<eng::RigidBody>()->setIsKinematic(true);
    rig->add<eng::BoxCollider>()->setSize(eng::vec3(0.3f));  // the sensor's own device, under its trigger
    std::string err;
    eng::Object* sensor = partlibrary::instantiate(w, "sensor.line", rig, err);
    ASSERT_TRUE(sensor) << err;
    EXPECT_EQ(sensor->layer(), 9);
    EXPECT_TRUE(pw.getIgnoreLayerCollision(9, 0));
    EXPECT_FALSE(pw.getIgnoreLayerCollision(9, 8));
    EXPECT_FALSE(pw.getIgnoreLayerCollision(8, 0));  // lines stay solid for everything else
    eng::Object* patch = w.create("patch");
    patch->transform().setPosition({0.5f, 0, 0});
    patch->add<msystem>();
    patch->add<eng::BoxCollider>()->setSize({0.2f, 0.2f, 0.2f});
    auto* line = sensor->get<subsensorline>();
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) w.frame(w.clock().fixedDeltaTime());
    };
    steps(3);
    EXPECT_FALSE(line->value());
    patch->setLayer(8);
    steps(3);
    EXPECT_TRUE(line->value());
    EXPECT_EQ(line->contacts.entries().size(), 1u);
    patch->setLayer(0);
    steps(3);
    EXPECT_FALSE(line->value());
}

}  // namespace

namespace {

// The light sensor's item through the null render backend: its probe camera's target holds the clear
// colour, so white reads 0.50, green 0.3576 and black 0 (0.50 with the knob at 100, back at 0 at stop).
TEST(SceneSensors, LightItemInTheNullBackendReadsTheClearColour) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    ASSERT_TRUE(w.service<eng::RenderSystem>().start(eng::RenderBackendKind::Null, 64, 64));
    eng::Object* rig = w.create("rig");
    rig->add<msystem>();
    rig->add<eng::RigidBody>()->setIsKinematic(true);
    std::string err;
    eng::Object* o = partlibrary::instantiate(w, "sensor.light", rig, err);
    ASSERT_TRUE(o) << err;
    auto* s = o->get<subsensorlightintensity>();
    auto* cam = o->getInChildren<eng::Camera>(true);
    ASSERT_TRUE(s && cam);
    cam->clearFlags = eng::CameraClearFlags::SolidColor;
    struct Case {
        eng::Color clear;
        double want;
    };
    for (const Case& c : {Case{{1, 1, 1, 1}, 0.5}, Case{{0, 1, 0, 1}, 0.3576}, Case{{0, 0, 0, 1}, 0}}) {
        cam->backgroundColor = c.clear;
        w.runFrames(3, 0.02);  // the sensor reads the image of the frame before
        EXPECT_NEAR(s->intensity, c.want, 1e-7) << c.clear.g;
    }
    sensors::setlight(100);
    w.runFrames(1, 0.02);
    EXPECT_NEAR(s->intensity, 0.5, 1e-7);
    o->get<msubsystem>()->_externstop.invoke();
    w.runFrames(1, 0.02);
    EXPECT_NEAR(s->intensity, 0, 1e-7);
}

}  // namespace
