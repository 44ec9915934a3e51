#pragma once
// A symbol property value: one of the five types the property protocol carries. Character arrays hold
// Latin-1 bytes as the data blocks store them.
#include <cstdint>
#include <string>

namespace asics {

struct asivalue {
    enum class kind { none, int32, uint32, float32, boolean, chars };
    kind k = kind::none;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    float f = 0;
    bool b = false;
    std::string s;

    static asivalue ofint(std::int32_t v) { asivalue r; r.k = kind::int32; r.i = v; return r; }
    static asivalue ofuint(std::uint32_t v) { asivalue r; r.k = kind::uint32; r.u = v; return r; }
    static asivalue offloat(float v) { asivalue r; r.k = kind::float32; r.f = v; return r; }
    static asivalue ofbool(bool v) { asivalue r; r.k = kind::boolean; r.b = v; return r; }
    static asivalue ofchars(std::string v) { asivalue r; r.k = kind::chars; r.s = std::move(v); return r; }

    // Numeric reads answer false for a value of another type (a wrong-typed set is refused, not coerced).
    bool asint(std::int32_t& out) const;
    bool asuint(std::uint32_t& out) const;
    bool asfloat(float& out) const;
    bool asbool(bool& out) const;
    bool aschars(std::string& out) const {
        if (k != kind::chars) return false;
        out = s;
        return true;
    }
    // The value as the harness prints it.
    std::string text() const;
};

}  // namespace asics
