#pragma once
// rocket1gateway: the launch scene's link to the pupil's program. Once the program starts the sequence,
// a countdown runs with its sound; the reactors light before zero, the gantries swing away after it and,
// with launch set, the rocket is pushed up along its axis; fail blows it up instead.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class rocket1gateway : public eng::Component {
public:
    // --- Published ---
    static inline bool start_sim = false;  // program -> scene
    static inline bool launch = false;     // program -> scene
    static inline bool fail = false;       // program -> scene
    static inline bool timeup = false;     // scene -> program
    static inline float Altitude_fusee = 0;  // scene -> program
    static inline std::string affichemoi;
    static inline bool affichageencours = false;
    static inline std::string language = "fr";

    // --- Authored ---
    eng::Ref<eng::Object> Fusee;
    std::vector<eng::Ref<eng::Object>> passerelles;
    eng::Ref<eng::Component> reacteur, Fumee_sol, Explosion;  // effects
    eng::Ref<eng::Component> reactor_light;
    eng::Ref<eng::Component> audio_countdown, audio_explosion;
    eng::Ref<eng::Object> Countdown_obj;
    eng::Ref<eng::Component> Countdown_txt;
    eng::Ref<eng::Object> Camera_Support, Camera_target;
    float Coef_Power = 0;
    float time_countdown = 10;   // s
    float time_reacteurs = 3;    // s before zero
    float launch_after_time = 0;  // the thrust acts once the countdown is below this
    float Camera_speed = 1;       // rad/s
    eng::Ref<eng::Object> message;
    eng::Ref<eng::Component> texte_boite_dialogue;
    // --- State ---
    float passerellespos = 17;
    float time_elapsed = 0;
    bool countdown_played = false, fumee_played = false, explosion_played = false;

    void bouton_clique();

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
