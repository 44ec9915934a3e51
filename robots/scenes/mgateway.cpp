/*
 * Each update turns the program's switch and run commands into path follower settings, then
 * publishes derailments and sensor states. The order matters: followers are synced first,
 * distances are read next, and only then are the switches compared with their previous positions
 * and the trains run.
 */
#include "robots/scenes/mgateway.h"

#include "engine/core/animation.h"
#include "engine/core/pathfollower.h"
#include "engine/core/reflect.h"
#include "robots/scenes/capteur.h"
#include "robots/scenes/scenekit.h"

namespace {

using Train = std::vector<eng::Ref<eng::Object>>;

std::vector<eng::PathFollower*> followers(const eng::Ref<eng::Object>& car) {
    if (!car) return {};
    return car->getAll<eng::PathFollower>();
}

// Copies the enabled follower's distance to the disabled one, so a car that changes track carries
// on from the same distance. When both or neither are enabled there is no leader and nothing is
// copied.
void sync(const Train& t) {
    for (auto& car : t) {
        auto f = followers(car);
        if (f.size() < 2) continue;
        if (f[0]->enabled() && !f[1]->enabled()) f[1]->distance = f[0]->distance;
        else if (f[1]->enabled() && !f[0]->enabled()) f[0]->distance = f[1]->distance;
    }
}

// The first car's distance decides for the whole train, so its cars change track together. Train a
// at 91 still obeys the switch; at 91.5 each car keeps the follower it has. A stopped train gets
// speed 0 and never changes track.
void run(const Train& t, bool running, bool straight, float limit) {
    const bool choose = running && mgateway::travelled(t) <= limit;
    for (auto& car : t) {
        auto f = followers(car);
        for (auto* p : f) p->speed = running ? mgateway::trainspeed : 0;
        if (choose && f.size() >= 2) {
            f[1]->setEnabled(straight);
            f[0]->setEnabled(!straight);
        }
    }
}

void animate(const eng::Ref<eng::Component>& c, bool on) {
    if (auto* a = dynamic_cast<eng::Animation*>(c.get())) on ? a->play() : a->stop();
}

bool sensed(const eng::Ref<eng::Component>& c) {
    auto* s = dynamic_cast<capteur*>(c.get());
    return s && s->colision;
}

}  // namespace

// Reads the branch follower even while the straight one is moving the car, so it relies on sync
// having brought that distance up to date.
float mgateway::travelled(const Train& train) {
    if (train.empty()) return 0;
    auto f = followers(train.front());
    return f.empty() ? 0 : f.front()->distance;
}

void mgateway::bouton_clique() { scenekit::closebox(affichemoi, affichageencours, message); }

void mgateway::start() {
    marche_train_a = marche_train_b = aiguillage1_tout_droit = aiguillage2_tout_droit = false;
    train_a_en_gare = train_b_en_gare = false;
    etat_capteur_gare = etat_capteur_voie_delestage = etat_capteur_voie_tout_droit = false;
    etat_capteur_locomotive_colision = etat_capteur_locomotive2_colision = false;
    etat_deraillement_train_a = etat_deraillement_train_b = false;
    // Both arrows of each switch stay hidden until the first update shows the one that matches.
    for (auto* a : {&fd1, &fa1, &fd2, &fa2}) scenekit::show(*a, false);
    animate(alocomotive, false);
    animate(blocomotive, false);
    scenekit::closebox(affichemoi, affichageencours, message);
}

void mgateway::update() {
    const bool s1 = aiguillage1_tout_droit, s2 = aiguillage2_tout_droit;
    scenekit::show(fd1, s1);
    scenekit::show(fa1, !s1);
    scenekit::show(fd2, s2);
    scenekit::show(fa2, !s2);

    sync(train_a);
    if (marche_train_b) sync(train_b);

    const float da = travelled(train_a), db = travelled(train_b);
    // Only a change of switch counts, not its position: moving switch 1 with train a at 60 derails
    // it, at exactly 45 it does not. The flag then stays set until start clears it.
    if (s1 != aiguillage1_tout_droit_etat_precedent && da > windowa[0] && da < windowa[1])
        etat_deraillement_train_a = true;
    if (s2 != aiguillage2_tout_droit_etat_precedent && db > windowb[0] && db < windowb[1])
        etat_deraillement_train_b = true;

    run(train_a, marche_train_a, s1, switchlimita);
    run(train_b, marche_train_b, s2, switchlimitb);
    animate(alocomotive, marche_train_a);
    animate(blocomotive, marche_train_b);
    // Stored after the comparisons above; stored earlier, a change would never be seen.
    aiguillage1_tout_droit_etat_precedent = s1;
    aiguillage2_tout_droit_etat_precedent = s2;

    etat_capteur_gare = sensed(capteur_gare);
    etat_capteur_voie_delestage = sensed(capteur_voie_delestage);
    etat_capteur_voie_tout_droit = sensed(capteur_voie_tout_droit);
    etat_capteur_locomotive_colision = sensed(capteur_locomotive_colision);
    etat_capteur_locomotive2_colision = sensed(capteur_locomotive2_colision);
    const auto* gare = dynamic_cast<capteur*>(capteur_gare.get());
    // The station sensor holds one name at a time to compare, so at most one of the two flags is
    // true. Without a sensor both are false.
    train_a_en_gare = gare && gare->collisionavec == locomotivea;
    train_b_en_gare = gare && gare->collisionavec == locomotiveb;

    scenekit::messagebox(affichemoi, affichageencours, message, texte_boite_dialogue);
}

const eng::reflect::Type* mgateway::reflectType() const { return eng::reflect::Registry::global().of<mgateway>(); }
