/*
 * Gives a part its mesh from a .glb file the user picks, and its physics while the simulation
 * plays. loadgeometry opens the file dialog and returns; the success callback calls
 * importgeometry, which merges the model into the selected part and leaves that part in
 * pleasereslectobject for update to select again. start registers the callbacks through which the
 * subsystem runs play and stop: play builds body, collider and joint from usephysic and mass, and
 * stop removes them.
 */
#include "components/subgeometrycustom.h"

#include <filesystem>

#include "core/meshutils.h"
#include "core/vantordeviceeditor.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/gltfimport.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"

namespace ps = partscaffold;

const std::vector<std::string>& subgeometrycustom::componentstobesaved() {
    static const std::vector<std::string> v{"misubdevice",      "eng.Transform", "eng.RigidBody", "eng.MeshFilter",
                                            "eng.MeshRenderer", "subgeometrycustom"};
    return v;
}

namespace {

// Gives the first edit kit, or null in a world without one; both callers test for that.
eng::kit::EditKit* kit(eng::World& w) {
    auto all = w.allOfType<eng::kit::EditKit>();
    return all.empty() ? nullptr : all.front();
}

}  // namespace

void subgeometrycustom::loadgeometry(eng::World& w) {
    auto& d = eng::widgets::FileDialog::get(w);
    // Clears what an earlier use left in the dialog before the new settings go in.
    d.reset();
    d.filters = {".glb"};
    d.startFolder = initialpathloadcustomgeometry;
    d.title = ps::tr("Chargement d'une géométrie");
    d.selectLabel = ps::tr("Sélectionner");
    d.cancelLabel = ps::tr("Annuler");
    d.language = language::newlang;
    eng::World* wp = &w;
    d.onSuccess = [wp](const eng::widgets::FileDialog::Result& r) {
        // Interaction is switched on before the import, so a failed import cannot leave the editor
        // locked.
        vantordeviceeditor::pleaseenableinteract = true;
        eng::kit::EditKit* k = kit(*wp);
        std::vector<eng::Object*> sel = k ? k->selection() : std::vector<eng::Object*>{};
        std::string err;
        // With no selection or several objects the target is null, and importgeometry reports the
        // error.
        importgeometry(*wp, r.path, sel.size() == 1 ? sel.front() : nullptr, err);
    };
    d.onCancel = [] { vantordeviceeditor::pleaseenableinteract = true; };
    vantordeviceeditor::pleasedisableinteract = true;
    d.open();
}

// Replaces the target's mesh with the merged model. On failure it returns false with error set,
// and the target keeps its mesh and materials.
bool subgeometrycustom::importgeometry(eng::World& w, const std::string& path, eng::Object* target, std::string& error) {
    // Remembered even if the import fails, so the next dialog opens in the same folder:
    // "/models/arm.glb" leaves "/models".
    initialpathloadcustomgeometry = std::filesystem::path(path).parent_path().string();
    if (target) pleasereslectobject = target;
    // The target and the file are checked before the mesh is touched: a failed import loses nothing.
    eng::Object* imported = eng::importGlbFile(w, path, error);
    if (!imported) {
        eng::Log::warning(ps::tr("Impossible de charger la géométrie") + " : " + error);
        return false;
    }
    // A null target makes both pointers null, so the single test below covers a missing target,
    // renderer or filter.
    auto* r = target ? target->get<eng::MeshRenderer>() : nullptr;
    auto* f = target ? target->get<eng::MeshFilter>() : nullptr;
    if (!r || !f) {
        error = "exactly one part with a mesh must be selected";
        eng::Log::warning(ps::tr("Impossible de traiter la géométrie"));
        // The model already exists in the world at this point and would stay there if it were not
        // destroyed.
        imported->destroy();
        return false;
    }
    // The model lands on the part: under it at its origin, so the merge keeps the model's own coordinates
    // in the part's frame wherever the part stands.
    imported->setParent(target, false);
    imported->transform().setLocalPosition(eng::vec3(0.0f));
    imported->transform().setLocalRotation(eng::quat(1, 0, 0, 0));
    imported->transform().setLocalScale(eng::vec3(1.0f));
    r->setMaterials({std::make_shared<eng::Material>()});
    // A new mesh is assigned instead of changing the old one, so other parts that share the old
    // mesh keep their shape.
    auto mesh = std::make_shared<eng::Mesh>();
    mesh->setIndexFormat(eng::IndexFormat::UInt32);
    mesh->setSubMeshCount(1);  // the empty entry that matches the one material entry
    f->setSharedMesh(mesh);
    meshutils::merge(*imported, *r, *target);
    // The mesh is fetched again from the filter, so the normals are computed on whichever mesh the
    // merge left there.
    if (auto m = f->sharedMesh()) {
        m->setIndexFormat(eng::IndexFormat::UInt32);  // imported models pass 65,535 vertices
        m->recalculateNormals();
        m->recalculateTangents();
    }
    imported->setParent(nullptr);
    imported->destroy();
    return true;
}

// Works only with exactly one child; with none or several it returns false and changes nothing.
// The child itself is not removed here.
bool subgeometrycustom::mergewithchild(eng::Object& sel) {
    if (sel.children().size() != 1) return false;
    auto* r = sel.get<eng::MeshRenderer>();
    if (!r) return false;
    meshutils::merge(*sel.children().front(), *r, sel);
    return true;
}

// usephysic chooses the setup: 0 keeps the existing body and only stops its motion, 1 makes a
// dynamic body, 2 a kinematic one, and 3 the same as 2 on layer 8.
void subgeometrycustom::play() {
    eng::Object& o = object();
    if (auto* rb = o.get<eng::RigidBody>()) {
        rb->setVelocity(eng::vec3(0.0f));
        rb->setAngularVelocity(eng::vec3(0.0f));
    }
    if (usephysic == 0) return;
    // The old body goes before a new one is added. A part without a mesh ends here, with no body
    // at all.
    if (auto* rb = o.get<eng::RigidBody>()) rb->destroy();
    auto* f = o.get<eng::MeshFilter>();
    if (!f || !f->sharedMesh()) return;
    // Reuses a collider that is already there, so playing again does not stack a second one.
    auto collider = [&](bool convex) {
        auto* mc = o.get<eng::MeshCollider>();
        if (!mc) mc = o.add<eng::MeshCollider>();
        mc->setConvex(convex);
        ps::collidermesh(o);
    };
    if (usephysic == 2 || usephysic == 3) {
        auto* rb = o.add<eng::RigidBody>();
        rb->setIsKinematic(true);
        collider(false);
        rb->setVelocity(eng::vec3(0.0f));
        if (usephysic == 3) o.setLayer(8);
    } else if (usephysic == 1) {
        auto* rb = o.add<eng::RigidBody>();
        // A mass of 0 or less is not passed on, and the new body keeps its default mass.
        if (mass > 0) rb->setMass(mass);
        collider(true);
        // The joint holds the dynamic part to its parent's body; without such a body the part
        // moves freely.
        if (eng::RigidBody* pb = ps::parentbody(o)) o.add<eng::FixedJoint>()->setConnectedBody(pb);
    }
}

void subgeometrycustom::stop() {
    // With 0, play created nothing, so there is nothing to remove and an existing body stays.
    if (usephysic < 1 || usephysic > 3) return;
    eng::Object& o = object();
    // The joint goes first because it depends on the body removed next.
    if (auto* j = o.get<eng::FixedJoint>()) j->destroy();
    if (auto* rb = o.get<eng::RigidBody>()) rb->destroy();
    if (auto* mc = o.get<eng::MeshCollider>()) mc->destroy();
}

// Selects the imported part again one time: the reference is cleared in each update, whether or
// not there was a kit, and a part destroyed meanwhile gives null.
void subgeometrycustom::update() {
    if (eng::Object* s = pleasereslectobject.get()) {
        if (eng::kit::EditKit* k = kit(world())) k->setSelection({s});
    }
    pleasereslectobject = nullptr;
}

void subgeometrycustom::start() {
    eng::Object& o = object();
    auto& g = eng::reflect::Registry::global();
    const auto* me = g.of<subgeometrycustom>();
    props = ps::poserows(o);
    props.push_back(ps::row(o, me, "usephysic", "Physique", "Physic", 9, 0, 0));
    props.push_back(ps::row(o, me, "mass", "Masse (Kg)", "Mass (Kg)", 1, 0, -1));
    // Index 6 is the usephysic row only as long as poserows gives six rows; a change there must be
    // followed here. The position of an option is the value play reads, so "Static", the third, is
    // 2.
    props[6].options =
        "[FR]Ignoré;Dynamique (forme convexe uniquement);Statique;Pour suivi de ligne[EN]Ignored;Dynamic (convex "
        "shape only);Static;For line following";
    ps::setlandsdef(o, componentstobesaved());
    if (!mbs) mbs = o.get<msubsystem>();
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subgeometrycustom> self(this);
    // Refuses a geometry placed without a parent by returning -1 with a message; with a parent the
    // error text is cleared and 0 is returned.
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        if (!self) return 0;
        if (self->object().parent()) {
            err.clear();
            return 0;
        }
        err = ps::tr("Une géométrie doit avoir un objet parent");
        return -1;
    });
    m->_externcoldstart.add([] {});
    // The part may be gone when the rows are asked for, and the answer is then an empty list.
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (self) self->play();
    });
    m->_externstop.add([self] {
        if (self) self->stop();
    });
}

const eng::reflect::Type* subgeometrycustom::reflectType() const {
    return eng::reflect::Registry::global().of<subgeometrycustom>();
}

void subgeometrycustom::registertypes() {
    eng::reflect::define<subgeometrycustom>("subgeometrycustom", eng::reflect::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("mass", &subgeometrycustom::mass)
        .field("mbs", &subgeometrycustom::mbs)
        .field("usephysic", &subgeometrycustom::usephysic);
}
