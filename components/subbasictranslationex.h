#pragma once
// subbasictranslationex: a slider part. A configurable joint free along one axis; when motorised, its
// drive pulls the part to the position a block or setpos asks for (centimetres in programs, metres on
// the joint). It can link to a named object instead of its parent, be held rigid, or be forced to a
// position without physics.
#include "components/partscaffold.h"

namespace eng {
class ConfigurableJoint;
}

class subbasictranslationex : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    bool usespring = false;
    float spring = 10;  // N per metre of error
    float damper = 1;
    float targetposition = 0;          // metres, applied while no program runs
    float progtargetposition = 0;      // metres, set by blocks and setpos
    float lastprogtargetposition = 0;  // the program target applied last
    std::string otherobjectname;       // link to this object instead of the parent
    bool perfectjoint = false;         // hold the recorded rotation
    bool forcedjoint = false;          // place the part at targetposition along dom, without physics
    float massscale = 1;
    float massscaleparent = 1;
    eng::vec3 translationaxis{0, 1, 0};
    std::int32_t dom = -1;             // dominant local axis, set at play
    bool notfirsttime = false;         // not saved: the first frame with physics on has passed
    PARTSCAFFOLD_MEMBERS
    eng::Ref<eng::Component> sl;
    eng::Ref<eng::Component> txt;
    float _localX = 0, _localY = 0, _localZ = 0;
    float _localRX_ = 0, _localRY_ = 0, _localRZ_ = 0, _localRW_ = 1;

    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();
    eng::ConfigurableJoint* joint() const;
    void settargetposition(float p);
    void drive();
    void applyscales();
    // The program target reaches the joint at the next sim once set (a block, setpos or the reset hook),
    // whatever the last applied value was.
    void setprogtarget(float metres);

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
    bool progpending_ = false;
};
