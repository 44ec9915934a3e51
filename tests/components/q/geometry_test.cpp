/*
 * Checks how a glTF model replaces the mesh of a part, how the file dialog leads to that import,
 * and which physics components a run adds and Stop removes. Each test builds its own rig from a
 * JSON scene and works on the object named geo. The tests that need a model have a Python script
 * write it to a temporary path and delete it at their end. Results of an import are read after one
 * more frame has run.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "components/subgeometrycustom.h"
#include "core/vantordeviceeditor.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/gltfimport.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/widgets/filedialog.h"
#include "tests/components/q/rig.h"

using qtest::Rig;

namespace {

const char* scene = R"({"devices": ["robot"], "objects": [{"name": "robot", "part": "body.root",
  "components": [{"type": "midevice", "devicename": "Robot"}],
  "children": [{"name": "geo", "position": [0, 0.2, 0], "components": [{"type": "msubsystem"}, {"type": "misubdevice"},
    {"type": "eng.MeshFilter", "sharedMesh": "cube"}, {"type": "eng.MeshRenderer"}, {"type": "subgeometrycustom"}]}]}]})";

// The two-mesh, three-material file of the render tests, written by python3.
std::string glb() {
    // The process id keeps test processes running side by side apart. Calls within one process
    // share the path, so a test must be done with its file before another writes it.
    const std::string path = (std::filesystem::temp_directory_path() / ("q-geo-" + std::to_string(getpid()) + ".glb")).string();
    const std::string cmd = "python3 '" + std::string(VANTOR_SOURCE_DIR) + "/tests/render/make_glb.py' '" + path + "'";
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value; the path is returned even when the script fails.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
}

TEST(Geometry, ImportMergesAfterOneEmptyEntryAndFailuresKeepTheMesh) {
    Rig rig(scene);
    eng::Object* geo = rig.at("geo");
    const auto cube = geo->get<eng::MeshFilter>()->sharedMesh();
    const std::string file = glb();
    std::string err;
    // A bad file or no target: the mesh is kept.
    EXPECT_FALSE(subgeometrycustom::importgeometry(rig.w, "/nonexistent.glb", geo, err));
    // The file is good here, so the null target alone must cause the refusal.
    EXPECT_FALSE(subgeometrycustom::importgeometry(rig.w, file, nullptr, err));
    // Compared after both refusals and before the import that does replace the mesh.
    EXPECT_EQ(geo->get<eng::MeshFilter>()->sharedMesh(), cube);
    ASSERT_TRUE(subgeometrycustom::importgeometry(rig.w, file, geo, err)) << err;
    rig.frames(1);
    const auto& mats = geo->get<eng::MeshRenderer>()->sharedMaterials();
    auto mesh = geo->get<eng::MeshFilter>()->sharedMesh();
    ASSERT_EQ(mats.size(), 4u);  // one empty entry, then the file's three
    ASSERT_EQ(mesh->subMeshCount(), 4);
    // Submesh 0 goes with the empty material entry, so it must hold no triangles; the file's own
    // submeshes take 1 to 3.
    EXPECT_TRUE(mesh->indices(0).empty());
    EXPECT_FALSE(mesh->indices(3).empty());
    EXPECT_EQ(mesh->indexFormat(), eng::IndexFormat::UInt32);
    EXPECT_EQ(rig.w.find("glTF"), nullptr);  // the imported tree is gone
    std::filesystem::remove(file);
}

// A part away from the origin, turned and scaled: the model's vertices land in the part's own frame as the
// file places them under its root, not shifted by where the part stands.
TEST(Geometry, ImportKeepsTheModelOnAPartAwayFromTheOrigin) {
    // The root stands at (3, 1, -2) turned by 90 degrees and the part is scaled by 2, so any of
    // these leaking into the vertices would move the bounds far beyond the 1e-4 tolerance used
    // below.
    Rig rig(R"({"devices": ["robot"], "objects": [{"name": "robot", "part": "body.root", "position": [3, 1, -2],
      "rotation": [0, 90, 0], "components": [{"type": "midevice", "devicename": "Robot"}],
      "children": [{"name": "geo", "position": [0.5, 0.2, 0], "scale": [2, 2, 2], "components": [{"type": "msubsystem"},
        {"type": "misubdevice"}, {"type": "eng.MeshFilter", "sharedMesh": "cube"}, {"type": "eng.MeshRenderer"},
        {"type": "subgeometrycustom"}]}]}]})");
    const std::string file = glb();
    // Where the file puts each vertex under its root, from a copy imported at the origin.
    std::string err;
    eng::Object* model = eng::importGlbFile(rig.w, file, err);
    ASSERT_NE(model, nullptr) << err;
    // The bounds start inside out, so the first vertex replaces both corners.
    eng::vec3 lo(1e9f), hi(-1e9f);
    model->walk([&](eng::Object& o) {
        if (auto* f = o.get<eng::MeshFilter>())
            for (const auto& v : f->sharedMesh()->vertices()) {
                // The 1 in the fourth component makes the matrix apply its translation as well as
                // rotation and scale.
                const eng::vec3 p = eng::vec3(o.transform().localToWorldMatrix() * eng::vec4(v, 1));
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
        return true;
    });
    // The reference copy is taken away before the import under test.
    model->setParent(nullptr);
    model->destroy();
    eng::Object* geo = rig.at("geo");
    ASSERT_TRUE(subgeometrycustom::importgeometry(rig.w, file, geo, err)) << err;
    rig.frames(1);
    eng::vec3 mlo(1e9f), mhi(-1e9f);
    // These vertices are read raw, with no matrix, since they should already be in the part's own
    // frame.
    for (const auto& v : geo->get<eng::MeshFilter>()->sharedMesh()->vertices()) {
        mlo = glm::min(mlo, v);
        mhi = glm::max(mhi, v);
    }
    // Only the two corners of the bounding box are compared, not vertex by vertex, so the order of
    // the merged vertices doesn't matter.
    EXPECT_LT(glm::length(mlo - lo), 1e-4f) << mlo.x << " " << mlo.y << " " << mlo.z;
    EXPECT_LT(glm::length(mhi - hi), 1e-4f) << mhi.x << " " << mhi.y << " " << mhi.z;
    EXPECT_TRUE(geo->children().empty());
    std::filesystem::remove(file);
}

// The dialog road: the editor's interaction is switched off while the dialog is open and back on when it
// closes either way; a chosen file with no single selected object leaves every mesh alone.
TEST(Geometry, DialogSwitchesTheEditorInteraction) {
    Rig rig(scene);
    eng::Object* geo = rig.at("geo");
    const auto cube = geo->get<eng::MeshFilter>()->sharedMesh();
    // Both flags are static and outlast a rig, so they are cleared for the checks below to see
    // only what this dialog sets.
    vantordeviceeditor::pleasedisableinteract = vantordeviceeditor::pleaseenableinteract = false;
    subgeometrycustom::loadgeometry(rig.w);
    auto& d = eng::widgets::FileDialog::get(rig.w);
    EXPECT_TRUE(vantordeviceeditor::pleasedisableinteract);
    EXPECT_FALSE(vantordeviceeditor::pleaseenableinteract);
    EXPECT_EQ(d.filters, std::vector<std::string>{".glb"});
    EXPECT_EQ(d.title, "Chargement d'une géométrie");
    // Fatal if unset, because the callback is called on the next line.
    ASSERT_TRUE(d.onCancel);
    d.onCancel();
    EXPECT_TRUE(vantordeviceeditor::pleaseenableinteract);
    // Cleared again so that the true seen after onSuccess can't be left over from the cancel.
    vantordeviceeditor::pleaseenableinteract = false;
    subgeometrycustom::loadgeometry(rig.w);
    const std::string file = glb();
    eng::widgets::FileDialog::Result r;
    r.path = file;
    // The callback is called directly with a made-up result, so no user has to pick a file.
    d.onSuccess(r);
    EXPECT_TRUE(vantordeviceeditor::pleaseenableinteract);
    // The folder of the chosen file is remembered even though no mesh was changed.
    EXPECT_EQ(subgeometrycustom::initialpathloadcustomgeometry, std::filesystem::path(file).parent_path().string());
    EXPECT_EQ(geo->get<eng::MeshFilter>()->sharedMesh(), cube);
    std::filesystem::remove(file);
}

// Mode 0 adds no body. Mode 1 gives a moving body with a convex collider, the set mass and a fixed
// joint to the root's body. Modes 2 and 3 give a kinematic body with a collider that is not
// convex, and 3 also puts the object on layer 8.
TEST(Geometry, PhysicsModesAtPlayAndStop) {
    for (int mode = 0; mode <= 3; ++mode) {
        // A fresh rig for each mode, since the layer set by mode 3 survives Stop.
        Rig rig(scene);
        eng::Object* geo = rig.at("geo");
        auto* g = geo->get<subgeometrycustom>();
        // Mode and mass are set before the run, which is when the components are made.
        g->usephysic = mode;
        g->mass = 2.5f;
        rig.run(2);
        auto* rb = geo->get<eng::RigidBody>();
        if (mode == 0) {
            EXPECT_EQ(rb, nullptr);
        } else {
            ASSERT_NE(rb, nullptr) << mode;
            ASSERT_NE(geo->get<eng::MeshCollider>(), nullptr);
            // The comparison gives the expected value: true for mode 1, false for 2 and 3.
            EXPECT_EQ(geo->get<eng::MeshCollider>()->convex(), mode == 1);
            EXPECT_EQ(rb->isKinematic(), mode != 1);
            if (mode == 1) {
                EXPECT_FLOAT_EQ(rb->mass(), 2.5f);
                ASSERT_NE(geo->get<eng::FixedJoint>(), nullptr);
                EXPECT_EQ(geo->get<eng::FixedJoint>()->connectedBody(), rig.root->get<eng::RigidBody>());
            }
        }
        EXPECT_EQ(geo->layer(), mode == 3 ? 8 : 0);
        rig.stop();
        EXPECT_EQ(geo->get<eng::RigidBody>(), nullptr) << mode;
        if (mode > 0) {
            EXPECT_EQ(geo->get<eng::MeshCollider>(), nullptr);
        }
        EXPECT_EQ(geo->layer(), mode == 3 ? 8 : 0);  // the layer stays
    }
}

}  // namespace
