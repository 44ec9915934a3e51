// Any meshes through the sub-mesh copy, merge and split: never a crash, every channel as long as the
// vertex list, every index inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/meshutils.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace {
// An empty channel counts as absent and passes; one that is present must have exactly one entry
// per vertex.
void check(const eng::Mesh& m) {
    const std::size_t n = std::size_t(m.vertexCount());
    if (!m.normals().empty() && m.normals().size() != n) __builtin_trap();
    if (!m.uv().empty() && m.uv().size() != n) __builtin_trap();
    for (int s = 0; s < m.subMeshCount(); ++s)
        for (auto i : m.triangles(s))
            if (i < 0 || std::size_t(i) >= n) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Both counts are at least 1: bytes 70 and 5 give 1 + 70 % 64 = 7 vertices and 1 + 5 % 4 = 2
    // sub-meshes.
    const int nv = 1 + data[0] % 64, subs = 1 + data[1] % 4;
    const bool uvs = data[2] & 1, normals = data[2] & 2;
    auto m = std::make_shared<eng::Mesh>();
    std::vector<glm::vec3> v;
    for (int i = 0; i < nv; ++i) v.push_back({float(i), float(data[(3 + i) % size]), 0});
    m->setVertices(v);
    if (uvs) m->setUv(std::vector<glm::vec2>(std::size_t(nv), glm::vec2(0.5f)));
    if (normals) m->setNormals(std::vector<glm::vec3>(std::size_t(nv), glm::vec3(0, 1, 0)));
    m->setSubMeshCount(subs);
    std::size_t p = 3;
    for (int s = 0; s < subs; ++s) {
        std::vector<std::int32_t> tris;
        // The bound is read again at each step as p moves, and p < size ends the loop, so later
        // sub-meshes can be empty.
        for (int k = 0; k < 3 * (1 + data[p % size] % 5) && p < size; ++k, ++p) tris.push_back(data[p] % nv);
        // Cuts to whole triangles: 7 indices become 6, and 2 become none.
        tris.resize(tris.size() / 3 * 3);
        m->setTriangles(tris, s);
    }
    // Checking the input first means a later trap points at meshutils and not at the mesh built
    // here.
    check(*m);
    // Runs from one below the valid indices to one past them; a null result is accepted.
    for (int k = -1; k <= subs; ++k)
        if (auto sub = meshutils::GetSubmesh(*m, k)) check(*sub);
    eng::World w;
    w.makeCurrent();
    auto* o = w.create("o");
    o->add<eng::MeshFilter>()->setSharedMesh(m);
    // One material for up to four sub-meshes, so merge and explode also meet sub-meshes without
    // their own.
    o->add<eng::MeshRenderer>()->setSharedMaterials({std::make_shared<eng::Material>()});
    auto* F = w.create("F");
    F->add<eng::MeshFilter>();
    auto* R = F->add<eng::MeshRenderer>();
    meshutils::merge(*o, *R, *F);
    if (F->get<eng::MeshFilter>()->sharedMesh()) check(*F->get<eng::MeshFilter>()->sharedMesh());
    meshutils::explode(*o);
    for (auto* c : o->children())
        if (auto* f = c->get<eng::MeshFilter>(); f && f->sharedMesh()) check(*f->sharedMesh());
    // Nothing is checked afterwards, so this step only has to return.
    meshutils::normalize(*o, data[2] & 4);
    return 0;
}
