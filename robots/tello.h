#pragma once
// tellodrone: the Tello drone, a ready robot flown by a flight controller (dronemanage). Its blocks and its
// Python module "tello" only move the controller's goals (altitude, heading, horizontal position); four
// rotors (drone) lift it, mission pads ("Mission Pad 0".."8") are seen by its detector (mpdetector).
// No payload, packet or external-tool answer; its body colour is not stored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

namespace eng {
class AudioClip;
class Collider;
class RigidBody;
}  // namespace eng

// A controller record: gains authored with the drone.
struct PID {
    float pFactor = 0, iFactor = 0, dFactor = 0;
    float integral = 0, lastError = 0;
    float update(float setpoint, float actual, float timeFrame);
    void reset() { integral = lastError = 0; }
};

// One rotor body: lift along its up direction and a yaw reaction, each physics step.
class drone : public eng::Component {
public:
    float force = 0;
    float torque = 0;
    eng::vec3 forcePosition{0.0f};
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

// The mission-pad detector: a trigger that knows pads by name.
class mpdetector : public eng::Component {
public:
    eng::Ref<eng::Component> detectedmp;
    std::int32_t mpdetected = 0;
    std::int32_t lastmpdetected = 0;
    eng::Ref<eng::Component> gother;
    // True while a pad is held (pad 0 is a pad: the number alone cannot tell).
    bool seen() const { return bool(gother); }
    void onTriggerEnter(eng::Collider& c) override;
    void onTriggerExit(eng::Collider& c) override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class dronemanage : public eng::Component {
public:
    std::vector<eng::Ref<eng::Object>> h, rh;
    std::vector<float> power{0, 0, 0, 0};
    std::vector<eng::Ref<eng::Component>> motors;
    eng::Ref<eng::Component> audios;
    std::int32_t playing = 0;
    eng::Ref<eng::Object> subdrone;
    float equilibreforce = 120.17f;
    float flylevel = 1;
    PID pid, pidrotation, pidx, pidz;
    float altitude = 0, orientation = 0, flyorientation = 0;
    float gflyx = 0, gflyz = 0, flyx = 0, flyz = 0, x = 0, z = 0;
    float cmdx = 0, cmdz = 0, lasta = 0, lastb = 0;
    std::int32_t fly_takeoff = 0;
    std::int32_t fall = 0;
    std::int32_t inittime = 0;
    float requestedflylevel = 10;
    float requestedrotation = 0;
    eng::Ref<eng::Component> updown, rotate, move;
    eng::Ref<eng::Component> levelslider, turnslider;
    eng::Ref<eng::Component> fb, rl;
    eng::Ref<eng::Component> high, rot, lr, bf;
    eng::Ref<eng::Component> to, tovisu;
    eng::Color32 ton{40, 180, 70, 255}, toff{200, 200, 200, 255};
    eng::Color32 tonvisu{40, 180, 70, 255}, toffvisu{90, 90, 90, 255};
    eng::Ref<eng::Object> itakeoff, itakeoffvisu, dd, progmp;
    eng::Ref<eng::Component> mpd;

    void forb(float v);
    void rorl(float v);
    void takeoff();
    void land();
    void switchtakeoff();
    void fbchange();
    void rlbchange();
    std::int32_t navigatetomp(std::int32_t mp, float X, float Y, float Z);
    void init();
    void gotorun();
    // The root's heading in degrees (0..360).
    float heading() const;
    eng::RigidBody* body() const;

    static std::shared_ptr<eng::AudioClip> rotorclip();
    void start() override;
    void fixedUpdate() override;
    void onCollisionEnter(const eng::Collision& c) override;
    const eng::reflect::Type* reflectType() const override;

private:
    void reset4();
    void stopsound();
};

class tellodrone : public eng::Component, public Quenlet::Language::IFunction {
public:
    eng::Ref<eng::Component> M, INTER, IPY;
    std::string frcatdef = "Tello#2#ff6699";
    std::string frblockdef;
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    std::vector<std::string> _imports{"tello"};
    std::vector<std::int32_t> _importloaded{0};
    eng::Ref<eng::Object> whenrun, anytime, manualimage, autoimage;
    bool run = false, manual = false, progrunning = false, uidirty = true;
    eng::Ref<eng::Component> bodycolor;
    eng::Color32 saveColor{0, 0, 0, 255};
    eng::Ref<eng::Component> DM;
    eng::Ref<eng::Object> actionuis;

    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

    void ip_externprogmodechanged(bool running);
    void is_externwarmup();
    void is_externterminate();
    void is_externreset();
    void is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
    void is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t slot);
    void is_externbvalue(std::uint32_t, _iS&, bool&, std::uint32_t, std::uint32_t) {}
    void is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result);
    void ip_addpfunctions(Quenlet::Machine& m);
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine& host, Quenlet::Scope* scope,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;

    // A flight value of the value block by option (0..7).
    double flightvalue(std::int32_t option) const;
    dronemanage* dm() const;

    eng::Color32 getbodycolor();
    void dosetbodycolor(eng::Color32 c);
    void setbodycolor();
    void setmanual();
    void setauto();

    void start() override;
    void fixedUpdate() override { uidirty = false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    Quenlet::Machine* machine = nullptr;
};
