#pragma once
// The ready robots' types. registertypes() registers them (idempotent) and names the robot components for
// readyrobot::on; robots/robotsinit.cpp, compiled into a program, hooks it into the part library's types.
namespace robots {
void registertypes();
}
