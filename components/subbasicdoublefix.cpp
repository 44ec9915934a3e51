/*
 * Connects parts through fixed joints, in two variants that both do their work in handlers added
 * to mbs by start. The first links joint 0 to the parent on spawn, initialise and play, links
 * joint 1 to a named object on play, and releases both on stop. The second rebuilds the link of
 * its single joint at each play and leaves it in place on stop. Its update also records the local
 * pose while physics is off and restores it while physics runs, if perfectjoint is set.
 */
#include "components/subbasicdoublefix.h"

#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace ps = partscaffold;

namespace {
// Shared by both savedtypes functions, which read it on their first call, so neither may be called
// before this file's statics are initialised.
const std::vector<std::string> eight = {"eng.RigidBody", "eng.FixedJoint", "eng.MeshFilter", "eng.MeshCollider"};

const char* notfoundkey = "Lien Double fixe: impossible de créer un lien avec l'objet";
}  // namespace

const std::vector<std::string>& subbasicdoublefix::savedtypes() {
    static const std::vector<std::string> v = ps::savelist(eight);
    return v;
}

// The order of this list gives the joints their roles: index 0 belongs to the parent, index 1 to
// the named object, and further ones are ignored.
std::vector<eng::FixedJoint*> subbasicdoublefix::joints() const { return object().getAll<eng::FixedJoint>(); }

void subbasicdoublefix::linkparent() {
    auto j = joints();
    if (!j.empty() && object().parent()) j[0]->setConnectedBody(ps::parentbody(object()));
}

void subbasicdoublefix::start() {
    props = ps::headrows(object(), true);
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subbasicdoublefix> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        if (!self) return 0;
        // Linking comes before the check, so joint 0 is already connected to the parent's body
        // even when accept then reports an error.
        self->linkparent();
        return ps::accept(self->object(), err);
    });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        auto j = self->joints();
        if (!j.empty()) j[0]->setConnectedBody(ps::parentbody(self->object()));
        if (j.size() >= 2) {
            // The name is resolved again at each play, so the target only has to exist by then.
            eng::Object* f = ps::getobjectfromname(self->root.get(), self->otherobjectname);
            if (f) {
                // An object found without a rigid body passes null, as in the branch below, but no
                // message appears.
                j[1]->setConnectedBody(f->get<eng::RigidBody>());
            } else {
                ps::message(ps::tr(notfoundkey) + " " + self->otherobjectname + ps::tr(" : objet non trouvé"));
                j[1]->setConnectedBody(nullptr);
            }
        }
        ps::zerovel(self->object());
    });
    m->_externstop.add([self] {
        if (!self) return;
        auto j = self->joints();
        // Both links are dropped here; the play handler sets them again from the parent and the
        // name.
        for (std::size_t i = 0; i < j.size() && i < 2; ++i) j[i]->setConnectedBody(nullptr);
    });
    m->_externinitialize.add([self] {
        if (self) self->linkparent();
    });
}

const eng::reflect::Type* subbasicdoublefix::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicdoublefix>();
}

void subbasicdoublefix::registertypes() {
    auto b = eng::reflect::define<subbasicdoublefix>("subbasicdoublefix", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("otherobjectname", &subbasicdoublefix::otherobjectname);
    ps::fields(b);
}

// --- subbasicdoublefix2 ---

const std::vector<std::string>& subbasicdoublefix2::savedtypes() {
    static std::vector<std::string> v = [] {
        auto l = ps::savelist(eight);
        l.push_back("subbasicdoublefix2");
        return l;
    }();
    return v;
}

eng::FixedJoint* subbasicdoublefix2::joint() const { return object().get<eng::FixedJoint>(); }

// With physics off each frame records the pose, so edits are kept; with physics on it is written
// back. A part placed at local (0, 2, 0) and pushed to (0.1, 1.9, 0) returns to (0, 2, 0) at the
// next update. The record starts at zero and is taken only while perfectjoint is set, so one
// update with physics off has to come first.
void subbasicdoublefix2::update() {
    auto& t = transform();
    if (perfectjoint) {
        if (world().autoSimulation()) {
            t.setLocalPosition(eng::vec3(_localX, _localY, _localZ));
            const eng::vec3 e = t.localEulerAngles();
            // The y angle is the current one, so the part can still turn about y while x and z are
            // held.
            t.setLocalEulerAngles(eng::vec3(_localRX, e.y, _localRZ));
        } else {
            const eng::vec3 p = t.localPosition(), e = t.localEulerAngles();
            _localX = p.x, _localY = p.y, _localZ = p.z;
            _localRX = e.x, _localRZ = e.z;
        }
    }
    ps::linkframe(*this);
}

void subbasicdoublefix2::start() {
    namespace r = eng::reflect;
    const r::Type* me = r::Registry::global().of<subbasicdoublefix2>();
    eng::Object& o = object();
    props = ps::headrows(o, true);
    ps::linkrows(props, o, me, false);
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subbasicdoublefix2> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::spawnedscales(*self.get(), self->joint(), [](subbasicdoublefix2&, eng::vec3) {}, err) : 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::coldstartscales(*self.get());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        auto* j = self->joint();
        if (!j) return;
        ps::reanchor(*j);
        // The refresh handler below is empty, so an edited mass scale reaches the joint at the
        // next play.
        j->setMassScale(self->massscale);
        j->setConnectedMassScale(self->massscaleparent);
        ps::zerovel(self->object());
        // Clearing the old body first keeps a failed search from leaving the previous link in
        // place. Velocities are zeroed before and after the relink, so the part starts from rest.
        j->setConnectedBody(nullptr);
        // Not found: held to the world.
        ps::linknamed(*j, self->object(), self->root.get(), self->otherobjectname, notfoundkey);
        ps::zerovel(self->object());
    });
    // Stopping leaves the joint connected; the next play clears and rebuilds it.
    m->_externstop.add([] {});
    m->_externrefresh.add([] {});
    m->_externinitialize.add([] {});
}

const eng::reflect::Type* subbasicdoublefix2::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicdoublefix2>();
}

void subbasicdoublefix2::registertypes() {
    using T = subbasicdoublefix2;
    // The recorded pose is not registered, since update takes it again from the transform while
    // physics is off.
    auto b = eng::reflect::define<T>("subbasicdoublefix2", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("otherobjectname", &T::otherobjectname)
                 .field("perfectjoint", &T::perfectjoint)
                 .field("massscale", &T::massscale)
                 .field("massscaleparent", &T::massscaleparent);
    ps::fields(b);
}
