/*
 * Simulates a small quadcopter and lets programs fly it. Blocks (is_externcycle) and script calls
 * (Apply) do not push the drone: they shift goals held in dronemanage, namely a height, a heading
 * and a world x/z point, which joysticks and input fields shift too. In each physics step
 * dronemanage::fixedUpdate runs four PID loops towards those goals and writes the rotor powers,
 * which the drone components turn into force and torque in their own step. mpdetector reports the
 * mission pad underneath, so that a goal can be set relative to it. init() clears the flight state
 * and gotorun() then takes the present pose as the goal, so they run in that order. Ten scene
 * units make one metre throughout.
 */
#include "robots/tello.h"

#include <algorithm>
#include <cmath>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/audio/audio.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/core/log.h"
#include "engine/io/files.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/joystick.h"

namespace rl = robotlink;

namespace {

// Null when the reference is empty or holds another kind of component, so a scene may leave a
// joystick out; callers test the result.
eng::widgets::Joystick* stick(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::widgets::Joystick*>(c.get()); }

// Brings an angle into one turn from 0 to 360: 725 gives 5, and -90 gives 270 because fmod keeps
// the sign. Infinity and NaN become 0, so they can't spread into the heading.
float wrap360(float a) {
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360 : a;
}

// Takes all motion out of a body. A kinematic body is skipped, since it is not moved by its
// velocity.
void zero(eng::RigidBody* b) {
    if (!b || b->isKinematic()) return;
    b->setVelocity(eng::vec3(0.0f));
    b->setAngularVelocity(eng::vec3(0.0f));
}

void setimage(const eng::Ref<eng::Component>& c, eng::Color32 col) {
    if (auto* g = dynamic_cast<eng::ui::Graphic*>(c.get())) g->color = eng::toColor(col);
}

// The prefix is 12 characters long, and asking for more than 12 guarantees that n[12], which
// onTriggerEnter reads as the pad's digit, exists.
bool ispad(const std::string& n) { return n.size() > 12 && n.compare(0, 12, "Mission Pad ") == 0; }

}  // namespace

// One step of a PID loop. The integral and the last error live on between calls, so a loop must be
// stepped once per physics step and reset when a new flight begins. With an error of 10 and a
// timeFrame of 0.06 the integral grows by 0.6.
float PID::update(float setpoint, float actual, float timeFrame) {
    const float error = setpoint - actual;
    integral += error * timeFrame;
    // A zero timeFrame gives no derivative instead of a division by zero.
    const float deriv = timeFrame != 0 ? (error - lastError) / timeFrame : 0;
    lastError = error;
    const float out = error * pFactor + integral * iFactor + deriv * dFactor;
    // A result that is not finite becomes 0, so that no such force or power reaches the physics.
    return std::isfinite(out) ? out : 0;
}

// --- Rotor and detector --------------------------------------------------------------------------------

void drone::fixedUpdate() {
    // The rotor acts on the body it belongs to (its own, else the one it is mounted on).
    auto* b = object().getInParent<eng::RigidBody>();
    // Without a body, or while dronemanage holds it kinematic for the first second, the rotor does
    // nothing.
    if (!b || b->isKinematic()) return;
    auto& t = object().transform();
    // The push follows the rotor's own up axis and acts at forcePosition, given in the rotor's
    // local space. At a power of 120.17 force is 1.2017, so each rotor gives about 2.4, and four
    // on one body about 9.6.
    b->addForceAtPosition(t.up() * (2 * force), t.transformPoint(forcePosition), eng::ForceMode::Acceleration);
    if (torque != 0) b->addRelativeTorque({0, torque, 0});
}

// Takes the pad number from the single character after the prefix: "Mission Pad 3" gives 3. The
// newest pad entered replaces the one held before.
void mpdetector::onTriggerEnter(eng::Collider& c) {
    const std::string& n = c.object().name();
    if (!ispad(n)) return;
    const char d = n[12];
    // Digits 0 to 8 are accepted. Anything else just blanks the text and leaves the held pad and
    // its number as they were.
    if (d < '0' || d > '8') {
        rl::settext(detectedmp, "");
        return;
    }
    mpdetected = lastmpdetected = d - '0';
    gother = eng::Ref<eng::Component>(&c);
    rl::settext(detectedmp, std::to_string(mpdetected));
}

// Only leaving the held pad clears the detection. When pads overlap and B is entered before A is
// left, A's exit is ignored and B stays. lastmpdetected keeps its value, as update() reads it only
// while a pad is held.
void mpdetector::onTriggerExit(eng::Collider& c) {
    if (gother.get() != &c) return;
    rl::settext(detectedmp, "");
    mpdetected = 0;
    gother = {};
}

// Writes the number and its text again in each frame while a pad is held, so a change made
// elsewhere does not last.
void mpdetector::update() {
    if (!gother) return;
    mpdetected = lastmpdetected;
    rl::settext(detectedmp, std::to_string(mpdetected));
}

// --- Flight controller ---------------------------------------------------------------------------------

eng::RigidBody* dronemanage::body() const { return const_cast<dronemanage*>(this)->object().get<eng::RigidBody>(); }

// The body's rotation about the vertical axis, in degrees from 0 to 360. The visible lean is put
// on subdrone, so it does not affect this value.
float dronemanage::heading() const { return wrap360(eng::quatToEuler(const_cast<dronemanage*>(this)->object().transform().rotation()).y); }

// Moves the goal, not the drone, by v scene units along the direction the nose points now. Calls
// add up, and a later turn does not bend what was already added. The vertical part of the
// direction is dropped, because height has its own goal.
void dronemanage::forb(float v) {
    const eng::vec3 f = object().transform().forward();
    gflyx += f.x * v;
    gflyz += f.z * v;
}

// The sideways counterpart of forb(): positive v moves the goal to the drone's right, negative to
// its left.
void dronemanage::rorl(float v) {
    const eng::vec3 r = object().transform().right();
    gflyx += r.x * v;
    gflyz += r.z * v;
}

// Clears what the four loops remember, so errors gathered in an earlier flight can't push the
// drone at the start of the next one.
void dronemanage::reset4() {
    pid.reset();
    pidrotation.reset();
    pidx.reset();
    pidz.reset();
}

// The loops are reset only on the change from landed to flying. A second takeoff in mid-air would
// otherwise throw away the integral that is holding the drone up.
void dronemanage::takeoff() {
    if (fly_takeoff != 1) reset4();
    fly_takeoff = 1;
    setimage(tovisu, tonvisu);
}

// Only changes the state. fixedUpdate then steers to level 0 and, once the drone is down, lets the
// rotors run out.
void dronemanage::land() {
    fly_takeoff = 0;
    setimage(tovisu, toffvisu);
}

// fly_takeoff is 0 or 1, so subtracting it from 1 toggles it. The button's own image is recoloured
// here, while takeoff() and land() colour tovisu.
void dronemanage::switchtakeoff() {
    fly_takeoff = 1 - fly_takeoff;
    setimage(to, fly_takeoff == 1 ? ton : toff);
}

// The typed number is in scene units, so 5 means half a metre. It counts only while flying; text
// that is no number, zero and infinite values move nothing. The field is emptied in each case,
// without notifying its listeners.
void dronemanage::fbchange() {
    auto* f = dynamic_cast<eng::ui::InputField*>(fb.get());
    if (!f) return;
    if (fly_takeoff == 1)
        if (auto v = eng::text::parseDouble(f->text()); v && std::isfinite(*v) && *v != 0) forb(float(*v));
    f->setTextWithoutNotify("");
}

// Same rules as fbchange(), for sideways moves. Inside this class plain rl is the input field,
// while rl:: still finds the namespace alias, because name lookup before :: skips variables.
void dronemanage::rlbchange() {
    auto* f = dynamic_cast<eng::ui::InputField*>(rl.get());
    if (!f) return;
    if (fly_takeoff == 1)
        if (auto v = eng::text::parseDouble(f->text()); v && std::isfinite(*v) && *v != 0) rorl(float(*v));
    f->setTextWithoutNotify("");
}

// Puts the goal at an offset from the pad being seen, with X, Y and Z in scene units along the
// world axes, not the drone's. Returns 0 when the goal was set, and -1 with the goals untouched
// when pad mp is not the one in view.
std::int32_t dronemanage::navigatetomp(std::int32_t mp, float X, float Y, float Z) {
    // A pad is held only while the detector sees one: "no pad" is not pad 0.
    auto* d = dynamic_cast<mpdetector*>(mpd.get());
    if (!d || !d->seen() || d->mpdetected != mp) return -1;
    const eng::vec3 p = d->gother->object().transform().position();
    gflyx = p.x + X;
    gflyz = p.z + Z;
    requestedflylevel = p.y + Y;
    return 0;
}

// playing is cleared even without an audio source, so the next controlled step can start the loop
// again.
void dronemanage::stopsound() {
    if (auto* a = dynamic_cast<eng::AudioSource*>(audios.get()); a && playing) a->stop();
    playing = 0;
}

// Back to a drone at rest with its motors off. The position is not changed, and the goal point
// becomes the world origin, so gotorun() has to follow before a flight or the drone would head
// there.
void dronemanage::init() {
    if (auto* r = stick(rotate)) r->setHorizontal(0);
    setimage(to, toff);
    for (std::size_t i = 0; i < power.size(); ++i) power[i] = 0;
    for (auto& m : motors)
        if (auto* d = dynamic_cast<drone*>(m.get())) {
            d->force = 0;
            d->torque = 0;
            if (auto* b = d->object().get<eng::RigidBody>()) zero(b);
        }
    zero(body());
    // In scene units: the first takeoff climbs to 10, which the readout shows as 1 m.
    requestedflylevel = 10;
    // The rotor power added to the altitude loop's output, and also the power at which the sound
    // plays at its normal pitch.
    equilibreforce = 120.17f;
    flylevel = 1;
    reset4();
    fly_takeoff = 0;
    altitude = orientation = flyorientation = flyx = gflyx = flyz = gflyz = z = x = lasta = lastb = 0;
    fall = 0;
    stopsound();
}

// Makes the present place and heading the goal, so the drone takes off straight up and does not
// turn. Setting inittime starts the second during which fixedUpdate holds the body still.
void dronemanage::gotorun() {
    const eng::vec3 p = object().transform().position();
    gflyx = p.x;
    gflyz = p.z;
    requestedrotation = heading();
    inittime = world().clock().tickMs();
    reset4();
}

// The rotor sound, a seamless loop shipped with the program (tools/mksounds.py), read once for every drone.
std::shared_ptr<eng::AudioClip> dronemanage::rotorclip() {
    // A static local is set up once, on the first call. A failure is therefore logged once, and
    // every later call gets the same null clip without another try.
    static const std::shared_ptr<eng::AudioClip> clip = [] {
        const std::string path = eng::files::shippedDataPath() + "/sounds/rotor.wav";
        std::string why = "cannot read it";
        auto bytes = eng::files::readBytes(path);
        std::shared_ptr<eng::AudioClip> c = bytes ? eng::AudioClip::fromWav("rotor", *bytes, &why) : nullptr;
        if (!c) eng::Log::error(path + ": " + why);
        return c;
    }();
    return clip;
}

void dronemanage::start() {
    // fixedUpdate adds up power[0] to power[3] without a check, so a list of another length from
    // the scene is replaced here.
    if (power.size() != 4) power.assign(4, 0);
    // A clip already set in the scene is kept, along with its loop setting.
    if (auto* a = dynamic_cast<eng::AudioSource*>(audios.get()); a && !a->clip) {
        a->clip = rotorclip();
        a->loop = true;
    }
    // The listeners belong to the interface elements and may be called after this component is
    // gone. They therefore hold a reference and test it before each use.
    eng::Ref<dronemanage> self(this);
    auto bindfield = [&](const eng::Ref<eng::Component>& c, void (dronemanage::*f)()) {
        if (auto* in = dynamic_cast<eng::ui::InputField*>(c.get()))
            in->onEndEdit.addListener([self, f](const std::string&) { if (self) (self.get()->*f)(); });
    };
    bindfield(fb, &dronemanage::fbchange);
    bindfield(rl, &dronemanage::rlbchange);
    if (to)
        if (auto* b = to->object().get<eng::ui::Button>()) b->onClick.addListener([self] { if (self) self->switchtakeoff(); });
    init();
}

// Decides whether a contact is a crash. Floors and mission pads are landing places and never
// count, at whatever speed. A crash sets fall, which cuts the rotors until init() clears it.
void dronemanage::onCollisionEnter(const eng::Collision& c) {
    eng::Object* o = c.object();
    if (!o) return;
    const std::string& n = o->name();
    if (n == "floor" || n == "floor2" || ispad(n)) return;
    auto* b = body();
    // The speed of the impact: once the event comes, the contact has already stopped the body.
    const float speed = std::max(glm::length(c.relativeVelocity), b ? glm::length(b->velocity()) : 0.0f);
    // The limit is 0.5 units, or 5 cm, per second, so brushing against something does not end the
    // flight. Written as a negated comparison, it also rejects a NaN speed.
    if (!b || !(speed > 0.5f)) return;
    fall = 1;
    // The identity rotation takes the visible lean away, and lifting the constraints on the next
    // line lets the body tumble freely.
    if (subdrone) subdrone->transform().setLocalRotation(eng::quat(1, 0, 0, 0));
    b->setConstraints(0);
}

void dronemanage::fixedUpdate() {
    auto* b = body();
    auto& t = object().transform();
    const double dt = world().clock().fixedDeltaTime();
    // (2) held still for the first second of a flight.
    const bool hold = eng::Clock::tickDiff(world().clock().tickMs(), inittime) < 1000;
    if (b && b->isKinematic() != hold) b->setIsKinematic(hold);
    // (3) joysticks
    auto* ud = stick(updown);
    // Stick input is added per physics step and not scaled by dt. A vertical value of 1 raises the
    // height goal by 0.1 units, or 1 cm, a step; a horizontal value of 1 turns the heading goal by
    // 10 degrees a step.
    auto* ro = stick(rotate);
    auto* mv = stick(move);
    if (ud) requestedflylevel += ud->vertical() / 10;
    if (ro) requestedrotation += ro->horizontal() * 10;
    // (4) readouts
    const eng::vec3 v = b ? b->velocity() : eng::vec3(0.0f);
    const eng::vec3 p = t.position();
    // altitude and orientation are still those of the previous step here, as they are computed
    // further down. Dividing by 10 turns units into metres.
    rl::settext(high, eng::text::format(altitude / 10, "0.00") + "m, " + eng::text::format(v.y / 10, "0.00") + "m/s");
    // Shows the heading from -180 to 180, so 270 is displayed as -90.
    float o180 = std::fmod(orientation, 360.0f);
    if (o180 > 180) o180 -= 360;
    if (o180 < -180) o180 += 360;
    rl::settext(rot, eng::text::format(o180, "0") + "deg");
    rl::settext(lr, eng::text::format(p.x / 10, "0.00") + "m, " + eng::text::format(v.x / 10, "0.00") + "m/s");
    rl::settext(bf, eng::text::format(p.z / 10, "0.00") + "m, " + eng::text::format(v.z / 10, "0.00") + "m/s");
    // (5) panel
    rl::show(dd, true);
    rl::show(progmp, false);
    if (itakeoff)
        if (auto* s = itakeoff->get<eng::ui::Selectable>()) s->setInteractable(true);
    if (itakeoffvisu)
        if (auto* s = itakeoffvisu->get<eng::ui::Selectable>()) s->setInteractable(false);
    for (auto* j : {ud, ro, mv})
        if (j && j->object().child(0)) rl::show(eng::Ref<eng::Object>(j->object().child(0)), true);
    // The sliders mirror the sticks. Setting them without notification keeps their own change
    // listeners from acting on the same input again.
    if (auto* s = dynamic_cast<eng::ui::Slider*>(levelslider.get()); s && ud) s->setValueWithoutNotify(s->value() + ud->vertical() / 10);
    if (auto* s = dynamic_cast<eng::ui::Slider*>(turnslider.get()); s && ro) s->setValueWithoutNotify(s->value() + ro->horizontal() * 10);
    // (6)
    if (mv) {
        // The sticks move the world goal along the drone's present axes, so "forward" follows the
        // nose as it turns.
        forb(mv->vertical() / 10);
        rorl(mv->horizontal() / 10);
    }
    // (7)
    flyorientation = requestedrotation;
    // (8) rotors
    for (std::size_t i = 0; i < 4 && i < power.size(); ++i) {
        // Turns the part by power[i] degrees in each step, about 120 at hover. Lists shorter than
        // four and empty entries are skipped.
        if (i < h.size() && h[i]) {
            auto& ht = h[i]->transform();
            ht.setLocalRotation(ht.localRotation() * eng::eulerToQuat({0, power[i], 0}));
        }
        if (i < rh.size() && rh[i]) {
            // Above a power of 10 the rh object is shown and turned by one degree a step; at 10 or
            // less it is hidden.
            const bool fast = std::fabs(power[i]) > 10;
            if (fast) {
                auto& rt = rh[i]->transform();
                rt.setLocalRotation(rt.localRotation() * eng::eulerToQuat({0, 1, 0}));
            }
            rl::show(rh[i], fast);
        }
        if (i < motors.size())
            if (auto* d = dynamic_cast<drone*>(motors[i].get())) {
                // These powers come from the previous step, as new ones are computed below.
                // drone::fixedUpdate reads force and torque from here. Neighbouring rotors get
                // opposite torques, so equal powers cancel out and the drone does not spin.
                d->force = power[i] / 100;
                d->torque = (i % 2 == 0) ? power[i] : -power[i];
            }
    }
    // (9) the drone's heading frame
    const eng::quat inv = glm::inverse(t.rotation());
    // Goal and position are both turned into the drone's own frame, so the x and z loops see
    // errors along its right and nose. The resulting force is turned back into world space before
    // it is applied.
    const eng::vec3 goal = inv * eng::vec3(gflyx, 0, gflyz);
    flyx = goal.x;
    flyz = goal.z;
    const eng::vec3 here = inv * p;
    x = here.x;
    z = here.z;
    // A level drone whose centre is 0.3 units up counts as standing at altitude 0.
    altitude = here.y - 0.3f;
    // (10)
    orientation = heading();
    // A goal turned far away (a program's turncw(1e30)) is brought near in one step: a float that large no
    // longer changes by 360, and the turns one by one would never end.
    if (const float gap = orientation - flyorientation; std::fabs(gap) > 3600)
        orientation = flyorientation + std::remainder(gap, 360.0f);
    while (orientation > flyorientation + 180) orientation -= 360;
    while (orientation < flyorientation - 180) orientation += 360;
    // (11)
    auto* a = dynamic_cast<eng::AudioSource*>(audios.get());
    // Shared by the drones on a thread and started from a fixed seed. It gives each rotor a tiny
    // jitter of at most 0.005 power.
    static thread_local eng::Random noise(20170);
    // After a crash there is no control at all: the powers are zero, the sound stops and physics
    // alone moves the body.
    if (fall == 1) {
        stopsound();
        std::fill(power.begin(), power.end(), 0.0f);
    } else {
        // Three cases follow. Flying steers to the requested level; landing steers to level 0
        // while altitude is above 0.001; on the ground control is off and the rotors run down.
        float sp = 0;
        bool control = true;
        if (fly_takeoff == 1) sp = requestedflylevel;
        else if (altitude > 0.001f) sp = 0;
        else {
            control = false;
            float sum = 0;
            bool allzero = true;
            for (auto& pw : power) {
                // Each step takes 2 off the power and stops at exactly 0, which the allzero test
                // relies on. From 120.17 this takes 61 steps, and the sound's pitch sinks along
                // with it.
                pw = pw > 2 ? pw - 2 : 0;
                sum += pw;
                allzero = allzero && pw == 0;
            }
            if (a) a->setPitch(sum / 4 / equilibreforce);
            if (allzero) stopsound();
        }
        if (control) {
            flylevel = sp;
            // The altitude loop may change the power by at most 100 either way. Passing 3 * dt
            // makes its integral grow three times as fast and cuts its derivative to a third, so
            // its factors only fit together with this scaling.
            const float alt = std::clamp(pid.update(sp, altitude, float(3 * dt)), -100.0f, 100.0f);
            // orientation was brought within half a turn of the goal above, so the drone turns the
            // short way. With heading 10 and goal 350 it became 370, which gives an error of -20
            // and not 340.
            const float head = pidrotation.update(flyorientation, orientation, float(0.5 * dt)) / 100;
            cmdx = std::clamp(pidx.update(flyx, x, float(dt)), -80.0f, 80.0f);
            cmdz = std::clamp(pidz.update(flyz, z, float(dt)), -80.0f, 80.0f);
            // cmdx and cmdz are in the drone's frame, hence the rotation. The horizontal move
            // comes from this direct force, not from tilting the rotors.
            if (b && !b->isKinematic()) b->addForce(t.rotation() * eng::vec3(cmdx, 0, cmdz));
            // The sideways lean opposes the force in sign and grows with it: a cmdx of 40 aims at
            // -2 degrees. It is only for show.
            const float ta = std::clamp(-cmdx / 20, -10.0f, 10.0f);
            const float tb = (cmdz / 20 >= -1 && cmdz / 20 <= 1) ? cmdz / 20 : (cmdz < 0 ? -10.0f : 10.0f);
            // Moves a lean angle by 0.1 degrees a step so that the model does not jerk. It settles
            // up to 0.1 above the target: from 0 towards 0.05 it goes to 0.1 and stays, as
            // stepping back would pass the target.
            auto toward = [](float& c, float target) {
                if (c > target) {
                    if (c - 0.1f >= target) c -= 0.1f;
                } else if (c < target) {
                    c += 0.1f;
                }
            };
            toward(lasta, ta);
            toward(lastb, tb);
            // Only the child model leans. Leaning the body itself would change the frame used for
            // the goals and the direction of the rotors' push.
            if (subdrone) subdrone->transform().setLocalRotation(eng::eulerToQuat({lastb, 0, lasta}));
            // Adding head to the even rotors and taking it from the odd ones leaves the total lift
            // alone. As their torques have opposite signs, the net torque becomes 4 * head, which
            // turns the drone.
            for (std::size_t i = 0; i < 4 && i < power.size(); ++i)
                power[i] = equilibreforce + alt + ((i % 2 == 0) ? head : -head) + noise.range(0.0f, 0.005f);
            if (a && !playing) {
                a->play();
                playing = 1;
            }
            // Normal pitch is 1 at hover power. In controlled flight it is kept between 0.8 and
            // 1.2, apart from an exact 0, so strong corrections don't make the sound howl.
            float pitch = (power[0] + power[1] + power[2] + power[3]) / 4 / equilibreforce;
            pitch = std::min(pitch, 1.2f);
            if (pitch < 0.8f && pitch != 0) pitch = 0.8f;
            if (a) a->setPitch(pitch);
        }
    }
    // (12)
    if (fall != 1 && b && !b->isKinematic()) {
        // Limits each axis on its own to 8 units, or 0.8 m, per second. A crashed drone is exempt
        // and falls freely. The velocity is written back only when the limit changed it.
        const eng::vec3 c = glm::clamp(b->velocity(), eng::vec3(-8.0f), eng::vec3(8.0f));
        if (c != b->velocity()) b->setVelocity(c);
    }
}

// The lookup finds a type only after tellodrone::registertypes() has defined it.
const eng::reflect::Type* drone::reflectType() const { return eng::reflect::Registry::global().of<drone>(); }
const eng::reflect::Type* mpdetector::reflectType() const { return eng::reflect::Registry::global().of<mpdetector>(); }
const eng::reflect::Type* dronemanage::reflectType() const { return eng::reflect::Registry::global().of<dronemanage>(); }

// --- Robot ---------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& tellodrone::functions() {
    // The order is a contract: Apply() receives a position in this table and switches on it, so 0
    // is takeoff, 1 land, 2 up and 9 turnacw. Inserting a row means renumbering the cases there.
    static const std::vector<robotlink::function> f{
        {"tello_takeoff", "tello.takeoff", 0, 0, ""}, {"tello_land", "tello.land", 0, 0, ""},
        {"tello_up", "tello.up", 1, 0, ""},           {"tello_down", "tello.down", 1, 0, ""},
        {"tello_right", "tello.right", 1, 0, ""},     {"tello_left", "tello.left", 1, 0, ""},
        {"tello_forward", "tello.forward", 1, 0, ""}, {"tello_backward", "tello.backward", 1, 0, ""},
        {"tello_turncw", "tello.turncw", 1, 0, ""},   {"tello_turnacw", "tello.turnacw", 1, 0, ""},
    };
    return f;
}

const std::vector<robotlink::module>& tellodrone::modules() {
    static const std::vector<robotlink::module> m{{"tello", "no tello module imported"}};
    return m;
}

// Null when DM is empty or of another type. Callers test for this, so a robot without a flight
// controller ignores commands and reads 0.
dronemanage* tellodrone::dm() const { return dynamic_cast<dronemanage*>(DM.get()); }

void tellodrone::start() {
    uidirty = true;
    // One line per block, its fields separated by #. The third field is the hexadecimal id that
    // is_externcycle and is_externvalue test, and the {V...} parts of the label are the inputs
    // they read. The order of the choices in the last block is the numbering used by
    // flightvalue().
    frblockdef =
        "regular#2#e000000#Décoller#000000#101010\r\n"
        "regular#2#e000001#Atterrir#000000#101010\r\n"
        "regular#2#e000003#Monter {V:50}cm#000000#101010\r\n"
        "regular#2#e000004#Descendre {V:50}cm#000000#101010\r\n"
        "regular#2#e000005#Aller à gauche {V:50}cm#000000#101010\r\n"
        "regular#2#e000006#Aller à droite {V:50}cm#000000#101010\r\n"
        "regular#2#e000007#Avancer {V:50}cm#000000#101010\r\n"
        "regular#2#e000008#Reculer {V:50}cm#000000#101010\r\n"
        "regular#2#e000009#Tourner {V:90}degrés sens horaire#000000#101010\r\n"
        "regular#2#e00000a#Tourner {V:90}degrés sens anti horaire#000000#101010\r\n"
        "regular#2#e00000b#Aller vers le the mission pad x{V:50}cm y{V:50}cm z{V:50}cm "
        "{V[m-1;m1;m2;m3;m4;m5;m6;m7;m8]:m1}#000000#101010\r\n"
        "value#2#e00000c#Valeur de {V[Position X;Position Y;Position Z;Rotation;Vitesse X;Vitesse Y;Vitesse Z;Vitesse "
        "rotation]:Position Y}#202020#c0c0c0";
    // Entries alternate between the text of a call and its help, so they must be added or removed
    // in pairs.
    pwordsfr = {"tello", "Bibliothèque pour Tello",
                "tello.takeoff()", "tello.takeoff()\nFait décoller le drone",
                "tello.land()", "tello.land()\nFait attérir le drone",
                "tello.up(50)", "tello.up(<distance en cm>)\nFait monter le drone\nParamètre : distance en cm",
                "tello.down(50)", "tello.down(<distance en cm>)\nFait descendre le drone\nParamètre : distance en cm",
                "tello.right(50)", "tello.right(<distance en cm>)\nFait déplacer le drone vers la droite\nParamètre : distance en cm",
                "tello.left(50)", "tello.left(<distance en cm>)\nFait déplacer le drone vers la gauche\nParamètre : distance en cm",
                "tello.forward(50)", "tello.forward(<distance en cm>)\nFait déplacer le drone vers l'avant\nParamètre : distance en cm",
                "tello.backward(50)", "tello.backward(<distance en cm>)\nFait déplacer le drone vers l'arrière\nParamètre : distance en cm",
                "tello.turncw(90)", "tello.turncw(<angle en degrés>)\nFait tourner le drone dans le sens horaire\nParamètre : angle en dégrés",
                "tello.turnacw(90)", "tello.turnacw(<angle en degrés>)\nFait tourner le drone dans le sens anti horaire\nParamètre : angle en dégrés"};
    pwordsen = {"tello", "Tello library",
                "tello.takeoff()", "tello.takeoff()\nMake the drone taking off",
                "tello.land()", "tello.land()\nMake the drone landing",
                "tello.up(50)", "tello.up(<distance in cm>)\nMove up\nArgument: distance in cm",
                "tello.down(50)", "tello.down(<distance in cm>)\nMove down\nArgument: distance in cm",
                "tello.right(50)", "tello.right(<distance in cm>)\nMove right\nArgument: distance in cm",
                "tello.left(50)", "tello.left(<distance in cm>)\nMove left\nArgument: distance in cm",
                "tello.forward(50)", "tello.forward(<distance in cm>)\nMove forward\nArgument: distance in cm",
                "tello.backward(50)", "tello.backward(<distance in cm>)\nMove backward\nArgument: distance in cm",
                "tello.turncw(90)", "tello.turncw(<angle in degrees>)\nTurn clockwise\nArgument : angle in degrees",
                "tello.turnacw(90)", "tello.turnacw(<angle in degrees>)\nTurn anticlockwise\nArgument : angle in degrees"};
    const std::string body =
        "\n\n# tello.takeoff()\n# tello.land()\n# tello.up(<distance>)\n# tello.down(<distance>)\n# tello.right(<distance>)\n"
        "# tello.left(<distance>)\n# tello.forward(<distance>)\n# tello.backward(<distance>)\n# tello.turncw(<angle>)\n"
        "# tello.turnacw(<angle>)\n\n\nimport tello\n\n";
    startpythonfr = "#Script Python associé au drone Tello mBot" + body;
    startpythonen = "#Python script for the Tello drone" + body;
    // Ties this robot's methods to the program's life cycle. A terminated program and one that
    // runs to its end both go through is_externterminate, so it may be called in either case.
    rl::hooks<tellodrone> h;
    h.progmodechanged = &tellodrone::ip_externprogmodechanged;
    h.standard = true;
    h.warmup = &tellodrone::is_externwarmup;
    h.terminate = &tellodrone::is_externterminate;
    h.reset = &tellodrone::is_externreset;
    h.cycle = &tellodrone::is_externcycle;
    h.value = &tellodrone::is_externvalue;
    h.bvalue = &tellodrone::is_externbvalue;
    h.debuginfos = &tellodrone::is_debuginfos;
    h.addpfunctions = &tellodrone::ip_addpfunctions;
    h.runend = &tellodrone::is_externterminate;
    rl::link(*this, h);
    eng::Ref<tellodrone> self(this);
    auto click = [](const eng::Ref<eng::Object>& o, std::function<void()> f) {
        if (!o) return;
        if (auto* b = o->get<eng::ui::Button>()) b->onClick.addListener([f] { f(); });
    };
    // Each image stands for the mode that is on, so clicking the automatic one switches to manual
    // and the other way round.
    click(autoimage, [self] { if (self) self->setmanual(); });
    click(manualimage, [self] { if (self) self->setauto(); });
    if (bodycolor)
        if (auto* b = bodycolor->object().get<eng::ui::Button>()) b->onClick.addListener([self] { if (self) self->setbodycolor(); });
}

// A starting program takes the drone's present pose as its goal, so stick moves made before do not
// carry over.
void tellodrone::ip_externprogmodechanged(bool running) {
    progrunning = running;
    if (running)
        if (auto* d = dm()) d->gotorun();
}

// Keeps a plain pointer to the machine without owning it, and binds the table's names so that
// script calls arrive in Apply().
void tellodrone::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}

// Runs one tello.* call. It returns at once, without a value: the goal has moved but the drone has
// yet to fly there, so calls in quick succession add up.
std::optional<Quenlet::Value> tellodrone::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                Quenlet::Args* positional, Quenlet::Kwargs* named) {
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    auto* d = dm();
    if (f < 0 || !d) return std::nullopt;
    // Takeoff and land also work in manual mode; the moves below are ignored there, since the user
    // is flying.
    if (f == 0) d->takeoff();
    else if (f == 1) d->land();
    else if (!manual) {
        // Within a million (cm, degrees): a larger number would become an infinite goal as a float.
        const float v = float(rl::clamp(rl::number(positional, 0), -1e6, 1e6));
        // Arguments are centimetres, so dividing by 10 gives units, while turns stay in degrees.
        // After takeoff at level 10, tello.up(50) adds 5 and the goal is 15, or 1.5 m.
        switch (f) {
        case 2: d->requestedflylevel += v / 10; break;
        case 3: d->requestedflylevel -= v / 10; break;
        case 4: d->rorl(v / 10); break;
        case 5: d->rorl(-v / 10); break;
        case 6: d->forb(v / 10); break;
        case 7: d->forb(-v / 10); break;
        case 8: d->requestedrotation += v; break;
        case 9: d->requestedrotation -= v; break;
        default: break;
        }
    }
    return std::nullopt;
}

// Runs one block of a block program. As with script calls, a move block shifts the goal and hands
// on in the same cycle, without waiting for the drone to arrive.
void tellodrone::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    // Lets through just the action blocks. Id 0xe000002 has no block in frblockdef, and 0xe00000c
    // is a value, answered by is_externvalue.
    if (id < 0xe000000 || id > 0xe00000b || id == 0xe000002) return;
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    auto* d = dm();
    auto slot = [&](std::uint32_t k) { return in ? float(rl::slot(*in, piS, index, k)) : 0.0f; };
    // The numbers 1, 3, 5 and 7 match the parts of the block's label counted from 0, with text and
    // inputs taking turns: x, y, z and then the choice of pad.
    if (id == 0xe00000b) {
        // Re-aims at the pad every cycle and never hands on.
        if (d) d->navigatetomp(rl::option(piS, index, 7), slot(1) / 10, slot(3) / 10, slot(5) / 10);
        return;
    }
    if (d) {
        if (id == 0xe000000) d->takeoff();
        else if (id == 0xe000001) d->land();
        else if (!manual) {
            const float s = slot(1);
            // Left is 5 and right is 6 here, the reverse of their order in functions(), so the
            // signs can't be copied from Apply().
            switch (id) {
            case 0xe000003: d->requestedflylevel += s / 10; break;
            case 0xe000004: d->requestedflylevel -= s / 10; break;
            case 0xe000005: d->rorl(-s / 10); break;
            case 0xe000006: d->rorl(s / 10); break;
            case 0xe000007: d->forb(s / 10); break;
            case 0xe000008: d->forb(-s / 10); break;
            case 0xe000009: d->requestedrotation += s; break;
            case 0xe00000a: d->requestedrotation -= s; break;
            default: break;
            }
        }
    }
    rl::endblock(piS, tobe, next, index);
}

// Answers both the value block and its debug text, with option as the place in the block's list of
// choices. Positions are in metres and speeds in metres per second; an unknown option or a missing
// drone gives 0.
double tellodrone::flightvalue(std::int32_t option) const {
    auto* d = dm();
    if (!d) return 0;
    const eng::vec3 p = d->object().transform().position();
    auto* b = d->body();
    const eng::vec3 v = b ? b->velocity() : eng::vec3(0.0f);
    switch (option) {
    case 0: return p.x / 10;
    // Subtracts 2.7 cm, so a centre at 0.27 units reads as height 0.
    case 1: return p.y / 10 - 0.027;
    case 2: return p.z / 10;
    case 3: return d->heading();
    case 4: return v.x / 10;
    case 5: return v.y / 10;
    case 6: return v.z / 10;
    case 7: return b ? b->angularVelocity().y : 0;
    default: return 0;
    }
}

void tellodrone::is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t) {
    if (id == 0xe00000c) v = flightvalue(rl::option(piS, std::int32_t(index), 1));
}

void tellodrone::is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result) {
    if (id != 0xe00000c) return;
    // rl::option() takes a whole _iS, so the block list is copied into a temporary one.
    _iS tmp;
    tmp._iSis = blocks;
    result = eng::text::format(flightvalue(rl::option(tmp, std::int32_t(index), 1)), "0.00");
}

eng::Color32 tellodrone::getbodycolor() { return rl::getbodycolor(object()); }
void tellodrone::dosetbodycolor(eng::Color32 c) {
    rl::dosetbodycolor(object(), c);
    uidirty = true;
}
void tellodrone::setbodycolor() {
    eng::Ref<tellodrone> self(this);
    // The colour arrives through a callback, possibly after this robot is gone, hence the test of
    // self.
    rl::setbodycolor(object(), saveColor, [self](eng::Color32 c) {
        if (!self) return;
        self->uidirty = true;
        setimage(self->bodycolor, c);
    });
}

// Hands the flight to the user: the controls appear, and Apply() and is_externcycle() drop program
// moves as long as manual is set.
void tellodrone::setmanual() {
    manual = true;
    rl::show(autoimage, false);
    rl::show(manualimage, true);
    rl::show(actionuis, true);
}

void tellodrone::setauto() {
    manual = false;
    rl::show(autoimage, true);
    rl::show(manualimage, false);
    rl::show(actionuis, false);
}

// Prepares a run. Clearing the import flags makes each run import tello anew, and setauto()
// ensures that it starts under program control even if the last one ended in manual mode.
void tellodrone::is_externwarmup() {
    if (auto* d = dm()) d->gotorun();
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    rl::show(whenrun, true);
    rl::show(anytime, !vantormain::playermode);
    setauto();
    run = true;
}

// init() switches the motors off wherever the drone is, so one still in the air drops instead of
// landing. Both mode images are hidden, as the mode matters only during a run.
void tellodrone::is_externterminate() {
    if (auto* d = dm()) d->init();
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
}

// The order matters: init() sets the goal to the origin, and gotorun() then moves it to where the
// drone is.
void tellodrone::is_externreset() {
    if (auto* d = dm()) {
        d->init();
        d->gotorun();
    }
}

const eng::reflect::Type* tellodrone::reflectType() const { return eng::reflect::Registry::global().of<tellodrone>(); }

void tellodrone::registertypes() {
    namespace r = eng::reflect;
    // tellodrone is defined last, so finding it means that all the types below are in place and a
    // repeated call does nothing.
    if (r::Registry::global().of<tellodrone>()) return;
    // PID is a plain struct held by value in dronemanage, so it needs a definition of its own for
    // the four loops' factors to be reached through their fields.
    r::define<PID>("PID", r::Kind::Struct)
        .field("pFactor", &PID::pFactor)
        .field("iFactor", &PID::iFactor)
        .field("dFactor", &PID::dFactor)
        .field("integral", &PID::integral)
        .field("lastError", &PID::lastError);
    r::define<drone>("drone", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("force", &drone::force)
        .field("torque", &drone::torque)
        .field("forcePosition", &drone::forcePosition);
    r::define<mpdetector>("mpdetector", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("detectedmp", &mpdetector::detectedmp)
        .field("mpdetected", &mpdetector::mpdetected)
        .field("lastmpdetected", &mpdetector::lastmpdetected)
        .field("gother", &mpdetector::gother);
    // Lists running state such as power, fall and the goals next to the scene references, so a
    // field added to the class must be added here too if reflection is to see it.
    r::define<dronemanage>("dronemanage", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("h", &dronemanage::h)
        .field("rh", &dronemanage::rh)
        .field("power", &dronemanage::power)
        .field("motors", &dronemanage::motors)
        .field("audios", &dronemanage::audios)
        .field("playing", &dronemanage::playing)
        .field("subdrone", &dronemanage::subdrone)
        .field("equilibreforce", &dronemanage::equilibreforce)
        .field("flylevel", &dronemanage::flylevel)
        .field("pid", &dronemanage::pid)
        .field("pidrotation", &dronemanage::pidrotation)
        .field("pidx", &dronemanage::pidx)
        .field("pidz", &dronemanage::pidz)
        .field("altitude", &dronemanage::altitude)
        .field("orientation", &dronemanage::orientation)
        .field("flyorientation", &dronemanage::flyorientation)
        .field("gflyx", &dronemanage::gflyx)
        .field("gflyz", &dronemanage::gflyz)
        .field("flyx", &dronemanage::flyx)
        .field("flyz", &dronemanage::flyz)
        .field("x", &dronemanage::x)
        .field("z", &dronemanage::z)
        .field("cmdx", &dronemanage::cmdx)
        .field("cmdz", &dronemanage::cmdz)
        .field("lasta", &dronemanage::lasta)
        .field("lastb", &dronemanage::lastb)
        .field("fly_takeoff", &dronemanage::fly_takeoff)
        .field("fall", &dronemanage::fall)
        .field("inittime", &dronemanage::inittime)
        .field("requestedflylevel", &dronemanage::requestedflylevel)
        .field("requestedrotation", &dronemanage::requestedrotation)
        .field("updown", &dronemanage::updown)
        .field("rotate", &dronemanage::rotate)
        .field("move", &dronemanage::move)
        .field("levelslider", &dronemanage::levelslider)
        .field("turnslider", &dronemanage::turnslider)
        .field("fb", &dronemanage::fb)
        .field("rl", &dronemanage::rl)
        .field("high", &dronemanage::high)
        .field("rot", &dronemanage::rot)
        .field("lr", &dronemanage::lr)
        .field("bf", &dronemanage::bf)
        .field("to", &dronemanage::to)
        .field("ton", &dronemanage::ton)
        .field("toff", &dronemanage::toff)
        .field("tovisu", &dronemanage::tovisu)
        .field("tonvisu", &dronemanage::tonvisu)
        .field("toffvisu", &dronemanage::toffvisu)
        .field("itakeoff", &dronemanage::itakeoff)
        .field("itakeoffvisu", &dronemanage::itakeoffvisu)
        .field("dd", &dronemanage::dd)
        .field("progmp", &dronemanage::progmp)
        .field("mpd", &dronemanage::mpd);
    // machine is left out on purpose of this list's role: it is a pointer handed in by
    // ip_addpfunctions, not a value that a scene could hold.
    r::define<tellodrone>("tellodrone", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &tellodrone::M)
        .field("INTER", &tellodrone::INTER)
        .field("IPY", &tellodrone::IPY)
        .field("frcatdef", &tellodrone::frcatdef)
        .field("frblockdef", &tellodrone::frblockdef)
        .field("pwordsfr", &tellodrone::pwordsfr)
        .field("pwordsen", &tellodrone::pwordsen)
        .field("startpythonfr", &tellodrone::startpythonfr)
        .field("startpythonen", &tellodrone::startpythonen)
        .field("_imports", &tellodrone::_imports)
        .field("_importloaded", &tellodrone::_importloaded)
        .field("whenrun", &tellodrone::whenrun)
        .field("anytime", &tellodrone::anytime)
        .field("manualimage", &tellodrone::manualimage)
        .field("autoimage", &tellodrone::autoimage)
        .field("run", &tellodrone::run)
        .field("manual", &tellodrone::manual)
        .field("progrunning", &tellodrone::progrunning)
        .field("uidirty", &tellodrone::uidirty)
        .field("bodycolor", &tellodrone::bodycolor)
        .field("saveColor", &tellodrone::saveColor)
        .field("DM", &tellodrone::DM)
        .field("actionuis", &tellodrone::actionuis);
}
