#pragma once
// The tyre of a brick motor. While the simulation steps its hinge spring follows the motor's wrapped
// angle; during a run a visual copy turns under the motor's output, the tyre's own renderer is off, and
// left Shift puts the tyre back at the pose it had in the editor.
#include "sensors/legomotor.h"

class sublegotyre final : public eng::Component, public stubpart {
public:
    eng::Ref<eng::Component> attachedmotor1;  // ev3 motor
    eng::Ref<eng::Component> attachedmotor2;  // six-port motor
    eng::Ref<eng::Object> visualonly;         // authored child, inactive outside a run
    eng::vec3 savepos{0};
    eng::quat saverot{1, 0, 0, 0};
    eng::vec3 savepos2{0};
    eng::quat saverot2{1, 0, 0, 0};
    float _localX = 0, _localY = 0, _localZ = 0, _localRX = 0, _localRY = 0, _localRZ = 0, _localRW = 1;
    PARTSCAFFOLD_MEMBERS

    void steptyre();
    // The visual copy, a cylinder about its local y, turned onto the hinge's axis (which the motor's
    // kind decides), so it spins about its own axis under either motor.
    void alignvisual();
    void play();
    void stop();

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void linkstub(substub& s) override;
    const eng::reflect::Type* reflectType() const override;
};

namespace sensors {
void registertyretypes();
}
