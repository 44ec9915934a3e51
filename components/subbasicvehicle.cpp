/*
 * Turns program input into driving commands for a car controller and mirrors the car over the
 * network. start() registers the play, stop, spawn and refresh hooks on mbs, and linkstub() adds
 * the block, program, panel and packet hooks to a substub. Blocks and bound functions clamp their
 * value, keep it in accel, steeringw or brake and pass it to the controller at once, while gear
 * changes go straight to the controller. fixedUpdate() then keeps pulling the steering toward
 * steeringw and gives throttle and brake back after a rest countdown. A machine that receives
 * packets disables its controller and takes the sent poses instead.
 */
#include "components/subbasicvehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/partvalues.h"
#include "core/vantormain.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace ps = partscaffold;
namespace pv = partvalues;

namespace {

struct fninfo {
    const char* fn;
    const char* start;  // example arguments of the start program and the snippet
    const char* helpfr;
    const char* helpen;
};
// The index of a row is its enum fn value: saddpfunctions binds names by it and Apply switches on
// it, so a row moved without the enum would run another function's case. A row left out would
// leave null pointers at the end of the table.
const fninfo infos[subbasicvehicle::fcount] = {
    {"setthrottle", "(100)", "(<valeur>)\nParamètre: la valeur de l'accélérateur entre 0 et 100",
     "(<value)>)\nArgument: throttle value between 0 and 100"},
    {"setsw", "(1)", "(<valeur>)\nParamètre: la position du volant entre -1 gauche, et 1 droite",
     "(<value)>)\nArgument: steering wheel value between -1 (left) and 1 (right)"},
    {"setbrake", "(100)", "(<valeur>)\nParamètre: la valeur de freinage entre 0 et 100",
     "(<value>)\nArgument: brake value between 0 and 100"},
    {"setgear", "(-1)", "(<valeur>)\nParamètre: défini le rapport, -1=marche arriêre, 0=marche avant",
     "(<value>)\nArgument: set the gear, -1=reverse, 0=marche avant"},
    {"getspeed", "()", "()\nRetourne la vitesse en Km/h", "()\nReturn the speed in Km/h"},
    {"getgear", "()", "()\nRetourne le rapport", "()\nReturn the gear"},
};

const char* colours = "#706025#e6bf4c";

// A reference that is empty or holds something other than a Text is skipped, so a car may lack any
// of its read-outs.
void settext(const eng::Ref<eng::Component>& c, const std::string& s) {
    if (auto* t = dynamic_cast<eng::ui::Text*>(c.get())) t->setText(s);
}

// The finite filter has to come before the clamp: NaN compares false with both bounds and would
// pass through std::clamp unchanged. With bounds 0 and 100, 250 gives 100 and -5 gives 0.
float clampf(double v, double lo, double hi) { return float(std::clamp(ps::finite(v), lo, hi)); }

}  // namespace

const std::vector<std::string>& subbasicvehicle::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"subbasicvehicle"});
    return v;
}

// The carcontroller reference wins; when it is empty or of another type, the controller is looked
// up on the part's own object. The result can be null, so callers test it.
eng::CarController* subbasicvehicle::controller() const {
    if (auto* c = dynamic_cast<eng::CarController*>(carcontroller.get())) return c;
    return const_cast<eng::Object&>(object()).get<eng::CarController>();
}

// The fourth component 0 makes the matrix turn and scale the velocity without adding the object's
// position. The result is signed, negative when moving against local z: 10 m/s along it gives 10 /
// 1000 * 3600 = 36. Without a rigid body it is 0.
double subbasicvehicle::speed() const {
    auto* rb = const_cast<eng::Object&>(object()).get<eng::RigidBody>();
    if (!rb) return 0;
    const eng::vec4 v = object().transform().worldToLocalMatrix() * eng::vec4(rb->velocity(), 0.0f);
    return double(v.z) / 1000.0 * 3600.0;
}

// Direction is tested first, so while reversing the controller's current gear number is not used.
// 0 is also the answer when there is no controller.
std::int32_t subbasicvehicle::gearvalue() const {
    auto* c = controller();
    if (!c) return 0;
    return c->direction() == -1 ? -1 : c->currentGear();
}

// Keeps three quarters of the controller's present steering and adds a quarter of the target. From
// 0 toward 1 the steps are 0.25, 0.4375, 0.578, so the gap shrinks by a quarter per call. The
// present value is read back from the controller, so no state is kept here.
void subbasicvehicle::smooth() {
    if (auto* c = controller()) c->setSteering((c->steering() * 3 + steeringw) * 0.25f);
}

void subbasicvehicle::fixedUpdate() {
    // The rest countdown clears the controller's inputs while it holds the car; when it lets go, the
    // program's last throttle and brake act again (a program that set them once at its start would
    // otherwise never move the car).
    if (auto* c = controller()) {
        const bool now = c->pleaseresetphysic > 0;
        // True only in the step where the countdown is first seen finished; on later steps the
        // inputs are left as they are. The stored percents become fractions, so an accel of 60 is
        // sent as 0.6.
        if (held && !now) {
            c->setThrottle(accel / 100);
            c->setBrake(brake / 100);
        }
        held = now;
    }
    // Steering needs no restoring above, because this step moves it toward steeringw whether the
    // countdown runs or not.
    smooth();
}

// The colour's bytes are scaled to 0..1, so 51 becomes 0.2. Without a body, renderer or material
// nothing is changed.
void subbasicvehicle::colour() {
    eng::Object* b = carbody.get();
    if (!b) return;
    if (auto* r = b->get<eng::MeshRenderer>())
        if (auto m = r->material())
            vantormain::applymatcol(*m, shapecolor.r / 255.0f, shapecolor.g / 255.0f, shapecolor.b / 255.0f,
                                    shapecolor.a / 255.0f);
}

// wheels2 is a cache matched to wheels by index and rebuilt only when the two sizes differ. Code
// that swaps a wheel without changing the count must clear wheels2 itself to get the new visual.
void subbasicvehicle::buildwheels2() {
    if (wheels2.size() == wheels.size()) return;
    wheels2.clear();
    for (auto& w : wheels) {
        eng::Object* v = nullptr;
        if (eng::Object* o = w.get())
            if (auto* r = o->getInChildren<eng::MeshRenderer>(true)) v = r->object().parent();
        // A wheel without a renderer still gets a null entry: the other indices stay aligned, and
        // the packet hooks count one pose per entry.
        wheels2.push_back(v);
    }
}

void subbasicvehicle::posewheels() {
    auto* c = controller();
    // On a machine that receives packets the controller is disabled, so this return keeps the
    // received wheel poses from being overwritten by the colliders.
    if (!c || !c->isActiveAndEnabled()) return;
    buildwheels2();
    for (std::size_t i = 0; i < wheels.size() && i < wheels2.size(); ++i) {
        eng::Object* w = wheels[i].get();
        eng::Object* v = wheels2[i].get();
        auto* wc = w ? w->get<eng::WheelCollider>() : nullptr;
        if (!wc || !v) continue;
        eng::vec3 p;
        eng::quat q;
        wc->getWorldPose(p, q);
        v->transform().setPosition(p);
        v->transform().setRotation(q);
    }
}

void subbasicvehicle::update() {
    posewheels();
    ps::linkframe(*this);
}

void subbasicvehicle::zeroinputs() {
    if (auto* c = controller()) c->setInput(0, 0, 0);
}

// Brings the car to rest for play and for the reset hook. accel and brake are kept on purpose,
// since fixedUpdate() sends them again when the countdown ends; steeringw is cleared, so the
// wheels turn back to the centre.
void subbasicvehicle::hold() {
    steeringw = 0;
    if (auto* c = controller()) c->pleaseresetphysic = 20;
    // The whole subtree is stopped, because a wheel or attached part with its own body would
    // otherwise keep its speed and pull the car along.
    for (auto* rb : object().getAllInChildren<eng::RigidBody>(true)) {
        rb->setVelocity(eng::vec3(0.0f));
        rb->setAngularVelocity(eng::vec3(0.0f));
    }
    zeroinputs();
}

// The sign is printed apart from the number so that the three digits don't count it: -7.4 gives
// "-007" and 1234 stays "1234". A value such as -0.4 rounds to zero and shows "000" with no minus.
// NaN and infinity show as zero.
std::string subbasicvehicle::fmt000(double v) {
    if (!std::isfinite(v)) v = 0;
    const double r = std::round(v);  // halves away from zero
    char b[48];
    std::snprintf(b, sizeof b, "%s%03.0f", r < 0 ? "-" : "", std::fabs(r));
    return b;
}

// Two decimals for the steering read-out: 0.256 gives "0.26", and a value that is not finite gives
// "0.00".
std::string subbasicvehicle::fmtf2(double v) {
    if (!std::isfinite(v)) v = 0;
    char b[48];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Builds the property rows, applies the colour and hands over to the scaffold before any hook is
// added. Without an mbs the method ends there and the part has no play, stop or spawn behaviour.
void subbasicvehicle::start() {
    auto& g = eng::reflect::Registry::global();
    eng::Object& o = object();
    props = ps::rootrows(o);
    props.push_back(ps::row(o, g.of<msubsystem>(), "visibility", "Visible", "Visible", 2, 0, 0));
    props.push_back(ps::row(o, g.of<subbasicvehicle>(), "shapecolor", "Couleur", "Color", 6, 0, 0));
    colour();
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    // The hooks capture this reference instead of the bare pointer and test it on each call,
    // because the lists that hold them belong to mbs and not to this part.
    eng::Ref<subbasicvehicle> self(this);
    auto coldstart = [self] {
        if (self) ps::collidermesh(self->object());
    };
    // A car is a root part, so one placed under a parent is refused with -1 and a message. The
    // cold start runs only once the car is accepted, and err is cleared then.
    m->_externspawned.add([self, coldstart](std::string& err) -> std::int32_t {
        if (!self) return 0;
        if (self->object().parent()) {
            err = ps::tr("Cet objet ne doit pas avoir d'objet parent");
            return -1;
        }
        coldstart();
        err.clear();
        return 0;
    });
    m->_externcoldstart.add(coldstart);
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    // hold() comes before the engine start, so the car begins at rest with cleared inputs.
    m->_externplay.add([self] {
        if (!self) return;
        self->hold();
        if (auto* c = self->controller()) c->startEngine();
    });
    // The steering target must be cleared along with the inputs, or smooth() would steer toward
    // the old value again at the next fixed step.
    m->_externstop.add([self] {
        if (!self) return;
        self->steeringw = 0;
        self->zeroinputs();
        if (auto* c = self->controller()) c->stopEngine();
    });
    m->_externinitialize.add([self] {
        if (self) self->colour();
    });
    m->_externrefresh.add([self] {
        if (self) self->colour();
    });
}

// The hooks are added to lists and don't replace earlier ones, so linking the same stub twice
// would double them, for instance counting the packet length twice. linkonce guards against that.
void subbasicvehicle::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subbasicvehicle> self(this);
    // Adds to len instead of setting it, as the packet is shared with other parts. A pose is 7
    // floats of 4 bytes, so a car with 4 wheels adds 28 + 112 = 140.
    s._externgetnetworkpacketlen.add([self](bool, std::int32_t& len) {
        if (self) len += self->piecesize();
    });
    // What is pushed here must add up to piecesize() and keep the order the receive hook reads:
    // position, then quaternion x, y, z, w, then the wheels by index. The visuals are rebuilt
    // first so that their number matches wheels.
    s._externgetnetworkpacket.add([self](eng::Bytes& b) {
        if (!self) return;
        self->buildwheels2();
        const auto& t = self->object().transform();
        const eng::vec3 p = t.position();
        const eng::quat q = t.rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) vantormain::push(b, f);
        for (auto& w : self->wheels2) {
            if (eng::Object* v = w.get()) {
                ps::writepose(*v, b);
            } else {
                // A wheel without a visual keeps the piece's size: an identity pose.
                for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) vantormain::push(b, f);
            }
        }
    });
    // A piece shorter than this car's own size is left alone: the car's bytes are never read as the
    // following part's, and nothing is read past the end.
    s._externreceivenetworkpacket.add([self](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        if (!self) return;
        const std::int32_t size = self->piecesize();
        // A negative pos is ruled out before the casts to an unsigned type. len is checked and so
        // is the real buffer size, since len could be larger. With 140 bytes needed, pos 100 and
        // len 200 is refused and pos stays where it was.
        if (pos < 0 || len - pos < size || std::size_t(pos) + std::size_t(size) > b.size()) return;
        self->buildwheels2();
        // From here on the packets move this car; posewheels() stops as soon as the controller is
        // disabled.
        if (auto* c = self->controller()) c->setEnabled(false);
        float f[7];
        // The seven floats are popped before they are judged, so pos moves on by 28 even when the
        // pose is then rejected.
        for (float& x : f) vantormain::pop(b, pos, x);
        bool ok = true;
        for (float x : f) ok = ok && std::isfinite(x);
        // The constructor takes w first, while the packet carries it last.
        eng::quat q(f[6], f[3], f[4], f[5]);
        const float n = glm::length(q);
        // A quaternion of almost no length can't be normalised. Such a pose is dropped whole,
        // position included, and the wheels are still read.
        if (ok && n > 1e-6f) {
            self->object().transform().setPosition({f[0], f[1], f[2]});
            self->object().transform().setRotation(q / n);
        }
        for (auto& w : self->wheels2) {
            // Steps over the identity pose the sender writes for a wheel without a visual, so the
            // next wheel starts at the right byte.
            if (eng::Object* v = w.get()) ps::readpose(*v, b, pos, len);
            else pos += 28;
        }
    });
    // Claims six block ids from the running counter and remembers the first. The cycle and value
    // hooks subtract it again, so the offsets used here must match theirs: 0 throttle, 1 steering,
    // 2 brake, 3 speed, 4 set gear, 5 read gear.
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        self->scratchblockid = blkids;
        const auto id = [&](int k) { return std::uint32_t(blkids + k); };
        ps::addblock(blks, "regular", id(0), ps::tr("Défini l'accélérateur") + " {V:100} %", colours);
        ps::addblock(blks, "regular", id(1),
                     ps::tr("Défini la position du volant entre -1 (gauche) et 1 (droite)") + " {V:1}", colours);
        ps::addblock(blks, "regular", id(2), ps::tr("Défini le freinage") + " {V:100} %", colours);
        ps::addblock(blks, "value", id(3), ps::tr("Vitesse en Km/h"), colours);
        ps::addblock(blks, "regular", id(4), ps::tr("Défini le rapport (-1=marche arrière, 0=marche avant)") + " {V:-1}",
                     colours);
        ps::addblock(blks, "value", id(5), ps::tr("Rapport"), colours);
        blkids += 6;
    });
    s.sexterncycle.add([self](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                              std::int32_t count) {
        if (!self) return;
        subbasicvehicle& p = *self.get();
        // Subtracting in 64 bits lets an id below the part's first one come out negative instead
        // of wrapping round. With a first id of 40, id 44 gives 4, the gear block. Offsets 3 and 5
        // return values and are answered by sexternvalue.
        const std::int64_t k = std::int64_t(id) - p.scratchblockid;
        if (k != 0 && k != 1 && k != 2 && k != 4) return;
        // The next block is chosen before the action, so a gear change that is ignored still lets
        // the program go on.
        if (next != -1) tobe = next;
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
        const double v = ps::finite(ps::blockslot(in, piS, count, 1));
        auto* c = p.controller();
        if (k == 0) {
            p.accel = clampf(v, 0, 100);
            if (c) c->setThrottle(p.accel / 100);
        } else if (k == 1) {
            p.steeringw = clampf(v, -1, 1);
            p.smooth();
        } else if (k == 2) {
            p.brake = clampf(v, 0, 100);
            if (c) c->setBrake(p.brake / 100);
        } else if (c && !c->changingGear()) {
            c->shiftGear(pv::truncint(v));
        }
    });
    // For an id that is not one of this part's two value blocks, v is left as it was found.
    s.sexternvalue.add([self](interpretor&, std::uint32_t id, _iS&, double& v, std::uint32_t, std::uint32_t) {
        if (!self) return;
        const std::int64_t k = std::int64_t(id) - self->scratchblockid;
        if (k == 3) v = self->speed();
        else if (k == 5) v = self->gearvalue();
    });
    s.sgetstartprog.add([self](std::string& t, const std::string& module) {
        if (!self) return;
        for (const auto& f : infos) {
            std::string a, b;
            ps::names(self->object(), module, f.fn, a, b);
            t += "# " + b + f.start + "\n";
        }
    });
    // Binds the same object under each of the function names, so Apply tells the calls apart by
    // name alone. This must run before Apply can match anything, as fnames is empty until then.
    s.saddpfunctions.add([self](Quenlet::Machine& m, const std::string& module) {
        if (!self) return;
        self->machine = &m;
        self->fnames.assign(fcount, "");
        self->fnames2.assign(fcount, "");
        for (int f = 0; f < fcount; ++f) {
            ps::names(self->object(), module, infos[f].fn, self->fnames[std::size_t(f)], self->fnames2[std::size_t(f)]);
            Quenlet::Language::bind(m, self->fnames[std::size_t(f)], *self.get());
        }
        self->fname = self->fnames[0];
        self->fname2 = self->fnames2[0];
    });
    s.simportloaded.add([self](std::int32_t pos) {
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    // Each function gives two entries, the example call and then the help text, in French when
    // that is the chosen language and in English otherwise.
    s.sgetpwords.add([self](std::vector<std::string>& v, const std::string& module) {
        if (!self) return;
        for (const auto& f : infos) {
            std::string a, b;
            ps::names(self->object(), module, f.fn, a, b);
            v.push_back(b + f.start);
            v.push_back(b + (language::newlang == "fr" ? f.helpfr : f.helpen));
        }
    });
    s.sgetrkeywords.add([self](std::vector<ipython::keyword>& v, const std::string& module) {
        if (!self) return;
        for (const auto& f : infos) {
            std::string a, b;
            ps::names(self->object(), module, f.fn, a, b);
            v.push_back({b, a});
        }
    });
    s.sexternreset.add([self] {
        if (self) self->hold();
    });
    s.sexterntouis.add([self] {
        if (!self) return;
        auto* c = self->controller();
        if (!c) return;
        // The controller's own speed is shown here, not speed(). Throttle and brake are fractions
        // on the controller, so 0.5 appears as "050%".
        settext(self->speedtxt, fmt000(c->speedKmh()) + " Km/h");
        settext(self->acctxt, "Accel.: " + fmt000(c->throttle() * 100.0) + "%");
        settext(self->braketxt, "Brake: " + fmt000(c->brakeInput() * 100.0) + "%");
        settext(self->geartxt, "Gear: " + std::to_string(c->gear()));
        settext(self->stearingtxt, "Steer. w.: " + fmtf2(c->steering()));
    });
    s.sexterntouis2.add([] {});
    s.sexternfromuis.add([] {});
}

// Finds the function by comparing the called name with the bound ones; the position found is the
// enum value. Setters return no value, and neither does an unknown name or a call that fails the
// argument check.
std::optional<Quenlet::Value> subbasicvehicle::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                     Quenlet::Args* positional, Quenlet::Kwargs* named) {
    for (int f = 0; f < fcount && std::size_t(f) < fnames.size(); ++f) {
        if (name != fnames[std::size_t(f)]) continue;
        const bool getter = f == fgetspeed || f == fgetgear;
        if (!ps::checkcall(true, _importloaded, fnames[std::size_t(f)], name, positional, named, {getter ? 0u : 1u},
                           getter ? " expect no argument" : " expect 1 argument"))
            return std::nullopt;
        auto* c = controller();
        switch (f) {
            case fsetthrottle:
                accel = clampf(ps::numberarg(positional, 0), 0, 100);
                if (c) c->setThrottle(accel / 100);
                break;
            case fsetsw:
                steeringw = clampf(ps::numberarg(positional, 0), -1, 1);
                // Unlike the steering block, this sets the wheel at once. The later smoothing
                // steps leave it there, because (3 * s + s) / 4 is s again.
                if (c) c->setSteering(steeringw);
                break;
            case fsetbrake:
                brake = clampf(ps::numberarg(positional, 0), 0, 100);
                if (c) c->setBrake(brake / 100);
                break;
            case fsetgear:
                // Reads the first argument directly, which relies on the check above having
                // required exactly one.
                if (c && !c->changingGear()) c->shiftGear(pv::intor0(Quenlet::Language::argtext((*positional)[0])));
                break;
            case fgetspeed: return Quenlet::Value::single(float(speed()));
            case fgetgear: return Quenlet::Value::single(float(gearvalue()));
            default: break;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

const eng::reflect::Type* subbasicvehicle::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicvehicle>();
}

// The colour row built in start() finds its field by the same string, so a field renamed here has
// to be renamed there too.
void subbasicvehicle::registertypes() {
    auto b = eng::reflect::define<subbasicvehicle>("subbasicvehicle", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("shapecolor", &subbasicvehicle::shapecolor)
                 .field("carbody", &subbasicvehicle::carbody)
                 .field("carcontroller", &subbasicvehicle::carcontroller)
                 .field("wheels", &subbasicvehicle::wheels)
                 .field("wheels2", &subbasicvehicle::wheels2)
                 .field("accel", &subbasicvehicle::accel)
                 .field("steeringw", &subbasicvehicle::steeringw)
                 .field("brake", &subbasicvehicle::brake);
    ps::fields(b);
    b.field("speedtxt", &subbasicvehicle::speedtxt)
        .field("acctxt", &subbasicvehicle::acctxt)
        .field("braketxt", &subbasicvehicle::braketxt)
        .field("geartxt", &subbasicvehicle::geartxt)
        .field("stearingtxt", &subbasicvehicle::stearingtxt);
}
