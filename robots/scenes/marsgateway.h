#pragma once
// marsgateway: the landing scene's link to the pupil's program. The program frees the lander, sets its
// thrust and drops the rover from its cable; the scene writes back fuel, speeds, altitudes and whether
// the crane or the rover was destroyed. The variables are published statics, reached by name.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class marsgateway : public eng::Component {
public:
    // --- Published (program -> scene) ---
    static inline bool Start_sim = false;
    static inline float act_Power = 0;
    static inline bool act_Release_Cable = false;
    static inline float act_Power_Rover = 0;        // published, not applied
    static inline bool act_Brake_Rover = false;     // published, not applied
    static inline std::int32_t act_Direction_Rover = 0;  // published, not applied
    // --- Published (scene -> program) ---
    static inline float etat_capteur_Fuel = 0;
    static inline float etat_capteur_Speed = 0;     // lander, vertical, m/s
    static inline float etat_capteur_Altitude = 0;  // lander, m
    static inline float etat_capteur_Speed_Rover = 0;     // km/h
    static inline float etat_capteur_Altitude_Rover = 0;  // m
    static inline bool skycrane_destroyed = false;
    static inline bool rover_destroyed = false;
    // --- Message box ---
    static inline std::string affichemoi;
    static inline bool affichageencours = false;
    static inline std::string language = "fr";  // not reset at start

    // --- Authored ---
    eng::Ref<eng::Component> Engine;        // the lander's Engine (its fuelSystem is read)
    eng::Ref<eng::Component> SC_destroyed;  // the sky crane's Destruction
    eng::Ref<eng::Component> CarC;          // the rover's CarCrontrol
    eng::Ref<eng::Object> message;
    eng::Ref<eng::Component> texte_boite_dialogue;

    void bouton_clique();

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
