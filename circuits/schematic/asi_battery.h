/*
 * Describes a battery symbol whose voltage starts at 4.5 and whose overload flag is plain state:
 * set by property, shown while drawing and cleared by init___.
 */
#pragma once
// The battery symbol: two terminals, its voltage, and the overload mark the battery part sets.
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_battery : public asisymbol {
public:
    asitext512 desi___{}, ref___{}, fourni___{};
    float tension___ = 4.5f;
    double delta___ = 0;
    bool shortcircuit___ = false;

    const char* classname() const override { return "asi_battery"; }
    // The flag is stored as four bytes at offset 1572, so the record ends at 1576.
    std::size_t blocksize() const override { return 1576; }
    void fields(blockio& io) override;
    // Repeats the 4.5 of the member initializer, so a new default has to be changed in both
    // places.
    void defaults() override { tension___ = 4.5f, largeur___ = 40, hauteur___ = 80, shortcircuit___ = false; }
    void init___() override { shortcircuit___ = false; }
    bool getproperties___(std::uint32_t id, asivalue& v) override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
    void visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t unknowpen, std::int32_t modifier) override;
};

}  // namespace asics
