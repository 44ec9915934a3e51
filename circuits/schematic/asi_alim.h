/*
 * Holds what a pair of supply symbols share and leaves one question, high(), to the concrete
 * class. Record fields and drawing sit in the base, so each subclass supplies just its class name
 * and its answer.
 */
#pragma once
// The 0 V and 24 V supply symbols: one connection point at the foot of a circled label.
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_alim : public asisymbol {
public:
    asitext512 desi___{}, ref___{}, fourni___{}, scsymbol___{};
    double delta___ = 0;
    std::uint32_t num___ = 0;
    std::int32_t shortcircuit___ = 0;

    // Ends just past the last field: shortcircuit___ takes four bytes at offset 2084, giving 2088,
    // so a field added at the end has to raise this number.
    std::size_t blocksize() const override { return 2088; }
    void fields(blockio& io) override;
    void defaults() override { largeur___ = 40, hauteur___ = 50; }
    void init___() override { shortcircuit___ = 0; }
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
    void visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t unknowpen, std::int32_t modifier) override;

protected:
    virtual bool high() const = 0;
};

class asi_alim0v : public asi_alim {
public:
    const char* classname() const override { return "asi_alim0v"; }

protected:
    bool high() const override { return false; }
};

class asi_alim24v : public asi_alim {
public:
    const char* classname() const override { return "asi_alim24v"; }

protected:
    bool high() const override { return true; }
};

}  // namespace asics
