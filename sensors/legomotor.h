#pragma once
// Brick motors (ev3 and six-port): a motor turns by curspeed degrees per fixed step while the simulation
// steps, towards a goal angle or until a tick, and turns its visible output part. The brick writes the
// commands; the tyre on the output reads currentmoduloangle as its hinge target.
#include <cstdint>

#include "components/partscaffold.h"

// The 28-byte world-pose piece of bricks, motors, tyres and brick sensors: world position x, y, z, then
// world rotation x, y, z, w, float32 LE.
namespace worldpose {
void write(eng::Object& o, eng::Bytes& b);
// Reads a piece when len - pos >= 28; one with a non-finite value or a zero quaternion is read and not
// applied, others are applied with the rotation normalised.
void read(eng::Object& o, const eng::Bytes& b, std::int32_t& pos, std::int32_t len);
// The piece's three stub handlers (length, packet, receive) for the part `self`.
void link(substub& s, eng::Ref<eng::Component> self);
}  // namespace worldpose

// What both motor classes share; the class fixes the turn axis, brick and placement.
class legomotor : public eng::Component, public stubpart {
public:
    std::int32_t port = 0;
    std::int32_t mode = 0;  // 0 stopped, 1 forever, 2 to the goal, 3 until stoptime
    float currentangle = 0;
    float currentmoduloangle = 0;  // in [-180, 180]
    float goalangle = 0;
    float curspeed = 0;  // degrees per step
    float curpower = 0;
    float lastcurspeed = 0;
    std::int32_t stopmode = 0;  // kept, no effect
    std::int32_t stoptime = 0;  // tick
    eng::Ref<eng::Object> turningpartphy;
    eng::Ref<eng::Object> turningpartvisual;
    float maxspeed = 19.2f;  // degrees per step at speed 1000
    PARTSCAFFOLD_MEMBERS

    // The brick's writes (s = speed as given, -1000..1000 after the brick's clamp).
    void runforever(double s);
    void runtoabs(double s, double position);
    void runtorel(double s, double position);
    void runtimed(double s, double ms, std::int32_t now);
    void stop() { mode = 0; relgoal_ = false; }
    // The turn-by block: goal += degrees, speed as run forever, mode 2.
    void turnby(double s, double degrees, bool setpower);
    // The brick's reset: motion fields to 0; goal, stop mode and stop time kept.
    void reset();

    // One fixed step.
    void stepmotor(std::int32_t now);
    static float wrap(float a);  // into [-180, 180]

    virtual eng::vec3 axisangles(float a) const = 0;  // the visible part's local Euler angles
    void turnvisual();

    void linkstub(substub& s) override;
    void fixedUpdate() override;
    void update() override { partscaffold::linkframe(*this); }

protected:
    void startmotor(const char* selfname, const char* options, const char* brickmessage, bool (*isbrick)(eng::Object&),
                    eng::vec3 placepos, eng::vec3 placerot);
    void playstop(bool play);

private:
    bool relgoal_ = false;  // the last move was a position move: relative goals add to the goal
};

class sublegoev3motor final : public legomotor {
public:
    eng::vec3 axisangles(float a) const override { return {a, 0, 0}; }
    void start() override;
    const eng::reflect::Type* reflectType() const override;
};

class sublegoev4motor final : public legomotor {
public:
    eng::vec3 axisangles(float a) const override { return {0, a, 0}; }
    void start() override;
    const eng::reflect::Type* reflectType() const override;
};

namespace sensors {
void registermotortypes();
}

// Inspector rows of the brick parts: position, rotation, scale, size, mass, visibility, then (when
// options is not empty) the brick port of the part's own type.
std::vector<::props::prop> brickpartrows(eng::Object& o, const eng::reflect::Type* self, const char* options);

// A base class member as one of the class T's own, so each part class lists its fields in its own order.
template <class T, class B, class M>
M T::*up(M B::*p) {
    return static_cast<M T::*>(p);
}
// The scaffold members of B (a base of T) on T's type, in PARTSCAFFOLD_MEMBERS order.
template <class T, class B>
void scaffoldfields(eng::reflect::TypeBuilder<T>& b) {
    b.field("mbs", up<T>(&B::mbs))
        .field("root", up<T>(&B::root))
        .field("M", up<T>(&B::M))
        .field("scratchblockid", up<T>(&B::scratchblockid))
        .field("fname", up<T>(&B::fname))
        .field("fname2", up<T>(&B::fname2))
        .field("_importloaded", up<T>(&B::_importloaded))
        .field("componentstobesaved", up<T>(&B::componentstobesaved))
        .field("pleaselinktostub", up<T>(&B::pleaselinktostub))
        .field("externaldriving", up<T>(&B::externaldriving))
        .field("sbs", up<T>(&B::sbs));
}
