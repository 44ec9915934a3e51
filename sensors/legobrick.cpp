/*
 * Lets two programmable bricks drive the motors and read the sensors mounted below them, from
 * graphical blocks or from Python calls. startbrick hooks the brick into the life of its piece; at
 * play, collect lists the peripherals among its descendants, and both routes look them up by port.
 * linkstub hands out consecutive block ids and installs the handlers, while bindall registers the
 * Python names and Apply turns a name's position in functions() back into an action and a port.
 * The order of tables, menus and enums is therefore a shared contract. touis mirrors the readings
 * on the panels.
 */
#include "sensors/legobrick.h"

#include <cmath>

#include "blocks/interpretor.h"
#include "components/ledfont.h"
#include "components/subbasicbody.h"
#include "core/msubsystem.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace ps = partscaffold;
namespace r = eng::reflect;

namespace {

// The position in this table is the family number that motorcall switches on, and it also indexes
// the samples and helps below. Reordering one table means reordering them all.
const char* const families[6] = {"run_forever", "run_to_abs_pos", "run_to_rel_pos", "run_timed", "stop", "position"};
const char* const motorsamples[6] = {
    ".run_forever(speed_sp=1000)",
    ".run_to_abs_pos(speed_sp=1000,position_sp=360,stop_action=\"brake\")",
    ".run_to_rel_pos(speed_sp=1000,position_sp=360,stop_action=\"brake\")",
    ".run_timed(speed_sp=1000,time_sp=10000,stop_action=\"brake\")",
    ".stop(stop_action=\"brake\")",
    ".position()"};
// The helps name the words a call takes ("brake", "position_sp"), so a copied call works.
const char* const motorhelpfr[6] = {
    "Paramètre: speed_sp=<vitesse entre -1000 et 1000>",
    "Paramètres: speed_sp=<vitesse entre 0 et 1000>, position_sp=<rotation absolue>, stop_action=\"<mode d'arrêt : "
    "brake|hold|coast>\"",
    "Paramètres: speed_sp=<vitesse entre 0 et 1000>, position_sp=<rotation relative>, stop_action=\"<mode d'arrêt : "
    "brake|hold|coast>\"",
    "Paramètres: speed_sp=<vitesse entre 0 et 1000>, time_sp=<durée en ms>, stop_action=\"<mode d'arrêt : "
    "brake|hold|coast>\"",
    "Paramètre: stop_action=\"<mode d'arrêt : brake|hold|coast>\"",
    "Paramètre: Aucun"};
const char* const motorhelpen[6] = {
    "Argument: speed_sp=<between -1000 et 1000>",
    "Arguments: speed_sp=<between -1000 et 1000>, position_sp=<absolute rotation>, stop_action=\"<stop mode: "
    "brake|hold|coast>\"",
    "Arguments: speed_sp=<between -1000 et 1000>, position_sp=<relative rotation>, stop_action=\"<stop mode: "
    "brake|hold|coast>\"",
    "Arguments: speed_sp=<between -1000 et 1000>, time_sp=<duration in ms>, stop_action=\"<stop mode: "
    "brake|hold|coast>\"",
    "Argument: stop_action=\"<stop mode: brake|hold|coast>\"",
    "Argument: None"};
// Tails for the commented starter program: getstartprog puts the prefix and the motor letters in
// front, and the line break is already included.
const char* const startmotor[6] = {
    "run_forever(speed_sp=1000)\n",
    "run_to_abs_pos(speed_sp=1000,position_sp=360,stop_action=\"brake\")\n",
    "run_to_rel_pos(speed_sp=1000,position_sp=360,stop_action=\"brake\")\n",
    "run_timed(speed_sp=1000,time_sp=10000,stop_action=\"brake\")\n",
    "stop(stop_action=\"brake\")\n",
    "position()\n"};
const char* const nonehelpfr = "Paramètre: Aucun";
const char* const nonehelpen = "Argument: None";
const char* const colhelpfr = "Paramètre: Aucun pour lumière, ou 0 pour rouge, 1 pour vert, 2 pour bleu";
const char* const colhelpen = "Argument: None for light, 0 for red, 1 for green, 2 for blue";
const char* const colours = "#706025#e6bf4c";

bool fr() { return language::newlang == "fr"; }

// Python names are bound flat: "motorA.run_forever" becomes "motorA_run_forever". bindall and the
// keyword list both use this function, so the rewritten source and the bound name agree.
std::string bound(std::string s) {
    for (char& c : s)
        if (c == '.') c = '_';
    return s;
}

void settext(const eng::Ref<eng::Component>& t, const std::string& s) {
    // A missing widget, or one of another kind, is skipped, so a brick without its panels still
    // works.
    if (auto* x = dynamic_cast<eng::ui::Text*>(t.get())) x->setText(s);
}
void setbg(const eng::Ref<eng::Component>& g, eng::Color c) {
    if (auto* x = dynamic_cast<eng::ui::Graphic*>(g.get())) x->color = c;
}
// An index past the end yields a shared empty reference, which the setters above ignore. The panel
// lists may therefore be shorter than the number of ports.
const eng::Ref<eng::Component>& at(const std::vector<eng::Ref<eng::Component>>& v, std::size_t i) {
    static const eng::Ref<eng::Component> none;
    return i < v.size() ? v[i] : none;
}
// Run before the connected ports are painted, so that a port without a peripheral stays grey.
void grey(const std::vector<eng::Ref<eng::Component>>& v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) setbg(at(v, i), {0.5f, 0.5f, 0.5f, 0.5f});
}
std::string num(float v) { return eng::text::general(v); }

// The named argument `key` in text form; nullopt when absent. None reads as "".
std::optional<std::string> namedtext(Quenlet::Kwargs* named, const char* key) {
    if (!named) return std::nullopt;
    // Argument names are stored as interned numbers, so the key is interned once and then compared
    // as an integer.
    const int id = Quenlet::intern(key);
    for (auto& [k, v] : *named)
        if (k == id) return Quenlet::plainText(v);
    return std::nullopt;
}
// An absent argument, text that is not a number, and an infinite or NaN value all become 0, so the
// motor methods receive finite numbers. Going through text also lets a numeric string work as a
// number.
double namednumber(Quenlet::Kwargs* named, const char* key) {
    auto t = namedtext(named, key);
    if (!t) return 0;
    auto d = eng::text::parseDouble(*t);
    return d && std::isfinite(*d) ? *d : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- shared

legomotor* legobrick::motoron(std::int32_t p) const { return on<legomotor>(motors, p); }

// Runs one Python motor call. The stop mode is stored before the action starts, so the action
// already uses it, and a wrong mode raises an error before the motor is commanded. Apart from
// position, the families return no value.
std::optional<Quenlet::Value> legobrick::motorcall(int family, std::int32_t port, const std::string& b, Quenlet::Kwargs* named) {
    legomotor* m = motoron(port);
    if (!m) Quenlet::typeError("no motor connected to this port for " + b);
    double speed = namednumber(named, "speed_sp");
    // Speeds outside the range are clamped: 1500 becomes 1000 and -2000 becomes -1000. A call
    // without speed_sp runs at 0.
    speed = speed > 1000 ? 1000 : speed < -1000 ? -1000 : speed;
    const double position = namednumber(named, "position_sp");
    const double ms = namednumber(named, "time_sp");
    // Without stop_action, or with an empty one, the motor keeps the mode set by an earlier call.
    if (auto a = namedtext(named, "stop_action")) {
        if (*a == "coast") m->stopmode = 0;
        else if (*a == "brake") m->stopmode = 1;
        else if (*a == "hold") m->stopmode = 2;
        else if (!a->empty()) Quenlet::typeError("invalid stop_action mode for " + b);
    }
    switch (family) {
    case 0: m->runforever(speed); break;
    case 1: m->runtoabs(speed, position); break;
    case 2: m->runtorel(speed, position); break;
    case 3: m->runtimed(speed, ms, world().clock().tickMs()); break;
    // The current tick goes along with the duration, as the motor needs a starting point for its
    // timing.
    case 4: m->stop(); break;
    // Family 5, position: the angle is cut toward zero, so 359.9 answers 359 and -10.7 answers
    // -10.
    default: return Quenlet::Value::int32(satcut(std::trunc(m->currentangle)));
    }
    return std::nullopt;
}

std::int32_t legobrick::colouranswer(float rv, float gv, float bv, float lv, Quenlet::Args* positional) {
    // Without an argument the answer is the light level. Otherwise 0, 1 and 2 choose red, green
    // and blue, and any other number, or text that is not an integer, answers 0.
    if (!positional || positional->empty()) return satcut(lv);
    auto k = eng::text::parseInt32(Quenlet::plainText((*positional)[0]));
    if (!k) return 0;
    return *k == 0 ? satcut(rv) : *k == 1 ? satcut(gv) : *k == 2 ? satcut(bv) : 0;
}

// The numbering follows the block menu (light, red, green, blue) and so differs from the Python
// argument above, where 0 means red. An unknown choice, such as the -1 from choice(), gives no
// value.
std::optional<float> legobrick::component(float rv, float gv, float bv, float lv, std::int32_t which) {
    switch (which) {
    case 0: return lv;
    case 1: return rv;
    case 2: return gv;
    case 3: return bv;
    default: return std::nullopt;
    }
}

void legobrick::showmotors(std::size_t n) {
    grey(motpanels, n);
    grey(motpospanels, n);
    // Each port shows the motor the brick drives: the first on it.
    for (std::int32_t p = 1; p <= std::int32_t(n); ++p) {
        legomotor* m = motoron(p);
        if (!m) continue;
        const std::size_t i = std::size_t(p - 1);
        settext(at(motvals, i), num(m->curpower));
        settext(at(motposvals, i), eng::text::format(m->currentangle, "00000") + "°");
        setbg(at(motpospanels, i), {0, 0.1f, 0, 0.5f});
        const float pw = m->curpower;
        // Power is shown as colour strength, red for backwards and blue for forwards: -500 gives
        // red 0.5 and 250 gives blue 0.25.
        setbg(at(motpanels, i), pw < 0 ? eng::Color{-pw / 1000, 0, 0, 0.5f} : eng::Color{0, 0, pw / 1000, 0.5f});
    }
}

void legobrick::showcolours(std::size_t n) {
    grey(copanels, n);
    for (std::int32_t p = 1; p <= std::int32_t(n); ++p) {
        const std::size_t i = std::size_t(p - 1);
        float rv, gv, bv, lv;
        // cols holds the colour sensors of either brick, so both classes are tried on each port.
        if (auto* c = on<sublegoev3colorsensor>(cols, p)) rv = c->rv, gv = c->gv, bv = c->bv, lv = c->lv;
        else if (auto* c4 = on<sublegoev4colorsensor>(cols, p)) rv = c4->rv, gv = c4->gv, bv = c4->bv, lv = c4->lv;
        else continue;
        settext(at(covals, i), "R=" + num(rv) + " G=" + num(gv) + "\nB=" + num(bv) + " L=" + num(lv));
        // Dividing by 512 keeps the tint moderate: a full channel reads 350 and paints about 0.68.
        setbg(at(copanels, i), {rv / 512, gv / 512, bv / 512, 0.5f});
    }
}

std::string legobrick::prefix(const std::string& module) {
    std::string a, b;
    // names() fills two strings and the second one is the prefix; the first is dropped.
    ps::names(object(), module, "", a, b);
    return b;
}

// Gives each function its Python name under the module and remembers its position. That position
// in fns is what Apply decodes, so the list passed here must be the brick's own functions().
void legobrick::bindall(Quenlet::Machine& m, const std::string& module, const std::vector<std::string>& fns) {
    machine = &m;
    const std::string pre = prefix(module);
    // The lists are rebuilt from nothing, so names bound earlier under another module no longer
    // resolve in indexof.
    fnames.clear();
    fnames2.clear();
    index_.clear();
    for (std::size_t i = 0; i < fns.size(); ++i) {
        // fnames2 keeps the dotted spelling and fnames the flat one; entries with the same index
        // belong together.
        fnames2.push_back(pre + fns[i]);
        fnames.push_back(bound(pre + fns[i]));
        index_.emplace(fnames.back(), i);
        Quenlet::Language::bind(m, fnames.back(), *this);
    }
    fname = fnames.empty() ? "" : fnames[0];
    fname2 = fnames2.empty() ? "" : fnames2[0];
}

std::optional<std::size_t> legobrick::indexof(const std::string& name) const {
    auto it = index_.find(name);
    // An unknown name gives no index, and Apply then returns nothing instead of raising an error.
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

// Reads the menu choice of block number count at the given slot, or -1 when either is out of
// range. In the calls here the first, second and third field of a block's text are slots 1, 3 and
// 5.
std::int32_t legobrick::choice(const _iS& piS, std::int32_t count, std::uint32_t slot) {
    // The sign is tested before the cast, since a negative count would turn into a huge index.
    if (count < 0 || std::size_t(count) >= piS._iSis.size()) return -1;
    const auto& c = piS._iSis[std::size_t(count)].pccvalues;
    return slot < c.size() ? c[slot] : -1;
}

void legobrick::reset() {
    for (auto& m : motors)
        if (auto* x = dynamic_cast<legomotor*>(m.get())) x->reset();
}

// Lists the motors and empties the colour sensors. An override must call this first and add its
// own colour sensors afterwards, or they would be cleared again.
void legobrick::collect() {
    motors.clear();
    cols.clear();
    for (auto* m : object().getAllInChildren<legomotor>()) motors.emplace_back(m);
}

// Shared start of both bricks: property rows, list of saved components, then the handlers. devname
// is captured as a pointer and must outlive the piece; the callers pass literals.
void legobrick::startbrick(const char* selfname, const char* devname) {
    auto& g = r::Registry::global();
    const r::Type* t = g.find("eng.Transform");
    props = {ps::row(object(), g.of<midevice>(), "catname", "Catégorie", "Category", 4, 0, -1),
             ps::row(object(), t, "localPosition", "Position (m)", "Position (m)", 0, 0, -1),
             ps::row(object(), t, "localRotation", "Rotation (degrés)", "Rotation (degrees)", 0, 0, -1),
             ps::row(object(), t, "localScale", "Echelle", "Scale", 0, 1, 3),
             ps::row(object(), t, "localScale", "Dimension (m)", "Size (m)", 0, 3, 2),
             ps::row(object(), g.find("eng.RigidBody"), "mass", "Masse (Kg)", "Mass (Kg)", 1, 0, -1),
             ps::row(object(), g.of<msubsystem>(), "visibility", "Visible", "Visible", 2, 0, 0)};
    componentstobesaved = ps::savelist({"eng.RigidBody", selfname});
    ps::start(*this);
    auto* m = mbs.get();
    // Without this component there is nothing to hook into, and the rest of the setup is skipped.
    if (!m) return;
    eng::Ref<legobrick> self(this);
    m->_externspawned.add([self, devname](std::string& err) -> std::int32_t {
        if (!self) return 0;
        eng::Object& o = self->object();
        if (auto* d = o.get<midevice>()) d->devicename = devname;
        // The reverse of the sensors' rule: a brick is the root of its assembly, so a parent
        // refuses the spawn.
        if (o.parent()) {
            err = ps::tr("Un corps ne doit pas avoir d'objet parent");
            return -1;
        }
        o.transform().setLocalPosition({0, 1, 0});
        ps::collidermesh(o);
        err.clear();
        return 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        // onplay runs before collect, so an override that looks at the peripheral lists still sees
        // those of the previous run. The lists are taken here, once per play; a peripheral added
        // later is not found until the next play.
        self->onplay();
        self->collect();
        if (auto* b = self->object().get<eng::RigidBody>()) {
            // The mass decides whether the body is kinematic for this run; its velocities are then
            // zeroed so that it starts at rest.
            b->setIsKinematic(subbasicbody::fixedmass(b->mass()));
            ps::zerovel(self->object());
        }
    });
    m->_externstop.add([self] {
        if (self) self->onstop();
    });
    m->_externinitialize.add([] {});
    m->_externrefresh.add([] {});
}

// ---------------------------------------------------------------- ev3 brick

namespace {

// Block ids are the first id plus these numbers, so the order must match the order of the addblock
// calls in linkstub: the three motor blocks, then led, infrared, ultrasonic, colour and touch.
// e3count ends the range.
enum ev3block { e3forever, e3turn, e3angle, e3led, e3ir, e3us, e3colour, e3touch, e3count };

// Same order as the names below and as the colour menu of the led block. BLACK, number 5, has no
// entry here because it switches the led off.
const eng::Color ledcolours[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0.75f, 0, 1}, {1, 0.5f, 0, 1}};
const char* const colournames[6] = {"RED", "GREEN", "YELLOW", "ORANGE", "AMBER", "BLACK"};

std::vector<std::string> motorfunctions(const char* letters) {
    std::vector<std::string> v;
    // Families vary slowest and letters fastest, so an index is family × ports + letter. With
    // "ABCD", motorB.run_to_rel_pos is 2 × 4 + 1 = 9.
    for (const char* f : families)
        for (const char* l = letters; *l; ++l) v.push_back(std::string("motor") + *l + "." + f);
    return v;
}

// The motor block lines shared by both bricks (+0, +1, +2).
void motorblocks(std::string& blks, std::int32_t& id, const std::string& ports) {
    // Adds three blocks and advances id by three; the callers' enums start with the same three
    // entries, so a block added here shifts the numbers of both bricks.
    const std::string act = ps::tr("Activer moteur") + " " + ports + " " + ps::tr("à la vitesse") + " {V:1000}";
    ps::addblock(blks, "regular", std::uint32_t(id++), act, colours);
    ps::addblock(blks, "regular", std::uint32_t(id++),
                 act + " " + ps::tr("faire tourner de") + " {V:360} " + ps::tr("degrés"), colours);
    ps::addblock(blks, "value", std::uint32_t(id++), ps::tr("Rotation moteur") + " " + ports, colours);
}

}  // namespace

std::shared_ptr<eng::Texture2D> sublegoev3brick::vignette;

// Positions 0 to 23 are the motor calls, 24 to 27 touch, 28 to 31 infrared, 32 to 35 ultrasonic,
// 36 to 39 colour, and 40 the leds. Apply contains these limits as numbers, so a change here needs
// one there.
const std::vector<std::string>& sublegoev3brick::functions() {
    static const std::vector<std::string> v = [] {
        auto f = motorfunctions("ABCD");
        for (const char* s : {"ts", "ir", "us", "cl"})
            for (int p = 1; p <= 4; ++p) f.push_back(s + std::to_string(p) + ".value");
        f.push_back("leds.set_color");
        return f;
    }();
    return v;
}

bool sublegoev3brick::setled(int side, int colour) {
    // Side 0 is right and 1 is left. The range test also catches the -1 that choice() returns for
    // a missing menu value.
    if (side < 0 || side > 1 || colour < 0 || colour > 5) return false;
    eng::Object* led = (side == 0 ? ledr : ledl).get();
    // Black hides the led object and leaves its material and the light beam's colour as they were.
    if (colour == 5) {
        if (led) led->setActive(false);
        return true;
    }
    if (led) led->setActive(true);
    if (auto& m = side == 0 ? mledr : mledl) m->setColor("_Color", ledcolours[colour]);
    // Both sides write to the same beam, so it shows the colour set last.
    if (auto* b = dynamic_cast<eng::LightBeam*>(vlbr.get())) b->color = ledcolours[colour];
    return true;
}

void sublegoev3brick::collect() {
    // The base call comes first because it empties cols, which is filled again below.
    legobrick::collect();
    tss.clear();
    irs.clear();
    uss.clear();
    for (auto* c : object().getAllInChildren<sublegoev3colorsensor>()) cols.emplace_back(c);
    for (auto* c : object().getAllInChildren<sublegoev3touchsensor>()) tss.emplace_back(c);
    for (auto* c : object().getAllInChildren<sublegoev3irsensor>()) irs.emplace_back(c);
    for (auto* c : object().getAllInChildren<sublegoev3ussensor>()) uss.emplace_back(c);
}

// Both leds are dark at the start of a run and, through onstop, after it.
void sublegoev3brick::onplay() {
    if (auto* l = ledr.get()) l->setActive(false);
    if (auto* l = ledl.get()) l->setActive(false);
}
void sublegoev3brick::onstop() { onplay(); }

void sublegoev3brick::touis() {
    showmotors(4);
    grey(uspanels, 4);
    for (std::int32_t p = 1; p <= 4; ++p)
        if (auto* u = on<sublegoev3ussensor>(uss, p)) {
            settext(at(usvals, std::size_t(p - 1)), num(u->value));
            // Nearer means greener: a reading of 51 gives 0.8, and 255, the reading for nothing in
            // range, gives black.
            setbg(at(uspanels, std::size_t(p - 1)), {0, 1 - u->value / 255, 0, 0.5f});
        }
    showcolours(4);
    grey(irpanels, 4);
    for (std::int32_t p = 1; p <= 4; ++p)
        if (auto* s = on<sublegoev3irsensor>(irs, p)) {
            // The text carries the same factor of 1.4 as the Python and block answers, so a
            // reading of 50 shows as 70; the background uses the unscaled reading.
            settext(at(irvals, std::size_t(p - 1)), num(s->value * 1.4f));
            setbg(at(irpanels, std::size_t(p - 1)), {0, 1 - s->value / 255, 0, 0.5f});
        }
    grey(topanels, 4);
    for (std::int32_t p = 1; p <= 4; ++p)
        if (auto* t = on<sublegoev3touchsensor>(tss, p)) {
            settext(at(tovals, std::size_t(p - 1)), t->value ? "1" : "0");
            setbg(at(topanels, std::size_t(p - 1)), t->value ? eng::Color{0, 1, 0, 0.5f} : eng::Color{0, 0, 0, 0.5f});
        }
}

void sublegoev3brick::start() {
    for (auto* l : {&ledr, &ledl})
        if (auto* o = l->get())
            if (auto* rn = o->get<eng::Renderer>()) (l == &ledr ? mledr : mledl) = rn->material();
    startbrick("sublegoev3brick", "ev3");
}

std::optional<Quenlet::Value> sublegoev3brick::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                     Quenlet::Args* positional, Quenlet::Kwargs* named) {
    // Decodes a bound name. The limits below are tested from the highest down, so each test can
    // rely on the larger groups being handled already.
    const auto i = indexof(name);
    if (!i) return std::nullopt;
    // simportloaded sets this flag; until then a call fails as it would without an import.
    if (_importloaded.empty() || _importloaded[0] == 0) Quenlet::typeError("no module imported for " + name);
    const std::size_t k = *i;
    // All groups of four start at a multiple of 4, so the remainder gives the port in each of
    // them. Example: 33 lies in the ultrasonic group and 33 % 4 + 1 is port 2, thus us2.value.
    const std::int32_t port = std::int32_t(k % 4) + 1;
    if (k == 40) {
        if (!positional || positional->size() != 2) Quenlet::typeError("need 2 arguments for " + name);
        const std::string side = Quenlet::plainText((*positional)[0]);
        const std::string col = Quenlet::plainText((*positional)[1]);
        if (side != "RIGHT" && side != "LEFT") Quenlet::typeError("first agrument must be 'RIGHT' or 'LEFT' for " + name);
        // The search stops at 6 when the name is unknown; the match is exact and case matters.
        int c = 0;
        while (c < 6 && col != colournames[c]) ++c;
        if (c == 6)
            Quenlet::typeError(
                "second agrument must be 'RED' or 'GREEN' or 'YELLOW' or 'ORANGE' or 'AMBER' or 'BLACK' for " + name);
        setled(side == "RIGHT" ? 0 : 1, c);
        return std::nullopt;
    }
    if (k >= 36) {
        auto* c = on<sublegoev3colorsensor>(cols, port);
        if (!c) Quenlet::typeError("no color sensor connected to this port for " + name);
        return Quenlet::Value::int32(colouranswer(c->rv, c->gv, c->bv, c->lv, positional));
    }
    if (k >= 32) {
        auto* u = on<sublegoev3ussensor>(uss, port);
        if (!u) Quenlet::typeError("no us sensor connected to this port for " + name);
        return Quenlet::Value::single(u->value);
    }
    if (k >= 28) {
        auto* s = on<sublegoev3irsensor>(irs, port);
        if (!s) Quenlet::typeError("no ir sensor connected to this port for " + name);
        // Here the reading is cut to a whole number first and then multiplied, so the answer can
        // have decimals: 33 gives about 46.2. The block value cuts after multiplying and gives 46.
        return Quenlet::Value::single(float(satcut(std::trunc(s->value))) * 1.4f);
    }
    if (k >= 24) {
        auto* t = on<sublegoev3touchsensor>(tss, port);
        if (!t) Quenlet::typeError("no touch sensor connected to this port for " + name);
        return Quenlet::Value::boolean(t->value);
    }
    // What remains is below 24, so k / 4 is the family: 9 gives family 2 and port 2, which is
    // motorB.run_to_rel_pos.
    return motorcall(int(k / 4), port, name, named);
}

void sublegoev3brick::getstartprog(std::string& t, const std::string& module) {
    // The lines are written as Python comments, since text such as motor<A|B|C|D> is a pattern and
    // would not run.
    const std::string pre = "# " + prefix(module);
    for (const char* f : startmotor) t += pre + "motor<A|B|C|D>." + f;
    for (const char* f : {"ts<1|2|3|4>", "ir<1|2|3|4>", "us<1|2|3|4>", "cl<1|2|3|4>"}) t += pre + f + ".value()\n";
    t += pre + "leds.set_color('RIGHT'|'LEFT','RED'|'GREEN'|'YELLOW'|'ORANGE'|'AMBER'|'BLACK')\n";
}

void sublegoev3brick::linkstub(substub& s) {
    // Stops a second round of handlers on a stub that is already linked.
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<sublegoev3brick> self(this);
    worldpose::link(s, eng::Ref<eng::Component>(this));
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        // The first id is remembered before the counter moves on. The handlers below translate ids
        // against it, and the next piece continues after this one's blocks.
        self->scratchblockid = blkids;
        const std::string ports = "{V[A;B;C;D]:A}", sensorports = " {V[1;2;3;4]:1}";
        motorblocks(blks, blkids, ports);
        ps::addblock(blks, "regular", std::uint32_t(blkids++),
                     ps::tr("Définir couleur led") + " " +
                         ps::tr("{V[DROITE;GAUCHE]:DROITE} à {V[ROUGE;VERT;JAUNE;ORANGE;AMBRE;NOIR]:ROUGE}"),
                     colours);
        ps::addblock(blks, "value", std::uint32_t(blkids++), ps::tr("Valeur capteur infrarouge") + sensorports, colours);
        ps::addblock(blks, "value", std::uint32_t(blkids++), ps::tr("Valeur capteur ultrason") + sensorports, colours);
        ps::addblock(blks, "value", std::uint32_t(blkids++),
                     ps::tr("Valeur {V[Lumière;Rouge;Vert;Bleu]:Lumière} capteur de couleur") + sensorports, colours);
        ps::addblock(blks, "bvalue", std::uint32_t(blkids++), ps::tr("Valeur capteur tactile") + sensorports, colours);
    });
    auto which = [self](std::uint32_t id) -> int {
        // The subtraction is done in 64 bits, so an id below the first one turns negative instead
        // of wrapping around. It reads self without a test, so a caller must check self first.
        const std::int64_t d = std::int64_t(id) - self->scratchblockid;
        return d >= 0 && d < e3count ? int(d) : -1;
    };
    s.sexterncycle.add([self, which](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                                     std::int32_t count) {
        if (!self) return;
        const int b = which(id);
        // Ids of other pieces and of this brick's value blocks leave the arguments untouched.
        if (b != e3forever && b != e3turn && b != e3led) return;
        // The next block is set before the motor is looked up, so a program carries on when the
        // port is empty.
        if (next != -1) tobe = next;
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
        if (b == e3led) {
            self->setled(choice(piS, count, 1), choice(piS, count, 3));
            return;
        }
        // Menu entries count from 0 and ports from 1: choice 0, letter A, is port 1.
        legomotor* m = self->motoron(choice(piS, count, 1) + 1);
        if (!m) return;
        const double speed = ps::finite(ps::blockslot(in, piS, count, 3));
        if (b == e3forever) {
            m->runforever(speed);
        } else {
            m->turnby(speed, ps::finite(ps::blockslot(in, piS, count, 5)), false);
        }
    });
    // The value of value block b at block index pos; nullopt without a peripheral or a valid option.
    auto value = [self](int b, const _iS& piS, std::int32_t pos, bool debug) -> std::optional<double> {
        // The colour block has its component menu in slot 1, which moves the port to slot 3.
        const std::int32_t port = choice(piS, pos, b == e3colour ? 3 : 1) + 1;
        switch (b) {
        case e3angle:
            if (auto* m = self->motoron(port)) return satcut(std::trunc(m->currentangle));
            return std::nullopt;
        case e3ir:
            if (auto* s = on<sublegoev3irsensor>(self->irs, port))
                return satcut(std::trunc(debug ? s->value : s->value * 1.4f));
            return std::nullopt;
        case e3us:
            if (auto* u = on<sublegoev3ussensor>(self->uss, port)) return satcut(std::trunc(u->value));
            return std::nullopt;
        case e3colour:
            if (auto* c = on<sublegoev3colorsensor>(self->cols, port))
                if (auto v = component(c->rv, c->gv, c->bv, c->lv, choice(piS, pos, 1))) return satcut(*v);
            return std::nullopt;
        case e3touch:
            if (auto* t = on<sublegoev3touchsensor>(self->tss, port)) return t->value ? 1 : 0;
            return std::nullopt;
        default: return std::nullopt;
        }
    };
    s.sexternvalue.add([self, which, value](interpretor&, std::uint32_t id, _iS& piS, double& v, std::uint32_t pos,
                                            std::uint32_t) {
        if (!self) return;
        const int b = which(id);
        // v is written only for this brick's own value blocks. A missing sensor or an invalid menu
        // choice reads as 0.
        if (b == e3angle || b == e3ir || b == e3us || b == e3colour) v = value(b, piS, std::int32_t(pos), false).value_or(0);
    });
    s.sexternbvalue.add([self, which, value](interpretor&, std::uint32_t id, _iS& piS, bool& v, std::uint32_t pos,
                                             std::uint32_t) {
        if (self && which(id) == e3touch) v = value(e3touch, piS, std::int32_t(pos), false).value_or(0) != 0;
    });
    s.sexternreset.add([self] {
        if (self) self->reset();
    });
    s.sgetstartprog.add([self](std::string& t, const std::string& module) {
        if (self) self->getstartprog(t, module);
    });
    s.saddpfunctions.add([self](Quenlet::Machine& m, const std::string& module) {
        if (self) self->bindall(m, module, functions());
    });
    s.simportloaded.add([self](std::int32_t pos) {
        // pos is the position in the list of modules, and it is checked because it comes from
        // outside the brick.
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([self](std::vector<std::string>& v, const std::string& module) {
        if (!self) return;
        const std::string pre = self->prefix(module);
        for (int f = 0; f < 6; ++f)
            for (const char* l : {"A", "B", "C", "D"}) {
                // The list alternates: a sample call, then its help text. Whoever adds an entry
                // must push both, or the pairs after it shift.
                v.push_back(pre + "motor" + l + motorsamples[f]);
                v.push_back(fr() ? motorhelpfr[f] : motorhelpen[f]);
            }
        for (const char* k : {"ts", "ir", "us", "cl"})
            for (int p = 1; p <= 4; ++p) {
                v.push_back(pre + k + std::to_string(p) + ".value()");
                // "cl" is the one prefix here that begins with c, and its call takes an optional
                // argument, so it gets a help text of its own.
                const bool cl = k[0] == 'c';
                v.push_back(cl ? (fr() ? colhelpfr : colhelpen) : (fr() ? nonehelpfr : nonehelpen));
            }
        v.push_back(pre + "leds.set_color()");
        v.push_back(fr() ? "Paramètres: 'RIGHT'|'LEFT', 'RED'|'GREEN'|'YELLOW'|'ORANGE'|'AMBER'|'BLACK'"
                         : "Arguments: 'RIGHT'|'LEFT', 'RED'|'GREEN'|'YELLOW'|'ORANGE'|'AMBER'|'BLACK'");
    });
    s.sgetrkeywords.add([self](std::vector<ipython::keyword>& v, const std::string& module) {
        if (!self) return;
        const std::string pre = self->prefix(module);
        // Pairs the spelling a user types with the flat name bound in the machine.
        for (auto& f : functions()) v.push_back({pre + f, bound(pre + f)});
    });
    s.sexterndebuginfos.add([self, which, value](interpretor&, std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t pos,
                                                 std::string& res) {
        if (!self) return;
        const int b = which(id);
        if (b != e3angle && b != e3ir && b != e3us && b != e3colour && b != e3touch) return;
        _iS view;
        if (pos >= blocks.size()) {
            res = "";
            return;
        }
        // value() expects a whole script and a position in it, so the block is wrapped alone in a
        // temporary one and read at position 0.
        view._iSis.push_back(blocks[pos]);
        auto v = value(b, view, 0, true);
        res = eng::text::general(v.value_or(0));
    });
    s.sexterntouis.add([self] {
        if (self) self->touis();
    });
    s.sexterntouis2.add([] {});
    s.sexternfromuis.add([] {});
}

const eng::reflect::Type* sublegoev3brick::reflectType() const { return r::Registry::global().of<sublegoev3brick>(); }

// Loads a picture of exactly 100 × 100 pixels. The shared vignette is replaced after both checks,
// so a failed load keeps the former picture and reports the reason in message; success empties
// message.
bool doloadvignette(const eng::Bytes& png, eng::Component* rowimage, std::string& message) {
    auto t = std::make_shared<eng::Texture2D>();
    std::string err;
    if (!t->loadImage(png, &err)) {
        message = "Impossible de charger la vignette : " + err;
        return false;
    }
    if (t->width() != 100 || t->height() != 100) {
        message = "Impossible de charger la vignette";
        return false;
    }
    sublegoev3brick::vignette = t;
    // The row image is optional; without one the texture is still stored for later use.
    if (auto* ri = dynamic_cast<eng::ui::RawImage*>(rowimage)) ri->texture = t;
    message.clear();
    return true;
}

// ---------------------------------------------------------------- six-port brick

namespace {
// The same contract as for the ev3 blocks: the order follows the addblock calls of this brick's
// linkstub, where the show block comes last.
enum ev4block { e4forever, e4turn, e4angle, e4lights, e4distance, e4colour, e4show, e4count };
}

const std::vector<std::string>& sublegoev4brick::functions() {
    static const std::vector<std::string> v = [] {
        // Six letters give 36 motor calls at 0 to 35, then distance at 36 to 41, colour at 42 to
        // 47, and show at 48. The numbers in Apply depend on this.
        auto f = motorfunctions("ABCDEF");
        for (const char* s : {"di", "cl"})
            for (const char* l : {"A", "B", "C", "D", "E", "F"}) f.push_back(std::string(s) + l + ".value");
        f.push_back("show");
        return f;
    }();
    return v;
}

void sublegoev4brick::setlight(int k, bool on) {
    if (k < 0 || k >= 25) return;
    if (lit.size() != 25) lit.assign(25, false);
    // The state is recorded before the renderer is looked up, so grid() is right even for a light
    // that has no object or material.
    lit[std::size_t(k)] = on;
    if (std::size_t(k) >= leds.size() || !leds[std::size_t(k)]) return;
    auto* rn = leds[std::size_t(k)]->get<eng::Renderer>();
    auto m = rn ? rn->material() : nullptr;
    if (!m) return;
    // A light that is off is painted white, not hidden.
    const eng::Color c = on ? eng::toColor(ledcolor) : eng::Color{1, 1, 1, 1};
    m->setColor("_Color", c);
    m->setColor("_EmissionColor", c);
    if (on) m->enableKeyword("_EMISSION");
}

void sublegoev4brick::clear() {
    for (int k = 0; k < 25; ++k) setlight(k, false);
}

void sublegoev4brick::show(const std::string& text) {
    tobedisplayed = text;
    scroll = true;
    // Both positions at zero make the next stepdisplay draw the first character at once, so a new
    // text replaces one that is still scrolling.
    lastposdisplay = lastpixelposdisplay = 0;
}

// Moves the text by at most one column per call. A character takes six steps, offsets 0 to 5, and
// the following one is drawn six columns behind it. For "Hi": H at 0, then H at 1 with i at -5,
// and so on to H at 5 with i at -1, then i at 0.
void sublegoev4brick::stepdisplay(std::int32_t now) {
    if (tobedisplayed.empty()) return;
    // The text is walked by UTF-16 unit: a character outside 32..126 shows as "?".
    const std::u16string t = eng::text::toUtf16(tobedisplayed);
    const std::int32_t n = std::int32_t(t.size());
    // Positions past the end read as a space, so the last character scrolls out and leaves blanks
    // behind it.
    auto code = [&](std::int32_t i) { return i < n ? int(t[std::size_t(i)]) : int(' '); };
    auto draw = [&](int c, int offset) { ledfont::drawglyph(c, offset, [this](int k, bool on) { setlight(k, on); }); };
    // Reached one call after the last step; emptying the text makes the later calls return at the
    // top.
    if (lastposdisplay >= n) {
        tobedisplayed.clear();
        lastposdisplay = lastpixelposdisplay = 0;
        return;
    }
    // Only the very first draw has both positions at zero, and it does not wait for the display
    // time.
    if (lastposdisplay == 0 && lastpixelposdisplay == 0) {
        draw(code(0), 0);
        // The sum is formed unsigned because the millisecond counter may wrap, and a signed
        // overflow is undefined. For the same reason the due time is tested with tickDiff below,
        // not with a plain comparison.
        lasttimedisplay = std::int32_t(std::uint32_t(now) + std::uint32_t(displaytime));
        lastpixelposdisplay = 1;
        return;
    }
    if (eng::Clock::tickDiff(now, lasttimedisplay) < 0) return;
    const std::int32_t s = lastpixelposdisplay;
    clear();
    draw(code(lastposdisplay), s);
    // At offset 0 the current character stands alone, so its follower is not drawn.
    if (s > 0) draw(code(lastposdisplay + 1), s - 6);
    // After offset 5 the next character takes over at offset 0, which is the place the follower
    // would have reached.
    if (s >= 5) {
        lastpixelposdisplay = 0;
        ++lastposdisplay;
    } else {
        lastpixelposdisplay = s + 1;
    }
    lasttimedisplay = std::int32_t(std::uint32_t(now) + std::uint32_t(displaytime));
}

std::string sublegoev4brick::grid() const {
    std::string g;
    for (int row = 0; row < 5; ++row) {
        if (row) g += ' ';
        for (int c = 0; c < 5; ++c) {
            // Lights are numbered row by row: row 2, column 3 is light 13. Entries missing from
            // lit read as off.
            const std::size_t k = std::size_t(row * 5 + c);
            g += k < lit.size() && lit[k] ? '#' : '.';
        }
    }
    return g;
}

void sublegoev4brick::setdistancelights(std::int32_t port, std::int32_t which, bool on) {
    auto* d = legobrick::on<sublegoev4distancesensor>(dis, port);
    if (!d) return;
    // Indexed by the block menu: all, right, left, bottom right, bottom left, top right, top left.
    // The numbers inside are positions in the sensor's lights, whose order is bottom right, top
    // right, bottom left, top left; so the menu's bottom left, 4, switches light 2.
    static const std::vector<int> sets[7] = {{0, 1, 2, 3}, {0, 1}, {2, 3}, {0}, {2}, {1}, {3}};
    if (which < 0 || which > 6) return;
    for (int i : sets[which])
        if (std::size_t(i) < d->lights.size())
            if (auto* o = d->lights[std::size_t(i)].get()) o->setActive(on);
}

void sublegoev4brick::collect() {
    // As in the ev3 brick, the base call must precede the colour sensors because it empties their
    // list.
    legobrick::collect();
    dis.clear();
    for (auto* c : object().getAllInChildren<sublegoev4colorsensor>()) cols.emplace_back(c);
    for (auto* c : object().getAllInChildren<sublegoev4distancesensor>()) dis.emplace_back(c);
}

void sublegoev4brick::onstop() {
    // Works on the sensors listed at the last play, so before a first play there is nothing to
    // switch off here.
    for (auto& d : dis)
        if (auto* x = dynamic_cast<sublegoev4distancesensor*>(d.get()))
            for (auto& l : x->lights)
                if (auto* o = l.get()) o->setActive(false);
    clear();
}

void sublegoev4brick::touis() {
    showmotors(6);
    grey(dipanels, 6);
    for (std::int32_t p = 1; p <= 6; ++p)
        if (auto* d = on<sublegoev4distancesensor>(dis, p)) {
            settext(at(divals, std::size_t(p - 1)), num(d->value));
            // The scale is 255 although this sensor reads 200 with nothing in range, so an idle
            // panel keeps a green of about 0.22.
            setbg(at(dipanels, std::size_t(p - 1)), {0, 1 - d->value / 255, 0, 0.5f});
        }
    showcolours(6);
}

// The pace of the text comes from the clock and displaytime; the physics step merely limits how
// often it can move.
void sublegoev4brick::fixedUpdate() { stepdisplay(world().clock().tickMs()); }

void sublegoev4brick::start() {
    // The lights are the renderers under the child "leds", in order, unless authored.
    if (leds.empty())
        for (int i = 0; i < object().childCount(); ++i)
            if (object().child(i)->name() == "leds") {
                eng::Object* c = object().child(i);
                // The order of the children becomes the light number, so it must run row by row;
                // children after the 25th are ignored.
                for (int j = 0; j < c->childCount() && leds.size() < 25; ++j) leds.emplace_back(c->child(j));
            }
    lit.assign(25, false);
    startbrick("sublegoev4brick", "ev4");
}

std::optional<Quenlet::Value> sublegoev4brick::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                     Quenlet::Args* positional, Quenlet::Kwargs* named) {
    const auto i = indexof(name);
    if (!i) return std::nullopt;
    if (_importloaded.empty() || _importloaded[0] == 0) Quenlet::typeError("no module imported for " + name);
    const std::size_t k = *i;
    // The groups have six entries here and start at multiples of 6. Example: 44 is in the colour
    // group and 44 % 6 + 1 is port 3, thus clC.value.
    const std::int32_t port = std::int32_t(k % 6) + 1;
    if (k == 48) {
        // show takes exactly one positional argument; a named one is refused as well.
        if (!positional || positional->size() != 1 || (named && !named->empty()))
            Quenlet::typeError(name + " expect 1 argument");
        // The text is stored and the call returns at once; the scrolling happens in later physics
        // steps.
        show(Quenlet::plainText((*positional)[0]));
        return std::nullopt;
    }
    if (k >= 42) {
        auto* c = on<sublegoev4colorsensor>(cols, port);
        if (!c) Quenlet::typeError("no color sensor connected to this port for " + name);
        return Quenlet::Value::int32(colouranswer(c->rv, c->gv, c->bv, c->lv, positional));
    }
    if (k >= 36) {
        auto* d = on<sublegoev4distancesensor>(dis, port);
        if (!d) Quenlet::typeError("no distance sensor connected to this port for " + name);
        return Quenlet::Value::single(d->value);
    }
    // Below 36, k / 6 is the family: 20 gives family 3 and port 3, which is motorC.run_timed.
    return motorcall(int(k / 6), port, name, named);
}

void sublegoev4brick::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<sublegoev4brick> self(this);
    auto which = [self](std::uint32_t id) -> int {
        const std::int64_t d = std::int64_t(id) - self->scratchblockid;
        return d >= 0 && d < e4count ? int(d) : -1;
    };
    auto value = [self](int b, const _iS& piS, std::int32_t pos) -> std::optional<double> {
        // As on the ev3 brick, the colour block's port is its second field, in slot 3.
        const std::int32_t port = choice(piS, pos, b == e4colour ? 3 : 1) + 1;
        switch (b) {
        case e4angle:
            if (auto* m = self->motoron(port)) return satcut(std::trunc(m->currentangle));
            return std::nullopt;
        case e4distance:
            if (auto* d = on<sublegoev4distancesensor>(self->dis, port)) return satcut(std::trunc(d->value));
            return std::nullopt;
        case e4colour:
            if (auto* c = on<sublegoev4colorsensor>(self->cols, port))
                if (auto v = component(c->rv, c->gv, c->bv, c->lv, choice(piS, pos, 1))) return satcut(*v);
            return std::nullopt;
        default: return std::nullopt;
        }
    };
    s.sexterndebuginfos.add([self, which, value](interpretor&, std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t pos,
                                                 std::string& res) {
        if (!self) return;
        const int b = which(id);
        if (b != e4angle && b != e4distance && b != e4colour) return;
        if (pos >= blocks.size()) {
            res = "";
            return;
        }
        _iS view;
        view._iSis.push_back(blocks[pos]);
        res = eng::text::general(value(b, view, 0).value_or(0));
    });
    worldpose::link(s, eng::Ref<eng::Component>(this));
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        // Sets the base that which() subtracts, so it must be known before block ids can be
        // recognised.
        self->scratchblockid = blkids;
        const std::string ports = "{V[A;B;C;D;E;F]:A}";
        motorblocks(blks, blkids, ports);
        ps::addblock(blks, "regular", std::uint32_t(blkids++),
                     ps::tr("Définir led capteur de distance") + " " + ports + " " +
                         ps::tr("{V[TOUT;DROITE;GAUCHE;BAS DROITE;BAS GAUCHE;HAUT DROITE;HAUT GAUCHE]:TOUT} à "
                                "{V[ETEINT;ALLUME]:ALLUME}"),
                     colours);
        ps::addblock(blks, "value", std::uint32_t(blkids++), ps::tr("Valeur capteur de distance") + " " + ports, colours);
        ps::addblock(blks, "value", std::uint32_t(blkids++),
                     ps::tr("Valeur {V[Lumière;Rouge;Vert;Bleu]:Lumière} capteur de couleur") + " " + ports, colours);
        ps::addblock(blks, "regular", std::uint32_t(blkids++), ps::tr("Affiche") + " {V:Abcd}", colours);
    });
    s.sexterncycle.add([self, which](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                                     std::int32_t count) {
        if (!self) return;
        const int b = which(id);
        if (b != e4forever && b != e4turn && b != e4lights && b != e4show) return;
        // The program goes on to the next block even when the port is empty or the block index is
        // invalid.
        if (next != -1) tobe = next;
        const bool valid = count >= 0 && std::size_t(count) < piS._iSis.size();
        if (valid) piS._iSis[std::size_t(count)].stat = 0;
        if (b == e4lights) {
            // The last menu is off, on, so choice 1 switches on; a missing choice reads -1 and
            // switches off.
            self->setdistancelights(choice(piS, count, 1) + 1, choice(piS, count, 3), choice(piS, count, 5) == 1);
            return;
        }
        if (b == e4show) {
            if (!valid) return;
            const auto& vb = piS._iSis[std::size_t(count)].valuesblock;
            // Slot 1 holds either a plugged-in value block or typed text, and -1 marks the second
            // case. A plugged block is computed as a number and formatted; typed text is read as a
            // string.
            const bool plugged = vb.size() > 1 && vb[1] != -1;
            self->show(plugged ? eng::text::general(in.computevalue(piS, std::uint32_t(count), 1))
                               : in.computestrvalue(piS, std::uint32_t(count), 1, 0));
            return;
        }
        legomotor* m = self->motoron(choice(piS, count, 1) + 1);
        if (!m) return;
        const double speed = ps::finite(ps::blockslot(in, piS, count, 3));
        if (b == e4forever) m->runforever(speed);
        else m->turnby(speed, ps::finite(ps::blockslot(in, piS, count, 5)), true);
    });
    s.sexternvalue.add([self, which, value](interpretor&, std::uint32_t id, _iS& piS, double& v, std::uint32_t pos,
                                            std::uint32_t) {
        if (!self) return;
        const int b = which(id);
        if (b == e4angle || b == e4distance || b == e4colour) v = value(b, piS, std::int32_t(pos)).value_or(0);
    });
    s.sgetstartprog.add([self](std::string& t, const std::string& module) {
        if (!self) return;
        const std::string pre = "# " + self->prefix(module);
        for (const char* f : startmotor) t += pre + "motor<A|B|C|D|E|F>." + f;
        t += pre + "di<A|B|C|D|E|F>.value()\n";
        t += pre + "cl<A|B|C|D|E|F>.value()\n";
        t += pre + "show" + (fr() ? "(<valeur>)\n" : "(<value>)\n");
    });
    s.saddpfunctions.add([self](Quenlet::Machine& m, const std::string& module) {
        if (self) self->bindall(m, module, functions());
    });
    s.simportloaded.add([self](std::int32_t pos) {
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([self](std::vector<std::string>& v, const std::string& module) {
        if (!self) return;
        const std::string pre = self->prefix(module);
        static const char* const letters[6] = {"A", "B", "C", "D", "E", "F"};
        for (int f = 0; f < 6; ++f)
            for (const char* l : letters) {
                v.push_back(pre + "motor" + l + motorsamples[f]);
                v.push_back(fr() ? motorhelpfr[f] : motorhelpen[f]);
            }
        for (const char* k : {"di", "cl"})
            for (const char* l : letters) {
                v.push_back(pre + k + l + ".value()");
                v.push_back(k[0] == 'c' ? (fr() ? colhelpfr : colhelpen) : (fr() ? nonehelpfr : nonehelpen));
            }
        v.push_back(pre + "show(\"Hello\")");
        v.push_back(pre + "show" +
                    (fr() ? "(<valeur>)\nParamètre: la valeur à afficher" : "(<value)>)\nArgument: value to be displayed"));
    });
    s.sgetrkeywords.add([self](std::vector<ipython::keyword>& v, const std::string& module) {
        if (!self) return;
        const std::string pre = self->prefix(module);
        for (auto& f : functions()) v.push_back({pre + f, bound(pre + f)});
    });
    s.sexternreset.add([self] {
        if (self) self->reset();
    });
    s.sexterntouis.add([self] {
        if (self) self->touis();
    });
    s.sexterntouis2.add([] {});
    s.sexternfromuis.add([] {});
}

const eng::reflect::Type* sublegoev4brick::reflectType() const { return r::Registry::global().of<sublegoev4brick>(); }

// ---------------------------------------------------------------- types

void sensors::registerbricktypes() {
    // The ev3 name stands for both bricks, which are registered together, so calling this again is
    // harmless.
    if (r::Registry::global().find("sublegoev3brick")) return;
    using L = legobrick;
    using B3 = sublegoev3brick;
    auto b3 = r::define<B3>("sublegoev3brick", r::Kind::Component).base<eng::Component>().component();
    scaffoldfields<B3, L>(b3);
    // The vectors that live in the common base are published through up<B3>, the brick's own
    // directly, because the base class is not registered as a type.
    b3.field("ledr", &B3::ledr)
        .field("ledl", &B3::ledl)
        .field("vlbr", &B3::vlbr)
        .field("motors", up<B3>(&L::motors))
        .field("tss", &B3::tss)
        .field("irs", &B3::irs)
        .field("uss", &B3::uss)
        .field("cols", up<B3>(&L::cols))
        .field("motvals", up<B3>(&L::motvals))
        .field("motposvals", up<B3>(&L::motposvals))
        .field("motpanels", up<B3>(&L::motpanels))
        .field("motpospanels", up<B3>(&L::motpospanels))
        .field("usvals", &B3::usvals)
        .field("uspanels", &B3::uspanels)
        .field("covals", up<B3>(&L::covals))
        .field("copanels", up<B3>(&L::copanels))
        .field("irvals", &B3::irvals)
        .field("irpanels", &B3::irpanels)
        .field("tovals", &B3::tovals)
        .field("topanels", &B3::topanels);
    using B4 = sublegoev4brick;
    auto b4 = r::define<B4>("sublegoev4brick", r::Kind::Component).base<eng::Component>().component();
    scaffoldfields<B4, L>(b4);
    // Besides the panels, the text and scroll positions are published too, so their names here
    // belong to what reflection exposes.
    b4.field("motors", up<B4>(&L::motors))
        .field("dis", &B4::dis)
        .field("cols", up<B4>(&L::cols))
        .field("motvals", up<B4>(&L::motvals))
        .field("motposvals", up<B4>(&L::motposvals))
        .field("motpanels", up<B4>(&L::motpanels))
        .field("motpospanels", up<B4>(&L::motpospanels))
        .field("divals", &B4::divals)
        .field("dipanels", &B4::dipanels)
        .field("covals", up<B4>(&L::covals))
        .field("copanels", up<B4>(&L::copanels))
        .field("leds", &B4::leds)
        .field("ledcolor", &B4::ledcolor)
        .field("tobedisplayed", &B4::tobedisplayed)
        .field("scroll", &B4::scroll)
        .field("displaytime", &B4::displaytime)
        .field("lasttimedisplay", &B4::lasttimedisplay)
        .field("lastposdisplay", &B4::lastposdisplay)
        .field("lastpixelposdisplay", &B4::lastpixelposdisplay);
}
