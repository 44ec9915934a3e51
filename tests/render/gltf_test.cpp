// glTF binary import: a fixture written by an independent Python script (standard library only).
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/io/gltf.h"
#include "engine/render/gltfimport.h"
#include "engine/render/renderers.h"

using namespace eng;

namespace {

// The static local runs the script once per process, and each call hands back a copy of its bytes.
// A file that cannot be read gives empty bytes, so callers check the size before they index into
// the result.
Bytes fixture() {
    static Bytes bytes = [] {
        // The process id keeps test processes that run side by side from overwriting or removing
        // each other's file.
        std::string out = ::testing::TempDir() + "vantor_fixture_" + std::to_string(getpid()) + ".glb";
        std::string cmd = "python3 \"" VANTOR_SOURCE_DIR "/tests/render/make_glb.py\" \"" + out + "\"";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        auto b = files::readBytes(out);
        std::remove(out.c_str());
        return b.value_or(Bytes{});
    }();
    return bytes;
}

}  // namespace

TEST(GltfTest, ImportsHierarchyMeshesColoursAndTexture) {
    Bytes glb = fixture();
    ASSERT_GT(glb.size(), 100u);
    World w;
    std::string error;
    Object* root = importGlb(w, glb, error, nullptr, "robot");
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->name(), "robot");
    ASSERT_EQ(root->childCount(), 1);
    Object* base = root->child(0);
    EXPECT_EQ(base->name(), "Base");
    ASSERT_EQ(base->childCount(), 1);
    Object* arm = base->child(0);
    EXPECT_EQ(arm->name(), "Arm");

    // Mirrored into our left-handed space: x flips, rotations about y turn the other way.
    EXPECT_NEAR(arm->transform().localPosition().x, -1, 1e-5f);
    EXPECT_NEAR(arm->transform().localPosition().y, 2, 1e-5f);
    EXPECT_NEAR(arm->transform().localPosition().z, 3, 1e-5f);
    EXPECT_NEAR(base->transform().localEulerAngles().y, 270, 1e-3f);

    auto* mf = base->get<MeshFilter>();
    auto* mr = base->get<MeshRenderer>();
    ASSERT_TRUE(mf && mr);
    auto mesh = mf->sharedMesh();
    EXPECT_EQ(mesh->name(), "BaseMesh");
    ASSERT_EQ(mesh->subMeshCount(), 2);
    EXPECT_EQ(mesh->vertexCount(), 7);
    // Both primitives share one vertex list: the first takes vertices 0 to 3, so the three of the
    // second start at 4, which gives 4 + 3 = 7 in all.
    EXPECT_EQ(mesh->triangles(0), (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->triangles(1), (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(mesh->vertices()[1], glm::vec3(-1, 0, 0));
    EXPECT_EQ(mesh->normals().size(), 7u);  // the triangle had none: recomputed for the whole mesh
    EXPECT_NEAR(mesh->bounds().min().x, -3, 1e-5f);

    ASSERT_EQ(mr->sharedMaterials().size(), 2u);
    EXPECT_EQ(mr->sharedMaterials()[0]->name(), "Red");
    EXPECT_EQ(mr->sharedMaterials()[0]->color(), (Color{1, 0, 0, 1}));
    auto tex = mr->sharedMaterials()[1]->mainTexture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 2);
    // Texture rows bottom-up: the PNG's bottom row (blue, white) is row 0.
    EXPECT_EQ(tex->getPixel32(0, 0), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(tex->getPixel32(1, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(tex->getPixel32(0, 1), (Color32{255, 0, 0, 255}));
    // v counts from the bottom: the file's v = 1 (bottom) becomes 0.
    ASSERT_EQ(mesh->uv().size(), 7u);
    // Vertex 4 is the first corner of the textured triangle, because the four vertices of the
    // first sub-mesh come before it.
    EXPECT_EQ(mesh->uv()[4], glm::vec2(0, 0));
    EXPECT_EQ(mesh->uv()[6], glm::vec2(0, 1));

    auto* am = arm->get<MeshRenderer>();
    ASSERT_NE(am, nullptr);
    auto glass = am->sharedMaterial();
    EXPECT_EQ(glass->name(), "Glass");
    // The same queue and keyword that Material::setTransparentMode gives.
    EXPECT_EQ(glass->renderQueue(), 3000);
    EXPECT_TRUE(glass->isKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    EXPECT_EQ(arm->get<MeshFilter>()->sharedMesh()->triangles(0).size(), 3u);  // no index list: 0, 1, 2
}

// Each damaged file is derived from the good fixture with one defect, so a refusal can be put down
// to that defect.
TEST(GltfTest, BrokenFilesAreRefused) {
    Bytes glb = fixture();
    ASSERT_GT(glb.size(), 100u);
    // A .glb has a 12-byte header, then the chunk's length and type in 4 bytes each, so the JSON
    // starts at 20. Only the two low length bytes are read, which holds for JSON below 65536
    // bytes: 0x34, 0x02 gives 0x0234 = 564.
    std::string json(glb.begin() + 20, glb.begin() + 20 + long(glb[12] | glb[13] << 8));
    // Rebuilds the file around edited JSON. Spaces pad it to the 4-byte alignment the format asks
    // of chunks, and both stored lengths are written anew, so that the edit itself is what the
    // importer has to refuse.
    auto withJson = [&](std::string j) {
        while (j.size() % 4) j += ' ';
        // Measured with the untouched JSON, since this offset points into the original file and
        // not into the edited text.
        std::size_t binStart = 20 + json.size();
        Bytes out(glb.begin(), glb.begin() + 12);
        std::uint32_t n = std::uint32_t(j.size());
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
        for (char c : std::string("JSON")) out.push_back(std::uint8_t(c));
        out.insert(out.end(), j.begin(), j.end());
        out.insert(out.end(), glb.begin() + long(binStart), glb.end());
        std::uint32_t total = std::uint32_t(out.size());
        // The total length sits at byte 8, low byte first, and is known only once all the chunks
        // are in place.
        for (int i = 0; i < 4; ++i) out[8 + std::size_t(i)] = std::uint8_t(total >> (8 * i));
        return out;
    };
    // Swaps the first match only. The text must match the script's output down to its spaces; if
    // it is not found the test fails here, rather than going on unnoticed with an undamaged file.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string j = json;
        auto at = j.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) j.replace(at, from.size(), to);
        return withJson(j);
    };
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes truncated(glb.begin(), glb.begin() + long(glb.size() / 2));
    Bytes notGlb = glb;
    notGlb[0] = 'X';
    // The cycle comes from giving the node that is already a child of node 0 that same node as its
    // own child. The oversized count claims far more elements than the buffer holds.
    const Case cases[] = {
        {"empty", {}},
        {"not glb", notGlb},
        {"truncated", truncated},
        {"cycle", replace("\"translation\": [1, 2, 3]", "\"translation\": [1, 2, 3], \"children\": [0]")},
        {"child out of range", replace("\"children\": [1]", "\"children\": [7]")},
        {"external buffer", replace("\"buffers\": [{", "\"buffers\": [{\"uri\": \"/etc/passwd\", ")},
        {"accessor past the buffer", replace("\"count\": 4", "\"count\": 400000")},
    };
    {
        World w;
        std::string error;
        EXPECT_EQ(importGlbFile(w, "/nonexistent/x.glb", error), nullptr);
        EXPECT_NE(error.find("cannot read"), std::string::npos);
    }
    for (auto& c : cases) {
        // A new world for each case, so the object count below shows whether this import left
        // half-built objects behind.
        World w;
        std::string error;
        EXPECT_EQ(importGlb(w, c.data, error), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(w.objectCount(), 0u) << c.name;
    }
}
