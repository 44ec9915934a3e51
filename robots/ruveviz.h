#pragma once
// ruveviz: the minibot, a small two-wheeled ready robot with a body light of adjustable colour and a
// proximity detector (minibotcollider, a trigger). Programmed with its three blocks or the Python module
// "ruveviz"; no payload, packet or external-tool answer. Its wheels are mounted so that a positive power
// turns them at a negative target velocity.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

namespace eng {
class Collider;
}

// Other devices' roots (layer 0) inside the trigger. Entries are handles: a device destroyed or switched off
// while inside is dropped at the next step.
class minibotcollider : public eng::Component {
public:
    bool stat = false;
    std::vector<eng::Ref<eng::Object>> objtlist;
    void start() override { stat = false; }
    void onTriggerEnter(eng::Collider& c) override;
    void onTriggerExit(eng::Collider& c) override;
    void fixedUpdate() override { dropstale(); }
    void dropstale();
    const eng::reflect::Type* reflectType() const override;
};

class ruveviz : public eng::Component, public Quenlet::Language::IFunction {
public:
    eng::Ref<eng::Component> M, INTER, IPY;
    std::string frcatdef = "ruveviz#2#ff6699";
    std::string frblockdef;
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    std::vector<std::string> _imports{"ruveviz"};
    std::vector<std::int32_t> _importloaded{0};
    std::string _True = "Vrai", _False = "Faux";
    bool run = false, manual = false, progrunning = false;
    std::int32_t glm = 0, grm = 0;
    eng::Ref<eng::Object> manualimage, autoimage, whenrun;
    eng::Ref<eng::Component> sclm, scrm, tlm, trm;
    eng::Ref<eng::Object> link, unlink;
    eng::Ref<eng::Component> lwheel, rwheel, bodyled, mbc, led;
    eng::Ref<eng::Object> proxsensor;

    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

    void is_externwarmup();
    void is_externterminate();
    void is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
    void is_externbvalue(std::uint32_t id, _iS& piS, bool& v, std::uint32_t index, std::uint32_t slot);
    void is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result);
    void ip_addpfunctions(Quenlet::Machine& m);
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine& host, Quenlet::Scope* scope,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;

    // The body light's emission on a 0..100 scale per channel.
    void setbodycolor(double r, double g, double b);
    bool detected() const;
    float lefttarget() const;
    float righttarget() const;

    void setmanual() { robotlink::setmanual(*this); }
    void setauto() { robotlink::setauto(*this); }

    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    Quenlet::Machine* machine = nullptr;
    void settargets(float left, float right);
};
