#pragma once
// Seedable random generators. Each user owns its instance, so reseeding one (the request scrambler does on
// every request) never disturbs the sequence of another (Python's random, the random block).
#include <cstdint>
#include <random>

namespace eng {

class Random {
public:
    explicit Random(std::uint64_t seed = 5489u) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    // Uniform in [0, 1], both ends included.
    float value() { return float(gen_() >> 40) / float((1u << 24) - 1); }
    // Uniform in [lo, hi] for floats, both ends included.
    float range(float lo, float hi) { return lo + (hi - lo) * value(); }
    // Uniform int in the half-open range [lo, hi); lo when the range is empty.
    std::int32_t range(std::int32_t lo, std::int32_t hi) {
        if (hi <= lo) return lo;
        std::uniform_int_distribution<std::int64_t> d(lo, std::int64_t(hi) - 1);
        return std::int32_t(d(gen_));
    }
    std::uint64_t next() { return gen_(); }

private:
    std::mt19937_64 gen_;
};

}  // namespace eng
