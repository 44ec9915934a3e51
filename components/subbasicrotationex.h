#pragma once
// subbasicrotationex: a driven rotation. A hinge part whose angle can also follow a formula on another
// part's wheel angle ("angleof(name)", optionally mapped through an interpolation table), link to a named
// object instead of its parent, be held rigid, or be forced to the angle without physics.
#include "components/partscaffold.h"

namespace eng {
class HingeJoint;
}

class subbasicrotationex : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    bool usespring = false;
    float spring = 10;
    float damper = 1;
    float targetposition = 0;  // degrees
    std::string otherobjectname;
    std::string aformula;      // "angleof(name)" or "-angleof(name)"; other text is ignored
    std::string ainterpolate;  // "x0,y0,x1,y1,..." mapping the formula's angle
    bool perfectjoint = false;
    bool forcedjoint = false;
    float massscale = 1;
    float massscaleparent = 1;
    eng::vec3 rotationaxis{0, 1, 0};
    std::int32_t dom = -1;  // dominant local axis, set at play
    PARTSCAFFOLD_MEMBERS
    eng::Ref<eng::Component> sl;
    eng::Ref<eng::Component> txt;
    float _localX = 0, _localY = 0, _localZ = 0;
    float _localRX = 0, _localRY = 0, _localRZ = 0;

    static const std::vector<std::string>& savedtypes();
    eng::HingeJoint* joint() const;
    void refreshjoint();
    // The formula's angle now (0 when it names nothing usable).
    double formula();
    // The table's value at m (m itself when the table does not apply or no segment holds m).
    static double interpolate(const std::string& table, double m);

    void linkstub(substub& s) override;
    void getstartprog(std::string& prelude, const std::string& module) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    // The formula text read once per change: the named object and the sign.
    std::string parsedformula_;
    std::string formulaname_;
    bool formulanegative_ = false;
};
