/*
 * Simulates the drive and leg mechanics of two kit devices from inside the device tree. At start
 * each component hooks itself into the device's msubsystem; the play callback registered there
 * then resolves the named parts, measures the loop lengths and sets a ready flag, without which
 * the fixed step does nothing. From then on each fixed step reads hinge angles, motor targets or
 * crank motion and writes velocities, friction or transforms back. The free functions in kits hold
 * the arithmetic and the leg solver both components share, while exchange lets a block program
 * read and clear the wheel counts kept in beetle::coder.
 */
#include "robots/kits.h"

#include <cmath>

#include "blocks/interpretor.h"
#include "components/partscaffold.h"
#include "components/subbasicrotation.h"
#include "core/msubsystem.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "robots/robotlink.h"

namespace ps = partscaffold;

namespace kits {

namespace {

// Measured between world positions, so the two markers may sit under different parents.
float dist(eng::Object* a, eng::Object* b) {
    return glm::length(a->transform().position() - b->transform().position());
}

void turnx(eng::Object* r, float by) {
    eng::vec3 e = r->transform().localEulerAngles();
    e.x += by;
    r->transform().setLocalEulerAngles(e);
}

eng::HingeJoint* hingeof(eng::Object* o) { return o ? o->getInChildren<eng::HingeJoint>(true) : nullptr; }
// An empty handle and a component of another kind both give null, so callers need just one test.
eng::RigidBody* bodyof(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::RigidBody*>(c.get()); }

// With Minimum combining, the lower friction of the two touching surfaces counts, so a slippery
// wheel stays slippery on rough ground. A negative f leaves the material as constructed.
std::shared_ptr<eng::PhysicMaterial> surface(float f) {
    auto m = std::make_shared<eng::PhysicMaterial>();
    if (f < 0) return m;  // the engine's default surface
    m->name = "omni";
    m->dynamicFriction = m->staticFriction = f;
    m->frictionCombine = eng::PhysicMaterialCombine::Minimum;
    return m;
}

// An anchor follows an angle through its hinge part's target; a bare hinge takes it as its spring target.
void settarget(const eng::Ref<eng::Object>& anchor, float a) {
    // A non-finite angle is dropped here, so the joint keeps its last target instead of taking a
    // value the physics can't use.
    if (!anchor || !std::isfinite(a)) return;
    if (auto* r = anchor->get<subbasicrotation>()) {
        r->targetposition = a;
        r->refreshjoint();
    } else if (auto* j = anchor->get<eng::HingeJoint>()) {
        auto s = j->spring();
        s.targetPosition = a;
        j->setSpring(s);
    }
}

// The saved list of both kit parts: the part's own kinds, so that a stored device keeps its kit.
std::vector<std::string> kitlist(const char* self) {
    return ps::savelist({"eng.RigidBody", "eng.MeshFilter", "eng.MeshRenderer", self});
}

// Shared start for both components. It needs P to offer root, mbs, props, play and savedtypes.
// Without an msubsystem nothing is registered, so play is not called from here and the ready flags
// stay false.
template <class P>
void hookup(P& p) {
    p.root = p.object().root();
    p.mbs = p.object().template get<msubsystem>();
    ps::setlandsdef(p.object(), P::savedtypes());
    auto* m = p.mbs.get();
    if (!m) return;
    eng::Ref<P> self(&p);
    // The callbacks capture a handle, not a plain pointer, and test it on each call, because
    // msubsystem may still hold them after the component is gone. A dead handle then gives 0, no
    // action or an empty list.
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::anyparentcheck(self->object(), err) : 0;
    });
    m->_externcoldstart.add([] {});
    m->_externplay.add([self] {
        if (self) self->play();
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
}

// Looks up every named part under the device root (all of them, so the fields never keep stale parts) and
// the two cranks' bodies; false when any is missing.
struct named {
    // One row of a lookup table: the component's field to fill and the part name to fill it from.
    // The pointer aims into the component itself, so a table is built and used up inside play.
    eng::Ref<eng::Object>* field;
    const char* name;
};
template <std::size_t N>
bool findparts(eng::Object* top, const named (&all)[N], const eng::Ref<eng::Object>& right,
               const eng::Ref<eng::Object>& left, eng::Ref<eng::Component>& rbody, eng::Ref<eng::Component>& lbody) {
    bool missing = false;
    for (const auto& n : all) {
        *n.field = eng::Ref<eng::Object>(ps::getobjectfromname(top, n.name));
        if (!*n.field) missing = true;
    }
    // right and left refer to the very fields the table has just filled, so they must be read
    // after the loop. Read earlier, they would still hold the parts of the previous run.
    rbody = right ? right->get<eng::RigidBody>() : nullptr;
    lbody = left ? left->get<eng::RigidBody>() : nullptr;
    return !missing && rbody && lbody;
}

}  // namespace

// Alternates between the two rotators, turning each by its gain times the distance at the start of
// the round, so the steps shrink as the markers come together. Nothing is undone or reported when
// the rounds run out: the rotators stay where the last turn left them, and the next fixed step
// carries on from there.
void solveloop(eng::Object* m, eng::Object* f, eng::Object* r1, eng::Object* r2, float l, float eps) {
    if (!m || !f || !r1 || !r2) return;
    // A loop that is already closed is left untouched, so a resting leg doesn't jitter.
    if (std::fabs(dist(m, f) - l) <= eps) return;
    float s1 = 10, s2 = 10;
    for (int i = 0; i < 100; ++i) {
        const float d0 = dist(m, f);
        turnx(r1, s1 * d0);
        const float d1 = dist(m, f);
        if (std::fabs(d1 - l) < eps) return;
        // A turn that lengthened the distance sends this rotator back at half the gain next time:
        // 10 becomes -5, then 2.5. At a distance of 0.2 the first turn is 2 degrees. r2 below has
        // its own gain and is also judged against d0.
        if (d1 > d0) s1 = -s1 / 2;
        turnx(r2, s2 * d0);
        const float d2 = dist(m, f);
        if (std::fabs(d2 - l) < eps) return;
        if (d2 > d0) s2 = -s2 / 2;
    }
}

float crankangle(eng::Object& crank) {
    const eng::vec3 e = crank.transform().localEulerAngles();
    float a = e.x;
    // Past a quarter turn the same rotation can read back as a folded x with y near 180, so x
    // alone is ambiguous. With y = 180, x = 30 becomes 150 and x = 330 becomes 210; with y = 0, x
    // is returned as it is.
    if (e.y > 90 && e.y < 270) a = (a >= 0 && a <= 90) ? 180 - a : 540 - a;
    return a;
}

// The sign gives the direction. From 170 to -170 the new angle is taken as 190, so the wheel moved
// 20 degrees, about 56.9 ticks; the way back gives -56.9. This holds while a wheel turns less than
// 90 degrees between two calls, since the wrap is seen only when both angles lie beyond 90 on
// opposite sides.
double encoderdelta(float p, float a) {
    if (p > 90 && a < -90) a += 360;
    if (a > 90 && p < -90) p += 360;
    return double(a - p) / 360.0 * 1024.0;
}

// Turns four wheel targets into a friction choice and, for sliding, a body velocity. It keeps no
// state, so carstep can call it each step.
omni omnistep(float bl, float br, float fl, float fr) {
    omni r;
    // Standstill must be caught first: zeros would also pass the diagonal test below and then
    // divide 0 by 0.
    if (bl == 0 && br == 0 && fl == 0 && fr == 0) {
        r.material = omni::friction::standard;
        return r;
    }
    // A translation needs each wheel to run exactly opposite to the one diagonally across. Four
    // equal speeds, for example, fail this and return unchanged, so the car is left to the
    // physics.
    if (!(bl == -fr && br == -fl)) return r;
    // u is the other diagonal's share of the larger one: a straight run at any speed gives o = 1 and a
    // sideways one o = 0 (taken against full speed, 720, a half-speed straight run slid sideways).
    float q, u, k;
    // q is the faster diagonal with its sign and u the other one scaled to -1..1. The sign of k
    // turns the z direction round when the right rear wheel leads: bl = 360, br = 0 slides to
    // positive z, bl = 0, br = 360 to negative z.
    if (std::fabs(bl) >= std::fabs(br)) {
        q = bl, u = br / std::fabs(bl), k = 720;
    } else {
        q = br, u = bl / std::fabs(br), k = -720;
    }
    // o is the forward share. bl = 360, br = -360 gives u = -1 and o = 1; bl = br = 360 gives u =
    // 1 and o = 0. For a negative q the sign of u is swapped, so bl = -360, br = 360 also gives 1.
    const float o = q > 0 ? (1 - u) / 2 : (1 + u) / 2;
    // Sideways run: with q = 360 the body gets z = 0.75. Full speed, 720, gives 1.5.
    if (o == 0) {
        r.material = omni::friction::low;
        r.setz = true;
        r.z = q / 720 * 1.5f;
    } else if (o > 0 && o < 1) {
        // Diagonal run: bl = 360, br = 0 gives o = 0.5, so x and z are both 0.375. It takes the
        // lowest friction because both local directions are imposed on the body.
        r.material = omni::friction::lowest;
        r.setxz = true;
        r.x = o * q / 720 * 1.5f;
        r.z = (1 - o) * q / k * 1.5f;
    } else if (o == 1) {
        // Straight run: the wheels grip and drive the car themselves, so no velocity is set.
        r.material = omni::friction::standard;
    }
    return r;
}

void exchange(eng::Object& device, std::map<std::string, std::string>& keys, bool after) {
    auto* b = device.getInChildren<beetle>(true);
    // A device without a beetle, or one whose count list is shorter than four, keeps its keys as
    // they came. The size test also guards the indexing below, as coder is a reflected field.
    if (!b || b->coder.size() < 4) return;
    for (std::size_t k = 1; k <= 4; ++k) {
        if (!after) {
            keys["ednexcoder" + std::to_string(k)] = std::to_string(robotlink::truncsat(b->coder[k - 1]));
            continue;
        }
        auto it = keys.find("ednexresetcoder" + std::to_string(k));
        if (it == keys.end()) continue;
        auto v = eng::text::parseInt32(eng::text::trim(it->second));
        // Text that is no integer, and zero, ask for nothing. After a reset the key goes back to
        // "0", so one request clears the count once and not again on the next exchange.
        if (v && *v != 0) {
            b->coder[k - 1] = 0;
            it->second = "0";
        }
    }
}

void registertypes() {
    // The registered beetle type marks the work as done. Without this test a second call would add
    // exchange to interfacekeys again.
    if (eng::reflect::Registry::global().of<beetle>()) return;
    ps::registerlinkkinds();
    beetle::registertypes();
    mantis::registertypes();
    interpretor::interfacekeys.push_back(exchange);
}

}  // namespace kits

// --- beetle ------------------------------------------------------------------------------------------------

const std::vector<std::string>& beetle::savedtypes() {
    static const std::vector<std::string> v = kits::kitlist("beetle");
    return v;
}

void beetle::start() {
    root = object().root();
    auto* d = root ? root->get<midevice>() : nullptr;
    // The role is fixed here, before play can run, because play and fixedUpdate branch on model. A
    // root without a midevice counts as a walker.
    model = d && d->catname == "Vized" ? 1 : 0;
    kits::hookup(*this);
}

// Replaces the surface on each collider of the four wheels. Wheels not found are skipped, so it
// can be called before all of them are known.
void beetle::setwheelmaterial(const std::shared_ptr<eng::PhysicMaterial>& m) {
    for (auto* w : {flwheel.get(), frwheel.get(), blwheel.get(), brwheel.get()})
        if (w)
            for (auto* c : w->getAll<eng::Collider>()) c->setSharedMaterial(m);
}

// Both ready flags fall first, so a run that fails to find its parts leaves the fixed step idle
// even if an earlier run succeeded.
void beetle::play() {
    carready_ = walkerready_ = false;
    eng::Object* top = root.get();
    auto find = [top](const char* n) { return eng::Ref<eng::Object>(ps::getobjectfromname(top, n)); };
    if (model == 1) {
        // The motor order 1 to 4 is left rear, left front, right rear, right front. carstep uses
        // the same order for the indexes into coder, so the two must change together.
        blwheel = find("motor1"), flwheel = find("motor2"), brwheel = find("motor3"), frwheel = find("motor4");
        if (!blwheel || !flwheel || !brwheel || !frwheel) {
            eng::Log::error("vized helper init error#1");
            return;
        }
        h_blwheel = kits::hingeof(blwheel.get()), h_flwheel = kits::hingeof(flwheel.get());
        h_brwheel = kits::hingeof(brwheel.get()), h_frwheel = kits::hingeof(frwheel.get());
        if (!h_blwheel || !h_flwheel || !h_brwheel || !h_frwheel) {
            eng::Log::error("vized helper init error#2");
            return;
        }
        setwheelmaterial(kits::surface(0.1f));
        RBR2 = top ? top->get<eng::RigidBody>() : nullptr;
        // A missing body is logged but does not stop the car: the encoders still count, and
        // carstep tests RBR2 before it sets a velocity.
        if (!RBR2) eng::Log::error("vized helper init error#3");
        // The counts run on from where they were; only the reference angles start from now.
        bllasta = static_cast<eng::HingeJoint*>(h_blwheel.get())->angle();
        fllasta = static_cast<eng::HingeJoint*>(h_flwheel.get())->angle();
        brlasta = static_cast<eng::HingeJoint*>(h_brwheel.get())->angle();
        frlasta = static_cast<eng::HingeJoint*>(h_frwheel.get())->angle();
        carready_ = true;
        return;
    }
    RBR = top ? top->get<eng::RigidBody>() : nullptr;
    const kits::named all[] = {{&rightwheel, "rightwheel"}, {&leftwheel, "leftwheel"}, {&lwa, "lwa"}, {&lw1a, "lw1a"},
                         {&lwr1, "lwr1"}, {&lwr2, "lwr2"}, {&lancor1, "lancor1"}, {&l2w1a, "l2w1a"},
                         {&l2wr1, "l2wr1"}, {&l2wr2, "l2wr2"}, {&lancor2, "lancor2"}, {&l3w1a, "l3w1a"},
                         {&l3wr1, "l3wr1"}, {&l3wr2, "l3wr2"}, {&lancor3, "lancor3"}, {&r2w1a, "r2w1a"},
                         {&r2wr1, "r2wr1"}, {&r2wr2, "r2wr2"}, {&rancor2, "rancor2"}, {&r3w1a, "r3w1a"},
                         {&r3wr1, "r3wr1"}, {&r3wr2, "r3wr2"}, {&rancor3, "rancor3"}, {&rwa, "rwa"},
                         {&rw1a, "rw1a"}, {&rwr1, "rwr1"}, {&rwr2, "rwr2"}, {&rancor1, "rancor1"}};
    // The two wheel fields go in twice, as table rows to fill and as the cranks whose bodies are
    // fetched afterwards.
    if (!kits::findparts(top, all, rightwheel, leftwheel, RBRW, RBLW)) {
        eng::Log::error("beetle init error");
        return;
    }
    // The pose at play defines a closed leg: these distances are what solveloop restores each
    // step. The three loops of a side share one fixed marker, lwa or rwa, so the legs must be
    // properly assembled when play runs.
    lstartdist = kits::dist(lw1a.get(), lwa.get());
    l2startdist = kits::dist(l2w1a.get(), lwa.get());
    l3startdist = kits::dist(l3w1a.get(), lwa.get());
    rstartdist = kits::dist(rw1a.get(), rwa.get());
    r2startdist = kits::dist(r2w1a.get(), rwa.get());
    r3startdist = kits::dist(r3w1a.get(), rwa.get());
    walkerready_ = true;
}

void beetle::fixedUpdate() {
    if (model == 1) {
        if (carready_) carstep();
    } else if (walkerready_) {
        walkerstep();
    }
}

// Counts the encoders first, then applies the slide, so the counts advance whether or not the
// wheels form a translation.
void beetle::carstep() {
    auto* hbl = static_cast<eng::HingeJoint*>(h_blwheel.get());
    auto* hfl = static_cast<eng::HingeJoint*>(h_flwheel.get());
    auto* hbr = static_cast<eng::HingeJoint*>(h_brwheel.get());
    auto* hfr = static_cast<eng::HingeJoint*>(h_frwheel.get());
    if (!hbl || !hfl || !hbr || !hfr) return;
    struct enc {
        eng::HingeJoint* h;
        float* last;
        std::size_t k;
    };
    for (const enc& e : {enc{hbl, &bllasta, 0}, enc{hfl, &fllasta, 1}, enc{hbr, &brlasta, 2}, enc{hfr, &frlasta, 3}}) {
        const float now = e.h->angle();
        const double d = kits::encoderdelta(*e.last, now);
        // Changes of up to 0.01 tick are dropped as noise. The reference angle still moves on, so
        // such small changes don't add up to a tick later.
        if (std::isfinite(d) && std::fabs(d) > 0.01 && e.k < coder.size()) coder[e.k] += d;
        *e.last = now;
    }
    // The commanded motor speeds are used, not the measured ones, because omnistep compares the
    // diagonals for exact equality.
    const kits::omni o = kits::omnistep(hbl->motor().targetVelocity, hbr->motor().targetVelocity,
                                        hfl->motor().targetVelocity, hfr->motor().targetVelocity);
    using F = kits::omni::friction;
    // Returning here keeps the body's velocity and also the friction set by an earlier step.
    if (o.material == F::unchanged) return;
    // Built once and shared by all cars, so a step assigns existing materials instead of creating
    // new ones.
    static const auto standard = kits::surface(-1), low = kits::surface(0.1f), lowest = kits::surface(0.01f);
    if (auto* b = kits::bodyof(RBR2)) {
        auto& t = object().transform();
        // Velocities are changed in the frame of this component's own object and turned back to
        // world space. The local y part is kept, so falling and bouncing are not overridden.
        eng::vec3 v = t.inverseTransformDirection(b->velocity());
        if (o.setz) {
            v.z = o.z;
            b->setVelocity(t.transformDirection(v));
        } else if (o.setxz) {
            v.x = o.x;
            v.z = o.z;
            b->setVelocity(t.transformDirection(v));
            eng::vec3 w = t.inverseTransformDirection(b->angularVelocity());
            // Halving the spin in each sliding step quickly damps the turning that uneven wheel
            // contact would cause.
            w.y /= 2;
            b->setAngularVelocity(t.transformDirection(w));
        }
    }
    setwheelmaterial(o.material == F::low ? low : o.material == F::lowest ? lowest : standard);
}

// Works in a fixed order: damp all bodies, close the loops and turn the anchors, then move or
// steer the walker on alternate steps. It uses the parts without null tests, so it may run only
// after play has set walkerready_.
void beetle::walkerstep() {
    if (!root) return;
    // Strong damping on each step keeps the physics from building up speed in the legs; the walker
    // advances through the position and rotation changes further down.
    for (auto* b : root->getAllInChildren<eng::RigidBody>(true)) {
        b->setVelocity(b->velocity() / 10.0f);
        b->setAngularVelocity(b->angularVelocity() / 100.0f);
    }
    const float e = artiepsilondist;
    // Each loop is solved before its anchor is set, since the anchor follows the angle the solver
    // has just given the rotator.
    kits::solveloop(lw1a.get(), lwa.get(), lwr1.get(), lwr2.get(), lstartdist, e);
    kits::settarget(lancor1, lwr1->transform().localEulerAngles().x);
    kits::solveloop(l2w1a.get(), lwa.get(), l2wr1.get(), l2wr2.get(), l2startdist, e);
    kits::settarget(lancor2, l2wr1->transform().localEulerAngles().x);
    kits::solveloop(l3w1a.get(), lwa.get(), l3wr1.get(), l3wr2.get(), l3startdist, e);
    // The third anchor on each side follows the crank itself, not a solved rotator, hence the
    // unfolded angle: a folded one would send the target back after a quarter turn.
    kits::settarget(lancor3, -kits::crankangle(*leftwheel));
    kits::solveloop(rw1a.get(), rwa.get(), rwr1.get(), rwr2.get(), rstartdist, e);
    kits::settarget(rancor1, -rwr1->transform().localEulerAngles().x);
    kits::solveloop(r2w1a.get(), rwa.get(), r2wr1.get(), r2wr2.get(), r2startdist, e);
    kits::settarget(rancor2, r2wr1->transform().localEulerAngles().x);
    kits::solveloop(r3w1a.get(), rwa.get(), r3wr1.get(), r3wr2.get(), r3startdist, e);
    kits::settarget(rancor3, -kits::crankangle(*rightwheel));
    // Without a body on the root the legs still move but the walker stays in place.
    if (!kits::bodyof(RBR)) return;
    auto* bl = kits::bodyof(RBLW);
    auto* br = kits::bodyof(RBRW);
    // Crank speeds (radians per second) about the axis their x angle turns on: the x of the frame they sit in.
    auto xspeed = [](eng::RigidBody* b, eng::Object& crank) {
        if (!b) return 0.0f;
        const eng::vec3 w = b->angularVelocity();
        return crank.parent() ? crank.parent()->transform().inverseTransformDirection(w).x
                              : glm::dot(w, crank.transform().right());
    };
    const float dl = xspeed(bl, *leftwheel);
    const float dr = xspeed(br, *rightwheel);
    auto& rt = root->transform();
    // gcount flips between 0 and 1: on 0 the step steers, on 1 it moves the cranks.
    const bool steer = gcount % 2 == 0;
    gcount = (gcount + 1) % 2;
    if (!steer) {
        for (auto [crank, d] : {std::pair{leftwheel.get(), dl}, std::pair{rightwheel.get(), dr}}) {
            auto& ct = crank->transform();
            eng::vec3 p = ct.position();
            const float y = p.y;
            // Each crank is shifted along the root's forward axis by 10 times its own speed, so a
            // crank turning backwards moves back. The world height is put back afterwards, so a
            // tilted root can't lift or sink the cranks.
            p += rt.transformDirection({0, 0, 10 * d});
            p.y = y;
            if (std::isfinite(p.x) && std::isfinite(p.z)) ct.setPosition(p);
        }
        return;
    }
    // The lower crank tells which side the walker leans to and sets the sign of the small z turn.
    // For a root yaw from 90 up to 270 the sign is swapped.
    const float yl = leftwheel->transform().position().y, yr = rightwheel->transform().position().y;
    if (yl < yr) az = -0.1f;
    else if (yl > yr) az = 0.1f;
    const float ry = rt.localEulerAngles().y;
    if (ry >= 90 && ry < 270) az = -az;
    // The yaw part compares the cranks with unequal weights: it is zero when dr is 0.67 of dl,
    // while dl = 1 and dr = 0 give 8.04. The finite test that follows keeps a bad physics value
    // out of the root's rotation.
    const eng::vec3 turn = rt.transformDirection({0, (0.67f * dl - dr) * 12, az});
    if (std::isfinite(turn.x) && std::isfinite(turn.y) && std::isfinite(turn.z)) rt.rotate(turn, true);
}

// Gives null until the type is registered, which is what kits::registertypes tests for.
const eng::reflect::Type* beetle::reflectType() const { return eng::reflect::Registry::global().of<beetle>(); }

void beetle::registertypes() {
    namespace r = eng::reflect;
    // The strings are the names by which reflection finds the fields, so renaming a member must
    // leave its string alone. props is exposed for reading only.
    auto b = r::define<beetle>("beetle", r::Kind::Component).base<eng::Component>().component();
    b.readonly("props", [](const beetle& t) { return t.props; })
        .field("mbs", &beetle::mbs)
        .field("root", &beetle::root)
        .field("model", &beetle::model)
        .field("flwheel", &beetle::flwheel)
        .field("frwheel", &beetle::frwheel)
        .field("blwheel", &beetle::blwheel)
        .field("brwheel", &beetle::brwheel)
        .field("h_flwheel", &beetle::h_flwheel)
        .field("h_frwheel", &beetle::h_frwheel)
        .field("h_blwheel", &beetle::h_blwheel)
        .field("h_brwheel", &beetle::h_brwheel)
        .field("RBR2", &beetle::RBR2)
        .field("coder", &beetle::coder)
        .field("fllasta", &beetle::fllasta)
        .field("frlasta", &beetle::frlasta)
        .field("bllasta", &beetle::bllasta)
        .field("brlasta", &beetle::brlasta)
        .field("rightwheel", &beetle::rightwheel)
        .field("leftwheel", &beetle::leftwheel)
        .field("RBRW", &beetle::RBRW)
        .field("RBLW", &beetle::RBLW)
        .field("RBR", &beetle::RBR);
    b.field("lwa", &beetle::lwa).field("lw1a", &beetle::lw1a).field("lwr1", &beetle::lwr1).field("lwr2", &beetle::lwr2)
        .field("lancor1", &beetle::lancor1).field("l2w1a", &beetle::l2w1a).field("l2wr1", &beetle::l2wr1)
        .field("l2wr2", &beetle::l2wr2).field("lancor2", &beetle::lancor2).field("l3w1a", &beetle::l3w1a)
        .field("l3wr1", &beetle::l3wr1).field("l3wr2", &beetle::l3wr2).field("lancor3", &beetle::lancor3)
        .field("rwa", &beetle::rwa).field("rw1a", &beetle::rw1a).field("rwr1", &beetle::rwr1).field("rwr2", &beetle::rwr2)
        .field("rancor1", &beetle::rancor1).field("r2w1a", &beetle::r2w1a).field("r2wr1", &beetle::r2wr1)
        .field("r2wr2", &beetle::r2wr2).field("rancor2", &beetle::rancor2).field("r3w1a", &beetle::r3w1a)
        .field("r3wr1", &beetle::r3wr1).field("r3wr2", &beetle::r3wr2).field("rancor3", &beetle::rancor3);
    b.field("lstartdist", &beetle::lstartdist)
        .field("l2startdist", &beetle::l2startdist)
        .field("l3startdist", &beetle::l3startdist)
        .field("rstartdist", &beetle::rstartdist)
        .field("r2startdist", &beetle::r2startdist)
        .field("r3startdist", &beetle::r3startdist)
        .field("artiepsilondist", &beetle::artiepsilondist)
        .field("gcount", &beetle::gcount)
        .field("az", &beetle::az);
}

// --- mantis ------------------------------------------------------------------------------------------------

const std::vector<std::string>& mantis::savedtypes() {
    static const std::vector<std::string> v = kits::kitlist("mantis");
    return v;
}

void mantis::start() { kits::hookup(*this); }

// Same scheme as the walker in beetle: the flag falls first and rises only when all named parts
// and both crank bodies are found. fixedUpdate relies on this and uses the feet and markers
// without null tests.
void mantis::play() {
    ready_ = false;
    eng::Object* top = root.get();
    RBR = top ? top->get<eng::RigidBody>() : nullptr;
    const kits::named all[] = {{&rightwheel, "rightwheel"}, {&leftwheel, "leftwheel"}, {&p1a1, "p1a1"}, {&p1a2, "p1a2"},
                         {&p1x1, "p1x1"}, {&p1x2, "p1x2"}, {&p1a3, "p1a3"}, {&p1a4, "p1a4"}, {&p1x3, "p1x3"},
                         {&p1x4, "p1x4"}, {&p1x5, "p1x5"}, {&p1phy1, "p1phy1"}, {&p2a1, "p2a1"}, {&p2a2, "p2a2"},
                         {&p2x1, "p2x1"}, {&p2x2, "p2x2"}, {&p2a3, "p2a3"}, {&p2a4, "p2a4"}, {&p2x3, "p2x3"},
                         {&p2x4, "p2x4"}, {&p2x5, "p2x5"}, {&p2phy1, "p2phy1"}};
    if (!kits::findparts(top, all, rightwheel, leftwheel, RBRW, RBLW)) {
        eng::Log::error("mantis init error");
        return;
    }
    // Both sides measured at play: a side-2 length left at its template value would never let that side close.
    p1startdist = kits::dist(p1x1.get(), p1x2.get());
    p1startdist2 = kits::dist(p1x3.get(), p1x4.get());
    p2startdist = kits::dist(p2x1.get(), p2x2.get());
    p2startdist2 = kits::dist(p2x3.get(), p2x4.get());
    ready_ = true;
}

// Settles the cranks and feet when the motors rest, puts the feet on their marks, then closes the
// four loops. The feet therefore take the marks as they stand before this step's solving.
void mantis::fixedUpdate() {
    if (!ready_) return;
    auto* hr = kits::hingeof(rightwheel.get());
    auto* hl = kits::hingeof(leftwheel.get());
    // A crank without a hinge counts as stopped, so the device rests when no motor asks for
    // motion.
    if ((!hr || hr->motor().targetVelocity == 0) && (!hl || hl->motor().targetVelocity == 0)) {
        // The cranks stop dead, while the feet below lose half their speed per step: 1, 0.5, 0.25.
        for (auto* b : {kits::bodyof(RBRW), kits::bodyof(RBLW)})
            if (b) {
                b->setVelocity({0, 0, 0});
                b->setAngularVelocity({0, 0, 0});
            }
        for (auto* f : {p1phy1.get(), p2phy1.get()})
            if (auto* b = f->get<eng::RigidBody>()) {
                b->setVelocity(b->velocity() / 2.0f);
                b->setAngularVelocity(b->angularVelocity() / 2.0f);
            }
    }
    for (auto [foot, mark] : {std::pair{p1phy1.get(), p1x5.get()}, std::pair{p2phy1.get(), p2x5.get()}}) {
        auto* j = foot->get<eng::FixedJoint>();
        if (!j) continue;
        // The foot is released before it is moved and then bound to the same body again, so the
        // fixed joint doesn't resist the jump. The body must be remembered first, since releasing
        // clears it. A foot without a joint is not moved.
        eng::RigidBody* to = j->connectedBody();
        j->setConnectedBody(nullptr);
        foot->transform().setPosition(mark->transform().position());
        j->setConnectedBody(to);
    }
    const float e = artiepsilondist;
    // Each side has two loops, each with its own pair of rotators and the length measured for it
    // at play.
    kits::solveloop(p1x1.get(), p1x2.get(), p1a1.get(), p1a2.get(), p1startdist, e);
    kits::solveloop(p1x3.get(), p1x4.get(), p1a3.get(), p1a4.get(), p1startdist2, e);
    kits::solveloop(p2x1.get(), p2x2.get(), p2a1.get(), p2a2.get(), p2startdist, e);
    kits::solveloop(p2x3.get(), p2x4.get(), p2a3.get(), p2a4.get(), p2startdist2, e);
}

const eng::reflect::Type* mantis::reflectType() const { return eng::reflect::Registry::global().of<mantis>(); }

void mantis::registertypes() {
    namespace r = eng::reflect;
    // Registered the same way as beetle, with the strings as lookup names. ready_ is left out
    // because play works it out anew.
    auto b = r::define<mantis>("mantis", r::Kind::Component).base<eng::Component>().component();
    b.readonly("props", [](const mantis& t) { return t.props; })
        .field("mbs", &mantis::mbs)
        .field("root", &mantis::root)
        .field("rightwheel", &mantis::rightwheel)
        .field("leftwheel", &mantis::leftwheel)
        .field("RBR", &mantis::RBR)
        .field("RBRW", &mantis::RBRW)
        .field("RBLW", &mantis::RBLW)
        .field("artiepsilondist", &mantis::artiepsilondist);
    b.field("p1a1", &mantis::p1a1).field("p1a2", &mantis::p1a2).field("p1a3", &mantis::p1a3).field("p1a4", &mantis::p1a4)
        .field("p1x1", &mantis::p1x1).field("p1x2", &mantis::p1x2).field("p1x3", &mantis::p1x3).field("p1x4", &mantis::p1x4)
        .field("p1x5", &mantis::p1x5).field("p1phy1", &mantis::p1phy1);
    b.field("p2a1", &mantis::p2a1).field("p2a2", &mantis::p2a2).field("p2a3", &mantis::p2a3).field("p2a4", &mantis::p2a4)
        .field("p2x1", &mantis::p2x1).field("p2x2", &mantis::p2x2).field("p2x3", &mantis::p2x3).field("p2x4", &mantis::p2x4)
        .field("p2x5", &mantis::p2x5).field("p2phy1", &mantis::p2phy1);
    b.field("p1startdist", &mantis::p1startdist)
        .field("p1startdist2", &mantis::p1startdist2)
        .field("p2startdist", &mantis::p2startdist)
        .field("p2startdist2", &mantis::p2startdist2);
}
