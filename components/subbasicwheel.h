#pragma once
// subbasicwheel: a motor wheel on a hinge. Blocks and setpower give the power in percent of maxspeed;
// at power 0 a fixed joint (FX) locks the wheel to the hinge's connected body, so a robot stops dead.
#include "components/partscaffold.h"

namespace eng {
class HingeJoint;
}

class subbasicwheel : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    bool usemotor = false;
    float maxspeed = 360;  // degrees per second
    float maxtorque = 1;
    eng::Color32 shapecolor{0, 0, 0, 0};
    eng::Color32 initialcolor{40, 40, 40, 255};
    std::int32_t gm = 0;  // power, percent
    eng::Ref<eng::Component> FX;  // the lock while the power is 0
    PARTSCAFFOLD_MEMBERS
    eng::Ref<eng::Component> scm;  // panel scroll bar
    eng::Ref<eng::Component> tm;   // panel text

    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();
    eng::HingeJoint* joint() const;
    // The hinge's target velocity; 0 locks the wheel, anything else frees it (only with the motor on).
    void applyspeed(float s);
    void writemotor(bool flag);  // useMotor (when flag) and force from the fields
    void colour();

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
