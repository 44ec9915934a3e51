/*
 * Simulates a two-wheeled robot that a block program, a script or serial frames can drive. start
 * fills in the texts and registers the callbacks through which the rest of the program reaches it.
 * Blocks, script calls and frames store wheel powers in glm and grm but set the LEDs at once;
 * fixedUpdate later turns the powers into hinge motor targets, or reads the panel's bars in manual
 * mode. Sensor components hold the measured values, which programs read through shared accessors.
 * Pose and lamp colours also travel in network packets, and the body colour and sensor inversion
 * are saved.
 */
#include "robots/mbot.h"

#include <cmath>
#include <cstring>

#include "components/subledonecolor.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "localisation/language.h"

namespace rl = robotlink;

namespace {

// A ray from marker a towards marker b (direction zero when they coincide).
bool beam(const eng::Ref<eng::Object>& a, const eng::Ref<eng::Object>& b, eng::vec3& origin, eng::vec3& dir) {
    // Origin and direction stay unwritten when a marker is missing, so the result has to be tested
    // first. Markers closer than 0.00001 count as coinciding, which avoids dividing by almost
    // zero.
    if (!a || !b) return false;
    origin = a->transform().position();
    dir = b->transform().position() - origin;
    const float len = glm::length(dir);
    dir = len <= 1e-5f ? eng::vec3(0.0f) : dir / len;
    return true;
}

eng::HingeJoint* hinge(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::HingeJoint*>(c.get()); }

// Without a renderer or material the lamp counts as opaque black, the same as an LED that is off.
eng::Color maincolor(const eng::Ref<eng::Component>& led) {
    if (auto* r = dynamic_cast<eng::Renderer*>(led.get()))
        if (auto m = r->material()) return m->color();
    return {0, 0, 0, 1};
}

// A missing beam reads as transparent black each time, so it compares equal to itself and causes
// no packet.
eng::Color beamcolor(const eng::Ref<eng::Component>& vl) {
    if (auto* b = dynamic_cast<eng::LightBeam*>(vl.get())) return b->color;
    return {0, 0, 0, 0};
}

bool colordiff(const eng::Color& a, const eng::Color& b) {
    // This is a squared distance over the four channels, so the limit of 1e-10 stands for a
    // distance of 0.00001; smaller differences count as none.
    const double d = double(a.r - b.r) * (a.r - b.r) + double(a.g - b.g) * (a.g - b.g) +
                     double(a.b - b.b) * (a.b - b.b) + double(a.a - b.a) * (a.a - b.a);
    return d >= 1e-10;
}

// The bare frame, two start bytes and two end bytes, confirms a command that has no value to
// return.
eng::Bytes ack() { return {0xFF, 0x55, 0x0D, 0x0A}; }
eng::Bytes readanswer(float v) {
    // Ten bytes: the float fills bytes 4 to 7 in the machine's own byte order, between a four-byte
    // head and the two end bytes.
    eng::Bytes b{0xFF, 0x55, 0x00, 0x02, 0, 0, 0, 0, 0x0D, 0x0A};
    std::memcpy(&b[4], &v, 4);
    return b;
}
// A protocol speed: int16 little-endian, held to the protocol's -255..255.
std::int32_t speed(const eng::Bytes& r, std::size_t at) {
    // Reads two bytes from at on, so the caller checks the length first. The cast to int16
    // restores the sign: bytes 01 FF make 0xFF01, which is -255, while 00 01 make 256, held to
    // 255.
    const std::int32_t v = std::int16_t(std::uint16_t(r[at] | r[at + 1] << 8));
    return v < -255 ? -255 : v > 255 ? 255 : v;
}

// One block per line; the hexadecimal ids are those tested in is_externcycle, is_externvalue and
// is_externbvalue. The order of the {V:} fields counts too: the motor block's two are read as
// slots 1 and 3, right motor first.
const char* blockdef =
    "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
    "regular#2#e000009#Led droite R{V:100}% V{V:0}% B{V:0}%#f06080#f0bfff\r\n"
    "regular#2#e00000a#Led gauche R{V:100}% V{V:0}% B{V:0}%#f06080#f0bfff\r\n"
    "bvalue#2#e000001#Capteur de ligne droit#706025#e6bf4c\r\n"
    "bvalue#2#e000002#Capteur de ligne gauche#706025#e6bf4c\r\n"
    "value#2#e000000#Distance capteur us en cm#706025#e6bf4c";

}  // namespace

// --- Sensors ---------------------------------------------------------------------------------------------

void mbotussensor::measure() { distance = rl::beamdistance(object(), gref1, gref2); }

// A sensor reads true when its ray hits nothing, and also when one of its markers is missing.
// These are raw values: rightreading and leftreading apply the inversion later.
void mbotlinesensor::measure() {
    auto& pw = world().service<eng::PhysicsWorld>();
    auto one = [&](const eng::Ref<eng::Object>& a, const eng::Ref<eng::Object>& b) {
        eng::vec3 o, d;
        if (!beam(a, b, o, d)) return true;
        return pw.raycastAll(eng::Ray{o, d}, 4.0f, 256u).empty();
    };
    rstat = one(grref1, grref2);
    lstat = one(glref1, glref2);
}

const eng::reflect::Type* mbotussensor::reflectType() const {
    return eng::reflect::Registry::global().of<mbotussensor>();
}
const eng::reflect::Type* mbotlinesensor::reflectType() const {
    return eng::reflect::Registry::global().of<mbotlinesensor>();
}

// --- Contract --------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& mbot::functions() {
    // The position in this table is the case number in Apply, 0 for mbot_mot up to 5 for
    // mbot_leftlinesensor, so a new function goes at the end with its own case. The first number
    // is how many arguments that case reads.
    static const std::vector<robotlink::function> f{
        {"mbot_mot", "mbot.mot", 2, 0, ""},
        {"mbot_rightled", "mbot.rightled", 3, 0, ""},
        {"mbot_leftled", "mbot.leftled", 3, 0, ""},
        {"mbot_usdist", "mbot.usdist", 0, 0, ""},
        {"mbot_rightlinesensor", "mbot.rightlinesensor", 0, 0, ""},
        {"mbot_leftlinesensor", "mbot.leftlinesensor", 0, 0, ""},
    };
    return f;
}

const std::vector<robotlink::module>& mbot::modules() {
    // Apply hands this list over together with _importloaded, whose flags is_externwarmup clears,
    // so an import made in one run does not count for the next.
    static const std::vector<robotlink::module> m{{"mbot", "no mbot module imported"}};
    return m;
}

void mbot::start() {
    _True = language::gettranslation("Vrai");
    _False = language::gettranslation("Faux");
    uidirty = true;
    frblockdef = blockdef;
    // Entries come in pairs, a word or sample call and then its help text, so adding or dropping a
    // single string shifts the rest. pwordsen follows the same order.
    pwordsfr = {
        "mbot", "Bibilothèque pour mBot",
        "mbot.mot(50,50)",
        "mbot.mot(<droite>,<gauche>)\nParamètres: défini la puissance des moteurs droit et gauche entre -100 et 100",
        "mbot.rightled(100,0,0)",
        "mbot.rightled(<rouge>,<vert>,<bleu>)\nParamètres: défini la couleur de la led de droite par les trois "
        "comosantes rouge, vert et bleu entre 0 et 100",
        "mbot.leftled(100,0,0)",
        "mbot.leftled(<rouge>,<vert>,<bleu>)\nParamètres: défini la couleur de la led de gauche par les trois "
        "comosantes rouge, vert et bleu entre 0 et 100",
        "mbot.usdist()", "Retourne la distance mesurée par le capteur Ultra Son en cm",
        "mbot.rightlinesensor()", "Retourne l'état vrai ou faux du capteur de ligne droit",
        "mbot.leftlinesensor()", "Retourne l'état vrai ou faux du capteur de ligne gauche"};
    pwordsen = {
        "mbot", "mBot library",
        "mbot.mot(50,50)", "mbot.mot(<right>,<left>)\nArguments: set the right and left motors power between -100 and 100",
        "mbot.rightled(100,0,0)",
        "mbot.rightled(<red>,<green>,<blue>)\nArguments: set the right led color by defining the 3 basic colors red, "
        "green and blue between 0 and 100",
        "mbot.leftled(100,0,0)",
        "mbot.leftled(<red>,<green>,<blue>)\nArguments: set the left led color by defining the 3 basic colors red, "
        "green and blue between 0 and 100",
        "mbot.usdist()", "Return ultrasonic sensor distance in cm",
        "mbot.rightlinesensor()", "Return the right line sensor stat: True or False",
        "mbot.leftlinesensor()", "Return the left line sensor stat: True or False"};
    startpythonen =
        "#Python script for the mBot robot\n\n# mbot.mot(<right>,<left>)\n# mbot.rightled(<red>,<green>,<blue>)\n# "
        "mbot.leftled(<red>,<green>,<blue>)\n# mbot.usdist()\n# mbot.rightlinesensor()\n# mbot.leftlinesensor()\n\n\n"
        "import mbot\n\n";
    startpythonfr =
        "#Script Python associé au robot mBot\n\n# mbot.mot(<droite>,<gauche>)\n# "
        "mbot.rightled(<rouge>,<vert>,<bleu>)\n# mbot.leftled(<rouge>,<vert>,<bleu>)\n# mbot.usdist()\n# "
        "mbot.rightlinesensor()\n# mbot.leftlinesensor()\n\n\nimport mbot\n\n";

    // terminate and runend both lead to is_externterminate, which sets fixed values and so can run
    // twice in a row.
    rl::hooks<mbot> h;
    h.standard = true;
    h.warmup = &mbot::is_externwarmup;
    h.terminate = &mbot::is_externterminate;
    h.reset = &mbot::is_externreset;
    h.load = &mbot::load;
    h.save = &mbot::save;
    h.clone = &mbot::clone;
    h.packetlen = &mbot::getnetworkpacketlen;
    h.packet = &mbot::getnetworkpacket;
    h.receive = &mbot::receivenetworkpacket;
    h.exchange = &mbot::externalexchange;
    h.cycle = &mbot::is_externcycle;
    h.value = &mbot::is_externvalue;
    h.bvalue = &mbot::is_externbvalue;
    h.debuginfos = &mbot::is_debuginfos;
    h.addpfunctions = &mbot::ip_addpfunctions;
    h.runend = &mbot::is_externterminate;
    rl::link(*this, h);

    rl::wirepanel(*this);
    // The listeners hold a Ref and test it when they fire, so a panel that outlives the robot does
    // not call into a dead object.
    eng::Ref<mbot> self(this);
    if (auto* t = dynamic_cast<eng::ui::Toggle*>(linesensorinvertedtoggle.get()))
        t->onValueChanged.addListener([self](bool) {
            if (self) self->linesensorinvertedtoggleevent();
        });
    if (auto* img = dynamic_cast<eng::ui::Graphic*>(bodycolor.get()))
        if (auto* b = img->object().get<eng::ui::Button>()) b->onClick.addListener([self] {
            if (self) self->setbodycolor();
        });
}



void mbot::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}


std::optional<Quenlet::Value> mbot::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                          Quenlet::Args* positional, Quenlet::Kwargs* named) {
    // An index outside 0 to 5 ends in the default case with an empty result. The motor and LED
    // commands return the same, having no value to give.
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    auto arg = [&](std::size_t i) { return rl::number(positional, i); };
    switch (f) {
    case 0:
        // The right motor comes first. mot(150, -30) stores grm 100 and glm -30, and in automatic
        // mode fixedUpdate passes them to the wheels as 200 and -60.
        grm = rl::truncclamp(arg(0), -100, 100);
        glm = rl::truncclamp(arg(1), -100, 100);
        return std::nullopt;
    case 1:
    case 2: {
        // LED values are percentages and are clamped here because setledr and setledl do not check
        // their range.
        const double r = rl::clamp(arg(0), 0, 100), g = rl::clamp(arg(1), 0, 100), b = rl::clamp(arg(2), 0, 100);
        if (f == 1) setledr(r, g, b);
        else setledl(r, g, b);
        return std::nullopt;
    }
    case 3: return Quenlet::Value::int32(distance());
    case 4: return Quenlet::Value::boolean(rightreading());
    case 5: return Quenlet::Value::boolean(leftreading());
    default: return std::nullopt;
    }
}

// --- Blocks ----------------------------------------------------------------------------------------------

void mbot::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    // Another id returns before endblock, so a block that is not this robot's is not ended here.
    if (id != 0xe000008 && id != 0xe000009 && id != 0xe00000a) return;
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    // Values sit in slots 1, 3 and 5. Without an interpreter they read as 0, which means no power
    // or a dark LED.
    auto slot = [&](std::uint32_t k) { return in ? rl::slot(*in, piS, index, k) : 0.0; };
    if (id == 0xe000008) {
        grm = rl::truncclamp(slot(1), -100, 100);
        glm = rl::truncclamp(slot(3), -100, 100);
    } else {
        const double r = rl::clamp(slot(1), 0, 100), g = rl::clamp(slot(3), 0, 100), b = rl::clamp(slot(5), 0, 100);
        if (id == 0xe000009) setledr(r, g, b);
        else setledl(r, g, b);
    }
    rl::endblock(piS, tobe, next, index);
}

void mbot::is_externvalue(std::uint32_t id, _iS&, double& v, std::uint32_t, std::uint32_t) {
    // For another id v stays as the caller passed it.
    if (id == 0xe000000) v = distance();
}

void mbot::is_externbvalue(std::uint32_t id, _iS&, bool& v, std::uint32_t, std::uint32_t) {
    if (id == 0xe000001) v = rightreading();
    else if (id == 0xe000002) v = leftreading();
}

void mbot::is_debuginfos(std::uint32_t id, std::vector<_iSi>&, std::uint32_t, std::string& result) {
    // Uses the same accessors as the programs, so the displayed state includes the inversion.
    if (id == 0xe000001) result = rightreading() ? _True : _False;
    else if (id == 0xe000002) result = leftreading() ? _True : _False;
    else if (id == 0xe000000) result = std::to_string(distance()) + " cm";
}

// --- State -----------------------------------------------------------------------------------------------

bool mbot::rightreading() const {
    // The != flips the reading when the inversion is set: raw true becomes false. A missing sensor
    // counts as raw true, like a ray that hits nothing.
    auto* s = dynamic_cast<mbotlinesensor*>(ls.get());
    return (s ? s->rstat : true) != (linesensorinverted != 0);
}
bool mbot::leftreading() const {
    auto* s = dynamic_cast<mbotlinesensor*>(ls.get());
    return (s ? s->lstat : true) != (linesensorinverted != 0);
}
std::int32_t mbot::distance() const {
    // 400 is the reading without a sensor and also what is_externwarmup stores until a measurement
    // replaces it.
    auto* s = dynamic_cast<mbotussensor*>(us.get());
    return s ? s->distance : 400;
}
float mbot::lefttarget() const {
    // Gives the speed asked of the motor, not a measured one, so a blocked wheel still shows its
    // full target on the panel. A missing hinge reads as 0.
    auto* j = hinge(lwheel);
    return j ? j->motor().targetVelocity : 0.0f;
}
float mbot::righttarget() const {
    auto* j = hinge(rwheel);
    return j ? j->motor().targetVelocity : 0.0f;
}

// fixedUpdate calls this over and over, so a motor is written when its target differs. It is
// copied, changed and put back, which keeps its other settings.
void mbot::settargets(float left, float right) {
    auto set = [](eng::HingeJoint* j, float v) {
        if (!j) return;
        eng::JointMotor m = j->motor();
        if (m.targetVelocity == v) return;
        m.targetVelocity = v;
        j->setMotor(m);
    };
    set(hinge(lwheel), left);
    set(hinge(rwheel), right);
}

void mbot::setledr(double r, double g, double b) {
    // Turns percentages into 0 to 1: 50 becomes 0.5. Alpha stays 1, so an LED that is off is
    // opaque black, not transparent.
    ledlook::show(ledr, vlr, {float(r / 100), float(g / 100), float(b / 100), 1});
}
void mbot::setledl(double r, double g, double b) {
    ledlook::show(ledl, vll, {float(r / 100), float(g / 100), float(b / 100), 1});
}

// Brings the robot to a known state before a run. run is set last, and from then on fixedUpdate
// drives the motors.
void mbot::is_externwarmup() {
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    glm = grm = 0;
    // Written directly, because clearing glm and grm alone would leave the old motor targets until
    // a later fixedUpdate.
    settargets(0, 0);
    if (auto* s = dynamic_cast<mbotussensor*>(us.get())) s->distance = 400;
    // The raw line readings start as false, so with the inversion set they read as true until the
    // first measurement.
    if (auto* s = dynamic_cast<mbotlinesensor*>(ls.get())) s->rstat = s->lstat = false;
    setledr(0, 0, 0);
    setledl(0, 0, 0);
    setauto();
    rl::show(whenrun, true);
    rl::show(anytime, !vantormain::playermode);
    run = true;
}

void mbot::is_externterminate() {
    // The LEDs are darkened here because fixedUpdate returns early once run is false and would not
    // do it.
    setledr(0, 0, 0);
    setledl(0, 0, 0);
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
}

void mbot::is_externreset() {
    // Takes away the motion but leaves the position alone. A robot without a rigid body is
    // skipped.
    if (auto* rb = object().get<eng::RigidBody>()) {
        rb->setVelocity(eng::vec3(0.0f));
        rb->setAngularVelocity(eng::vec3(0.0f));
    }
}

void mbot::fixedUpdate() {
    // A connected client gets pose and LEDs through receivenetworkpacket; driving the motors here
    // too would work against them.
    if (vantormain::multiuserclientconnected > 0) return;
    // Comes before the run test, so a new body colour reaches the panel while the robot is
    // stopped.
    if (uidirty) {
        if (auto* g = dynamic_cast<eng::ui::Graphic*>(bodycolor.get())) g->color = eng::toColor(getbodycolor());
        uidirty = false;
    }
    if (!run) return;
    auto* m = dynamic_cast<msystem*>(M.get());
    // Several robots may share the panel; one that is not monitored neither writes to it nor reads
    // its bars.
    const bool monitored = m && m->monitoredios;
    if (monitored) {
        if (auto* s = dynamic_cast<eng::ui::Slider*>(usdistance.get())) s->setValueWithoutNotify(float(distance()));
        rl::show(rlinesensor, rightreading());
        rl::show(llinesensor, leftreading());
        if (auto* g = dynamic_cast<eng::ui::Graphic*>(rled.get())) g->color = maincolor(ledr);
        if (auto* g = dynamic_cast<eng::ui::Graphic*>(lled.get())) g->color = maincolor(ledl);
        // Motor targets are twice the power, so a target of 200 shows as 100%.
        rl::settext(tlm, std::to_string(rl::truncsat(lefttarget() * 0.5)) + "%");
        rl::settext(trm, std::to_string(rl::truncsat(righttarget() * 0.5)) + "%");
        rl::settext(textdistance, std::to_string(distance()) + " cm");
    }
    if (!manual) {
        // With neither a program nor serial frames driving, the stored powers are dropped at each
        // step, so the wheels get a target of 0 once the program ends.
        if (!progrunning && !externaldriving) {
            setledr(0, 0, 0);
            setledl(0, 0, 0);
            glm = grm = 0;
        }
        settargets(float(glm) * 2, float(grm) * 2);
        if (monitored) {
            rl::writebar(sclm, lefttarget() / 200 + 0.5f);
            rl::writebar(scrm, righttarget() / 200 + 0.5f);
        }
    } else if (monitored) {
        // The middle of a bar is rest: 0.5 gives 0, 0 gives -200 and 1 gives 200, the same span as
        // powers of -100 to 100. In manual mode a robot that is not monitored keeps its last
        // targets.
        settargets((rl::barvalue(sclm) - 0.5f) * 400, (rl::barvalue(scrm) - 0.5f) * 400);
    }
}

// --- Body colour and payload -----------------------------------------------------------------------------

eng::Color32 mbot::getbodycolor() { return rl::getbodycolor(object()); }

void mbot::dosetbodycolor(eng::Color32 c) {
    rl::dosetbodycolor(object(), c);
    // The panel's swatch is recoloured at the next fixedUpdate, which reads the colour back.
    uidirty = true;
}

void mbot::setbodycolor() {
    eng::Ref<mbot> self(this);
    rl::setbodycolor(object(), saveColor, [self](eng::Color32) {
        if (self) self->uidirty = true;
    });
}

void mbot::linesensorinvertedtoggleevent() {
    if (auto* t = dynamic_cast<eng::ui::Toggle*>(linesensorinvertedtoggle.get())) linesensorinverted = t->isOn() ? 1 : 0;
}

bool mbot::save(eng::Bytes& buff) {
    // The 8 counts the bytes that follow, four for the colour and four for the inversion. A new
    // field has to raise it, and load has to read in the same order.
    vantormain::push(buff, std::int32_t(8));
    vantormain::push(buff, getbodycolor());
    vantormain::push(buff, linesensorinverted);
    return true;
}

bool mbot::load(eng::Bytes& payload, std::int32_t& pos) {
    eng::Color32 c;
    if (!vantormain::pop(payload, pos, c)) return false;
    dosetbodycolor(c);
    // Colour and inversion take 8 bytes together. A shorter payload that holds just the colour is
    // accepted and keeps the present inversion.
    if (payload.size() > 7) {
        std::int32_t inv = 0;
        if (vantormain::pop(payload, pos, inv)) {
            linesensorinverted = inv != 0 ? 1 : 0;
            // Set without notifying, since the value has already been stored and the listener
            // would read it back again.
            if (auto* t = dynamic_cast<eng::ui::Toggle*>(linesensorinvertedtoggle.get()))
                t->setIsOnWithoutNotify(linesensorinverted != 0);
        }
    }
    return true;
}

void mbot::clone(msystem& source) {
    if (auto* s = source.object().get<mbot>()) dosetbodycolor(s->getbodycolor());
    uidirty = true;
}

// --- Network packet --------------------------------------------------------------------------------------

std::int32_t mbot::getnetworkpacketlen(bool forsending) {
    // A receiver needs the full size. A sender gets 0 while nothing differs from the last packet
    // and the key frame delay has not run out.
    if (!forsending) return packetsize;
    // Even a robot at rest is sent again after the delay, so a peer that missed a packet catches
    // up.
    if (eng::Clock::tickDiff(world().clock().tickMs(), lastsendtick) > vantormain::networkkeyframedelay) return packetsize;
    if (colordiff(beamcolor(vlr), lastcol1) || colordiff(beamcolor(vll), lastcol2)) return packetsize;
    auto& root = object().transform();
    if (vantormain::isdiff(root.position(), lastv1) || vantormain::isdiff(root.rotation(), lastq1)) return packetsize;
    // Wheels are compared in local space: driving along shows in the root's pose, while a wheel
    // counts when it turns on the robot.
    auto* rw = rwheel ? &rwheel->object().transform() : nullptr;
    auto* lw = lwheel ? &lwheel->object().transform() : nullptr;
    if (rw && (vantormain::isdiff(rw->localPosition(), lastv2) || vantormain::isdiff(rw->localRotation(), lastq2)))
        return packetsize;
    if (lw && (vantormain::isdiff(lw->localPosition(), lastv3) || vantormain::isdiff(lw->localRotation(), lastq3)))
        return packetsize;
    return 0;
}

eng::Bytes mbot::getnetworkpacket() {
    eng::Bytes b;
    // Asked for before the last values are overwritten, since the comparison needs the old ones.
    // An empty result means there is nothing to send.
    const std::int32_t len = getnetworkpacketlen(true);
    if (len == 0) return b;
    vantormain::push(b, len);
    auto& root = object().transform();
    // Recorded when sent, not at each step, so moves too small to count add up against the last
    // packet until they are sent.
    lastv1 = root.position();
    lastq1 = root.rotation();
    vantormain::push(b, lastv1);
    vantormain::push(b, lastq1);
    // A wheel goes rotation first, the root position first, and receivenetworkpacket pops in this
    // very order. A missing wheel repeats its last values, which keeps the packet's size the same.
    auto pose = [&](const eng::Ref<eng::Component>& w, eng::vec3& v, eng::quat& q) {
        if (w) {
            v = w->object().transform().localPosition();
            q = w->object().transform().localRotation();
        }
        vantormain::push(b, q);
        vantormain::push(b, v);
    };
    pose(rwheel, lastv2, lastq2);
    pose(lwheel, lastv3, lastq3);
    lastcol1 = beamcolor(vlr);
    lastcol2 = beamcolor(vll);
    vantormain::push(b, rl::tobytes(lastcol1));
    vantormain::push(b, rl::tobytes(lastcol2));
    lastsendtick = world().clock().tickMs();
    rl::packetcheck(b, len);
    return b;
}

void mbot::receivenetworkpacket(const eng::Bytes& b) {
    if (!rl::packetok(b, packetsize)) return;
    // Skips the length, which fills the first four bytes.
    std::int32_t pos = 4;
    eng::vec3 p, rp, lp;
    eng::quat q, rq, lq;
    eng::Color32 rc, lc;
    // The whole packet is read into locals before anything is applied, so one that ends early
    // changes nothing.
    if (!vantormain::pop(b, pos, p) || !vantormain::pop(b, pos, q) || !vantormain::pop(b, pos, rq) ||
        !vantormain::pop(b, pos, rp) || !vantormain::pop(b, pos, lq) || !vantormain::pop(b, pos, lp) ||
        !vantormain::pop(b, pos, rc) || !vantormain::pop(b, pos, lc))
        return;
    // A peer's pose is applied only when it is one.
    if (rl::goodpose(p) && rl::goodrotation(q)) {
        object().transform().setPosition(p);
        object().transform().setRotation(q);
    }
    auto part = [](const eng::Ref<eng::Component>& w, const eng::vec3& v, eng::quat r) {
        // A bad position or rotation rejects both, so a wheel does not end up with half of a new
        // pose.
        if (!w || !rl::goodpose(v) || !rl::goodrotation(r)) return;
        w->object().transform().setLocalRotation(r);
        w->object().transform().setLocalPosition(v);
    };
    part(rwheel, rp, rq);
    part(lwheel, lp, lq);
    // Colours travel as bytes while setledr and setledl take percentages: 255 gives 100 and 51
    // gives 20.
    auto pc = [](std::uint8_t v) { return double(v) * 100.0 / 255.0; };
    setledr(pc(rc.r), pc(rc.g), pc(rc.b));
    setledl(pc(lc.r), pc(lc.g), pc(lc.b));
}

// --- Serial protocol -------------------------------------------------------------------------------------

std::optional<eng::Bytes> mbot::externalexchange(const eng::Bytes& r) {
    // Makes fixedUpdate keep powers and LEDs although no program runs. It is set before the frame
    // is checked, so a rejected frame counts too.
    externaldriving = true;
    if (r.size() < 7 || r[0] != 0xFF || r[1] != 0x55) return std::nullopt;
    const int action = r[4], dev = r[5];
    if (action == 2) {
        if (dev == 5) {
            // Two int16 values at 6 and 8 reach up to byte 9, hence ten bytes.
            if (r.size() < 10) return std::nullopt;
            // Held to the protocol's range where the frame is read: a tool's int16 never becomes a power
            // beyond 100.
            const std::int32_t left = speed(r, 6), right = speed(r, 8);
            // The left value arrives with the opposite sign: -255 on the left and 255 on the right
            // give equal powers of 100. The division drops the fraction, so 128 on the right gives
            // 50.
            glm = -(left * 100) / 255;
            grm = (right * 100) / 255;
            return ack();
        }
        if (dev == 8) {
            if (r.size() == 12) {
                // Byte 8 picks the lamp: 0 both, 1 right, 2 left, another value none. A frame of
                // another length changes nothing but is still acknowledged.
                const int which = r[8];
                if (which == 0 || which == 2) setledl(r[9], r[10], r[11]);
                if (which == 0 || which == 1) setledr(r[9], r[10], r[11]);
            }
            return ack();
        }
        return std::nullopt;
    }
    if (action == 1) {
        auto* s = dynamic_cast<mbotlinesensor*>(ls.get());
        // Both sensors fit in one number, right as 1 and left as 2, so both true give 3 and a
        // missing component gives 0. The raw readings are sent, without the inversion.
        if (dev == 17) return readanswer(float((s && s->rstat ? 1 : 0) + (s && s->lstat ? 2 : 0)));
        if (dev == 1) return readanswer(float(distance()));
    }
    return std::nullopt;
}

// --- Reflection ------------------------------------------------------------------------------------------

const eng::reflect::Type* mbot::reflectType() const { return eng::reflect::Registry::global().of<mbot>(); }

void mbot::registertypes() {
    namespace r = eng::reflect;
    // A second call finds mbot registered and returns, so the three types are not defined twice.
    if (r::Registry::global().of<mbot>()) return;
    r::define<mbotussensor>("mbotussensor", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("distance", &mbotussensor::distance)
        .field("gref1", &mbotussensor::gref1)
        .field("gref2", &mbotussensor::gref2);
    r::define<mbotlinesensor>("mbotlinesensor", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("rstat", &mbotlinesensor::rstat)
        .field("lstat", &mbotlinesensor::lstat)
        .field("grref1", &mbotlinesensor::grref1)
        .field("grref2", &mbotlinesensor::grref2)
        .field("glref1", &mbotlinesensor::glref1)
        .field("glref2", &mbotlinesensor::glref2)
        .field("distance", &mbotlinesensor::distance);
    // The registry knows a field by its string, so a new member needs its own line here, and
    // renaming a member does not by itself change the registered name.
    r::define<mbot>("mbot", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &mbot::M)
        .field("INTER", &mbot::INTER)
        .field("IPY", &mbot::IPY)
        .field("frcatdef", &mbot::frcatdef)
        .field("frblockdef", &mbot::frblockdef)
        .field("pwordsfr", &mbot::pwordsfr)
        .field("pwordsen", &mbot::pwordsen)
        .field("startpythonfr", &mbot::startpythonfr)
        .field("startpythonen", &mbot::startpythonen)
        .field("_imports", &mbot::_imports)
        .field("_importloaded", &mbot::_importloaded)
        .field("_True", &mbot::_True)
        .field("_False", &mbot::_False)
        .field("run", &mbot::run)
        .field("manual", &mbot::manual)
        .field("progrunning", &mbot::progrunning)
        .field("externaldriving", &mbot::externaldriving)
        .field("uidirty", &mbot::uidirty)
        .field("glm", &mbot::glm)
        .field("grm", &mbot::grm)
        .field("saveColor", &mbot::saveColor)
        .field("whenrun", &mbot::whenrun)
        .field("anytime", &mbot::anytime)
        .field("manualimage", &mbot::manualimage)
        .field("autoimage", &mbot::autoimage)
        .field("sclm", &mbot::sclm)
        .field("scrm", &mbot::scrm)
        .field("tlm", &mbot::tlm)
        .field("trm", &mbot::trm)
        .field("link", &mbot::link)
        .field("unlink", &mbot::unlink)
        .field("bodycolor", &mbot::bodycolor)
        .field("lwheel", &mbot::lwheel)
        .field("rwheel", &mbot::rwheel)
        .field("us", &mbot::us)
        .field("ls", &mbot::ls)
        .field("ledr", &mbot::ledr)
        .field("ledl", &mbot::ledl)
        .field("vlr", &mbot::vlr)
        .field("vll", &mbot::vll)
        .field("lled", &mbot::lled)
        .field("rled", &mbot::rled)
        .field("usdistance", &mbot::usdistance)
        .field("textdistance", &mbot::textdistance)
        .field("rlinesensor", &mbot::rlinesensor)
        .field("llinesensor", &mbot::llinesensor)
        .field("linesensorinverted", &mbot::linesensorinverted)
        .field("linesensorinvertedtoggle", &mbot::linesensorinvertedtoggle)
        .field("lastsendtick", &mbot::lastsendtick)
        .field("lastv1", &mbot::lastv1)
        .field("lastq1", &mbot::lastq1)
        .field("lastv2", &mbot::lastv2)
        .field("lastq2", &mbot::lastq2)
        .field("lastv3", &mbot::lastv3)
        .field("lastq3", &mbot::lastq3)
        .field("lastcol1", &mbot::lastcol1)
        .field("lastcol2", &mbot::lastcol2);
}
