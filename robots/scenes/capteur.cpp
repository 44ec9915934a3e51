/*
 * Turns trigger entries and exits into an on/off state with the name of the object concerned,
 * which the frame update then shows through two indicator objects.
 */
#include "robots/scenes/capteur.h"

#include "engine/core/reflect.h"
#include "engine/physics/collider.h"

void capteur::enter(const eng::Object& other) {
    if (!objet_a_tester.empty() && other.name() != objet_a_tester) return;
    collisionavec = other.name();
    colision = true;
}

void capteur::leave(const eng::Object& other) {
    if (!objet_a_tester.empty() && other.name() != objet_a_tester) return;
    colision = false;
    collisionavec.clear();
}

void capteur::onTriggerEnter(eng::Collider& other) { enter(other.object()); }
void capteur::onTriggerExit(eng::Collider& other) { leave(other.object()); }

// The two indicators are opposites. Comparing first means setActive is called only on a change.
void capteur::update() {
    if (capteur_vrai && capteur_vrai->activeSelf() != colision) capteur_vrai->setActive(colision);
    if (capteur_faux && capteur_faux->activeSelf() == colision) capteur_faux->setActive(!colision);
}

const eng::reflect::Type* capteur::reflectType() const { return eng::reflect::Registry::global().of<capteur>(); }
