#pragma once
// mgateway: the railway scene's link to the pupil's program. The program runs the two trains and sets the
// two switches; the scene writes back its five track sensors, which train is in the station and whether
// a train derailed (a switch moved while the train was on it). Each car rides two path followers, the
// branch track [0] and the straight track [1]; the enabled one moves it.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace eng {
class PathFollower;
}

class mgateway : public eng::Component {
public:
    // --- Published (program -> scene) ---
    static inline bool marche_train_a = false, marche_train_b = false;
    static inline bool aiguillage1_tout_droit = false, aiguillage2_tout_droit = false;
    // --- Published (scene -> program) ---
    static inline bool train_a_en_gare = false, train_b_en_gare = false;
    static inline bool etat_capteur_gare = false, etat_capteur_voie_delestage = false,
                       etat_capteur_voie_tout_droit = false, etat_capteur_locomotive_colision = false,
                       etat_capteur_locomotive2_colision = false;
    static inline bool etat_deraillement_train_a = false, etat_deraillement_train_b = false;
    // --- Message box ---
    static inline std::string affichemoi;
    static inline bool affichageencours = false;
    static inline std::string language = "fr";

    // Where a train stands on its line: a switch moved while it is strictly inside its window derails it,
    // and up to its limit the switch still picks the track.
    static constexpr float windowa[2] = {45, 90}, windowb[2] = {125, 165};
    static constexpr float switchlimita = 91, switchlimitb = 94;
    static constexpr float trainspeed = 5;
    // The station sensor's names for the two locomotives.
    static inline const std::string locomotivea = "Locomotive.035_co", locomotiveb = "capteur locomotive colision_co2";

    // --- Authored ---
    std::vector<eng::Ref<eng::Object>> train_a, train_b;  // cars, locomotive first
    eng::Ref<eng::Component> alocomotive, blocomotive;     // their animations
    eng::Ref<eng::Object> fd1, fa1, fd2, fa2;              // switch arrows: straight, turned
    eng::Ref<eng::Component> capteur_gare, capteur_voie_delestage, capteur_voie_tout_droit,
        capteur_locomotive_colision, capteur_locomotive2_colision;
    eng::Ref<eng::Object> message;
    eng::Ref<eng::Component> texte_boite_dialogue;
    bool aiguillage1_tout_droit_etat_precedent = false, aiguillage2_tout_droit_etat_precedent = false;

    // How far a train has travelled (its first car's first follower); 0 without one.
    static float travelled(const std::vector<eng::Ref<eng::Object>>& train);
    void bouton_clique();

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
