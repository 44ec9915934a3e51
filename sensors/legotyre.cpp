/*
 * Makes a tyre follow the motor it is mounted on, through the target of its hinge spring. play
 * finds the motor among the ancestors, stores it in attachedmotor1 or attachedmotor2, and swaps
 * the tyre's own renderer for a visual copy under the motor's turning part; stop undoes the swap
 * from the saved poses. In between, steptyre copies the motor's wrapped angle to the spring at
 * every fixed step. update records the local pose while the simulation is not stepping and uses it
 * when left Shift is held during a run.
 */
#include "sensors/legotyre.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "core/msubsystem.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/ui/events.h"
#include "python/ipython.h"

namespace ps = partscaffold;
namespace r = eng::reflect;

namespace {
// Left Shift belongs to the text being typed while a program waits for input or a field has the keyboard.
bool keyboardbusy(eng::World& w) {
    // The event service may not exist, in which case only the waiting programs decide.
    if (auto* es = w.findService<eng::ui::EventSystem>(); es && es->textFieldFocused()) return true;
    for (auto* p : w.allOfType<ipython>())
        if (p->waitingForInput()) return true;
    return false;
}
}  // namespace

// Sets a local rotation from an axis in the tyre's own space, so it fits only while the copy is
// still a child of the tyre. For the axis (1, 0, 0) the dot product is 0, which gives a quarter
// turn about -z and carries y onto x.
void sublegotyre::alignvisual() {
    auto* h = object().get<eng::HingeJoint>();
    eng::Object* v = visualonly.get();
    if (!h || !v) return;
    const eng::vec3 a = h->axis();
    const float n = glm::length(a);
    // An axis without a usable length has no direction, so the copy keeps its rotation.
    if (!(n > 1e-6f) || !std::isfinite(n)) return;
    const eng::vec3 to = a / n, from(0, 1, 0);
    const float c = glm::dot(from, to);
    eng::quat q(1, 0, 0, 0);
    // Near -1 and 1 the cross product is almost zero and cannot be normalised. Opposite directions
    // take a half turn about x, which is at right angles to y; equal ones keep the identity.
    if (c < -0.999999f) q = glm::angleAxis(glm::pi<float>(), eng::vec3(1, 0, 0));
    else if (c < 0.999999f) q = glm::angleAxis(std::acos(c), glm::normalize(glm::cross(from, to)));
    v->transform().setLocalRotation(q);
}

void sublegotyre::steptyre() {
    auto* h = object().get<eng::HingeJoint>();
    if (!h) return;
    for (auto* ref : {&attachedmotor1, &attachedmotor2})
        if (auto* m = dynamic_cast<legomotor*>(ref->get())) {
            // spring() is read into a local copy, so the change takes effect only through
            // setSpring; the other spring settings pass through unchanged.
            eng::JointSpring s = h->spring();
            s.targetPosition = m->currentmoduloangle;
            h->setSpring(s);
        }
}

void sublegotyre::fixedUpdate() {
    if (world().autoSimulation()) steptyre();
}

void sublegotyre::update() {
    auto& t = object().transform();
    if (world().autoSimulation()) {
        eng::Input* in = world().findService<eng::Input>();
        if (in && in->getKey(eng::key::LeftShift) && !keyboardbusy(world())) {
            // This repeats every frame while the key is held, so the tyre stays pinned to its
            // recorded position.
            t.setLocalPosition({_localX, _localY, _localZ});
            const eng::quat q = t.localRotation();
            // Only y and z come from the recorded rotation; w and x stay current. The mixture is
            // no longer of unit length, so it is normalised, with the identity as fallback near
            // zero.
            eng::quat n(q.w, q.x, _localRY, _localRZ);
            const float l = glm::length(n);
            t.setLocalRotation(l > 1e-6f ? n / l : eng::quat(1, 0, 0, 0));
        }
    } else {
        // Taken anew every frame, so the last pose before the simulation starts is the one that
        // Shift brings back.
        const eng::vec3 p = t.localPosition();
        const eng::quat q = t.localRotation();
        _localX = p.x, _localY = p.y, _localZ = p.z;
        _localRX = q.x, _localRY = q.y, _localRZ = q.z, _localRW = q.w;
    }
    ps::linkframe(*this);
}

void sublegotyre::play() {
    eng::RigidBody* body = nullptr;
    // The search ends at the nearest ancestor with a RigidBody, and only that object is tested for
    // a motor.
    for (eng::Object* p = object().parent(); p && !body; p = p->parent()) body = p->get<eng::RigidBody>();
    auto* h = object().get<eng::HingeJoint>();
    if (h && body) {
        eng::Object& bo = body->object();
        auto* m3 = bo.get<sublegoev3motor>();
        auto* m4 = bo.get<sublegoev4motor>();
        if (m3 || m4) {
            // The two motor classes share only a base, so one branch needs the cast to give the
            // conditional a common type.
            legomotor* m = m3 ? static_cast<legomotor*>(m3) : m4;
            if (eng::Object* v = visualonly.get()) {
                // The order matters: the copy is aligned first so that the saved rotation is the
                // aligned one, and the poses are saved before setParent gives the copy another
                // parent to be relative to.
                alignvisual();
                v->setActive(true);
                savepos = v->transform().localPosition();
                saverot = v->transform().localRotation();
                savepos2 = object().transform().localPosition();
                saverot2 = object().transform().localRotation();
                if (eng::Object* out = m->turningpartvisual.get()) v->setParent(out, true);
                if (auto* rn = object().get<eng::Renderer>()) rn->setEnabled(false);
            }
            // At least one of these is set here, and steptyre skips the one that is null.
            attachedmotor1 = m3;
            attachedmotor2 = m4;
            eng::RigidBody* hub = nullptr;
            // The hinge hangs on the body of the motor's parent rather than on the motor; the
            // motor's own body serves only when it has no parent.
            if (bo.parent()) hub = bo.parent()->get<eng::RigidBody>();
            else hub = body;
            h->setConnectedBody(hub);
        } else {
            // On a body without a motor the tyre is an ordinary wheel: it keeps its own renderer
            // and the hinge joins that body directly.
            h->setConnectedBody(body);
        }
    }
    ps::zerovel(object());
}

void sublegotyre::stop() {
    if (auto* h = object().get<eng::HingeJoint>()) h->setConnectedBody(nullptr);
    eng::Object* v = visualonly.get();
    // An active copy is the sign that play made the swap. Without this test, a stop with no swap
    // before it would apply saved poses that were never taken.
    if (v && v->activeSelf()) {
        v->setActive(false);
        // The parent comes first because the saved position and rotation are relative to the tyre.
        v->setParent(&object(), false);
        v->transform().setLocalPosition(savepos);
        v->transform().setLocalRotation(saverot);
        object().transform().setLocalPosition(savepos2);
        object().transform().setLocalRotation(saverot2);
        if (auto* rn = object().get<eng::Renderer>()) rn->setEnabled(true);
    }
}

void sublegotyre::start() {
    // Null and an empty option list leave out the port row, as a tyre has no port.
    props = brickpartrows(object(), nullptr, "");
    componentstobesaved = ps::savelist({"eng.RigidBody", "sublegotyre"});
    ps::start(*this);
    // Done before the test of mbs, so the copy is hidden even for a tyre without a subsystem; stop
    // relies on it being inactive.
    if (eng::Object* v = visualonly.get()) v->setActive(false);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<sublegotyre> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        if (!self) return 0;
        eng::Object& o = self->object();
        if (!o.parent()) {
            err = ps::tr("Cet objet doit avoir un objet parent");
            return -1;
        }
        // On the motor's output, the hinge on its turn axis (ev3 local x, six-port y).
        auto* h = o.get<eng::HingeJoint>();
        // Only the direct parent counts here. Under any other parent the spawn still succeeds,
        // with position and hinge axis left as they were.
        if (o.parent()->get<sublegoev3motor>()) {
            o.transform().setLocalPosition({-0.197f, -0.163f, -0.429f});
            if (h) h->setAxis({1, 0, 0});
        } else if (o.parent()->get<sublegoev4motor>()) {
            o.transform().setLocalPosition({-0.0021f, 0.20822f, 0.2475f});
            if (h) h->setAxis({0, 1, 0});
        }
        // Must follow setAxis, since it reads the hinge's axis.
        self->alignvisual();
        ps::collidermesh(o);
        err.clear();
        return 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (self) self->play();
    });
    m->_externstop.add([self] {
        if (self) self->stop();
    });
    m->_externinitialize.add([] {});
    m->_externrefresh.add([] {});
}

void sublegotyre::linkstub(substub& s) {
    // Keeps the pose handlers from being added to a stub twice.
    if (!ps::linkonce(*this, s)) return;
    worldpose::link(s, eng::Ref<eng::Component>(this));
}

const eng::reflect::Type* sublegotyre::reflectType() const { return r::Registry::global().of<sublegotyre>(); }

void sensors::registertyretypes() {
    if (r::Registry::global().find("sublegotyre")) return;
    using T = sublegotyre;
    // The fields belong to the class itself, so the member pointers need no conversion through up
    // as they do for the motors.
    auto b = r::define<T>("sublegotyre", r::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("attachedmotor1", &T::attachedmotor1)
                 .field("attachedmotor2", &T::attachedmotor2)
                 .field("visualonly", &T::visualonly)
                 .field("savepos", &T::savepos)
                 .field("saverot", &T::saverot)
                 .field("savepos2", &T::savepos2)
                 .field("saverot2", &T::saverot2)
                 .field("_localX", &T::_localX)
                 .field("_localY", &T::_localY)
                 .field("_localZ", &T::_localZ)
                 .field("_localRX", &T::_localRX)
                 .field("_localRY", &T::_localRY)
                 .field("_localRZ", &T::_localRZ)
                 .field("_localRW", &T::_localRW);
    ps::fields(b);
}
