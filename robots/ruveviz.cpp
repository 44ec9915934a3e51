/*
 * Runs a two-wheeled robot from block programs, from Python calls and from hand-moved bars. Blocks
 * and Python calls do not touch the wheels: they store motor powers in glm and grm, and change the
 * light through setbodycolor. While run is set, fixedUpdate turns the powers into wheel target
 * velocities and, when the device is monitored, refreshes the displays. A separate trigger
 * component lists the devices inside it and keeps the flag stat, which both program languages read
 * through detected(). The start method links the hooks; after that, warmup opens a run and
 * terminate closes it.
 */
#include "robots/ruveviz.h"

#include <algorithm>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace rl = robotlink;

// --- Detector --------------------------------------------------------------------------------------------

namespace {

// Goes up to the root object, because the msystem is looked up there and not on the component's
// own object. Gives null when there is no root or the root has no msystem.
msystem* own(const eng::Component& c) {
    eng::Object* r = const_cast<eng::Object&>(c.object()).root();
    return r ? r->get<msystem>() : nullptr;
}

}  // namespace

// Accepts only a parentless object on layer 0 that has an msystem and is not this robot. There is
// no duplicate check: an object entering with two colliders is listed twice, and each exit takes
// one entry away, so stat holds until the last has left.
void minibotcollider::onTriggerEnter(eng::Collider& c) {
    eng::Object& o = c.object();
    auto* m = o.get<msystem>();
    if (o.parent() || !m || m == own(*this) || o.layer() != 0) return;
    objtlist.push_back(o.ref());
    stat = true;
}

// There is no layer test here, unlike on entry: an object that was not listed finds no entry to
// erase, and one whose layer changed while inside is still removed.
void minibotcollider::onTriggerExit(eng::Collider& c) {
    eng::Object& o = c.object();
    auto* m = o.get<msystem>();
    if (o.parent() || !m || m == own(*this)) return;
    for (auto it = objtlist.begin(); it != objtlist.end(); ++it)
        if (it->get() == &o) {
            objtlist.erase(it);
            break;
        }
    if (objtlist.empty()) stat = false;
}

void minibotcollider::dropstale() {
    // A device destroyed or switched off inside the volume sends no exit.
    const auto before = objtlist.size();
    // The empty-handle test has to come first, since the other two go through the handle.
    std::erase_if(objtlist, [](const eng::Ref<eng::Object>& r) {
        return !r || r->destroying() || !r->activeInHierarchy();
    });
    if (objtlist.size() != before && objtlist.empty()) stat = false;
}

const eng::reflect::Type* minibotcollider::reflectType() const {
    return eng::reflect::Registry::global().of<minibotcollider>();
}

// --- Robot -----------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& ruveviz::functions() {
    // The case numbers in Apply follow this order (0 mot, 1 color, 2 sensor), so moving an entry
    // means renumbering the cases.
    static const std::vector<robotlink::function> f{
        {"ruveviz_mot", "ruveviz.mot", 2, 0, ""},
        {"ruveviz_color", "ruveviz.color", 3, 0, ""},
        {"ruveviz_sensor", "ruveviz.sensor", 0, 0, ""},
    };
    return f;
}

const std::vector<robotlink::module>& ruveviz::modules() {
    static const std::vector<robotlink::module> m{{"ruveviz", "no minibot module imported"}};
    return m;
}

void ruveviz::start() {
    _True = language::gettranslation("Vrai");
    _False = language::gettranslation("Faux");
    // The ids in these definitions are the ones the handlers compare with: e000008 for the motors,
    // e000009 for the colour, e000000 for the detector. Change both sides together.
    frblockdef =
        "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
        "regular#2#e000009#Couleur R{V:100}% V{V:0}% B{V:0}%#f06080#f0bfff\r\n"
        "bvalue#2#e000000#Détecteur proximité#706025#e6bf4c";
    pwordsfr = {"ruveviz", "Bibilothèque pour minibot",
                "ruveviz.mot(50,50)",
                "ruveviz.mot(<droite>,<gauche>)\nParamètres: défini la puissance des moteurs droit et gauche entre -100 et 100",
                "ruveviz.color(100,0,0)",
                "ruveviz.color(<rouge>,<vert>,<bleu>)\nParamètres: défini la couleur du corps du robot par les trois "
                "comosantes rouge, vert et bleu entre 0 et 100",
                "ruveviz.sensor()", "Retourne l'état vrai ou faux du détecteur de proximité"};
    pwordsen = {"ruveviz", "ruveviz library",
                "ruveviz.mot(50,50)",
                "ruveviz.mot(<right>,<left>)\nArguments: set the right and left motors power between -100 and 100",
                "ruveviz.color(100,0,0)",
                "ruveviz.color(<red>,<green>,<blue>)\nArguments: set the robot body color by defining the 3 basic "
                "colors red, green and blue between 0 and 100",
                "ruveviz.sensor()", "Return the proximity sensor stat: true or false"};
    startpythonfr =
        "#Script Python associé au robot ruveviz\n\n# ruveviz.mot(<droite>,<gauche>)\n# "
        "ruveviz.color(<rouge>,<vert>,<bleu>)\n# ruveviz.sensor()\n\n\nimport ruveviz\n\n";
    startpythonen =
        "#Python script for the minibot robot\n\n# ruveviz.mot(<right>,<left>)\n# ruveviz.color(<red>,<green>,<blue>)\n# "
        "ruveviz.sensor()\n\n\nimport ruveviz\n\n";
    // A terminate and the normal end of a run share one handler. Calling it twice does no harm, as
    // it only darkens the light, clears run and hides images.
    rl::hooks<ruveviz> h;
    h.standard = true;
    h.warmup = &ruveviz::is_externwarmup;
    h.terminate = &ruveviz::is_externterminate;
    h.cycle = &ruveviz::is_externcycle;
    h.bvalue = &ruveviz::is_externbvalue;
    h.debuginfos = &ruveviz::is_debuginfos;
    h.addpfunctions = &ruveviz::ip_addpfunctions;
    h.runend = &ruveviz::is_externterminate;
    rl::link(*this, h);
    rl::wirepanel(*this);
}

void ruveviz::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}

// Serves the Python calls. The right motor comes first: mot(150, -30) stores 100 in grm and -30 in
// glm, and the wheels follow at a later fixedUpdate. Only sensor gives a value back.
std::optional<Quenlet::Value> ruveviz::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                             Quenlet::Args* positional, Quenlet::Kwargs* named) {
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    auto arg = [&](std::size_t i) { return rl::number(positional, i); };
    switch (f) {
    case 0:
        grm = rl::truncclamp(arg(0), -100, 100);
        glm = rl::truncclamp(arg(1), -100, 100);
        return std::nullopt;
    case 1: setbodycolor(rl::clamp(arg(0), 0, 100), rl::clamp(arg(1), 0, 100), rl::clamp(arg(2), 0, 100)); return std::nullopt;
    case 2: return Quenlet::Value::boolean(detected());
    default: return std::nullopt;
    }
}

// Executes the two action blocks; other ids return before endblock, so their state is left alone.
// Values sit in the odd slots: 1 and 3 for right and left power, 1, 3 and 5 for red, green and
// blue. If INTER is not an interpretor, each value reads as 0 and the block still ends.
void ruveviz::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    if (id != 0xe000008 && id != 0xe000009) return;
    auto* in = dynamic_cast<interpretor*>(INTER.get());
    auto slot = [&](std::uint32_t k) { return in ? rl::slot(*in, piS, index, k) : 0.0; };
    if (id == 0xe000008) {
        grm = rl::truncclamp(slot(1), -100, 100);
        glm = rl::truncclamp(slot(3), -100, 100);
    } else {
        setbodycolor(rl::clamp(slot(1), 0, 100), rl::clamp(slot(3), 0, 100), rl::clamp(slot(5), 0, 100));
    }
    rl::endblock(piS, tobe, next, index);
}

// For other ids v keeps the value the caller gave it.
void ruveviz::is_externbvalue(std::uint32_t id, _iS&, bool& v, std::uint32_t, std::uint32_t) {
    if (id == 0xe000000) v = detected();
}

void ruveviz::is_debuginfos(std::uint32_t id, std::vector<_iSi>&, std::uint32_t, std::string& result) {
    if (id == 0xe000000) result = detected() ? _True : _False;
}

// A missing detector, or a component of another type, counts as nothing detected.
bool ruveviz::detected() const {
    auto* d = dynamic_cast<minibotcollider*>(mbc.get());
    return d && d->stat;
}

float ruveviz::lefttarget() const { return rl::target(lwheel); }
float ruveviz::righttarget() const { return rl::target(rwheel); }

void ruveviz::settargets(float left, float right) {
    rl::settarget(lwheel, left);
    rl::settarget(rwheel, right);
}

// Scales each channel to 0..1, so 50 becomes 0.5. Nothing is clamped here; program values are
// clamped by the callers. The colour is kept only in the material, from which fixedUpdate reads it
// back for led.
void ruveviz::setbodycolor(double r, double g, double b) {
    if (auto* rr = dynamic_cast<eng::Renderer*>(bodyled.get()))
        if (auto m = rr->material()) m->setColor("_EmissionColor", {float(r / 100), float(g / 100), float(b / 100), 1});
}

// Puts imports, powers, wheel targets, light and control mode back to a known state, so that
// nothing carries over from an earlier run. The bars go to 0.5, which manual control reads as zero
// velocity.
void ruveviz::is_externwarmup() {
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    glm = grm = 0;
    settargets(0, 0);
    if (auto* d = dynamic_cast<minibotcollider*>(mbc.get())) d->stat = false;
    setbodycolor(0, 0, 0);
    setauto();
    rl::writebar(sclm, 0.5f);
    rl::writebar(scrm, 0.5f);
    rl::show(whenrun, true);
    run = true;
}

void ruveviz::is_externterminate() {
    setbodycolor(0, 0, 0);
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
}

void ruveviz::fixedUpdate() {
    if (!run) return;
    auto* m = dynamic_cast<msystem*>(M.get());
    const bool monitored = m && m->monitoredios;
    if (monitored) {
        rl::show(proxsensor, detected());
        if (auto* g = dynamic_cast<eng::ui::Graphic*>(led.get()))
            if (auto* rr = dynamic_cast<eng::Renderer*>(bodyled.get()))
                if (auto mat = rr->material()) g->color = mat->getColor("_EmissionColor");
        // The factor -0.5 undoes the -2 used below: a target of -100 shows as 50%. The text shows
        // the targets of the previous step, since new ones are written further down.
        rl::settext(tlm, std::to_string(rl::truncsat(lefttarget() * -0.5)) + "%");
        rl::settext(trm, std::to_string(rl::truncsat(righttarget() * -0.5)) + "%");
    }
    if (!manual) {
        // With no program running, the powers and the light are zeroed again at each step, so a
        // leftover value cannot move the robot.
        if (!progrunning) {
            glm = grm = 0;
            setbodycolor(0, 0, 0);
        }
        // Power 50 becomes a target of -100 and full power -200; the sign comes from the way the
        // wheels are mounted.
        settargets(float(glm) * -2, float(grm) * -2);
        if (monitored) {
            rl::writebar(sclm, lefttarget() / 200 + 0.5f);
            rl::writebar(scrm, righttarget() / 200 + 0.5f);
        }
    } else if (monitored) {
        // A bar at 0.5 means standstill and a bar at 1 gives -200, the same as power 100. When the
        // device is not monitored the bars are not read and the last targets stay.
        settargets((rl::barvalue(sclm) - 0.5f) * -400, (rl::barvalue(scrm) - 0.5f) * -400);
    }
}

const eng::reflect::Type* ruveviz::reflectType() const { return eng::reflect::Registry::global().of<ruveviz>(); }

void ruveviz::registertypes() {
    namespace r = eng::reflect;
    // ruveviz is defined after the detector, so finding it means both types are already
    // registered.
    if (r::Registry::global().of<ruveviz>()) return;
    r::define<minibotcollider>("minibotcollider", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("stat", &minibotcollider::stat)
        .field("objtlist", &minibotcollider::objtlist);
    r::define<ruveviz>("ruveviz", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &ruveviz::M)
        .field("INTER", &ruveviz::INTER)
        .field("IPY", &ruveviz::IPY)
        .field("frcatdef", &ruveviz::frcatdef)
        .field("frblockdef", &ruveviz::frblockdef)
        .field("pwordsfr", &ruveviz::pwordsfr)
        .field("pwordsen", &ruveviz::pwordsen)
        .field("startpythonfr", &ruveviz::startpythonfr)
        .field("startpythonen", &ruveviz::startpythonen)
        .field("_imports", &ruveviz::_imports)
        .field("_importloaded", &ruveviz::_importloaded)
        .field("_True", &ruveviz::_True)
        .field("_False", &ruveviz::_False)
        .field("run", &ruveviz::run)
        .field("manual", &ruveviz::manual)
        .field("progrunning", &ruveviz::progrunning)
        .field("glm", &ruveviz::glm)
        .field("grm", &ruveviz::grm)
        .field("manualimage", &ruveviz::manualimage)
        .field("autoimage", &ruveviz::autoimage)
        .field("whenrun", &ruveviz::whenrun)
        .field("sclm", &ruveviz::sclm)
        .field("scrm", &ruveviz::scrm)
        .field("tlm", &ruveviz::tlm)
        .field("trm", &ruveviz::trm)
        .field("link", &ruveviz::link)
        .field("unlink", &ruveviz::unlink)
        .field("lwheel", &ruveviz::lwheel)
        .field("rwheel", &ruveviz::rwheel)
        .field("bodyled", &ruveviz::bodyled)
        .field("mbc", &ruveviz::mbc)
        .field("led", &ruveviz::led)
        .field("proxsensor", &ruveviz::proxsensor);
}
