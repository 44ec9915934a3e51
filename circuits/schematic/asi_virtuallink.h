#pragma once
// The virtual link: one connection point bound to a 3D connection by its name; cables between bound
// connections join links across schematics.
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_virtuallink : public asisymbol {
public:
    asitext512 symbol___{}, linkedsymbol___{};
    std::uint32_t instance___ = 0, num___ = 0;
    std::int32_t displaysymbol___ = 0;
    std::uint32_t color___ = 0;
    std::int32_t realfloat___ = 0, obj___ = 0;
    std::uint32_t con___ = 0;
    float fvalue___ = 0;
    std::int32_t linkedobject___ = 0, shortcircuit___ = 0;
    float intensity___ = 0;
    // The object carrying the bound 3D connection (absent when none).
    eng::Ref<eng::Object> linkedconnection;

    const char* classname() const override { return "asi_virtuallink"; }
    std::size_t blocksize() const override { return 1092; }
    void fields(blockio& io) override;
    void defaults() override { largeur___ = 40, hauteur___ = 20, displaysymbol___ = 0, color___ = 0; }
    bool getproperties___(std::uint32_t id, asivalue& v) override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    std::vector<asilink> getvconnexion___(int n) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
};

}  // namespace asics
