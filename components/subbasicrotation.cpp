/*
 * Drives a hinge towards a target angle in degrees. Blocks, the program function and the servo
 * command only store the angle in targetposition; refreshjoint then carries it, with the spring
 * settings, to the joint when the stub's simulation handlers run. The panel is the exception and
 * writes to the joint itself. On initialise the copy goes the other way, from joint to fields.
 * Blocks and program calls count only while usespring is set.
 */
#include "components/subbasicrotation.h"

#include "blocks/interpretor.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace ps = partscaffold;

const std::vector<std::string>& subbasicrotation::savedtypes() {
    static const std::vector<std::string> v = ps::savelist(
        {"eng.RigidBody", "eng.HingeJoint", "eng.MeshFilter", "eng.MeshCollider", "subbasicrotation"});
    return v;
}

const ps::pyfunction& subbasicrotation::pyfn() {
    static const ps::pyfunction f{"setangle", "(20)",
                                  "(<angle (en degrés)>)\nParamètre: défini l'angle en degrés",
                                  "(<angle (degrees)>)\nArgument: set the angle",
                                  "(<angle (en degrés)>)", "(<angle (degrees)>)"};
    return f;
}

eng::HingeJoint* subbasicrotation::joint() const { return object().get<eng::HingeJoint>(); }

// Overwrites the joint's whole spring setting from the fields, including an angle the panel has
// put there. Without a joint it does nothing.
void subbasicrotation::refreshjoint() {
    if (auto* j = joint()) {
        j->setUseSpring(usespring);
        j->setSpring({spring, damper, float(ps::finite(targetposition))});
    }
}

void subbasicrotation::start() {
    namespace r = eng::reflect;
    auto& g = r::Registry::global();
    props = ps::headrows(object(), true);
    const r::Type* me = g.of<subbasicrotation>();
    ps::motorrows(props, object(), me, "Couple net global (N)", "Torque (N)", "Angle", "Angle");
    componentstobesaved = savedtypes();
    ps::start(*this);
    ps::findwidgets(object(), sl, txt);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subbasicrotation> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t { return self ? ps::accept(self->object(), err) : 0; });
    m->_externcoldstart.add([self] {
        if (!self) return;
        ps::collidermesh(self->object());
        // The joint is connected only if the parent has a body; otherwise its present connection
        // stays.
        if (auto* j = self->joint(); j && ps::parentbody(self->object())) j->setConnectedBody(ps::parentbody(self->object()));
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        if (auto* j = self->joint()) {
            ps::reanchor(*j);
            // Reading the spring first and changing one member keeps its stiffness and damping
            // until refreshjoint writes all three below.
            auto sp = j->spring();
            sp.targetPosition = float(ps::finite(self->targetposition));
            j->setSpring(sp);
            ps::zerovel(self->object());
            if (auto* pb = ps::parentbody(self->object())) {
                // The joint may already hold this body, so null goes in first to make the second
                // call a real change of body. Without a parent body the connection is left alone.
                j->setConnectedBody(nullptr);
                j->setConnectedBody(pb);
            }
        }
        self->refreshjoint();
    });
    m->_externstop.add([self] {
        // Only the field is reset; the joint takes the zero at the next refreshjoint.
        if (self) self->targetposition = 0;
    });
    m->_externrefresh.add([self] {
        if (self) self->refreshjoint();
    });
    // Here the joint is the source: its settings replace the field values, so a later refreshjoint
    // writes back what the joint already had.
    m->_externinitialize.add([self] {
        if (!self) return;
        if (auto* j = self->joint()) {
            self->usespring = j->useSpring();
            self->spring = j->spring().spring;
            self->damper = j->spring().damper;
            self->targetposition = j->spring().targetPosition;
        }
    });
}

// Moves the servo range onto a hinge centred at zero: 0 gives -90, 90 gives 0 and 180 gives 90.
// The cast to int lets the subtraction go below zero. With no hinge part, or with two or more, it
// returns false and changes nothing, as the command cannot tell which one is meant.
bool subbasicrotation::servo(eng::Object& device, std::uint8_t angle) {
    auto parts = device.getAllInChildren<subbasicrotation>(true);
    if (parts.size() != 1) return false;
    parts[0]->targetposition = float(int(angle) - 90);
    parts[0]->externaldriving = true;
    return true;
}

void subbasicrotation::getstartprog(std::string& prelude, const std::string& module) {
    if (usespring) ps::getstartprog(object(), pyfn(), prelude, module);
}

void subbasicrotation::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subbasicrotation> self(this);
    // Handed over as a function of the part, so the motor state can be read when it is needed
    // rather than fixed at link time.
    auto motor = [](subbasicrotation& p) { return p.usespring; };
    ps::linkblock(
        s, self, motor,
        [](subbasicrotation& p) {
            return ps::tr("Défini l'angle en degrés") + ps::forname(p.object()) + " " + ps::tr("à") + " {V:0}";
        },
        [](subbasicrotation& p, double v) { p.targetposition = float(v); }, true);
    // Without a program the target falls back to 0, unless servo has set externaldriving. After
    // servo(device, 120) the target of 30 is kept and sent to the joint.
    s.sexternsimnoprog.add([self] {
        if (!self) return;
        if (self->externaldriving) self->refreshjoint();
        else self->targetposition = 0;
    });
    s.sexternsim.add([self] {
        if (self) self->refreshjoint();
    });
    ps::linkpython(s, self, pyfn(), motor);
    // This is the angle the spring aims for, not the one the hinge has reached.
    auto target = [](subbasicrotation& p) -> double {
        auto* j = p.joint();
        return j ? j->spring().targetPosition : 0.0;
    };
    // Leaves targetposition unchanged, so the panel's angle lasts until the next refreshjoint.
    ps::linkpanel(s, self, target, [](subbasicrotation& p, double v) {
        if (auto* j = p.joint()) {
            auto sp = j->spring();
            sp.targetPosition = float(v);
            j->setSpring(sp);
        }
    });
    ps::linkpose(s, self);
}

std::optional<Quenlet::Value> subbasicrotation::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                      Quenlet::Args* positional, Quenlet::Kwargs* named) {
    // The argument is read only after this check has passed. setangle(20) then stores 20 and
    // leaves the joint to the simulation handler; a refused call returns no value either.
    if (!ps::checkcall(usespring, _importloaded, fname, name, positional, named, {1}, " expect 1 argument"))
        return std::nullopt;
    targetposition = float(ps::numberarg(positional, 0));
    return std::nullopt;
}

const eng::reflect::Type* subbasicrotation::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicrotation>();
}

void subbasicrotation::registertypes() {
    auto b = eng::reflect::define<subbasicrotation>("subbasicrotation", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("usespring", &subbasicrotation::usespring)
                 .field("spring", &subbasicrotation::spring)
                 .field("damper", &subbasicrotation::damper)
                 .field("targetposition", &subbasicrotation::targetposition);
    ps::fields(b);
    b.field("sl", &subbasicrotation::sl).field("txt", &subbasicrotation::txt);
}
