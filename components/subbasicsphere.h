#pragma once
// subbasicsphere: a basic shape part (cube, cylinder or sphere) fixed to the nearest body above it. Its
// surface (frictions, bounciness and their combine modes) goes to its collider at every run and edit; with
// `perfectjoint` it is held at its local pose each frame of a run, a link that never gives. Its colour
// (bytes, all zero = not set) is also the default colour of a cable drawn from it.
#include "components/partscaffold.h"

namespace eng {
class Collider;
class FixedJoint;
enum class PhysicMaterialCombine : std::int32_t;
}  // namespace eng

class subbasicsphere : public eng::Component, public stubpart {
public:
    eng::Color32 shapecolor{0, 0, 0, 0};
    bool perfectjoint = false;  // held at its pose while running
    float massscale = 1;
    float massscaleparent = 1;
    float dynamicfriction = 0;
    float staticfriction = 0;
    float bounciness = 0;
    float frictionmode = 0;     // combine modes held as numbers: 0 average, 1 multiply, 2 minimum, 3 maximum
    float bouncinessnmode = 0;
    eng::Color32 initialcolor{200, 200, 200, 255};
    PARTSCAFFOLD_MEMBERS
    // The local pose the rigid link holds (kept while stepping is off).
    float _localX = 0, _localY = 0, _localZ = 0;
    float _localRX = 0, _localRY = 0, _localRZ = 0, _localRW = 1;

    static const std::vector<std::string>& savedtypes();
    // A mode number as the engine's combine mode; anything but 0..3 (after truncation) is the average.
    static eng::PhysicMaterialCombine combine(float mode);
    eng::FixedJoint* joint() const;
    eng::Collider* collider() const;
    void material();  // the collider's surface from the five fields
    void colour();
    void holdpose();  // one frame of the rigid link

    void linkstub(substub& s) override;
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
