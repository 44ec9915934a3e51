/*
 * Runs the launch as one countdown, time_elapsed, whose value selects the stage: reactors and
 * smoke below time_reacteurs, gantries and thrust below zero. The program's fail flag stops the
 * count and switches to the explosion. One-shot flags keep sounds and effects from restarting each
 * frame, and start resets them with the published statics. The message box and the camera work
 * whether or not the sequence has begun.
 */
#include "robots/scenes/rocket1gateway.h"

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/core/turn.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "robots/scenes/scenekit.h"

namespace {
eng::Light* light(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::Light*>(c.get()); }
// The intensity is zeroed as well as the light disabled, so the next ignition brightens from dark.
void lightoff(const eng::Ref<eng::Component>& c) {
    if (auto* l = light(c)) {
        l->intensity = 0;
        l->setEnabled(false);
    }
}
void stopsound(const eng::Ref<eng::Component>& c) {
    if (auto* s = scenekit::sound(c); s && s->isPlaying()) s->stop();
}
void playsound(const eng::Ref<eng::Component>& c) {
    if (auto* s = scenekit::sound(c)) s->play();
}
}  // namespace

void rocket1gateway::bouton_clique() { scenekit::closebox(affichemoi, affichageencours, message); }

void rocket1gateway::start() {
    start_sim = launch = fail = timeup = false;
    Altitude_fusee = 0;
    passerellespos = 17;
    time_elapsed = time_countdown;
    countdown_played = fumee_played = explosion_played = false;
    for (auto* e : {&reacteur, &Fumee_sol, &Explosion}) scenekit::stop(*e);
    stopsound(audio_countdown);
    stopsound(audio_explosion);
    lightoff(reactor_light);
    scenekit::show(Fusee, true);
    scenekit::show(Countdown_obj, false);
    scenekit::closebox(affichemoi, affichageencours, message);
}

void rocket1gateway::update() {
    const float dt = float(world().clock().deltaTime());
    if (Fusee) Altitude_fusee = Fusee->transform().position().y;
    if (start_sim) {
        const bool counting = !fail && time_elapsed > 0;
        scenekit::show(Countdown_obj, counting);
        if (counting) scenekit::settext(Countdown_txt, scenekit::fixed(time_elapsed, 1));
        // The first frame of the sequence starts the sound and refills the countdown together, so
        // the two begin in step.
        if (!countdown_played) {
            countdown_played = true;
            playsound(audio_countdown);
            time_elapsed = time_countdown;
        }
        // Keeps falling below zero, where it measures the time since the countdown ended; a
        // failure freezes it.
        if (!fail) time_elapsed -= dt;
        if (time_elapsed < time_reacteurs && !fail) {
            scenekit::play(reacteur);
            if (auto* l = light(reactor_light)) {
                if (!l->enabled()) l->setEnabled(true);
                // Grows by 0.1 an update, so going from 0 to 30 takes about 300 updates.
                if (l->intensity < 30) l->intensity += 0.1f;
            }
            if (!fumee_played) {
                fumee_played = true;
                scenekit::play(Fumee_sol);
            }
        }
        if (time_elapsed < 0 && !fail) {
            timeup = true;
            passerellespos += 0.3f;
            // Limits the swing: from 17, adding 0.3 an update, the gantries stop turning after
            // about 210 updates.
            if (passerellespos < 80)
                for (auto& p : passerelles)
                    if (p) p->transform().rotate({0, 0.3f, 0}, true);
            // This already lies below zero, so a launch_after_time of 0 or more adds no delay,
            // while -2 holds the thrust until two seconds after zero. The force follows the
            // rocket's own up axis, so a tilted rocket is pushed sideways too.
            if (launch && time_elapsed < launch_after_time && Fusee)
                if (auto* rb = Fusee->get<eng::RigidBody>()) rb->addForce(Fusee->transform().up() * Coef_Power);
        }
        // Has effect only once start_sim is set. The hiding and stopping repeat each frame, the
        // explosion plays once.
        if (fail) {
            scenekit::show(Fusee, false);
            stopsound(audio_countdown);
            lightoff(reactor_light);
            scenekit::stop(reacteur);
            if (!explosion_played) {
                explosion_played = true;
                playsound(audio_explosion);
                scenekit::play(Explosion);
            }
        }
    }
    scenekit::messagebox(affichemoi, affichageencours, message, texte_boite_dialogue);
    // The turn is limited by elapsed time: 1 rad/s over a 0.02 s frame allows about 1.15 degrees.
    if (Camera_Support && Camera_target)
        eng::turnTowards(Camera_Support->transform(), Camera_target->transform().position(),
                         glm::degrees(Camera_speed * dt));
}

const eng::reflect::Type* rocket1gateway::reflectType() const {
    return eng::reflect::Registry::global().of<rocket1gateway>();
}
