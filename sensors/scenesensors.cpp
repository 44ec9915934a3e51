/*
 * Turns what surrounds an assembled device into readings, each offered as a number for blocks, a
 * text and a Python value. The trigger sensors gather contacts in touch, called from the physics
 * enter and stay callbacks, and work out a reading from that list when asked. Light and loudness
 * copy a figure that a separate probe component computes in its own update, while temperature and
 * humidity just hold what the knob setters at the end wrote. Each sensor's start runs frame.start
 * first and then adds its hooks to the msubsystem; its update ends in the shared frame.frame.
 * Types have to go through registertypes before reflectType can find them.
 */
#include "sensors/scenesensors.h"

#include "sensors/legobrick.h"
#include "sensors/legotyre.h"

#include "sensors/bricksensors.h"
#include "sensors/legomotor.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/reflect.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "python/value.h"

namespace ps = partscaffold;
namespace r = eng::reflect;

namespace {

// A component that is null or not a Text is passed over, so a sensor without a wired readout still
// runs.
void settext(const eng::Ref<eng::Component>& c, const std::string& t) {
    if (auto* x = dynamic_cast<eng::ui::Text*>(c.get())) x->setText(t);
}
// Goes through the setter without notification because this shows a reading and is not a user's
// click.
void settoggle(const eng::Ref<eng::Component>& c, bool on) {
    if (auto* t = dynamic_cast<eng::ui::Toggle*>(c.get())) t->setIsOnWithoutNotify(on);
}

// msubsystem hooks of a scene sensor: spawned, coldstart, getprops, play, stop, refresh, initialize.
template <class P, class PL, class IN>
void sensorhooks(P& p, PL play, IN init) {
    // mbs is read once, here, so it must be in place by now; each start() runs frame.start before
    // it gets this far. Without a msubsystem the sensor goes on with no hooks at all.
    auto* m = p.frame.mbs.get();
    if (!m) return;
    // The hooks are stored in another component and may be called when the sensor is gone. Each
    // one that uses the sensor therefore holds its own Ref and tests it, falling back to 0, an
    // empty list or nothing.
    eng::Ref<P> self(&p);
    m->_externspawned.add(
        [self](std::string& err) -> std::int32_t { return self ? sensorframe::spawned(self->object(), err) : 0; });
    m->_externcoldstart.add([] {});
    m->_externgetprops.add([self] { return self ? self->frame.props : std::vector<::props::prop>{}; });
    m->_externplay.add([self, play] {
        if (self) play(*self.get());
    });
    // Stop runs the same function as play, so whatever a sensor resets is reset at both ends of a
    // run.
    m->_externstop.add([self, play] {
        if (self) play(*self.get());
    });
    m->_externrefresh.add([] {});
    m->_externinitialize.add([self, init] {
        if (self) init(*self.get());
    });
}

// Contacts are dropped at play and at stop. Colliders still inside the trigger come back through
// onTriggerStay; until then the distance reads 1, line and proximity read false and the colour is
// black.
template <class P>
void contacthooks(P& p) {
    sensorhooks(p, [](P& s) { s.contacts.clear(); }, [](P&) {});
}

// Entry of the common rule: the nearest object with msystem, not the sensor's own device.
eng::Object* commonentry(eng::Object& collider, eng::Object* root, bool skipown) {
    // A collider that belongs to no system gives no entry. With skipown the sensor's own root is
    // refused too; the line sensor passes false and so sees its own device. A null root refuses
    // nothing, since s is not null at that test.
    eng::Object* s = systemof(&collider);
    if (!s || (skipown && s == root)) return nullptr;
    return s;
}

// frame.check matches the name and arguments to a function index, and pyvalue turns that index
// into the result. An empty index is passed on as nullopt, which leaves the call unanswered by
// this sensor.
template <class P>
std::optional<Quenlet::Value> applysensor(P& p, const std::string& name, Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    auto i = p.frame.check(name, pos, kw);
    if (!i) return std::nullopt;
    return p.pyvalue(*i);
}

// Argument order is the function's name, its label key, then the French and the English help text.
sensorfunction fn(const char* f, const char* key, const char* fr, const char* en) { return {f, key, fr, en}; }

// Begins the registration that the sensor classes share and returns the builder, so registertypes
// can chain the class's own fields after it. The accessors are lambdas because field() is given
// pointers to members of P, and these values sit one level deeper, in P::frame.
template <class P>
r::TypeBuilder<P> definesensor(const char* name) {
    auto b = r::define<P>(name, r::Kind::Component).template base<eng::Component>().component();
    // The frame member's fields under their own names, before the class's; not streamed.
    b.property("mbs", [](const P& p) { return p.frame.mbs; }, [](P& p, eng::Ref<msubsystem> v) { p.frame.mbs = v; })
        .property("root", [](const P& p) { return p.frame.root; }, [](P& p, eng::Ref<eng::Object> v) { p.frame.root = v; })
        .property("scratchblockid", [](const P& p) { return p.frame.scratchblockid; },
                  [](P& p, std::int32_t v) { p.frame.scratchblockid = v; })
        .property("fname", [](const P& p) { return p.frame.fname; }, [](P& p, std::vector<std::string> v) { p.frame.fname = v; })
        .property("fname2", [](const P& p) { return p.frame.fname2; },
                  [](P& p, std::vector<std::string> v) { p.frame.fname2 = v; })
        .property("_importloaded", [](const P& p) { return p.frame._importloaded; },
                  [](P& p, std::vector<std::int32_t> v) { p.frame._importloaded = v; })
        .property("pleaselinktostub", [](const P& p) { return p.frame.pleaselinktostub; },
                  [](P& p, std::int32_t v) { p.frame.pleaselinktostub = v; })
        .property("componentstobesaved", [](const P& p) { return p.frame.componentstobesaved; },
                  [](P& p, std::vector<std::string> v) { p.frame.componentstobesaved = v; });
    return b;
}

}  // namespace

// ---------------------------------------------------------------- colour

const sensordef& subsensorcolor::def() {
    // Built on the first call and shared by all instances. The order of the functions matters:
    // their index is what blockvalue receives, so green, second here, must stay c[1] there.
    static const sensordef d{
        "value",
        {fn("redcomponent", "Composante rouge", "Retourne la composante rouge du capteur de couleur entre 0 et 1",
            "Return color sensor red component between 0 and 1"),
         fn("greencomponent", "Composante verte", "Retourne la composante verte du capteur de couleur entre 0 et 1",
            "Return color sensor green component between 0 and 1"),
         fn("bluecomponent", "Composante bleue", "Retourne la composante bleue du capteur de couleur entre 0 et 1",
            "Return color sensor blue component between 0 and 1")},
        true, true};
    return d;
}

void subsensorcolor::start() {
    frame.start(*this, def(), "subsensorcolor");
    contacthooks(*this);
}

void subsensorcolor::update() { frame.frame(*this, *this, def()); }

// Picks entries more finely than commonentry does: a basic cube, cylinder or sphere is an entry of
// its own even inside a larger system, so its own material is read and not that of the whole.
void subsensorcolor::touch(eng::Collider& c) {
    eng::Object& o = c.object();
    // A collider on the sensor's direct parent is let through only if the list already counts it.
    if (!contacts.counted(c) && object().parent() == &o) return;
    eng::Object* e = nullptr;
    if (o.get<msystem>()) e = &o;
    else if (auto* m = o.get<msubsystem>();
             m && (m->internalname == "basic.cube" || m->internalname == "basic.cylinder" ||
                   m->internalname == "basic.sphere"))
        e = &o;
    else e = systemof(&o);
    // The sensor's own device is left out, as is a collider with no system above it.
    if (!e || e == frame.root.get()) return;
    float d = closestdistance(c, object().transform().position());
    // A distance of 0 means that the sensor's position lies in or on the shape. Ranking it at 1000
    // lets a shape seen from outside win: with one at 0.5 and one enclosing the sensor, the first
    // gives the colour.
    if (d == 0) d = 1000;
    contacts.touchby(*e, c, d);
}

bool subsensorcolor::getshortest(float& distance, float& red, float& green, float& blue) {
    // Cleared before anything can fail, so each false return leaves black behind and callers may
    // ignore the result.
    red = green = blue = 0;
    // nearest writes the distance and returns the entry's index, negative when the list is empty.
    // The index is tested only after the scaling, so the distance is divided even when nothing is
    // seen, but stays unscaled when there is no divisor.
    const int i = contacts.nearest(distance);
    const auto k = divisor(object());
    if (!k) return false;
    distance /= *k;
    if (i < 0) return false;
    materialcolour(contacts.entries()[std::size_t(i)].system.get(), red, green, blue);
    return true;
}

double subsensorcolor::blockvalue(std::size_t i) {
    float d, c[3];
    getshortest(d, c[0], c[1], c[2]);
    // An index past the three components falls back to red, which keeps the read inside the array.
    return c[i < 3 ? i : 0];
}
std::string subsensorcolor::debugtext(std::size_t i) { return twodigits(blockvalue(i)); }
Quenlet::Value subsensorcolor::pyvalue(std::size_t i) { return Quenlet::Value::single(float(blockvalue(i))); }
void subsensorcolor::touis() {
    settext(TXTR, "R=" + twodigits(blockvalue(0)));
    settext(TXTG, "G=" + twodigits(blockvalue(1)));
    settext(TXTB, "B=" + twodigits(blockvalue(2)));
}
// The colour sliders take the complement of the reading, unlike the other sensors' sliders: a red
// of 0.25 is mirrored as 0.75.
void subsensorcolor::touis2() {
    ps::mirror(SLR, 1 - blockvalue(0));
    ps::mirror(SLG, 1 - blockvalue(1));
    ps::mirror(SLB, 1 - blockvalue(2));
}
std::optional<Quenlet::Value> subsensorcolor::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                    Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

// ---------------------------------------------------------------- distance

const sensordef& subsensordistance::def() {
    static const sensordef d{"value",
                             {fn("distancesensor", "Capteur de distance (valeur entre 0 et 1)",
                                 "Retourne la valeur du capteur de distance entre 0 et 1",
                                 "Return distance sensor value between 0 and 1")}};
    return d;
}

void subsensordistance::start() {
    frame.start(*this, def(), "subsensordistance");
    contacthooks(*this);
}

void subsensordistance::update() { frame.frame(*this, *this, def()); }

namespace {
// Vectors no longer than 1e-5 become zero, which avoids dividing by almost nothing; the caller
// takes a zero result as having no direction.
eng::vec3 unitish(eng::vec3 v) {
    const float l = glm::length(v);
    return l > 1e-5f ? v / l : eng::vec3(0.0f);
}
}  // namespace

void subsensordistance::touch(eng::Collider& c) {
    // The sensor's own device never counts, or its body would be the nearest thing to the sensor.
    eng::Object* e = commonentry(c.object(), frame.root.get(), true);
    if (!e) return;
    const eng::vec3 p = object().transform().position();
    float d = closestdistance(c, p);
    if (d == 0) {
        // Inside the shape: the ray along local +x meets a concave mesh's far wall, a convex shape nowhere.
        const eng::mat4 m = object().transform().localToWorldMatrix();
        // The w of 0 drops the translation, so only the turned and scaled x axis is left, and
        // normalising removes the scale. hit.distance is then in world units, like
        // closestdistance.
        eng::vec3 dir = unitish(unitish(eng::vec3(m * eng::vec4(1, 0, 0, 0))));
        eng::RaycastHit hit;
        // On a miss d stays 0, so a convex shape around the sensor counts as the nearest possible.
        // The colour sensor does the opposite and ranks such a shape far away.
        if (glm::length(dir) > 0 && c.raycast(eng::Ray{p, dir}, hit, 10000.0f)) d = hit.distance;
    }
    // Called again on every stay callback, since the distance changes while the collider remains
    // in the trigger.
    contacts.touchby(*e, c, d);
}

// Divides the nearest world distance by the device's divisor: 3.7 with a divisor of 10 gives 0.37.
// False means either an empty list or no divisor, and distance should not be used then.
bool subsensordistance::getshortest(float& distance) {
    const int i = contacts.nearest(distance);
    const auto k = divisor(object());
    if (!k) return false;
    distance /= *k;
    return i >= 0;
}

double subsensordistance::value() {
    float d;
    // Both failures of getshortest read as 1, the far end, so a missing divisor looks the same as
    // an empty trigger.
    return getshortest(d) ? double(d) : 1.0;
}
double subsensordistance::blockvalue(std::size_t) { return value(); }
std::string subsensordistance::debugtext(std::size_t) { return twodigits(value()); }
Quenlet::Value subsensordistance::pyvalue(std::size_t) { return Quenlet::Value::single(float(value())); }
void subsensordistance::touis() { settext(TXT, twodigits(value())); }
void subsensordistance::touis2() { ps::mirror(SL, value()); }
std::optional<Quenlet::Value> subsensordistance::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                       Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

// ---------------------------------------------------------------- line and proximity

const sensordef& subsensorline::def() {
    static const sensordef d{"bvalue",
                             {fn("islinedetected", "Ligne détectée", "Retourne l'état du capteur de ligne",
                                 "Return line sensor stat")},
                             false, false, true, true, true};
    return d;
}

void subsensorline::start() {
    frame.start(*this, def(), "subsensorline");
    // Both words are translated once, at start, and debugtext returns the stored strings from then
    // on.
    _True = ps::tr("Vrai");
    _False = ps::tr("Faux");
    contacthooks(*this);
}
void subsensorline::update() { frame.frame(*this, *this, def()); }
void subsensorline::touch(eng::Collider& c) {
    // No distance is stored, because value() only asks whether the list is empty.
    if (eng::Object* e = commonentry(c.object(), frame.root.get(), false)) contacts.touchby(*e, c, std::nullopt);
}
double subsensorline::blockvalue(std::size_t) { return value() ? 1 : 0; }
std::string subsensorline::debugtext(std::size_t) { return value() ? _True : _False; }
Quenlet::Value subsensorline::pyvalue(std::size_t) { return Quenlet::Value::boolean(value()); }
void subsensorline::touis() { settoggle(TG, value()); }
std::optional<Quenlet::Value> subsensorline::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                   Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

const sensordef& subsensorproximity::def() {
    static const sensordef d{"bvalue",
                             {fn("isobjectdetected", "Objet détecté", "Retourne l'état du capteur de proximité",
                                 "Return proximity sensor stat")},
                             true, false, false, true, false};
    return d;
}

void subsensorproximity::start() {
    frame.start(*this, def(), "subsensorproximity");
    _True = ps::tr("Vrai");
    _False = ps::tr("Faux");
    contacthooks(*this);
}
void subsensorproximity::update() { frame.frame(*this, *this, def()); }
void subsensorproximity::touch(eng::Collider& c) {
    // With no distance to refresh, a collider that is already counted needs no further work on the
    // stay callbacks. The distance and colour sensors cannot stop here, as their ranking depends
    // on the current distance.
    if (contacts.counted(c)) return;
    if (eng::Object* e = commonentry(c.object(), frame.root.get(), true)) contacts.touchby(*e, c, std::nullopt);
}
double subsensorproximity::blockvalue(std::size_t) { return value() ? 1 : 0; }
std::string subsensorproximity::debugtext(std::size_t) { return value() ? _True : _False; }
Quenlet::Value subsensorproximity::pyvalue(std::size_t) { return Quenlet::Value::boolean(value()); }
void subsensorproximity::touis2() { settoggle(TG, value()); }
std::optional<Quenlet::Value> subsensorproximity::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                        Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

// ---------------------------------------------------------------- light

double computelightintensity::meanluma(const std::uint8_t* rgba, std::size_t pixels) {
    if (pixels == 0) return 0;
    double s = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgba + 4 * i;
        s += 0.2126 * p[0] / 255.0 + 0.7152 * p[1] / 255.0 + 0.0722 * p[2] / 255.0;
    }
    return s / double(pixels);
}

void computelightintensity::start() {
    // Each probe makes its own target, so several light sensors do not draw over each other's
    // image.
    lightsensor = std::make_shared<eng::RenderTexture>(16, 16, 24);
    auto* c = dynamic_cast<eng::Camera*>(camsensor.get());
    // A camera wired in camsensor is preferred; otherwise one on the same object is used and
    // stored there. With neither, no camera is pointed at the target.
    if (!c && (c = object().get<eng::Camera>())) camsensor = c;
    if (c) {
        c->targetTexture = lightsensor;
        c->sensor = true;  // drawn alongside the scene's cameras
    }
}

void computelightintensity::update() {
    // Until there is a texture with pixels, brightness keeps its last value, so a missing image
    // does not read as darkness.
    if (!lightsensor || !lightsensor->texture()) return;
    const auto& px = lightsensor->texture()->getPixels32();
    if (px.empty()) return;
    // meanluma steps through the pixels four bytes at a time, so a Color32 of another size would
    // shift each channel after the first pixel.
    static_assert(sizeof(eng::Color32) == 4);
    brightness = meanluma(reinterpret_cast<const std::uint8_t*>(px.data()), px.size());
}

const sensordef& subsensorlightintensity::def() {
    static const sensordef d{"value",
                             {fn("lightintensitysensor", "Capteur d'intensité lumineuse (valeur entre 0 et 1)",
                                 "Retourne la valeur du capteur d'intensité lumineuse entre 0 et 1",
                                 "Return light intensity sensor value between 0 and 1")}};
    return d;
}

void subsensorlightintensity::start() {
    frame.start(*this, def(), "subsensorlightintensity");
    // A probe wired in CLI is kept; the children are searched only when it is empty.
    if (!CLI)
        if (auto* c = object().getInChildren<computelightintensity>(true)) CLI = c;
    sensorhooks(
        *this, [](subsensorlightintensity& s) { s.glight = 0; },
        [](subsensorlightintensity& s) {
            // Only the probe and the trigger child are the sensor's own: others that are not parts go.
            std::size_t k = 0;
            // Works on a copy of the list, since destroying a child may change the parent's own
            // list during the loop.
            const std::vector<eng::Object*> kids = s.object().children();
            for (eng::Object* c : kids) {
                // The counter goes up for each child, kept or not, so the first two survive by
                // position alone. Of four children where only the last is a part, just the third
                // is destroyed. The order of the children in the scene therefore matters.
                if (k++ < 2 || c->get<msubsystem>()) continue;
                s.world().destroy(c);
            }
        });
}

void subsensorlightintensity::update() {
    const auto* c = dynamic_cast<computelightintensity*>(CLI.get());
    // The mean of the camera's luma and the knob, with a missing probe counted as 0: brightness
    // 0.3 and a knob of 50 give (0.3 + 0.5) * 0.5 = 0.4. It is computed before frame.frame so that
    // the frame works with this update's value.
    intensity = ((c ? c->brightness : 0.0) + double(glight)) * 0.5;
    frame.frame(*this, *this, def());
}
double subsensorlightintensity::blockvalue(std::size_t) { return intensity; }
std::string subsensorlightintensity::debugtext(std::size_t) { return twodigits(intensity); }
Quenlet::Value subsensorlightintensity::pyvalue(std::size_t) { return Quenlet::Value::real(intensity); }
void subsensorlightintensity::touis() { settext(TXT, twodigits(intensity)); }
void subsensorlightintensity::touis2() { ps::mirror(SL, intensity); }
std::optional<Quenlet::Value> subsensorlightintensity::Apply(const std::string& name, Quenlet::Machine&,
                                                             Quenlet::Scope*, Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

// ---------------------------------------------------------------- temperature and humidity

const sensordef& subsensortemperature::def() {
    static const sensordef d{"value", {fn("temperaturesensor", "Capteur de température",
                                          "Retourne la valeur du capteur de température", "Return temperature value")}};
    return d;
}
void subsensortemperature::start() {
    frame.start(*this, def(), "subsensortemperature");
    // Nothing to reset: the temperature is a setting of the scene, so it outlasts play and stop,
    // unlike the light knob.
    sensorhooks(*this, [](subsensortemperature&) {}, [](subsensortemperature&) {});
}
double subsensortemperature::blockvalue(std::size_t) { return temperature; }
std::string subsensortemperature::debugtext(std::size_t) { return twodigits(temperature); }
Quenlet::Value subsensortemperature::pyvalue(std::size_t) { return Quenlet::Value::real(temperature); }
void subsensortemperature::touis() { settext(TXT, twodigits(temperature)); }
void subsensortemperature::touis2() { ps::mirror(SL, temperature); }
std::optional<Quenlet::Value> subsensortemperature::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                          Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

const sensordef& subsensorwet::def() {
    static const sensordef d{"value", {fn("wetsensor", "Capteur d'humidité", "Retourne la valeur du capteur d'humidité",
                                          "Return wet value")}};
    return d;
}
void subsensorwet::start() {
    frame.start(*this, def(), "subsensorwet");
    // As with temperature, the humidity last set stays through play and stop.
    sensorhooks(*this, [](subsensorwet&) {}, [](subsensorwet&) {});
}
double subsensorwet::blockvalue(std::size_t) { return wet; }
std::string subsensorwet::debugtext(std::size_t) { return twodigits(wet); }
Quenlet::Value subsensorwet::pyvalue(std::size_t) { return Quenlet::Value::real(wet); }
void subsensorwet::touis() { settext(TXT, twodigits(wet)); }
void subsensorwet::touis2() { ps::mirror(SL, wet); }
std::optional<Quenlet::Value> subsensorwet::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                  Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

// ---------------------------------------------------------------- loudness

void computeloudness::update() {
    // Time builds up over frames and restarts from 0 at each sample, with the surplus dropped.
    // With frames of 0.03 s and a step of 0.1 s the sum reaches 0.12 on the fourth frame, so
    // samples come every 0.12 s. Between samples clipLoudness keeps its value.
    currentUpdateTime += float(world().clock().deltaTime());
    if (currentUpdateTime < updateStep) return;
    currentUpdateTime = 0;
    float sum = 0;
    // Without an audio system the sum stays 0 and the sensor hears silence.
    if (auto* a = world().findService<eng::AudioSystem>())
        for (eng::AudioSource* s : a->sources()) {
            if (!s->isPlaying()) continue;
            const float d = glm::length(s->object().transform().position() - object().transform().position());
            // The added 1 keeps the quotient finite for a source right at the probe: volume 1 adds
            // 1 at distance 0 and 0.2 at distance 4.
            sum += s->volume() / (d + 1);
        }
    // The divisor is fixed and not the number of sources, so more sources sound louder: one at
    // full volume on the spot gives 0.2, five give 1. Nothing is clamped here.
    clipLoudness = sum / 5;
}

const sensordef& subsensorsoundloudness::def() {
    static const sensordef d{"value",
                             {fn("loudnesssensor", "Capteur d'intensité sonore (valeur entre 0 et 1)",
                                 "Retourne la valeur du capteur d'intensité sonore entre 0 et 1",
                                 "Return loudness sensor value between 0 and 1")}};
    return d;
}
void subsensorsoundloudness::start() {
    frame.start(*this, def(), "subsensorsoundloudness");
    // The search runs only when CL was not wired in the scene.
    if (!CL)
        if (auto* c = object().getInChildren<computeloudness>(true)) CL = c;
    sensorhooks(*this, [](subsensorsoundloudness&) {}, [](subsensorsoundloudness&) {});
}
void subsensorsoundloudness::update() {
    // Copied before the frame runs; without a probe loudness keeps the value it had.
    if (auto* c = dynamic_cast<computeloudness*>(CL.get())) loudness = c->clipLoudness;
    frame.frame(*this, *this, def());
}
double subsensorsoundloudness::blockvalue(std::size_t) { return loudness; }
std::string subsensorsoundloudness::debugtext(std::size_t) { return twodigits(loudness); }
Quenlet::Value subsensorsoundloudness::pyvalue(std::size_t) {
    // Python receives a scaled whole number, while the text and the slider use loudness itself:
    // 0.5 becomes trunc(511.5) = 511 before satcut.
    return Quenlet::Value::real(double(satcut(std::trunc(loudness * 1023))));
}
void subsensorsoundloudness::touis() { settext(TXT, twodigits(loudness)); }
void subsensorsoundloudness::touis2() { ps::mirror(SL, loudness); }
std::optional<Quenlet::Value> subsensorsoundloudness::Apply(const std::string& name, Quenlet::Machine&,
                                                            Quenlet::Scope*, Quenlet::Args* pos, Quenlet::Kwargs* kw) {
    return applysensor(*this, name, pos, kw);
}

// ---------------------------------------------------------------- knobs and registration

namespace sensors {

// Does nothing without a current world. The readings return this field directly, so the next one
// already shows the new value; sensors created later start from their default.
void settemperature(double v) {
    if (auto* w = eng::World::current())
        for (auto* s : w->allOfType<subsensortemperature>()) s->temperature = v;
}
void setwet(double v) {
    if (auto* w = eng::World::current())
        for (auto* s : w->allOfType<subsensorwet>()) s->wet = v;
}
void setlight(double knob) {
    // Reaches the reading only at the sensor's next update, which averages it with the camera: a
    // knob of 50 is stored as 0.5 and adds 0.25 to intensity.
    if (auto* w = eng::World::current())
        for (auto* s : w->allOfType<subsensorlightintensity>()) s->glight = float(knob / 100.0);
}

}  // namespace sensors

// Looks the class up in the global registry on each call, so registertypes has to run first. A new
// sensor class needs a line below as well as a definition in registertypes.
#define VANTOR_REFLECTTYPE(cls) \
    const eng::reflect::Type* cls::reflectType() const { return eng::reflect::Registry::global().of<cls>(); }
VANTOR_REFLECTTYPE(subsensorcolor)
VANTOR_REFLECTTYPE(subsensordistance)
VANTOR_REFLECTTYPE(subsensorline)
VANTOR_REFLECTTYPE(subsensorproximity)
VANTOR_REFLECTTYPE(computelightintensity)
VANTOR_REFLECTTYPE(subsensorlightintensity)
VANTOR_REFLECTTYPE(subsensortemperature)
VANTOR_REFLECTTYPE(subsensorwet)
VANTOR_REFLECTTYPE(computeloudness)
VANTOR_REFLECTTYPE(subsensorsoundloudness)

void sensors::registertypes() {
    // These four run on every call, as they come before the check that ends a repeated one.
    registermotortypes();
    registerbricksensortypes();
    registerbricktypes();
    registertyretypes();
    // One class stands for the whole group below: once it is known, none of them is defined a
    // second time. Registering it elsewhere on its own would leave the others out.
    if (r::Registry::global().find("subsensordistance")) return;
    definesensor<subsensorcolor>("subsensorcolor")
        .field("TXTR", &subsensorcolor::TXTR).field("TXTG", &subsensorcolor::TXTG).field("TXTB", &subsensorcolor::TXTB)
        .field("SLR", &subsensorcolor::SLR).field("SLG", &subsensorcolor::SLG).field("SLB", &subsensorcolor::SLB);
    definesensor<subsensordistance>("subsensordistance")
        .field("SL", &subsensordistance::SL).field("TXT", &subsensordistance::TXT);
    definesensor<subsensorline>("subsensorline").field("TG", &subsensorline::TG);
    definesensor<subsensorproximity>("subsensorproximity").field("TG", &subsensorproximity::TG);
    // The two probes are defined directly, without definesensor, because they have no frame whose
    // fields could be exposed. The render target is left out, since start makes a new one.
    r::define<computelightintensity>("computelightintensity", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("brightness", &computelightintensity::brightness)
        .field("camsensor", &computelightintensity::camsensor);
    definesensor<subsensorlightintensity>("subsensorlightintensity")
        .field("intensity", &subsensorlightintensity::intensity)
        .field("glight", &subsensorlightintensity::glight)
        .field("CLI", &subsensorlightintensity::CLI)
        .field("SL", &subsensorlightintensity::SL).field("TXT", &subsensorlightintensity::TXT);
    definesensor<subsensortemperature>("subsensortemperature")
        .field("temperature", &subsensortemperature::temperature)
        .field("SL", &subsensortemperature::SL).field("TXT", &subsensortemperature::TXT);
    definesensor<subsensorwet>("subsensorwet")
        .field("wet", &subsensorwet::wet)
        .field("SL", &subsensorwet::SL).field("TXT", &subsensorwet::TXT);
    r::define<computeloudness>("computeloudness", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("updateStep", &computeloudness::updateStep)
        .field("currentUpdateTime", &computeloudness::currentUpdateTime)
        .field("clipLoudness", &computeloudness::clipLoudness);
    definesensor<subsensorsoundloudness>("subsensorsoundloudness")
        .field("loudness", &subsensorsoundloudness::loudness)
        .field("CL", &subsensorsoundloudness::CL)
        .field("SL", &subsensorsoundloudness::SL).field("TXT", &subsensorsoundloudness::TXT);
}
