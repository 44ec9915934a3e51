#pragma once
// Plain value kinds shared by every engine area.
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace eng {

using Bytes = std::vector<std::uint8_t>;

// Float colour, components in [0, 1] (not clamped).
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

// 8-bit colour.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color32&, const Color32&) = default;
};

inline Color toColor(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
// Clamped to 0..1, times 255 in float, halves to even; NaN is 0.
inline Color32 toColor32(Color c) {
    auto b = [](float v) {
        if (!(v > 0)) return std::uint8_t(0);
        if (v >= 1) return std::uint8_t(255);
        return std::uint8_t(std::nearbyint(v * 255.0f));
    };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Axis-aligned box by centre and half extents.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    glm::vec3 size() const { return extents * 2.0f; }
    void encapsulate(const glm::vec3& p) {
        glm::vec3 lo = glm::min(min(), p), hi = glm::max(max(), p);
        center = (lo + hi) * 0.5f;
        extents = (hi - lo) * 0.5f;
    }
    bool contains(const glm::vec3& p) const {
        auto lo = min(), hi = max();
        return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
    }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Four bone weights and indexes of one vertex.
struct SkinWeight {
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
    std::int32_t boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    friend bool operator==(const SkinWeight&, const SkinWeight&) = default;
};

}  // namespace eng
