/*
 * Converts a binary glTF file into a Document, with tinygltf parsing the container and JSON.
 * parseGlb() copies images, materials, meshes and nodes in that order, because each step checks
 * its indices against the lists already built, then picks the roots and walks the tree from them.
 * For geometry, accessor() checks an accessor and yields a View, from which component() and
 * index() read single values for readPrimitive(). The Document is built locally and moved to the
 * caller only at the end, so a failed parse leaves the caller's one as it was.
 */
#include "engine/io/gltf.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <fstream>
#include <tiny_gltf.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>
#include <cstring>

namespace eng::gltf {

namespace {

// Images are decoded by our own PNG/JPEG reader.
bool loadImage(tinygltf::Image* img, const int, std::string* err, std::string*, int, int, const unsigned char* data,
               int size, void*) {
    image::Image decoded;
    std::string why;
    // The size is tested first because the Bytes copy is built from the range data to data + size.
    if (size <= 0 || !image::decode(Bytes(data, data + size), decoded, &why)) {
        if (err) *err += "image: " + why + "\n";
        return false;
    }
    img->width = decoded.width;
    img->height = decoded.height;
    // decode() delivers RGBA whatever the file held, so four channels of eight bits are reported.
    // The pixel copy in parseGlb() counts on this in its size test.
    img->component = 4;
    img->bits = 8;
    img->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    img->image = std::move(decoded.rgba);
    return true;
}

// Window onto one accessor's elements. It points into a buffer owned by the tinygltf model, so it
// must not outlive the model; stride is in bytes.
struct View {
    const std::uint8_t* base = nullptr;
    std::size_t stride = 0, count = 0;
    int componentType = 0;
    bool normalized = false;
};

// The bytes of an accessor, checked against its buffer.
bool accessor(const tinygltf::Model& m, int index, int type, View& v, std::string& error) {
    if (index < 0 || std::size_t(index) >= m.accessors.size()) {
        error = "accessor index out of range";
        return false;
    }
    const auto& a = m.accessors[std::size_t(index)];
    if (a.sparse.isSparse) {
        error = "sparse accessors are not supported";
        return false;
    }
    // Callers read a fixed number of components per element, so a VEC2 where a VEC3 is expected
    // has to be refused here.
    if (a.type != type) {
        error = "accessor of an unexpected type";
        return false;
    }
    if (a.bufferView < 0 || std::size_t(a.bufferView) >= m.bufferViews.size()) {
        error = "accessor without a buffer view";
        return false;
    }
    const auto& bv = m.bufferViews[std::size_t(a.bufferView)];
    if (bv.buffer < 0 || std::size_t(bv.buffer) >= m.buffers.size()) {
        error = "buffer view without a buffer";
        return false;
    }
    const auto& buf = m.buffers[std::size_t(bv.buffer)].data;
    int comp = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
    int n = tinygltf::GetNumComponentsInType(std::uint32_t(a.type));
    if (comp <= 0 || n <= 0) {
        error = "accessor with a bad component type";
        return false;
    }
    std::size_t elem = std::size_t(comp) * std::size_t(n);
    // A byteStride of 0 means tightly packed; otherwise elements of several attributes may be
    // interleaved.
    std::size_t stride = bv.byteStride ? bv.byteStride : elem;
    std::size_t start = bv.byteOffset + a.byteOffset;
    if (a.count > std::size_t(INT_MAX) || stride < elem) {
        error = "accessor too large";
        return false;
    }
    // The last element needs no padding after it. Three float VEC3 elements with stride 16 end at
    // start + 16 * 2 + 12 = start + 44, not 48, so an interleaved buffer that stops right after
    // its data is accepted.
    std::size_t end = a.count == 0 ? start : start + stride * (a.count - 1) + elem;
    // The range has to lie inside the buffer view as well as inside the buffer.
    if (start > buf.size() || end > buf.size() || end > bv.byteOffset + bv.byteLength || start < bv.byteOffset) {
        error = "accessor reaches past its buffer";
        return false;
    }
    v.base = buf.data() + start;
    v.stride = stride;
    v.count = a.count;
    v.componentType = a.componentType;
    v.normalized = a.normalized;
    return true;
}

float component(const View& v, std::size_t i, int k) {
    const std::uint8_t* p = v.base + v.stride * i;
    switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            // Copied with memcpy because the position in the byte buffer need not be aligned for a
            // float.
            std::memcpy(&f, p + 4 * k, 4);
            return f;
        }
        // Normalized integers map to 0..1, so 255 becomes 1.0 and 51 becomes 0.2; without the flag
        // 51 stays 51.
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return float(p[k]) / (v.normalized ? 255.0f : 1.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p + 2 * k, 2);
            return float(s) / (v.normalized ? 65535.0f : 1.0f);
        }
        default: return 0;
    }
}

std::uint32_t index(const View& v, std::size_t i) {
    const std::uint8_t* p = v.base + v.stride * i;
    switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            return s;
        }
        default: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
    }
}

// Appends to dst, so dst must come in empty. Afterwards normals and uv each hold either one entry
// per position or none, and each index is below the number of positions.
bool readPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& src, Primitive& dst, std::string& error) {
    auto pos = src.attributes.find("POSITION");
    if (pos == src.attributes.end()) {
        error = "primitive without positions";
        return false;
    }
    View v;
    if (!accessor(m, pos->second, TINYGLTF_TYPE_VEC3, v, error)) return false;
    if (v.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        error = "positions must be floats";
        return false;
    }
    // The file is right-handed: mirror x into our left-handed space.
    for (std::size_t i = 0; i < v.count; ++i)
        dst.positions.emplace_back(-component(v, i, 0), component(v, i, 1), component(v, i, 2));
    if (auto n = src.attributes.find("NORMAL"); n != src.attributes.end()) {
        View nv;
        if (!accessor(m, n->second, TINYGLTF_TYPE_VEC3, nv, error)) return false;
        // Normals of another count or component type are left out without an error, unlike a
        // broken accessor, which fails the file.
        if (nv.count == v.count && nv.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
            for (std::size_t i = 0; i < nv.count; ++i)
                dst.normals.emplace_back(-component(nv, i, 0), component(nv, i, 1), component(nv, i, 2));
    }
    if (auto t = src.attributes.find("TEXCOORD_0"); t != src.attributes.end()) {
        View tv;
        if (!accessor(m, t->second, TINYGLTF_TYPE_VEC2, tv, error)) return false;
        // The loop also flips v, since glTF counts it from the top: 0.25 becomes 0.75.
        if (tv.count == v.count)
            for (std::size_t i = 0; i < tv.count; ++i)
                dst.uv.emplace_back(component(tv, i, 0), 1.0f - component(tv, i, 1));
    }
    if (src.indices >= 0) {
        View iv;
        if (!accessor(m, src.indices, TINYGLTF_TYPE_SCALAR, iv, error)) return false;
        for (std::size_t i = 0; i < iv.count; ++i) {
            std::uint32_t k = index(iv, i);
            // Tested while loading, so users of the mesh can look up positions by index directly.
            if (k >= v.count) {
                error = "index past the vertices";
                return false;
            }
            dst.indices.push_back(k);
        }
    } else {
        // Without an index list the vertices are used in order, so the result is indexed in either
        // case.
        for (std::size_t i = 0; i < v.count; ++i) dst.indices.push_back(std::uint32_t(i));
    }
    // Drops an incomplete last triangle: 8 indices become 8 / 3 * 3 = 6. The order within a
    // triangle is kept, so after the x mirror a face that ran counter-clockwise runs clockwise
    // seen from its front.
    dst.indices.resize(dst.indices.size() / 3 * 3);
    dst.material = src.material;
    return true;
}

}  // namespace

bool parseGlb(const Bytes& bytes, Document& out, std::string& error) {
    // Twelve bytes is the length of the fixed GLB header.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
        error = "not a glTF binary file";
        return false;
    }
    // The loader takes the length as an unsigned int, and the cast below would cut off a larger
    // one.
    if (bytes.size() > std::size_t(UINT_MAX)) {
        error = "file too large";
        return false;
    }
    tinygltf::TinyGLTF loader;
    // Has to be set before loading, as tinygltf is built here without its stb image support.
    loader.SetImageLoader(loadImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    try {
        ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), "");
    } catch (const std::exception& e) {
        err = e.what();
        ok = false;
    }
    if (!ok) {
        error = err.empty() ? "unreadable glTF file" : err;
        return false;
    }
    Document doc;
    doc.warnings = warn;
    for (auto& img : model.images) {
        ImageData d;
        d.name = img.name;
        // An image whose size does not match its pixels stays in the list with empty pixels.
        // Leaving it out would shift the indices that materials use.
        if (img.width > 0 && img.height > 0 &&
            img.image.size() == std::size_t(img.width) * std::size_t(img.height) * 4) {
            d.pixels.width = img.width;
            d.pixels.height = img.height;
            d.pixels.rgba = img.image;
        }
        doc.images.push_back(std::move(d));
    }
    for (auto& mat : model.materials) {
        MaterialData d;
        d.name = mat.name;
        const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4) d.baseColor = Color{float(f[0]), float(f[1]), float(f[2]), float(f[3])};
        int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
        // A material names a texture and the texture names an image, so two lookups are needed:
        // texture 2 with source 0 gives image 0. If either index is out of range, the material has
        // no image.
        if (tex >= 0 && std::size_t(tex) < model.textures.size()) {
            int src = model.textures[std::size_t(tex)].source;
            if (src >= 0 && std::size_t(src) < doc.images.size()) d.image = src;
        }
        d.transparent = mat.alphaMode == "BLEND";
        doc.materials.push_back(std::move(d));
    }
    for (auto& mesh : model.meshes) {
        MeshData d;
        d.name = mesh.name;
        for (auto& p : mesh.primitives) {
            // A mode of -1 is taken as a triangle list too. A mesh whose primitives are all
            // skipped is still added, so that mesh indices in nodes stay right.
            if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) {
                doc.warnings += "primitive that is not a triangle list skipped\n";
                continue;
            }
            Primitive prim;
            if (!readPrimitive(model, p, prim, error)) return false;
            // An index past the list falls back to the default material instead of failing the
            // file.
            if (prim.material >= int(doc.materials.size())) prim.material = -1;
            d.primitives.push_back(std::move(prim));
        }
        doc.meshes.push_back(std::move(d));
    }
    for (auto& n : model.nodes) {
        Node d;
        d.name = n.name;
        if (n.matrix.size() == 16) {
            glm::mat4 m;
            // glTF stores matrices by column, as glm does: element 12 is column 3, row 0, the x
            // translation.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) m[c][r] = float(n.matrix[std::size_t(c * 4 + r)]);
            glm::vec3 t(m[3]);
            // The length of each column is the scale on that axis: a column (0, 2, 0) gives scale
            // 2 and leaves (0, 1, 0) for the rotation.
            glm::vec3 s(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
            // A column of length zero is divided by 1, which avoids a division by zero.
            glm::mat3 r(glm::vec3(m[0]) / (s.x > 0 ? s.x : 1), glm::vec3(m[1]) / (s.y > 0 ? s.y : 1),
                        glm::vec3(m[2]) / (s.z > 0 ? s.z : 1));
            glm::quat q = glm::quat_cast(r);
            d.translation = glm::vec3(-t.x, t.y, t.z);
            // The same x mirror as for the separate rotation below; the constructor takes w first.
            d.rotation = glm::quat(q.w, q.x, -q.y, -q.z);
            d.scale = s;
        } else {
            if (n.translation.size() == 3)
                d.translation = glm::vec3(-float(n.translation[0]), float(n.translation[1]), float(n.translation[2]));
            // Mirroring x turns a rotation (x, y, z, w) into (x, -y, -z, w).
            if (n.rotation.size() == 4)
                d.rotation = glm::normalize(glm::quat(float(n.rotation[3]), float(n.rotation[0]), -float(n.rotation[1]),
                                                      -float(n.rotation[2])));
            if (n.scale.size() == 3) d.scale = glm::vec3(float(n.scale[0]), float(n.scale[1]), float(n.scale[2]));
        }
        // A bad mesh index only leaves the node without a mesh, while a bad child index fails the
        // file, because the tree walk uses child indices unchecked.
        d.mesh = (n.mesh >= 0 && std::size_t(n.mesh) < doc.meshes.size()) ? n.mesh : -1;
        for (int c : n.children) {
            // Compared with the model's node count because a child may come later in the list than
            // its parent, when doc.nodes does not hold it yet.
            if (c < 0 || std::size_t(c) >= model.nodes.size()) {
                error = "child node index out of range";
                return false;
            }
            d.children.push_back(c);
        }
        doc.nodes.push_back(std::move(d));
    }
    int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    // A default scene index past the list also ends up in the branch without a scene.
    if (scene < int(model.scenes.size())) {
        for (int r : model.scenes[std::size_t(scene)].nodes) {
            if (r < 0 || std::size_t(r) >= doc.nodes.size()) {
                error = "scene node index out of range";
                return false;
            }
            doc.roots.push_back(r);
        }
    } else {
        // No scene: every node that is nobody's child.
        std::vector<bool> child(doc.nodes.size(), false);
        for (auto& n : doc.nodes)
            for (int c : n.children) child[std::size_t(c)] = true;
        for (std::size_t i = 0; i < doc.nodes.size(); ++i)
            if (!child[i]) doc.roots.push_back(int(i));
    }
    // Every node at most once in the tree (no cycles, no shared children), and not absurdly deep.
    std::vector<int> seen(doc.nodes.size(), 0);
    // An explicit stack instead of recursion, so a deep file does not use up the call stack. Each
    // entry is a node and its level, with roots at level 1, so 256 levels pass and the 257th is
    // refused.
    std::vector<std::pair<int, int>> stack;
    for (int r : doc.roots) stack.emplace_back(r, 1);
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        // The count is 0 on the first visit and 1 on the second, which is the error. This also
        // ends the walk on a cycle, and it refuses a root listed twice.
        if (seen[std::size_t(n)]++) {
            error = "node hierarchy is not a tree";
            return false;
        }
        if (depth > maxDepth) {
            error = "node hierarchy too deep";
            return false;
        }
        for (int c : doc.nodes[std::size_t(n)].children) stack.emplace_back(c, depth + 1);
    }
    // Reached only after the tree check, which covers the nodes that can be reached from the
    // roots.
    out = std::move(doc);
    return true;
}

}  // namespace eng::gltf
