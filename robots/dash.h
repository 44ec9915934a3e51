#pragma once
// dashanddot: the Dash, a two-wheeled ready robot with a turning head, an eye of twelve light segments and
// a distance sensor, programmed with its four blocks or the Python module "dash". Power 100 is 1000 degrees
// per second on a wheel. No payload, packet or external-tool answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

// Turns its object about its local vertical axis towards hangle, hspeed degrees a physics step.
class dashanddothead : public eng::Component {
public:
    float hangle = 0;
    float hspeed = 5;
    void start() override { hangle = 0; }
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

// The eye: the level shown moves one step every 20 ms towards the level asked for.
class dashdoteyes : public eng::Component {
public:
    std::vector<eng::Ref<eng::Object>> eyes;  // 12 segments
    std::int32_t activeeyese = 0;
    std::int32_t lastactiveeyese = 0;
    std::int32_t lasteyestime = 0;
    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

// The beam from gref1 towards gref2, as the mBot's: cm to the first layer-0 object within 40 units, else 400.
class dashdotsensor : public eng::Component {
public:
    std::int32_t distance = 400;
    eng::Ref<eng::Object> gref1, gref2;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class dashanddot : public eng::Component, public Quenlet::Language::IFunction {
public:
    eng::Ref<eng::Component> M, INTER, IPY;
    std::string frcatdef = "Dash#2#ff6699";
    std::string frblockdef;
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    std::vector<std::string> _imports{"dash"};
    std::vector<std::int32_t> _importloaded{0};
    bool run = false, manual = false, progrunning = false, uidirty = true;
    std::int32_t glm = 0, grm = 0;
    eng::Ref<eng::Object> manualimage, autoimage, whenrun, anytime;
    eng::Ref<eng::Component> sclm, scrm, tlm, trm;
    eng::Ref<eng::Object> link, unlink;
    eng::Ref<eng::Component> usdistance, textdistance;
    eng::Ref<eng::Component> lwheel, rwheel, sensor, head, eyes;
    std::int32_t ge = 0;
    float gah = 0;
    eng::Ref<eng::Component> sch, sce, th, te;
    std::vector<eng::Ref<eng::Component>> rbs;

    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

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

    std::int32_t distance() const;
    float lefttarget() const { return robotlink::target(lwheel); }
    float righttarget() const { return robotlink::target(rwheel); }

    void setmanual();
    void setauto();

    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    Quenlet::Machine* machine = nullptr;
    void settargets(float left, float right);
};
