#pragma once
// sounds: a tone generator. Blocks and playfrequency play a sine at a frequency or a piano note, for a
// while or until stopped; the external tool plays through startplay.
#include <array>

#include "components/partscaffold.h"

namespace eng {
class AudioSource;
}

class sounds : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    float frequency = 0;
    float lastfrequency = 0;
    std::int32_t duration = -1;  // ms; -1: until stopped
    std::int32_t stoptime = 0;   // tick
    std::int32_t pleasestop = 0;  // tick of the block's stop; 0: none
    float sampleRate = 11025;
    std::int32_t position = 0;  // samples computed so far, never reset
    eng::Ref<eng::Component> audioSource;
    PARTSCAFFOLD_MEMBERS

    struct note {
        const char* name;
        std::uint16_t f;
    };
    static const std::array<note, 43>& notes();
    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();

    eng::AudioSource* source();  // made (with its clip) when missing
    void makeclip();
    void startplay();
    void halt();  // the source made when missing, then stopped
    std::int32_t tick() const;

    void linkstub(substub& s) override;
    void getstartprog(std::string& prelude, const std::string& module) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
