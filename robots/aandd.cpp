/*
 * Drives a two-wheeled robot that throws projectiles with a swinging arm and measures two
 * distances by ray. Python calls (Apply), program blocks (is_externcycle, is_externvalue) and the
 * panel all end in the same few helpers: powers go to the wheel hinges through Driving, and a shot
 * is only a flag that aandlaunch picks up in its next fixed step. The wanted powers live in glm
 * and grm, which fixedUpdate applies again at each step in automatic mode. fixedUpdate also breaks
 * overloaded joints and records them, and is_externrestore rebuilds them from those records. The
 * packet methods send the pose of the root, five parts and the flying projectiles in one fixed
 * order, which sender, cache and receiver must share.
 */
#include "robots/aandd.h"

#include <algorithm>
#include <cmath>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/selectable.h"

namespace rl = robotlink;

namespace {

// A peer's packet may announce any number of projectiles: more than this many is not applied.
constexpr std::int32_t maxprojectiles = 64;
// Bytes of a packet without projectiles: the length (4), six poses of 28 (root and five parts,
// 168), the visible flag (4) and the count (4), so 4 + 168 + 4 + 4 = 180. The flag therefore lies
// at 172 and the count at 176; a change to the layout must change all three numbers.
constexpr std::int32_t basesize = 180;

// Null when the reference is empty or holds another kind of component, so callers must test the
// result.
eng::HingeJoint* hinge(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::HingeJoint*>(c.get()); }

// Stops an object that has just been put back in place, so that it does not carry its old speed on
// from there. Kinematic bodies and objects without a body are left alone.
void zero(eng::Object* o) {
    if (!o) return;
    if (auto* b = o->get<eng::RigidBody>(); b && !b->isKinematic()) {
        b->setVelocity(eng::vec3(0.0f));
        b->setAngularVelocity(eng::vec3(0.0f));
    }
}

}  // namespace

// --- Parts ---------------------------------------------------------------------------------------------

void Driving::Drive(float rvel, float lvel) {
    // The two hinges turn in opposite senses for the same direction of travel, hence the opposite
    // signs: Drive(100, 100) sets the targets -200 and 200.
    rl::settarget(hjr, -2 * rvel);
    rl::settarget(hjl, 2 * lvel);
}

// The exact inverse of Drive, read from the hinge targets and not from the real wheel speed:
// targets -200 and 200 give 100 and 100. The signs and factors of both must change together.
void Driving::getvelocity(float& rvel, float& lvel) const {
    rvel = -0.5f * rl::target(hjr);
    lvel = 0.5f * rl::target(hjl);
}

// Casts a ray from gref1 towards gref2 and stores the hit distance times ten. The reach of 40
// units gives 400, which is also the value for no hit or a missing end point, so a reading of 400
// cannot tell these cases apart.
void Angelanddemonussensor::update() {
    if (!gref1 || !gref2) {
        distance = 400;
        return;
    }
    const eng::vec3 origin = gref1->transform().position();
    eng::vec3 dir = gref2->transform().position() - origin;
    const float len = glm::length(dir);
    // Two points that coincide give a zero direction instead of a division by zero.
    dir = len <= 1e-5f ? eng::vec3(0.0f) : dir / len;
    eng::RaycastHit hit;
    distance = world().service<eng::PhysicsWorld>().raycast(eng::Ray{origin, dir}, hit, 40.0f, std::uint32_t(layermask))
                   ? rl::truncsat(double(hit.distance) * 10.0)
                   : 400;
}

void aanddprojectile::start() { starttime = world().clock().tickMs(); }

void aanddprojectile::update() {
    const std::int32_t now = world().clock().tickMs();
    auto* b = object().get<eng::RigidBody>();
    // As long as the body is kinematic its age is held at zero, so the projectile still sitting on
    // the arm does not expire. The lifetime starts to count once a launch makes the copy dynamic.
    if (!b || b->isKinematic()) {
        starttime = now;
        return;
    }
    if (eng::Clock::tickDiff(now, starttime) > maxtime) object().destroy();
}

// Drops any pending request and any swing under way, and shows the projectile on the arm again.
// The arm's angle is not touched here.
void aandlaunch::reset() {
    launch = launching = armisreturning = false;
    timelaunching = timereturning = 0;
    rl::show(projectile, true);
}

float aandlaunch::armangle() const {
    eng::Object* a = const_cast<aandlaunch*>(this)->object().parent();
    if (!a) return 0;
    const float z = eng::quatToEuler(a->transform().localRotation()).z;
    // Brings the angle into the range around zero that the swing uses: 270 becomes -90, while 90
    // stays 90.
    return z > 180 ? z - 360 : z;
}

// A small state machine: idle, launching (the arm goes from -90 to 90 degrees), then returning (90
// back to -90). The return branch stands before the launch branch, so a swing that ends in this
// step starts its way back in the next one.
void aandlaunch::fixedUpdate() {
    eng::Object* arm = object().parent();
    const std::int32_t now = world().clock().tickMs();
    // A request made while the arm moves is dropped, not kept for later, so one swing can never
    // queue another.
    if (armisreturning || launching) launch = false;
    else if (launch) {
        launch = false;
        timelaunching = now;
        launching = true;
    }
    auto setangle = [&](float z) {
        if (!arm) return;
        const eng::quat q = arm->transform().localRotation();
        arm->transform().setLocalRotation(eng::eulerToQuat({q.x, q.y, z}));
    };
    if (armisreturning) {
        // Time is capped at the full duration, so a late step ends the movement at exactly -90
        // instead of overshooting.
        const float t = std::min(float(eng::Clock::tickDiff(now, timereturning)) / 1000.0f, timeforreturning);
        setangle(90 - 180 / timeforreturning * t);
        if (t >= timeforreturning) {
            armisreturning = false;
            // The arm carries a projectile again only once it is fully back, which is also the
            // first moment a new request is accepted.
            rl::show(projectile, true);
        }
    }
    if (launching) {
        const float t = std::min(float(eng::Clock::tickDiff(now, timelaunching)) / 1000.0f, timeforlaunching);
        const float angle = 180 / timeforlaunching * t - 90;
        // Release comes at the first step at or past 60 degrees, which is 150 of 180 degrees or
        // five sixths of the swing time. The active projectile doubles as the once-only mark: it
        // is hidden below, so later steps of the same swing do not throw again. As the capped time
        // always reaches 90, even one very long step still releases it.
        if (angle >= 60 && projectile && projectile->activeSelf()) {
            auto& pt = projectile->transform();
            // The projectile on the arm stays as the template. A copy placed under
            // projectilesparents flies off, and that parent's children are what the packets count
            // and the restore destroys.
            eng::Object* copy = world().instantiate(*projectile.get(), projectilesparents.get(), true);
            if (copy) {
                copy->transform().setPosition(pt.position());
                copy->transform().setRotation(pt.rotation());
                if (auto* b = copy->get<eng::RigidBody>()) {
                    // The body must be dynamic before the force is added, as a kinematic body does
                    // not react to forces. It also lets aanddprojectile::update start counting the
                    // copy's age.
                    b->setIsKinematic(false);
                    if (arm) b->addForce(arm->transform().right() * projectileSpeed);
                }
            }
            projectile->setActive(false);
        }
        setangle(angle);
        if (t >= timeforlaunching) {
            launching = false;
            armisreturning = true;
            timereturning = now;
        }
    }
}

// Fires at once when ready, then blocks further shots until 3 seconds have added up. Time is
// counted only inside this method, so it has to be called every frame, not just when a shot is
// wanted; with calls at 0.5 s steps the sixth one makes it ready again.
void Shoot::Shooting() {
    if (!countdownUp && projectile) {
        auto& t = object().transform();
        if (eng::Object* copy = world().instantiate(*projectile.get(), nullptr, true)) {
            copy->transform().setPosition(t.position());
            copy->transform().setRotation(t.rotation());
            if (auto* b = copy->get<eng::RigidBody>()) {
                b->setIsKinematic(false);
                b->addForce(t.forward() * projectileSpeed);
            }
            // Gone after 3 s.
            auto* pr = copy->get<aanddprojectile>();
            // The template may lack the lifetime component, so the copy gets one here. The start
            // time is set explicitly, so that its age counts from the shot and not from a time
            // carried over from the template.
            if (!pr) pr = copy->add<aanddprojectile>();
            pr->maxtime = 3000;
            pr->starttime = world().clock().tickMs();
        }
        countdownUp = true;
    }
    countdown += float(world().clock().deltaTime());
    if (countdown >= 3) {
        countdownUp = false;
        countdown = 0;
    }
}

// These lookups rely on registertypes having defined the types first.
const eng::reflect::Type* Driving::reflectType() const { return eng::reflect::Registry::global().of<Driving>(); }
const eng::reflect::Type* Angelanddemonussensor::reflectType() const {
    return eng::reflect::Registry::global().of<Angelanddemonussensor>();
}
const eng::reflect::Type* aanddprojectile::reflectType() const { return eng::reflect::Registry::global().of<aanddprojectile>(); }
const eng::reflect::Type* aandlaunch::reflectType() const { return eng::reflect::Registry::global().of<aandlaunch>(); }
const eng::reflect::Type* Shoot::reflectType() const { return eng::reflect::Registry::global().of<Shoot>(); }

// --- Robot ---------------------------------------------------------------------------------------------

const std::vector<robotlink::function>& angelanddemon::functions() {
    // The position in this list is the number Apply switches on: 0 drives, 1 shoots, 2 and 3 read
    // the distances. Adding or moving an entry means changing the cases there too. The first
    // number of an entry is its count of arguments, two for the motors and none for the others.
    static const std::vector<robotlink::function> f{
        {"aandd_mot", "aandd.mot", 2, 0, ""},
        {"aandd_shoot", "aandd.shoot", 0, 0, "aandd.shoot expect no arguments"},
        {"aandd_disttoenemy", "aandd.disttoenemy", 0, 0, ""},
        {"aandd_disttonotanenemy", "aandd.disttonotanenemy", 0, 0, ""},
    };
    return f;
}

const std::vector<robotlink::module>& angelanddemon::modules() {
    static const std::vector<robotlink::module> m{{"aandd", "no aandd module imported"}};
    return m;
}

// Null when no launcher is set or the component is of another type; each caller handles that by
// doing without the arm.
aandlaunch* angelanddemon::arm() const { return dynamic_cast<aandlaunch*>(launch.get()); }

// Every child of projectilesparents counts as a projectile, so nothing else may be placed under
// it: the count fixes the packet's length and is checked by the receiver. Without a parent it is
// 0.
std::int32_t angelanddemon::projectiles() const {
    return projectilesparents ? std::int32_t(projectilesparents->children().size()) : 0;
}

// The order is part of the packet format and of the cache, where part i sits at index i + 1 behind
// the root. Missing parts stay in the list as null so that the others keep their places.
std::vector<eng::Object*> angelanddemon::parts() const { return {rwheel.get(), lwheel.get(), torso.get(), larm.get(), rarm.get()}; }

void angelanddemon::start() {
    // The hexadecimal ids in these rows are the ones tested in is_externcycle (the two regular
    // blocks) and in is_externvalue and is_debuginfos (the two value blocks), so text and code
    // must change together.
    frblockdef =
        "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
        "regular#2#e000007#Tirer un projectile#f06080#f0bfff\r\n"
        "value#2#e000006#Distance à un ennemi en cm#f06080#f0bfff\r\n"
        "value#2#e000005#Distance à autre chose qu'un ennemi en cm#f06080#f0bfff";
    // Entries come in pairs, the text of a word or call followed by its help, so an odd insertion
    // would shift all the pairs after it.
    pwordsen = {"aandd", "angel and daemon library",
                "aandd.mot(50,50)", "aandd.mot(<right>,<left>)\nArguments: set the right and left motors power between -100 and 100",
                "aandd.shoot()", "Fire a projectile",
                "aandd.disttoenemy()", "Return the distance to an enemy in cm",
                "aandd.disttonotanenemy()", "Return the distance to something else than an enemy in cm"};
    pwordsfr = {"aandd", "Bibilothèque pour angel and daemon",
                "aandd.mot(50,50)",
                "aandd.mot(<droite>,<gauche>)\nParamètres: défini la puissance des moteurs droit et gauche entre -100 et 100",
                "aandd.shoot()", "Tire un projectile",
                "aandd.disttoenemy()", "Retourne la distance à un enemmi en cm",
                "aandd.disttonotanenemy()", "Retourne la distance en cm à autre chose qu'un ennemi"};
    startpythonen =
        "#Python script for the angel and daemon robot\n\n# aandd.mot(<right>,<left>)\n# aandd.shoot()\n"
        "# aandd.disttoenemy()\n# aandd.distnotanenemy()\n\n\nimport aandd\n\n";
    startpythonfr =
        "#Script Python associé au robot Angel and Daemon\n\n# aandd.mot(<droite>,<gauche>)\n# aandd.shoot()\n"
        "# aandd.disttoenemy()\n# aandd.disttonotanenemy()\n\n\nimport aandd\n\n";
    rl::hooks<angelanddemon> h;
    h.restore = &angelanddemon::is_externrestore;
    h.saveinitial = &angelanddemon::is_externrsaveinitial;
    h.standard = true;
    h.warmup = &angelanddemon::is_externwarmup;
    h.terminate = &angelanddemon::is_externterminate;
    h.clone = &angelanddemon::clone;
    h.packetlen = &angelanddemon::getnetworkpacketlen;
    h.packet = &angelanddemon::getnetworkpacket;
    h.receive = &angelanddemon::receivenetworkpacket;
    h.cycle = &angelanddemon::is_externcycle;
    h.value = &angelanddemon::is_externvalue;
    h.bvalue = &angelanddemon::is_externbvalue;
    h.debuginfos = &angelanddemon::is_debuginfos;
    h.addpfunctions = &angelanddemon::ip_addpfunctions;
    // The end of a run is treated like a termination: the run flag is cleared and the three state
    // images are hidden.
    h.runend = &angelanddemon::is_externterminate;
    rl::link(*this, h);
    rl::wirepanel(*this);
    // The listener may outlive the robot, so it holds a checked reference rather than a bare
    // pointer; a click after the robot is gone does nothing.
    eng::Ref<angelanddemon> self(this);
    if (fire)
        if (auto* b = fire->get<eng::ui::Button>()) b->onClick.addListener([self] { if (self) self->dofire(); });
}

void angelanddemon::ip_addpfunctions(Quenlet::Machine& m) {
    machine = &m;
    rl::bindall(m, *this, functions());
}

// Runs one call of the module: rl::prologue turns the name into an index of functions(), and an
// index without a case gives no value. The motor and shoot calls give no value either, while the
// two distances come back as 32-bit integers.
std::optional<Quenlet::Value> angelanddemon::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                   Quenlet::Args* positional, Quenlet::Kwargs* named) {
    const std::int32_t f = rl::prologue(functions(), modules(), _importloaded, name, positional, named);
    switch (f) {
    case 0:
        // Powers are kept in the members as well as driven, because fixedUpdate drives from them
        // at each step and would otherwise undo the call. The first argument is the right motor,
        // the second the left; 150 is stored as 100.
        grm = rl::truncclamp(rl::number(positional, 0), -100, 100);
        glm = rl::truncclamp(rl::number(positional, 1), -100, 100);
        drive(float(grm), float(glm));
        return std::nullopt;
    case 1: requestshot(); return std::nullopt;
    case 2: return Quenlet::Value::int32(edist());
    case 3: return Quenlet::Value::int32(nedist());
    default: return std::nullopt;
    }
}

void angelanddemon::is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t index) {
    // Only the two statement blocks are handled. For any other id the method leaves before
    // rl::endblock, so the program's position is not moved here.
    if (id != 0xe000008 && id != 0xe000007) return;
    if (id == 0xe000008) {
        auto* in = dynamic_cast<interpretor*>(INTER.get());
        // Slot 1 is the right power and slot 3 the left, in the order of the block's text. Unlike
        // Apply this does not touch the motors: the new powers take effect in the next fixedUpdate
        // in automatic mode. Without an interpreter both powers are 0.
        grm = rl::truncclamp(in ? rl::slot(*in, piS, index, 1) : 0, -100, 100);
        glm = rl::truncclamp(in ? rl::slot(*in, piS, index, 3) : 0, -100, 100);
    } else {
        // The block ends straight after the request, so the program goes on while the arm is still
        // swinging.
        requestshot();
    }
    rl::endblock(piS, tobe, next, index);
}

void angelanddemon::is_externvalue(std::uint32_t id, _iS&, double& v, std::uint32_t, std::uint32_t) {
    // For an id that is not one of the two distances, v keeps the value the caller gave it.
    if (id == 0xe000006) v = edist();
    else if (id == 0xe000005) v = nedist();
}

void angelanddemon::is_debuginfos(std::uint32_t id, std::vector<_iSi>&, std::uint32_t, std::string& result) {
    if (id == 0xe000006) result = std::to_string(edist()) + " cm";
    else if (id == 0xe000005) result = std::to_string(nedist()) + " cm";
}

std::int32_t angelanddemon::edist() const {
    auto* s = dynamic_cast<Angelanddemonussensor*>(se.get());
    // A missing sensor reads as 400, the same as nothing in reach.
    return s ? s->distance : 400;
}
std::int32_t angelanddemon::nedist() const {
    auto* s = dynamic_cast<Angelanddemonussensor*>(sne.get());
    return s ? s->distance : 400;
}

void angelanddemon::drive(float rvel, float lvel) {
    if (auto* d = dynamic_cast<Driving*>(driving.get())) d->Drive(rvel, lvel);
}

void angelanddemon::requestshot() {
    // Only raises the flag; aandlaunch::fixedUpdate consumes it. Several requests before the next
    // fixed step therefore make one shot, and requests during a swing are dropped.
    if (auto* a = arm()) a->launch = true;
}

void angelanddemon::dofire() {
    // The panel button works in manual mode only, so it cannot mix shots into an automatic run.
    if (manual) requestshot();
}

void angelanddemon::setmanual() { rl::setmanual(*this); }
void angelanddemon::setauto() { rl::setauto(*this); }

// Prepares a fresh run: import marks, powers, motors and sensor readings go back to their starting
// values before run lets fixedUpdate act on them.
void angelanddemon::is_externwarmup() {
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    glm = grm = 0;
    drive(0, 0);
    // A distance left from the last run would otherwise be visible until the sensor's next update.
    for (auto& s : {se, sne})
        if (auto* u = dynamic_cast<Angelanddemonussensor*>(s.get())) u->distance = 400;
    setauto();
    rl::show(whenrun, true);
    run = true;
}

void angelanddemon::is_externterminate() {
    // From now on fixedUpdate still watches the joints but no longer drives the motors or
    // refreshes the panel.
    run = false;
    rl::show(autoimage, false);
    rl::show(manualimage, false);
    rl::show(whenrun, false);
}

// Records the local poses that is_externrestore goes back to. An empty reference still gets a
// placeholder, so that index i means the same object in gsavepos, saveposs and saverots.
void angelanddemon::is_externrsaveinitial() {
    saveposs.clear();
    saverots.clear();
    for (auto& r : gsavepos) {
        eng::Object* o = r.get();
        saveposs.push_back(o ? o->transform().localPosition() : eng::vec3(0.0f));
        saverots.push_back(o ? o->transform().localRotation() : eng::quat(1, 0, 0, 0));
    }
    saveinitialcalled = true;
}

void angelanddemon::is_externrestore() {
    nlastprojectiles = 0;
    // With no pose recorded yet, the present one becomes the start pose, so a first restore leaves
    // the objects where they are.
    if (!saveinitialcalled) is_externrsaveinitial();
    if (projectilesparents) {
        auto kids = projectilesparents->children();
        // Goes from the last child to the first, so that removing one does not shift those still
        // to come.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->destroy();
    }
    if (auto* a = arm()) a->reset();
    // Poses are put back before the joints are rebuilt, so that each new hinge connects bodies
    // already at their starting places. The second bound covers a gsavepos that has grown since
    // the poses were saved.
    for (std::size_t i = 0; i < gsavepos.size() && i < saveposs.size(); ++i)
        if (eng::Object* o = gsavepos[i].get()) {
            o->transform().setLocalPosition(saveposs[i]);
            o->transform().setLocalRotation(saverots[i]);
            zero(o);
        }
    auto* d = dynamic_cast<Driving*>(driving.get());
    // Rebuilds every hinge that fixedUpdate broke, from the parameters it kept. A hinge whose
    // object no longer exists is skipped.
    for (auto& j : destroyedjoints) {
        if (!j.parent) continue;
        auto* h = j.parent->add<eng::HingeJoint>();
        h->setConnectedBody(dynamic_cast<eng::RigidBody*>(j.connected.get()));
        // Automatic anchoring is switched off before the anchors are set, so that the saved
        // connected anchor is used and not a computed one.
        h->setAutoConfigureConnectedAnchor(false);
        h->setAxis(j.axis);
        h->setAnchor(j.anchor);
        h->setConnectedAnchor(j.connectedanchor);
        h->setUseMotor(j.usemotor);
        eng::JointMotor m;
        // Only the force is restored; the speed comes with the next call of drive.
        m.force = j.motorforce;
        h->setMotor(m);
        const eng::Ref<eng::Component> r(h);
        // The new hinge takes its old slot in hjs, so it is watched for overload again. For a
        // wheel, Driving must also get the new reference, or the motor commands would not reach
        // it: 1 is the right wheel, 2 the left, as recorded in fixedUpdate.
        if (j.listjointpos >= 0 && std::size_t(j.listjointpos) < hjs.size()) hjs[std::size_t(j.listjointpos)] = r;
        if (d && j.isawheel == 1) d->hjr = r;
        if (d && j.isawheel == 2) d->hjl = r;
    }
    destroyedjoints.clear();
}

void angelanddemon::fixedUpdate() {
    // While this count is above zero nothing below runs: no joint breaks here, and neither motors
    // nor panel are updated.
    if (vantormain::multiuserclientconnected > 0) return;
    auto* d = dynamic_cast<Driving*>(driving.get());
    for (std::size_t i = 0; i < hjs.size(); ++i) {
        auto* j = hinge(hjs[i]);
        if (!j) continue;
        // A joint holds only while both force and torque are at most 400; a force of 450 with a
        // torque of 10 breaks it.
        if (glm::length(j->currentForce()) <= 400 && glm::length(j->currentTorque()) <= 400) continue;
        jointparams p;
        p.parent = eng::Ref<eng::Object>(&j->object());
        p.connected = eng::Ref<eng::Component>(j->connectedBody());
        p.axis = j->axis();
        p.anchor = j->anchor();
        p.connectedanchor = j->connectedAnchor();
        p.listjointpos = std::int32_t(i);
        p.usemotor = j->useMotor();
        p.motorforce = j->motor().force;
        // Wheel hinges are marked by comparing with Driving's references, which must happen before
        // the hinge is destroyed.
        p.isawheel = d && d->hjl.get() == j ? 2 : d && d->hjr.get() == j ? 1 : 0;
        destroyedjoints.push_back(p);
        j->destroy();
        // The slot is emptied, not erased: the remaining hinges keep their indices, and
        // listjointpos still points at the right place when the joint is rebuilt.
        hjs[i] = {};
    }
    // Joints can break at any time, but motors and panel are handled only during a run.
    if (!run) return;
    auto* m = dynamic_cast<msystem*>(M.get());
    const bool monitored = m && m->monitoredios;
    if (monitored) {
        float rv = 0, lv = 0;
        if (d) d->getvelocity(rv, lv);
        rl::settext(tlm, std::to_string(rl::truncsat(lv * 0.5)) + "%");
        rl::settext(trm, std::to_string(rl::truncsat(rv * 0.5)) + "%");
        // Sliders are set without notifying, so that showing a reading does not trigger their
        // change listeners.
        for (auto [s, v] : {std::pair{edistance, edist()}, std::pair{nedistance, nedist()}})
            if (auto* sl = dynamic_cast<eng::ui::Slider*>(s.get())) sl->setValueWithoutNotify(float(v));
        rl::settext(textedistance, std::to_string(edist()) + " cm");
        rl::settext(textnedistance, std::to_string(nedist()) + " cm");
    }
    if (!manual) {
        // Without a running program the powers fall to zero, so the robot does not keep the last
        // command when its program ends.
        if (!progrunning) glm = grm = 0;
        drive(float(grm), float(glm));
        if (monitored) {
            // Maps -100..100 to the bar's 0..1: -100 gives 0, 0 gives 0.5 and 50 gives 0.75.
            rl::writebar(sclm, 0.5f + float(glm) / 200);
            rl::writebar(scrm, 0.5f + float(grm) / 200);
        }
    } else if (monitored) {
        // In manual mode the bars are the input instead of the display. The middle (0.5) stops the
        // wheel and 0.75 gives 0.25 * 400 = 100. Right comes first, as drive expects.
        drive(float(rl::truncsat((rl::barvalue(scrm) - 0.5) * 400)), float(rl::truncsat((rl::barvalue(sclm) - 0.5) * 400)));
    }
}

// --- Network packet --------------------------------------------------------------------------------------

std::int32_t angelanddemon::getnetworkpacketlen(bool forsending) {
    const std::int32_t n = projectiles();
    // The cache holds the root at 0, the parts at 1 to 5 and the projectiles from 6 on, hence n +
    // 6 entries. A new count resets it.
    if (lastv.size() != std::size_t(n + 6)) {
        lastv.assign(std::size_t(n + 6), eng::vec3(0.0f));
        lastq.assign(std::size_t(n + 6), eng::quat(1, 0, 0, 0));
    }
    // Each projectile adds one pose of 28 bytes, a position of 12 and a rotation of 16: two
    // projectiles make 180 + 56 = 236.
    const std::int32_t len = basesize + 28 * n;
    if (!forsending) return len;
    // After the key frame delay a full packet is due even if nothing moved, so that a peer that
    // missed one catches up.
    if (eng::Clock::tickDiff(world().clock().tickMs(), lastsendtick) > vantormain::networkkeyframedelay) return len;
    if (n != nlastprojectiles) return len;
    auto& root = object().transform();
    // The root is compared and sent in world coordinates, parts and projectiles in local ones;
    // getnetworkpacket fills the cache the same way.
    if (vantormain::isdiff(root.position(), lastv[0]) || vantormain::isdiff(root.rotation(), lastq[0])) return len;
    const auto ps = parts();
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (ps[i] && (vantormain::isdiff(ps[i]->transform().localPosition(), lastv[i + 1]) ||
                      vantormain::isdiff(ps[i]->transform().localRotation(), lastq[i + 1])))
            return len;
    for (std::int32_t k = 0; k < n; ++k) {
        auto& t = projectilesparents->children()[std::size_t(k)]->transform();
        if (vantormain::isdiff(t.localPosition(), lastv[std::size_t(6 + k)]) ||
            vantormain::isdiff(t.localRotation(), lastq[std::size_t(6 + k)]))
            return len;
    }
    return 0;
}

// Writes the layout that receivenetworkpacket reads, and stores each pose it writes in the cache,
// so that the next getnetworkpacketlen compares with what was really sent.
eng::Bytes angelanddemon::getnetworkpacket() {
    const std::int32_t n = projectiles();
    const std::int32_t len = basesize + 28 * n;
    if (lastv.size() != std::size_t(n + 6)) {
        lastv.assign(std::size_t(n + 6), eng::vec3(0.0f));
        lastq.assign(std::size_t(n + 6), eng::quat(1, 0, 0, 0));
    }
    eng::Bytes b;
    vantormain::push(b, len);
    auto& root = object().transform();
    lastv[0] = root.position();
    lastq[0] = root.rotation();
    vantormain::push(b, lastv[0]);
    vantormain::push(b, lastq[0]);
    const auto ps = parts();
    for (std::size_t i = 0; i < ps.size(); ++i) {
        // A missing part still takes its 28 bytes, filled with the cached pose, since the receiver
        // reads all five by position.
        if (ps[i]) {
            lastv[i + 1] = ps[i]->transform().localPosition();
            lastq[i + 1] = ps[i]->transform().localRotation();
        }
        vantormain::push(b, lastv[i + 1]);
        vantormain::push(b, lastq[i + 1]);
    }
    auto* a = arm();
    lastvisibleprojectile = a && a->projectile && a->projectile->activeSelf() ? 1 : 0;
    vantormain::push(b, lastvisibleprojectile);
    vantormain::push(b, n);
    for (std::int32_t k = 0; k < n; ++k) {
        auto& t = projectilesparents->children()[std::size_t(k)]->transform();
        lastv[std::size_t(6 + k)] = t.localPosition();
        lastq[std::size_t(6 + k)] = t.localRotation();
        vantormain::push(b, lastv[std::size_t(6 + k)]);
        vantormain::push(b, lastq[std::size_t(6 + k)]);
    }
    // The count and time of this packet feed the change and key frame tests of
    // getnetworkpacketlen.
    nlastprojectiles = n;
    lastsendtick = world().clock().tickMs();
    rl::packetcheck(b, len);
    return b;
}

// Applies a peer's packet. Length and count are checked before anything is changed, so a malformed
// packet leaves the robot as it was; after that each pose is checked by itself, and a bad one is
// skipped without losing the rest.
void angelanddemon::receivenetworkpacket(const eng::Bytes& b) {
    if (b.size() < std::size_t(basesize)) return;
    std::int32_t pos = 0, len = 0;
    // The announced length has to match the bytes that arrived, which rules out cut or padded
    // packets.
    if (!vantormain::pop(b, pos, len) || len < basesize || std::size_t(len) != b.size()) return;
    // The count must be the one the size tells, and bounded: a peer cannot make us build any number.
    std::int32_t n = 0, flagpos = 172, npos = 176;
    std::int32_t visible = 0;
    // Flag and count are read ahead through their own offsets, so pos stays at 4, the start of the
    // root's pose.
    vantormain::pop(b, flagpos, visible);
    vantormain::pop(b, npos, n);
    // One projectile needs exactly 208 bytes; a count of 1 in a packet of 236 is refused.
    if (n < 0 || n > maxprojectiles || len != basesize + 28 * n) return;
    eng::vec3 p;
    eng::quat q;
    auto& root = object().transform();
    vantormain::pop(b, pos, p);
    vantormain::pop(b, pos, q);
    if (rl::goodpose(p) && rl::goodrotation(q)) {
        root.setPosition(p);
        root.setRotation(q);
    }
    for (auto* o : parts()) {
        // The pose is read even when the part is missing or the values are refused, otherwise
        // every later one would be read from the wrong place.
        vantormain::pop(b, pos, p);
        vantormain::pop(b, pos, q);
        if (o && rl::goodpose(p) && rl::goodrotation(q)) {
            o->transform().setLocalPosition(p);
            o->transform().setLocalRotation(q);
        }
    }
    auto* a = arm();
    if (a) rl::show(a->projectile, visible == 1);
    // After the five parts pos stands at 172; this steps over the flag and count to the first
    // projectile.
    pos = basesize;
    if (!projectilesparents || !a || !a->projectile) return;
    while (projectiles() < n) {
        eng::Object* c = world().instantiate(*a->projectile.get(), projectilesparents.get(), true);
        // A failed copy would leave the count unchanged and the loop endless.
        if (!c) break;
    }
    while (projectiles() > n) {
        eng::Object* last = projectilesparents->children().back();
        // Detaching lowers the child count at once, so the loop ends even if the destruction
        // itself happens later.
        last->setParent(nullptr);
        last->destroy();
    }
    // The second bound matters when the copying above stopped early and there are fewer children
    // than poses.
    for (std::int32_t k = 0; k < n && std::size_t(k) < projectilesparents->children().size(); ++k) {
        vantormain::pop(b, pos, p);
        vantormain::pop(b, pos, q);
        eng::Object* o = projectilesparents->children()[std::size_t(k)];
        if (rl::goodpose(p) && rl::goodrotation(q)) {
            o->transform().setLocalPosition(p);
            o->transform().setLocalRotation(q);
        }
        // The copy may come from a template that is hidden because its projectile was just thrown,
        // so it is shown explicitly.
        rl::show(eng::Ref<eng::Object>(o), true);
    }
}

const eng::reflect::Type* angelanddemon::reflectType() const { return eng::reflect::Registry::global().of<angelanddemon>(); }

void angelanddemon::registertypes() {
    namespace r = eng::reflect;
    // Makes repeated calls harmless. The robot's own type is defined last, so finding it means the
    // part types before it are registered too.
    if (r::Registry::global().of<angelanddemon>()) return;
    r::define<Driving>("Driving", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("hjr", &Driving::hjr)
        .field("hjl", &Driving::hjl);
    r::define<Angelanddemonussensor>("Angelanddemonussensor", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("distance", &Angelanddemonussensor::distance)
        .field("gref1", &Angelanddemonussensor::gref1)
        .field("gref2", &Angelanddemonussensor::gref2)
        .field("layermask", &Angelanddemonussensor::layermask);
    r::define<aanddprojectile>("aanddprojectile", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("starttime", &aanddprojectile::starttime)
        .field("maxtime", &aanddprojectile::maxtime);
    r::define<aandlaunch>("aandlaunch", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("timeforlaunching", &aandlaunch::timeforlaunching)
        .field("timeforreturning", &aandlaunch::timeforreturning)
        .field("launch", &aandlaunch::launch)
        .field("launching", &aandlaunch::launching)
        .field("armisreturning", &aandlaunch::armisreturning)
        .field("timelaunching", &aandlaunch::timelaunching)
        .field("timereturning", &aandlaunch::timereturning)
        .field("projectile", &aandlaunch::projectile)
        .field("projectileSpeed", &aandlaunch::projectileSpeed)
        .field("projectilesparents", &aandlaunch::projectilesparents);
    r::define<Shoot>("Shoot", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("projectile", &Shoot::projectile)
        .field("projectileSpeed", &Shoot::projectileSpeed)
        .field("countdown", &Shoot::countdown)
        .field("countdownUp", &Shoot::countdownUp);
    // The pose cache, the saved start poses and the list of broken joints are not registered: they
    // are working state, built up while the robot runs.
    r::define<angelanddemon>("angelanddemon", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &angelanddemon::M)
        .field("INTER", &angelanddemon::INTER)
        .field("IPY", &angelanddemon::IPY)
        .field("se", &angelanddemon::se)
        .field("sne", &angelanddemon::sne)
        .field("driving", &angelanddemon::driving)
        .field("launch", &angelanddemon::launch)
        .field("projectilesparents", &angelanddemon::projectilesparents)
        .field("frcatdef", &angelanddemon::frcatdef)
        .field("frblockdef", &angelanddemon::frblockdef)
        .field("pwordsfr", &angelanddemon::pwordsfr)
        .field("pwordsen", &angelanddemon::pwordsen)
        .field("startpythonfr", &angelanddemon::startpythonfr)
        .field("startpythonen", &angelanddemon::startpythonen)
        .field("_imports", &angelanddemon::_imports)
        .field("_importloaded", &angelanddemon::_importloaded)
        .field("run", &angelanddemon::run)
        .field("manual", &angelanddemon::manual)
        .field("progrunning", &angelanddemon::progrunning)
        .field("glm", &angelanddemon::glm)
        .field("grm", &angelanddemon::grm)
        .field("hjs", &angelanddemon::hjs)
        .field("gsavepos", &angelanddemon::gsavepos)
        .field("saveinitialcalled", &angelanddemon::saveinitialcalled)
        .field("torso", &angelanddemon::torso)
        .field("larm", &angelanddemon::larm)
        .field("rarm", &angelanddemon::rarm)
        .field("lwheel", &angelanddemon::lwheel)
        .field("rwheel", &angelanddemon::rwheel)
        .field("sclm", &angelanddemon::sclm)
        .field("scrm", &angelanddemon::scrm)
        .field("tlm", &angelanddemon::tlm)
        .field("trm", &angelanddemon::trm)
        .field("edistance", &angelanddemon::edistance)
        .field("nedistance", &angelanddemon::nedistance)
        .field("textedistance", &angelanddemon::textedistance)
        .field("textnedistance", &angelanddemon::textnedistance)
        .field("fire", &angelanddemon::fire)
        .field("link", &angelanddemon::link)
        .field("unlink", &angelanddemon::unlink)
        .field("manualimage", &angelanddemon::manualimage)
        .field("autoimage", &angelanddemon::autoimage)
        .field("whenrun", &angelanddemon::whenrun)
        .field("lastsendtick", &angelanddemon::lastsendtick)
        .field("nlastprojectiles", &angelanddemon::nlastprojectiles)
        .field("lastvisibleprojectile", &angelanddemon::lastvisibleprojectile);
}
