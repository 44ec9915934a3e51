/*
 * Drives a belt by giving the parent's body a velocity while its pose is put back each frame. A
 * block or a Python call only stores speed; the sexternsim handler turns it into a body velocity.
 * The play handler saves the pose and swaps the fixed joint for one free along x, and the stop
 * handler reverses the swap and drops the references of the run. RB is null outside a run unless a
 * reset has fetched it, so the handlers test it first.
 */
#include "components/conveyor.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace ps = partscaffold;

const std::vector<std::string>& conveyor::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"conveyor"});
    return v;
}

const ps::pyfunction& conveyor::pyfn() {
    static const ps::pyfunction f{"setspeed", "(100)", "(<speed (entre -100 et 100)>)\nParamètre: vitesse",
                                  "(<speed between -100 and 100>)\nArgument: speed", "(<speed (-100 to 100)>)",
                                  "(<speed (-100 to 100)>)"};
    return f;
}

// With maxspeed 0.01 and s 50 the local vector is (0.5, 0, 0). A parent scaled by 2 along x
// doubles it to 1, and a parent turned a quarter about y sends it along z. Without a parent the
// vector stays as it is.
eng::vec3 conveyor::belt(double s) const {
    eng::vec3 v(float(double(maxspeed) * ps::finite(s)), 0, 0);
    if (eng::Object* p = object().parent()) v = p->transform().transformVector(v);
    return v;
}

// Out-of-range values are clamped: 250 becomes 100 and -130 becomes -100. ps::finite comes first
// because std::clamp lets a NaN through.
void conveyor::setspeed(double s) { speed = float(std::clamp(ps::finite(s), -100.0, 100.0)); }

void conveyor::update() {
    // savepos and saverot are filled by the play handler, so play has to come before the
    // simulation is switched on; otherwise the parent would be moved to the default pose. The pose
    // is local, so a belt mounted on a moving object still follows it.
    if (world().autoSimulation())
        if (eng::Object* p = object().parent()) {
            p->transform().setLocalPosition(savepos);
            p->transform().setLocalRotation(saverot);
        }
    ps::linkframe(*this);
}

void conveyor::start() {
    namespace r = eng::reflect;
    auto& g = r::Registry::global();
    props = {ps::row(object(), g.of<misubdevice>(), "subdevicename", "Nom", "Name", 3, 0, -1),
             ps::row(object(), g.of<conveyor>(), "maxspeed", "Vitesse maximum", "Maximum speed", 1, 0, -1)};
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<conveyor> self(this);
    m->_externinitialize.add([] {});
    m->_externrefresh.add([self] {
        // Uses a factor of 1, not the current speed; the next sexternsim replaces it.
        if (self && self->RB) self->RB->setVelocity(self->belt(1));
    });
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        if (!self) return 0;
        std::int32_t r = ps::anyparentcheck(self->object(), err);
        self->speed = 0;
        return r;
    });
    m->_externcoldstart.add([self] {
        if (self) self->speed = 0;
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        eng::Object* p = self->object().parent();
        if (!p) return;
        // Taken before the joints are touched and before physics moves the body; update returns
        // the parent to this pose for the whole run.
        self->savepos = p->transform().localPosition();
        self->saverot = p->transform().localRotation();
        self->RB = p->get<eng::RigidBody>();
        self->FJ = p->get<eng::FixedJoint>();
        if (auto* fj = self->FJ.get()) {
            // Read before the joint is cleared and destroyed, since the new joint and the stop
            // handler both need it.
            self->SAVECONNECTED = fj->connectedBody();
            fj->setConnectedBody(nullptr);
            fj->destroy();
            // SAVECONNECTED is null both for a joint anchored to the world and for no joint at
            // all, so this flag tells the two apart at stop.
            self->removedfj_ = true;
            auto* cj = p->add<eng::ConfigurableJoint>();
            cj->setConnectedBody(self->SAVECONNECTED.get());
            cj->setAutoConfigureConnectedAnchor(true);
            cj->setAxis(eng::vec3(1, 0, 0));
            // Only x is freed, the belt's own direction; y and z stay locked so the load cannot
            // push the belt sideways or down.
            cj->xMotion = eng::ConfigurableJointMotion::Free;
            cj->yMotion = eng::ConfigurableJointMotion::Locked;
            cj->zMotion = eng::ConfigurableJointMotion::Locked;
            cj->apply();
            self->CJ = cj;
        }
        if (self->RB) self->RB->setVelocity(eng::vec3(0.0f));
        self->mbs->refresh();
    });
    m->_externstop.add([self] {
        if (!self) return;
        eng::Object* p = self->object().parent();
        // A world-anchored belt gets its anchor back too; a save would otherwise keep the loss.
        if (self->RB && self->removedfj_ && p) {
            // The fixed joint is added before the run's joint is destroyed, so the body is not
            // left without a joint in between.
            auto* fj = p->add<eng::FixedJoint>();
            fj->setAutoConfigureConnectedAnchor(true);
            fj->setConnectedBody(self->SAVECONNECTED.get());
            self->FJ = fj;
            self->removedfj_ = false;
        }
        if (auto* cj = self->CJ.get()) cj->destroy();
        self->CJ = nullptr;
        // Cleared so that a refresh or a sexternsim after stop no longer sets a velocity on the
        // body.
        self->RB = nullptr;
        self->SAVECONNECTED = nullptr;
    });
}

void conveyor::getstartprog(std::string& prelude, const std::string& module) {
    ps::getstartprog(object(), pyfn(), prelude, module);
}

void conveyor::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<conveyor> self(this);
    // The condition handed to linkblock and linkpython, true for every conveyor.
    auto always = [](conveyor&) { return true; };
    ps::linkblock(
        s, self, always,
        [](conveyor& p) { return ps::tr("Définir la vitesse") + " {V:100}" + ps::forname(p.object()); },
        [](conveyor& p, double v) { p.setspeed(v); }, false);
    ps::linkpython(s, self, pyfn(), always);
    ps::linkpose(s, self);
    s.sexternreset.add([self] {
        if (!self) return;
        self->speed = 0;
        // A reset can come before play has set RB, so the body is looked up here and the belt is
        // stopped either way.
        if (!self->RB)
            if (eng::Object* p = self->object().parent()) self->RB = p->get<eng::RigidBody>();
        if (self->RB) self->RB->setVelocity(eng::vec3(0.0f));
    });
    s.sexternsim.add([self] {
        if (self && self->RB) self->RB->setVelocity(self->belt(self->speed));
    });
}

std::optional<Quenlet::Value> conveyor::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                              Quenlet::Args* positional, Quenlet::Kwargs* named) {
    if (!ps::checkcall(true, _importloaded, fname, name, positional, named, {1}, " expect 1 argument"))
        return std::nullopt;
    // Stores the speed only; the body takes it up at the next sexternsim. The Python call yields
    // no value, whether accepted or refused.
    setspeed(ps::numberarg(positional, 0));
    return std::nullopt;
}

const eng::reflect::Type* conveyor::reflectType() const { return eng::reflect::Registry::global().of<conveyor>(); }

void conveyor::registertypes() {
    auto b = eng::reflect::define<conveyor>("conveyor", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("speed", &conveyor::speed)
                 .field("maxspeed", &conveyor::maxspeed)
                 .field("RB", &conveyor::RB)
                 .field("FJ", &conveyor::FJ)
                 .field("SAVECONNECTED", &conveyor::SAVECONNECTED)
                 .field("CJ", &conveyor::CJ)
                 .field("savepos", &conveyor::savepos)
                 .field("saverot", &conveyor::saverot);
    ps::fields(b);
}
