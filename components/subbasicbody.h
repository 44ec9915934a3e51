#pragma once
// subbasicbody: the main body of an assembled device, the root the other parts hang from. A body lighter
// than 0.0001 kg is held in place while the simulation runs.
#include "components/partscaffold.h"

class subbasicbody : public eng::Component, public stubpart {
public:
    eng::Color32 shapecolor{0, 0, 0, 0};  // all 0: the default yellow at start
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    static bool fixedmass(float mass) { return mass < 0.0001f; }
    void colour();
    void massrule();

    void linkstub(substub& s) override;
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
