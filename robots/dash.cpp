/*
 * Drives a two-wheeled robot with a turning head, a segmented eye and a distance sensor from
 * blocks, Python calls or on-screen bars. The block and Python handlers store what they are told
 * in grm, glm, gah and ge, and move nothing themselves. While run is true, fixedUpdate passes
 * these values to the wheels, head and eye, or reads the bars instead when manual is set. The head
 * and eye components then approach their targets gradually in their own fixedUpdate. Measurements
 * flow the other way: the sensor component refreshes its distance, and programs, debug text and
 * panel read it through distance().
 */
#include "robots/dash.h"

#include <algorithm>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/selectable.h"

namespace rl = robotlink;

// --- Head, eye and sensor --------------------------------------------------------------------------------

void dashanddothead::fixedUpdate() {
    // Angles above 180 are folded to negative so that they compare with hangle: 350 becomes -10.
    // The step itself is applied to the unfolded e.y, which describes the same rotation.
    auto& t = object().transform();
    const eng::vec3 e = eng::quatToEuler(t.localRotation());
    const float a = e.y > 180 ? e.y - 360 : e.y;
    // If rounding in the quaternion keeps this from matching exactly, the branches below merely
    // write hangle again.
    if (a == hangle) return;
    float y;
    // The last step is shortened to land on the target instead of swinging around it. With hspeed
    // 5, going from 0 to 12 passes 5 and 10 and then ends at 12.
    if (hangle > a) y = hangle > a + hspeed ? e.y + hspeed : hangle;
    else y = hangle < a - hspeed ? e.y - hspeed : hangle;
    t.setLocalRotation(eng::eulerToQuat({e.x, y, e.z}));
}

// Both levels begin at 0 to agree with the hidden segments, so the eye stays dark until a level is
// asked for.
void dashdoteyes::start() {
    for (auto& s : eyes) rl::show(s, false);
    activeeyese = lastactiveeyese = 0;
}

// Only lastactiveeyese decides what is lit. Level 1 lights segment 0, level 2 lights segments 0 to
// 2, and level 7 is needed for segment 11.
void dashdoteyes::fixedUpdate() {
    const std::int32_t now = world().clock().tickMs();
    // lasteyestime holds the earliest time of the next step, not the time of the last one. It is
    // set from now, so steps missed during a delay are not caught up.
    if (eng::Clock::tickDiff(now, lasteyestime) >= 0) {
        lasteyestime = now + 20;
        if (lastactiveeyese < activeeyese) ++lastactiveeyese;
        else if (lastactiveeyese > activeeyese) --lastactiveeyese;
    }
    // Segment k shows above level (k + 1) / 2: 0 above 0, 1-2 above 1, ..., 11 above 6.
    for (std::size_t k = 0; k < eyes.size(); ++k) rl::show(eyes[k], lastactiveeyese > std::int32_t((k + 1) / 2));
}

// Overwrites distance on each update, so the 400 written by warm-up and reset lasts only until the
// next measurement.
void dashdotsensor::update() { distance = rl::beamdistance(object(), gref1, gref2); }

const eng::reflect::Type* dashanddothead::reflectType() const { return eng::reflect::Registry::global().of<dashanddothead>(); }
const eng::reflect::Type* dashdoteyes::reflectType() const { return eng::reflect::Registry::global().of<dashdoteyes>(); }
const eng::reflect::Type* dashdotsensor::reflectType() const { return eng::reflect::Registry::global().of<dashdotsensor>(); }

// --- Robot -----------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& dashanddot::functions() {
    // A row's position is the number Apply switches on, so rows and cases must be reordered
    // together. The first number in a row matches the count of positional arguments that Apply
    // reads.
    static const std::vector<robotlink::function> f{
        {"dash_mot", "dash.mot", 2, 0, ""},
        {"dash_dist", "dash.dist", 0, 0, ""},
        {"dash_headangle", "dash.headangle", 1, 0, ""},
        {"dash_showeye", "dash.showeye", 1, 0, ""},
    };
    return f;
}

// Holds one entry, in step with the single entries of _imports and _importloaded in the header.
const std::vector<robotlink::module>& dashanddot::modules() {
    static const std::vector<robotlink::module> m{{"dash", "no dash module imported"}};
    return m;
}

void dashanddot::start() {
    uidirty = true;
    // The hexadecimal ids in these lines are the ones tested in is_externcycle, is_externvalue and
    // is_debuginfos; a changed id must be changed there too.
    frblockdef =
        "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
        "regular#2#e000007#Tourner la tête à {V:0} degrés#f06080#f0bfff\r\n"
        "regular#2#e000006#Afficher oeil {V:7}#f06080#f0bfff\r\n"
        "value#2#e000000#Distance capteur en cm#706025#e6bf4c";
    // Strings come in pairs, a word or sample call followed by its help text. The French and
    // English lists keep the same order.
    pwordsfr = {"dash", "Bibilothèque pour Dash",
                "dash.mot(50,50)",
                "dash.mot(<droite>,<gauche>)\nParamètres: défini la puissance des moteurs droit et gauche entre -100 et 100",
                "dash.dist()", "Retourne la distance mesurée par le capteur en cm",
                "dash.headangle(90)", "dash.headangle(<angle>)\nParamètre: défini l'angle de la tête en degrés entre -90 et 90",
                "dash.showeye(7)",
                "dash.showeye(<v>)\nParamètre: défini la hauteur d'affichage des segments de l'oeil entre 0 et 7"};
    pwordsen = {"dash", "Dash library",
                "dash.mot(50,50)", "dash.mot(<right>,<left>)\nArguments: set the right and left motors power between -100 and 100",
                "dash.dist()", "Return sensor distance in cm",
                "dash.headangle(90)", "dash.headangle(<angle>)\nArgument: set the head angle in degrees between -90 and 90",
                "dash.showeye(7)", "dash.showeye(<v>)\nArgument: set the eye segments display between 0 and 7"};
    startpythonfr =
        "#Script Python associé au robot Dash\n\n# dash.mot(<droite>,<gauche>)\n# dash.headangle(<angle>)\n# "
        "dash.showeye(<v>)\n# dash.dist()\n\n\nimport dash\n\n";
    startpythonen =
        "#Python script for the Dash robot\n\n# dash.mot(<right>,<left>)\n# dash.headangle(<angle>)\n# "
        "dash.showeye(<v>)\n# dash.dist()\n\n\nimport dash\n\n";
    // The table is filled completely before rl::link receives it.
    rl::hooks<dashanddot> h;
    h.standard = true;
    h.warmup = &dashanddot::is_externwarmup;
    h.terminate = &dashanddot::is_externterminate;
    h.reset = &dashanddot::is_externreset;
    h.cycle = &dashanddot::is_externcycle;
    h.value = &dashanddot::is_externvalue;
    h.bvalue = &dashanddot::is_externbvalue;
    h.debuginfos = &dashanddot::is_debuginfos;
    h.addpfunctions = &dashanddot::ip_addpfunctions;
    // The end of a run goes through the same handler as terminate, so both leave the panel in the
    // same state.
    h.runend = &dashanddot::is_externterminate;
    rl::link(*this, h);
    rl::wirepanel(*this);
}

// Binds the names in functions() to this object, whose Apply carries out the calls.
void dashanddot::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}

// The prologue turns the name into a row number of functions(), using the import flags as well.
// Only dash.dist returns a value; the other calls store a setting that takes effect at the next
// fixedUpdate in automatic mode.
std::optional<Quenlet::Value> dashanddot::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                Quenlet::Args* positional, Quenlet::Kwargs* named) {
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    switch (f) {
    case 0:
        // The right motor is the first argument. dash.mot(150,-30) stores 100 in grm and -30 in
        // glm.
        grm = rl::truncclamp(rl::number(positional, 0), -100, 100);
        glm = rl::truncclamp(rl::number(positional, 1), -100, 100);
        return std::nullopt;
    case 1: return Quenlet::Value::int32(distance());
    case 2: gah = float(rl::clamp(rl::number(positional, 0), -90, 90)); return std::nullopt;
    case 3: ge = std::clamp(rl::whole(positional, 0), 0, 7); return std::nullopt;
    default: return std::nullopt;
    }
}

void dashanddot::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    // Unknown ids leave before endblock, so tobe stays untouched for blocks that are not handled
    // here.
    if (id != 0xe000008 && id != 0xe000007 && id != 0xe000006) return;
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    // Without an interpreter each slot reads as 0, so the block still ends but sets its motors,
    // angle or eye level to 0.
    auto slot = [&](std::uint32_t k) { return in ? rl::slot(*in, piS, index, k) : 0.0; };
    if (id == 0xe000008) {
        // Slot numbers fit a count of the text pieces as well as the values in the block
        // definition: 1 is the right power, 2 the text between, 3 the left power.
        grm = rl::truncclamp(slot(1), -100, 100);
        glm = rl::truncclamp(slot(3), -100, 100);
    } else if (id == 0xe000007) {
        gah = float(rl::clamp(slot(1), -90, 90));
    } else {
        ge = rl::truncclamp(slot(1), 0, 7);
    }
    // Runs as soon as the value is stored, without waiting for the head or eye to reach its
    // target.
    rl::endblock(piS, tobe, next, index);
}

// For any other id v keeps the value the caller gave it; is_debuginfos treats its result string
// the same way.
void dashanddot::is_externvalue(std::uint32_t id, _iS&, double& v, std::uint32_t, std::uint32_t) {
    if (id == 0xe000000) v = distance();
}

void dashanddot::is_debuginfos(std::uint32_t id, std::vector<_iSi>&, std::uint32_t, std::string& result) {
    if (id == 0xe000000) result = std::to_string(distance()) + " cm";
}

// A sensor reference that is empty or of another type reads as 400, the same as nothing in range,
// so callers need no check of their own.
std::int32_t dashanddot::distance() const {
    auto* s = dynamic_cast<dashdotsensor*>(sensor.get());
    return s ? s->distance : 400;
}

// Takes the left wheel first, whereas the block and the Python call give the right one first. The
// unit is degrees per second, ten times the power.
void dashanddot::settargets(float left, float right) {
    rl::settarget(lwheel, left);
    rl::settarget(rwheel, right);
}

// Besides the shared switch, the eye and head bars are unlocked here. A bar that is not found is
// skipped.
void dashanddot::setmanual() {
    rl::setmanual(*this);
    for (auto* b : {rl::scrollbar(sce), rl::scrollbar(sch)})
        if (b) b->setInteractable(true);
}

// Locks the eye and head bars, since fixedUpdate writes them itself in automatic mode while the
// robot is monitored.
void dashanddot::setauto() {
    rl::setauto(*this);
    for (auto* b : {rl::scrollbar(sce), rl::scrollbar(sch)})
        if (b) b->setInteractable(false);
}

void dashanddot::is_externwarmup() {
    // Import flags are cleared so that an import made by an earlier program does not count for the
    // new run.
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    // Without this, values stored by the previous program would reach the wheels, eye and head at
    // the first fixedUpdate of a new one.
    glm = grm = ge = 0;
    gah = 0;
    settargets(0, 0);
    if (auto* s = dynamic_cast<dashdotsensor*>(sensor.get())) s->distance = 400;
    run = true;
    setauto();
    rl::show(whenrun, true);
    rl::show(anytime, !vantormain::playermode);
}

// Clearing run stops fixedUpdate from sending anything more. Wheel targets are not touched here;
// is_externreset and is_externwarmup set them to 0.
void dashanddot::is_externterminate() {
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
}

void dashanddot::is_externreset() {
    // The components are written directly, because fixedUpdate passes nothing on once run is
    // false. The head and eye return to 0 at their usual pace rather than jumping.
    if (auto* e = dynamic_cast<dashdoteyes*>(eyes.get())) e->activeeyese = 0;
    if (auto* hd = dynamic_cast<dashanddothead*>(head.get())) hd->hangle = 0;
    settargets(0, 0);
    if (auto* s = dynamic_cast<dashdotsensor*>(sensor.get())) s->distance = 400;
    // Zeroing the targets alone would leave the bodies with the speed they already had. Entries
    // that are not rigid bodies are passed over.
    for (auto& r : rbs)
        if (auto* b = dynamic_cast<eng::RigidBody*>(r.get())) {
            b->setVelocity(eng::vec3(0.0f));
            b->setAngularVelocity(eng::vec3(0.0f));
        }
}

void dashanddot::fixedUpdate() {
    uidirty = false;
    if (!run) return;
    auto* m = dynamic_cast<msystem*>(M.get());
    // Panel texts and bars are handled only for a monitored robot; automatic driving goes on
    // without it.
    const bool monitored = m && m->monitoredios;
    auto* hd = dynamic_cast<dashanddothead*>(head.get());
    auto* ey = dynamic_cast<dashdoteyes*>(eyes.get());
    if (monitored) {
        if (auto* s = dynamic_cast<eng::ui::Slider*>(usdistance.get())) s->setValueWithoutNotify(float(distance()));
        // A wheel target is ten times the power, so 500 is shown as 50%.
        rl::settext(tlm, std::to_string(rl::truncsat(lefttarget() / 10)) + "%");
        rl::settext(trm, std::to_string(rl::truncsat(righttarget() / 10)) + "%");
        if (hd) rl::settext(th, std::to_string(rl::truncsat(hd->hangle)) + "°");
        if (ey) rl::settext(te, std::to_string(ey->activeeyese));
        rl::settext(textdistance, std::to_string(distance()) + " cm");
        // A negative bar would otherwise give a negative eye level in manual mode: -0.2 times 7
        // truncates to -1.
        if (rl::barvalue(sce) < 0) rl::writebar(sce, 0);
    }
    if (!manual) {
        // With no program running the stored values are zeroed at every step, so the robot stops
        // when its program ends even though run is still true.
        if (!progrunning) {
            glm = grm = ge = 0;
            gah = 0;
        }
        settargets(float(glm) * 10, float(grm) * 10);
        if (ey) ey->activeeyese = ge;
        if (hd) hd->hangle = gah;
        if (monitored) {
            // The bars run from 0 to 1 with the middle meaning stop or straight ahead: power -100
            // gives 0, 0 gives 0.5 and 50 gives 0.75. A head angle of 45 gives 0.75 as well.
            rl::writebar(sclm, float(glm) / 200 + 0.5f);
            rl::writebar(scrm, float(grm) / 200 + 0.5f);
            rl::writebar(sce, float(ge) / 7);
            rl::writebar(sch, gah / 180 + 0.5f);
        }
    } else if (monitored) {
        // The inverse of the writes above: a bar at 0.75 gives a target of 500, which is power 50.
        // When the robot is not monitored the bars are not read and the last targets stay.
        settargets((rl::barvalue(sclm) - 0.5f) * 2000, (rl::barvalue(scrm) - 0.5f) * 2000);
        // The product is truncated, so a bar at 0.5 gives 3.5 and thus level 3; level 7 needs the
        // bar at its end.
        if (ey) ey->activeeyese = rl::truncsat(rl::barvalue(sce) * 7);
        if (hd) hd->hangle = (rl::barvalue(sch) - 0.5f) * 180;
    }
}

const eng::reflect::Type* dashanddot::reflectType() const { return eng::reflect::Registry::global().of<dashanddot>(); }

void dashanddot::registertypes() {
    namespace r = eng::reflect;
    // dashanddot is defined last, so finding it means the three component types are registered
    // too, and a repeated call does nothing.
    if (r::Registry::global().of<dashanddot>()) return;
    r::define<dashanddothead>("dashanddothead", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("hangle", &dashanddothead::hangle)
        .field("hspeed", &dashanddothead::hspeed);
    r::define<dashdoteyes>("dashdoteyes", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("eyes", &dashdoteyes::eyes)
        .field("activeeyese", &dashdoteyes::activeeyese)
        .field("lastactiveeyese", &dashdoteyes::lastactiveeyese)
        .field("lasteyestime", &dashdoteyes::lasteyestime);
    r::define<dashdotsensor>("dashdotsensor", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("distance", &dashdotsensor::distance)
        .field("gref1", &dashdotsensor::gref1)
        .field("gref2", &dashdotsensor::gref2);
    r::define<dashanddot>("dashanddot", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &dashanddot::M)
        .field("INTER", &dashanddot::INTER)
        .field("IPY", &dashanddot::IPY)
        .field("frcatdef", &dashanddot::frcatdef)
        .field("frblockdef", &dashanddot::frblockdef)
        .field("pwordsfr", &dashanddot::pwordsfr)
        .field("pwordsen", &dashanddot::pwordsen)
        .field("startpythonfr", &dashanddot::startpythonfr)
        .field("startpythonen", &dashanddot::startpythonen)
        .field("_imports", &dashanddot::_imports)
        .field("_importloaded", &dashanddot::_importloaded)
        .field("run", &dashanddot::run)
        .field("manual", &dashanddot::manual)
        .field("progrunning", &dashanddot::progrunning)
        .field("uidirty", &dashanddot::uidirty)
        .field("glm", &dashanddot::glm)
        .field("grm", &dashanddot::grm)
        .field("manualimage", &dashanddot::manualimage)
        .field("autoimage", &dashanddot::autoimage)
        .field("whenrun", &dashanddot::whenrun)
        .field("anytime", &dashanddot::anytime)
        .field("sclm", &dashanddot::sclm)
        .field("scrm", &dashanddot::scrm)
        .field("tlm", &dashanddot::tlm)
        .field("trm", &dashanddot::trm)
        .field("link", &dashanddot::link)
        .field("unlink", &dashanddot::unlink)
        .field("usdistance", &dashanddot::usdistance)
        .field("textdistance", &dashanddot::textdistance)
        .field("lwheel", &dashanddot::lwheel)
        .field("rwheel", &dashanddot::rwheel)
        .field("sensor", &dashanddot::sensor)
        .field("head", &dashanddot::head)
        .field("eyes", &dashanddot::eyes)
        .field("ge", &dashanddot::ge)
        .field("gah", &dashanddot::gah)
        .field("sch", &dashanddot::sch)
        .field("sce", &dashanddot::sce)
        .field("th", &dashanddot::th)
        .field("te", &dashanddot::te)
        .field("rbs", &dashanddot::rbs);
}
