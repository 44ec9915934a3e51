#pragma once
// Kit support parts: they sit inside an assembled device and make it behave like the real kit. They have no
// program functions, blocks or payload; the device's own motor parts drive them.
//   beetle, in a device of category "Vized": the four-motor car. Counts each wheel's encoder ticks (1024 a
//           turn, read by the block VM as "ednexcoder1" ... "4") and, while the four wheel speeds form a
//           translation, lets the body slide as omnidirectional wheels would.
//   beetle, anywhere else: the six-legged walker. Closes its six leg loops each step, turns the leg anchors
//           to match, and walks and steers the body from its two crank wheels.
//   mantis: the two-sided walker, four loops and two physical feet.
// Both find the device's parts by name (devicename or subdevicename, ignoring case) when the simulation
// starts; a missing part is logged and that role then does nothing.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/props.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

class msubsystem;
namespace eng {
class HingeJoint;
class PhysicMaterial;
class RigidBody;
}  // namespace eng

namespace kits {

// One leg loop: the rotators r1 and r2 turn about their local x until the moving marker m is again at
// length l from the fixed marker f (within eps; at most 100 rounds).
void solveloop(eng::Object* m, eng::Object* f, eng::Object* r1, eng::Object* r2, float l, float eps);
// A crank's angle from its local Euler angles: x, unfolded to 0..360 by the y angle.
float crankangle(eng::Object& crank);
// Encoder ticks (1024 a turn) between two hinge angles in degrees, across the +-180 wrap.
double encoderdelta(float previous, float now);

// What the four-motor role does with the four target velocities (degrees per second).
struct omni {
    enum class friction { unchanged, standard, low, lowest } material = friction::unchanged;
    bool setz = false;      // local z velocity = z, x and y kept
    bool setxz = false;     // local velocity (x, y kept, z), angular y halved
    float x = 0, z = 0;
};
omni omnistep(float bl, float br, float fl, float fr);

// The exchange keys of the block-interface call: the counts before the program, the resets after.
void exchange(eng::Object& device, std::map<std::string, std::string>& keys, bool after);

void registertypes();

}  // namespace kits

class beetle : public eng::Component {
public:
    std::vector<::props::prop> props;
    eng::Ref<msubsystem> mbs;
    eng::Ref<eng::Object> root;
    std::int32_t model = 0;  // 1: four-motor car
    eng::Ref<eng::Object> flwheel, frwheel, blwheel, brwheel;
    eng::Ref<eng::Component> h_flwheel, h_frwheel, h_blwheel, h_brwheel;
    eng::Ref<eng::Component> RBR2;
    std::vector<double> coder{0, 0, 0, 0};  // motor1 .. motor4
    float fllasta = 0, frlasta = 0, bllasta = 0, brlasta = 0;
    eng::Ref<eng::Object> rightwheel, leftwheel;
    eng::Ref<eng::Component> RBRW, RBLW, RBR;
    eng::Ref<eng::Object> lwa, lw1a, lwr1, lwr2, lancor1, l2w1a, l2wr1, l2wr2, lancor2, l3w1a, l3wr1, l3wr2, lancor3;
    eng::Ref<eng::Object> rwa, rw1a, rwr1, rwr2, rancor1, r2w1a, r2wr1, r2wr2, rancor2, r3w1a, r3wr1, r3wr2, rancor3;
    float lstartdist = 0, l2startdist = 0, l3startdist = 0, rstartdist = 0, r2startdist = 0, r3startdist = 0;
    float artiepsilondist = 0.001f;
    std::int32_t gcount = 0;
    float az = 0.1f;

    static const std::vector<std::string>& savedtypes();
    void play();
    void fixedUpdate() override;
    void start() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    bool carready() const { return carready_; }
    bool walkerready() const { return walkerready_; }

private:
    void carstep();
    void walkerstep();
    void setwheelmaterial(const std::shared_ptr<eng::PhysicMaterial>& m);
    bool carready_ = false, walkerready_ = false;
};

class mantis : public eng::Component {
public:
    std::vector<::props::prop> props;
    eng::Ref<msubsystem> mbs;
    eng::Ref<eng::Object> root;
    eng::Ref<eng::Object> rightwheel, leftwheel;
    eng::Ref<eng::Component> RBR, RBRW, RBLW;
    float artiepsilondist = 0.001f;
    eng::Ref<eng::Object> p1a1, p1a2, p1a3, p1a4, p1x1, p1x2, p1x3, p1x4, p1x5, p1phy1;
    eng::Ref<eng::Object> p2a1, p2a2, p2a3, p2a4, p2x1, p2x2, p2x3, p2x4, p2x5, p2phy1;
    float p1startdist = 0, p1startdist2 = 0, p2startdist = 0, p2startdist2 = 0;

    static const std::vector<std::string>& savedtypes();
    void play();
    void fixedUpdate() override;
    void start() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};
