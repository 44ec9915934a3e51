#pragma once
// conveyor: makes its parent a conveyor belt. While running, the parent's body is held in place (its pose
// put back every frame) but moves at the belt speed along its local x axis, so what lies on it is carried
// by friction. The parent's fixed joint becomes, for the run, a joint free along x.
#include "components/partscaffold.h"

namespace eng {
class RigidBody;
class FixedJoint;
class ConfigurableJoint;
}  // namespace eng

class conveyor : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    float speed = 0;     // -100..100, not saved
    float maxspeed = 1;  // belt speed in m/s at speed 100, / 100
    eng::Ref<eng::RigidBody> RB;             // the parent's body while running
    eng::Ref<eng::FixedJoint> FJ;            // the parent's fixed joint (a new one after stop)
    eng::Ref<eng::RigidBody> SAVECONNECTED;  // what that joint held to
    eng::Ref<eng::ConfigurableJoint> CJ;     // the joint of the run
    eng::vec3 savepos{0.0f};
    eng::quat saverot{1, 0, 0, 0};
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();
    // Parent local-to-world turn and scale of (maxspeed * s, 0, 0).
    eng::vec3 belt(double s) const;
    void setspeed(double s);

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
    bool removedfj_ = false;  // play removed the parent's fixed joint: stop gives it one back
};
