#pragma once
// The contact symbol: normally open, normally closed and change-over contacts with one or more poles,
// the actuator drawn above the first pole, and sensor models 28 to 32. Push buttons and switches answer
// pointer events in run mode; the state only draws (the switch part moves the circuit element).
#include "circuits/schematic/asiobj.h"

namespace asics {

class asi_contact : public asisymbol {
public:
    asitext512 symbol___{}, desi___{}, ref___{}, fourni___{};
    std::int32_t model___ = 0;
    std::uint32_t instance___ = 0;
    std::int32_t value___ = 0;  // 0 rest, 1 operated, 2 third position
    std::uint32_t num___ = 0;
    std::int32_t dummy1___ = 0, dummy2___ = 0, quickread___ = 0;
    std::uint32_t ncontact___ = 1;  // poles
    asiarr128 _etat1___{}, _etat2___{}, _etat3___{}, _etat4___{};
    double tempo___ = 0.1;
    std::uint32_t valtempo___ = 0;
    std::int32_t tempolancee___ = 0, tempofinie___ = 0, lastvalue___ = 0;
    std::uint32_t valtempo2___ = 0;
    std::int32_t tempolancee2___ = 0, tempofinie2___ = 0, lastvalue2___ = 0, sens___ = 0;
    std::int32_t initialstate___ = 0;
    float resistance___ = 0, intensity___ = 0;
    std::int32_t shortcircuit___ = 0, pagenum___ = 0;

    const char* classname() const override { return "asi_contact"; }
    std::size_t blocksize() const override { return 4216; }
    void fields(blockio& io) override;
    void defaults() override;
    void init___() override { shortcircuit___ = 0; }
    bool getproperties___(std::uint32_t id, asivalue& v) override;
    bool setproperties___(std::uint32_t id, const asivalue& v) override;
    void getconnexion___(int& count, std::int32_t* kinds, std::int32_t* xs, std::int32_t* ys) override;
    void draw___(std::uint32_t staticpen, std::uint32_t mobilepen, std::uint32_t connexionpen, std::int32_t modifier) override;
    void visudraw___(std::uint32_t truepen, std::uint32_t falsepen, std::uint32_t unknowpen, std::int32_t modifier) override;
    void getactionzones___(std::int32_t modifier, int& count, std::int32_t* rect, std::int32_t* id) override;
    void mouseevent___(int evt, int zone) override;

    // Poles drawn and connected: ncontact___ kept within 1..128.
    int poles() const;
    static bool normallyclosed(int model);
    static bool normallyopen(int model);
    static bool changeover(int model) { return model == 12 || model == 13 || model == 43 || model == 24 || model == 25; }
    static bool sensor(int model) { return model >= 28 && model <= 32; }
    static bool haszone(int model);

private:
    // One pole in the current state; pens for the left side (lead and blade), the right side and the third
    // terminal.
    void pole(std::int32_t m, int k, std::uint32_t left, std::uint32_t right, std::uint32_t third);
    void sensorfigure(std::int32_t m, std::uint32_t left, std::uint32_t right, std::uint32_t third);
    void actuator(std::int32_t m);
};

}  // namespace asics
