#pragma once
// Fixed links. subbasicdoublefix holds its part to the parent (first fixed joint) and, with a second
// fixed joint, to the object named otherobjectname. subbasicdoublefix2 holds it to the named object (or
// the parent) with mass scales, and can keep its recorded pose rigidly. Neither has blocks or program
// functions: they link to the stub without handlers.
#include "components/partscaffold.h"

namespace eng {
class FixedJoint;
}

class subbasicdoublefix : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    std::string otherobjectname;  // library item's link target of the second joint (not shown)
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    std::vector<eng::FixedJoint*> joints() const;
    void linkparent();  // joint 0 -> parent body

    void linkstub(substub& s) override { partscaffold::linkonce(*this, s); }
    std::optional<Quenlet::Value> Apply(const std::string&, Quenlet::Machine&, Quenlet::Scope*, Quenlet::Args*,
                                        Quenlet::Kwargs*) override {
        return std::nullopt;
    }
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};

class subbasicdoublefix2 : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    std::string otherobjectname;  // link to this object instead of the parent
    bool perfectjoint = false;    // keep the recorded position and x, z angles while physics runs
    float massscale = 1;
    float massscaleparent = 1;
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    eng::FixedJoint* joint() const;

    void linkstub(substub& s) override { partscaffold::linkonce(*this, s); }
    std::optional<Quenlet::Value> Apply(const std::string&, Quenlet::Machine&, Quenlet::Scope*, Quenlet::Args*,
                                        Quenlet::Kwargs*) override {
        return std::nullopt;
    }
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    float _localX = 0, _localY = 0, _localZ = 0;
    float _localRX = 0, _localRZ = 0;
};
