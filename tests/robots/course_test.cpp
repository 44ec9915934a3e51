// The rover course: its gateway's readings and clamps, the rover on its six wheels, and the course run as a
// pupil meets it — the Manager's challenge program and the pupil's steering program, both in Python,
// talking through the gateway's published variables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/iseditor.h"
#include "components/components.h"
#include "components/partlibrary.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"
#include "engine/ui/graphic.h"
#include "blocks/interpretor.h"
#include "components/subcustom.h"
#include "localisation/language.h"
#include "python/hostaccess.h"
#include "python/ipython.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/manager.h"
#include "robots/robots.h"
#include "robots/scenes/capteur.h"
#include "robots/scenes/mars2CarCrontrol.h"
#include "robots/scenes/mars2gateway.h"

namespace {

using g = mars2gateway;

// "(none)" tells a reference that holds no Text from a Text that is merely empty.
std::string txt(const eng::Ref<eng::Component>& c) {
    auto* t = dynamic_cast<eng::ui::Text*>(c.get());
    return t ? t->text() : "(none)";
}

std::string source(const std::string& rel) { return std::string(VANTOR_SOURCE_DIR) + "/" + rel; }
// A file that cannot be opened yields an empty string, so a wrong path shows up as a program that
// does nothing rather than as an error here.
std::string file(const std::string& rel) {
    std::ifstream f(source(rel));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A flat ground, a six-wheeled rover, the gateway with four checkpoints and a challenge handle,
// wired together without a scene file. The gateway and the challenge keep state in statics shared
// by the tests; the challenge's progress is reset here, while the gateway's variables are set by
// the tests that use them.
struct Course : ::testing::Test {
    eng::World w;
    eng::Object* body = nullptr;
    mars2CarCrontrol* car = nullptr;
    mars2gateway* gw = nullptr;
    std::vector<std::string> lines;

    Course() {
        robots::registertypes();
        partlibrary::registertypes();
        language::newlang = "fr";
        w.makeCurrent();
        // Without simulation the rover stays exactly where it is placed, which the gateway test
        // relies on for its distances and angles. Driving tests switch it on or start a run.
        w.setAutoSimulation(false);
        challengehandle::nlevels = challengehandle::curlevel = challengehandle::lastcurlevel = 0;
        challengehandle::pleasesetnlevels = -1;
        challengehandle::aborted = challengehandle::pleaseabort = challengehandle::pleasesetfrominit = false;
        challengehandle::trace = [this](const std::string& l) { lines.push_back(l); };
        g::language = "fr";

        eng::Object* ground = w.create("ground");
        // The box is 1 thick and centred at -0.5, so its top is at y = 0.
        ground->transform().setPosition({0, -0.5f, 0});
        ground->add<eng::BoxCollider>()->setSize({400, 1, 400});

        body = w.create("rover");
        body->transform().setPosition({0, 0.8f, 0});
        body->add<eng::BoxCollider>()->setSize({1.2f, 0.4f, 2.0f});
        body->add<eng::RigidBody>()->setMass(400);
        car = body->add<mars2CarCrontrol>();
        // The order is front, rear, middle, with left before right in each pair. The driving test
        // picks wheels by index: 0 is front left, 2 rear left, 4 middle left.
        const float at[6][2] = {{-0.7f, 0.8f}, {0.7f, 0.8f}, {-0.7f, -0.8f}, {0.7f, -0.8f}, {-0.7f, 0}, {0.7f, 0}};
        for (auto& p : at) {
            eng::Object* wo = w.create("wheel", body);
            wo->transform().setLocalPosition({p[0], -0.15f, p[1]});
            auto* wc = wo->add<eng::WheelCollider>();
            wc->radius = 0.3f;
            wc->suspensionDistance = 0.25f;
            wc->spring = 30000;
            wc->damper = 3000;
            car->wheels.push_back(wc);
        }

        eng::Object* go = w.create("course");
        gw = go->add<mars2gateway>();
        gw->rover = car;
        // The index in this list is the value of numCheckpoint, so 0 to 3 are valid and 4 is the
        // first one out of range.
        for (auto p : {eng::vec3(0, 0, 25), eng::vec3(20, 0, 50), eng::vec3(50, 0, 55), eng::vec3(70, 0, 30)}) {
            eng::Object* c = w.create("checkpoint", go);
            c->transform().setPosition(p);
            gw->checkpoints.push_back(c->ref());
        }
        for (auto* t : {&gw->title, &gw->distancetext, &gw->angletext, &gw->texte_boite_dialogue}) {
            eng::Object* o = w.create("text", go);
            *t = o->add<eng::ui::Text>();
        }
        eng::Object* box = w.create("box", go);
        gw->message = box->ref();

        eng::Object* ch = w.create("challenge");
        auto* c = ch->add<challengehandle>();
        // The step count is held to the number of chronometers, so the four steps of the course
        // need at least four here. The large announcement texts are left out; these tests read
        // announcements from the trace.
        for (int k = 0; k < 10; ++k) {
            eng::Object* t = w.create("chrono", ch);
            t->add<eng::ui::Text>();
            c->chornos.push_back(t->ref());
        }
        w.frame(0.02);
    }
    ~Course() override { challengehandle::trace = nullptr; }

    // The course's content part, arrived.
    void content() {
        // The course device has no program of its own; setting abloaded by hand marks its content
        // as loaded without loading anything.
        eng::Object* o = device("Parcours rover 1", "");
        o->add<subcustom>()->abloaded = true;
    }
    eng::Object* device(const std::string& name, const std::string& python, bool manager = false) {
        eng::Object* o = w.create(name);
        auto* m = o->add<msystem>();
        m->internalname = m->displayname = name;
        o->add<interpretor>();
        o->add<ipython>()->prog = python;
        // The bool parameter hides the class of the same name, so the type has to be written with
        // `::`.
        if (manager) o->add<::manager>();
        return o;
    }
};

TEST(CourseGateway, AnglesAreNormalisedAndNeverTheLongWayRound) {
    const float deg = 1 / 57.29578f;
    struct C {
        float bearing, heading, want;
    };
    // Angles come in as radians and go out as degrees, bearing minus heading brought within half a
    // turn. For -170 from 170 the difference is -340, and adding 360 gives 20; 95 from -80 is 175
    // and needs no correction.
    for (const C& c : std::vector<C>{{-170, 170, 20},
                                     {170, -170, -20},
                                     {10, 0, 10},
                                     {0, 10, -10},
                                     {179, -179, -2},
                                     {-179, 179, 2},
                                     {95, -80, 175},
                                     {-95, 80, -175},
                                     {0, 0, 0},
                                     {-170, 0, -170}})
        EXPECT_NEAR(mars2gateway::relativeangle(c.bearing * deg, c.heading * deg), c.want, 1e-3)
            << c.bearing << " from " << c.heading;
}

TEST_F(Course, GatewayClampsMeasuresAndShowsTheCurrentCheckpoint) {
    g::act_Power_Rover = 250;
    g::act_Direction_Rover = -3;
    g::numCheckpoint = 1;
    w.frame(0.02);
    EXPECT_EQ(g::act_Power_Rover, 100);  // held in place: the program reads what applies
    EXPECT_EQ(g::act_Direction_Rover, -1);
    // The car takes power as a fraction: the clamped 100 arrives as 1. Direction passes through
    // unscaled.
    EXPECT_EQ(car->Rover_Power, 1);
    EXPECT_EQ(car->Rover_Direction, -1);
    // Checkpoint 1 at (20, 50) from the rover at the origin facing +z.
    EXPECT_NEAR(g::distance_next_checkpoint, std::sqrt(20.f * 20 + 50 * 50), 0.05);
    // The angle is measured from the rover's forward axis, positive toward +x: atan2(20, 50) is
    // about 21.8 degrees.
    EXPECT_NEAR(g::angle_next_checkpoint, std::atan2(20.f, 50.f) * 57.29578f, 0.5);
    EXPECT_FALSE(gw->checkpoints[0]->activeSelf());
    EXPECT_TRUE(gw->checkpoints[1]->activeSelf());
    EXPECT_EQ(txt(gw->title), "Prochain Checkpoint :");
    // rfind with position 0 tests for a prefix. The distance is sqrt(2900), about 53.85, and only
    // its first decimal is compared.
    EXPECT_EQ(txt(gw->distancetext).rfind("Distance : 53.8", 0), 0u);
    EXPECT_EQ(txt(gw->angletext).substr(0, 8), "Angle : ");

    // Out of the course's range: the last readings stay.
    const float d = g::distance_next_checkpoint;
    g::numCheckpoint = 4;
    // The language changes together with the invalid index, so the title staying French shows that
    // the display is skipped as well as the measurement. It turns English once the index is valid
    // again.
    g::language = "en";
    w.frame(0.02);
    EXPECT_EQ(g::distance_next_checkpoint, d);
    EXPECT_EQ(txt(gw->title), "Prochain Checkpoint :");
    g::numCheckpoint = 0;
    w.frame(0.02);
    EXPECT_EQ(txt(gw->title), "Next Checkpoint");

    // On the checkpoint: distance and angle 0, no NaN.
    gw->checkpoints[0]->transform().setPosition(body->transform().position());
    w.frame(0.02);
    EXPECT_EQ(g::distance_next_checkpoint, 0);
    EXPECT_EQ(g::angle_next_checkpoint, 0);

    // The message box shows a program's text until its button is pressed.
    g::affichemoi = "Bonjour";
    w.frame(0.02);
    EXPECT_TRUE(gw->message->activeSelf());
    EXPECT_TRUE(g::affichageencours);
    EXPECT_EQ(txt(gw->texte_boite_dialogue), "Bonjour");
    // The button alone is not checked for an immediate effect; the box is hidden and the text
    // emptied by the time the next frame is done.
    gw->bouton_clique();
    w.frame(0.02);
    EXPECT_FALSE(gw->message->activeSelf());
    EXPECT_EQ(g::affichemoi, "");
}

TEST_F(Course, VariablesAreReachedByTheirClassNameOnly) {
    // Programs may use either class name for the same set of variables, so a variable added to the
    // gateway for programs belongs in this list.
    for (const char* cls : {"mars2gateway", "mars3gateway"})
        for (const char* v : {"act_Power_Rover", "act_Direction_Rover", "numCheckpoint", "etat_capteur_Speed_Rover",
                              "distance_next_checkpoint", "angle_next_checkpoint", "affichemoi", "affichageencours",
                              "language"})
            EXPECT_NE(Quenlet::exposedStaticField(cls, v), nullptr) << cls << "." << v;
    // The lookup must refuse what programs are not meant to reach: an instance member of the
    // gateway, and fields of the car and the sensor.
    EXPECT_EQ(Quenlet::exposedStaticField("mars2gateway", "rover"), nullptr);
    EXPECT_EQ(Quenlet::exposedStaticField("mars2CarCrontrol", "Torque"), nullptr);
    EXPECT_EQ(Quenlet::exposedStaticField("capteur", "colision"), nullptr);
}

TEST_F(Course, RoverDrivesSteersAndStopsWithoutPower) {
    w.setAutoSimulation(true);
    w.runFrames(50, 0.02);  // settles on its springs
    EXPECT_NEAR(car->Speed, 0, 1);
    // The three values fit a limit that falls evenly from 20 degrees at speed 0 to 10 at speed 50.
    // At 25 the limit is 15, and half steering gives 7.5.
    EXPECT_NEAR(car->steerangle(1, 0), 20, 1e-4);
    EXPECT_NEAR(car->steerangle(-1, 50), -10, 1e-4);
    EXPECT_NEAR(car->steerangle(0.5f, 25), 7.5f, 1e-4);
    g::act_Power_Rover = 60;
    w.runFrames(150, 0.02);
    EXPECT_GT(car->Speed, 8);
    // The top speed is not a hard stop, so a small overshoot is accepted.
    EXPECT_LE(car->Speed, car->MaxSpeed + 5);
    EXPECT_GT(body->transform().position().z, 5);
    EXPECT_NEAR(g::etat_capteur_Speed_Rover, car->Speed, 1e-3);
    // Steering right turns the heading toward +x; the rear wheels steer the other way.
    g::act_Direction_Rover = 1;
    w.runFrames(60, 0.02);
    EXPECT_GT(body->transform().forward().x, 0.2f);
    auto* fl = dynamic_cast<eng::WheelCollider*>(car->wheels[0].get());
    auto* bl = dynamic_cast<eng::WheelCollider*>(car->wheels[2].get());
    auto* ml = dynamic_cast<eng::WheelCollider*>(car->wheels[4].get());
    EXPECT_GT(fl->steerAngle, 0);
    EXPECT_EQ(bl->steerAngle, -fl->steerAngle);
    EXPECT_EQ(ml->steerAngle, 0);
    // No power: it brakes to a stop with a finite torque.
    g::act_Power_Rover = 0;
    g::act_Direction_Rover = 0;
    // Five seconds of simulated time for the rover to come to rest; the torque is then checked for
    // being finite because the speed is close to zero.
    w.runFrames(250, 0.02);
    EXPECT_LT(car->Speed, 0.5);
    EXPECT_TRUE(std::isfinite(fl->brakeTorque));
    EXPECT_GT(fl->brakeTorque, 0);
}

TEST_F(Course, APupilsSteeringProgramSolvesTheCourse) {
    content();
    device("Manager#1", file("tests/robots/course/manager.py"), true);
    device("Pilote", file("tests/robots/course/pilote.py"));
    // One frame lets the new devices start before the run begins.
    w.frame(0.02);
    simroad::runsim(w);
    int frames = 0;
    // The bound is 90 s at 50 frames a second. The loop ends early on the fourth checkpoint or on
    // a loss, and the checks after it tell these outcomes apart.
    for (; frames < 90 * 50 && challengehandle::curlevel < 4 && !challengehandle::aborted; ++frames)
        simroad::frame(w, 0.02);
    EXPECT_EQ(challengehandle::curlevel, 4) << "after " << frames / 50.0 << " s";
    EXPECT_FALSE(challengehandle::aborted);
    // The level rises as soon as a step is ended, but its announcement is traced by a frame, so
    // the last line may still be due when the loop stops.
    w.runFrames(2, 0.02);
    EXPECT_EQ(lines, (std::vector<std::string>{"challenge steps 4", "announce Niveau 1 terminé",
                                               "announce Niveau 2 terminé", "announce Niveau 3 terminé",
                                               "announce Défi terminé !"}));
}

TEST_F(Course, AProgramThatNeverDrivesLosesAfterTwoMinutes) {
    content();
    device("Manager#1", file("tests/robots/course/manager.py"), true);
    // This pilot keeps running but never sets the power, so the loss has to come from the manager
    // program's time limit.
    device("Pilote", "import time\nwhile True:\n    time.sleep(1)\n");
    w.frame(0.02);
    simroad::runsim(w);
    for (int f = 0; f < 119 * 50; ++f) simroad::frame(w, 0.02);
    EXPECT_FALSE(challengehandle::aborted);
    // No loss may have come in the first 119 s, and up to 3 s more are allowed, so the limit is
    // pinned to between 119 and 122 s.
    for (int f = 0; f < 3 * 50 && !challengehandle::aborted; ++f) simroad::frame(w, 0.02);
    EXPECT_TRUE(challengehandle::aborted);
    EXPECT_EQ(challengehandle::curlevel, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "lost Temps écoulé");
}

TEST(Capteur, AcceptedObjectsTurnItOnAndLeavingTurnsItOff) {
    eng::World w;
    w.makeCurrent();
    robots::registertypes();
    eng::Object* s = w.create("sensor");
    auto* c = s->add<capteur>();
    eng::Object* look = w.create("on", s);
    c->capteur_vrai = look->ref();
    eng::Object* a = w.create("Locomotive.035_co");
    eng::Object* b = w.create("wagon");
    w.frame(0.02);
    EXPECT_FALSE(look->activeSelf());
    // The sensor is driven by direct calls, with no physics contact involved. No object to test
    // for has been named yet, so the wagon is accepted.
    c->enter(*b);
    w.frame(0.02);
    EXPECT_TRUE(c->colision);
    EXPECT_EQ(c->collisionavec, "wagon");
    EXPECT_TRUE(look->activeSelf());
    c->leave(*b);
    w.frame(0.02);
    EXPECT_FALSE(c->colision);
    EXPECT_EQ(c->collisionavec, "");
    EXPECT_FALSE(look->activeSelf());
    // Only the named object counts when one is named.
    c->objet_a_tester = "Locomotive.035_co";
    c->enter(*b);
    // Checked without a frame: the flag is decided in the call itself, while the look of the
    // sensor follows at the next frame.
    EXPECT_FALSE(c->colision);
    c->enter(*a);
    EXPECT_EQ(c->collisionavec, "Locomotive.035_co");
    // The wagon was never accepted, so its leaving must not switch off the sensor that the
    // locomotive still holds on.
    c->leave(*b);
    EXPECT_TRUE(c->colision);
}

}  // namespace
