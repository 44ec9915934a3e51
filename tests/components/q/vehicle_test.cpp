/*
 * Drives the car part through Python programs, direct field writes and network packets, and checks
 * what reaches the engine's CarController. A program's call sets accel, steeringw, brake or the
 * gear on the part, and the part passes them on to the controller as the frames go by, after a
 * hold at the start of a run. Stopping clears the inputs. The packet tests send the pose of one
 * rig to another, so they must mind which world is current.
 */
#include <cmath>
#include <memory>

#include "components/subbasicvehicle.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"
#include "localisation/language.h"
#include "tests/components/q/rig.h"

using qtest::Rig;

namespace {

// Has no import of its own: a program that ends with it must import time first.
const char* loop = "while True:\n    time.sleep(1)\n";

std::string carscene() { return devicetest::readscene("scenes", "car.json"); }

// A car with only its front wheels listed, carrying a hinge part: the hinge's piece follows the car's.
std::string carwithhinge() {
    // Two listed wheels instead of four make the car's packet piece shorter, which moves the start
    // of the hinge's bytes.
    return R"({"devices": ["car"], "objects": [
      {"name": "ground", "position": [0, -0.5, 0], "scale": [400, 1, 400], "components": [{"type": "eng.BoxCollider"}]},
      {"name": "car", "part": "vehicle.car", "position": [0, 1.0, 0],
       "components": [{"type": "subbasicvehicle", "wheels": ["wheel_fl", "wheel_fr"]}],
       "children": [{"name": "arm", "part": "joint.hinge", "position": [0, 0.6, 0]}]}]})";
}

eng::CarController* controller(Rig& r) { return r.root->get<eng::CarController>(); }

TEST(Vehicle, HeldNineteenStepsThenAcceleratesUnderTheRevLimit) {
    Rig rig(carscene(), "car");
    rig.frames(100);  // settle on the springs
    auto* rb = rig.root->get<eng::RigidBody>();
    auto* car = rig.part<subbasicvehicle>(".");
    const eng::vec3 p0 = rig.root->transform().position();
    // Starts the program without stepping, so that the loop below sees the hold from its first
    // step.
    rig.run(0, std::string("import time\nimport car\ncar.setthrottle(100)\n") + loop);
    for (int i = 1; i <= 19; ++i) {
        rig.frames(1);
        EXPECT_LE(glm::length(rig.root->transform().position() - p0), 1e-4f) << "step " << i;
    }
    double last = 0, top = 0;
    // Goes well past the hold. The program's 100 is a percentage, while the controller's throttle
    // runs up to 1.
    rig.frames(10);
    // The hold cleared the controller's inputs; the program's throttle acts once it lets go.
    EXPECT_FLOAT_EQ(controller(rig)->throttle(), 1.0f);
    for (int i = 0; i < 250; ++i) {
        rig.frames(1);
        const double v = rb->velocity().z;
        // Speed may dip by 1 % from one step to the next, so small jolts do not fail a car that is
        // gaining speed.
        EXPECT_GE(v, last * 0.99) << "step " << i;
        last = v;
        top = std::max(top, v);
        // The read-out is the local z velocity in km/h.
        EXPECT_NEAR(car->speed(), double(rig.root->transform().inverseTransformDirection(rb->velocity()).z) * 3.6, 1e-3);
        for (auto* w : controller(rig)->wheels()) ASSERT_LT(std::abs(w->rpm()), controller(rig)->revLimit);
    }
    EXPECT_GT(top, 3.0);  // several m/s after 5 s
    EXPECT_EQ(controller(rig)->gear(), 0);
    rig.stop();
    EXPECT_FALSE(controller(rig)->engineRunning());
    EXPECT_EQ(controller(rig)->throttle(), 0);
}

TEST(Vehicle, SteeringSmoothsEachStepAndClamps) {
    Rig rig(carscene(), "car");
    auto* car = rig.part<subbasicvehicle>(".");
    auto* cc = controller(rig);
    // The program sleeps for 0.6 s, 30 frames, so that setsw comes after the hold, which would
    // clear the controller's steering.
    rig.run(40, std::string("import time\nimport car\ntime.sleep(0.6)\ncar.setsw(5)\n") + loop);
    // setsw sets the input at once; the clamp keeps it within -1..1.
    EXPECT_FLOAT_EQ(car->steeringw, 1);
    EXPECT_FLOAT_EQ(cc->steering(), 1);
    // Written straight to the field, which leaves the controller's input where it was; the frames
    // below then bring it over.
    car->steeringw = -1;
    float s = cc->steering();
    for (int i = 0; i < 5; ++i) {
        rig.frames(1);
        // Each step keeps three quarters of the old input: from 1 towards -1 it goes to 0.5,
        // 0.125, then -0.15625.
        s = (s * 3 + car->steeringw) * 0.25f;
        EXPECT_FLOAT_EQ(cc->steering(), s) << i;
    }
    rig.stop();
    EXPECT_EQ(car->steeringw, 0);
}

TEST(Vehicle, PythonArgumentsAndGears) {
    // A row sets one input and expects 0 in the others. Values out of range are clamped for the
    // throttle and the steering, 250 to 100 and -5 to -1, but gear 9 is not clamped to a top gear:
    // it leaves 0. Text that is no number also ends at 0.
    struct Case {
        const char* call;
        float accel, steer, brake;
        int gear;
    } cases[] = {
        {"car.setthrottle(250)", 100, 0, 0, 0},    {"car.setthrottle(\"abc\")", 0, 0, 0, 0},
        {"car.setsw(-5)", 0, -1, 0, 0},            {"car.setbrake(42.5)", 0, 0, 42.5f, 0},
        {"car.setgear(-1)", 0, 0, 0, -1},          {"car.setgear(\"x\")", 0, 0, 0, 0},
        {"car.setgear(2)", 0, 0, 0, 2},            {"car.setgear(9)", 0, 0, 0, 0},
    };
    Rig rig(carscene(), "car");
    auto* car = rig.part<subbasicvehicle>(".");
    for (auto& c : cases) {
        // One car serves the whole table, so its inputs are cleared to keep a row from passing on
        // the values of the row before.
        car->accel = car->steeringw = car->brake = 0;
        rig.run(40, std::string("import time\nimport car\n") + c.call + "\n" + loop);
        EXPECT_TRUE(rig.root->get<ipython>()->lasterror.empty()) << c.call << rig.root->get<ipython>()->lasterror;
        EXPECT_FLOAT_EQ(car->accel, c.accel) << c.call;
        EXPECT_FLOAT_EQ(car->steeringw, c.steer) << c.call;
        EXPECT_FLOAT_EQ(car->brake, c.brake) << c.call;
        EXPECT_EQ(car->gearvalue(), c.gear) << c.call;
        rig.stop();
        // The gear is put back by hand and given 20 frames before the next row starts.
        controller(rig)->shiftGear(0);
        rig.frames(20);
    }
    // Errors name the bound function.
    struct Err {
        const char* call;
        const char* text;
    } errs[] = {{"car.setthrottle()", "car_setthrottle expect 1 argument"},
                {"car.getspeed(1)", "car_getspeed expect no argument"},
                {"car.setgear(1, 2)", "car_setgear expect 1 argument"}};
    for (auto& e : errs) {
        // No loop is added, as the bad call itself ends the program.
        rig.run(3, std::string("import car\n") + e.call + "\n");
        EXPECT_NE(rig.root->get<ipython>()->lasterror.find(e.text), std::string::npos)
            << e.call << ": " << rig.root->get<ipython>()->lasterror;
        rig.stop();
    }
}

TEST(Vehicle, CatalogueAndPlacement) {
    Rig rig(carscene(), "car");
    const std::string b = rig.blocks();
    EXPECT_NE(b.find("regular#2#e000000#Défini l'accélérateur {V:100} %#706025#e6bf4c\r\n"), std::string::npos) << b;
    EXPECT_NE(b.find("value#2#e000003#Vitesse en Km/h#706025#e6bf4c"), std::string::npos) << b;
    EXPECT_NE(b.find("value#2#e000005#Rapport#706025#e6bf4c"), std::string::npos) << b;
    std::vector<std::string> members;
    for (auto& r : rig.root->get<msubsystem>()->getprops().value_or(std::vector<::props::prop>{}))
        members.push_back(r.propertyname + "/" + std::to_string(r.prefabindex));
    // The comparison covers order and count as well as names, so localScale has to appear twice.
    EXPECT_EQ(members, (std::vector<std::string>{"devicename/4", "catname/4", "localPosition/0", "localRotation/0",
                                                 "localScale/0", "localScale/0", "visibility/2", "shapecolor/6"}));
    std::string err;
    EXPECT_EQ(rig.root->get<msubsystem>()->spawned(err), 0);
    eng::Object* holder = rig.w.create("holder");
    // The rule is the reverse of the one for shapes: a car must stand at the top, and even a bare
    // holder makes the placement fail.
    rig.root->setParent(holder);
    EXPECT_EQ(rig.root->get<msubsystem>()->spawned(err), -1);
    EXPECT_EQ(err, "Cet objet ne doit pas avoir d'objet parent");
    // The language is shared by the whole process, so it is put back for tests that expect French.
    // The checks in between are EXPECT, which lets the restoring line run even when one fails.
    const std::string saved = language::newlang;
    language::newlang = "en";
    EXPECT_EQ(rig.root->get<msubsystem>()->spawned(err), -1);
    EXPECT_EQ(err, "This object must not have a parent object");
    language::newlang = saved;
}

TEST(Vehicle, PanelTexts) {
    // Rounds to a whole number and pads to three digits, with the sign not counted: -7.6 gives
    // -008. Longer numbers are not cut.
    EXPECT_EQ(subbasicvehicle::fmt000(12.5), "013");
    EXPECT_EQ(subbasicvehicle::fmt000(0.4), "000");
    EXPECT_EQ(subbasicvehicle::fmt000(-7.6), "-008");
    EXPECT_EQ(subbasicvehicle::fmt000(1234), "1234");
    // The half goes towards zero here, -0.125 to -0.12, whereas fmt000 above takes 12.5 up to 13.
    EXPECT_EQ(subbasicvehicle::fmtf2(-0.125), "-0.12");
}

// A copy of the device fed the driving car's packets takes the same poses.
TEST(Vehicle, PacketsMoveACopyOfTheCar) {
    Rig a(carscene(), "car");
    a.frames(60);
    // Throttle and steering together move the car and turn its wheels, so the copy cannot match by
    // standing at its start pose.
    a.run(80, std::string("import time\nimport car\ncar.setthrottle(100)\ncar.setsw(0.5)\n") + loop);
    auto* sa = a.root->get<substub>();
    // The 140 bytes are 28 for the body and 28 for each of the four wheels.
    EXPECT_EQ(sa->getnetworkpacketlen(true), 4 + 140);
    EXPECT_EQ(sa->getnetworkpacket().size(), 144u);
    const eng::Bytes packet = sa->getnetworkpacket();
    auto* car = a.part<subbasicvehicle>(".");
    // Each rig's world is current while it runs and while it goes.
    auto b = std::make_unique<Rig>(carscene(), "car");
    b->root->get<substub>()->receivenetworkpacket(packet);
    // Receiving a packet switches the copy's controller off, so that it does not drive against the
    // poses it is sent.
    EXPECT_FALSE(controller(*b)->isActiveAndEnabled());
    EXPECT_LT(glm::length(b->root->transform().position() - a.root->transform().position()), 1e-5f);
    auto* copy = b->part<subbasicvehicle>(".");
    ASSERT_EQ(copy->wheels2.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LT(glm::length(copy->wheels2[i]->transform().localPosition() - car->wheels2[i]->transform().localPosition()), 1e-5f);
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // dropped.
        EXPECT_GT(std::abs(glm::dot(copy->wheels2[i]->transform().localRotation(), car->wheels2[i]->transform().localRotation())), 0.99999f);
    }
    // The copy goes first; then the first rig's world is made current again, as stop() works on
    // it.
    b.reset();
    a.w.makeCurrent();
    a.stop();
}

// A two-wheel car's piece is read at its own size, so the hinge after it reads its own bytes.
TEST(Vehicle, ShortCarPieceLeavesTheNextPartRight) {
    Rig a(carwithhinge(), "car");
    // Turned away from rest, so that a copy which never read the hinge's bytes would show.
    a.at("arm")->transform().setLocalRotation(eng::quat(eng::vec3(0.3f, 0, 0)));
    auto* sa = a.root->get<substub>();
    // The hinge's piece starts at 4 + 28 + 56 = 88. Sized for four wheels, the car's piece would
    // end at 144, past the packet's 116 bytes.
    EXPECT_EQ(sa->getnetworkpacketlen(true), 4 + 28 + 56 + 28);
    const eng::Bytes packet = sa->getnetworkpacket();
    const eng::quat qa = a.at("arm")->transform().localRotation();
    const eng::vec3 pa = a.at("arm")->transform().localPosition();
    {
        Rig b(carwithhinge(), "car");
        b.root->get<substub>()->receivenetworkpacket(packet);
        EXPECT_GT(std::abs(glm::dot(b.at("arm")->transform().localRotation(), qa)), 0.99999f);
        EXPECT_LT(glm::length(b.at("arm")->transform().localPosition() - pa), 1e-5f);
    }
    {
        // A piece cut short moves nothing.
        Rig c(carwithhinge(), "car");
        const eng::vec3 before = c.root->transform().position();
        // 60 bytes hold the header, the body and one wheel. The body's pose is complete, yet it
        // must not be applied while the car's piece is short.
        c.root->get<substub>()->receivenetworkpacket(eng::Bytes(packet.begin(), packet.begin() + 60));
        EXPECT_EQ(c.root->transform().position(), before);
    }
    a.w.makeCurrent();
}

}  // namespace
