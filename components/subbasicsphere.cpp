/*
 * Keeps a shape's surface, colour and rigid pose in plain fields and copies them to the collider,
 * the renderer and the transform. `start` settles the colour and hangs callbacks on `mbs`:
 * spawning reads the joint and collider into the fields, play finds a body to attach to, and
 * refresh writes surface and colour again. `update` holds the pose, using values recorded while
 * physics was off.
 */
#include "components/subbasicsphere.h"

#include <cmath>

#include "components/partvalues.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"

namespace ps = partscaffold;
namespace pv = partvalues;

const std::vector<std::string>& subbasicsphere::savedtypes() {
    static const std::vector<std::string> v = ps::savelist(
        {"eng.RigidBody", "eng.FixedJoint", "eng.MeshFilter", "eng.MeshCollider", "subbasicsphere"});
    return v;
}

// The cast relies on the engine's enum counting 0 to 3 in the same order as the fields. A mode of
// 2.7 becomes 2, while 4 or -1 falls back to the average. The spawn callback in `start` makes the
// reverse cast.
eng::PhysicMaterialCombine subbasicsphere::combine(float mode) {
    const std::int32_t m = pv::truncint(mode);
    return m >= 0 && m <= 3 ? eng::PhysicMaterialCombine(m) : eng::PhysicMaterialCombine::Average;
}

eng::FixedJoint* subbasicsphere::joint() const { return const_cast<eng::Object&>(object()).get<eng::FixedJoint>(); }

eng::Collider* subbasicsphere::collider() const { return const_cast<eng::Object&>(object()).get<eng::Collider>(); }

// Starts from a copy of the collider's effective material, so whatever the five fields do not
// cover is kept. A part with no collider is left alone.
void subbasicsphere::material() {
    auto* c = collider();
    if (!c) return;
    eng::PhysicMaterial m = c->effectiveMaterial();
    m.dynamicFriction = float(ps::finite(dynamicfriction));
    m.staticFriction = float(ps::finite(staticfriction));
    m.bounciness = float(ps::finite(bounciness));
    m.bounceCombine = combine(bouncinessnmode);
    m.frictionCombine = combine(frictionmode);
    c->setMaterial(m);
}

// The colour fields are bytes and the material takes fractions, so 200 becomes about 0.784. A
// missing renderer or material is skipped.
void subbasicsphere::colour() {
    if (auto* r = object().get<eng::MeshRenderer>())
        if (auto m = r->material())
            vantormain::applymatcol(*m, shapecolor.r / 255.0f, shapecolor.g / 255.0f, shapecolor.b / 255.0f,
                                    shapecolor.a / 255.0f);
}

// One method does both halves, chosen by the physics state: it records the pose while stepping is
// off and writes it back while stepping is on. Nothing is recorded while `perfectjoint` is off, so
// the flag has to be set before the run for the stored pose to be current.
void subbasicsphere::holdpose() {
    if (!perfectjoint) return;
    auto& t = object().transform();
    if (!world().autoSimulation()) {
        const eng::vec3 p = t.localPosition();
        const eng::quat q = t.localRotation();
        _localX = p.x, _localY = p.y, _localZ = p.z;
        _localRX = q.x, _localRY = q.y, _localRZ = q.z, _localRW = q.w;
        return;
    }
    ps::zerovel(object());
    // The quaternion constructor takes w first, unlike the x, y, z, w order of the fields.
    const eng::quat q(_localRW, _localRX, _localRY, _localRZ);
    const float n = glm::length(q);
    const eng::vec3 p(_localX, _localY, _localZ);
    // A rotation of length near zero cannot be normalised, and one NaN or infinity among the
    // coordinates makes their sum non-finite. In either case the transform keeps its present pose,
    // with its velocity still cleared. Dividing by n turns a stored (0, 0, 0, 2) into the unit
    // rotation (0, 0, 0, 1).
    if (std::isfinite(n) && n > 1e-6f && std::isfinite(p.x + p.y + p.z)) {
        t.setLocalPosition(p);
        t.setLocalRotation(q / n);
    }
    ps::zerovel(object());
}

void subbasicsphere::update() {
    // The pose is put back before `linkframe` runs, so that call works from the held pose and not
    // from where physics left the part.
    holdpose();
    ps::linkframe(*this);
}

void subbasicsphere::start() {
    auto& g = eng::reflect::Registry::global();
    const auto* me = g.of<subbasicsphere>();
    eng::Object& o = object();
    props = ps::headrows(o, true);
    props.push_back(ps::row(o, me, "shapecolor", "Couleur", "Color", 6, 0, 0));
    props.push_back(ps::row(o, me, "perfectjoint", "Lien rigide", "Rigid joint", 2, 0, 0));
    props.push_back(ps::row(o, me, "massscale", "Facteur de masse", "Mass scale", 1, 0, 0));
    props.push_back(ps::row(o, me, "massscaleparent", "Facteur de masse du parent", "Parent mass scale", 1, 0, 0));
    props.push_back(ps::row(o, me, "dynamicfriction", "Friction dynamique >=0", "Dynamic friction >=0", 1, 0, 0));
    props.push_back(ps::row(o, me, "staticfriction", "Friction statique >=0", "Static friction >=0", 1, 0, 0));
    props.push_back(ps::row(o, me, "bounciness", "Rebondissement >=0 <=1", "Bounciness >=0 <=1", 1, 0, 0));
    props.push_back(ps::row(o, me, "frictionmode",
                            "Mode de combinaison pour la friction (0=moyenne, 1=multiplié, 2=mini, 3=maxi)",
                            "Friction combine mode (0=average, 1=multiply, 2=mini, 3=maxi)", 1, 0, 0));
    props.push_back(ps::row(o, me, "bouncinessnmode",
                            "Mode de combinaison pour le rebondissement (0=moyenne, 1=multiplié, 2=mini, 3=maxi)",
                            "Bounciness combine mode (0=average, 1=multiply, 2=mini, 3=maxi)", 1, 0, 0));
    // All four bytes at zero mean no colour was chosen. The default has to be filled in before
    // `colour` runs, or the shape would be drawn fully transparent.
    if (shapecolor == eng::Color32{0, 0, 0, 0}) shapecolor = initialcolor;
    colour();
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subbasicsphere> self(this);
    // Shared by the spawn and cold start callbacks, so a new part and a cold-started one get the
    // same defaults.
    auto coldstart = [self] {
        if (!self) return;
        subbasicsphere& p = *self.get();
        // Five zeros together count as a surface that was never set and get light friction with
        // the multiply mode. One non-zero value is enough to keep the rest as they are, so a
        // deliberate zero friction survives beside, say, a bounciness of 0.5.
        if (p.dynamicfriction == 0 && p.staticfriction == 0 && p.bounciness == 0 && p.frictionmode == 0 &&
            p.bouncinessnmode == 0) {
            p.dynamicfriction = 0.1f;
            p.staticfriction = 0.1f;
            p.bounciness = 0;
            p.frictionmode = 1;
            p.bouncinessnmode = 1;
        }
        // Both scales must be zero to be reset; a single zero is kept.
        if (p.massscale == 0 && p.massscaleparent == 0) p.massscale = p.massscaleparent = 1;
        ps::collidermesh(p.object());
    };
    // The joint and collider are read first, so `coldstart` then sees the part's real values and
    // fills in defaults just where they are all zero.
    m->_externspawned.add([self, coldstart](std::string& err) -> std::int32_t {
        if (!self) return 0;
        subbasicsphere& p = *self.get();
        if (auto* j = p.joint()) {
            p.massscale = j->massScale();
            p.massscaleparent = j->connectedMassScale();
        }
        if (auto* c = p.collider()) {
            const eng::PhysicMaterial& mat = c->effectiveMaterial();
            p.dynamicfriction = mat.dynamicFriction;
            p.staticfriction = mat.staticFriction;
            p.bounciness = mat.bounciness;
            p.frictionmode = float(std::int32_t(mat.frictionCombine));
            p.bouncinessnmode = float(std::int32_t(mat.bounceCombine));
        }
        // Any parent will do: a shape may hang from a part without a body of its own.
        const std::int32_t r = ps::anyparentcheck(p.object(), err);
        // A non-zero result is handed back with `err`, and the defaults are not applied.
        if (r == 0) coldstart();
        return r;
    });
    m->_externcoldstart.add(coldstart);
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        subbasicsphere& p = *self.get();
        if (auto* j = p.joint()) {
            // Climbs past ancestors without a body and stops at the first that has one: for a
            // shape on a bare frame on a chassis with a body, the joint goes to the chassis. If no
            // ancestor has a body, the connection and the mass scales stay untouched.
            for (eng::Object* a = p.object().parent(); a; a = a->parent())
                if (auto* rb = a->get<eng::RigidBody>()) {
                    j->setConnectedBody(rb);
                    j->setMassScale(float(ps::finite(p.massscale)));
                    j->setConnectedMassScale(float(ps::finite(p.massscaleparent)));
                    break;
                }
        }
        // Outside the joint test, so the surface reaches the collider of a part that has no joint
        // too.
        p.material();
        ps::zerovel(p.object());
    });
    m->_externstop.add([self] {
        if (self)
            if (auto* j = self->joint()) j->setConnectedBody(nullptr);
    });
    // Surface and colour edits show at once, but the mass scales are not written here; they reach
    // the joint at play.
    m->_externrefresh.add([self] {
        if (!self) return;
        self->material();
        self->colour();
    });
    // Links through `ps::parentbody`, not the climb that play does, and play sets the connection
    // again when it finds a body.
    m->_externinitialize.add([self] {
        if (!self) return;
        if (auto* j = self->joint()) j->setConnectedBody(ps::parentbody(self->object()));
        self->colour();
    });
}

// A shape has no motor, so the pose is all it links to the stub, and `linkonce` guards against
// linking it twice.
void subbasicsphere::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    ps::linkpose(s, eng::Ref<subbasicsphere>(this));
}

const eng::reflect::Type* subbasicsphere::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicsphere>();
}

// The names of the first nine fields are also the ones `start` gives to its property rows, so they
// have to change together. The pose is registered as seven separate floats, with the rotation's w
// last.
void subbasicsphere::registertypes() {
    auto b = eng::reflect::define<subbasicsphere>("subbasicsphere", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("shapecolor", &subbasicsphere::shapecolor)
                 .field("perfectjoint", &subbasicsphere::perfectjoint)
                 .field("massscale", &subbasicsphere::massscale)
                 .field("massscaleparent", &subbasicsphere::massscaleparent)
                 .field("dynamicfriction", &subbasicsphere::dynamicfriction)
                 .field("staticfriction", &subbasicsphere::staticfriction)
                 .field("bounciness", &subbasicsphere::bounciness)
                 .field("frictionmode", &subbasicsphere::frictionmode)
                 .field("bouncinessnmode", &subbasicsphere::bouncinessnmode)
                 .field("initialcolor", &subbasicsphere::initialcolor);
    ps::fields(b);
    b.field("_localX", &subbasicsphere::_localX)
        .field("_localY", &subbasicsphere::_localY)
        .field("_localZ", &subbasicsphere::_localZ)
        .field("_localRX", &subbasicsphere::_localRX)
        .field("_localRY", &subbasicsphere::_localRY)
        .field("_localRZ", &subbasicsphere::_localRZ)
        .field("_localRW", &subbasicsphere::_localRW);
}
