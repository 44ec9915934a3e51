// The kit parts: encoder counts and the omnidirectional help of the four-motor car, the leg-loop solver,
// the walkers driven by their cranks, and the encoder keys of the block-interface call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "blocks/devicelink.h"
#include "components/partlibrary.h"
#include "components/partscaffold.h"
#include "components/subbasicrotation.h"
#include "core/msubsystem.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "python/ipython.h"
#include "robots/kits.h"
#include "tests/blocks/blocktestutil.h"
#include "tests/robots/placed.h"

namespace {

float distance(eng::Object* a, eng::Object* b) {
    return glm::length(a->transform().position() - b->transform().position());
}

eng::Object* named(eng::Object* root, const std::string& n) { return partscaffold::getobjectfromname(root, n); }

TEST(Kits, EncoderTicksCrossTheHalfTurn) {
    struct row {
        float from, to;
        double ticks;
    };
    for (const row& r : {row{170, -170, 56.89}, row{-170, 170, -56.89}, row{10, 100, 256}, row{-90, -100, -28.44},
                         row{0, 0, 0}})
        EXPECT_NEAR(kits::encoderdelta(r.from, r.to), r.ticks, 0.01) << r.from << " -> " << r.to;
}

TEST(Kits, OmniHelpFollowsTheTranslationPatterns) {
    using F = kits::omni::friction;
    struct row {
        float bl, br, fl, fr;
        F material;
        bool setz, setxz;
        float x, z;
    };
    const row rows[] = {
        {720, -720, 720, -720, F::standard, false, false, 0, 0},    // straight ahead: the physics drives
        {360, -360, 360, -360, F::standard, false, false, 0, 0},    // at half speed too, without sliding
        {-200, 200, -200, 200, F::standard, false, false, 0, 0},    // and backwards
        {-360, -360, 360, 360, F::low, true, false, 0, -0.75f},     // sideways at half speed
        {-720, -720, 720, 720, F::low, true, false, 0, -1.5f},      // sideways
        {720, 0, 0, -720, F::lowest, false, true, 0.75f, 0.75f},    // diagonal
        {0, 0, 0, 0, F::standard, false, false, 0, 0},              // stopped
        {300, 300, 300, 300, F::unchanged, false, false, 0, 0},     // no translation: nothing
    };
    for (const row& r : rows) {
        const kits::omni o = kits::omnistep(r.bl, r.br, r.fl, r.fr);
        EXPECT_EQ(o.material, r.material) << r.bl << " " << r.br << " " << r.fl << " " << r.fr;
        EXPECT_EQ(o.setz, r.setz);
        EXPECT_EQ(o.setxz, r.setxz);
        EXPECT_NEAR(o.x, r.x, 1e-6);
        EXPECT_NEAR(o.z, r.z, 1e-6);
    }
}

// A toy loop: two links hanging from a hub, the end marker pulled away from the fixed marker by turning
// the first link; the solver turns both links until the length is back.
TEST(Kits, LegLoopSolverClosesAToyLoopAndLeavesAClosedOneAlone) {
    eng::World w;
    w.makeCurrent();
    eng::Object* fixed = w.create("f");
    fixed->transform().setPosition({0, -0.3f, 0.5f});
    eng::Object* r1 = w.create("r1");
    eng::Object* r2 = w.create("r2");
    r2->setParent(r1);
    r2->transform().setLocalPosition({0, -0.2f, 0});
    eng::Object* m = w.create("m");
    m->setParent(r2);
    m->transform().setLocalPosition({0, 0, 0.3f});
    const float rest = distance(m, fixed);
    kits::solveloop(m, fixed, r1, r2, rest, 0.001f);
    EXPECT_EQ(r1->transform().localEulerAngles(), eng::vec3(0, 0, 0));
    EXPECT_EQ(r2->transform().localEulerAngles(), eng::vec3(0, 0, 0));
    r1->transform().setLocalEulerAngles({25, 0, 0});
    ASSERT_GT(std::fabs(distance(m, fixed) - rest), 0.01f);
    kits::solveloop(m, fixed, r1, r2, rest, 0.001f);
    EXPECT_NEAR(distance(m, fixed), rest, 0.001f);
}

// The same rule in an independent model (tests/robots/q/legloop.py wrote goldens/legloop.txt): the engine's
// solver leaves the toy loop's two rotators at the model's angles, closed or (a rest length out of reach) where
// its hundred rounds ended.
TEST(Kits, LegLoopSolverMatchesItsModel) {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/tests/robots/goldens/legloop.txt");
    ASSERT_TRUE(in);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        float a1, a2, fy, fz, rest, b1, b2;
        ASSERT_EQ(std::sscanf(line.c_str(), "%f %f %f %f %f -> %f %f", &a1, &a2, &fy, &fz, &rest, &b1, &b2), 7) << line;
        eng::World w;
        w.makeCurrent();
        eng::Object* fixed = w.create("f");
        fixed->transform().setPosition({0, fy, fz});
        eng::Object* r1 = w.create("r1");
        eng::Object* r2 = w.create("r2");
        r2->setParent(r1);
        r2->transform().setLocalPosition({0, -0.2f, 0});
        eng::Object* m = w.create("m");
        m->setParent(r2);
        m->transform().setLocalPosition({0, 0, 0.3f});
        r1->transform().setLocalEulerAngles({a1, 0, 0});
        r2->transform().setLocalEulerAngles({a2, 0, 0});
        kits::solveloop(m, fixed, r1, r2, rest, 0.001f);
        EXPECT_NEAR(std::remainder(r1->transform().localEulerAngles().x - b1, 360.0f), 0, 0.05f) << line;
        EXPECT_NEAR(std::remainder(r2->transform().localEulerAngles().x - b2, 360.0f), 0, 0.05f) << line;
        ++n;
    }
    EXPECT_EQ(n, 6);
}

TEST(Kits, PartsNeedAParent) {
    robots::registertypes();
    partlibrary::registertypes();
    language::newlang = "fr";
    eng::World w;
    w.makeCurrent();
    for (const char* item : {"kit.beetle", "kit.mantis"}) {
        std::string err;
        eng::Object* o = partlibrary::instantiate(w, item, nullptr, err);
        ASSERT_TRUE(o) << err;
        w.frame(0.02);
        std::string why;
        EXPECT_EQ(o->get<msubsystem>()->spawned(why), -1) << item;
        EXPECT_EQ(why, "Cet objet doit avoir un objet parent");
        eng::Object* body = w.create("body");
        o->setParent(body);
        EXPECT_EQ(o->get<msubsystem>()->spawned(why), 0);
        EXPECT_EQ(why, "");
    }
}

const char* const forward =
    "import vized\nvized.motor1.setpower(100)\nvized.motor2.setpower(100)\nvized.motor3.setpower(-100)\n"
    "vized.motor4.setpower(-100)\nwhile True:\n    pass\n";
const char* const sideways =
    "import vized\nvized.motor1.setpower(-100)\nvized.motor2.setpower(100)\nvized.motor3.setpower(-100)\n"
    "vized.motor4.setpower(100)\nwhile True:\n    pass\n";

// The shipped car, placed through the object stream: the kit keeps working after the stream rebuilt it.
TEST(Kits, FourMotorCarCountsItsWheelsAndSlidesSideways) {
    {
        robottest::Placed p("data/examples/vized.json");
        auto* kit = p.root->getInChildren<beetle>(true);
        ASSERT_TRUE(kit);
        EXPECT_EQ(kit->model, 1);
        p.run(50, forward);
        ASSERT_TRUE(kit->carready());
        // A second of full speed forward: about two turns, the right wheels turning the other way.
        EXPECT_GT(kit->coder[0], 1500);
        EXPECT_GT(kit->coder[1], 1500);
        EXPECT_LT(kit->coder[2], -1500);
        EXPECT_LT(kit->coder[3], -1500);
        const eng::vec3 at = p.root->transform().position();
        EXPECT_GT(at.z, 2.0f);
        EXPECT_LT(std::fabs(at.x), 0.5f);
        for (const char* w : {"motor1", "motor4"})
            EXPECT_EQ(named(p.root, w)->get<eng::Collider>()->effectiveMaterial().frictionCombine,
                      eng::PhysicMaterialCombine::Average)
                << "straight ahead leaves the wheels their grip";
    }
    robottest::Placed p("data/examples/vized.json");
    p.run(50, sideways);
    const eng::vec3 at = p.root->transform().position();
    EXPECT_GT(at.x, 1.0f) << "the sideways pattern slides the car to its right, as mecanum wheels do";
    EXPECT_LT(std::fabs(at.z), 0.5f);
    const auto& m = named(p.root, "motor2")->get<eng::Collider>()->effectiveMaterial();
    EXPECT_FLOAT_EQ(m.dynamicFriction, 0.1f);
    EXPECT_EQ(m.frictionCombine, eng::PhysicMaterialCombine::Minimum);
}

float yaw(eng::Object* o) {
    float y = o->transform().localEulerAngles().y;
    return y > 180 ? y - 360 : y;
}

TEST(Kits, SixLeggedWalkerWalksAndTurnsUnderItsCranks) {
    struct row {
        const char* program;
        float minz, minyaw, maxyaw;
    };
    const row rows[] = {
        {"beetle.leftwheel.setpower(100)\nbeetle.rightwheel.setpower(100)\n", 2.0f, -30, 10},
        {"beetle.leftwheel.setpower(100)\n", -1, 60, 180},
        {"beetle.rightwheel.setpower(100)\n", -1, -180, -60},
    };
    for (const row& r : rows) {
        robottest::Placed p("data/examples/beetle.json");
        auto* kit = p.root->getInChildren<beetle>(true);
        ASSERT_TRUE(kit);
        EXPECT_EQ(kit->model, 0);
        p.run(100, std::string("import beetle\n") + r.program + "while True:\n    pass\n");
        ASSERT_TRUE(kit->walkerready());
        EXPECT_GT(p.root->transform().position().z, r.minz) << r.program;
        EXPECT_GT(yaw(p.root), r.minyaw) << r.program;
        EXPECT_LT(yaw(p.root), r.maxyaw) << r.program;
        // The loops were solved (their rotators turned) and the anchors follow them and the cranks.
        EXPECT_GT(kit->lstartdist, 0.1f);
        EXPECT_NE(kit->lwr1->transform().localEulerAngles().x, 0.0f);
        EXPECT_NEAR(kit->lancor1->get<subbasicrotation>()->targetposition, kit->lwr1->transform().localEulerAngles().x, 1e-4);
        EXPECT_NEAR(kit->rancor1->get<subbasicrotation>()->targetposition, -kit->rwr1->transform().localEulerAngles().x, 1e-4);
        const float crank = kits::crankangle(*kit->leftwheel);
        const float l3 = -kit->lancor3->get<subbasicrotation>()->targetposition;
        if (std::string(r.program).find("left") != std::string::npos) {
            EXPECT_LT(std::fabs(std::remainder(crank - l3, 360.0f)), 10.0f);
        }
    }
}

// The two-sided walker walks on the pads its cranks swing through the floor: ahead under both cranks, turning
// away from the one crank that runs, its feet held on their markers.
TEST(Kits, TwoSidedWalkerWalksAndTurnsOnItsFeet) {
    struct row {
        const char* program;
        float minz, minyaw, maxyaw;
    };
    const row rows[] = {
        {"mantis.leftwheel.setpower(100)\nmantis.rightwheel.setpower(100)\n", 1.5f, -10, 10},
        {"mantis.leftwheel.setpower(100)\n", 0.1f, 30, 180},
        {"mantis.rightwheel.setpower(100)\n", 0.1f, -180, -30},
    };
    for (const row& r : rows) {
        robottest::Placed p("data/examples/mantis.json");
        auto* kit = p.root->getInChildren<mantis>(true);
        ASSERT_TRUE(kit);
        const float y0 = p.root->transform().position().y;
        p.run(150, std::string("import mantis\n") + r.program + "while True:\n    pass\n");
        ASSERT_TRUE(kit->ready());
        const eng::vec3 at = p.root->transform().position();
        EXPECT_GT(at.z, r.minz) << r.program;
        EXPECT_GT(yaw(p.root), r.minyaw) << r.program;
        EXPECT_LT(yaw(p.root), r.maxyaw) << r.program;
        EXPECT_GT(at.y, y0 - 0.1f) << "carried on its feet and wheels, the body never sinks to the floor";
        for (auto [foot, mark] : {std::pair{kit->p1phy1.get(), kit->p1x5.get()}, std::pair{kit->p2phy1.get(), kit->p2x5.get()}})
            EXPECT_LT(distance(foot, mark), 0.05f);
    }
}

// Both sides of the two-sided walker are measured when the simulation starts, so side 2 closes too.
TEST(Kits, TwoSidedWalkerClosesBothSidesAndCarriesItsFeet) {
    robottest::Placed p("data/examples/mantis.json");
    auto* kit = p.root->getInChildren<mantis>(true);
    ASSERT_TRUE(kit);
    p.run(30, "import mantis\nmantis.leftwheel.setpower(100)\nmantis.rightwheel.setpower(100)\n"
              "while True:\n    pass\n");
    ASSERT_TRUE(kit->ready());
    EXPECT_GT(kit->p2startdist, 0.1f);
    EXPECT_GT(kit->p2startdist2, 0.1f);
    EXPECT_NEAR(kit->p2startdist, kit->p1startdist, 1e-4);  // the sides are mirror images
    // Side 2's loops are solved as side 1's are: their rotators turn.
    EXPECT_NE(kit->p2a1->transform().localEulerAngles().x, 0.0f);
    EXPECT_NE(kit->p1a1->transform().localEulerAngles().x, 0.0f);
    // The crank turned, and each foot stands where its marker was when the step began.
    EXPECT_NE(kit->leftwheel->transform().localEulerAngles(), eng::vec3(0, 0, 0));
    EXPECT_LT(distance(kit->p1phy1.get(), kit->p1x5.get()), 0.2f);
}

// A text block of the device's interface program reads the counts and resets one.
TEST(Kits, BlockInterfaceReadsAndResetsTheEncoderCounts) {
    robots::registertypes();
    blocktest::scene sc;
    interpretor* vm = sc.device("Car");
    vm->object().add<ipython>();
    eng::Object* part = sc.world.create("omni");
    part->setParent(&vm->object());
    auto* kit = part->add<beetle>();
    kit->coder = {12.7, -3.9, 0, 5};
    std::unique_ptr<blockrunner> runner = devicelink::runnerof(vm->object());
    ASSERT_TRUE(runner);
    blockhost* h = sc.host(vm);
    h->pyrunner = runner.get();
    h->programs = {
        "adb.writevar(\"result\", adb.readvar(\"ednexcoder1\") * 100 + adb.readvar(\"ednexcoder2\"))\n"
        "adb.writevar(\"ednexresetcoder4\", \"1\")\n"
        "adb.writevar(\"ednexresetcoder3\", \"x\")\n"};
    blocktest::prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t pr = p.add(blockid::print, {{1, ""}});
    std::int32_t val = p.add(0x20000002, {});
    _iSi& vb = vm->myiS._iSis[std::size_t(val)];
    vb.name = "Codeurs";
    vb.type = zeravura::bt::value;
    vb.values = {""};
    vb.valuesblock = {-1};
    p.plug(pr, 1, val);
    p.stack({st, pr});
    vm->run();
    sc.step();
    EXPECT_EQ(sc.console, "1197\n");
    EXPECT_EQ(kit->coder[3], 0);
    EXPECT_EQ(blockgvarp()["ednexresetcoder4"], "0");
    EXPECT_EQ(kit->coder[0], 12.7);
}

}  // namespace
