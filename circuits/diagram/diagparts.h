#pragma once
// The diagram's 3D parts that read and drive their device's schematic symbols while the simulation runs:
// the battery (series resistance and overload mark), the bulb (glow level), the multimeter (display) and
// the switch (state and lever). Each looks its elements up every frame or step and never keeps them: a
// cable change replaces the circuit.
#include <cstdint>
#include <array>
#include <string>

#include "circuits/diagram/diagvalues.h"

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/values.h"
#include <vector>

namespace Voltaris {
class Circuit;
}
namespace eng {
class Camera;
class Collider;
class World;
}

namespace diagparts {
// The simulation runs (the scene's run flag).
bool running();
// The camera whose picture the user sees: the last screen camera drawn (highest depth, then the latest).
eng::Camera* viewcamera(eng::World& w);
// The ray from that camera through the pointer meets that object within 10 units.
bool pointerover(eng::World& w, const eng::Object* target);
// Asks the scene engine's circuit for a new analysis after a value change.
void analyse();
}  // namespace diagparts

class diag_battery : public eng::Component {
public:
    float maxcurrent = 7;
    bool overload = false;
    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class diag_bulb : public eng::Component {
public:
    float I = 0;           // smoothed power
    std::int32_t level = 0;  // written to the lamp symbol, 0..255
    float glow = 0;        // emission of the glowing materials
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// The meter's screen: four digit quads showing cells of the 4 x 4 glyph texture (data/textures/
// meterdigits.png, from tools/mkmeterglyphs.py), three decimal points and a minus sign.
class CircuitboardMultimeterScreen : public eng::Component {
public:
    bool NegativeValue = true;
    std::string DisplayDigits = "1237";
    std::int32_t DecimalPositions = 2;
    eng::Ref<eng::Object> Digit0, Digit1, Digit2, Digit3;  // Digit0 rightmost
    eng::Ref<eng::Object> Decimal0, Decimal1, Decimal2;
    eng::Ref<eng::Object> SignNegative;
    std::string _digitsLast = "    ";
    eng::vec2 _textureSize{0.25f, 0.25f};
    bool ready = false;  // every renderer was assigned

    void start() override;
    void update() override;
    void redraw();
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    bool lastnegative_ = false;
    std::int32_t lastdecimals_ = -1;
};

class diag_multimeter : public eng::Component {
public:
    float value = 0;
    std::string DisplayDigits = "    ";
    std::int32_t DecimalPositions = 0;
    bool NegativeValue = false;
    eng::Ref<eng::Component> cms;  // the screen, when the meter has one
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class diag_switch : public eng::Component {
public:
    eng::Ref<eng::Object> rotatepart;  // the lever, turned about its own z
    eng::Ref<eng::Object> clickpart;   // what the pointer clicks (lit cyan under the pointer)
    eng::Color savecol{1, 1, 1, 1};    // the click part's colour at start
    bool stat = false;                 // on
    float angle = 0;                   // 0 off .. -45 on
    std::int32_t pleaseresetforraycasttime = 0;
    void toggle() { stat = !stat; }
    // The pointer over the click part this frame (ray from the main camera, 10 units at most).
    bool pointed();
    void start() override;
    void update() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

class diag_led : public eng::Component {
public:
    float maxcurrent = 0.12f;
    eng::Color col{1, 0, 0, 1};  // the LED's colour
    float I = 0;          // smoothed power
    float intensity = 0;  // |I| x 100: emission and light
    bool destroyed = false;
    eng::Ref<eng::Object> ps;  // the smoke; its parent is shown when the LED burns out
    void start() override;
    void update() override;
    void reset();
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// The resistor: its value R (200 at start) drives the symbol's resistance; the three bands show it. A right
// click on the click part opens the value panel (a box with the value's field, OK and Cancel): OK reads
// the typed value back, Cancel drops it.
class diag_resistor : public eng::Component {
public:
    float R = 200;
    std::vector<eng::Ref<eng::Object>> renderers;  // first, second and multiplier band
    eng::Ref<eng::Object> clickpart;                  // what a right click opens the panel on
    eng::Ref<eng::Object> ui;                         // the open panel, none while hidden
    std::array<asics::bandcolour, 3> cols{};  // the bands' base colours, from setcolors
    std::string inf;                          // the panel's text
    bool panelshown = false;
    void start() override { setcolors(); }
    void update() override;
    void onDestroy() override { closepanel(); }
    // The band colours from R, onto the bands' materials.
    void setcolors();
    void openpanel();
    // The panel's buttons: a text that does not read keeps R and the panel open (false).
    bool ok();
    void cancel();
    // A value restored from a saved scene: a non-finite one is not used.
    void restore(float r);
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    void showbox();
    void closepanel();
};

// The two-motor robot: the motor symbols' currents and voltages drive two hinge motors; its subtree's
// poses are recorded at start and again whenever the device records its initial state, and restored
// when a run starts.
class diag_robot : public eng::Component {
public:
    eng::Ref<eng::Component> hl, hr;  // the left and right hinge joints
    float torquel = 0, speedl = 0, torquer = 0, speedr = 0;
    std::vector<eng::vec3> savepos;
    std::vector<eng::quat> saverot;
    bool lastsautosimulation = false;  // the run state of the last step
    void start() override;
    void fixedUpdate() override;
    void recordposes();
    void restoreposes();
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

// A sticky part: what enters its trigger is glued to the part's parent body for the run.
class diag_attach : public eng::Component {
public:
    std::vector<eng::Ref<eng::Component>> FJs;  // the fixed joints it made
    bool wasrunning = false;
    void onTriggerEnter(eng::Collider& other) override;
    void fixedUpdate() override;
    void release();  // removes the joints (at the end of a run)
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

void registerdiagramtypes();
