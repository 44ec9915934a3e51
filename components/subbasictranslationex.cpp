/*
 * Drives a slider along one axis, with its target held in metres in the fields and given in
 * centimetres by blocks and scripts. A program's target does not go straight to the joint:
 * `setprogtarget` stores it with a pending mark, and the simulation callback from `linkstub` hands
 * it to `settargetposition`. `start` adds the callbacks for play, stop and edits, which push axis,
 * drive and scales from the fields. `update` asks for the one restart of a fresh slider and
 * records or restores the local pose, depending on whether physics is on.
 */
#include "components/subbasictranslationex.h"

#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace ps = partscaffold;

const std::vector<std::string>& subbasictranslationex::savedtypes() {
    static const std::vector<std::string> v = ps::savelist(
        {"eng.RigidBody", "eng.HingeJoint", "eng.MeshFilter", "eng.MeshCollider", "subbasictranslationex"});
    return v;
}

// The help texts promise centimetres, which `Apply` turns into metres; a change of unit has to be
// made in both.
const ps::pyfunction& subbasictranslationex::pyfn() {
    static const ps::pyfunction f{"setpos", "(20)", "(<position (en cm)>)\nParamètre: défini la position en centièmtres",
                                  "(<position (cm)>)\nArgument: set the position in centimeters",
                                  "(<position (en cm)>)", "(<position (cm)>)"};
    return f;
}

eng::ConfigurableJoint* subbasictranslationex::joint() const { return object().get<eng::ConfigurableJoint>(); }

// The joint's target runs against the field's direction, so a position of 0.2 is written as x =
// -0.2. A non-finite value is dropped and the old target stays, and an equal one is not written
// again.
void subbasictranslationex::settargetposition(float p) {
    auto* j = joint();
    if (!j || !std::isfinite(p)) return;
    if (j->targetPosition.x == -p) return;
    j->setTargetPosition(eng::vec3(-p, 0, 0));
}

// Brings axis and drive in line with the fields without touching the target, which has its own
// path.
void subbasictranslationex::drive() {
    auto* j = joint();
    if (!j) return;
    // The limit is on the squared distance, so the axis is rewritten once it differs by about
    // 1e-5. A zero axis is never passed on, as it has no direction.
    if (glm::dot(j->axis() - translationaxis, j->axis() - translationaxis) >= 1e-10f && glm::length(translationaxis) > 0)
        j->setAxis(translationaxis);
    // Works on a copy of the present drive, so settings other than spring and damper are carried
    // over.
    eng::JointDrive d = j->xDrive;
    d.positionSpring = std::isfinite(spring) ? spring : 0;
    d.positionDamper = std::isfinite(damper) ? damper : 0;
    j->setXDrive(d);
}

// Both scales are written as soon as one differs, and a joint that already matches is left alone.
void subbasictranslationex::applyscales() {
    auto* j = joint();
    if (!j) return;
    if (j->connectedMassScale() != massscaleparent || j->massScale() != massscale) {
        j->setConnectedMassScale(massscaleparent);
        j->setMassScale(massscale);
    }
}

// Several calls before the next simulation callback leave just the last target, since each
// overwrites the one before.
void subbasictranslationex::setprogtarget(float metres) {
    progtargetposition = float(ps::finite(metres));
    progpending_ = true;
}

void subbasictranslationex::update() {
    const bool physics = world().autoSimulation();
    auto& t = transform();
    if (physics && !notfirsttime) {
        // The first run of a fresh slider is stopped and run again once, so its joint starts from the
        // pose the first play recorded.
        notfirsttime = true;
        vantormain::pleasestopsim = true;
        vantormain::pleaserunsim = true;
    }
    // `dom` is -1 until play sets it, and it is used as an index below. With `dom` at 1 and a
    // target of 0.2 the part goes to (_localX, 0.2, _localZ), the other two coordinates coming
    // from the recorded pose.
    if (physics && forcedjoint && dom >= 0 && dom <= 2) {
        eng::vec3 p(_localX, _localY, _localZ);
        p[dom] = float(ps::finite(targetposition));
        t.setLocalPosition(p);
    }
    // The rigid mode holds the rotation and leaves the position free, so the part can still slide.
    // The quaternion is built with w first.
    if (physics && perfectjoint) {
        ps::zerovel(object());
        t.setLocalRotation(eng::quat(_localRW_, _localRX_, _localRY_, _localRZ_));
    }
    // While physics is off the transform is the reference, so moving the part by hand changes the
    // pose that the next run holds.
    if (!physics) {
        const eng::vec3 p = t.localPosition();
        const eng::quat q = t.localRotation();
        _localX = p.x, _localY = p.y, _localZ = p.z;
        _localRX_ = q.x, _localRY_ = q.y, _localRZ_ = q.z, _localRW_ = q.w;
    }
    ps::linkframe(*this);
}

void subbasictranslationex::start() {
    namespace r = eng::reflect;
    const r::Type* me = r::Registry::global().of<subbasictranslationex>();
    props = ps::headrows(object(), true);
    eng::Object& o = object();
    ps::motorrows(props, o, me, "Force (N)", "Force (N)", "Position", "Position");
    ps::linkrows(props, o, me, true);
    props.push_back(ps::row(o, me, "translationaxis", "Axe de translation", "Translation axis", 0, 8, 0));
    componentstobesaved = savedtypes();
    ps::start(*this);
    ps::findwidgets(object(), sl, txt);
    auto* m = mbs.get();
    // Without `mbs` there is nothing to hang callbacks on; the rows and saved types set above
    // still stand.
    if (!m) return;
    eng::Ref<subbasictranslationex> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::spawnedscales(*self.get(), self->joint(),
                                        [](subbasictranslationex& p, eng::vec3 a) { p.translationaxis = a; }, err)
                    : 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::coldstartscales(*self.get());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    // `dom` comes before the joint test because the forced mode in `update` works on the transform
    // and needs no joint.
    m->_externplay.add([self] {
        if (!self) return;
        eng::Object& o = self->object();
        self->dom = ps::dominant(ps::localaxis(o, self->translationaxis));
        auto* j = self->joint();
        if (!j) return;
        // Target and drive are in place before the link to the named object is made, and the
        // velocities are cleared before and after it, so the part starts from rest.
        self->settargetposition(self->targetposition);
        self->drive();
        j->setMassScale(self->massscale);
        j->setConnectedMassScale(self->massscaleparent);
        ps::zerovel(o);
        ps::linknamed(*j, o, self->root.get(), self->otherobjectname,
                      "Lien Translation Ext : impossible de créer un lien avec l'objet");
        ps::zerovel(o);
        self->mbs->refresh();
    });
    m->_externstop.add([self] {
        if (auto* j = self ? self->joint() : nullptr) j->setConnectedBody(nullptr);
    });
    // An edit puts the joint's target back to the `targetposition` field, replacing one that a
    // program or the panel had set.
    m->_externrefresh.add([self] {
        if (!self) return;
        self->applyscales();
        self->drive();
        self->settargetposition(self->targetposition);
    });
    // Clears the program's targets, so one from an earlier run does not linger in the fields.
    m->_externinitialize.add([self] {
        if (!self) return;
        self->progtargetposition = self->lastprogtargetposition = 0;
        self->drive();
    });
}

void subbasictranslationex::getstartprog(std::string& prelude, const std::string& module) {
    if (usespring) ps::getstartprog(object(), pyfn(), prelude, module);
}

// Adds its callbacks once per stub, as `linkonce` decides. The motor test is a function and not a
// stored flag, so it reads `usespring` as it is when called.
void subbasictranslationex::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subbasictranslationex> self(this);
    auto motor = [](subbasictranslationex& p) { return p.usespring; };
    ps::linkblock(
        s, self, motor,
        [](subbasictranslationex& p) {
            return ps::tr("Défini la position en cm") + ps::forname(p.object()) + " " + ps::tr("à") + " {V:0}";
        },
        [](subbasictranslationex& p, double v) { p.setprogtarget(float(v / 100)); }, true);
    // With no program the slider rests at the position set in its fields.
    s.sexternsimnoprog.add([self] {
        if (self) self->settargetposition(self->targetposition);
    });
    // The drive is refreshed on each call, but the target is written just when a request is
    // pending; writing it every time would undo a target set from the panel. With no joint the
    // callback returns early and the request keeps waiting.
    s.sexternsim.add([self] {
        if (!self || !self->joint()) return;
        self->drive();
        if (self->progpending_) {
            self->progpending_ = false;
            self->lastprogtargetposition = self->progtargetposition;
            self->settargetposition(self->progtargetposition);
        }
    });
    ps::linkpython(s, self, pyfn(), motor);
    auto target = [](subbasictranslationex& p) -> double {
        auto* j = p.joint();
        return j ? j->targetPosition.x : 0.0;
    };
    // Writes straight to the joint and raises no pending mark.
    ps::linkpanel(s, self, target, [](subbasictranslationex& p, double v) {
        if (auto* j = p.joint()) j->setTargetPosition(eng::vec3(float(-v), 0, 0));
    });
    // Reset goes through the same pending path as a program's target, so it replaces a request
    // still waiting and moves the joint at the next simulation callback.
    s.sexternreset.add([self] {
        if (self) self->setprogtarget(self->targetposition);
    });
    ps::linkpose(s, self);
}

// Stores the request and returns at once with no value; the script does not wait for the slider to
// arrive. An argument of 20 is stored as 0.2 metres.
std::optional<Quenlet::Value> subbasictranslationex::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                           Quenlet::Args* positional, Quenlet::Kwargs* named) {
    if (!ps::checkcall(usespring, _importloaded, fname, name, positional, named, {1}, " expect 1 argument"))
        return std::nullopt;
    setprogtarget(float(ps::numberarg(positional, 0) / 100));
    return std::nullopt;
}

const eng::reflect::Type* subbasictranslationex::reflectType() const {
    return eng::reflect::Registry::global().of<subbasictranslationex>();
}

// "translationaxis" is also the name `start` gives to its property row, so both must change
// together. The pending mark is not registered; it lives just between a request and the callback
// that consumes it.
void subbasictranslationex::registertypes() {
    using T = subbasictranslationex;
    auto b = eng::reflect::define<T>("subbasictranslationex", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("usespring", &T::usespring)
                 .field("spring", &T::spring)
                 .field("damper", &T::damper)
                 .field("targetposition", &T::targetposition)
                 .field("progtargetposition", &T::progtargetposition)
                 .field("lastprogtargetposition", &T::lastprogtargetposition)
                 .field("otherobjectname", &T::otherobjectname)
                 .field("perfectjoint", &T::perfectjoint)
                 .field("forcedjoint", &T::forcedjoint)
                 .field("massscale", &T::massscale)
                 .field("massscaleparent", &T::massscaleparent)
                 .field("translationaxis", &T::translationaxis)
                 .field("dom", &T::dom)
                 .field("notfirsttime", &T::notfirsttime);
    ps::fields(b);
    b.field("sl", &T::sl)
        .field("txt", &T::txt)
        .field("_localX", &T::_localX)
        .field("_localY", &T::_localY)
        .field("_localZ", &T::_localZ)
        .field("_localRX_", &T::_localRX_)
        .field("_localRY_", &T::_localRY_)
        .field("_localRZ_", &T::_localRZ_)
        .field("_localRW_", &T::_localRW_);
}
