#pragma once
// The parts of assembled devices, and what the folder offers beside them.
namespace eng {
class World;
}

namespace components {
// Registers the stub and every part class in the reflection registry (idempotent).
void registertypes();
}  // namespace components

// Run and Stop of the scene's devices. The main controller's runsim / stopsim take this road once they
// exist; until then the harnesses and the app call these.
namespace simroad {
// Every device back to its recorded state, every part played, physics on, every device's run started
// (block program or Python program).
void runsim(eng::World& w);
// Every part stopped, physics off, every device's run and programs ended.
void stopsim(eng::World& w);
// One frame, then the parts' Stop and Run requests as the main controller executes them (a Stop and a
// Run asked together: Stop now, Run in the next frame).
void frame(eng::World& w, double dt);
}  // namespace simroad
