/*
 * Advances a brick motor's angle once per simulation step and carries the world pose of brick
 * parts in network packets. A command such as runforever or turnby sets mode, speed and goal
 * without turning anything; fixedUpdate then runs stepmotor, which changes the angles and ends the
 * move at its goal or tick. relgoal_ ties commands together: it tells the next relative move
 * whether to add to the old goal or start from the current angle. startmotor hooks the part into
 * the spawn, play and stop events of its msubsystem, and registermotortypes makes both motor
 * classes known to the registry.
 */
#include "sensors/legomotor.h"

#include <cmath>

#include "core/msubsystem.h"
#include "core/vantormain.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace ps = partscaffold;
namespace r = eng::reflect;

namespace {
// NaN and infinity count as 0; once in currentangle or goalangle, such a value would survive later
// additions.
double speedof(double s) { return std::isfinite(s) ? s : 0.0; }
}  // namespace

// The order must match the indices used in read: position first, then the rotation with w last.
void worldpose::write(eng::Object& o, eng::Bytes& b) {
    auto& t = o.transform();
    const eng::vec3 p = t.position();
    const eng::quat q = t.rotation();
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) vantormain::push(b, f);
}

void worldpose::read(eng::Object& o, const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
    // A piece that is too short leaves pos where it was. The buffer's real size is tested as well,
    // because len is only what the caller states.
    if (len - pos < ps::posepiecesize || pos < 0 || std::size_t(pos) + ps::posepiecesize > b.size()) return;
    float f[7];
    for (float& x : f) vantormain::pop(b, pos, x);
    // pos is already past the piece here, so a rejected pose is dropped whole and the next reader
    // still starts at its own data.
    for (float x : f)
        if (!std::isfinite(x)) return;
    // The glm constructor takes w first while the packet has it last, hence f[6] in front.
    eng::quat q(f[6], f[3], f[4], f[5]);
    const float l = glm::length(q);
    // Finite components can still give an infinite length, and dividing by that would turn the
    // rotation into zeros.
    if (!(l > 1e-6f) || !std::isfinite(l)) return;
    o.transform().setPosition({f[0], f[1], f[2]});
    o.transform().setRotation(q / l);
}

// self is used for the port row alone, so a part without a port can pass null together with empty
// options, as the tyre does.
std::vector<::props::prop> brickpartrows(eng::Object& o, const eng::reflect::Type* self, const char* options) {
    auto& g = r::Registry::global();
    const r::Type* t = g.find("eng.Transform");
    std::vector<::props::prop> v{ps::row(o, t, "localPosition", "Position (m)", "Position (m)", 0, 0, -1),
                                 ps::row(o, t, "localRotation", "Rotation (degrés)", "Rotation (degrees)", 0, 0, -1),
                                 ps::row(o, t, "localScale", "Echelle", "Scale", 0, 1, 3),
                                 ps::row(o, t, "localScale", "Dimension (m)", "Size (m)", 0, 3, 2),
                                 ps::row(o, g.find("eng.RigidBody"), "mass", "Masse (Kg)", "Mass (Kg)", 1, 0, -1),
                                 ps::row(o, g.of<msubsystem>(), "visibility", "Visible", "Visible", 2, 0, 0)};
    if (options && *options) {
        v.push_back(ps::row(o, self, "port", "Port de la brique", "Brick port", 9, 0, 0));
        v.back().options = options;
    }
    return v;
}

void worldpose::link(substub& s, eng::Ref<eng::Component> self) {
    // This length must equal what write pushes: 7 floats of 4 bytes make 28.
    s._externgetnetworkpacketlen.add([](bool, std::int32_t& len) { len += ps::posepiecesize; });
    s._externgetnetworkpacket.add([self](eng::Bytes& b) {
        if (self) write(self->object(), b);
    });
    s._externreceivenetworkpacket.add([self](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        if (self) read(self->object(), b, pos, len);
    });
}

// fmod keeps the sign and leaves less than a full turn, so one correction of 360 is enough: 550
// becomes 190, then -170. Both 180 and -180 stay as they are, and a non-finite angle gives 0.
float legomotor::wrap(float a) {
    if (!std::isfinite(a)) return 0;
    float s = std::fmod(a, 360.0f);
    if (s > 180) s -= 360;
    if (s < -180) s += 360;
    return s;
}

void legomotor::runforever(double s) {
    s = speedof(s);
    mode = 1;
    // With the default maxspeed of 19.2, a speed of 500 gives 9.6 degrees per step; a negative
    // speed turns the motor backwards.
    curspeed = float(s / 1000.0 * maxspeed);
    curpower = float(s);
    relgoal_ = false;
}

// position is on the scale of currentangle, which is not wrapped: from 0, a position of 720 means
// two full turns. Clearing lastcurspeed makes stepmotor choose the direction, so the sign of s has
// no influence.
void legomotor::runtoabs(double s, double position) {
    s = speedof(s);
    mode = 2;
    curspeed = float(s / 1000.0 * maxspeed);
    curpower = float(s);
    goalangle = float(speedof(position));
    lastcurspeed = 0;
    relgoal_ = true;
}

void legomotor::runtorel(double s, double position) {
    s = speedof(s);
    // Consecutive position moves add up; after any other move the goal starts from where the motor is.
    if (!relgoal_) goalangle = currentangle;
    mode = 2;
    curspeed = float(s / 1000.0 * maxspeed);
    curpower = float(s);
    // Two moves of 90 from angle 0 give a goal of 180, even when the second comes while the first
    // is still under way.
    goalangle += float(speedof(position));
    lastcurspeed = 0;
    relgoal_ = true;
}

void legomotor::runtimed(double s, double ms, std::int32_t now) {
    s = speedof(s);
    ms = speedof(ms);
    // Converting a double outside the int32 range is undefined, so ms is clamped before the cast.
    ms = ms > 2147483647.0 ? 2147483647.0 : ms < -2147483648.0 ? -2147483648.0 : std::trunc(ms);
    mode = 3;
    curspeed = float(s / 1000.0 * maxspeed);
    curpower = float(s);
    lastcurspeed = 0;
    // The sum is made unsigned because signed overflow is undefined: the tick may pass its largest
    // value and continue from the negative end.
    stoptime = std::int32_t(std::uint32_t(now) + std::uint32_t(std::int32_t(ms)));
    relgoal_ = false;
}

// Acts like runtorel, except that with setpower false curpower keeps its former value while the
// speed still changes.
void legomotor::turnby(double s, double degrees, bool setpower) {
    s = speedof(s);
    if (!relgoal_) goalangle = currentangle;
    goalangle += float(speedof(degrees));
    curspeed = float(s / 1000.0 * maxspeed);
    if (setpower) curpower = float(s);
    lastcurspeed = 0;  // so the sign is pointed to the goal even while the motor turns
    mode = 2;
    relgoal_ = true;
}

// currentmoduloangle is left alone too, so the hinge target that the tyre takes from it does not
// jump when the brick resets its angle.
void legomotor::reset() {
    mode = 0;
    currentangle = curspeed = curpower = lastcurspeed = 0;
    relgoal_ = false;
}

void legomotor::turnvisual() {
    if (auto* v = turningpartvisual.get()) v->transform().setLocalEulerAngles(axisangles(currentangle));
}

// Does one step of the current mode. currentangle adds up over many turns for the goal test, while
// currentmoduloangle gets the same increment but is wrapped for the hinge.
void legomotor::stepmotor(std::int32_t now) {
    // maxspeed is an ordinary field, so the product stored by a command can be non-finite even
    // when s was not.
    if (!std::isfinite(curspeed)) curspeed = 0;
    auto advance = [&] {
        currentangle += curspeed;
        currentmoduloangle = wrap(currentmoduloangle + curspeed);
        turnvisual();
    };
    switch (mode) {
    // stop() and a finished move change only the mode and leave the speed set; it is cleared here,
    // one step later.
    case 0: curspeed = curpower = 0; break;
    case 1: advance(); break;
    case 2:
        // lastcurspeed is 0 only before the first moving step of a command, so the direction is
        // chosen once. A goal above the current angle needs a positive speed, anything else a
        // negative one.
        if (lastcurspeed == 0 && curspeed != 0) {
            if (currentangle < goalangle) {
                if (curspeed < 0) curspeed = -curspeed;
            } else if (curspeed > 0) curspeed = -curspeed;
        }
        advance();
        // The motor stops on the first step at or past the goal and keeps the angle it has
        // reached: from 0 to 90 at 19.2 per step it ends at 96 after five steps.
        if ((curspeed >= 0 && currentangle >= goalangle) || (curspeed < 0 && currentangle <= goalangle)) mode = 0;
        break;
    case 3:
        // The angle advances before the time is tested, so even a run of 0 ms turns the motor by
        // one step.
        advance();
        if (eng::Clock::tickDiff(now, stoptime) >= 0) mode = 0;
        break;
    default: break;
    }
    lastcurspeed = curspeed;
}

void legomotor::fixedUpdate() {
    if (world().autoSimulation()) stepmotor(world().clock().tickMs());
}

// Play and stop both return the motor to angle 0. Unlike reset, this also clears the goal and the
// wrapped angle and moves the visible part back at once.
void legomotor::playstop(bool play) {
    currentmoduloangle = goalangle = 0;
    mode = 0;
    currentangle = curspeed = curpower = 0;
    relgoal_ = false;
    turnvisual();
    auto* j = object().get<eng::FixedJoint>();
    if (j) {
        eng::RigidBody* body = nullptr;
        // The nearest ancestor with a RigidBody holds the joint; if there is none, the joint's
        // connection is not touched.
        if (play)
            for (eng::Object* p = object().parent(); p && !body; p = p->parent()) body = p->get<eng::RigidBody>();
        if (!play) j->setConnectedBody(nullptr);
        else if (body) j->setConnectedBody(body);
    }
    if (play) {
        ps::zerovel(object());
        if (auto* t = turningpartphy.get()) ps::zerovel(*t);
    }
}

// brickmessage and isbrick are kept as bare pointers by the spawn handler, so the text must
// outlive this call; the callers pass string literals.
void legomotor::startmotor(const char* selfname, const char* options, const char* brickmessage, bool (*isbrick)(eng::Object&),
                           eng::vec3 placepos, eng::vec3 placerot) {
    props = brickpartrows(object(), r::Registry::global().find(selfname), options);
    componentstobesaved = ps::savelist({"eng.RigidBody", selfname});
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<legomotor> self(this);
    m->_externspawned.add([self, brickmessage, isbrick, placepos, placerot](std::string& err) -> std::int32_t {
        if (!self) return 0;
        eng::Object& o = self->object();
        if (!o.parent()) {
            err = ps::tr("Cet objet doit avoir un objet parent");
            return -1;
        }
        bool found = false;
        // The brick may be any ancestor, not just the direct parent. A refused part returns -1
        // with err filled in, before its placement has been changed.
        for (eng::Object* p = o.parent(); p && !found; p = p->parent()) found = isbrick(*p);
        if (!found) {
            err = ps::tr(brickmessage);
            return -1;
        }
        o.transform().setLocalEulerAngles(placerot);
        o.transform().setLocalPosition(placepos);
        ps::collidermesh(o);
        err.clear();
        return 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (self) self->playstop(true);
    });
    m->_externstop.add([self] {
        if (self) self->playstop(false);
    });
    m->_externinitialize.add([self] {
        if (!self) return;
        if (auto* j = self->object().get<eng::FixedJoint>()) j->setConnectedBody(ps::parentbody(self->object()));
    });
    m->_externrefresh.add([] {});
}

void legomotor::linkstub(substub& s) {
    // A second set of handlers on the same stub would count and send the pose twice, so nothing is
    // added when linkonce says no.
    if (!ps::linkonce(*this, s)) return;
    worldpose::link(s, eng::Ref<eng::Component>(this));
}

namespace {
bool hasev3brick(eng::Object& o) {
    // The brick is looked up by its registered name, which spares this file the brick's header. An
    // unregistered type matches nothing.
    const auto* t = r::Registry::global().find("sublegoev3brick");
    for (auto* c : o.components())
        if (t && c->reflectType() == t) return true;
    return false;
}
bool hasev4brick(eng::Object& o) {
    const auto* t = r::Registry::global().find("sublegoev4brick");
    for (auto* c : o.components())
        if (t && c->reflectType() == t) return true;
    return false;
}
}  // namespace

void sublegoev3motor::start() {
    startmotor("sublegoev3motor", "Aucun;A;B;C;D", "Cet objet doit avoir un ascendant brique Lego ev3", hasev3brick, {0.56f, -0.121f, -0.478f},
               {-90, 0, 0});
}
void sublegoev4motor::start() {
    startmotor("sublegoev4motor", "Aucun;A;B;C;D;E;F", "Cet objet doit avoir un ascendant brique Lego ev4", hasev4brick, {0.436f, -0.279f, -0.314f},
               {90, 0, -90});
}

const eng::reflect::Type* sublegoev3motor::reflectType() const { return r::Registry::global().of<sublegoev3motor>(); }
const eng::reflect::Type* sublegoev4motor::reflectType() const { return r::Registry::global().of<sublegoev4motor>(); }

void sensors::registermotortypes() {
    // One name stands for both classes, since they are defined together below.
    if (r::Registry::global().find("sublegoev3motor")) return;
    using M = legomotor;
    // Each class lists its own fields, port first, then the scaffold's.
    auto fields = [](auto& b, auto* cls) {
        using C = std::remove_pointer_t<decltype(cls)>;
        b.field("port", up<C>(&M::port))
            .field("mode", up<C>(&M::mode))
            .field("currentangle", up<C>(&M::currentangle))
            .field("currentmoduloangle", up<C>(&M::currentmoduloangle))
            .field("goalangle", up<C>(&M::goalangle))
            .field("curspeed", up<C>(&M::curspeed))
            .field("curpower", up<C>(&M::curpower))
            .field("lastcurspeed", up<C>(&M::lastcurspeed))
            .field("stopmode", up<C>(&M::stopmode))
            .field("stoptime", up<C>(&M::stoptime))
            .field("turningpartphy", up<C>(&M::turningpartphy))
            .field("turningpartvisual", up<C>(&M::turningpartvisual))
            .field("maxspeed", up<C>(&M::maxspeed));
        scaffoldfields<C, M>(b);
    };
    // The registered base is eng::Component, not legomotor, so the shared fields have to be listed
    // for both classes. The null pointer passed to fields only supplies the type and is not
    // dereferenced.
    auto b3 = r::define<sublegoev3motor>("sublegoev3motor", r::Kind::Component).base<eng::Component>().component();
    fields(b3, static_cast<sublegoev3motor*>(nullptr));
    auto b4 = r::define<sublegoev4motor>("sublegoev4motor", r::Kind::Component).base<eng::Component>().component();
    fields(b4, static_cast<sublegoev4motor*>(nullptr));
}
