/*
 * Drives a hinge motor from a power figure, gm, between -100 and 100. Blocks and the program
 * function only store gm; the sim hook turns it into a target velocity through applyspeed(), which
 * also adds or removes the lock. The panel scroll bar bypasses gm and sets the velocity itself.
 * The hinge doubles as storage for the settings: the initialize hook reads usemotor, maxtorque and
 * maxspeed from it and refresh writes them back, so the motor's target must hold maxspeed again
 * once play stops.
 */
#include "components/subbasicwheel.h"

#include "components/partvalues.h"
#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace ps = partscaffold;
namespace pv = partvalues;

// The hinge belongs in this list because the initialize hook takes the motor settings from it.
const std::vector<std::string>& subbasicwheel::savedtypes() {
    static const std::vector<std::string> v = ps::savelist(
        {"eng.RigidBody", "eng.HingeJoint", "eng.MeshFilter", "eng.MeshCollider", "subbasicwheel"});
    return v;
}

const ps::pyfunction& subbasicwheel::pyfn() {
    static const ps::pyfunction f{"setpower", "(100)",
                                  "(<puissance (de -100 à 100)>)\nParamètre: défini la puissance du moteur entre -100 et 100",
                                  "(<power (from -100 to 100)>)\nArgument: set the motor power from -100 to 100",
                                  "(<puissance (de -100 à 100)>)", "(<power (from -100 to 100)>)"};
    return f;
}

eng::HingeJoint* subbasicwheel::joint() const { return object().get<eng::HingeJoint>(); }

// Called on each sim, so it acts on the lock only when the state changes: a non-zero speed removes
// an existing FX, and 0 adds one only if there is none. Without the motor it does nothing, leaving
// the hinge's stored target alone.
void subbasicwheel::applyspeed(float s) {
    if (!usemotor) return;
    auto* h = joint();
    if (s != 0 && FX) {
        FX->destroy();
        // Cleared right away so that a later call with 0 sees no lock and builds a new one.
        FX = nullptr;
    } else if (s == 0 && !FX && h) {
        auto* fx = object().add<eng::FixedJoint>();
        fx->setConnectedBody(h->connectedBody());
        FX = fx;
    }
    if (h) {
        // The motor is read, changed and written back whole, which keeps the force set by
        // writemotor(). At speed 0 the target is written as well, so the motor doesn't push
        // against the lock.
        auto m = h->motor();
        m.targetVelocity = float(ps::finite(s));
        h->setMotor(m);
    }
}

// With flag false only the force is refreshed and the hinge's motor switch is left as it is.
void subbasicwheel::writemotor(bool flag) {
    auto* h = joint();
    if (!h) return;
    if (flag) h->setUseMotor(usemotor);
    auto m = h->motor();
    m.force = float(ps::finite(maxtorque));
    h->setMotor(m);
}

void subbasicwheel::colour() {
    if (auto* r = object().get<eng::MeshRenderer>())
        if (auto m = r->material())
            vantormain::applymatcol(*m, shapecolor.r / 255.0f, shapecolor.g / 255.0f, shapecolor.b / 255.0f,
                                    shapecolor.a / 255.0f);
}

void subbasicwheel::start() {
    auto& g = eng::reflect::Registry::global();
    const auto* me = g.of<subbasicwheel>();
    props = ps::headrows(object(), true);
    props.push_back(ps::row(object(), me, "usemotor", "Motorisé", "Use motor", 2, 0, -1));
    props.push_back(ps::row(object(), me, "maxspeed", "Vitesse maximale (degrés/s)", "Maximum speed (degrees/s)", 1, 0, -1));
    props.push_back(ps::row(object(), me, "maxtorque", "Couple net global (N)", "Torque (N)", 1, 0, -1));
    props.push_back(ps::row(object(), me, "shapecolor", "Couleur", "Color", 6, 0, 0));
    // A colour with all four bytes zero counts as not chosen yet and takes the default.
    if (shapecolor == eng::Color32{0, 0, 0, 0}) shapecolor = initialcolor;
    colour();
    componentstobesaved = savedtypes();
    ps::start(*this);
    // Looks on the panel only for the references that are still empty, so ones already set are
    // kept.
    if (!tm || !scm) {
        auto* ms = object().get<msubsystem>();
        if (eng::Object* t = ms ? ms->ios.get() : nullptr) {
            if (!scm)
                if (auto* s = t->getInChildren<eng::ui::Scrollbar>(true)) scm = s;
            if (!tm)
                if (auto* x = t->getInChildren<eng::ui::Text>(true)) tm = x;
        }
    }
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subbasicwheel> self(this);
    auto coldstart = [self] {
        if (!self) return;
        self->gm = 0;
        ps::collidermesh(self->object());
        // The hinge is tied to the parent's body when there is one; otherwise its present
        // connection stays.
        if (auto* h = self->joint(); h && ps::parentbody(self->object())) h->setConnectedBody(ps::parentbody(self->object()));
    };
    m->_externspawned.add([self, coldstart](std::string& err) -> std::int32_t {
        if (!self) return 0;
        self->gm = 0;
        const std::int32_t r = pv::needparent(self->object(), err, "Une roue doit avoir un objet parent");
        // Any result but 0 refuses the wheel, and then the hinge is not connected.
        if (r == 0) coldstart();
        return r;
    });
    m->_externcoldstart.add(coldstart);
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    // Copies the fields to the renderer and the hinge after an edit. With the motor on, the last
    // call also frees the wheel if maxspeed is not 0.
    auto refresh = [self] {
        if (!self) return;
        self->colour();
        self->writemotor(true);
        // The speed is stored as the motor's target: written whatever usemotor, so an edit is never lost.
        if (auto* h = self->joint()) {
            auto mo = h->motor();
            mo.targetVelocity = float(ps::finite(self->maxspeed));
            h->setMotor(mo);
        }
        self->applyspeed(self->maxspeed);
    };
    // A wheel without a motor drops its panel and is left to roll. A motorised one is re-anchored,
    // locked and stopped before refresh() writes the settings; gm is 0, so the next sim locks it
    // again.
    m->_externplay.add([self, refresh] {
        if (!self) return;
        if (!self->usemotor) {
            if (self->mbs) self->mbs->ios = nullptr;
            return;
        }
        self->gm = 0;
        if (auto* h = self->joint()) ps::reanchor(*h);
        self->applyspeed(0);
        self->writemotor(true);
        eng::Log::warning("reset velocity for wheel");
        ps::zerovel(self->object());
        refresh();
    });
    // Puts maxspeed back as the motor's target, because the initialize hook reads it from there.
    // After a run at gm 50 with maxspeed 360, the target would otherwise stay at 180 and be taken
    // for the maximum.
    m->_externstop.add([self] {
        if (!self) return;
        self->applyspeed(self->maxspeed);
        self->gm = 0;
    });
    m->_externrefresh.add(refresh);
    // Goes the opposite way to refresh: here the hinge is the source and the fields are
    // overwritten.
    m->_externinitialize.add([self] {
        if (!self) return;
        self->colour();
        if (auto* h = self->joint()) {
            self->usemotor = h->useMotor();
            self->maxtorque = h->motor().force;
            self->maxspeed = h->motor().targetVelocity;
        }
    });
}

void subbasicwheel::getstartprog(std::string& prelude, const std::string& module) {
    if (usemotor) ps::getstartprog(object(), pyfn(), prelude, module);
}

void subbasicwheel::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subbasicwheel> self(this);
    auto motor = [](subbasicwheel& p) { return p.usemotor; };
    // The block only stores the power, cut to the range, so 150 becomes 100. The wheel reacts at
    // the next sim.
    ps::linkblock(
        s, self, motor,
        [](subbasicwheel& p) {
            return ps::tr("Défini la puissance du moteur") + ps::forname(p.object()) + " " + ps::tr("à") + " {V:100}%";
        },
        [](subbasicwheel& p, double v) { p.gm = pv::clampi(pv::truncint(v), -100, 100); }, false);
    // With no program running, a power left from before is cleared so that the wheel locks, unless
    // something outside is driving the part.
    s.sexternsimnoprog.add([self] {
        if (self && !self->externaldriving) self->gm = 0;
    });
    s.sexternsim.add([self] {
        if (!self) return;
        if (auto* h = self->joint()) h->setUseMotor(self->usemotor);
        self->writemotor(false);
        // A gm of -25 with maxspeed 360 gives -90 degrees per second; a gm of 0 gives 0 and so
        // locks the wheel.
        self->applyspeed(float(double(self->maxspeed) * self->gm / 100.0));
    });
    ps::linkpython(s, self, pyfn(), motor);
    s.sexterntouis.add([self] {
        if (!self) return;
        auto* t = dynamic_cast<eng::ui::Text*>(self->tm.get());
        auto* h = self->joint();
        if (!t || !h) return;
        // The text shows the motor's target as a share of maxspeed, 180 of 360 being "50%". A
        // maxspeed of 0 can't be divided by and leaves the text empty.
        if (self->maxspeed != 0)
            t->setText(std::to_string(pv::truncint(h->motor().targetVelocity * 100.0 / self->maxspeed)) + "%");
        else
            t->setText("");
    });
    s.sexterntouis2.add([self] {
        if (!self) return;
        auto* b = dynamic_cast<eng::ui::Scrollbar*>(self->scm.get());
        auto* h = self->joint();
        if (!b) return;
        b->setInteractable(true);
        // Maps the range -maxspeed..maxspeed to the bar's 0..1: -90 with a maxspeed of 360 gives
        // -0.125 + 0.5 = 0.375. With a maxspeed of 0 the bar keeps its value.
        if (h && self->maxspeed != 0)
            b->setValueWithoutNotify(float(h->motor().targetVelocity / (2.0 * self->maxspeed) + 0.5));
        b->setInteractable(false);
    });
    s.sexternfromuis.add([self] {
        if (!self) return;
        auto* b = dynamic_cast<eng::ui::Scrollbar*>(self->scm.get());
        if (!b) return;
        // The inverse of the mapping in sexterntouis2: 0.75 gives half of maxspeed forward, and
        // exactly 0.5 gives 0, which locks the wheel. gm is not changed.
        self->applyspeed(float(self->maxspeed * ((b->value() - 0.5) * 2)));
        self->writemotor(false);
    });
    // Automatic and manual mode differ here only in whether the user can move the bar; the power
    // is left alone.
    s.ssetauto.add([self] {
        if (self)
            if (auto* b = dynamic_cast<eng::ui::Scrollbar*>(self->scm.get())) b->setInteractable(false);
    });
    s.ssetmanu.add([self] {
        if (self)
            if (auto* b = dynamic_cast<eng::ui::Scrollbar*>(self->scm.get())) b->setInteractable(true);
    });
    ps::linkpose(s, self);
    // Removes the lock but keeps gm; if the power is still 0, the next applyspeed() builds a new
    // one.
    s.sexternreset.add([self] {
        if (self && self->FX) {
            self->FX->destroy();
            self->FX = nullptr;
        }
    });
}

// Stores the power for the next sim, cut to -100..100. A call that fails the check leaves gm as it
// was.
std::optional<Quenlet::Value> subbasicwheel::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                   Quenlet::Args* positional, Quenlet::Kwargs* named) {
    if (!ps::checkcall(usemotor, _importloaded, fname, name, positional, named, {1}, " expect 1 argument"))
        return std::nullopt;
    gm = pv::clampi(pv::truncint(ps::numberarg(positional, 0)), -100, 100);
    return std::nullopt;
}

const eng::reflect::Type* subbasicwheel::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicwheel>();
}

// The rows built in start() look their fields up by these names, so the strings must stay the same
// in both places.
void subbasicwheel::registertypes() {
    auto b = eng::reflect::define<subbasicwheel>("subbasicwheel", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("usemotor", &subbasicwheel::usemotor)
                 .field("maxspeed", &subbasicwheel::maxspeed)
                 .field("maxtorque", &subbasicwheel::maxtorque)
                 .field("shapecolor", &subbasicwheel::shapecolor)
                 .field("initialcolor", &subbasicwheel::initialcolor)
                 .field("gm", &subbasicwheel::gm)
                 .field("FX", &subbasicwheel::FX);
    ps::fields(b);
    b.field("scm", &subbasicwheel::scm).field("tm", &subbasicwheel::tm);
}
