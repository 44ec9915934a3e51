/*
 * Simulates a lander's thrust and its fuel tank with two components that refer to each other. The
 * engine works in the fixed step and pushes only while the fuel system reports fuel; the fuel
 * system works in the frame update and burns according to the engine's Power. Power and
 * currentFuel are the state they share.
 */
#include "robots/scenes/Engine.h"

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/selectable.h"
#include "robots/scenes/marsgateway.h"
#include "robots/scenes/scenekit.h"

void Engine::flames(bool on) {
    for (auto& f : m_Flame) on ? scenekit::play(f) : scenekit::stop(f);
}

void Engine::startengine() {
    flames(false);
    world().service<eng::PhysicsWorld>().setGravity(marsgravity);
}

void Engine::fixedUpdate() {
    auto* rb = object().get<eng::RigidBody>();
    if (rb) {
        // Once freed, only the vertical lock is lifted; other locks on the body stay, so a lander
        // that was fully frozen can move up and down but neither drift nor tip.
        const std::int32_t want = freeze ? eng::FreezeAll : (rb->constraints() & ~eng::FreezePositionY);
        if (rb->constraints() != want) rb->setConstraints(want);
        moveSpeed = rb->velocity().y;
    }
    Altitude = transform().position().y - Altitude_zero;
    scenekit::settext(Text_Altitude, "Altitude : " + scenekit::fixed(Altitude, 2) + " m");
    scenekit::settext(Speed, (marsgateway::language == "fr" ? "Vitesse : " : "Speed : ") + scenekit::fixed(moveSpeed, 2) +
                                 " m/s");
    auto* fs = dynamic_cast<FuelSystem*>(fuelSystem.get());
    // Without a fuel system there is no thrust either, just as with an empty tank.
    if (!fs || !(fs->currentFuel > 0)) {
        flames(false);
        return;
    }
    if (Power >= 1) {
        if (Power > 100) Power = 100;
        if (rb) rb->addForce(transform().up() * (Coef_Power * Power));
        flames(true);
        for (auto& f : m_Flame)
            if (auto* c = f.get()) {
                const eng::vec3 s = c->transform().localScale();
                // Only the width follows the power: at 40 the x and z scales are 0.4, while y
                // keeps its value.
                c->transform().setLocalScale({Power / 100, s.y, Power / 100});
            }
    } else if (Power <= 0) {
        flames(false);
    }
}

void FuelSystem::start() {
    countDown = baseInterval;
    fuel = currentFuel;
    if (auto* s = dynamic_cast<eng::ui::Slider*>(fuelConso.get())) {
        s->setMaxValue(currentFuel);
        s->setValueWithoutNotify(currentFuel);
    }
}

// Fuel goes in steps, one per baseInterval, charged at the power held when the countdown ends.
// With consommmation 5 and Power 50, a step costs 2.5. The countdown pauses while Power is 0.
void FuelSystem::update() {
    auto* e = dynamic_cast<::Engine*>(Engine.get());
    if (e && e->Power > 0 && currentFuel > 0) {
        countDown -= float(world().clock().deltaTime());
        if (countDown <= 0) {
            // Capped here as well, because the engine caps Power only in its own fixed step and
            // this update may run before it.
            mPower = e->Power > 100 ? 100 : e->Power;
            currentFuel -= mPower * consommmation / 100;
            if (currentFuel < 0) currentFuel = 0;  // an empty tank, not a negative one
            countDown = baseInterval;
        }
    }
    if (auto* s = dynamic_cast<eng::ui::Slider*>(fuelConso.get()); s && s->value() != currentFuel)
        s->setValueWithoutNotify(currentFuel);
    scenekit::settext(fuelDisplay, marsgateway::language == "fr" ? "Carburant" : "Fuel");
}

const eng::reflect::Type* Engine::reflectType() const { return eng::reflect::Registry::global().of<Engine>(); }
const eng::reflect::Type* FuelSystem::reflectType() const {
    return eng::reflect::Registry::global().of<FuelSystem>();
}
