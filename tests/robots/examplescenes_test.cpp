// The example scenes' scripts in a world: the railway's trains, switches, derailments and station
// sensor; the rocket's countdown, launch and failure; the Mars lander's engine, fuel and gateway; the
// landing rover's speed label, release and crash; the waypoint movers, cable, wheel meshes, billboard
// text and explosion; and what a scene file carries of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/animation.h"
#include "engine/core/pathfollower.h"
#include "engine/core/prefab.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/gravity.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "localisation/language.h"
#include "python/hostaccess.h"
#include "robots/robots.h"
#include "robots/scenes/CarCrontrol.h"
#include "robots/scenes/Engine.h"
#include "robots/scenes/capteur.h"
#include "robots/scenes/mars2CarCrontrol.h"
#include "robots/scenes/mars2gateway.h"
#include "robots/scenes/marsgateway.h"
#include "robots/scenes/mgateway.h"
#include "robots/scenes/motion.h"
#include "robots/scenes/rocket1gateway.h"
#include "robots/scenes/scenekit.h"

namespace {

// Nothing in these tests deletes what this returns. The caller keeps the raw component pointer and
// relies on the world that made the object still being there.
eng::ui::Text* text(eng::World& w, const char* name) { return w.create(name)->add<eng::ui::Text>(); }
// Automatic play is switched off so that a later isPlaying() can be true only if a script, or the
// test itself, started the effect.
eng::ParticleSystem* effect(eng::World& w, const char* name) {
    auto* p = w.create(name)->add<eng::ParticleSystem>();
    p->playOnAwake = false;
    return p;
}

// --- Railway -------------------------------------------------------------------------------------

struct Railway : ::testing::Test {
    eng::World w;
    // Raw pointers into objects of the world above. The constructor fills them, so a test body can
    // use them without a null check.
    mgateway* gw = nullptr;
    // Filled in the order of the list in the constructor: 0 is the station, 1
    // capteur_voie_delestage, 2 capteur_voie_tout_droit, then the two locomotive sensors. Tests
    // address them by these indices.
    std::vector<capteur*> sensors;
    eng::Animation *anima = nullptr, *animb = nullptr;
    using m = mgateway;

    // Builds two trains of two cars, wires the gateway to them, then runs one frame so that the
    // gateway's start has already happened when a test body begins.
    Railway() {
        robots::registertypes();
        w.makeCurrent();
        // No physics steps are needed: the trains move along path followers and the tests call the
        // sensors' enter and leave themselves.
        w.setAutoSimulation(false);
        gw = w.create("railway")->add<mgateway>();
        // t picks the train (0 is a, 1 is b) and c the car.
        for (int t = 0; t < 2; ++t)
            for (int c = 0; c < 2; ++c) {
                eng::Object* car = w.create(t ? "b" : "a");
                // [0] the branch: straight for 100 m, then off to +x; [1] the straight line.
                auto* branch = car->add<eng::PathFollower>();
                // Both paths share their first 100 m along z, so the same distance on either one
                // is the same place there. That is what lets a car change follower without
                // jumping. The branch must be added first, because the tests address followers by
                // the order they were added.
                branch->points = {{0, 0, 0}, {0, 0, 100}, {50, 0, 150}};
                auto* straight = car->add<eng::PathFollower>();
                straight->points = {{0, 0, 0}, {0, 0, 300}};
                // The second car runs 8 m behind the first, so it begins at -8, before the start
                // of the path. Both followers of a car get the same value.
                branch->distance = straight->distance = float(-8 * c);
                (t ? gw->train_b : gw->train_a).push_back(car->ref());
            }
        anima = w.create("aloco")->add<eng::Animation>();
        animb = w.create("bloco")->add<eng::Animation>();
        gw->alocomotive = anima;
        gw->blocomotive = animb;
        // Every slot gets an arrow object of its own, so hiding one cannot hide another.
        for (auto* a : {&gw->fd1, &gw->fa1, &gw->fd2, &gw->fa2}) *a = w.create("arrow")->ref();
        for (auto* s : {&gw->capteur_gare, &gw->capteur_voie_delestage, &gw->capteur_voie_tout_droit,
                        &gw->capteur_locomotive_colision, &gw->capteur_locomotive2_colision}) {
            auto* c = w.create("sensor")->add<capteur>();
            *s = c;
            sensors.push_back(c);
        }
        gw->message = w.create("box")->ref();
        gw->texte_boite_dialogue = text(w, "boxtext");
        // These are statics, which outlive a world and may hold what an earlier test left. Setting
        // them to true before the first frame means a later false can come only from the script's
        // start.
        m::marche_train_a = m::etat_deraillement_train_a = true;  // start resets them
        w.frame(0.02);
    }
    // k is 0 for the branch follower and 1 for the straight one. Neither index is checked against
    // what the train holds.
    eng::PathFollower* f(const std::vector<eng::Ref<eng::Object>>& train, int car, int k) {
        return train[std::size_t(car)]->getAll<eng::PathFollower>()[std::size_t(k)];
    }
    // Puts the front car at d and the second at d - 8, on both followers, so the position holds
    // whichever of the two is enabled. At 95 the cars stand at 95 and 87.
    void at(const std::vector<eng::Ref<eng::Object>>& train, float d) {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k) f(train, c, k)->distance = d - 8 * c;
    }
};

// Follows train a through starting, changing track early, trying to change it too late, and
// stopping. Train b is left alone to show that the two do not affect each other.
TEST_F(Railway, SwitchesPickTheTrackUntilTheTrainIsPastThem) {
    EXPECT_FALSE(m::marche_train_a);
    EXPECT_FALSE(m::etat_deraillement_train_a);
    // With the switch variable false the gateway shows fa1 and hides fd1; true swaps them.
    EXPECT_FALSE(gw->fd1->activeSelf());
    EXPECT_TRUE(gw->fa1->activeSelf());  // switch 1 turned

    m::aiguillage1_tout_droit = true;
    m::marche_train_a = true;
    // One frame is enough for the gateway to carry both variables to the arrows, the followers and
    // the locomotive's animation.
    w.frame(0.02);
    EXPECT_TRUE(gw->fd1->activeSelf());
    EXPECT_FALSE(gw->fa1->activeSelf());
    EXPECT_TRUE(anima->isPlaying());
    EXPECT_FALSE(animb->isPlaying());
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(f(gw->train_a, c, 1)->enabled());
        EXPECT_FALSE(f(gw->train_a, c, 0)->enabled());
        // The disabled follower is given the speed too, so speed alone does not tell which track a
        // car is on; enabled() does.
        EXPECT_EQ(f(gw->train_a, c, 0)->speed, 5);
        EXPECT_EQ(f(gw->train_b, c, 0)->speed, 0);
    }
    w.runFrames(100, 0.02);  // 10 m at 5 m/s
    // The frame before the loop already moved the train 5 x 0.02 = 0.1 m, so the total is about
    // 10.1 m. The tolerance of 0.2 takes in that frame.
    EXPECT_NEAR(m::travelled(gw->train_a), 10, 0.2);
    // The branch follower was handed the distance, so a switch before 91 m moves on without a jump.
    m::aiguillage1_tout_droit = false;
    w.frame(0.02);
    EXPECT_TRUE(f(gw->train_a, 0, 0)->enabled());
    EXPECT_FALSE(f(gw->train_a, 0, 1)->enabled());
    EXPECT_NEAR(f(gw->train_a, 0, 0)->distance, 10.1f, 0.2);
    EXPECT_FALSE(m::etat_deraillement_train_a);  // before the window

    // Past its limit the switch no longer moves the train to the other track.
    at(gw->train_a, 95);
    // This frame runs with the switch still on the branch, so the change that follows is made
    // while the train already stands at 95.
    w.frame(0.02);
    m::aiguillage1_tout_droit = true;
    w.frame(0.02);
    EXPECT_TRUE(f(gw->train_a, 0, 0)->enabled());
    EXPECT_FALSE(m::etat_deraillement_train_a);  // 95 is past the window too

    m::marche_train_a = false;
    w.frame(0.02);
    EXPECT_FALSE(anima->isPlaying());
    // Stopping clears the speed of both followers, not just of the one in use.
    EXPECT_EQ(f(gw->train_a, 0, 0)->speed, 0);
    EXPECT_EQ(f(gw->train_a, 0, 1)->speed, 0);
}

// Walks both trains through the edges of their derailment windows. For train a, 45 is still
// outside, 60 and 89.9 are inside and 90 is outside again. For train b, 130 and 164 are inside,
// while 120 and 170 are not.
TEST_F(Railway, ASwitchMovedUnderATrainDerailsItInsideItsWindowOnly) {
    // One row: which train (a true means train a), where its front car stands when its switch
    // moves, and whether that must derail it.
    struct C {
        bool a;
        float d;
        bool derails;
    };
    // Neither train is started, so each stays where it is put. At 5 m/s a single frame would carry
    // a train from 89.9 to 90 and out of the window before the check.
    for (const C& c : std::vector<C>{{true, 40, false},
                                     {true, 45, false},
                                     {true, 60, true},
                                     {true, 89.9f, true},
                                     {true, 90, false},
                                     {true, 95, false},
                                     {false, 120, false},
                                     {false, 130, true},
                                     {false, 164, true},
                                     {false, 170, false}}) {
        auto& train = c.a ? gw->train_a : gw->train_b;
        // A reference to the gateway's own static, so flipping it below is the same act as a
        // program moving the switch.
        bool& sw = c.a ? m::aiguillage1_tout_droit : m::aiguillage2_tout_droit;
        bool& flag = c.a ? m::etat_deraillement_train_a : m::etat_deraillement_train_b;
        // The flag stays set once raised, so it has to be cleared by hand or one derailing row
        // would spoil the next.
        flag = false;
        at(train, c.d);
        // The gateway gets a frame with the switch at rest in its present position. The check
        // after it proves that standing in the window is harmless and that the change of the
        // switch is what derails.
        w.frame(0.02);
        EXPECT_FALSE(flag) << c.d << " before the switch moved";
        // The switch is toggled, not set, and it is not put back between rows, so successive rows
        // for one train move it in opposite directions.
        sw = !sw;
        w.frame(0.02);
        EXPECT_EQ(flag, c.derails) << (c.a ? "A at " : "B at ") << c.d;
        w.frame(0.02);
        EXPECT_EQ(flag, c.derails) << "stays until the scene starts again";
    }
}

// The gateway tells the trains apart by the name of the object in the station sensor, so these two
// names must match what the script looks for, character for character.
TEST_F(Railway, SensorsAndTheStationsLocomotiveNames) {
    eng::Object* loca = w.create("Locomotive.035_co");
    eng::Object* locb = w.create("capteur locomotive colision_co2");
    eng::Object* wagon = w.create("wagon");
    // enter is called directly in place of a collision. The gateway picks the state up in the
    // frame that follows.
    sensors[0]->enter(*loca);
    // A wagon is enough to trip this sensor; the locomotive names matter for the station's two
    // train flags.
    sensors[2]->enter(*wagon);
    w.frame(0.02);
    EXPECT_TRUE(m::etat_capteur_gare);
    EXPECT_TRUE(m::train_a_en_gare);
    EXPECT_FALSE(m::train_b_en_gare);
    EXPECT_FALSE(m::etat_capteur_voie_delestage);
    EXPECT_TRUE(m::etat_capteur_voie_tout_droit);
    // The last object the station saw decides.
    sensors[0]->enter(*locb);
    w.frame(0.02);
    EXPECT_FALSE(m::train_a_en_gare);
    EXPECT_TRUE(m::train_b_en_gare);
    // The first locomotive entered and has not left, yet one leave empties the station. The state
    // follows the latest event, not a count of what is inside.
    sensors[0]->leave(*locb);
    w.frame(0.02);
    EXPECT_FALSE(m::etat_capteur_gare);
    EXPECT_FALSE(m::train_b_en_gare);

    // A second text replaces the first; a program clearing it leaves the box open.
    m::affichemoi = "un";
    w.frame(0.02);
    m::affichemoi = "deux";
    w.frame(0.02);
    EXPECT_EQ(scenekit::gettext(gw->texte_boite_dialogue), "deux");
    m::affichemoi.clear();
    w.frame(0.02);
    EXPECT_TRUE(gw->message->activeSelf());
    EXPECT_TRUE(m::affichageencours);
    // The button's method is what closes the box. It hides the object and clears the flag that
    // says a message is showing.
    gw->bouton_clique();
    EXPECT_FALSE(gw->message->activeSelf());
    EXPECT_FALSE(m::affichageencours);
}

// A sensor on its own, with no gateway, swaps between its two look objects as its state changes.
TEST(Capteur, ItsOffLookShowsWhileNothingIsInside) {
    eng::World w;
    w.makeCurrent();
    robots::registertypes();
    auto* c = w.create("sensor")->add<capteur>();
    c->capteur_vrai = w.create("on")->ref();
    c->capteur_faux = w.create("off")->ref();
    // The first frame settles the looks: both objects were created active, and the sensor has to
    // hide one of them.
    w.frame(0.02);
    EXPECT_FALSE(c->capteur_vrai->activeSelf());
    EXPECT_TRUE(c->capteur_faux->activeSelf());
    c->enter(*w.create("x"));
    w.frame(0.02);
    EXPECT_TRUE(c->capteur_vrai->activeSelf());
    EXPECT_FALSE(c->capteur_faux->activeSelf());
}

// --- Rocket --------------------------------------------------------------------------------------

struct Rocket : ::testing::Test {
    eng::World w;
    rocket1gateway* gw = nullptr;
    eng::RigidBody* body = nullptr;
    eng::Light* light = nullptr;
    using g = rocket1gateway;

    // Builds a rocket standing on the ground with short timings, wires what the gateway drives,
    // and runs one frame so that its start has taken place.
    Rocket() {
        robots::registertypes();
        w.makeCurrent();
        // Physics has to run here, since the altitude and the lift-off are read from a real body.
        w.setAutoSimulation(true);
        eng::Object* ground = w.create("ground");
        // The slab is 1 m thick and centred half a metre down, which puts its top at height 0.
        ground->transform().setPosition({0, -0.5f, 0});
        ground->add<eng::BoxCollider>()->setSize({50, 1, 50});
        eng::Object* rocket = w.create("Fusee");
        // The box is 4 m tall, so its centre rests at 2 and this leaves a gap of 1 cm to settle.
        // The tests therefore expect an altitude near 2 for a rocket that has not left the ground.
        rocket->transform().setPosition({0, 2.01f, 0});
        rocket->add<eng::BoxCollider>()->setSize({1, 4, 1});
        body = rocket->add<eng::RigidBody>();
        body->setMass(100);
        gw = w.create("launch")->add<rocket1gateway>();
        gw->Fusee = rocket->ref();
        gw->passerelles = {w.create("gantry")->ref()};
        gw->reacteur = effect(w, "reactor");
        gw->Fumee_sol = effect(w, "smoke");
        gw->Explosion = effect(w, "boom");
        light = w.create("light")->add<eng::Light>();
        // Not zero, so that the first check can see start bring it down to 0.
        light->intensity = 5;
        gw->reactor_light = light;
        gw->audio_countdown = w.create("countdown")->add<eng::AudioSource>();
        gw->audio_explosion = w.create("bang")->add<eng::AudioSource>();
        gw->Countdown_obj = w.create("display")->ref();
        gw->Countdown_txt = text(w, "digits");
        gw->Camera_Support = w.create("mount")->ref();
        gw->Camera_target = w.create("target")->ref();
        // The mount faces +z by default and the target lies along +x, so the mount has a quarter
        // turn to make.
        gw->Camera_target->transform().setPosition({100, 0, 0});
        gw->Coef_Power = 3000;
        // Three seconds of countdown with the reactors due in the last one, so they light about 2
        // s after the start. The frame counts in the tests are worked out from these two values.
        gw->time_countdown = 3;
        gw->time_reacteurs = 1;
        gw->launch_after_time = -0.5f;
        gw->message = w.create("box")->ref();
        g::start_sim = g::timeup = true;  // start resets them
        w.frame(0.02);
    }
    // The gateway's effect slots hold a plain component, so asking whether an effect plays needs a
    // cast. The result is null for a slot that is empty or holds another type, and the callers do
    // not check.
    eng::ParticleSystem* fx(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::ParticleSystem*>(c.get()); }
};

// One run through the whole sequence. The steps build on one another, so the frame counts add up:
// 20, 50, then 70 frames of 0.05 s since the program started it.
TEST_F(Rocket, CountdownReactorsGantriesAndLaunch) {
    EXPECT_FALSE(g::start_sim);
    EXPECT_FALSE(g::timeup);
    EXPECT_FALSE(light->enabled());
    EXPECT_EQ(light->intensity, 0);
    EXPECT_FALSE(gw->Countdown_obj->activeSelf());
    // 17 is the closed position of the gantries, from which the opening angle at the end is
    // reckoned.
    EXPECT_EQ(gw->passerellespos, 17);
    w.runFrames(20, 0.05);
    EXPECT_FALSE(gw->countdown_played);  // nothing before the program starts it
    // The altitude is the height of the rocket's centre, so at rest it is half the rocket's 4 m
    // and not 0.
    EXPECT_NEAR(g::Altitude_fusee, 2, 0.05);

    g::start_sim = true;
    w.runFrames(20, 0.05);  // 1 s
    EXPECT_TRUE(gw->Countdown_obj->activeSelf());
    // The display shows the count the frame started with, to a tenth.
    EXPECT_NEAR(std::stod(scenekit::gettext(gw->Countdown_txt)), gw->time_elapsed, 0.1);
    // Despite its name the field holds the time left: 3 s less 20 frames of 0.05 s gives 2.
    EXPECT_NEAR(gw->time_elapsed, 2, 1e-3);
    EXPECT_FALSE(fx(gw->reacteur)->isPlaying());
    w.runFrames(30, 0.05);  // 2.5 s: under a second left
    EXPECT_TRUE(fx(gw->reacteur)->isPlaying());
    EXPECT_TRUE(fx(gw->Fumee_sol)->isPlaying());
    EXPECT_TRUE(light->enabled());
    // The expected brightness is 0.1 for every frame since the reactors lit. They light at 2 s and
    // this is 2.5 s, so 10 frames give 1.0, and the tolerance allows two frames either way.
    EXPECT_NEAR(light->intensity, 0.1f * 10, 0.25f);
    EXPECT_FALSE(g::timeup);
    w.runFrames(20, 0.05);  // 3.5 s: zero passed, no launch asked
    EXPECT_TRUE(g::timeup);
    EXPECT_FALSE(gw->Countdown_obj->activeSelf());
    EXPECT_GT(gw->passerellespos, 17);
    EXPECT_GT(eng::angleBetween(gw->passerelles[0]->transform().rotation(), eng::quat(1, 0, 0, 0)), 1);
    // The end of the countdown does not lift the rocket by itself; it waits for the launch
    // variable set next.
    EXPECT_NEAR(g::Altitude_fusee, 2, 0.05);
    g::launch = true;
    w.runFrames(40, 0.05);
    EXPECT_GT(g::Altitude_fusee, 4);
    // The gantries stop at their open position.
    w.runFrames(300, 0.05);
    EXPECT_GT(gw->passerellespos, 80);
    // The turn is measured from the rotation the gantry was created with, which is the identity.
    const float swung = eng::angleBetween(gw->passerelles[0]->transform().rotation(), eng::quat(1, 0, 0, 0));
    // From 17 to 80 is 63 degrees. The position ends slightly above 80, because the last step
    // carries it over, and the tolerance covers that step.
    EXPECT_NEAR(swung, 63, 0.6f);
    // The camera mount turns towards its target at most Camera_speed radians a second: 90 degrees in 1.6 s.
    EXPECT_NEAR(gw->Camera_Support->transform().forward().x, 1, 1e-3);
}

// Sets the failure variable while the reactors burn, and checks that one frame puts everything out
// and that the explosion does not repeat.
TEST_F(Rocket, AFailureBlowsTheRocketUpOnce) {
    g::start_sim = true;
    w.runFrames(50, 0.05);  // reactors on
    g::fail = true;
    w.frame(0.05);
    EXPECT_FALSE(gw->Fusee->activeSelf());
    EXPECT_FALSE(fx(gw->reacteur)->isPlaying());
    EXPECT_EQ(light->intensity, 0);
    EXPECT_FALSE(gw->Countdown_obj->activeSelf());
    EXPECT_TRUE(fx(gw->Explosion)->isPlaying());
    EXPECT_TRUE(gw->explosion_played);
    const float left = gw->time_elapsed;
    // The effect is stopped by hand while the failure variable stays true. If the script played it
    // again in any of the next ten frames, the check would see it.
    fx(gw->Explosion)->stop();
    w.runFrames(10, 0.05);
    EXPECT_FALSE(fx(gw->Explosion)->isPlaying());  // once only
    // An exact comparison is right here: a stopped countdown leaves the very same float, with no
    // rounding to allow for.
    EXPECT_EQ(gw->time_elapsed, left);             // the countdown stopped
    EXPECT_FALSE(g::timeup);
}

// Only the two camera references are set, so the gateway also has to get through its start and its
// frames with its other references empty.
TEST(RocketCamera, TheMountTurnsAtMostCameraSpeedPerFrame) {
    eng::World w;
    w.makeCurrent();
    auto* gw = w.create("launch")->add<rocket1gateway>();
    gw->Camera_Support = w.create("mount")->ref();
    gw->Camera_target = w.create("target")->ref();
    // A half turn away, far more than these frames allow, so the limit decides the angle and not
    // the arrival at the target.
    gw->Camera_target->transform().setPosition({0, 0, -10});  // behind it
    gw->Camera_speed = 0.5f;
    w.frame(0.02);
    // A frame much longer than the first shows that the limit scales with the frame's time: 0.5 x
    // 0.27 s is 0.135 rad, about 7.7 degrees in all.
    w.frame(0.25);
    EXPECT_NEAR(eng::angleBetween(gw->Camera_Support->transform().rotation(), eng::quat(1, 0, 0, 0)),
                glm::degrees(0.5f * (0.02f + 0.25f)), 0.05f);
}

// --- Mars landing --------------------------------------------------------------------------------

struct Landing : ::testing::Test {
    eng::World w;
    Engine* engine = nullptr;
    FuelSystem* fuel = nullptr;
    marsgateway* gw = nullptr;
    Destruction* crane = nullptr;
    std::vector<eng::ParticleSystem*> flames;
    eng::ui::Slider* slider = nullptr;
    using g = marsgateway;

    // Builds a lander with engine, tank, gauge, crane and gateway, then runs the frame in which
    // their starts happen.
    Landing() {
        robots::registertypes();
        w.makeCurrent();
        w.setAutoSimulation(true);
        // The labels follow this static, so it is set before the first frame in case an earlier
        // test changed it.
        g::language = "fr";
        eng::Object* lander = w.create("lander");
        lander->transform().setPosition({0, 50, 0});
        lander->add<eng::BoxCollider>()->setSize({2, 2, 2});
        lander->add<eng::RigidBody>()->setMass(10);
        engine = lander->add<Engine>();
        engine->Coef_Power = 2;  // 100 % gives 200 N on 10 kg
        // Shown altitude is height less this value, so the lander at y = 50 reads 40 m.
        engine->Altitude_zero = 10;
        engine->Speed = text(w, "speed");
        engine->Text_Altitude = text(w, "altitude");
        for (int i = 0; i < 8; ++i) {
            flames.push_back(effect(w, "flame"));
            engine->m_Flame.push_back(flames.back());
        }
        fuel = w.create("tank")->add<FuelSystem>();
        fuel->currentFuel = 100;
        fuel->consommmation = 10;
        // Engine and tank refer to each other: the tank needs the engine to know how much to burn,
        // and the engine needs the tank to know when to stop. The other direction is set a few
        // lines below.
        fuel->Engine = engine;
        fuel->fuelDisplay = text(w, "fuellabel");
        slider = w.create("gauge")->add<eng::ui::Slider>();
        fuel->fuelConso = slider;
        engine->fuelSystem = fuel;
        eng::Object* cr = w.create("crane");
        crane = cr->add<Destruction>();
        // The crane names itself as the object to hide when it is destroyed.
        crane->object_to_destroy = cr->ref();
        gw = w.create("gateway")->add<marsgateway>();
        gw->Engine = engine;
        gw->SC_destroyed = crane;
        gw->message = w.create("box")->ref();
        g::Start_sim = true;
        // Any value but 0 would do: it lets the tests see that start clears the power.
        g::act_Power = 40;  // start resets them
        w.frame(0.02);
    }
    // One test switches the labels to English. The static outlives the fixture, so it is put back
    // for whatever runs next.
    ~Landing() override { g::language = "fr"; }
    float y() const { return engine->transform().position().y; }
};

// Runs one landing in order: frozen, free fall, a power too small to matter, full power, engine
// off. World gravity is still the default 9.81 because the engine's start control is not called
// here.
TEST_F(Landing, TheLanderStaysFrozenUntilStartedThenThrustsWithItsPower) {
    EXPECT_FALSE(g::Start_sim);
    EXPECT_EQ(g::act_Power, 0);
    // The gauge's range is not set by the fixture; the tank gives it the amount of fuel it starts
    // with.
    EXPECT_EQ(slider->maxValue(), 100);
    EXPECT_EQ(slider->value(), 100);
    // Half a second of free fall would drop the lander by about 1.2 m, so a height unchanged to
    // the millimetre shows it is held.
    w.runFrames(25, 0.02);
    EXPECT_NEAR(y(), 50, 1e-3);  // frozen
    EXPECT_EQ(scenekit::gettext(engine->Text_Altitude), "Altitude : 40.00 m");
    EXPECT_EQ(scenekit::gettext(engine->Speed), "Vitesse : 0.00 m/s");
    EXPECT_EQ(scenekit::gettext(fuel->fuelDisplay), "Carburant");
    EXPECT_NEAR(g::etat_capteur_Altitude, 40, 1e-3);

    g::Start_sim = true;
    w.runFrames(50, 0.02);  // falls for a second
    EXPECT_LT(g::etat_capteur_Speed, -5);
    // A second of fall covers about 4.9 m, from 50 to roughly 45.1.
    EXPECT_LT(y(), 46);
    EXPECT_NEAR(engine->transform().position().x, 0, 1e-3);  // only the height is freed

    // 0.5 neither pushes nor lights the flames; 150 is cut to 100 and pushes at twice gravity.
    g::act_Power = 0.5f;
    const float v0 = g::etat_capteur_Speed;
    // Ten frames are 0.2 s, in which gravity alone adds about -1.96 m/s. A thrust of any note
    // would show in the difference.
    w.runFrames(10, 0.02);
    EXPECT_FALSE(flames[0]->isPlaying());
    EXPECT_NEAR(g::etat_capteur_Speed - v0, -9.81f * 0.2f, 0.1f);
    g::act_Power = 150;
    const float v1 = g::etat_capteur_Speed;
    // One second at full power gains 19.2 m/s upwards and loses 9.81 to gravity, so the speed
    // should rise by about 9.39 m/s.
    w.runFrames(50, 0.02);
    EXPECT_TRUE(flames[7]->isPlaying());
    EXPECT_NEAR(flames[7]->transform().localScale().x, 1, 1e-4);
    // 20 m/s2 up less gravity for a second; the engine takes the gateway's power a step late, and both
    // speed readings are a step old: 48 steps of thrust.
    EXPECT_NEAR(g::etat_capteur_Speed - v1, 20 * 0.96f - 9.81f, 0.05f);
    // One interval burns 100 % x 10 / 100 of the tank.
    EXPECT_NEAR(g::etat_capteur_Fuel, 90, 1e-3);
    EXPECT_NEAR(slider->value(), 90, 1e-3);
    g::act_Power = 0;
    // Two frames, because the engine takes the gateway's power a step late: the flames go out once
    // the new value has reached it.
    w.runFrames(2, 0.02);
    EXPECT_FALSE(flames[0]->isPlaying());
    g::language = "en";
    w.frame(0.02);
    EXPECT_EQ(scenekit::gettext(fuel->fuelDisplay), "Fuel");
    // rfind with position 0 tests for a prefix. The number after it depends on the flight so far,
    // so only the label is compared.
    EXPECT_EQ(scenekit::gettext(engine->Speed).rfind("Speed : ", 0), 0u);
}

// Burns the tank in two bites of 70. The first leaves 30; the second would give -40 and has to
// stop at 0.
TEST_F(Landing, AnEmptyTankStopsTheFlamesAndNeverGoesBelowZero) {
    g::Start_sim = true;
    fuel->consommmation = 70;
    g::act_Power = 100;
    // 60 frames are 1.2 s and hold one burn. With the 50 that follow it is 2.2 s, which hold two.
    w.runFrames(60, 0.02);
    EXPECT_NEAR(fuel->currentFuel, 30, 1e-3);
    w.runFrames(50, 0.02);
    EXPECT_EQ(fuel->currentFuel, 0);
    // One more frame lets the engine notice the empty tank, though the power asked for is still
    // 100.
    w.frame(0.02);
    EXPECT_FALSE(flames[0]->isPlaying());
}

// The method is looked up by name and called through reflection, the way a button in a scene
// reaches it.
TEST_F(Landing, TheStartControlSetsMarsGravity) {
    // The frame in the constructor has already run, so this shows that Mars gravity comes from the
    // named control and not from the component starting.
    EXPECT_EQ(w.service<eng::PhysicsWorld>().gravity(), eng::defaultGravity);
    const eng::reflect::Method* m = engine->reflectType()->method("start");
    ASSERT_NE(m, nullptr);  // a scene's button calls it by this name
    std::vector<std::any> none;
    // Lit by hand, since no power was asked for, so that the control has something to put out.
    flames[0]->play();
    m->call(engine, none);
    EXPECT_EQ(w.service<eng::PhysicsWorld>().gravity(), Engine::marsgravity);
    EXPECT_FALSE(flames[0]->isPlaying());
}

// Drops two identical cranes on the same ground, which differs between the drops by its tag alone.
TEST(Destruction, ExplodesOnTouchingTheSkyOnly) {
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(true);
    robots::registertypes();
    eng::Object* ground = w.create("ground");
    ground->add<eng::BoxCollider>()->setSize({20, 1, 20});
    float x = 0;
    // Lets one crane fall with the ground carrying the given tag and returns its script. The box's
    // underside starts at 1.5 and the ground's top is at 0.5, so the 1 m fall is well over within
    // the 1.2 s simulated.
    auto drop = [&](const char* tag) {
        eng::Object* o = w.create("crane");
        // Moves 3 m along x for each drop so that the second crane does not land on the first;
        // both places lie inside the 20 m slab.
        o->transform().setPosition({x += 3, 2, 0});
        o->add<eng::BoxCollider>()->setSize({1, 1, 1});
        o->add<eng::RigidBody>();
        auto* d = o->add<Destruction>();
        // The thing to hide is a child, so the crane that carries the script stays active when its
        // look goes.
        eng::Object* look = w.create("look", o);
        d->object_to_destroy = look->ref();
        d->explode = effect(w, "fx");
        ground->setTag(tag);
        w.runFrames(60, 0.02);
        return d;
    };
    auto* d = drop("Untagged");
    // Checked before the second drop, because that drop retags the ground on which this crane is
    // still lying.
    EXPECT_FALSE(d->destroyed);
    auto* s = drop("sky");
    EXPECT_TRUE(s->destroyed);
    EXPECT_FALSE(s->object_to_destroy->activeSelf());
    EXPECT_TRUE(dynamic_cast<eng::ParticleSystem*>(s->explode.get())->isPlaying());
}

// --- The landing rover -----------------------------------------------------------------------------

struct Rover : ::testing::Test {
    eng::World w;
    eng::Object* body = nullptr;
    eng::Object* craneobj = nullptr;
    CarCrontrol* car = nullptr;
    Destruction* crane = nullptr;
    ::Line* cable = nullptr;
    // In the order of the slots below: front, middle, back, with the left wheel before the right
    // in each pair.
    std::vector<eng::WheelCollider*> wheels;

    // Builds a six-wheeled rover on flat ground below a crane at 8 m, with a cable drawn between
    // them. Nothing joins the two bodies yet; a test that wants the rover to hang adds the joint
    // itself.
    Rover() {
        robots::registertypes();
        w.makeCurrent();
        w.setAutoSimulation(true);
        eng::Object* ground = w.create("ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->add<eng::BoxCollider>()->setSize({400, 1, 400});
        craneobj = w.create("crane");
        craneobj->transform().setPosition({0, 8, 0});
        // Kinematic, so the crane stays at its height without anything holding it up.
        craneobj->add<eng::RigidBody>()->setIsKinematic(true);
        crane = craneobj->add<Destruction>();
        crane->object_to_destroy = craneobj->ref();
        crane->explode = effect(w, "craneboom");

        body = w.create("rover");
        body->transform().setPosition({0, 0.8f, 0});
        body->add<eng::BoxCollider>()->setSize({1.2f, 0.4f, 2.0f});
        body->add<eng::RigidBody>()->setMass(400);
        car = body->add<CarCrontrol>();
        // Pointers to the script's own fields, so that a loop can fill them. The order must match
        // the positions on the next line, or a wheel would steer as if it stood elsewhere.
        eng::Ref<eng::Component>* slots[6] = {&car->front_left, &car->front_right, &car->middle_left,
                                              &car->middle_right, &car->back_left, &car->back_right};
        // x and z of each wheel in the rover's frame: negative x is the left side and positive z
        // the front.
        const float at[6][2] = {{-0.7f, 0.8f}, {0.7f, 0.8f}, {-0.7f, 0}, {0.7f, 0}, {-0.7f, -0.8f}, {0.7f, -0.8f}};
        for (int i = 0; i < 6; ++i) {
            eng::Object* wo = w.create("wheel", body);
            wo->transform().setLocalPosition({at[i][0], -0.15f, at[i][1]});
            auto* wc = wo->add<eng::WheelCollider>();
            wc->radius = 0.3f;
            wc->suspensionDistance = 0.25f;
            wc->spring = 30000;
            wc->damper = 3000;
            *slots[i] = wc;
            wheels.push_back(wc);
        }
        car->TxtSpeed = text(w, "speedlabel");
        car->explosion = effect(w, "roverboom");
        // A child and not the rover itself, so the rover's script and body stay active after it
        // has blown up and the tests can still read them.
        car->Rover_to_explode = w.create("roverlook", body)->ref();
        car->Skycrane_Explosion = crane;
        eng::Object* line = w.create("cable");
        cable = line->add<::Line>();
        // Line is not told about this renderer; it is added to the same object, before the first
        // frame, for the script to find.
        line->add<eng::LineRenderer>();
        // The crane's end comes first and the rover's second, which is why a test reads point 1
        // for the rover.
        cable->Positions = {craneobj->ref(), body->ref()};
        car->Line = cable;
        car->Marge_landing = 1;  // it stands at about 0.7 on its springs
        // A signed vertical speed, negative downwards: coming down at -6 is too fast, while
        // standing still is not.
        car->MaxSpeed_landing = -3;
        w.frame(0.02);
    }
    eng::Input& in() { return w.service<eng::Input>(); }
};

// Drives, steers and brakes with simulated keys, and compares what the script reports with the
// physics body.
TEST_F(Rover, DrivesOnTheArrowsLabelledInKmhAndBrakesWithAFiniteTorque) {
    // The fixture does not set this. The script lowers the centre of mass when it starts.
    EXPECT_NEAR(body->get<eng::RigidBody>()->centerOfMass().y, -0.8f, 1e-5);
    // A second for the rover to settle on its springs before it is driven.
    w.runFrames(50, 0.02);
    in().injectKeyDown(eng::key::UpArrow);
    w.runFrames(150, 0.02);
    EXPECT_GT(car->Speed, 8);
    EXPECT_GT(body->transform().position().z, 5);
    // The label shows the speed cut to a whole number, not rounded: 12.9 would read 12.
    EXPECT_EQ(scenekit::gettext(car->TxtSpeed), "Speed : " + std::to_string(int(car->Speed)) + " km/h");
    // Speed is in km/h and the body's velocity in m/s, hence 3.6. The tolerance allows for the two
    // being read at different moments of a frame.
    EXPECT_NEAR(car->Speed, glm::length(body->get<eng::RigidBody>()->velocity()) * 3.6f, 0.5f);
    in().injectKeyDown(eng::key::RightArrow);
    w.frame(0.02);
    EXPECT_GT(wheels[0]->steerAngle, 0);
    // The back wheels turn by the same angle the other way and the middle ones stay straight,
    // which tightens the turn.
    EXPECT_EQ(wheels[4]->steerAngle, -wheels[0]->steerAngle);
    EXPECT_EQ(wheels[2]->steerAngle, 0);
    in().injectKeyUp(eng::key::RightArrow);
    // The forward key is let go before braking, so the check for zero motor torque is made without
    // any drive being asked for.
    in().injectKeyUp(eng::key::UpArrow);
    in().injectKeyDown(eng::key::Space);
    w.runFrames(150, 0.02);
    EXPECT_TRUE(car->Freinage);
    EXPECT_LT(car->Speed, 0.5f);
    for (auto* wc : wheels) {
        EXPECT_TRUE(std::isfinite(wc->brakeTorque));
        EXPECT_EQ(wc->motorTorque, 0);
    }
    in().injectKeyUp(eng::key::Space);
    w.frame(0.02);
    EXPECT_FALSE(car->Freinage);
}

TEST_F(Rover, ReleaseDropsItFromTheCableAndATouchdownTooFastDestroysIt) {
    // Hanging from the crane.
    body->transform().setPosition({0, 6, 0});
    // Added after the rover was moved, so the joint holds it where it now is, 2 m under the
    // kinematic crane. The height check below relies on that.
    body->add<eng::FixedJoint>()->setConnectedBody(craneobj->get<eng::RigidBody>());
    car->landing_altitude = 0;
    w.runFrames(10, 0.02);
    // The script's slot holds a plain component, so the cast is needed to read the points of the
    // line.
    auto* lr = dynamic_cast<eng::LineRenderer*>(cable->lr.get());
    ASSERT_NE(lr, nullptr);
    EXPECT_EQ(lr->positionCount(), 2);
    EXPECT_NEAR(lr->getPosition(1).y, body->transform().position().y, 1e-3);
    EXPECT_NEAR(body->transform().position().y, 6, 0.1f);

    // A request, not a state: the script lets go, clears this flag and raises Released. The joint
    // and the cable's renderer go with it.
    car->Release = true;
    w.frame(0.02);
    w.frame(0.02);
    EXPECT_TRUE(car->Released);
    EXPECT_FALSE(car->Release);
    EXPECT_EQ(body->get<eng::FixedJoint>(), nullptr);
    EXPECT_EQ(cable->lr.get(), nullptr);
    // The fall takes about a second, so two seconds of frames are enough to reach the ground, at
    // well over the 3 m/s allowed.
    w.runFrames(100, 0.02);  // a 5 m fall: about 10 m/s at the ground
    EXPECT_TRUE(car->destroyed);
    EXPECT_FALSE(car->Rover_to_explode->activeSelf());
    EXPECT_TRUE(dynamic_cast<eng::ParticleSystem*>(car->explosion.get())->isPlaying());
    EXPECT_FALSE(crane->destroyed);  // it was let go first
}

// No joint is made here. For the script the rover still hangs as long as Released is false, and
// that alone decides whether the crane goes too.
TEST_F(Rover, StillHangingItTakesTheCraneWithItUnlessInTestMode) {
    // Test mode has to come first: it leaves both machines whole, so the same pair can serve for
    // the real crash.
    for (bool test : {true, false}) {
        car->Mode_test = test;
        // 0.4 is below the landing margin of 1 and -6 is beyond the -3 allowed, so both conditions
        // for a crash are met in a single frame with no fall to simulate.
        body->transform().setPosition({0, 0.4f, 0});
        body->get<eng::RigidBody>()->setVelocity({0, -6, 0});
        car->landing_altitude = 0;
        w.frame(0.02);
        EXPECT_EQ(car->destroyed, !test);
        EXPECT_EQ(crane->destroyed, !test);
        // The crane hides itself when destroyed, so it is active in test mode and not otherwise.
        EXPECT_EQ(craneobj->activeSelf(), test);
    }
}

TEST_F(Rover, TheGatewayCopiesTheRoverAndReleasesIt) {
    auto* gw = w.create("gateway")->add<marsgateway>();
    gw->CarC = car;
    gw->SC_destroyed = crane;
    w.frame(0.02);
    // Set by hand: what is tested is the copying to the gateway's static, not the crash.
    car->destroyed = true;
    marsgateway::act_Release_Cable = true;
    w.frame(0.02);
    EXPECT_TRUE(marsgateway::rover_destroyed);
    EXPECT_FALSE(marsgateway::skycrane_destroyed);
    EXPECT_NEAR(marsgateway::etat_capteur_Altitude_Rover, car->Altitude, 1e-4);
    // A second frame, so that the order in which the gateway and the rover run within a frame does
    // not matter.
    w.frame(0.02);
    EXPECT_TRUE(car->Released);
    // A static left true would release the cable in a later test that uses this gateway.
    marsgateway::act_Release_Cable = false;
}

// --- Motion scripts ------------------------------------------------------------------------------

TEST(Movers, FollowThePathReachesWaypointsAtAnotherDepthAndScriptMovesInSpace) {
    eng::World w;
    w.makeCurrent();
    robots::registertypes();
    // The same waypoints serve both movers. Their depth changes from 0 to 5, which is what sets
    // the flat mover apart from the one in space.
    std::vector<eng::Ref<eng::Object>> pts;
    for (eng::vec3 p : {eng::vec3(0, 0, 0), eng::vec3(3, 0, 5), eng::vec3(3, 4, 5)}) {
        eng::Object* o = w.create("waypoint");
        o->transform().setPosition(p);
        pts.push_back(o->ref());
    }
    auto* f = w.create("mover")->add<FollowThePath>();
    // Both movers begin far from the first waypoint, so a jump onto it can be told from moving
    // towards it.
    f->transform().setPosition({9, 9, 9});
    f->waypoints = pts;
    f->moveSpeed = 1;
    auto* s = w.create("flyer")->add<script>();
    s->transform().setPosition({9, 9, 9});
    s->waypoints = pts;
    s->moveSpeed = 1;
    w.frame(0.02);
    // FollowThePath starts on its first waypoint (held at depth 0); script does not jump.
    EXPECT_EQ(f->transform().position(), eng::vec3(0, 0, 0));
    // Starting on waypoint 0 counts as reaching it, so the mover already heads for number 1.
    EXPECT_EQ(f->waypointIndex, 1);
    EXPECT_NE(s->transform().position(), eng::vec3(0, 0, 0));
    w.runFrames(100, 0.1);  // 10 s at 1 m/s
    // In the plane it goes 3 then 4 metres and passes both waypoints, though they stand 5 m deep.
    EXPECT_EQ(f->waypointIndex, 3);
    EXPECT_NEAR(f->transform().position().x, 3, 1e-4);
    EXPECT_NEAR(f->transform().position().y, 4, 1e-4);
    EXPECT_EQ(f->transform().position().z, 0);
    // In space, from (9, 9, 9): |(9,9,9)| + 5.83 + 4 = 25.4 m; after 10 s it is still on its first leg.
    EXPECT_EQ(s->waypointIndex, 0);
    // With the first 10 s this makes 30 s, so 30 m at 1 m/s, enough for the 25.4 m of the whole
    // path.
    w.runFrames(200, 0.1);
    // An index equal to the number of waypoints means the path is finished. The frames after it
    // check that the script does not move on from there.
    EXPECT_EQ(s->waypointIndex, 3);
    EXPECT_NEAR(glm::length(s->transform().position() - eng::vec3(3, 4, 5)), 0, 1e-4);
    w.runFrames(10, 0.1);  // past the last waypoint nothing moves
    EXPECT_NEAR(glm::length(s->transform().position() - eng::vec3(3, 4, 5)), 0, 1e-4);
}

TEST(Movers, WheelMeshesFollowTheirCollidersAndTheBillboardFacesTheCamera) {
    eng::World w;
    w.makeCurrent();
    robots::registertypes();
    eng::Object* body = w.create("body");
    // Kinematic, so the body and the wheel on it keep their place.
    body->add<eng::RigidBody>()->setIsKinematic(true);
    auto* wc = w.create("wheel", body)->add<eng::WheelCollider>();
    wc->transform().setLocalPosition({1, 0, 2});
    auto* ms = w.create("suspension")->add<mars2MeshSuspension>();
    eng::Object* mesh = w.create("mesh");
    // The two lists are matched by position: mesh 0 follows collider 0.
    ms->wheelColliders = {wc};
    ms->wheelMeshes = {mesh->ref()};
    eng::Object* cam = w.create("camera");
    // The labels below are handed no camera, so this one carries the main camera's tag for them to
    // find.
    cam->setTag("MainCamera");
    cam->add<eng::Camera>();
    cam->transform().setPosition({0, 0, -10});
    for (const char* lang : {"fr", "en"}) {
        language::newlang = lang;
        // A new label in each round, so that each starts under the language being tested.
        eng::Object* label = w.create("label");
        // Level with the camera in z and 10 m to its side, so the direction away from the camera
        // is exactly +x.
        label->transform().setPosition({10, 0, -10});
        auto* b = label->add<train1_orientation_texte>();
        b->textefr = w.create("fr", label)->ref();
        b->texteen = w.create("en", label)->ref();
        w.frame(0.02);
        EXPECT_EQ(b->textefr->activeSelf(), std::string(lang) == "fr");
        EXPECT_EQ(b->texteen->activeSelf(), std::string(lang) == "en");
        EXPECT_NEAR(label->transform().forward().x, 1, 1e-4);  // away from the camera
    }
    // The language is shared by the whole program, so it is put back to French for later tests.
    language::newlang = "fr";
    eng::vec3 p;
    eng::quat q;
    // Fills in both arguments. The position is compared with the mesh; the rotation is fetched
    // because the call requires it.
    wc->getWorldPose(p, q);
    EXPECT_NEAR(glm::length(mesh->transform().position() - p), 0, 1e-5);
}

// --- What scene files carry ----------------------------------------------------------------------

TEST(SceneFiles, TheCoursesTextsMayBeThreeDimensional) {
    eng::World w;
    w.makeCurrent();
    robots::registertypes();
    auto* gw = w.create("course")->add<mars2gateway>();
    // A TextMesh where the other fixtures use a ui::Text. The gateway has to write its title
    // through either the same way a scene supplies it.
    auto* title = w.create("title")->add<eng::TextMesh>();
    gw->title = title;
    gw->rover = w.create("rover")->add<mars2CarCrontrol>();
    gw->checkpoints = {w.create("c0")->ref()};
    gw->checkpoints[0]->transform().setPosition({0, 0, 10});
    mars2gateway::language = "fr";
    w.frame(0.02);
    EXPECT_EQ(title->text(), "Prochain Checkpoint :");
}

// Scene files find scripts and fields by these strings, so the spellings are data. CarCrontrol and
// consommmation have to stay as they are, or files that use them no longer match.
TEST(SceneFiles, EveryScriptIsCarriedUnderItsStoredNameWithItsFields) {
    robots::registertypes();
    const auto& reg = eng::reflect::Registry::global();
    // One script: the type name as stored and the fields that must be there, in that order.
    struct C {
        const char* type;
        std::vector<const char*> fields;
    };
    for (const C& c : std::vector<C>{
             {"CarCrontrol", {"front_left", "back_right", "FL", "MR", "TxtSpeed", "Torque", "MaxSpeed", "Release",
                              "Released", "Line", "Marge_landing", "MaxSpeed_landing", "Skycrane_Explosion", "Mode_test"}},
             {"Engine", {"moveSpeed", "Speed", "Text_Altitude", "m_Flame", "fuelSystem", "Power", "Coef_Power",
                         "Altitude_zero", "Altitude", "freeze"}},
             {"FuelSystem", {"currentFuel", "fuel", "fuelDisplay", "fuelConso", "baseInterval", "countDown", "Engine",
                             "consommmation", "mPower"}},
             {"Destruction", {"explode", "destroyed", "object_to_destroy"}},
             {"Line", {"lr", "Positions"}},
             {"MeshSuspension", {"wheelColliders", "wheelMeshes"}},
             {"mars2MeshSuspension", {"wheelColliders", "wheelMeshes"}},
             {"FollowThePath", {"waypoints", "moveSpeed", "waypointIndex"}},
             {"script", {"waypoints", "moveSpeed", "waypointIndex"}},
             {"train1_orientation_texte", {"textefr", "texteen"}},
             {"fleche", {}},
             {"marsgateway", {"Engine", "SC_destroyed", "CarC", "message", "texte_boite_dialogue"}},
             {"rocket1gateway", {"Fusee", "passerelles", "reacteur", "Camera_Support", "Camera_target", "Coef_Power",
                                 "time_countdown", "time_reacteurs", "launch_after_time", "Camera_speed"}},
             {"mgateway", {"train_a", "train_b", "alocomotive", "blocomotive", "fd1", "fa1", "fd2", "fa2",
                           "capteur_gare", "capteur_locomotive2_colision"}}}) {
        // A missing type ends the test at once, since the lines below use the pointer.
        const eng::reflect::Type* t = reg.find(c.type);
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_EQ(t->kind, eng::reflect::Kind::Component) << c.type;
        // Holds the instance fields alone. Statics are left out, as they belong to the published
        // variables tested further down.
        std::vector<std::string> names;
        for (const auto* m : t->allMembers())
            if (m->field && !m->isStatic) names.push_back(m->name);
        std::size_t at = 0;  // in the given order
        // Each search starts where the last match was found, so a field declared too early is
        // reported, while extra fields in between are accepted. After a miss the position stays
        // put and the remaining names are still checked.
        for (const char* f : c.fields) {
            auto it = std::find(names.begin() + std::ptrdiff_t(at), names.end(), f);
            EXPECT_NE(it, names.end()) << c.type << "." << f;
            if (it != names.end()) at = std::size_t(it - names.begin());
        }
    }
    // The message box's button calls this method by name, so every gateway has to register it.
    for (const char* gw : {"marsgateway", "rocket1gateway", "mgateway", "mars2gateway"})
        EXPECT_NE(reg.find(gw)->method("bouton_clique"), nullptr) << gw;
}

// Checks both sides of the border: the listed statics can be reached by class and name, and
// ordinary fields get a null pointer.
TEST(SceneFiles, PublishedVariablesAreTheGatewaysStaticsAndNothingElse) {
    robots::registertypes();
    // A gateway and the static variables a program must be able to reach on it.
    struct C {
        const char* cls;
        std::vector<const char*> vars;
    };
    for (const C& c : std::vector<C>{
             {"marsgateway", {"Start_sim", "act_Power", "act_Release_Cable", "act_Power_Rover", "act_Brake_Rover",
                              "act_Direction_Rover", "etat_capteur_Fuel", "etat_capteur_Speed", "etat_capteur_Altitude",
                              "etat_capteur_Speed_Rover", "etat_capteur_Altitude_Rover", "skycrane_destroyed",
                              "rover_destroyed", "affichemoi", "affichageencours", "language"}},
             {"rocket1gateway", {"start_sim", "launch", "fail", "timeup", "Altitude_fusee", "affichemoi",
                                 "affichageencours", "language"}},
             {"mgateway", {"marche_train_a", "marche_train_b", "aiguillage1_tout_droit", "aiguillage2_tout_droit",
                           "train_a_en_gare", "train_b_en_gare", "etat_capteur_gare", "etat_capteur_voie_delestage",
                           "etat_capteur_voie_tout_droit", "etat_capteur_locomotive_colision",
                           "etat_capteur_locomotive2_colision", "etat_deraillement_train_a",
                           "etat_deraillement_train_b", "affichemoi", "affichageencours", "language"}}})
        for (const char* v : c.vars) EXPECT_NE(Quenlet::exposedStaticField(c.cls, v), nullptr) << c.cls << "." << v;
    // These are instance fields. Several appear in the previous test as carried by scene files, so
    // being stored in a scene does not make a field reachable here.
    for (auto [cls, v] : std::vector<std::pair<const char*, const char*>>{{"rocket1gateway", "Coef_Power"},
                                                                         {"rocket1gateway", "time_elapsed"},
                                                                         {"mgateway", "train_a"},
                                                                         {"Engine", "Power"},
                                                                         {"CarCrontrol", "Mode_test"},
                                                                         {"FuelSystem", "currentFuel"}})
        EXPECT_EQ(Quenlet::exposedStaticField(cls, v), nullptr) << cls << "." << v;
}

// Builds a small railway from text instead of code. It has one train of one car, and most of the
// gateway's references stay empty, so the script has to cope without them.
TEST(SceneFiles, APrefabBuildsARailwayThatRuns) {
    robots::registertypes();
    eng::World w;
    w.makeCurrent();
    // A plain name refers to an object; a pair of ref and type picks a component on it. The order
    // of the two followers matters as it does in the fixture: the branch along x first, the
    // straight track along z second.
    auto r = eng::prefab::build(w, R"({"name": "railway", "components": [
        {"type": "mgateway", "train_a": ["loco"], "alocomotive": {"ref": "loco", "type": "eng.Animation"},
         "fd1": "fd1", "fa1": "fa1", "capteur_gare": {"ref": "gare", "type": "capteur"}}],
      "children": [
        {"name": "loco", "components": [
          {"type": "eng.PathFollower", "points": [[0, 0, 0], [100, 0, 0]]},
          {"type": "eng.PathFollower", "points": [[0, 0, 0], [0, 0, 100]]},
          {"type": "eng.Animation"}]},
        {"name": "fd1"}, {"name": "fa1"},
        {"name": "gare", "components": [{"type": "capteur", "objet_a_tester": ""}]},
        {"name": "arrow", "components": [{"type": "fleche"}]}]})");
    // Stops here with the builder's own message if the text was refused, since the rest needs the
    // root object.
    ASSERT_TRUE(r) << r.error;
    w.frame(0.02);  // the gateway starts: everything off
    mgateway::aiguillage1_tout_droit = true;
    // Has to come after the first frame, because start clears this variable and would undo an
    // earlier value.
    mgateway::marche_train_a = true;
    // 50 frames are one second, so the locomotive should stand 5 m along z. On the branch it would
    // have moved along x instead.
    w.runFrames(50, 0.02);
    eng::Object* loco = r.root()->findChild("loco");
    EXPECT_NEAR(loco->transform().position().z, 5, 0.2f);  // the straight track, 5 m/s
    EXPECT_TRUE(loco->get<eng::Animation>()->isPlaying());
    EXPECT_TRUE(r.root()->findChild("fd1")->activeSelf());
    EXPECT_FALSE(r.root()->findChild("fa1")->activeSelf());
    EXPECT_NE(r.root()->findChild("arrow")->get<fleche>(), nullptr);
    // The static outlives this world, so the train is stopped for whatever test follows.
    mgateway::marche_train_a = false;
}

}  // namespace
