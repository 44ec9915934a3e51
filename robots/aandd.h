#pragma once
// angelanddemon: the game robot ("Anges et démons"), two drive hinges, a launching arm that throws a copy of
// the projectile it carries, an enemy sensor and a not-an-enemy sensor, hinges that break under load and are
// rebuilt at the restore; programmed with its four blocks or the Python module "aandd". Its multi-user
// packet carries the body, five parts and every flying projectile.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

// The two drive hinges: rvel and lvel in half degrees per second.
class Driving : public eng::Component {
public:
    eng::Ref<eng::Component> hjr, hjl;
    void Drive(float rvel, float lvel);
    void getvelocity(float& rvel, float& lvel) const;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// A distance sensor: cm to the first object of its layers within 40 units, else 400.
class Angelanddemonussensor : public eng::Component {
public:
    std::int32_t distance = 400;
    eng::Ref<eng::Object> gref1, gref2;
    std::int32_t layermask = 1;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// A projectile: gone 10 s after it left the arm.
class aanddprojectile : public eng::Component {
public:
    std::int32_t starttime = 0;
    std::int32_t maxtime = 10000;
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// The launching arm (the launcher's parent object): a shot swings it from -90 to 90 degrees in 0.2 s,
// releasing a copy of its projectile at 60, then back in 2 s.
class aandlaunch : public eng::Component {
public:
    float timeforlaunching = 0.2f;
    float timeforreturning = 2;
    bool launch = false, launching = false, armisreturning = false;
    std::int32_t timelaunching = 0, timereturning = 0;
    eng::Ref<eng::Object> projectile;
    float projectileSpeed = 50;
    eng::Ref<eng::Object> projectilesparents;
    void reset();
    // The arm's angle about its local z (degrees).
    float armangle() const;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

// Throws copies of a projectile with a 3 s cool-down (a scene binds Shooting).
class Shoot : public eng::Component {
public:
    eng::Ref<eng::Object> projectile;
    float projectileSpeed = 2500;
    float countdown = 0;
    bool countdownUp = false;
    void start() override { countdown = 0; }
    void Shooting();
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class angelanddemon : public eng::Component, public Quenlet::Language::IFunction {
public:
    // A broken joint, to rebuild at the restore.
    struct jointparams {
        eng::Ref<eng::Object> parent;
        eng::Ref<eng::Component> connected;
        eng::vec3 axis{1, 0, 0}, anchor{0.0f}, connectedanchor{0.0f};
        std::int32_t listjointpos = 0;
        bool usemotor = false;
        float motorforce = 0;
        std::int32_t isawheel = 0;
    };

    eng::Ref<eng::Component> M, INTER, IPY;
    eng::Ref<eng::Component> se, sne, driving, launch;
    eng::Ref<eng::Object> projectilesparents;
    std::string frcatdef = "Anges et démons#2#ff6699";
    std::string frblockdef;
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    std::vector<std::string> _imports{"aandd"};
    std::vector<std::int32_t> _importloaded{0};
    bool run = false, manual = false, progrunning = false;
    std::int32_t glm = 0, grm = 0;
    std::vector<eng::Ref<eng::Component>> hjs;
    std::vector<eng::Ref<eng::Object>> gsavepos;
    std::vector<eng::vec3> saveposs;
    std::vector<eng::quat> saverots;
    bool saveinitialcalled = false;
    std::vector<jointparams> destroyedjoints;
    eng::Ref<eng::Object> torso, larm, rarm, lwheel, rwheel;
    eng::Ref<eng::Component> sclm, scrm, tlm, trm, edistance, nedistance, textedistance, textnedistance;
    eng::Ref<eng::Object> fire, link, unlink, manualimage, autoimage, whenrun;
    std::int32_t lastsendtick = 0;
    std::vector<eng::vec3> lastv;
    std::vector<eng::quat> lastq;
    std::int32_t nlastprojectiles = 0;
    std::int32_t lastvisibleprojectile = 0;

    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

    void is_externrestore();
    void is_externrsaveinitial();
    void is_externwarmup();
    void is_externterminate();
    void clone(msystem&) {}
    std::int32_t getnetworkpacketlen(bool forsending);
    eng::Bytes getnetworkpacket();
    void receivenetworkpacket(const eng::Bytes& b);
    void is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
    void is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t slot);
    void is_externbvalue(std::uint32_t, _iS&, bool&, std::uint32_t, std::uint32_t) {}
    void is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result);
    void ip_addpfunctions(Quenlet::Machine& m);
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine& host, Quenlet::Scope* scope,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;

    std::int32_t edist() const;
    std::int32_t nedist() const;
    // The right power reaches the right wheel: rvel is grm, lvel glm.
    void drive(float rvel, float lvel);
    void requestshot();
    void dofire();
    aandlaunch* arm() const;
    std::int32_t projectiles() const;

    void setmanual();
    void setauto();

    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    Quenlet::Machine* machine = nullptr;
    std::vector<eng::Object*> parts() const;  // rwheel, lwheel, torso, larm, rarm
};
