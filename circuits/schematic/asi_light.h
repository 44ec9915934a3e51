#pragma once
// The light symbol family: lamp, meters, resistors, capacitor, coil and other two-terminal loads by
// model. Its record puts the state first, before the position fields.
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_light : public asisymbol {
public:
    std::int32_t etat___ = 0, etat1___ = 0, etat2___ = 0;
    std::uint32_t color___ = 0xffff;  // R in the low byte, then G, B
    asitext512 desi___{}, ref___{}, fourni___{}, symbol___{};
    std::int32_t model___ = 0;
    float fetat1___ = 0;
    std::uint32_t instance___ = 0, num___ = 0;
    std::int32_t lastlightstate___ = 0, lightstate___ = 0;
    float resistance___ = 100, intensity___ = 0;
    std::uint32_t intensitywritetime___ = 0, lasttimeon___ = 0;
    float capacitor___ = 0.1f, inductor___ = 1, ddp___ = 0;

    const char* classname() const override { return "asi_light"; }
    std::size_t blocksize() const override { return 2140; }
    void fields(blockio& io) override;
    void defaults() override;
    void init___() override;
    bool getproperties___(std::uint32_t id, asivalue& v) override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
    void visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t unknowpen, std::int32_t modifier) override;

private:
    void terminaltexts(std::int32_t m);
    void figure(std::int32_t m, int part);  // part: -1 all, else the piece a run flag colours
};

}  // namespace asics
