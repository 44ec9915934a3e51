// Merged and normalised meshes against an independent reader: a .glb written by a Python script is read
// by Assimp with its vertices pre-transformed into the world (exported as OBJ), and by our import; the
// triangles of each material, in world coordinates, must be the same on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/meshutils.h"
#include "engine/core/world.h"
#include "engine/render/gltfimport.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace {

using Triangle = std::array<glm::vec3, 3>;
using ByMaterial = std::map<std::string, std::vector<Triangle>>;

// Corners in a fixed order, so the same triangle compares equal whatever its first corner and winding.
Triangle canonical(Triangle t) {
    std::sort(t.begin(), t.end(), [](const glm::vec3& a, const glm::vec3& b) {
        if (std::abs(a.x - b.x) > 1e-4f) return a.x < b.x;
        if (std::abs(a.y - b.y) > 1e-4f) return a.y < b.y;
        return a.z < b.z;
    });
    return t;
}

void sortAll(ByMaterial& m) {
    for (auto& [name, list] : m) {
        for (auto& t : list) t = canonical(t);
        std::sort(list.begin(), list.end(), [](const Triangle& a, const Triangle& b) {
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(a[i][k] - b[i][k]) > 1e-4f) return a[i][k] < b[i][k];
            return false;
        });
    }
}

// Assimp's OBJ: "v" lines, "usemtl" groups, "f a//n b//n c//n" triangles (1-based positions).
ByMaterial readObj(const std::string& path) {
    std::ifstream in(path);
    std::vector<glm::vec3> v;
    ByMaterial out;
    std::string line, material;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "v") {
            glm::vec3 p;
            s >> p.x >> p.y >> p.z;
            v.push_back(p);
        } else if (kind == "usemtl") {
            s >> material;
        } else if (kind == "f") {
            Triangle t;
            for (auto& corner : t) {
                std::string ref;
                s >> ref;
                corner = v.at(std::size_t(std::stoi(ref.substr(0, ref.find('/'))) - 1));
            }
            out[material].push_back(t);
        }
    }
    return out;
}

// Our world is left-handed: the file's x is mirrored on import, so it is mirrored back to compare.
glm::vec3 fileSpace(const glm::mat4& toWorld, const glm::vec3& p) {
    glm::vec3 w = glm::vec3(toWorld * glm::vec4(p, 1));
    return {-w.x, w.y, w.z};
}

// The triangles of every renderer under o (o included), by material name, in the file's world frame.
ByMaterial drawn(eng::Object& o) {
    ByMaterial out;
    std::function<void(eng::Object&)> walk = [&](eng::Object& n) {
        auto* f = n.get<eng::MeshFilter>();
        auto* r = n.get<eng::MeshRenderer>();
        if (f && r && f->sharedMesh()) {
            const eng::Mesh& m = *f->sharedMesh();
            const glm::mat4 M = n.transform().localToWorldMatrix();
            for (int k = 0; k < m.subMeshCount(); ++k) {
                const auto tris = m.triangles(k);
                const std::string name = r->sharedMaterials().at(std::size_t(k))->name();
                for (std::size_t i = 0; i + 2 < tris.size(); i += 3)
                    out[name].push_back({fileSpace(M, m.vertices()[std::size_t(tris[i])]),
                                         fileSpace(M, m.vertices()[std::size_t(tris[i + 1])]),
                                         fileSpace(M, m.vertices()[std::size_t(tris[i + 2])])});
            }
        }
        for (eng::Object* c : n.children()) walk(*c);
    };
    walk(o);
    return out;
}

void expectSame(ByMaterial ours, ByMaterial theirs) {
    sortAll(ours);
    sortAll(theirs);
    ASSERT_EQ(ours.size(), theirs.size());
    for (const auto& [name, list] : theirs) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ours[name].size(), list.size()) << "triangles of the material";
        for (std::size_t i = 0; i < list.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(glm::distance(ours[name][i][c], list[i][c]), 0, 1e-4) << "triangle " << i << " corner " << c;
    }
}

struct MeshOracle : ::testing::Test {
    std::string dir;
    ByMaterial assimp;
    eng::World w;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path().string() + "/vantor_meshoracle_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        const std::string script = std::string(VANTOR_SOURCE_DIR) + "/tests/editing/make_mesh_glb.py";
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + dir + "/m.glb'").c_str()), 0);
        ASSERT_EQ(std::system(("cd '" + dir + "' && assimp export m.glb m.obj -ptv > assimp.log 2>&1").c_str()), 0)
            << "assimp (Debian assimp-utils, installed by tools/install-deps.sh)";
        assimp = readObj(dir + "/m.obj");
        // The script's tree: six triangles of Red, two of Blue, four of Green.
        ASSERT_EQ(assimp["Red"].size(), 6u);
        ASSERT_EQ(assimp["Blue"].size(), 2u);
        ASSERT_EQ(assimp["Green"].size(), 4u);
        w.makeCurrent();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    eng::Object* load() {
        std::string error;
        eng::Object* root = eng::importGlbFile(w, dir + "/m.glb", error);
        EXPECT_NE(root, nullptr) << error;
        return root;
    }
};

TEST_F(MeshOracle, TheImportedTreeDrawsWhatAssimpPlaces) {
    eng::Object* root = load();
    ASSERT_NE(root, nullptr);
    expectSame(drawn(*root), assimp);
}

// Merged into one mesh held by an object that is itself moved, turned and scaled: the vertices go through
// its inverse, so drawn through it they land where Assimp puts them, each sub-mesh with its material.
TEST_F(MeshOracle, MergeIntoOneMeshKeepsEveryTriangleWithItsMaterial) {
    eng::Object* root = load();
    ASSERT_NE(root, nullptr);
    auto* F = w.create("F");
    F->transform().setPosition({3, -1, 2});
    F->transform().setEulerAngles({10, 70, -20});
    F->transform().setLocalScale({1.5f, 0.5f, 2});
    F->add<eng::MeshFilter>();
    auto* R = F->add<eng::MeshRenderer>();
    meshutils::merge(*root, *R, *F);
    const eng::Mesh& m = *F->get<eng::MeshFilter>()->sharedMesh();
    EXPECT_EQ(int(R->sharedMaterials().size()), m.subMeshCount());
    EXPECT_EQ(m.normals().size(), std::size_t(m.vertexCount()));
    EXPECT_EQ(m.uv().size(), std::size_t(m.vertexCount()));
    expectSame(drawn(*F), assimp);
}

// Every node normalised, parents first, in play and edit mode: each mesh is now in world axes (its
// object unturned, scale 1) and the tree still draws the same triangles.
TEST_F(MeshOracle, NormalizeEveryNodeKeepsTheWorldShape) {
    for (bool editmode : {false, true}) {
        SCOPED_TRACE(editmode ? "edit mode" : "play mode");
        eng::Object* root = load();
        ASSERT_NE(root, nullptr);
        std::vector<eng::Object*> order;
        std::function<void(eng::Object&)> walk = [&](eng::Object& n) {
            order.push_back(&n);
            for (eng::Object* c : n.children()) walk(*c);
        };
        walk(*root);
        for (eng::Object* o : order) meshutils::normalize(*o, editmode);
        for (eng::Object* o : order)
            if (o->get<eng::MeshFilter>()) {
                EXPECT_EQ(o->transform().lossyScale(), glm::vec3(1)) << o->name();
                EXPECT_NEAR(std::abs(glm::dot(o->transform().rotation(), eng::quat(1, 0, 0, 0))), 1, 1e-5) << o->name();
            }
        expectSame(drawn(*root), assimp);
        w.destroy(root);
        w.frame(0.0);
    }
}

}  // namespace
