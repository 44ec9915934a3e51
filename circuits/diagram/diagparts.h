#pragma once
// The diagram's 3D parts that read and drive their device's schematic symbols while the simulation runs:
// the battery (series resistance and overload mark), the bulb (glow level), the multimeter (display) and
// the switch (state and lever). Each looks its elements up every frame or step and never keeps them: a
// cable change replaces the circuit.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Voltaris {
class Circuit;
}

namespace diagparts {
// The simulation runs (the scene's run flag).
bool running();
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

class diag_multimeter : public eng::Component {
public:
    float value = 0;
    std::string DisplayDigits = "    ";
    std::int32_t DecimalPositions = 0;
    bool NegativeValue = false;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class diag_switch : public eng::Component {
public:
    eng::Ref<eng::Object> rotatepart;  // the lever, turned about its own z
    bool stat = false;                 // on
    float angle = 0;                   // 0 off .. -45 on
    std::int32_t pleaseresetforraycasttime = 0;
    void toggle() { stat = !stat; }
    void update() override;
    void fixedUpdate() override;
    const eng::reflect::Type* reflectType() const override;
};

void registerdiagramtypes();
