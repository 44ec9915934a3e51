#pragma once
// subbasicrotation: a hinge part. Its hinge joint links it to the parent's body; when motorised, the
// joint's spring holds the angle a block ("set the angle") or the program function setangle asks for.
#include "components/partscaffold.h"

namespace eng {
class HingeJoint;
}

class subbasicrotation : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    bool usespring = false;   // motorised: blocks and setangle drive the angle
    float spring = 10;        // torque per radian of error
    float damper = 1;
    float targetposition = 0;  // degrees
    PARTSCAFFOLD_MEMBERS
    eng::Ref<eng::Component> sl;   // panel slider
    eng::Ref<eng::Component> txt;  // panel text

    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();
    eng::HingeJoint* joint() const;
    void refreshjoint();  // joint <- fields
    // The external tool's servo command on a device: with exactly one hinge part, that part's target
    // becomes angle - 90 degrees and the tool drives it (kept without a program). False when refused.
    static bool servo(eng::Object& device, std::uint8_t angle);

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
