/*
 * Keeps a motor's texts, state and electrical values as ordinary members, mirrored in a fixed-size
 * record through fields. The base class creates the record, and the overrides here adapt it to the
 * motor.
 */
#pragma once
// The motor symbol: connection points by model; only the DC motor (model 3) is drawn.
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_mot : public asisymbol {
public:
    asitext512 symbol___{}, desi___{}, ref___{}, fourni___{};
    std::int32_t model___ = 0;
    std::uint32_t instance___ = 0, num___ = 0;
    std::int32_t etat___ = 0, moteurpos___ = 0, lastmoteurpos___ = 0, moteursens___ = 0;
    double moteurangle___ = 0, seuilmotor___ = 0, seuilminimotor___ = 0, speed___ = 0;
    float resistance___ = 100, intensity___ = 0;

    const char* classname() const override { return "asi_mot"; }
    // Has to match the end of the last entry in fields: intensity___ at 2136 plus 4 bytes gives
    // 2140.
    std::size_t blocksize() const override { return 2140; }
    void fields(blockio& io) override;
    // Runs before any record is read, so a loaded image replaces these values.
    void defaults() override { largeur___ = 40, hauteur___ = 80, resistance___ = 100; }
    void init___() override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
};

}  // namespace asics
