#pragma once
// Engine and FuelSystem: the landing scene's lander. The engine holds the lander frozen until freed,
// pushes it up along its own axis with Power (1..100, while fuel is left) and sizes its eight flames by
// it; the fuel system burns fuel in proportion to Power once per interval.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"

class Engine : public eng::Component {
public:
    float moveSpeed = 0;  // vertical speed, m/s
    eng::Ref<eng::Component> Speed, Text_Altitude;
    std::vector<eng::Ref<eng::Component>> m_Flame;  // eight effects
    eng::Ref<eng::Component> fuelSystem;
    float Power = 0;
    float Coef_Power = 1;
    float Altitude_zero = 0;
    float Altitude = 0;
    bool freeze = true;

    // Mars's gravity, set by the scene's start control; a scene load or clear puts the default back.
    static constexpr eng::vec3 marsgravity{0, -3.721f, 0};
    // The scene's start control (stored name "start"; not run when the component starts).
    void startengine();

    void fixedUpdate() override;
    bool wantsUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

private:
    void flames(bool on);
};

class FuelSystem : public eng::Component {
public:
    float currentFuel = 0, fuel = 0;
    eng::Ref<eng::Component> fuelDisplay;  // text
    eng::Ref<eng::Component> fuelConso;    // slider
    float baseInterval = 1;                // s
    float countDown = 0;
    eng::Ref<eng::Component> Engine;
    float consommmation = 0;  // fuel per interval at full power
    float mPower = 0;

    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
