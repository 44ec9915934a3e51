// Meshes, materials, renderers and their registration, on the null backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "engine/core/prefab.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/render/register.h"
#include "engine/render/rendersystem.h"

using namespace eng;

// Sizes are full extents and not half extents: a cylinder is 2 high, a plane has no height and a
// quad no depth.
TEST(MeshTest, PrimitivesHaveUnitSizesAndNormals) {
    struct Case {
        PrimitiveType type;
        glm::vec3 size;
    };
    const Case cases[] = {{PrimitiveType::Cube, {1, 1, 1}},     {PrimitiveType::Sphere, {1, 1, 1}},
                          {PrimitiveType::Cylinder, {1, 2, 1}}, {PrimitiveType::Capsule, {1, 2, 1}},
                          {PrimitiveType::Plane, {10, 0, 10}},  {PrimitiveType::Quad, {1, 1, 0}}};
    for (auto& c : cases) {
        auto m = Mesh::primitive(c.type);
        SCOPED_TRACE(m->name());
        EXPECT_EQ(m->subMeshCount(), 1);
        EXPECT_EQ(m->normals().size(), m->vertices().size());
        EXPECT_EQ(m->tangents().size(), m->vertices().size());
        EXPECT_EQ(m->triangles(0).size() % 3, 0u);
        // Compared axis by axis with a tolerance, as the vertices of round shapes come from
        // rounded arithmetic.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m->bounds().size()[i], c.size[i], 1e-4f);
        // Recomputed normals point the same way as the authored ones (winding is consistent); degenerate
        // pole triangles of the sphere are the only exceptions.
        auto authored = m->normals();
        // The authored normals were copied beforehand because this call overwrites them in the
        // mesh.
        m->recalculateNormals();
        std::size_t agree = 0;
        for (std::size_t i = 0; i < authored.size(); ++i)
            if (glm::dot(authored[i], m->normals()[i]) > 0.5f) ++agree;
        // For unit normals a dot product above 0.5 means less than 60 degrees apart. Reversed
        // winding would flip the recomputed normals and fail nearly all of them, while the tenth
        // left over makes room for the poles.
        EXPECT_GE(double(agree), 0.9 * double(authored.size()));
    }
}

// Long index lists are checked several indices at a time: a bad index is found in every place of a
// block and in the tail after the blocks, with and without a base vertex.
TEST(MeshTest, LongIndexListsAreRefusedWhereverTheirBadIndexIs) {
    Mesh m;
    m.setVertices(std::vector<glm::vec3>(10, glm::vec3(0)));
    m.setSubMeshCount(1);
    // 99 indices are 96 + 3, so blocks of 4, 8, 16 or 32 all leave a tail of three, at places 96
    // to 98.
    std::vector<std::int32_t> good(33 * 3);
    for (std::size_t i = 0; i < good.size(); ++i) good[i] = std::int32_t(i % 10);
    ASSERT_TRUE(m.setTriangles(good, 0));
    EXPECT_EQ(m.triangles(0), good);
    struct badcase {
        std::int32_t base, value;
    };
    // With ten vertices, index plus base must lie in 0 to 9. Base 2 with index 8 gives 10, one too
    // far; base -1 with index 0 gives -1. Base 1 with index -1 gives 0 but is still refused, since
    // the index itself may not be negative. The two extreme values would show a check that
    // overflows or compares with the wrong sign.
    for (auto c : {badcase{0, 10}, badcase{0, -1}, badcase{0, INT32_MIN}, badcase{0, INT32_MAX}, badcase{2, 8},
                   badcase{-1, 0}, badcase{1, -1}})
        for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5),
                               std::size_t(50), std::size_t(96), std::size_t(98)}) {
            auto bad = good;
            // The bases tried run from -1 to 2, so indices 1 to 7 give 0 to 9 at the outside. The
            // value written next is then the only bad one in the list.
            for (auto& k : bad) k = std::clamp(k, 1, 7);  // valid under every base tried
            bad[at] = c.value;
            EXPECT_FALSE(m.setTriangles(bad, 0, c.base)) << "base " << c.base << " index " << c.value << " at " << at;
            // A refused list must leave the earlier one whole, even when the bad index comes last.
            EXPECT_EQ(m.triangles(0), good);
        }
    std::vector<std::int32_t> shifted(good.size());
    for (std::size_t i = 0; i < good.size(); ++i) shifted[i] = std::clamp(good[i], 1, 7);
    EXPECT_TRUE(m.setTriangles(shifted, 0, 2));
    // The base is added into the stored indices: good[98] is 98 % 10 = 8, clamped to 7, and reads
    // back as 9.
    EXPECT_EQ(m.triangles(0)[98], shifted[98] + 2);
}

// Six vertices allow indices 0 to 5 once the base is added, and two sub-meshes allow the numbers 0
// and 1.
TEST(MeshTest, SubMeshesWithBaseVertexAndValidation) {
    Mesh m;
    m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 0, 0}, {5, 1, 0}, {6, 1, 0}});
    m.setSubMeshCount(2);
    EXPECT_TRUE(m.setTriangles({0, 1, 2}, 0));
    EXPECT_TRUE(m.setTriangles({0, 1, 2}, 1, 3));
    EXPECT_EQ(m.triangles(1), (std::vector<std::int32_t>{3, 4, 5}));
    // The lists are joined in sub-mesh order, with their bases already added.
    EXPECT_EQ(m.allTriangles(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    // Out of range, not a multiple of three, no such sub-mesh: refused, nothing changes.
    EXPECT_FALSE(m.setTriangles({0, 1, 6}, 0));
    EXPECT_FALSE(m.setTriangles({0, 1}, 0));
    EXPECT_FALSE(m.setTriangles({0, 1, 2}, 2));
    // Here 3 + 3 = 6 is one past the last vertex, although index 3 would be valid without the
    // base.
    EXPECT_FALSE(m.setTriangles({0, 1, 3}, 1, 3));
    EXPECT_FALSE(m.setTriangles({-1, 0, 1}, 0, 1));  // an index below zero, even where the base would mend it
    // Index 0 with base -1 would point before the first vertex.
    EXPECT_FALSE(m.setTriangles({0, 1, 2}, 0, -1));
    EXPECT_EQ(m.triangles(0), (std::vector<std::int32_t>{0, 1, 2}));
    // A base below zero is fine while every vertex it gives exists.
    EXPECT_TRUE(m.setTriangles({3, 4, 5}, 1, -3));
    EXPECT_EQ(m.triangles(1), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(m.setTriangles({0, 1, 2}, 1, 3));
    // The box spans x from 0 to 6 and y from 0 to 1, hence the centre at 3 and 0.5.
    EXPECT_EQ(m.bounds().center, glm::vec3(3, 0.5f, 0));

    // Large meshes switch to 32-bit indices.
    Mesh big;
    // 70000 vertices are more than the 65536 that a 16-bit index can tell apart. Setting the
    // vertices is enough to change the format; no triangles are needed.
    big.setVertices(std::vector<glm::vec3>(70000, glm::vec3(0.0f)));
    EXPECT_EQ(big.indexFormat(), IndexFormat::UInt32);
    auto copy = m.copy();
    // A copy has the same content but an id of its own, so the two can be told apart by id.
    EXPECT_NE(copy->id(), m.id());
    EXPECT_EQ(copy->allTriangles(), m.allTriangles());
}

TEST(MaterialTest, StandardPropertiesKeywordsModesAndInstances) {
    Material m;
    m.setName("body");
    EXPECT_EQ(m.shader()->name(), "Standard");
    EXPECT_TRUE(m.hasProperty("_Mode"));
    EXPECT_FALSE(m.hasProperty("_Nope"));
    EXPECT_EQ(m.renderQueue(), 2000);
    // One call changes the queue, the blend values, the depth write and the keyword together;
    // setOpaqueMode has to bring the queue back and clear the keyword.
    m.setTransparentMode();
    EXPECT_EQ(m.renderQueue(), 3000);
    EXPECT_EQ(m.getFloat("_SrcBlend"), 1);
    EXPECT_EQ(m.getFloat("_DstBlend"), 10);
    EXPECT_EQ(m.getFloat("_ZWrite"), 0);
    EXPECT_TRUE(m.isKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    EXPECT_FALSE(m.isKeywordEnabled("_ALPHABLEND_ON"));
    m.setOpaqueMode();
    EXPECT_EQ(m.renderQueue(), 2000);
    EXPECT_TRUE(m.shaderKeywords().empty());
    m.enableKeyword("_EMISSION");
    // Enabling a keyword again adds no second entry.
    m.enableKeyword("_EMISSION");
    EXPECT_EQ(m.shaderKeywords().size(), 1u);
    // The suffix is added once and does not pile up when an instance is itself instanced.
    auto inst = m.instance();
    EXPECT_EQ(inst->name(), "body (Instance)");
    EXPECT_EQ(inst->instance()->name(), "body (Instance)");  // a reloaded instance is instanced again on start
    inst->setColor({1, 0, 0, 1});
    // The instance has its own property values: colouring it red leaves the source at its default
    // white.
    EXPECT_EQ(m.color(), (Color{1, 1, 1, 1}));
}

// Members only prefabs set: the shader by name with its blending, the emission colour with its keyword,
// the Standard shader's transparent mode; an unknown shader fails the load.
TEST(MaterialTest, PrefabSetsShaderEmissionAndTransparency) {
    World w;
    w.makeCurrent();
    // The prefab names its component by registered type name, so the types are registered before
    // the first build.
    registerRenderTypes();
    // Puts the given fields into the material of a one-object prefab and returns what the renderer
    // received. A failed build gives null, which callers must check before they use the material.
    auto material = [&](const std::string& fields) -> std::shared_ptr<Material> {
        auto r = prefab::build(w, R"({"name": "o", "components": [{"type": "eng.MeshRenderer", "sharedMaterial": {)" +
                                      fields + "}}]}");
        if (!r) return nullptr;
        return r.root()->get<MeshRenderer>()->sharedMaterial();
    };
    auto unlit = material(R"("shader": "Unlit/Color", "color": [1, 1, 1, 1])");
    ASSERT_NE(unlit, nullptr);
    EXPECT_EQ(unlit->shader()->name(), "Unlit/Color");
    EXPECT_FALSE(unlit->shader()->lit());
    EXPECT_EQ(unlit->color(), (Color{1, 1, 1, 1}));
    // The colour comes before the shader here, so choosing the shader must not reset properties
    // that are already set.
    auto lines = material(R"("color": [0, 1, 0, 1], "shader": "Unlit/VertexColor")");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->getFloat("_DstBlend"), 10);  // its own blending, the colour kept
    EXPECT_EQ(lines->getFloat("_ZWrite"), 0);
    EXPECT_EQ(lines->color(), (Color{0, 1, 0, 1}));
    auto glow = material(R"("emissionColor": [0, 0.5, 0, 1])");
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(glow->getColor("_EmissionColor"), (Color{0, 0.5f, 0, 1}));
    // Black emission adds no light, so its keyword stays off even though the field is given.
    auto dark = material(R"("emissionColor": [0, 0, 0, 1])");
    ASSERT_NE(dark, nullptr);
    EXPECT_FALSE(dark->isKeywordEnabled("_EMISSION"));
    auto glass = material(R"("color": [0.2, 0.2, 0.8, 0.3], "transparent": true)");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->renderQueue(), renderqueue::Transparent);
    EXPECT_TRUE(glass->isKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    // Built directly and not through the helper, because the error text is needed and the helper
    // drops it.
    auto r = prefab::build(w, R"({"name": "o", "components": [{"type": "eng.MeshRenderer", "sharedMaterial": {"shader": "Unlit/Glow"}}]})");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("shader"), std::string::npos) << r.error;
}

TEST(RendererTest, OwnMaterialsBoundsAndClones) {
    World w;
    auto shared = std::make_shared<Material>();
    shared->setName("paint");
    Object* a = w.create("a");
    a->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
    auto* r = a->add<MeshRenderer>();
    r->setSharedMaterial(shared);
    EXPECT_EQ(r->sharedMaterial(), shared);
    // The first call makes an instance for this renderer, and it takes the place of the shared
    // material: the clone below finds it under sharedMaterial().
    auto own = r->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name(), "paint (Instance)");
    EXPECT_EQ(r->material(), own);  // made once

    // World bounds follow a rotation at once.
    a->transform().setPosition({1, 2, 3});
    a->transform().setLocalScale({2, 1, 1});
    // Extents are half sizes: a unit cube scaled by 2 along x reaches 1 to each side of its
    // centre.
    EXPECT_NEAR(r->bounds().extents.x, 1.0f, 1e-5f);
    a->transform().setEulerAngles({0, 90, 0});
    Bounds b = r->bounds();
    // A quarter turn about y swaps the x and z extents, 1 and 0.5. No frame runs in between, so
    // the bounds cannot wait for an update pass.
    EXPECT_NEAR(b.extents.x, 0.5f, 1e-5f);
    EXPECT_NEAR(b.extents.z, 1.0f, 1e-5f);
    EXPECT_NEAR(b.center.y, 2.0f, 1e-5f);

    Object* c = w.instantiate(*a);
    auto* rc = c->get<MeshRenderer>();
    ASSERT_NE(rc, nullptr);
    // The clone points to the very same material and mesh; cloning makes no further instance, so a
    // change to that material shows on both objects.
    EXPECT_EQ(rc->sharedMaterial(), own);
    EXPECT_EQ(c->get<MeshFilter>()->sharedMesh(), a->get<MeshFilter>()->sharedMesh());
}

TEST(RegistryTest, StreamMembersInOrder) {
    registerRenderTypes();
    registerRenderTypes();  // twice is harmless
    // Lists the members that can be both read and set on an object, in the order the registry
    // gives them. The order matters to whoever reads or writes members one after another.
    auto writable = [](const char* kind) {
        std::vector<std::string> out;
        const reflect::Type* t = reflect::Registry::global().find(kind);
        EXPECT_NE(t, nullptr) << kind;
        if (!t) return out;
        for (auto* m : t->allMembers())
            if (m->readable && m->writable && !m->isStatic) out.push_back(m->name);
        return out;
    };
    // The sub-mesh count and the vertices come before the triangles, because setTriangles refuses
    // a sub-mesh or vertex that does not exist yet.
    EXPECT_EQ(writable("eng.Mesh"),
              (std::vector<std::string>{"bindposes", "subMeshCount", "bounds", "vertices", "normals", "tangents", "uv",
                                        "uv2", "triangles", "boneWeights", "name"}));
    EXPECT_EQ(writable("eng.Material"),
              (std::vector<std::string>{"color", "mainTexture", "lightBakingFlags", "shaderKeywords", "name"}));
    // A texture's members are registered but cannot be set this way: width is found below, yet
    // none is writable.
    EXPECT_TRUE(writable("eng.Texture2D").empty());
    auto* tex = reflect::Registry::global().find("eng.Texture2D");
    ASSERT_NE(tex->member("width"), nullptr);

    // Class kinds travel as shared pointers: make one, set a member through the registry, read it back.
    const reflect::Type* mat = reflect::Registry::global().find("eng.Material, vantor_engine");
    // The lookup also takes a name with the library's name after a comma, and finds the same type
    // as the lookup by C++ type further down.
    ASSERT_NE(mat, nullptr);
    std::any v = mat->make();
    // This is the object that the shared pointer inside v holds, so a member set through it shows
    // when v is read.
    void* inst = mat->instance(v);
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(mat->member("name")->set(inst, std::string("x")));
    EXPECT_EQ(std::any_cast<std::shared_ptr<Material>>(v)->name(), "x");
    EXPECT_EQ(reflect::Registry::global().of<std::shared_ptr<Material>>(), mat);
    // A mesh copied member by member in stream order, its index lists per sub-mesh through the methods.
    const reflect::Type* meshType = reflect::Registry::global().find("eng.Mesh");
    auto src = std::make_shared<Mesh>();
    src->setName("part");
    src->setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    src->setUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    src->setSubMeshCount(2);
    src->setTriangles({0, 1, 2}, 0);
    src->setTriangles({0, 2, 3}, 1);
    std::any copy = meshType->make();
    void* dst = meshType->instance(copy);
    for (auto* m : meshType->allMembers()) {
        // The triangles member is left out because the index lists go over one sub-mesh at a time.
        // The sub-mesh count and vertices set in this loop are what the calls below rely on.
        if (!m->writable || m->name == "triangles") continue;
        EXPECT_TRUE(m->set(dst, m->get(src.get()))) << m->name;
    }
    for (int i = 0; i < src->subMeshCount(); ++i) {
        // Arguments travel as std::any, which is unpacked by exact type: index list, sub-mesh and
        // base vertex. The base is 0 because the lists read from the source already include
        // theirs.
        std::vector<std::any> args{std::any(src->triangles(i)), std::any(i), std::any(0)};
        EXPECT_TRUE(std::any_cast<bool>(meshType->method("setTriangles")->call(dst, args)));
    }
    auto out = std::any_cast<std::shared_ptr<Mesh>>(copy);
    EXPECT_EQ(out->name(), "part");
    EXPECT_EQ(out->subMeshCount(), 2);
    EXPECT_EQ(out->triangles(1), (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_EQ(out->uv(), src->uv());
    EXPECT_EQ(out->bounds(), src->bounds());

    auto* mr = reflect::Registry::global().find("eng.MeshRenderer");
    ASSERT_NE(mr, nullptr);
    EXPECT_EQ(mr->kind, reflect::Kind::Component);
    // An array member's type has the element's full name followed by square brackets.
    EXPECT_EQ(mr->member("sharedMaterials")->type->fullName, "eng.Material[]");
}

TEST(NullBackendTest, RenderTextureReadsBackClearColour) {
    World w;
    auto& rs = w.service<RenderSystem>();
    EXPECT_FALSE(rs.drawsPixels());
    Object* co = w.create("cam");
    auto* cam = co->add<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 1, 0, 1};
    cam->targetTexture = std::make_shared<RenderTexture>(16, 16);
    // The null backend draws no geometry, but a pass still counts for the target and fills its
    // texture with the camera's background colour.
    w.frame(0.02);
    EXPECT_EQ(cam->targetTexture->renderCount(), 1u);
    EXPECT_EQ(cam->targetTexture->texture()->getPixel32(7, 7), (Color32{0, 255, 0, 255}));
    // Draws at once, outside a frame, and counts as one more render of the target.
    cam->render();
    EXPECT_EQ(cam->targetTexture->renderCount(), 2u);

    // A level above the range is clamped to the highest, here from 9 to 5.
    rs.setQualityLevel(9);
    EXPECT_EQ(rs.qualityLevel(), 5);
    rs.setTargetFrameRate(0);
    EXPECT_EQ(rs.targetFrameRate(), 0);
    // Any negative rate is stored as -1, while 0 is kept as it is.
    rs.setTargetFrameRate(-7);
    EXPECT_EQ(rs.targetFrameRate(), -1);
    // A backend that cannot start leaves the working one in place.
    EXPECT_EQ(rs.backendKind(), RenderBackendKind::Null);
}
