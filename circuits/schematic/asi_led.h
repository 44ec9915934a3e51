/*
 * Declares the state and the overrides of one board symbol whose model number picks among three
 * figures. Saved values pass through fields, defaults sets up a fresh symbol, and init___ resets
 * the run state without touching the model or the texts.
 */
#pragma once
// The diode symbol ("diode.aco"): a diode (model 0), an LED (model 2) or an opto-coupler (model 1).
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_led : public asisymbol {
public:
    std::int32_t model___ = 0;
    std::uint32_t truecolor___ = 0, falsecolor___ = 0;
    std::int32_t etat1___ = -1, etat2___ = -1;
    double seuiltension___ = 0;
    asitext512 desi___{}, ref___{}, fourni___{};
    double fetat1___ = 0;
    std::uint32_t color___ = 0xffff00;
    std::int32_t unit___ = 0;
    std::uint32_t remplissage___ = 0;
    // Set through property 0x10000014, cleared by init___ and read by visudraw___.
    bool destroyed___ = false;

    const char* classname() const override { return "asi_led"; }
    std::size_t blocksize() const override { return 1612; }
    void fields(blockio& io) override;
    // The width of 60 is the opto-coupler's; models 0 and 2 report half of it, 30, which is the
    // width they draw.
    void defaults() override { largeur___ = 60, hauteur___ = 20, etat1___ = etat2___ = -1, color___ = 0xffff00; }
    void init___() override { etat1___ = etat2___ = -1, seuiltension___ = 24, destroyed___ = false; }
    bool getproperties___(std::uint32_t id, asivalue& v) override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
    void visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t unknowpen, std::int32_t modifier) override;
};

}  // namespace asics
