/*
 * Keeps a hinge's target angle in the `targetposition` field and carries it to the engine's joint.
 * `start` builds the property rows and hangs callbacks on `mbs`; the play callback then sets up
 * axis, scales and link, while `update` follows the formula and holds the pose frame by frame. A
 * block or a script call writes the field, and `refreshjoint` takes it to the joint later, so the
 * field and the joint can differ for a while. The local pose recorded while physics is off is what
 * the rigid and forced modes restore while it is on.
 */
#include "components/subbasicrotationex.h"

#include "components/subbasicrotation.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace ps = partscaffold;

const std::vector<std::string>& subbasicrotationex::savedtypes() {
    static const std::vector<std::string> v = ps::savelist(
        {"eng.RigidBody", "eng.HingeJoint", "eng.MeshFilter", "eng.MeshCollider", "subbasicrotationex"});
    return v;
}

eng::HingeJoint* subbasicrotationex::joint() const { return object().get<eng::HingeJoint>(); }

// Overwrites the joint's spring as a whole from the fields, in the order stiffness, damping,
// target angle. A target that was written straight to the joint, as the panel does in `linkstub`,
// is therefore replaced by `targetposition` here.
void subbasicrotationex::refreshjoint() {
    if (auto* j = joint()) {
        j->setUseSpring(usespring);
        j->setSpring({float(ps::finite(spring)), float(ps::finite(damper)), float(ps::finite(targetposition))});
    }
}

// Piecewise linear lookup over x,y pairs. With "0,0,90,45" and m = 30 the first segment holds m
// and gives 0 + 30/90 * 45 = 15.
double subbasicrotationex::interpolate(const std::string& table, double m) {
    if (table.empty()) return m;
    auto items = eng::text::split(table, ',');
    const std::size_t n = items.size();
    // One segment takes two pairs, so fewer than four items cannot map anything.
    if (n < 4) return m;
    std::vector<double> v;
    for (auto& it : items) {
        auto d = eng::text::parseDouble(it);
        // An item that is not a finite number still takes its place as 0; dropping it would shift
        // the later items and swap x with y.
        v.push_back(d && std::isfinite(*d) ? *d : 0.0);
    }
    // n / 2 is the number of whole pairs, so an odd last item is ignored: seven items give three
    // pairs and k runs over 0 and 1. The first segment that holds m wins, and its x values must
    // ascend for it to match.
    for (std::size_t k = 0; k + 2 <= n / 2; ++k) {
        const double x0 = v[2 * k], y0 = v[2 * k + 1], x1 = v[2 * k + 2], y1 = v[2 * k + 3];
        if (x0 <= m && m <= x1) {
            // A segment of no width gives its first value instead of dividing by zero.
            if (x1 == x0) return y0;
            return y0 + (m - x0) / (x1 - x0) * (y1 - y0);
        }
    }
    return m;
}

// Splits into a cached part and a live part: the text is parsed again after `aformula` changes,
// but the object is looked up by name and its angle read on each call, so a renamed or removed
// wheel takes effect at once.
double subbasicrotationex::formula() {
    if (aformula != parsedformula_) {
        parsedformula_ = aformula;
        // Clear the old name and sign first, so a new text that does not parse cannot keep
        // following the previous wheel.
        formulaname_.clear();
        formulanegative_ = false;
        auto p = aformula.find("angleof(");
        if (p != std::string::npos) {
            auto close = aformula.find(')', p + 8);
            // 8 is the length of "angleof(". For "-angleof(w1)" p is 1, the bracket closes at 11,
            // and the name is the 2 characters from index 9, "w1". Without a closing bracket the
            // name stays empty and the result is 0.
            if (close != std::string::npos) formulaname_ = aformula.substr(p + 8, close - p - 8);
            // The minus must stand directly before "angleof("; one separated by a space does not
            // count.
            formulanegative_ = p > 0 && aformula[p - 1] == '-';
        }
    }
    if (formulaname_.empty()) return 0;
    eng::Object* o = ps::getobjectfromname(root.get(), formulaname_);
    auto* ms = o ? o->get<msubsystem>() : nullptr;
    if (!ms || ms->internalname != "wheel.wheel") return 0;
    const eng::vec3 e = o->transform().localEulerAngles();
    double x = e.x, y = e.y;
    double m = x;
    // Past the vertical, Euler angles fold x back and turn y by half a circle, so x alone would
    // run backwards. With y near 180, x = 30 unfolds to 150 and x = 330 to 210, which gives one
    // continuous turn from 0 to 360.
    if (90 < y && y < 270) m = (0 <= x && x <= 90) ? 180 - x : 540 - x;
    return formulanegative_ ? -m : m;
}

void subbasicrotationex::update() {
    const bool physics = world().autoSimulation();
    auto& t = transform();
    if (physics && !aformula.empty()) {
        const double m = ps::finite(formula());
        if (float(m) != targetposition) {
            targetposition = float(ps::finite(interpolate(ainterpolate, m)));
            // The spring is read, changed and written back, so stiffness and damping stay as the
            // joint has them.
            if (auto* j = joint()) {
                auto sp = j->spring();
                sp.targetPosition = targetposition;
                j->setSpring(sp);
            }
        }
    }
    // `dom` stays -1 until play works it out, and it indexes the vector below, hence the range
    // check. The two other angles come from the recorded pose.
    if (physics && forcedjoint && dom >= 0 && dom <= 2) {
        eng::vec3 e(_localRX, _localRY, _localRZ);
        e[dom] = float(ps::finite(targetposition));
        t.setLocalEulerAngles(e);
    }
    // The rigid mode pins the position but leaves the rotation alone, so the hinge can still turn.
    if (physics && perfectjoint) {
        ps::zerovel(object());
        t.setLocalPosition(eng::vec3(_localX, _localY, _localZ));
    }
    // Edits made while physics is off become the pose that the next run holds. Recording during a
    // run would make the held pose follow the drift it is meant to cancel.
    if (!physics) {
        const eng::vec3 p = t.localPosition(), e = t.localEulerAngles();
        _localX = p.x, _localY = p.y, _localZ = p.z;
        _localRX = e.x, _localRY = e.y, _localRZ = e.z;
    }
    ps::linkframe(*this);
}

void subbasicrotationex::start() {
    namespace r = eng::reflect;
    const r::Type* me = r::Registry::global().of<subbasicrotationex>();
    eng::Object& o = object();
    props = ps::headrows(o, true);
    ps::motorrows(props, o, me, "Couple net global (N)", "Torque (N)", "Angle", "Angle");
    ps::linkrows(props, o, me, true);
    props.push_back(ps::row(o, me, "rotationaxis", "Axe de rotation", "Rotation axis", 0, 8, 0));
    props.push_back(ps::row(o, me, "aformula", "Formule de calcul de l'angle", "Angle formula", 3, 0, -1));
    props.push_back(ps::row(o, me, "ainterpolate", "Table d'interpolation de l'angle", "Angle interpolation table", 3, 0, -1));
    componentstobesaved = savedtypes();
    // `mbs` is read after this call. Without one no callback is added, though the property rows
    // and the saved types are already set.
    ps::start(*this);
    ps::findwidgets(object(), sl, txt);
    auto* m = mbs.get();
    if (!m) return;
    // The callbacks hold a `Ref` and test it before use, since they may be called after this
    // component is gone.
    eng::Ref<subbasicrotationex> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::spawnedscales(*self.get(), self->joint(),
                                        [](subbasicrotationex& p, eng::vec3 a) { p.rotationaxis = a; }, err)
                    : 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::coldstartscales(*self.get());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    // The axis is worked out before the joint is looked up, so the forced mode, which needs just
    // the transform, also has its `dom` on a part with no hinge.
    m->_externplay.add([self] {
        if (!self) return;
        eng::Object& o = self->object();
        self->dom = ps::dominant(ps::localaxis(o, self->rotationaxis));
        auto* j = self->joint();
        if (!j) return;
        auto sp = j->spring();
        sp.targetPosition = float(ps::finite(self->targetposition));
        j->setSpring(sp);
        j->setMassScale(self->massscale);
        j->setConnectedMassScale(self->massscaleparent);
        // A zero axis has no direction, so the joint keeps the one it has.
        if (glm::length(self->rotationaxis) > 0) j->setAxis(self->rotationaxis);
        ps::zerovel(o);
        // The anchor is recomputed when `linknamed` reports success. Axis and scales are set
        // before the link is made, and velocities are cleared on both sides of it.
        if (ps::linknamed(*j, o, self->root.get(), self->otherobjectname,
                          "Lien Rotation Ext : impossible de créer un lien avec l'objet"))
            ps::reanchor(*j);
        ps::zerovel(o);
        self->mbs->refresh();
    });
    m->_externstop.add([self] {
        if (auto* j = self ? self->joint() : nullptr) j->setConnectedBody(nullptr);
    });
    // Scales and axis are compared before writing, so an unchanged joint is not touched. The limit
    // 1e-10 is on the squared distance, which means a shift of about 1e-5 in the axis.
    m->_externrefresh.add([self] {
        auto* j = self ? self->joint() : nullptr;
        if (!j) return;
        if (j->massScale() != self->massscale || j->connectedMassScale() != self->massscaleparent) {
            j->setConnectedMassScale(self->massscaleparent);
            j->setMassScale(self->massscale);
        }
        const eng::vec3 d = j->axis() - self->rotationaxis;
        if (glm::dot(d, d) >= 1e-10f && glm::length(self->rotationaxis) > 0) j->setAxis(self->rotationaxis);
        self->refreshjoint();
    });
    // Runs the other way from `refreshjoint`: the joint's own spring settings fill the fields.
    m->_externinitialize.add([self] {
        auto* j = self ? self->joint() : nullptr;
        if (!j) return;
        self->usespring = j->useSpring();
        self->spring = j->spring().spring;
        self->damper = j->spring().damper;
        self->targetposition = j->spring().targetPosition;
    });
}

void subbasicrotationex::getstartprog(std::string& prelude, const std::string& module) {
    if (usespring) ps::getstartprog(object(), subbasicrotation::pyfn(), prelude, module);
}

// `linkonce` decides whether the stub still needs its callbacks; when it refuses, nothing is
// added, which keeps them from being registered twice.
void subbasicrotationex::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subbasicrotationex> self(this);
    auto motor = [](subbasicrotationex& p) { return p.usespring; };
    ps::linkblock(
        s, self, motor,
        [](subbasicrotationex& p) {
            return ps::tr("Défini l'angle en degrés") + ps::forname(p.object()) + " " + ps::tr("à") + " {V:0}";
        },
        [](subbasicrotationex& p, double v) { p.targetposition = float(v); }, true);
    // Changes the field alone; the joint sees the zero when `refreshjoint` next runs.
    s.sexternsimnoprog.add([self] {
        if (self) self->targetposition = 0;
    });
    s.sexternsim.add([self] {
        if (self) self->refreshjoint();
    });
    ps::linkpython(s, self, subbasicrotation::pyfn(), motor);
    auto target = [](subbasicrotationex& p) -> double {
        auto* j = p.joint();
        return j ? j->spring().targetPosition : 0.0;
    };
    // The panel acts on the joint directly and leaves `targetposition` as it was.
    ps::linkpanel(s, self, target, [](subbasicrotationex& p, double v) {
        if (auto* j = p.joint()) {
            auto sp = j->spring();
            sp.targetPosition = float(v);
            j->setSpring(sp);
        }
    });
    ps::linkpose(s, self);
}

// Takes one argument, an angle in degrees, and stores it for `refreshjoint` to apply. The script
// gets no value back, whether the call is accepted or not.
std::optional<Quenlet::Value> subbasicrotationex::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                        Quenlet::Args* positional, Quenlet::Kwargs* named) {
    if (!ps::checkcall(usespring, _importloaded, fname, name, positional, named, {1}, " expect 1 argument"))
        return std::nullopt;
    targetposition = float(ps::numberarg(positional, 0));
    return std::nullopt;
}

const eng::reflect::Type* subbasicrotationex::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicrotationex>();
}

// The strings are the names the property rows in `start` use for "rotationaxis", "aformula" and
// "ainterpolate", so a rename has to be made in both places. The parsed formula is not registered,
// as `formula` rebuilds it from `aformula`.
void subbasicrotationex::registertypes() {
    using T = subbasicrotationex;
    auto b = eng::reflect::define<T>("subbasicrotationex", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("usespring", &T::usespring)
                 .field("spring", &T::spring)
                 .field("damper", &T::damper)
                 .field("targetposition", &T::targetposition)
                 .field("otherobjectname", &T::otherobjectname)
                 .field("aformula", &T::aformula)
                 .field("ainterpolate", &T::ainterpolate)
                 .field("perfectjoint", &T::perfectjoint)
                 .field("forcedjoint", &T::forcedjoint)
                 .field("massscale", &T::massscale)
                 .field("massscaleparent", &T::massscaleparent)
                 .field("rotationaxis", &T::rotationaxis)
                 .field("dom", &T::dom);
    ps::fields(b);
    b.field("sl", &T::sl)
        .field("txt", &T::txt)
        .field("_localX", &T::_localX)
        .field("_localY", &T::_localY)
        .field("_localZ", &T::_localZ)
        .field("_localRX", &T::_localRX)
        .field("_localRY", &T::_localRY)
        .field("_localRZ", &T::_localRZ);
}
