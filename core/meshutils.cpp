/*
 * Reworks device meshes on the CPU. GetSubmesh reads the source into a Vertices, copies the
 * vertices that one sub-mesh uses into a second one, and writes that to a new mesh; explode calls
 * it per sub-mesh to hang separate children under an object. Going the other way, normalize bakes
 * an object's transform into its vertices, and merge walks a tree and appends each mesh and its
 * materials to one target. Each changed mesh is built as a new or copied one and then put on its
 * filter.
 */
#include "core/meshutils.h"

#include "engine/physics/collider.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"

namespace MeshExtension {

Vertices::Vertices(const eng::Mesh& m) : verts(m.vertices()) {
    const std::size_t n = verts.size();
    // A channel whose length differs from the vertex count counts as absent, so an index valid for
    // verts is valid in each channel that is kept.
    auto sized = [n](auto opt) { return opt && opt->size() == n ? opt : decltype(opt){}; };
    uv1 = sized(CreateList(m.uvChannel(0)));
    uv2 = sized(CreateList(m.uvChannel(1)));
    uv3 = sized(CreateList(m.uvChannel(2)));
    uv4 = sized(CreateList(m.uvChannel(3)));
    normals = sized(CreateList(m.normals()));
    tangents = sized(CreateList(m.tangents()));
    colors = sized(CreateList(m.colors32()));
    boneWeights = sized(CreateList(m.boneWeights()));
}

// The index must lie inside s.verts; only the optional channels are range-checked, in Copy.
// Vertices added to one target should come from sources with the same channels: a channel missing
// in one source falls behind verts, and AssignTo then leaves it out.
std::int32_t Vertices::Add(const Vertices& s, std::int32_t index) {
    const std::int32_t out = std::int32_t(verts.size());
    verts.push_back(s.verts[std::size_t(index)]);
    Copy(uv1, s.uv1, index);
    Copy(uv2, s.uv2, index);
    Copy(uv3, s.uv3, index);
    Copy(uv4, s.uv4, index);
    Copy(normals, s.normals, index);
    Copy(tangents, s.tangents, index);
    Copy(colors, s.colors, index);
    Copy(boneWeights, s.boneWeights, index);
    return out;
}

void Vertices::AssignTo(eng::Mesh& m) const {
    // Exactly 65535 vertices still use 16 bits, as the highest index is then 65534.
    m.setIndexFormat(verts.size() > 65535 ? eng::IndexFormat::UInt32 : eng::IndexFormat::UInt16);
    m.setVertices(verts);
    const std::size_t n = verts.size();
    auto ok = [n](const auto& c) { return c && c->size() == n; };
    if (ok(uv1)) m.setUvChannel(0, *uv1);
    if (ok(uv2)) m.setUvChannel(1, *uv2);
    if (ok(uv3)) m.setUvChannel(2, *uv3);
    if (ok(uv4)) m.setUvChannel(3, *uv4);
    if (ok(normals)) m.setNormals(*normals);
    if (ok(tangents)) m.setTangents(*tangents);
    if (ok(colors)) m.setColors32(*colors);
    if (ok(boneWeights)) m.setBoneWeights(*boneWeights);
}

}  // namespace MeshExtension

namespace meshutils {

std::shared_ptr<eng::Mesh> GetSubmesh(const eng::Mesh& mesh, int k) {
    if (k < 0 || k >= mesh.subMeshCount()) return nullptr;
    MeshExtension::Vertices source(mesh), dest;
    // map holds the new index of each source vertex, -1 while it is not copied, so shared vertices
    // stay shared. Triangles 5,9,7, 7,9,2 copy four vertices and become 0,1,2, 2,1,3.
    std::vector<std::int32_t> map(source.verts.size(), -1), tris;
    for (std::int32_t i : mesh.triangles(k)) {
        if (i < 0 || std::size_t(i) >= map.size()) continue;
        if (map[std::size_t(i)] < 0) map[std::size_t(i)] = dest.Add(source, i);
        tris.push_back(map[std::size_t(i)]);
    }
    // Skipped indexes can leave an incomplete last triangle; 8 indexes are cut to 8 / 3 * 3 = 6.
    tris.resize(tris.size() / 3 * 3);
    auto out = std::make_shared<eng::Mesh>();
    dest.AssignTo(*out);
    out->setSubMeshCount(1);
    out->setTriangles(tris, 0);
    out->recalculateBounds();
    return out;
}

void normalize(eng::Object& o, bool editmode) {
    eng::Object* parent = o.parent();
    // With no parent, the local transform is the world transform, so the resets further down need
    // no account of a parent.
    o.setParent(nullptr, true);
    const eng::vec3 place = o.transform().position();
    // Moving to the origin before M is read keeps the position out of the vertices. An unrotated,
    // unscaled object at x = 5 with a vertex at x = 1 bakes 1 and is put back at 5 afterwards; in
    // editmode it bakes 6 and the object ends at the origin.
    if (!editmode) o.transform().setPosition(eng::vec3(0.0f));
    const glm::mat4 M = o.transform().localToWorldMatrix();
    // A copy of the list, because setParent changes the children while the loop runs.
    std::vector<eng::Object*> children(o.children().begin(), o.children().end());
    for (eng::Object* c : children) c->setParent(nullptr, true);
    if (auto* f = o.get<eng::MeshFilter>(); f && f->sharedMesh()) {
        // Changing a copy leaves other users of the shared mesh as they were.
        auto m = editmode ? f->sharedMesh()->copy() : f->mesh()->copy();
        std::vector<glm::vec3> v = m->vertices();
        for (auto& p : v) p = glm::vec3(M * glm::vec4(p, 1));
        m->setVertices(std::move(v));
        m->recalculateBounds();
        // The old normals no longer fit the rotated and scaled vertices. Tangents come after them
        // because they depend on the normals.
        m->recalculateNormals();
        m->recalculateTangents();
        f->setSharedMesh(m);
        // A mesh collider takes the same shape.
        if (auto* mc = o.get<eng::MeshCollider>()) {
            eng::PhysicsMesh pm;
            pm.vertices = m->vertices();
            for (std::int32_t i : m->allTriangles()) pm.indices.push_back(std::uint32_t(i));
            pm.uv = m->uv();
            pm.name = m->name();
            mc->setMesh(std::move(pm));
        }
        // The vertices now contain rotation and scale, so leaving these on the transform would
        // apply them twice. An object without a mesh skips this and keeps its transform.
        o.transform().setLocalPosition(eng::vec3(0.0f));
        o.transform().setLocalRotation(eng::quat(1, 0, 0, 0));
        o.transform().setLocalScale(eng::vec3(1.0f));
    }
    // The children must be back before the object returns to its place: outside editmode they were
    // detached while it stood at the origin, and so move back with it.
    for (eng::Object* c : children) c->setParent(&o, true);
    if (!editmode) o.transform().setPosition(place);
    if (parent) o.setParent(parent, true);
}

// Depth first: o's own materials and sub-meshes are appended, then those of its children, all to
// the same R and F. Both lists grow in the same order, so they line up when each object has one
// material per sub-mesh.
void merge(eng::Object& o, eng::Renderer& R, eng::Object& F) {
    const std::size_t k = o.children().size();
    if (auto* r = o.get<eng::MeshRenderer>()) {
        auto mats = R.sharedMaterials();
        for (const auto& src : r->sharedMaterials()) {
            // Copies, so the shader and colour changes do not reach the source's materials; an
            // empty slot gets a default material and keeps its position.
            auto m = src ? std::make_shared<eng::Material>(*src) : std::make_shared<eng::Material>();
            m->setShader(eng::Shader::find("Standard"));
            // A tiny texture stands for a plain colour.
            if (auto t = m->mainTexture(); t && t->width() == 8 && t->height() == 8 && !t->getPixels32().empty()) {
                const auto c = t->getPixels32()[0];
                m->setColor({c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
            }
            mats.push_back(m);
        }
        R.setSharedMaterials(std::move(mats));
    }
    auto* ff = F.get<eng::MeshFilter>();
    auto* of = o.get<eng::MeshFilter>();
    if (ff && of && of->sharedMesh()) {
        if (!ff->sharedMesh()) ff->setSharedMesh(std::make_shared<eng::Mesh>());
        auto target = ff->sharedMesh();
        const eng::Mesh& src = *of->sharedMesh();
        const int n = target->vertexCount();
        // From o's frame through the world into F's frame.
        const glm::mat4 M = F.transform().worldToLocalMatrix() * o.transform().localToWorldMatrix();
        std::vector<glm::vec3> v = target->vertices();
        for (const auto& p : src.vertices()) v.push_back(glm::vec3(M * glm::vec4(p, 1)));
        const std::size_t total = v.size();
        // Channels padded so they always match the vertex count.
        std::vector<glm::vec3> nrm = target->normals();
        nrm.resize(std::size_t(n), glm::vec3(0, 1, 0));
        const auto& sn = src.normals();
        // Normals use only the 3x3 part of M, since a position offset must not bend a direction,
        // and are brought back to length 1 after scaling.
        for (std::size_t i = 0; i < src.vertices().size(); ++i)
            nrm.push_back(i < sn.size() ? glm::normalize(glm::mat3(M) * sn[i]) : glm::vec3(0, 1, 0));
        std::vector<glm::vec2> uv = target->uv();
        uv.resize(std::size_t(n), glm::vec2(0));
        const auto& su = src.uv();
        for (std::size_t i = 0; i < src.vertices().size(); ++i) uv.push_back(i < su.size() ? su[i] : glm::vec2(0));
        std::vector<std::vector<std::int32_t>> subs;
        std::vector<std::int32_t> bases;
        for (int s = 0; s < target->subMeshCount(); ++s) {
            // The target's own sub-meshes keep their indexes and base vertices, as its vertices
            // stay at the front of the new list.
            subs.push_back(target->triangles(s));
            bases.push_back(target->baseVertex(s));
        }
        auto m = std::make_shared<eng::Mesh>();
        m->setIndexFormat(total > 65535 ? eng::IndexFormat::UInt32 : eng::IndexFormat::UInt16);
        m->setVertices(std::move(v));
        m->setNormals(std::move(nrm));
        m->setUv(std::move(uv));
        m->setSubMeshCount(int(subs.size()) + src.subMeshCount());
        for (std::size_t s = 0; s < subs.size(); ++s) m->setTriangles(subs[s], int(s), bases[s]);
        for (int s = 0; s < src.subMeshCount(); ++s) {
            auto t = src.triangles(s);
            // Appended vertices start at n and the base vertex is folded into the index: with n =
            // 100 and base 4, index 2 becomes 106, stored with base 0.
            for (auto& i : t) i += src.baseVertex(s) + n;
            m->setTriangles(t, int(subs.size()) + s, 0);
        }
        m->recalculateBounds();
        ff->setSharedMesh(m);
    }
    std::vector<eng::Object*> children(o.children().begin(), o.children().end());
    for (std::size_t i = 0; i < k && i < children.size(); ++i) merge(*children[i], R, F);
}

// Needs a filter, a renderer and at least two sub-meshes. Children are named after the sub-mesh
// index, and empty sub-meshes get no child, so the names can have gaps.
void explode(eng::Object& o) {
    auto* f = o.get<eng::MeshFilter>();
    auto* r = o.get<eng::MeshRenderer>();
    if (!f || !r || !f->sharedMesh() || f->sharedMesh()->subMeshCount() <= 1) return;
    const auto mesh = f->sharedMesh();
    const auto mats = r->sharedMaterials();
    for (int k = 0; k < mesh->subMeshCount(); ++k) {
        auto part = GetSubmesh(*mesh, k);
        if (!part || part->vertexCount() == 0) continue;
        eng::Object* c = o.world().create(std::to_string(k));
        c->transform().setPosition(o.transform().position());
        c->transform().setRotation(o.transform().rotation());
        c->setParent(&o, true);
        c->add<eng::MeshFilter>()->setSharedMesh(part);
        // Past the material list, the last material serves.
        std::shared_ptr<eng::Material> m;
        if (!mats.empty()) m = mats[std::min<std::size_t>(std::size_t(k), mats.size() - 1)];
        c->add<eng::MeshRenderer>()->setSharedMaterial(m ? std::make_shared<eng::Material>(*m) : std::make_shared<eng::Material>());
        // The part's vertices are still in o's frame. With the rotation taken from o, scale 1 and
        // offset 0 make the child's frame equal to o's, so the part appears where it was.
        c->transform().setLocalScale(eng::vec3(1.0f));
        c->transform().setLocalPosition(eng::vec3(0.0f));
    }
    // The children draw the parts now; keeping the mesh here would draw them twice.
    f->setSharedMesh(nullptr);
    r->setSharedMaterials({});
}

}  // namespace meshutils
