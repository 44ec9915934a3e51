#pragma once
// subbasicvehicle: the root part of a car. The car-physics controller on the same item does the driving;
// the part connects it to programs (throttle, steering, brake, gear, speed), smooths the steering in its
// own fixed step, shows the car's state on the I/O panel and sends the car's pose with its wheels'.
#include <array>

#include "components/partscaffold.h"

namespace eng {
class CarController;
}

class subbasicvehicle : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    // The functions in their order (block ids +0..+5 are not in this order: see the catalogue).
    enum fn { fsetthrottle, fsetsw, fsetbrake, fsetgear, fgetspeed, fgetgear, fcount };

    eng::Color32 shapecolor{0, 0, 0, 0};
    eng::Ref<eng::Object> carbody;         // takes the colour
    eng::Ref<eng::Component> carcontroller;  // the eng::CarController driven
    std::vector<eng::Ref<eng::Object>> wheels;
    std::vector<eng::Ref<eng::Object>> wheels2;  // each wheel's visual: parent of its first renderer
    float accel = 0;      // throttle, percent
    float steeringw = 0;  // steering target, -1..1
    float brake = 0;      // percent
    bool held = false;    // the controller's rest countdown was running at the last step (not streamed)
    PARTSCAFFOLD_MEMBERS
    std::vector<std::string> fnames, fnames2;  // bound and dotted names per function (fname/fname2: the first)
    eng::Ref<eng::Component> speedtxt, acctxt, braketxt, geartxt, stearingtxt;  // panel read-outs

    static const std::vector<std::string>& savedtypes();
    eng::CarController* controller() const;
    // Piece size: the world pose and one local pose per wheel.
    std::int32_t piecesize() const { return 28 + 28 * std::int32_t(wheels.size()); }
    // Speed in km/h along the part's local z (the world-to-local matrix, scale included).
    double speed() const;
    std::int32_t gearvalue() const;  // -1 while reversing, else the current gear
    void smooth();                   // one step of the steering toward steeringw
    void colour();
    void buildwheels2();
    void posewheels();  // each visual takes its wheel collider's pose (a driving car only)
    void zeroinputs();
    void hold();  // rest countdown and zero velocities of the subtree
    // Panel read-outs ("000" is a whole number, at least three digits).
    static std::string fmt000(double v);
    static std::string fmtf2(double v);

    void linkstub(substub& s) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
