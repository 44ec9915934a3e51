#pragma once
// Moves one symbol record to or from its data block, field by field at fixed offsets, little-endian.
// A field that does not fit in the block is left alone (a block is never shorter than its class's
// size, but the reader never trusts that).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace asics {

// A record's fixed-length text (512 Latin-1 bytes, NUL-ended) held without its trailing zero bytes:
// most are empty, so a record stays small, and the block still gets back every byte it gave.
class asitext512 {
public:
    static constexpr std::size_t size() { return 512; }
    std::uint8_t operator[](std::size_t i) const { return i < s_.size() ? std::uint8_t(s_[i]) : 0; }
    // The bytes up to the last non-zero one.
    std::string_view held() const { return s_; }
    void assign(std::string_view bytes) {
        std::size_t n = std::min(bytes.size(), size());
        // Eight bytes at a time: most of a text is its zero tail.
        while (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, bytes.data() + n - 8, 8);
            if (w != 0) break;
            n -= 8;
        }
        while (n > 0 && bytes[n - 1] == 0) --n;
        s_.assign(bytes.data(), n);
    }
    void clear() { s_.clear(); }

private:
    std::string s_;
};

// A record's array of 128 int32, held without its trailing zeros.
class asiarr128 {
public:
    static constexpr std::size_t size() { return 128; }
    std::int32_t operator[](std::size_t i) const { return i < v_.size() ? v_[i] : 0; }
    void fill(std::int32_t x) { v_.assign(x == 0 ? 0 : size(), x); }
    void assign(const std::int32_t (&a)[128]) {
        std::size_t n = size();
        while (n > 0 && a[n - 1] == 0) --n;
        v_.assign(a, a + n);
    }

private:
    std::vector<std::int32_t> v_;
};

class blockio {
public:
    // toblock: record -> block; otherwise block -> record.
    blockio(std::span<std::uint8_t> block, bool toblock) : b_(block), out_(toblock) {}
    // Reads a record from a block image that is not the block itself (it is never written).
    explicit blockio(std::span<const std::uint8_t> image)
        : b_(const_cast<std::uint8_t*>(image.data()), image.size()), out_(false) {}

    void u32(std::size_t off, std::uint32_t& v) {
        if (off + 4 > b_.size()) return;
        if (out_) {
            for (int i = 0; i < 4; ++i) b_[off + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        } else {
            v = 0;
            for (int i = 0; i < 4; ++i) v |= std::uint32_t(b_[off + std::size_t(i)]) << (8 * i);
        }
    }
    void i32(std::size_t off, std::int32_t& v) {
        std::uint32_t u = std::uint32_t(v);
        u32(off, u);
        v = std::int32_t(u);
    }
    void f32(std::size_t off, float& v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(off, u);
        std::memcpy(&v, &u, 4);
    }
    void f64(std::size_t off, double& v) {
        if (off + 8 > b_.size()) return;
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        if (out_) {
            for (int i = 0; i < 8; ++i) b_[off + std::size_t(i)] = std::uint8_t(u >> (8 * i));
        } else {
            u = 0;
            for (int i = 0; i < 8; ++i) u |= std::uint64_t(b_[off + std::size_t(i)]) << (8 * i);
            std::memcpy(&v, &u, 8);
        }
    }
    // A bool takes four bytes; any non-zero value reads as true.
    void b32(std::size_t off, bool& v) {
        std::uint32_t u = v ? 1u : 0u;
        u32(off, u);
        v = u != 0;
    }
    void text(std::size_t off, asitext512& t) {
        if (off + t.size() > b_.size()) return;
        if (out_) {
            std::string_view h = t.held();
            std::memcpy(b_.data() + off, h.data(), h.size());
            std::memset(b_.data() + off + h.size(), 0, t.size() - h.size());
        } else {
            t.assign(std::string_view(reinterpret_cast<const char*>(b_.data() + off), t.size()));
        }
    }
    void arr(std::size_t off, asiarr128& a) {
        std::int32_t v[asiarr128::size()];
        for (std::size_t k = 0; k < a.size(); ++k) {
            v[k] = a[k];
            i32(off + 4 * k, v[k]);
        }
        if (!out_) a.assign(v);
    }

private:
    std::span<std::uint8_t> b_;
    bool out_;
};

}  // namespace asics
