#pragma once
// The horizontal and vertical link symbols: declared by the engine and mapped to wires by the
// conversion, but no class file name leads to them, so the reader never creates one.
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_hvlink : public asisymbol {
public:
    std::array<std::int32_t, 11> rest___{};  // offsets 24..64, carried only
    std::size_t blocksize() const override { return 68; }
    void fields(blockio& io) override {
        head(io, 0);
        for (std::size_t i = 0; i < rest___.size(); ++i) io.i32(24 + 4 * i, rest___[i]);
    }
};

class asi_hlink : public asi_hvlink {
public:
    const char* classname() const override { return "asi_hlink"; }
};

class asi_vlink : public asi_hvlink {
public:
    const char* classname() const override { return "asi_vlink"; }
};

}  // namespace asics
