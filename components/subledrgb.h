#pragma once
// subledrgb: an RGB LED. Blocks and setcolor give its colour in percent per channel; the panel's three
// sliders drive the material directly in manual mode.
#include "components/partscaffold.h"

class subledrgb : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    eng::Color32 ledcolor{0, 0, 0, 255};
    eng::Ref<eng::Component> SLR, SLG, SLB;  // panel sliders 0..1
    PARTSCAFFOLD_MEMBERS
    eng::Ref<eng::Component> led;
    eng::Ref<eng::Component> vl;

    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();
    void show();
    // Percentages clamped to 0..100 into ledcolor (alpha 255).
    void setpercent(std::int32_t r, std::int32_t g, std::int32_t b);

    void linkstub(substub& s) override;
    void getstartprog(std::string& prelude, const std::string& module) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
