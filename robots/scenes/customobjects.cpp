/*
 * Registers the example scenes' component types with the reflection registry, so that their fields
 * can be reached by name. The types are defined in one pass behind a single guard, and a derived
 * type comes after its base.
 */
#include "robots/scenes/customobjects.h"

#include "engine/core/reflect.h"
#include "robots/scenes/capteur.h"
#include "robots/scenes/mars2CarCrontrol.h"
#include "robots/scenes/mars2gateway.h"

namespace customobjects {

// The strings are the stored names and stay as they are when a C++ member is renamed.
void registertypes() {
    namespace r = eng::reflect;
    // One type stands for the whole set: mars2gateway is defined first, so once it is found, a
    // repeated call returns without defining anything twice.
    if (r::Registry::global().of<mars2gateway>()) return;
    // Each exposed() follows the static field it publishes to programs. The instance fields after
    // them, such as rover and checkpoints, are registered without it and so are not published. A
    // new variable meant for programs therefore needs both calls.
    r::define<mars2gateway>("mars2gateway", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .staticField("act_Power_Rover", &mars2gateway::act_Power_Rover)
        .exposed()
        .staticField("act_Direction_Rover", &mars2gateway::act_Direction_Rover)
        .exposed()
        .staticField("numCheckpoint", &mars2gateway::numCheckpoint)
        .exposed()
        .staticField("etat_capteur_Speed_Rover", &mars2gateway::etat_capteur_Speed_Rover)
        .exposed()
        .staticField("distance_next_checkpoint", &mars2gateway::distance_next_checkpoint)
        .exposed()
        .staticField("angle_next_checkpoint", &mars2gateway::angle_next_checkpoint)
        .exposed()
        .staticField("affichemoi", &mars2gateway::affichemoi)
        .exposed()
        .staticField("affichageencours", &mars2gateway::affichageencours)
        .exposed()
        .staticField("language", &mars2gateway::language)
        .exposed()
        .field("rover", &mars2gateway::rover)
        .field("checkpoints", &mars2gateway::checkpoints)
        .field("message", &mars2gateway::message)
        .field("texte_boite_dialogue", &mars2gateway::texte_boite_dialogue)
        .field("title", &mars2gateway::title)
        .field("distancetext", &mars2gateway::distancetext)
        .field("angletext", &mars2gateway::angletext)
        .field("allcheckpointsvisible", &mars2gateway::allcheckpointsvisible);
    // The same course and variables; its checkpoints stay visible.
    r::define<mars3gateway>("mars3gateway", r::Kind::Component).base<mars2gateway>().component();
    // The wheels and meshes lists are matched by index, and steering depends on the position in
    // wheels, so the order of their entries is part of the data.
    r::define<mars2CarCrontrol>("mars2CarCrontrol", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("wheels", &mars2CarCrontrol::wheels)
        .field("meshes", &mars2CarCrontrol::meshes)
        .field("Torque", &mars2CarCrontrol::Torque)
        .field("Speed", &mars2CarCrontrol::Speed)
        .field("SpeedY", &mars2CarCrontrol::SpeedY)
        .field("MaxSpeed", &mars2CarCrontrol::MaxSpeed)
        .field("CoefAcceleration", &mars2CarCrontrol::CoefAcceleration)
        .field("WheelAngleMax", &mars2CarCrontrol::WheelAngleMax)
        .field("DAmax", &mars2CarCrontrol::DAmax)
        .field("Freinage", &mars2CarCrontrol::Freinage)
        .field("Rover_Power", &mars2CarCrontrol::Rover_Power)
        .field("Rover_Direction", &mars2CarCrontrol::Rover_Direction);
    // Besides the settings, the sensor's current state is registered too: colision and
    // collisionavec change while the scene runs.
    r::define<capteur>("capteur", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("colision", &capteur::colision)
        .field("collisionavec", &capteur::collisionavec)
        .field("objet_a_tester", &capteur::objet_a_tester)
        .field("capteur_vrai", &capteur::capteur_vrai)
        .field("capteur_faux", &capteur::capteur_faux);
}

}  // namespace customobjects
