/*
 * Stores the data of triangle meshes, derives bounds, normals and tangents from it, and builds the
 * primitive shapes. Callers give vertices first, then make sub-meshes, then fill them through
 * setTriangles, which checks indices against the vertices present at that moment; normals and
 * tangents are worked out from those lists afterwards. Edits to channels and index lists raise the
 * version and a new mesh draws a fresh id, so a cache can tell a changed mesh from a different
 * one. Primitives go through a Builder, which gathers corners and triangles and hands them to a
 * Mesh in that same order.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {

namespace {
// Atomic, so meshes made on several threads at once still draw different ids.
std::atomic<std::uint64_t> nextMeshId{1};
const std::vector<glm::vec2> noUv;
const std::vector<std::uint32_t> noIndices;

// The smallest and largest of n > 0 indices. A device's undo checks every index of every part's mesh:
// four at a time where the machine can.
void indexRange(const std::int32_t* t, std::size_t n, std::int32_t& lo, std::int32_t& hi) {
    lo = hi = t[0];
    std::size_t i = 0;
#if defined(__SSE2__)
    // The first four values seed the minimum and maximum, so the loop starts at 4. With n = 10 it
    // takes 4 to 7, stops at i = 8, and the scalar loop finishes 8 and 9.
    if (n >= 8) {
        __m128i mn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), mx = mn;
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            const __m128i below = _mm_cmplt_epi32(v, mn), above = _mm_cmpgt_epi32(v, mx);
            // SSE2 has no 32-bit signed minimum or maximum, so each lane is picked by mask: v
            // where the comparison held, the old value elsewhere.
            mn = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, mn));
            mx = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, mx));
        }
        alignas(16) std::int32_t a[4], b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(a), mn);
        _mm_store_si128(reinterpret_cast<__m128i*>(b), mx);
        for (int k = 0; k < 4; ++k) {
            lo = std::min(lo, a[k]);
            hi = std::max(hi, b[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        lo = std::min(lo, t[i]);
        hi = std::max(hi, t[i]);
    }
}
// True when each of count > 0 indices names one of n vertices, 0 < n <= INT32_MAX (no base vertex):
// compared as unsigned, a negative index is above every vertex.
bool allBelow(const std::int32_t* t, std::size_t count, std::int64_t n) {
    // Needs n > 0: with n = 0 this would wrap to 0xFFFFFFFF and every index would pass.
    // setTriangles sends that case to indexRange.
    const auto last = std::uint32_t(n - 1);
    std::size_t i = 0;
#if defined(__SSE2__)
    // SSE2 compares 32-bit lanes as signed, so the top bit of both sides is flipped to get an
    // unsigned order. With n = 4, top is 0x80000003: index 3 becomes equal to it and passes, while
    // -1 becomes 0x7FFFFFFF, which is greater, and is caught.
    const __m128i flip = _mm_set1_epi32(std::int32_t(0x80000000u)), top = _mm_set1_epi32(std::int32_t(last ^ 0x80000000u));
    __m128i bad = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        bad = _mm_or_si128(bad, _mm_cmpgt_epi32(_mm_xor_si128(v, flip), top));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
#endif
    for (; i < count; ++i)
        if (std::uint32_t(t[i]) > last) return false;
    return true;
}
}  // namespace

Mesh::Mesh() : id_(nextMeshId++) {}
// A copy is a mesh of its own: it draws a new id and restarts the version at 0. A channel added to
// the class must be listed both here and in operator=.
Mesh::Mesh(const Mesh& o)
    : name_(o.name_),
      vertices_(o.vertices_),
      normals_(o.normals_),
      tangents_(o.tangents_),
      uv_(o.uv_),
      colors_(o.colors_),
      boneWeights_(o.boneWeights_),
      bindposes_(o.bindposes_),
      subMeshes_(o.subMeshes_),
      indexFormat_(o.indexFormat_),
      bounds_(o.bounds_),
      version_(0),
      id_(nextMeshId++) {}
// The target keeps its id and counts on from its own version. Taking the source's version could
// hide the change: if both stood at 5, a renderer holding version 5 of this id would not upload
// again.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o) return *this;
    std::uint64_t keep = id_;
    name_ = o.name_;
    vertices_ = o.vertices_;
    normals_ = o.normals_;
    tangents_ = o.tangents_;
    uv_ = o.uv_;
    colors_ = o.colors_;
    boneWeights_ = o.boneWeights_;
    bindposes_ = o.bindposes_;
    subMeshes_ = o.subMeshes_;
    indexFormat_ = o.indexFormat_;
    bounds_ = o.bounds_;
    id_ = keep;
    touch();
    return *this;
}

void Mesh::touch() { ++version_; }

// Above 65536 vertices some indices no longer fit 16 bits, so the format widens; it does not
// narrow again for a shorter list. Bounds set earlier are overwritten, and recalculateBounds
// raises the version.
void Mesh::setVertices(std::vector<glm::vec3> v) {
    vertices_ = std::move(v);
    if (vertices_.size() > 65536) indexFormat_ = IndexFormat::UInt32;
    recalculateBounds();
}
void Mesh::setVerticesKeepingBounds(std::vector<glm::vec3> v) {
    vertices_ = std::move(v);
    if (vertices_.size() > 65536) indexFormat_ = IndexFormat::UInt32;
    touch();
}
void Mesh::setNormals(std::vector<glm::vec3> n) {
    normals_ = std::move(n);
    touch();
}
void Mesh::setTangents(std::vector<glm::vec4> t) {
    tangents_ = std::move(t);
    touch();
}
const std::vector<glm::vec2>& Mesh::uvChannel(int c) const { return (c >= 0 && c < 4) ? uv_[std::size_t(c)] : noUv; }
void Mesh::setUvChannel(int c, std::vector<glm::vec2> uv) {
    if (c < 0 || c >= 4) return;
    uv_[std::size_t(c)] = std::move(uv);
    touch();
}
void Mesh::setColors32(std::vector<Color32> c) {
    colors_ = std::move(c);
    touch();
}
void Mesh::setBoneWeights(std::vector<SkinWeight> w) {
    boneWeights_ = std::move(w);
    touch();
}
void Mesh::setBindposes(std::vector<glm::mat4> b) {
    bindposes_ = std::move(b);
    touch();
}

void Mesh::setSubMeshCount(int n) {
    subMeshes_.resize(std::size_t(n < 0 ? 0 : n));
    touch();
}
const std::vector<std::uint32_t>& Mesh::indices(int s) const {
    return (s >= 0 && s < subMeshCount()) ? subMeshes_[std::size_t(s)].indices : noIndices;
}
std::int32_t Mesh::baseVertex(int s) const {
    return (s >= 0 && s < subMeshCount()) ? subMeshes_[std::size_t(s)].baseVertex : 0;
}

std::vector<std::int32_t> Mesh::triangles(int s) const {
    std::vector<std::int32_t> out;
    if (s < 0 || s >= subMeshCount()) return out;
    const SubMesh& m = subMeshes_[std::size_t(s)];
    // int32 and uint32 share their representation (and may alias): one block copy, no zero-fill first.
    const auto* first = reinterpret_cast<const std::int32_t*>(m.indices.data());
    out.assign(first, first + m.indices.size());
    if (m.baseVertex != 0)
        for (auto& k : out) k += m.baseVertex;
    return out;
}

// The checks come before the first write, so a refusal leaves the sub-mesh and the version as they
// were. An empty list is accepted and clears the sub-mesh.
bool Mesh::setTriangles(const std::vector<std::int32_t>& tris, int s, std::int32_t base) {
    if (s < 0 || s >= subMeshCount() || tris.size() % 3 != 0) return false;
    const std::int64_t n = std::int64_t(vertices_.size());
    // Checked in one pass, copied as one block (int32 and uint32 share their representation).
    if (!tris.empty()) {
        if (base == 0 && n > 0 && n <= 2147483647) {
            if (!allBelow(tris.data(), tris.size(), n)) return false;
        } else {
            std::int32_t lo = 0, hi = 0;
            indexRange(tris.data(), tris.size(), lo, hi);
            // Summed in 64 bits, so a large index plus base cannot overflow. With 100 vertices and
            // base 90, index 9 gives 99 and passes, while 10 gives 100 and is refused. A negative
            // index is refused even if the base would lift it into range, as indices are stored
            // unsigned.
            if (lo < 0 || std::int64_t(lo) + base < 0 || std::int64_t(hi) + base >= n) return false;
        }
    }
    const auto* first = reinterpret_cast<const std::uint32_t*>(tris.data());
    subMeshes_[std::size_t(s)].indices.assign(first, first + tris.size());
    subMeshes_[std::size_t(s)].baseVertex = base;
    touch();
    return true;
}

std::vector<std::int32_t> Mesh::allTriangles() const {
    std::vector<std::int32_t> out;
    for (int s = 0; s < subMeshCount(); ++s) {
        auto t = triangles(s);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// setTriangles needs sub-mesh 0 to exist, so one empty sub-mesh replaces the old ones first, and
// they are put back on refusal. A refused call does not raise the version.
bool Mesh::setAllTriangles(const std::vector<std::int32_t>& tris) {
    auto keep = subMeshes_;
    subMeshes_.assign(1, SubMesh{});
    if (!setTriangles(tris, 0)) {
        subMeshes_ = std::move(keep);
        return false;
    }
    return true;
}

void Mesh::recalculateBounds() {
    touch();
    if (vertices_.empty()) {
        bounds_ = Bounds{};
        return;
    }
    // Component by component, as glm::min and glm::max take them (a NaN is kept or passed over alike).
    float lx = vertices_[0].x, ly = vertices_[0].y, lz = vertices_[0].z, hx = lx, hy = ly, hz = lz;
    for (const auto& v : vertices_) {
        lx = v.x < lx ? v.x : lx;
        ly = v.y < ly ? v.y : ly;
        lz = v.z < lz ? v.z : lz;
        hx = hx < v.x ? v.x : hx;
        hy = hy < v.y ? v.y : hy;
        hz = hz < v.z ? v.z : hz;
    }
    const glm::vec3 l(lx, ly, lz), h(hx, hy, hz);
    bounds_.center = (l + h) * 0.5f;
    bounds_.extents = (h - l) * 0.5f;
}

// The cross product is left unnormalised: its length is twice the triangle's area, which gives the
// weighting. Right-angled legs of 1 add a vector of length 1, legs of 2 one of length 4. Smoothing
// goes by index, so corners stored twice at one position keep separate normals.
void Mesh::recalculateNormals() {
    std::vector<glm::vec3> n(vertices_.size(), glm::vec3(0.0f));
    for (int s = 0; s < subMeshCount(); ++s) {
        auto t = triangles(s);
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            auto a = std::size_t(t[i]), b = std::size_t(t[i + 1]), c = std::size_t(t[i + 2]);
            // Clockwise seen from the front, as the primitives are wound.
            glm::vec3 f = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += f;
            n[b] += f;
            n[c] += f;
        }
    }
    for (auto& v : n) {
        // A vertex in no triangle, or one whose faces cancel out, has no direction to normalise
        // and gets +y instead of a division by zero.
        float l = glm::length(v);
        v = l > 1e-20f ? v / l : glm::vec3(0, 1, 0);
    }
    normals_ = std::move(n);
    touch();
}

// Sums each face's texture directions at its corners, then turns the sums into unit tangents
// across the normals. Normals of the wrong count are rebuilt first, as they are read by vertex;
// uvs of the wrong count skip the summing, which leaves the vertices to the fallback.
void Mesh::recalculateTangents() {
    const std::size_t nv = vertices_.size();
    if (normals_.size() != nv) recalculateNormals();
    const auto& uv = uv_[0];
    std::vector<glm::vec3> tan(nv, glm::vec3(0.0f)), bit(nv, glm::vec3(0.0f));
    if (uv.size() == nv) {
        for (int s = 0; s < subMeshCount(); ++s) {
            auto t = triangles(s);
            for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
                auto a = std::size_t(t[i]), b = std::size_t(t[i + 1]), c = std::size_t(t[i + 2]);
                glm::vec3 e1 = vertices_[b] - vertices_[a], e2 = vertices_[c] - vertices_[a];
                glm::vec2 d1 = uv[b] - uv[a], d2 = uv[c] - uv[a];
                // Solves e1 = d1.x * sd + d1.y * td, and the same for e2. On the Quad primitive's
                // first triangle, d1 = (0, 1) and d2 = (1, 1) give det = -1, sd = (1, 0, 0) and td
                // = (0, 1, 0).
                float det = d1.x * d2.y - d2.x * d1.y;
                // A face whose uv corners lie on one line has no texture direction, and dividing
                // by its det would blow up.
                if (std::fabs(det) < 1e-20f) continue;
                float r = 1.0f / det;
                glm::vec3 sd = (e1 * d2.y - e2 * d1.y) * r, td = (e2 * d1.x - e1 * d2.x) * r;
                for (auto k : {a, b, c}) {
                    tan[k] += sd;
                    bit[k] += td;
                }
            }
        }
    }
    tangents_.assign(nv, glm::vec4(1, 0, 0, 1));
    for (std::size_t i = 0; i < nv; ++i) {
        glm::vec3 n = normals_[i];
        glm::vec3 t = tan[i] - n * glm::dot(n, tan[i]);
        float l = glm::length(t);
        // The fallback crosses with x unless the normal lies nearly along it, since a parallel
        // axis would give a zero vector.
        if (l < 1e-20f) {
            // No usable texture mapping: any direction across the normal.
            t = std::fabs(n.x) < 0.9f ? glm::cross(n, glm::vec3(1, 0, 0)) : glm::cross(n, glm::vec3(0, 1, 0));
            l = glm::length(t);
            // Reached with a zero normal: the vertex keeps the (1, 0, 0, 1) assigned above.
            if (l < 1e-20f) continue;
        }
        t /= l;
        // w tells whether the bitangent runs with cross(n, t) or against it. On the Quad, n = (0,
        // 0, -1) and t = (1, 0, 0) cross to (0, -1, 0), against td = (0, 1, 0), so w is -1.
        float w = glm::dot(glm::cross(n, t), bit[i]) < 0.0f ? -1.0f : 1.0f;
        tangents_[i] = glm::vec4(t, w);
    }
    touch();
}

// Bind poses and the index format stay as well. With no sub-meshes left, setTriangles refuses
// until setSubMeshCount or setAllTriangles makes one.
void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    for (auto& u : uv_) u.clear();
    colors_.clear();
    boneWeights_.clear();
    subMeshes_.clear();
    bounds_ = Bounds{};
    touch();
}

// --- Primitives -----------------------------------------------------------------------------------
// Front faces are clockwise seen from outside (left-handed world: x right, y up, z forward).

namespace {

// add pushes to v, n and uv together, so one index means the same vertex in all three; t refers to
// vertices by that index.
struct Builder {
    std::vector<glm::vec3> v, n;
    std::vector<glm::vec2> uv;
    std::vector<std::int32_t> t;
    int add(glm::vec3 p, glm::vec3 nn, glm::vec2 u) {
        v.push_back(p);
        n.push_back(nn);
        uv.push_back(u);
        return int(v.size()) - 1;
    }
    // Quad a b c d clockwise seen from the front.
    void quad(int a, int b, int c, int d) { t.insert(t.end(), {a, b, c, a, c, d}); }
    // The order matters: setTriangles needs the vertices and the sub-mesh in place, and tangents
    // need normals, uvs and triangles. The channels are moved out, so a Builder can be finished
    // just once.
    std::shared_ptr<Mesh> finish(const char* name) {
        auto m = std::make_shared<Mesh>();
        m->setName(name);
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setUv(std::move(uv));
        m->setSubMeshCount(1);
        m->setTriangles(t, 0);
        m->recalculateTangents();
        m->recalculateBounds();
        return m;
    }
};

// Rings around the y axis: profile points (radius, y, normal) swept 360 degrees.
void lathe(Builder& b, const std::vector<glm::vec3>& prof, const std::vector<glm::vec2>& profNormal, int seg) {
    const float pi2 = 6.28318530718f;
    int rows = int(prof.size());
    int base = int(b.v.size());
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s <= seg; ++s) {
            // s runs up to and including seg: the last column repeats the first one's position
            // with u = 1 instead of 0. Sharing those vertices would squeeze the texture backwards
            // into the final segment.
            float a = pi2 * float(s) / float(seg);
            float c = std::cos(a), sn = std::sin(a);
            glm::vec3 p(prof[r].x * c, prof[r].y, prof[r].x * sn);
            glm::vec3 nn(profNormal[r].x * c, profNormal[r].y, profNormal[r].x * sn);
            // The third component of a profile point is used as the v texture coordinate.
            b.add(p, nn, glm::vec2(float(s) / float(seg), prof[r].z));
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int s = 0; s < seg; ++s) {
            // A row is seg + 1 vertices long: for seg = 24, r = 1, s = 2, a is base + 27 and up is
            // base + 52. The quads face outward when the profile runs from low y to high y.
            int a = base + r * (seg + 1) + s, a1 = a + 1, up = a + seg + 1, up1 = up + 1;
            b.quad(a, up, up1, a1);
        }
}

void disc(Builder& b, float y, float radius, bool upward, int seg) {
    const float pi2 = 6.28318530718f;
    glm::vec3 nn(0, upward ? 1.0f : -1.0f, 0);
    int centre = b.add(glm::vec3(0, y, 0), nn, glm::vec2(0.5f));
    int first = int(b.v.size());
    for (int s = 0; s <= seg; ++s) {
        float a = pi2 * float(s) / float(seg);
        b.add(glm::vec3(radius * std::cos(a), y, radius * std::sin(a)), nn,
              glm::vec2(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    for (int s = 0; s < seg; ++s) {
        // Angles grow from +x toward +z, anticlockwise seen from above, so an upward disc takes
        // the later rim point first.
        if (upward)
            b.t.insert(b.t.end(), {centre, first + s + 1, first + s});
        else
            b.t.insert(b.t.end(), {centre, first + s, first + s + 1});
    }
}

std::shared_ptr<Mesh> buildPrimitive(PrimitiveType type) {
    Builder b;
    switch (type) {
        case PrimitiveType::Cube: {
            // Six faces, 4 vertices each, unit cube centred on the origin.
            const glm::vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            for (auto n : dirs) {
                glm::vec3 up = std::fabs(n.y) > 0.5f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
                // The viewer's right when looking at the face from outside, so the quad is clockwise.
                glm::vec3 right = glm::cross(n, up);
                glm::vec3 c = n * 0.5f;
                int a = b.add(c - right * 0.5f - up * 0.5f, n, {0, 0});
                int d = b.add(c + right * 0.5f - up * 0.5f, n, {1, 0});
                int cc = b.add(c + right * 0.5f + up * 0.5f, n, {1, 1});
                int bb = b.add(c - right * 0.5f + up * 0.5f, n, {0, 1});
                b.quad(a, bb, cc, d);
            }
            return b.finish("Cube");
        }
        case PrimitiveType::Sphere: {
            const int rings = 16, seg = 24;
            std::vector<glm::vec3> prof;
            std::vector<glm::vec2> pn;
            for (int r = 0; r <= rings; ++r) {
                float phi = 3.14159265359f * float(r) / float(rings) - 1.5707963268f;
                prof.emplace_back(0.5f * std::cos(phi), 0.5f * std::sin(phi), float(r) / float(rings));
                pn.emplace_back(std::cos(phi), std::sin(phi));
            }
            lathe(b, prof, pn, seg);
            return b.finish("Sphere");
        }
        case PrimitiveType::Cylinder: {
            lathe(b, {{0.5f, -1.0f, 0.0f}, {0.5f, 1.0f, 1.0f}}, {{1, 0}, {1, 0}}, 24);
            disc(b, 1.0f, 0.5f, true, 24);
            disc(b, -1.0f, 0.5f, false, 24);
            return b.finish("Cylinder");
        }
        case PrimitiveType::Capsule: {
            const int half = 8;
            std::vector<glm::vec3> prof;
            std::vector<glm::vec2> pn;
            for (int r = 0; r <= half; ++r) {
                float phi = -1.5707963268f + 1.5707963268f * float(r) / float(half);
                prof.emplace_back(0.5f * std::cos(phi), -0.5f + 0.5f * std::sin(phi), 0.25f * float(r) / float(half));
                pn.emplace_back(std::cos(phi), std::sin(phi));
            }
            // Both halves include their widest ring, at y = -0.5 and y = 0.5; lathe joins these
            // two rows into the straight side, with v from 0.25 to 0.75.
            for (int r = 0; r <= half; ++r) {
                float phi = 1.5707963268f * float(r) / float(half);
                prof.emplace_back(0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi),
                                  0.75f + 0.25f * float(r) / float(half));
                pn.emplace_back(std::cos(phi), std::sin(phi));
            }
            lathe(b, prof, pn, 24);
            return b.finish("Capsule");
        }
        case PrimitiveType::Plane: {
            // 10 x 10 units in the x-z plane, facing +y.
            const int n = 10;
            for (int z = 0; z <= n; ++z)
                for (int x = 0; x <= n; ++x)
                    b.add(glm::vec3(float(x) - 5.0f, 0, float(z) - 5.0f), {0, 1, 0}, {float(x) / n, float(z) / n});
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x) {
                    int a = z * (n + 1) + x;
                    b.quad(a, a + n + 1, a + n + 2, a + 1);
                }
            return b.finish("Plane");
        }
        case PrimitiveType::Quad: {
            // 1 x 1 in the x-y plane, facing -z (toward a camera looking along +z).
            int a = b.add({-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0});
            int bb = b.add({-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1});
            int c = b.add({0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1});
            int d = b.add({0.5f, -0.5f, 0}, {0, 0, -1}, {1, 0});
            b.quad(a, bb, c, d);
            return b.finish("Quad");
        }
    }
    // A value outside the enumeration ends here and yields an empty mesh rather than null, so
    // primitive can still copy it.
    return std::make_shared<Mesh>();
}

}  // namespace

// Each primitive is built once; every call gets its own copy (callers may edit theirs), as copying the
// channels costs far less than building them and their tangents again.
std::shared_ptr<Mesh> Mesh::primitive(PrimitiveType type) {
    static std::mutex lock;
    static std::map<PrimitiveType, std::shared_ptr<const Mesh>> built;
    std::shared_ptr<const Mesh> proto;
    {
        // Held while a shape is built, so two threads asking for the same one build it once.
        // buildPrimitive must not call primitive, as one thread cannot take this mutex twice.
        std::lock_guard<std::mutex> g(lock);
        auto& slot = built[type];
        if (!slot) slot = buildPrimitive(type);
        proto = slot;
    }
    // The stored mesh is const and no longer changes, so the copy can be made outside the lock.
    return proto->copy();
}

}  // namespace eng
