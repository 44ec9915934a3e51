/*
 * Turns trigger contacts into the whole-number readings of the Lego brick sensors. A detector
 * records the systems its trigger touches with their distances, and a brick sensor that has one
 * asks it for the nearest in stepsensor, on physics steps where the world simulates. startsensor
 * installs the shared handlers for spawning, starting, playing and stopping a piece, so the
 * concrete start methods add little more than names and messages. Play and stop both drop old
 * contacts and zero the reading, so a run begins without leftovers. The registration at the end
 * also matters at spawn time, because hasbrick finds a brick type by its registered name.
 */
#include "sensors/bricksensors.h"

#include <algorithm>
#include <cmath>

#include "engine/core/reflect.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace ps = partscaffold;
namespace r = eng::reflect;

// ---------------------------------------------------------------- detectors

void colorsensor::touch(eng::Collider& c) {
    eng::Object* s = systemof(&c.object());
    // The sensor's own assembly shares this root, so the brick and its other parts are not
    // detected. root is filled in start().
    if (!s || s == root.get()) return;
    float d = closestdistance(c, object().transform().position());
    // A measured distance of exactly 0 is stored as 1000, so that system ranks behind the ones
    // measured at less than 1000 instead of winning as the nearest.
    if (d == 0) d = 1000;
    contacts.touchby(*s, c, d);
}

bool colorsensor::getshortest(float& d, float& red, float& green, float& blue) {
    red = green = blue = 0;
    const int i = contacts.nearest(d);
    const auto k = divisor(object());
    if (!k) return false;
    // The division comes before the empty test on purpose of the callers: colourstep uses d even
    // when the answer is false. If divisor() gives nothing, d stays unscaled and the colour stays
    // black.
    d /= *k;
    if (i < 0) return false;
    materialcolour(contacts.entries()[std::size_t(i)].system.get(), red, green, blue);
    return true;
}

void irsensor::touch(eng::Collider& c) {
    eng::Object& o = c.object();
    if (!o.get<msystem>() || &o == root.get()) return;
    // A distance of 0 is kept here, unlike in the colour detector, so a system measured at 0
    // counts as the nearest.
    contacts.touchby(o, c, closestdistance(c, object().transform().position()));
}

bool irsensor::getshortest(float& d) {
    const int i = contacts.nearest(d);
    const auto k = divisor(object());
    if (!k) return false;
    d /= *k;
    return i >= 0;
}

// ---------------------------------------------------------------- brick sensors

namespace {
// Compares the exact registered type, so a class derived from the brick would not match. An
// unregistered brick name gives false, which makes the spawn check refuse the sensor.
bool hasbrick(eng::Object& o, const char* brick) {
    const auto* t = r::Registry::global().find(brick);
    if (!t) return false;
    for (auto* c : o.components())
        if (c->reflectType() == t) return true;
    return false;
}
// A whole-number reading: truncated toward zero, saturating, NaN 0.
float whole(double v) { return float(satcut(std::trunc(v))); }
template <class D>
D* detectorof(eng::Ref<eng::Component>& ref, eng::Object* sensor) {
    // An authored or already found detector wins. Otherwise the one on the sensor object is stored
    // in ref, so the search is not repeated on later steps; a ref that no longer resolves leads to
    // a new search.
    if (auto* d = dynamic_cast<D*>(ref.get())) return d;
    if (sensor)
        if (auto* d = sensor->get<D>()) {
            ref = d;
            return d;
        }
    return nullptr;
}
}  // namespace

void bricksensor::startsensor(const char* selfname, const char* brickname, const char* brickmessage) {
    // The port menu follows the brick: digits for the ev3, letters for the other. "Aucun" comes
    // first, which matches the bricks counting their ports from 1.
    props = brickpartrows(object(), r::Registry::global().find(selfname),
                          std::string(brickname) == "sublegoev3brick" ? "Aucun;1;2;3;4" : "Aucun;A;B;C;D;E;F");
    componentstobesaved = ps::savelist({"eng.RigidBody", selfname});
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<bricksensor> self(this);
    // The two char pointers are captured as they are, not copied, so they must outlive the piece;
    // the start methods pass string literals. The Ref lets a handler notice that the sensor is
    // gone.
    m->_externspawned.add([self, brickname, brickmessage](std::string& err) -> std::int32_t {
        if (!self) return 0;
        eng::Object& o = self->object();
        if (!o.parent()) {
            err = ps::tr("Cet objet doit avoir un objet parent");
            return -1;
        }
        bool found = false;
        // The whole chain of ancestors is searched, so a sensor may sit on a beam that is itself
        // mounted on the brick. A negative answer with err filled refuses the spawn.
        for (eng::Object* p = o.parent(); p && !found; p = p->parent()) found = hasbrick(*p, brickname);
        if (!found) {
            err = ps::tr(brickmessage);
            return -1;
        }
        o.transform().setLocalPosition({0, 0.6f, 0});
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
        // The joint is tied again to the body found above the sensor at this moment, since the
        // parent may not be the one it had before.
        if (auto* j = self->object().get<eng::FixedJoint>()) j->setConnectedBody(ps::parentbody(self->object()));
    });
    m->_externrefresh.add([] {});
}

void bricksensor::playstop(bool play) {
    if (eng::Object* s = sensor.get()) {
        // The detector's shape is hidden while playing and shown again on stop.
        if (auto* rn = s->get<eng::Renderer>()) rn->setEnabled(!play);
        // Detected systems of the last run are forgotten.
        if (auto* c = s->get<colorsensor>()) c->contacts.clear();
        if (auto* i = s->get<irsensor>()) i->contacts.clear();
    }
    // During play the joint holds the sensor to its parent's body; on stop the connection is
    // released.
    if (auto* j = object().get<eng::FixedJoint>()) j->setConnectedBody(play ? ps::parentbody(object()) : nullptr);
    clearvalue();
}

void bricksensor::fixedUpdate() {
    if (world().autoSimulation()) stepsensor();
}

void bricksensor::linkstub(substub& s) {
    // A stub that linkonce refuses is left alone, so the handlers are not added to it a second
    // time.
    if (!ps::linkonce(*this, s)) return;
    worldpose::link(s, eng::Ref<eng::Component>(this));
}

namespace {
template <class S>
void colourstep(S& s) {
    float d, c[3];
    auto* det = detectorof<colorsensor>(s.COL, s.sensor.get());
    // c is filled only when a detector exists, so the code below reads it only if seen is true.
    // The value field holds the distance, even when nothing is seen, and is 0 only without a
    // detector or at a distance of 0.
    const bool seen = det && det->getshortest(d, c[0], c[1], c[2]);
    s.value = det ? d : 0;
    if (!seen) {
        s.rv = s.gv = s.bv = s.lv = 0;
        return;
    }
    // Example: a colour of 0.2, 0.5, 0.1 gives red 70, green 175 and blue 35. Light is the
    // strongest channel on a scale of 100, here 50.
    s.rv = whole(c[0] * 350.0);
    s.gv = whole(c[1] * 350.0);
    s.bv = whole(c[2] * 350.0);
    s.lv = whole(std::max({c[0], c[1], c[2]}) * 100.0);
}
}  // namespace

void sublegoev3colorsensor::start() {
    startsensor("sublegoev3colorsensor", "sublegoev3brick", "Cet objet doit avoir un ascendant brique Lego ev3");
    // Called for its side effect: it fills COL early when the scene did not author it.
    detectorof<colorsensor>(COL, sensor.get());
}
void sublegoev3colorsensor::stepsensor() { colourstep(*this); }

void sublegoev4colorsensor::start() {
    startsensor("sublegoev4colorsensor", "sublegoev4brick", "Cet objet doit avoir un ascendant brique Lego ev4");
}
void sublegoev4colorsensor::stepsensor() { colourstep(*this); }

void distancebricksensor::stepsensor() {
    float d;
    auto* det = detectorof<irsensor>(IR, sensor.get());
    // d is read only after getshortest succeeds, as it has no value before. Example: a scaled
    // distance of 0.5 reads 35 on the infrared sensor (factor 70), 125 on the ultrasonic one (250)
    // and 100 on the ev4 one (200).
    value = det && det->getshortest(d) ? whole(double(d) * factor()) : nothing();
}

void sublegoev3irsensor::start() {
    startsensor("sublegoev3irsensor", "sublegoev3brick", "Cet objet doit avoir un ascendant brique Lego ev3");
    detectorof<irsensor>(IR, sensor.get());
}
void sublegoev3ussensor::start() {
    startsensor("sublegoev3ussensor", "sublegoev3brick", "Cet objet doit avoir un ascendant brique Lego ev3");
    detectorof<irsensor>(IR, sensor.get());
}
void sublegoev4distancesensor::start() {
    startsensor("sublegoev4distancesensor", "sublegoev4brick", "Cet objet doit avoir un ascendant brique Lego ev4");
    detectorof<irsensor>(IR, sensor.get());
}

void sublegoev3touchsensor::start() {
    startsensor("sublegoev3touchsensor", "sublegoev3brick", "Cet objet doit avoir un ascendant brique Lego ev3");
    eng::Ref<sublegoev3touchsensor> self(this);
    if (auto* m = mbs.get()) {
        // The moving part returns to its origin at both play and stop, so a button left pressed in
        // one run does not start the next one pressed.
        auto home = [self] {
            if (self && self->mobilepart) self->mobilepart->transform().setLocalPosition({0, 0, 0});
        };
        m->_externplay.add(home);
        m->_externstop.add(home);
    }
}
void sublegoev3touchsensor::stepsensor() {
    // Pressed means pushed more than 0.01 along negative local z: -0.02 reads true, the home
    // position 0 reads false. Without a moving part the answer is false.
    value = mobilepart && mobilepart->transform().localPosition().z < -0.01f;
}

// ---------------------------------------------------------------- registration

#define VANTOR_REFLECTTYPE(cls) \
    const eng::reflect::Type* cls::reflectType() const { return eng::reflect::Registry::global().of<cls>(); }
// The lookup goes by C++ class into the same registry that hasbrick searches by name, which is why
// comparing the two pointers works.
VANTOR_REFLECTTYPE(colorsensor)
VANTOR_REFLECTTYPE(irsensor)
VANTOR_REFLECTTYPE(sublegoev3colorsensor)
VANTOR_REFLECTTYPE(sublegoev4colorsensor)
VANTOR_REFLECTTYPE(sublegoev3irsensor)
VANTOR_REFLECTTYPE(sublegoev3ussensor)
VANTOR_REFLECTTYPE(sublegoev4distancesensor)
VANTOR_REFLECTTYPE(sublegoev3touchsensor)

void sensors::registerbricksensortypes() {
    // One name stands for the whole group: if it is registered, the rest is taken as done and a
    // second call changes nothing.
    if (r::Registry::global().find("sublegoev3irsensor")) return;
    r::define<colorsensor>("colorsensor", r::Kind::Component).base<eng::Component>().component().field("root", &colorsensor::root);
    r::define<irsensor>("irsensor", r::Kind::Component).base<eng::Component>().component().field("root", &irsensor::root);
    using B = bricksensor;
    using C3 = sublegoev3colorsensor;
    auto c3 = r::define<C3>("sublegoev3colorsensor", r::Kind::Component).base<eng::Component>().component();
    // bricksensor is not registered as a type of its own, so its members are published through
    // each concrete class; up turns the base member pointer into one of the derived class.
    c3.field("port", up<C3>(&B::port)).field("sensor", up<C3>(&B::sensor)).field("value", &C3::value)
        .field("COL", &C3::COL).field("rv", &C3::rv).field("gv", &C3::gv).field("bv", &C3::bv).field("lv", &C3::lv);
    scaffoldfields<C3, B>(c3);
    using C4 = sublegoev4colorsensor;
    auto c4 = r::define<C4>("sublegoev4colorsensor", r::Kind::Component).base<eng::Component>().component();
    c4.field("port", up<C4>(&B::port)).field("sensor", up<C4>(&B::sensor)).field("COL", &C4::COL)
        .field("value", &C4::value).field("rv", &C4::rv).field("gv", &C4::gv).field("bv", &C4::bv).field("lv", &C4::lv);
    scaffoldfields<C4, B>(c4);
    // The second argument is a null pointer used for its type alone; it is not dereferenced.
    auto distance = [](auto& b, auto* cls) {
        using D = std::remove_pointer_t<decltype(cls)>;
        b.field("port", up<D>(&B::port)).field("sensor", up<D>(&B::sensor))
            .field("value", up<D>(&distancebricksensor::value)).field("IR", up<D>(&distancebricksensor::IR));
    };
    auto ir = r::define<sublegoev3irsensor>("sublegoev3irsensor", r::Kind::Component).base<eng::Component>().component();
    distance(ir, static_cast<sublegoev3irsensor*>(nullptr));
    scaffoldfields<sublegoev3irsensor, B>(ir);
    auto us = r::define<sublegoev3ussensor>("sublegoev3ussensor", r::Kind::Component).base<eng::Component>().component();
    distance(us, static_cast<sublegoev3ussensor*>(nullptr));
    scaffoldfields<sublegoev3ussensor, B>(us);
    using D4 = sublegoev4distancesensor;
    auto d4 = r::define<D4>("sublegoev4distancesensor", r::Kind::Component).base<eng::Component>().component();
    distance(d4, static_cast<D4*>(nullptr));
    d4.field("lights", &D4::lights);
    scaffoldfields<D4, B>(d4);
    using T = sublegoev3touchsensor;
    auto t = r::define<T>("sublegoev3touchsensor", r::Kind::Component).base<eng::Component>().component();
    t.field("port", up<T>(&B::port)).field("value", &T::value).field("mobilepart", &T::mobilepart);
    scaffoldfields<T, B>(t);
}
