#pragma once
// mars2gateway: the rover course's link between the scene and the pupil's program. The program writes the
// rover's power (-100..100), its steering (-1..1) and the checkpoint it aims at (0..3); the scene writes
// back the rover's speed and the distance and angle to that checkpoint. The variables are published
// statics, reached by name from programs (manager.readcustomobject / writecustomobject, adb.custreadvar).
// mars3gateway is the same course with every checkpoint always visible.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class mars2gateway : public eng::Component {
public:
    // --- Published (program -> scene) ---
    static inline float act_Power_Rover = 0;      // -100..100, held there in place
    static inline float act_Direction_Rover = 0;  // -1..1, held there in place
    static inline float numCheckpoint = 0;        // 0..3; any other value keeps the last readings
    // --- Published (scene -> program) ---
    static inline float etat_capteur_Speed_Rover = 0;  // km/h
    static inline float distance_next_checkpoint = 0;  // m
    static inline float angle_next_checkpoint = 0;     // degrees in (-180, 180], positive: to the right
    // --- Message box ---
    static inline std::string affichemoi;  // a non-empty text is shown in the box
    static inline bool affichageencours = false;
    static inline std::string language = "fr";  // of the texts below; not reset at start

    // --- Authored ---
    eng::Ref<eng::Component> rover;                  // the rover's mars2CarCrontrol
    std::vector<eng::Ref<eng::Object>> checkpoints;  // four, in course order
    eng::Ref<eng::Object> message;                   // the message box
    eng::Ref<eng::Component> texte_boite_dialogue;   // its text
    eng::Ref<eng::Component> title, distancetext, angletext;
    bool allcheckpointsvisible = false;

    // The angle from a heading to a bearing (radians), in degrees normalised into (-180, 180].
    static float relativeangle(float bearing, float heading);
    // Distance and angle from the rover to checkpoint k (world x and z); both 0 on the checkpoint.
    void measure(std::int32_t k, float& distance, float& angle) const;
    void bouton_clique();

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class mars3gateway : public mars2gateway {
public:
    mars3gateway() { allcheckpointsvisible = true; }
    const eng::reflect::Type* reflectType() const override;
};
