#pragma once
// codeyrocky: the Codey Rocky, a tracked ready robot with a 16 x 8 LED matrix, an RGB indicator and a colour
// and infrared sensor under a tilting dial, programmed with its nine blocks or the Python modules "codey"
// (display and indicator) and "rocky" (drive and sensor). Power 100 is 1000 degrees per second on a roller.
// Its payload is the sensor dial; it sends no packets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "python/ifunction.h"
#include "python/ipython.h"
#include "robots/robotlink.h"

class codeyrocky;

// The tread speeds the rollers follow, in tenths of a percent (degrees per second on a roller).
class values : public eng::Component {
public:
    std::int32_t rspeed = 0, lspeed = 0;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// One roller of a tread: a hinge motor fed from values.
class cylinder : public eng::Component {
public:
    std::int32_t isright = 0;
    eng::Ref<eng::Component> vals;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

// An object carrying it is seen by the colour sensor in this colour.
class forcecolcol : public eng::Component {
public:
    eng::Color32 col{255, 0, 0, 255};
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// The colour and infrared sensor: up to three rays, the nearest hit within 40 cm.
class processsensor : public eng::Component {
public:
    eng::Ref<eng::Object> gref1, gref2, gref12, gref22, gref13, gref23;
    float distance = 40;
    std::uint32_t valir = 0, valcolr = 0, valcolg = 0, valcolb = 0;
    std::int32_t col = 0;
    std::vector<float> dists{40.0001f, 40.0f, 39.8f, 39.9f, 20.0f, 18.0f, 14.0f, 13.0f, 12.0f, 10.5f,
                             10.0f, 9.0f, 7.5f, 6.5f, 5.0f, 4.0f, 3.5f, 0.0f, -1.0f};
    std::vector<std::uint32_t> valirs{0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 30, 60, 70, 80, 100};
    eng::Ref<eng::Component> radialsliderrotatesensors;
    eng::Ref<eng::Object> sensorcylinder;

    // The infrared value of a distance in cm by the table.
    std::uint32_t infrared(float d) const;
    // The dial's value tilts the sensor body: x = 348 - 1.8 value degrees.
    void rotatesensors();
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// The 16 x 8 matrix: a number font and a scrolling text font.
class ledmatrix : public eng::Component {
public:
    eng::Ref<eng::Object> ledmodel;
    std::uint32_t nledw = 16, nledh = 8;
    float spacex = 0.004f, spacey = 0.004f;
    std::vector<eng::Ref<eng::Object>> leds;
    std::vector<eng::Ref<eng::Component>> mrleds;
    eng::Bytes lmatrix = eng::Bytes(128, 0);
    std::string curstring;
    std::int32_t isnum = 0;
    std::int32_t scrollpos = 0;
    std::int32_t lasttick = 0;
    std::int32_t ackdisplaystr = 0;
    eng::Ref<eng::Component> CD;

    void settext(const std::string& s);
    void texttomatrixn(const std::string& s);
    void texttomatrix(const std::string& s, std::int32_t offset);
    void setmatrix();
    void clearmatrix();
    // The number of scroll steps a text makes (0 when it stays still).
    std::int32_t scrollsteps() const;
    // True while the text held is still to scroll.
    bool scrolling() const { return scrollpos < scrollsteps(); }
    // The grid as 8 rows of '#' and '.' separated by blanks.
    std::string rows() const;

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class codeyrocky : public eng::Component, public Quenlet::Language::IFunction {
public:
    eng::Ref<eng::Component> M, INTER, IPY;
    eng::Ref<eng::Component> ledmat, psensor, val, led;
    std::string frcatdef = "Codey Rocky#2#ff6699";
    std::string frblockdef;
    std::vector<std::string> pwordsfr, pwordsen;
    std::string startpythonfr, startpythonen;
    bool run = false, manual = false, progrunning = false;
    std::vector<std::int32_t> _importloaded{0, 0};
    std::vector<std::string> _imports{"codey", "rocky"};
    std::string displaystr;
    std::int32_t waitdisplaystrdone = 1;
    std::int32_t ledr = 0, ledg = 0, ledb = 0;
    std::int32_t motor1 = 0, motor2 = 0;
    std::vector<eng::Ref<eng::Object>> cylinders;
    std::vector<eng::vec3> cylinderspos;
    std::vector<eng::quat> cylindersrot;
    eng::Ref<eng::Component> radialsliderrotatesensors;
    eng::Ref<eng::Component> sclm, scrm, tlm, trm, sledr, sledg, sledb, matrixtext;
    eng::Ref<eng::Component> sir, sl, sr, sg, sb, tir, tl, tr, tg, tb;
    eng::Ref<eng::Object> link, unlink, manualimage, autoimage, whenrun, anytime;

    static const std::vector<robotlink::function>& functions();
    static const std::vector<robotlink::module>& modules();

    void is_externwarmup();
    void is_externterminate();
    void is_externreset();
    bool load(eng::Bytes& payload, std::int32_t& pos);
    bool save(eng::Bytes& buff);
    void clone(msystem& source);
    void is_externcycleonactivation(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next,
                                    std::int32_t index);
    void is_externcycle(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
    void is_externvalue(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t slot);
    void is_debuginfos(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index, std::string& result);
    void ip_addpfunctions(Quenlet::Machine& m);
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine& host, Quenlet::Scope* scope,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;

    // The sensor's readings (none: nothing seen).
    float distance() const;
    std::uint32_t infrared() const;
    eng::Color32 colour() const;
    std::uint32_t reflectedlight() const;
    float lefttarget() const;
    float righttarget() const;
    eng::Color indicator() const;
    float dial() const;
    void setdial(float v);

    void setmanual();
    void setauto();

    void start() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    Quenlet::Machine* machine = nullptr;
    void setindicator(eng::Color c);
    void showtext(const std::string& s);
};
