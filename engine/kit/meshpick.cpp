/*
 * Finds the nearest hit of a ray on a mesh's triangles, either by testing every triangle or
 * through a tree of bounding boxes. The tree's constructor flattens all submeshes into one
 * triangle list, and build reorders that list so that each node covers a contiguous range. The
 * cache keeps one tree per mesh and rebuilds it when the mesh's version changes. Distances are
 * multiples of the direction's length, which is never normalised here, so they compare only
 * between rays with the same direction vector.
 */
#include "engine/kit/meshpick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/mesh.h"

namespace eng::kit {

namespace {

// A node with this many triangles or fewer is left unsplit.
constexpr std::uint32_t kLeafSize = 4;

// Moller-Trumbore, both faces.
bool rayTriangle(const glm::vec3& o, const glm::vec3& d, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                 float& t) {
    glm::vec3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
    float det = glm::dot(e1, p);
    // Near zero the ray runs parallel to the plane or the triangle has no area. Testing the
    // magnitude rather than the sign is what accepts both faces.
    if (std::fabs(det) < 1e-12f) return false;
    float inv = 1.0f / det;
    glm::vec3 s = o - a;
    float u = glm::dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    glm::vec3 q = glm::cross(s, e1);
    float v = glm::dot(d, q) * inv;
    // u and v are the weights of b and c; the hit lies inside when neither is negative and their
    // sum is at most 1.
    if (v < 0 || u + v > 1) return false;
    float tt = glm::dot(e2, q) * inv;
    if (tt < 0) return false;
    t = tt;
    return true;
}

}  // namespace

// Clips the ray against the three pairs of planes and returns the entry distance, or 0 when the
// origin is inside. From z = -5 along +z, a box from -1 to 1 gives 4 and 6, so t = 4. A box behind
// the origin fails because its exit is below the starting t0 of 0.
bool rayBox(const glm::vec3& o, const glm::vec3& d, const glm::vec3& lo, const glm::vec3& hi, float& t) {
    float t0 = 0, t1 = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-30f) {
            // Parallel to this pair of planes the ray must already lie between them; dividing
            // would yield infinities or NaN.
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float inv = 1.0f / d[i], a = (lo[i] - o[i]) * inv, b = (hi[i] - o[i]) * inv;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    t = t0;
    return true;
}

MeshTree::MeshTree(const Mesh& mesh) : verts_(mesh.vertices()) {
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& idx = mesh.indices(s);
        std::int64_t base = mesh.baseVertex(s);
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            // The 64-bit sum lets a base offset that leads below zero or past the end be detected;
            // such triangles are skipped.
            std::int64_t a = idx[i] + base, b = idx[i + 1] + base, c = idx[i + 2] + base;
            std::int64_t n = std::int64_t(verts_.size());
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            tris_.push_back(std::uint32_t(a)), tris_.push_back(std::uint32_t(b)), tris_.push_back(std::uint32_t(c));
        }
    }
    std::uint32_t count = std::uint32_t(tris_.size() / 3);
    centres_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        centres_[i] = (verts_[tris_[3 * i]] + verts_[tris_[3 * i + 1]] + verts_[tris_[3 * i + 2]]) / 3.0f;
    // Only an estimate: 100 triangles reserve 51 nodes but produce 63. The list may therefore move
    // during build, which is why nodes are addressed by index there.
    nodes_.reserve(count / kLeafSize * 2 + 1);
    nodes_.push_back({});
    build(0, 0, count, 0);
}

// Handles the triangles from first up to first + count. The node's box encloses whole triangles,
// while the split uses the spread of their centres.
void MeshTree::build(std::uint32_t node, std::uint32_t first, std::uint32_t count, int depth) {
    glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    glm::vec3 clo = lo, chi = hi;
    for (std::uint32_t i = first; i < first + count; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo = glm::min(lo, verts_[tris_[3 * i + k]]);
            hi = glm::max(hi, verts_[tris_[3 * i + k]]);
        }
        clo = glm::min(clo, centres_[i]);
        chi = glm::max(chi, centres_[i]);
    }
    // Stored as a leaf for now. A split below sets count to 0, which marks an inner node whose
    // first is then the left child, with the right child directly after it.
    nodes_[node] = {lo, hi, first, count};
    if (count <= kLeafSize || depth > 40) return;
    glm::vec3 ext = chi - clo;
    int axis = ext.x > ext.y ? (ext.x > ext.z ? 0 : 2) : (ext.y > ext.z ? 1 : 2);
    // Median split on the widest axis of the centres; triangles and their centres move together.
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = first + i;
    std::uint32_t half = count / 2;
    // Splitting by rank rather than by position halves the range even when all centres coincide,
    // so 9 triangles become 4 and 5.
    std::nth_element(order.begin(), order.begin() + half, order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return centres_[a][axis] < centres_[b][axis]; });
    std::vector<std::uint32_t> tris(count * 3);
    std::vector<glm::vec3> cs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) tris[3 * i + k] = tris_[3 * order[i] + k];
        cs[i] = centres_[order[i]];
    }
    std::copy(tris.begin(), tris.end(), tris_.begin() + 3 * first);
    std::copy(cs.begin(), cs.end(), centres_.begin() + first);
    // Both children are appended before either is built; otherwise the left subtree would come
    // between them and first + 1 would not be the right child.
    std::uint32_t left = std::uint32_t(nodes_.size());
    nodes_.push_back({});
    nodes_.push_back({});
    nodes_[node].first = left;
    nodes_[node].count = 0;
    build(left, first, half, depth + 1);
    build(left + 1, first + half, count - half, depth + 1);
}

// Leaves best untouched for an empty tree; on any other miss it is infinity.
bool MeshTree::raycast(const glm::vec3& o, const glm::vec3& d, float& best) const {
    if (tris_.empty()) return false;
    best = std::numeric_limits<float>::infinity();
    std::uint32_t stack[128];
    int sp = 0;
    stack[sp++] = 0;
    while (sp) {
        const Node& n = nodes_[stack[--sp]];
        float tb;
        // A box entered beyond the nearest hit so far cannot hold a closer one.
        if (!rayBox(o, d, n.lo, n.hi, tb) || tb > best) continue;
        if (n.count) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                float t;
                if (rayTriangle(o, d, verts_[tris_[3 * i]], verts_[tris_[3 * i + 1]], verts_[tris_[3 * i + 2]], t) && t < best)
                    best = t;
            }
        } else if (sp + 2 <= 128) {
            // Each level adds at most one net entry, and build stops splitting after depth 40, so
            // the stack stays far below 128.
            stack[sp++] = n.first;
            stack[sp++] = n.first + 1;
        }
    }
    return std::isfinite(best);
}

// Gives the answer without building a tree, using the same index checks and triangle test as
// MeshTree.
bool raycastTriangles(const Mesh& mesh, const glm::vec3& o, const glm::vec3& d, float& best) {
    best = std::numeric_limits<float>::infinity();
    const auto& v = mesh.vertices();
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& idx = mesh.indices(s);
        std::int64_t base = mesh.baseVertex(s), n = std::int64_t(v.size());
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            std::int64_t a = idx[i] + base, b = idx[i + 1] + base, c = idx[i + 2] + base;
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            float t;
            if (rayTriangle(o, d, v[std::size_t(a)], v[std::size_t(b)], v[std::size_t(c)], t) && t < best) best = t;
        }
    }
    return std::isfinite(best);
}

// The mesh must not be null. An entry whose original mesh has expired is rebuilt even if id and
// version match. The sweep cannot remove the entry just used, because the caller still holds its
// mesh. Don't keep the returned reference: a later call may rebuild or drop the tree.
const MeshTree& MeshTreeCache::of(const std::shared_ptr<Mesh>& mesh) {
    Entry& e = trees_[mesh->id()];
    if (!e.tree || e.version != mesh->version() || e.mesh.expired()) {
        e.tree = std::make_unique<MeshTree>(*mesh);
        e.version = mesh->version();
        e.mesh = mesh;
    }
    // Trees of meshes that are gone are dropped now and then.
    if (trees_.size() > 256)
        std::erase_if(trees_, [](const auto& kv) { return kv.second.mesh.expired(); });
    return *trees_[mesh->id()].tree;
}

}  // namespace eng::kit
