/*
 * Each update copies the lander's and the rover's state into the published statics and hands the
 * program's commands to the components that act on them. A reference that is not set or has
 * another type is skipped, and its readings keep their last values.
 */
#include "robots/scenes/marsgateway.h"

#include "engine/core/reflect.h"
#include "robots/scenes/CarCrontrol.h"
#include "robots/scenes/Engine.h"
#include "robots/scenes/motion.h"
#include "robots/scenes/scenekit.h"

void marsgateway::bouton_clique() { scenekit::closebox(affichemoi, affichageencours, message); }

// Statics live longer than the scene's components, so a new run would otherwise begin with the
// previous run's commands and destroyed flags.
void marsgateway::start() {
    Start_sim = act_Release_Cable = act_Brake_Rover = skycrane_destroyed = rover_destroyed = false;
    act_Power = act_Power_Rover = 0;
    act_Direction_Rover = 0;
    etat_capteur_Fuel = etat_capteur_Speed = etat_capteur_Altitude = 0;
    etat_capteur_Speed_Rover = etat_capteur_Altitude_Rover = 0;
    scenekit::closebox(affichemoi, affichageencours, message);
}

void marsgateway::update() {
    // The leading :: is needed because the member named Engine hides the class of that name here.
    auto* e = dynamic_cast<::Engine*>(Engine.get());
    auto* car = dynamic_cast<CarCrontrol*>(CarC.get());
    auto* crane = dynamic_cast<Destruction*>(SC_destroyed.get());
    if (e) {
        // The lander stays frozen until the program sets Start_sim, and freezes again if it is
        // cleared.
        e->freeze = !Start_sim;
        if (auto* fs = dynamic_cast<FuelSystem*>(e->fuelSystem.get())) etat_capteur_Fuel = fs->currentFuel;
        etat_capteur_Speed = e->moveSpeed;
        etat_capteur_Altitude = e->Altitude;
        e->Power = act_Power;
    }
    if (car) {
        etat_capteur_Speed_Rover = car->Speed;
        etat_capteur_Altitude_Rover = car->Altitude;
        rover_destroyed = car->destroyed;
        car->Release = act_Release_Cable;
    }
    if (crane) skycrane_destroyed = crane->destroyed;
    scenekit::messagebox(affichemoi, affichageencours, message, texte_boite_dialogue);
}

const eng::reflect::Type* marsgateway::reflectType() const {
    return eng::reflect::Registry::global().of<marsgateway>();
}
