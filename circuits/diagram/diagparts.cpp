/*
 * Couples the visible parts of a circuit board to the circuit simulation. While the global run
 * flag is set, the parts find their simulated elements by symbol class, read current and voltage,
 * and turn them into glow, digits, smoke or wheel motion; several also publish a value to the
 * schematic under a numeric property id. In the other direction, battery, switch and resistor
 * write to their element and then call analyse() so that the circuit is worked out again.
 * Electrical readings start from zero in each update, so a stopped run lets lamps fade and meters
 * fall to zero. registerdiagramtypes() describes the components to the reflection registry.
 */
#include "circuits/diagram/diagparts.h"

#include <cmath>

#include "circuits/diagram/diagram.h"
#include "circuits/diagram/diagvalues.h"
#include "circuits/schematic/asi.h"
#include "circuits/solver/elements.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include <tuple>
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "engine/core/transform.h"

using asics::asi;
using asics::asivalue;

namespace diagparts {

bool running() { return vantormain::globalrun; }

// Needed after a change to an element's resistance or switch position. Does nothing while there is
// no asi or it has no simulation.
void analyse() {
    asi* e = asi::getasi();
    if (e && e->sim) e->sim->needAnalyze();
}

// Picks the enabled camera with the greatest depth among those that do not render to a texture.
// Because the test is >=, the later of two equals wins: depths 0, 1, 1 give the third camera. The
// result can still be null, so callers have to check it.
eng::Camera* viewcamera(eng::World& w) {
    eng::Camera* top = nullptr;
    for (eng::Camera* c : w.allOfType<eng::Camera>())
        if (c->isActiveAndEnabled() && !c->targetTexture && (!top || c->depth >= top->depth)) top = c;
    return top ? top : eng::Camera::main(w);
}

// Looks through all hits of the ray, so an object in front of target does not hide it. The hit
// must be target itself; a hit reported for a child object does not count.
bool pointerover(eng::World& w, const eng::Object* target) {
    if (!target) return false;
    eng::Camera* cam = viewcamera(w);
    auto* physics = w.findService<eng::PhysicsWorld>();
    if (!cam || !physics) return false;
    eng::Ray ray = cam->screenPointToRay(w.service<eng::Input>().mousePosition());
    for (const eng::RaycastHit& h : physics->raycastAll(ray, 10))
        if (h.object() == target) return true;
    return false;
}

}  // namespace diagparts

namespace {
// Null for a missing object, renderer or material alike, so callers need a single test.
eng::Material* materialof(eng::Object* o) {
    auto* r = o ? o->get<eng::MeshRenderer>() : nullptr;
    return r && r->material() ? r->material().get() : nullptr;
}
// Where a part's symbols are looked up: the part itself when it carries the schematic, so that the parts
// of one device (a battery, a switch and a bulb on one board) each find their own; else its device.
eng::Object& ownsymbols(eng::Object& part) { return part.get<diagram>() ? part : *part.root(); }

// Looks at the first element of the list and no further: if that one is not a T the result is
// null, even when a later one would fit.
template <class T>
T* firstof(eng::Object& device, const char* cls) {
    auto list = asi::getvoltariselementfromassociatedasi(&device, cls, 0);
    return list.empty() ? nullptr : dynamic_cast<T*>(list.front().get());
}
}  // namespace

// Models the battery's limit by adjusting the resistor in series with its ideal source. overload
// is cleared on each step and published outside the run test, so stopping the run also withdraws
// the overload mark from the schematic.
void diag_battery::fixedUpdate() {
    eng::Object& device = ownsymbols(object());
    overload = false;
    if (diagparts::running()) {
        // The order matters: element 0 must be the voltage source and element 1 its series
        // resistor. With fewer than two elements, or other types, the battery is left untouched.
        auto els = asi::getvoltariselementfromassociatedasi(&device, "asi_battery", 1);
        auto* source = els.size() >= 2 ? dynamic_cast<Voltaris::DCVoltageSource*>(els[0].get()) : nullptr;
        auto* series = els.size() >= 2 ? dynamic_cast<Voltaris::Resistor*>(els[1].get()) : nullptr;
        if (source && series) {
            double R = series->resistance;
            double next = asics::batteryresistance(source->getVoltageDelta(), source->getCurrent(), R, maxcurrent, overload);
            // A new analysis is requested just when the resistance moved, so a steady battery does
            // not force one on each physics step.
            if (next != R) {
                series->resistance = next;
                diagparts::analyse();
            }
        }
    }
    asi::setpropfromassociatedasi(&device, 0x10000004, asivalue::ofbool(overload));
}

namespace {
// Emission on a material (the _EMISSION keyword with its colour).
void emit(eng::Material& m, eng::Color c) {
    m.enableKeyword("_EMISSION");
    m.setColor("_EmissionColor", c);
}
void shine(eng::Object& o, eng::Color c, float range) {
    if (auto* l = o.getInChildren<eng::Light>(true)) l->color = c, l->range = range;
}
}  // namespace

void diag_bulb::update() {
    eng::Object& device = ownsymbols(object());
    float P = 0;
    if (diagparts::running())
        if (auto* lamp = firstof<Voltaris::CircuitElement>(device, "asi_light"))
            P = float(lamp->getCurrent() * lamp->getVoltageDelta() * 0.25);
    I = (P + 4 * I) / 5;
    level = asics::trunc32(double(I) * 255);
    asi::setpropfromassociatedasi(&device, 0x10000002, asivalue::ofint(level));
    glow = std::fabs(I);
    // The glass and the filament glow (materials 2 and 4 of the bulb; the only one of a one-material item).
    if (auto* r = object().get<eng::MeshRenderer>()) {
        auto& mats = r->materials();
        eng::Color c{glow, glow, 0, 1};
        // Index 4 is read, so at least five materials are required; a shorter list lights its
        // first material instead.
        if (mats.size() > 4) emit(*mats[2], c), emit(*mats[4], c);
        else if (!mats.empty()) emit(*mats[0], c);
    }
    shine(object(), {glow, glow, 0, 1}, glow / 5);
}

// One symbol serves both kinds of meter. A resistance below 0.001 marks an ammeter and the current
// is shown; otherwise the voltage across the resistor is.
void diag_multimeter::update() {
    eng::Object& device = ownsymbols(object());
    value = 0;
    if (diagparts::running())
        if (auto* r = firstof<Voltaris::Resistor>(device, "asi_light"))
            value = float(r->resistance < 0.001 ? r->getCurrent() : r->getVoltageDelta());
    asi::setpropfromassociatedasi(&device, 0x10000001, asivalue::offloat(value));
    // The decimal position of the previous frame goes in and the new one replaces it below, so the
    // display format carries over from frame to frame.
    asics::meterreading m = asics::meterdisplay(value, DecimalPositions);
    DisplayDigits = m.digits;
    DecimalPositions = m.decimals;
    NegativeValue = m.negative;
    // Copying the fields is enough: the screen compares them with what it last drew and redraws
    // itself on a difference.
    if (auto* screen = dynamic_cast<CircuitboardMultimeterScreen*>(cms.get())) {
        screen->DisplayDigits = DisplayDigits;
        screen->DecimalPositions = DecimalPositions;
        screen->NegativeValue = NegativeValue;
    }
}

// Checks all eight display objects once. If one is missing or has no mesh renderer, ready is not
// set and update() returns early, which is why redraw() can use the pointers without testing them.
void CircuitboardMultimeterScreen::start() {
    for (eng::Object* o : {Digit0.get(), Digit1.get(), Digit2.get(), Digit3.get(), Decimal0.get(), Decimal1.get(),
                           Decimal2.get(), SignNegative.get()})
        if (!o || !o->get<eng::MeshRenderer>()) {
            eng::Log::warning("Warning! CircuitboardMultimeterScreen script attached to game object " + object().name() +
                              " doesn't have one or more of it's public screen display digits assigned in the Inspector!");
            return;
        }
    ready = true;
    for (eng::Object* o : {Digit0.get(), Digit1.get(), Digit2.get(), Digit3.get()})
        if (auto* m = materialof(o)) m->setMainTextureScale(_textureSize);
    redraw();
}

void CircuitboardMultimeterScreen::update() {
    if (!ready) return;
    // 0 shows no decimal point and 1 to 3 select Decimal0 to Decimal2. Clamping comes before the
    // comparison, so an out-of-range value does not cause a redraw on each frame.
    DecimalPositions = std::clamp(DecimalPositions, 0, 3);
    if (DisplayDigits != _digitsLast || NegativeValue != lastnegative_ || DecimalPositions != lastdecimals_) redraw();
}

void CircuitboardMultimeterScreen::redraw() {
    SignNegative->setActive(NegativeValue);
    eng::Object* points[3] = {Decimal0.get(), Decimal1.get(), Decimal2.get()};
    for (int k = 0; k < 3; ++k) points[k]->setActive(DecimalPositions == k + 1);
    std::string t = DisplayDigits;
    // Padding on the right keeps short texts left-aligned: "12" puts 1 on Digit3 and 2 on Digit2
    // and leaves the other two blank. Of a longer text the first four characters are shown.
    if (t.size() <= 3) t += "    ";
    eng::Object* digits[4] = {Digit0.get(), Digit1.get(), Digit2.get(), Digit3.get()};
    for (int k = 0; k < 4; ++k) {
        // Digit0 is the rightmost: it shows character 3.
        char c = std::size_t(3 - k) < t.size() ? t[std::size_t(3 - k)] : ' ';
        // Hexadecimal digits of either case give 0 to 15; other characters give -1, which hides
        // the digit.
        int n = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        digits[k]->setActive(n >= 0);
        // The digit texture is addressed as a grid of four by four cells, each a quarter wide and
        // high. 'A' is 10, so column 2 and row 2, offset (0.5, -0.5).
        if (auto* m = materialof(digits[k]))
            m->setMainTextureOffset(n >= 0 ? eng::vec2{float(n % 4) * 0.25f, -float(n / 4) * 0.25f} : eng::vec2{0, 0});
    }
    _digitsLast = DisplayDigits;
    lastnegative_ = NegativeValue;
    lastdecimals_ = DecimalPositions;
}

// Keeps the part's own colour, because update() repaints it on each frame, and opens the switch
// whatever stat held before.
void diag_switch::start() {
    if (auto* m = materialof(clickpart.get())) savecol = m->color();
    stat = false;
}

bool diag_switch::pointed() { return diagparts::pointerover(object().world(), clickpart.get()); }

void diag_switch::update() {
    auto* mat = materialof(clickpart.get());
    // Restoring the colour ahead of the run test removes the highlight as soon as the pointer
    // leaves or the run stops.
    if (mat) mat->setColor(savecol);
    if (!diagparts::running()) return;
    if (clickpart && pointed()) {
        if (mat) mat->setColor({0, 1, 1, 1});
        if (object().world().service<eng::Input>().getMouseButtonDown(0)) toggle();
    }
    eng::Object& device = ownsymbols(object());
    asi::setpropfromassociatedasi(&device, 0x10000006, asivalue::ofint(stat ? 1 : 0));
    if (auto* sw = firstof<Voltaris::SwitchSPST>(device, "asi_contact")) {
        int want = stat ? 0 : 1;  // position 0 is closed
        // Comparing with the element's own position, not with the last click, also brings a newly
        // found element into line with stat.
        if (sw->position != want) {
            sw->setPosition(want);
            diagparts::analyse();
        }
    }
}

// Turns the lever by 5 degrees per physics step, so a full throw between 0 and -45 takes nine
// steps. It also runs while the simulation is stopped, letting a started movement finish.
void diag_switch::fixedUpdate() {
    eng::Object* lever = rotatepart.get();
    float step = 0;
    if (stat && angle > -45) step = -5;
    else if (!stat && angle < 0) step = 5;
    if (step == 0) return;
    angle += step;
    if (lever) {
        eng::Transform& t = lever->transform();
        // The step is multiplied onto the present rotation, so angle and the lever's transform
        // must change together; setting one alone would shift the end positions.
        t.setLocalRotation(t.localRotation() * eng::eulerToQuat({0, 0, step}));
    }
}

// The parent of ps is what gets hidden here and shown on burn-out, not ps itself.
void diag_led::start() {
    if (eng::Object* smoke = ps.get())
        if (eng::Object* p = smoke->parent()) p->setActive(false);
}

void diag_led::reset() {
    destroyed = false;
    start();
}

void diag_led::update() {
    eng::Object& device = ownsymbols(object());
    float P = 0;
    if (diagparts::running())
        if (auto* led = firstof<Voltaris::LEDElm>(device, "asi_led")) {
            P = float(led->getCurrent() * led->getVoltageDelta());
            // Strictly above the limit: the LED burns out and stops conducting.
            if (led->getCurrent() > maxcurrent) {
                if (eng::Object* smoke = ps.get())
                    if (eng::Object* p = smoke->parent()) p->setActive(true);
                led->setForwardDrop(100000);
                destroyed = true;
                asi::setpropfromassociatedasi(&device, 0x10000014, asivalue::ofbool(true));
            }
        }
    I = (4 * I + 0.25f * P) / 5;
    intensity = std::fabs(I) * 100;
    if (auto* m = materialof(&object())) {
        // Set again on each frame, so a change of col shows at once. The emission is a fifth of
        // the colour given to the light.
        m->setColor(col);
        emit(*m, {intensity * col.r / 5, intensity * col.g / 5, intensity * col.b / 5, 1});
    }
    shine(object(), {intensity * col.r, intensity * col.g, intensity * col.b, 1}, intensity / 5);
}

// Passes R to the simulated resistor while running; a value changed during a stop arrives on the
// first running frame. Both sides of the comparison are the same float widened to double after the
// write, so one change causes one analysis.
void diag_resistor::update() {
    eng::Object& device = ownsymbols(object());
    if (diagparts::running())
        if (auto* r = firstof<Voltaris::Resistor>(device, "asi_light"))
            if (r->resistance != double(R)) {
                r->resistance = double(R);
                asi::setpropfromassociatedasi(&device, 0x10000009, asivalue::offloat(R));
                diagparts::analyse();
            }
    if (!ui && panelshown) panelshown = false;  // the panel was closed from outside
    // The right button opens the panel whether or not the simulation runs.
    if (clickpart && object().world().service<eng::Input>().getMouseButtonDown(1) &&
        diagparts::pointerover(object().world(), clickpart.get()))
        openpanel();
}

// Stops at the shorter of the two lists, so a model with fewer band renderers than computed
// colours is fine.
void diag_resistor::setcolors() {
    cols = asics::resistorbands(double(R));
    for (std::size_t k = 0; k < renderers.size() && k < cols.size(); ++k)
        if (auto* m = materialof(renderers[k].get())) m->setColor({cols[k].r, cols[k].g, cols[k].b, cols[k].a});
}

// Fills inf from R just here. showbox() is separate so that it can reopen the panel with the
// user's text still in inf.
void diag_resistor::openpanel() {
    inf = eng::text::format(double(R), "G15");
    panelshown = true;
    showbox();
}

// Closes an earlier box first, so this resistor has one panel at a time. The handlers hold a
// reference instead of this, since the box may outlive the component; me() then gives null and
// they do nothing.
void diag_resistor::showbox() {
    closepanel();
    eng::Ref<eng::Component> self(this);
    auto me = [self] { return dynamic_cast<diag_resistor*>(self.get()); };
    auto& box = eng::widgets::MessageBox::show(
        object().world(), object().root()->name() + " (\u03A9)", "",
        {{"OK",
          [me](const std::vector<std::string>& fields) {
              diag_resistor* r = me();
              if (!r) return;
              // ui is dropped before ok() runs, so ok() uses the text taken from fields, and its
              // closepanel() has no box left to destroy.
              r->ui = {};
              if (!fields.empty()) r->inf = fields[0];
              if (!r->ok()) r->showbox();  // an unreadable value keeps the panel, with what was typed
          }},
         {language::gettranslation("Annuler"),
          [me](const std::vector<std::string>&) {
              if (diag_resistor* r = me()) r->ui = {}, r->cancel();
          }}},
        {{"R", inf, false}});
    ui = eng::Ref<eng::Object>(&box.object());
}

void diag_resistor::closepanel() {
    if (eng::Object* o = ui.get()) {
        // The box sits under the dialog layer's modal cover: both go.
        eng::Object* cover = o->parent();
        o->world().destroy(cover ? cover : o);
    }
    ui = {};
}

// Takes the text from the open box if there is one, else from inf. On failure R, the bands and the
// panel stay as they were. On success the simulation is not touched here; update() passes the new
// R on.
bool diag_resistor::ok() {
    if (eng::Object* o = ui.get())
        if (auto* box = o->get<eng::widgets::MessageBox>(); box && !box->fieldObjects().empty())
            if (auto* f = box->fieldObjects()[0]->get<eng::ui::InputField>()) inf = f->text();
    double v = R;
    // Checked after narrowing, since R is a float: 1e39 is finite as a double but becomes infinite
    // as a float and is refused.
    if (!asics::parseresistance(inf, v) || !std::isfinite(float(v))) return false;
    R = float(v);
    panelshown = false;
    closepanel();
    setcolors();
    return true;
}

void diag_resistor::cancel() {
    panelshown = false;
    closepanel();
}

// Infinity and NaN leave the present R in place, and a negative value becomes 0. The bands are
// recoloured to match.
void diag_resistor::restore(float r) {
    if (!std::isfinite(r)) {
        eng::Log::warning("diag_resistor: a stored resistance that is not a number is not used");
        return;
    }
    R = r < 0 ? 0 : r;
    setcolors();
}

void diag_robot::start() {
    torquel = speedl = torquer = speedr = 0;
    recordposes();
    if (auto* m = object().root()->get<msystem>()) {
        eng::Ref<eng::Component> self(this);
        // Records the poses again whenever the device saves its initial state, so a later run
        // starts from there. The handler goes through a reference because the component may be
        // gone when it is called.
        m->externsaveinitial.add([self] {
            if (auto* r = dynamic_cast<diag_robot*>(self.get())) r->recordposes();
        });
    }
}

// Poses are stored by position in the walk, with no object identity. restoreposes() must walk the
// same hierarchy in the same order, or poses land on the wrong objects.
void diag_robot::recordposes() {
    savepos.clear(), saverot.clear();
    object().walk([&](eng::Object& o) {
        savepos.push_back(o.transform().localPosition());
        saverot.push_back(o.transform().localRotation());
        return true;
    });
}

void diag_robot::restoreposes() {
    std::size_t i = 0;
    object().walk([&](eng::Object& o) {
        // Objects beyond the recorded count keep their present pose.
        if (i >= savepos.size()) return false;
        o.transform().setLocalPosition(savepos[i]);
        o.transform().setLocalRotation(saverot[i]);
        // Without this a body would carry the speed of the last run into the new one.
        if (auto* b = o.get<eng::RigidBody>()) b->setVelocity({0, 0, 0}), b->setAngularVelocity({0, 0, 0});
        ++i;
        return true;
    });
}

void diag_robot::fixedUpdate() {
    bool on = diagparts::running();
    // Acts on the change from stopped to running, so the robot stays where it came to rest until
    // the next start.
    if (on && !lastsautosimulation) restoreposes();
    torquel = speedl = torquer = speedr = 0;
    if (on) {
        auto motors = asi::getvoltariselementfromassociatedasi(object().root(), "asi_mot", 0);
        // The first motor found drives the left wheel and the second the right; further ones are
        // ignored.
        for (std::size_t k = 0; k < motors.size() && k < 2; ++k) {
            if (!motors[k]) continue;
            // Torque is a magnitude and the direction lies in the speed: 0.5 current and -3 volts
            // give torque 1 and speed -150. Values that are not finite become 0 before they reach
            // the physics joints.
            float torque = float(2 * std::fabs(motors[k]->getCurrent())), speed = float(50 * motors[k]->getVoltageDelta());
            (k == 0 ? torquel : torquer) = std::isfinite(torque) ? torque : 0;
            (k == 0 ? speedl : speedr) = std::isfinite(speed) ? speed : 0;
        }
    }
    // Runs while stopped too, so that the joints receive zero speed and zero force.
    for (auto [h, torque, speed] : {std::tuple{hl.get(), torquel, speedl}, std::tuple{hr.get(), torquer, speedr}})
        if (auto* j = dynamic_cast<eng::HingeJoint*>(h)) {
            eng::JointMotor m = j->motor();  // free spin kept
            m.targetVelocity = speed, m.force = torque;
            j->setMotor(m);
        }
    lastsautosimulation = on;
}

// Fixes the entering body to the body of this object's parent. Both need a rigid body on the
// object itself, and the parent's own colliders are ignored.
void diag_attach::onTriggerEnter(eng::Collider& other) {
    eng::Object& o = other.object();
    if (o.name() == "dontattach") return;
    auto* body = o.get<eng::RigidBody>();
    eng::Object* parent = object().parent();
    auto* parentbody = parent ? parent->get<eng::RigidBody>() : nullptr;
    if (!body || !parentbody || body == parentbody) return;
    // A body that enters again, or with a second collider, is already held and gets no second
    // joint.
    for (auto& j : FJs)
        if (auto* fj = dynamic_cast<eng::FixedJoint*>(j.get()))
            if (fj->object().get<eng::RigidBody>() == body) return;
    // The joint sits on the foreign object, so FJs is the record release() needs to find it again.
    auto* fj = o.add<eng::FixedJoint>();
    fj->setConnectedBody(parentbody);
    fj->setConnectedMassScale(0.01f);
    FJs.push_back(eng::Ref<eng::Component>(fj));
}

void diag_attach::release() {
    // References that have become empty are skipped. Clearing the list afterwards lets the same
    // bodies be attached again.
    for (auto& j : FJs)
        if (eng::Component* c = j.get()) c->object().world().destroy(c);
    FJs.clear();
}

void diag_attach::fixedUpdate() {
    bool on = diagparts::running();
    // Glued objects come apart when the run ends, so Stop and reset leave nothing stuck.
    if (wasrunning && !on) release();
    wasrunning = on;
}

// These overrides look up the descriptions that registerdiagramtypes() defines, so registration
// belongs before their use.
const eng::reflect::Type* CircuitboardMultimeterScreen::reflectType() const {
    return eng::reflect::Registry::global().of<CircuitboardMultimeterScreen>();
}
const eng::reflect::Type* diag_robot::reflectType() const { return eng::reflect::Registry::global().of<diag_robot>(); }
const eng::reflect::Type* diag_attach::reflectType() const { return eng::reflect::Registry::global().of<diag_attach>(); }
const eng::reflect::Type* diag_led::reflectType() const { return eng::reflect::Registry::global().of<diag_led>(); }
const eng::reflect::Type* diag_resistor::reflectType() const { return eng::reflect::Registry::global().of<diag_resistor>(); }
const eng::reflect::Type* diag_battery::reflectType() const { return eng::reflect::Registry::global().of<diag_battery>(); }
const eng::reflect::Type* diag_bulb::reflectType() const { return eng::reflect::Registry::global().of<diag_bulb>(); }
const eng::reflect::Type* diag_multimeter::reflectType() const { return eng::reflect::Registry::global().of<diag_multimeter>(); }
const eng::reflect::Type* diag_switch::reflectType() const { return eng::reflect::Registry::global().of<diag_switch>(); }

// The flag makes repeated calls harmless. The strings are the names reflection knows the fields
// by, so a renamed member can keep its old string.
void registerdiagramtypes() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::draw2d::registerDraw2dTypes();  // the board's paint surface
    diagram::registertypes();
    eng::reflect::define<diag_battery>("diag_battery", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("maxcurrent", &diag_battery::maxcurrent);
    eng::reflect::define<diag_bulb>("diag_bulb", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("I", &diag_bulb::I);
    eng::reflect::define<diag_multimeter>("diag_multimeter", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("value", &diag_multimeter::value)
        .field("cms", &diag_multimeter::cms);
    eng::reflect::define<diag_switch>("diag_switch", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("rotatepart", &diag_switch::rotatepart)
        .field("clickpart", &diag_switch::clickpart)
        .field("stat", &diag_switch::stat)
        .field("angle", &diag_switch::angle)
        .field("pleaseresetforraycasttime", &diag_switch::pleaseresetforraycasttime);
    eng::reflect::define<diag_led>("diag_led", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("maxcurrent", &diag_led::maxcurrent)
        .field("ps", &diag_led::ps);
    eng::reflect::define<CircuitboardMultimeterScreen>("CircuitboardMultimeterScreen", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("NegativeValue", &CircuitboardMultimeterScreen::NegativeValue)
        .field("DisplayDigits", &CircuitboardMultimeterScreen::DisplayDigits)
        .field("DecimalPositions", &CircuitboardMultimeterScreen::DecimalPositions)
        .field("Digit0", &CircuitboardMultimeterScreen::Digit0)
        .field("Digit1", &CircuitboardMultimeterScreen::Digit1)
        .field("Digit2", &CircuitboardMultimeterScreen::Digit2)
        .field("Digit3", &CircuitboardMultimeterScreen::Digit3)
        .field("Decimal0", &CircuitboardMultimeterScreen::Decimal0)
        .field("Decimal1", &CircuitboardMultimeterScreen::Decimal1)
        .field("Decimal2", &CircuitboardMultimeterScreen::Decimal2)
        .field("SignNegative", &CircuitboardMultimeterScreen::SignNegative);
    // The recorded poses are not listed, as start() takes them afresh from the hierarchy.
    eng::reflect::define<diag_robot>("diag_robot", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("hl", &diag_robot::hl)
        .field("hr", &diag_robot::hr);
    eng::reflect::define<diag_attach>("diag_attach", eng::reflect::Kind::Component).base<eng::Component>().component();
    eng::reflect::define<diag_resistor>("diag_resistor", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("R", &diag_resistor::R)
        .field("renderers", &diag_resistor::renderers)
        .field("clickpart", &diag_resistor::clickpart);
}
