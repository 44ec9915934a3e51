/*
 * Each frame this carries values between the published statics and the rover's mars2CarCrontrol:
 * the rover's speed goes out, the held power and steering go in. It then measures the chosen
 * checkpoint and refreshes the message box and the texts. The statics outlive any one component,
 * so start puts the readings and commands back to zero before the first update.
 */
#include "robots/scenes/mars2gateway.h"

#include <cmath>
#include <cstdio>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "robots/scenes/mars2CarCrontrol.h"
#include "robots/scenes/scenekit.h"

namespace {

using scenekit::settext;
void show(const eng::Ref<eng::Object>& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}
// Writes the limited value back into the variable, so the program reads what was really applied.
// NaN is replaced first, since it fails both comparisons and would pass through to the car.
float held(float& v, float lo, float hi) {
    if (std::isnan(v)) v = 0;
    v = v < lo ? lo : v > hi ? hi : v;
    return v;
}
std::string fixed2(float v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.2f", double(v));
    return b;
}

}  // namespace

float mars2gateway::relativeangle(float bearing, float heading) {
    // Into (-180, 180]: a bearing of -170 from a heading of 170 is 20 degrees to the right, not -340
    // (a pupil's steering would turn the long way round).
    double a = std::fmod(double(bearing - heading) * 57.29578, 360.0);
    // fmod keeps the sign of its first argument and stays inside (-360, 360), so one correction is
    // enough: 190 becomes -170 and -180 becomes 180.
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return float(a);
}

// Both outputs are zeroed first, so an early return for a missing rover or checkpoint leaves 0 and
// 0.
void mars2gateway::measure(std::int32_t k, float& distance, float& angle) const {
    distance = angle = 0;
    auto* r = rover.get();
    if (!r || k < 0 || std::size_t(k) >= checkpoints.size() || !checkpoints[std::size_t(k)]) return;
    const eng::vec3 from = r->object().transform().position();
    const eng::vec3 to = checkpoints[std::size_t(k)]->transform().position();
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(d > 1e-6f)) return;  // on the checkpoint: no direction to it
    const eng::vec3 f = r->object().transform().forward();
    distance = d;
    // With x before z, atan2 counts from +z towards +x. From a rover facing +z, a checkpoint at dx
    // 3, dz 4 gives distance 5 and an angle of about 36.87.
    angle = relativeangle(std::atan2(dx / d, dz / d), std::atan2(f.x, f.z));
}

void mars2gateway::bouton_clique() {
    show(message, false);
    affichemoi.clear();
    affichageencours = false;
}

void mars2gateway::start() {
    act_Power_Rover = act_Direction_Rover = numCheckpoint = 0;
    etat_capteur_Speed_Rover = distance_next_checkpoint = angle_next_checkpoint = 0;
    affichemoi.clear();
    affichageencours = false;
    show(message, false);
}

void mars2gateway::update() {
    auto* car = dynamic_cast<mars2CarCrontrol*>(rover.get());
    if (car) {
        etat_capteur_Speed_Rover = car->Speed;
        // A power of 150 is stored back as 100 and reaches the car as 1.
        car->Rover_Power = held(act_Power_Rover, -100, 100) / 100;
        car->Rover_Direction = held(act_Direction_Rover, -1, 1);
    }
    if (!affichemoi.empty()) {
        settext(texte_boite_dialogue, affichemoi);
        show(message, true);
        affichageencours = true;
    }
    const float n = numCheckpoint;
    // NaN fails this test too, so the cast below only sees 0 to 3; a fraction is cut, 2.7 choosing
    // checkpoint 2.
    if (!(n >= 0 && n <= 3)) return;  // no checkpoint: the last readings stay
    const std::int32_t k = std::int32_t(n);
    measure(k, distance_next_checkpoint, angle_next_checkpoint);
    for (std::size_t c = 0; c < checkpoints.size(); ++c) show(checkpoints[c], allcheckpointsvisible || std::int32_t(c) == k);
    settext(title, language == "fr" ? "Prochain Checkpoint :" : "Next Checkpoint");
    settext(distancetext, "Distance : " + fixed2(distance_next_checkpoint) + " m");
    settext(angletext, "Angle : " + fixed2(angle_next_checkpoint) + " °");
}

const eng::reflect::Type* mars2gateway::reflectType() const {
    return eng::reflect::Registry::global().of<mars2gateway>();
}
const eng::reflect::Type* mars3gateway::reflectType() const {
    return eng::reflect::Registry::global().of<mars3gateway>();
}
