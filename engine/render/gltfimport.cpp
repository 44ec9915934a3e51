/*
 * Turns the bytes of a binary glTF file into objects in a world. The import runs in dependency
 * order: images become textures, materials pick textures by index, meshes pick materials by index,
 * and the node tree picks meshes by index. Each list therefore has to stay aligned with its
 * counterpart in the parsed document. The file variant only reads the bytes and derives a root
 * name before handing over to the same import.
 */
#include "engine/render/gltfimport.h"

#include <functional>

#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/io/gltf.h"
#include "engine/render/renderers.h"

namespace eng {

// Parsing comes before any object is created, so a failed parse returns nullptr with the world
// unchanged.
Object* importGlb(World& w, const Bytes& glb, std::string& error, Object* parent, const std::string& rootName) {
    gltf::Document doc;
    if (!gltf::parseGlb(glb, doc, error)) return nullptr;

    std::vector<std::shared_ptr<Texture2D>> textures;
    for (auto& img : doc.images) {
        // An image without pixels still takes a slot, because materials look textures up by image
        // index; such a material gets a null main texture.
        if (img.pixels.width <= 0) {
            textures.push_back(nullptr);
            continue;
        }
        auto t = std::make_shared<Texture2D>(img.pixels.width, img.pixels.height);
        t->setName(img.name);
        std::vector<Color32> px(std::size_t(img.pixels.width) * std::size_t(img.pixels.height));
        // Rows are copied bottom to top: with height 4, destination row 0 reads source row 3. Each
        // pixel is four bytes, hence the factor 4.
        for (int y = 0; y < img.pixels.height; ++y)
            for (int x = 0; x < img.pixels.width; ++x) {
                const std::uint8_t* s =
                    img.pixels.rgba.data() +
                    (std::size_t(img.pixels.height - 1 - y) * std::size_t(img.pixels.width) + std::size_t(x)) * 4;
                px[std::size_t(y) * std::size_t(img.pixels.width) + std::size_t(x)] = Color32{s[0], s[1], s[2], s[3]};
            }
        t->setPixels32(px);
        textures.push_back(std::move(t));
    }
    std::vector<std::shared_ptr<Material>> materials;
    for (auto& m : doc.materials) {
        auto mat = std::make_shared<Material>();
        mat->setName(m.name);
        mat->setColor(m.baseColor);
        if (m.image >= 0) mat->setMainTexture(textures[std::size_t(m.image)]);
        // A base colour alpha below 1 is enough to blend, even when the material is not flagged
        // transparent.
        if (m.transparent || m.baseColor.a < 1) mat->setTransparentMode();
        materials.push_back(std::move(mat));
    }
    // One material shared by all primitives that name none (index below 0).
    auto fallback = std::make_shared<Material>();
    fallback->setName("Default");

    struct Built {
        std::shared_ptr<Mesh> mesh;
        std::vector<std::shared_ptr<Material>> materials;
    };
    std::vector<Built> meshes;
    for (auto& md : doc.meshes) {
        auto mesh = std::make_shared<Mesh>();
        mesh->setName(md.name);
        std::vector<glm::vec3> v, n;
        std::vector<glm::vec2> uv;
        // Normals only when every primitive has them (else all are recomputed); texture coordinates when
        // any has them (the others get zeros).
        bool allNormals = true, anyUv = false;
        for (auto& p : md.primitives) {
            allNormals = allNormals && p.normals.size() == p.positions.size();
            anyUv = anyUv || p.uv.size() == p.positions.size();
        }
        std::vector<std::vector<std::int32_t>> lists;
        Built b;
        for (auto& p : md.primitives) {
            // Indices count from the primitive's own first vertex, but all primitives share one
            // vertex array. The base is taken before appending: after a first primitive of 24
            // vertices, index 3 of the second becomes 27.
            auto base = std::int32_t(v.size());
            v.insert(v.end(), p.positions.begin(), p.positions.end());
            if (allNormals) n.insert(n.end(), p.normals.begin(), p.normals.end());
            if (anyUv) {
                if (p.uv.size() == p.positions.size())
                    uv.insert(uv.end(), p.uv.begin(), p.uv.end());
                else
                    uv.resize(uv.size() + p.positions.size(), glm::vec2(0.0f));
            }
            std::vector<std::int32_t> tris;
            for (auto i : p.indices) tris.push_back(std::int32_t(i) + base);
            // One list and one material are pushed per primitive, so sub-mesh i is drawn with
            // material i.
            lists.push_back(std::move(tris));
            b.materials.push_back(p.material >= 0 ? materials[std::size_t(p.material)] : fallback);
        }
        mesh->setVertices(std::move(v));
        if (anyUv) mesh->setUv(std::move(uv));
        mesh->setSubMeshCount(int(lists.size()));
        for (std::size_t i = 0; i < lists.size(); ++i) mesh->setTriangles(lists[i], int(i));
        if (allNormals)
            mesh->setNormals(std::move(n));
        else
            mesh->recalculateNormals();
        // Bounds and any recalculated normals come last, once vertices and triangles are in place.
        mesh->recalculateBounds();
        b.mesh = std::move(mesh);
        meshes.push_back(std::move(b));
    }

    Object* root = w.create(rootName, parent);
    if (parent) {
        root->transform().setLocalPosition(vec3(0.0f));
        root->transform().setLocalRotation(quat(1, 0, 0, 0));
    }
    // Depth first, each object before its children, since a child needs its parent to be created
    // under. It is a std::function because a lambda cannot call itself by name otherwise.
    std::function<void(int, Object*)> build = [&](int index, Object* under) {
        const gltf::Node& nd = doc.nodes[std::size_t(index)];
        Object* o = w.create(nd.name.empty() ? "Node" + std::to_string(index) : nd.name, under);
        o->transform().setLocalPosition(nd.translation);
        o->transform().setLocalRotation(nd.rotation);
        o->transform().setLocalScale(nd.scale);
        // A mesh without primitives has no materials; its node still becomes an object, to carry
        // its pose and children.
        if (nd.mesh >= 0 && !meshes[std::size_t(nd.mesh)].materials.empty()) {
            // Nodes that refer to the same mesh are given the same mesh and material pointers, not
            // copies.
            o->add<MeshFilter>()->setSharedMesh(meshes[std::size_t(nd.mesh)].mesh);
            o->add<MeshRenderer>()->setSharedMaterials(meshes[std::size_t(nd.mesh)].materials);
        }
        for (int c : nd.children) build(c, o);
    };
    for (int r : doc.roots) build(r, root);
    return root;
}

Object* importGlbFile(World& w, const std::string& path, std::string& error, Object* parent) {
    auto bytes = files::readBytes(path);
    if (!bytes) {
        error = "cannot read " + path;
        return nullptr;
    }
    // The root takes the file's name without folder and extension.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // "models/car.v2.glb" gives "car.v2". A name whose only dot comes first, such as ".glb", is
    // kept whole rather than becoming empty.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return importGlb(w, *bytes, error, parent, name);
}

}  // namespace eng
