#pragma once
// Programmable bricks. The ev3 brick drives motors on ports A-D and reads touch, infrared, ultrasonic and
// colour sensors on ports 1-4, with two status LEDs and a light beam; the six-port brick drives motors and
// reads distance and colour sensors on ports A-F, and scrolls text on a 5 x 5 display. Both collect their
// peripherals at play (depth first), serve blocks and Python through the device stub, show values on the
// I/O panel and send their world pose in multi-user frames.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/texture.h"
#include "sensors/bricksensors.h"
#include "sensors/legomotor.h"

// What both bricks share: the Python name table, ports, motor arguments and writes, colour answers,
// panel formats, placement, play, stop and reset.
class legobrick : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    PARTSCAFFOLD_MEMBERS
    std::vector<eng::Ref<eng::Component>> motors;  // collected at play, depth first
    std::vector<eng::Ref<eng::Component>> cols;
    // Panel rows (authored; index = port - 1): texts and their background images.
    std::vector<eng::Ref<eng::Component>> motvals, motposvals, motpanels, motpospanels;
    std::vector<eng::Ref<eng::Component>> covals, copanels;

    std::vector<std::string> fnames, fnames2;  // bound and dotted names by function index (not streamed)

    // The motor on port p (1-based), the first collected; nullptr when none (0 never matches).
    legomotor* motoron(std::int32_t p) const;
    template <class S>
    static S* on(const std::vector<eng::Ref<eng::Component>>& list, std::int32_t p) {
        if (p <= 0) return nullptr;
        for (auto& r : list)
            if (auto* s = dynamic_cast<S*>(r.get()); s && s->port == p) return s;
        return nullptr;
    }

    // A motor call: family 0 run_forever, 1 run_to_abs_pos, 2 run_to_rel_pos, 3 run_timed, 4 stop,
    // 5 position. Raises on a missing motor or a bad stop_action (nothing written then).
    std::optional<Quenlet::Value> motorcall(int family, std::int32_t port, const std::string& bound, Quenlet::Kwargs* named);
    // cl<n>.value: lv without argument; 0 rv, 1 gv, 2 bv with one; anything else 0.
    static std::int32_t colouranswer(float rv, float gv, float bv, float lv, Quenlet::Args* positional);
    // The colour block's component: 0 lv, 1 rv, 2 gv, 3 bv; nullopt outside the list.
    static std::optional<float> component(float rv, float gv, float bv, float lv, std::int32_t which);

    // Panel: motor rows of ports 1..n, colour rows.
    void showmotors(std::size_t n);
    void showcolours(std::size_t n);

    // The brick's module prefix: module + "." [+ part + "."].
    std::string prefix(const std::string& module);
    void bindall(Quenlet::Machine& m, const std::string& module, const std::vector<std::string>& fns);
    // The function index a bound name calls, nullopt when none.
    std::optional<std::size_t> indexof(const std::string& name) const;

    // Block helpers: option index of label part `slot` (-1 when unset), number of a slot.
    static std::int32_t choice(const _iS& piS, std::int32_t count, std::uint32_t slot);
    void reset();

protected:
    // Start steps: rows, save list, hooks; the class gives its name and its own play and stop.
    void startbrick(const char* selfname, const char* devicename);
    virtual void collect();
    virtual void onplay() {}
    virtual void onstop() {}

private:
    std::unordered_map<std::string, std::size_t> index_;  // bound name -> function index, made at binding
};

class sublegoev3brick final : public legobrick {
public:
    eng::Ref<eng::Object> ledr, ledl;  // status LEDs: active = lit
    std::shared_ptr<eng::Material> mledr, mledl;  // their own material copies
    eng::Ref<eng::Component> vlbr;     // light beam
    std::vector<eng::Ref<eng::Component>> tss, irs, uss;
    std::vector<eng::Ref<eng::Component>> usvals, uspanels, irvals, irpanels, tovals, topanels;
    static std::shared_ptr<eng::Texture2D> vignette;  // the last thumbnail loaded (100 x 100)

    // side 0 right, 1 left; colour 0-5 RED, GREEN, YELLOW, ORANGE, AMBER, BLACK. False when out of range.
    bool setled(int side, int colour);
    static const std::vector<std::string>& functions();  // the 41 function names
    void touis();

    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    void linkstub(substub& s) override;
    void getstartprog(std::string& prelude, const std::string& module) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    const eng::reflect::Type* reflectType() const override;

protected:
    void collect() override;
    void onplay() override;
    void onstop() override;
};

// The thumbnail loader of the brick's authored interface: a 100 x 100 PNG becomes the vignette (and the
// image of the active inspector row when one is given). False with the message when it cannot.
bool doloadvignette(const eng::Bytes& png, eng::Component* rowimage, std::string& message);

class sublegoev4brick final : public legobrick {
public:
    std::vector<eng::Ref<eng::Component>> dis;
    std::vector<eng::Ref<eng::Component>> divals, dipanels;
    std::vector<eng::Ref<eng::Object>> leds;  // 25 lights, light k at row k / 5, column k % 5 from the left
    eng::Color32 ledcolor{255, 120, 0, 255};
    std::string tobedisplayed;  // empty: idle
    bool scroll = false;
    std::int32_t displaytime = 200;
    std::int32_t lasttimedisplay = 0;
    std::int32_t lastposdisplay = 0;
    std::int32_t lastpixelposdisplay = 0;
    std::vector<bool> lit;  // what each light shows now (not streamed)

    static const std::vector<std::string>& functions();  // the 49 function names
    void show(const std::string& text);
    void stepdisplay(std::int32_t now);
    void clear();
    void setlight(int k, bool on);
    // Rows of "#" and "." as seen, top to bottom, separated by blanks.
    std::string grid() const;
    void touis();
    // The distance sensor light block: which 0-6 (all, right, left, bottom right, bottom left, top right,
    // top left), on or off.
    void setdistancelights(std::int32_t port, std::int32_t which, bool on);

    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    void fixedUpdate() override;
    void linkstub(substub& s) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    const eng::reflect::Type* reflectType() const override;

protected:
    void collect() override;
    void onstop() override;
};

namespace sensors {
void registerbricktypes();
}
