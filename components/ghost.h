#pragma once
// ghost: a trail part. Its object draws a fading trail of where it went, in its colour, for a time.
#include "components/partscaffold.h"

namespace eng {
class TrailRenderer;
}

class ghost : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    eng::Color32 shapecolor{0, 0, 0, 0};  // trail colour; all 0 takes the item's colour
    float shapetracktime = 0;             // seconds a trail point lives
    eng::Color32 initialcolor{255, 255, 255, 255};  // the library item's colour
    std::int32_t pleasestarttrail = 0;    // frames until the trail is switched on
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    eng::TrailRenderer* trail() const;
    void colour();
    void duration();
    void inittrail();

    void linkstub(substub& s) override;
    std::optional<Quenlet::Value> Apply(const std::string&, Quenlet::Machine&, Quenlet::Scope*, Quenlet::Args*,
                                        Quenlet::Kwargs*) override {
        return std::nullopt;
    }
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
