#pragma once
// Moves one symbol record to or from its data block, field by field at fixed offsets, little-endian.
// A field that does not fit in the block is left alone (a block is never shorter than its class's
// size, but the reader never trusts that).
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace asics {

using asitext512 = std::array<std::uint8_t, 512>;  // a NUL-ended Latin-1 text of the record
using asiarr128 = std::array<std::int32_t, 128>;

class blockio {
public:
    // toblock: record -> block; otherwise block -> record.
    blockio(std::vector<std::uint8_t>& block, bool toblock) : b_(block), out_(toblock) {}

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
        if (out_) std::memcpy(b_.data() + off, t.data(), t.size());
        else std::memcpy(t.data(), b_.data() + off, t.size());
    }
    void arr(std::size_t off, asiarr128& a) {
        for (std::size_t k = 0; k < a.size(); ++k) i32(off + 4 * k, a[k]);
    }

private:
    std::vector<std::uint8_t>& b_;
    bool out_;
};

}  // namespace asics
