#pragma once
// mbot: the two-wheeled ready robot with an ultrasonic distance sensor, two downward line sensors and two
// RGB LEDs. Programs drive it through its block palette or the Python module "mbot"; an external tool
// through its serial-protocol emulation (externalexchange); its monitor panel drives the wheels by hand.
// Power 100 is 200 degrees per second on a wheel's hinge motor.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/values.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

// The beam from gref1 towards gref2: the distance in cm of the first layer-0 object within 40 units, 400
// when none.
class mbotussensor : public eng::Component {
public:
    std::int32_t distance = 400;
    eng::Ref<eng::Object> gref1, gref2;
    void update() override { measure(); }
    void measure();
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// Two downward rays (4 units, layer 8): a state is true when no line is under its sensor.
class mbotlinesensor : public eng::Component {
public:
    bool rstat = true, lstat = true;
    eng::Ref<eng::Object> grref1, grref2, glref1, glref2;
    std::int32_t distance = 0;  // kept for the stored format; nothing reads it
    void update() override { measure(); }
    void measure();
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class mbot : public eng::Component, public Quenlet::Language::IFunction {
public:
    eng::Ref<eng::Component> M, INTER, IPY;
    std::string frcatdef = "mBot#2#ff6699";
    std::string frblockdef;
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    std::vector<std::string> _imports{"mbot"};
    std::vector<std::int32_t> _importloaded{0};
    std::string _True = "Vrai", _False = "Faux";
    bool run = false;
    bool manual = false;
    bool progrunning = false;
    bool externaldriving = false;
    bool uidirty = true;
    std::int32_t glm = 0, grm = 0;
    eng::Color32 saveColor{0, 0, 0, 255};
    eng::Ref<eng::Object> whenrun, anytime, manualimage, autoimage;
    eng::Ref<eng::Component> sclm, scrm, tlm, trm;
    eng::Ref<eng::Object> link, unlink;
    eng::Ref<eng::Component> bodycolor;
    eng::Ref<eng::Component> lwheel, rwheel;
    eng::Ref<eng::Component> us, ls;
    eng::Ref<eng::Component> ledr, ledl, vlr, vll;
    eng::Ref<eng::Component> lled, rled, usdistance, textdistance;
    eng::Ref<eng::Object> rlinesensor, llinesensor;
    std::int32_t linesensorinverted = 0;
    eng::Ref<eng::Component> linesensorinvertedtoggle;
    std::int32_t lastsendtick = 0;
    eng::vec3 lastv1{0.0f}, lastv2{0.0f}, lastv3{0.0f};
    eng::quat lastq1{1, 0, 0, 0}, lastq2{1, 0, 0, 0}, lastq3{1, 0, 0, 0};
    eng::Color lastcol1{0, 0, 0, 0}, lastcol2{0, 0, 0, 0};

    static constexpr std::int32_t packetsize = 96;
    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

    // Hook handlers.
    void is_externwarmup();
    void is_externterminate();
    void is_externreset();
    bool load(eng::Bytes& payload, std::int32_t& pos);
    bool save(eng::Bytes& buff);
    void clone(msystem& source);
    std::int32_t getnetworkpacketlen(bool forsending);
    eng::Bytes getnetworkpacket();
    void receivenetworkpacket(const eng::Bytes& b);
    std::optional<eng::Bytes> externalexchange(const eng::Bytes& request);
    void is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
    void is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t slot);
    void is_externbvalue(std::uint32_t id, _iS& piS, bool& v, std::uint32_t index, std::uint32_t slot);
    void is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result);
    void ip_addpfunctions(Quenlet::Machine& m);

    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine& host, Quenlet::Scope* scope,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;

    // LEDs on a 0..100 scale per channel, not limited here.
    void setledr(double r, double g, double b);
    void setledl(double r, double g, double b);
    // The readings programs see: the line state XOR the inversion.
    bool rightreading() const;
    bool leftreading() const;
    std::int32_t distance() const;
    // Wheel motor targets, degrees per second.
    float lefttarget() const;
    float righttarget() const;

    // Panel operations.
    void setmanual() { robotlink::setmanual(*this); }
    void setauto() { robotlink::setauto(*this); }
    void setbodycolor();
    void dosetbodycolor(eng::Color32 c);
    eng::Color32 getbodycolor();
    void linesensorinvertedtoggleevent();

    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    Quenlet::Machine* machine = nullptr;
    void settargets(float left, float right);
};
