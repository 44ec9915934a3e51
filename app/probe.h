#pragma once
#include <string>
#include <vector>

namespace eng {
class World;
}

// A scene that records the lifecycle order of its components and counts fixed steps with automatic
// physics stepping off; `vantor --probe` prints what it saw.
struct ProbeReport {
    std::vector<std::string> events;
};
void buildProbeScene(eng::World& world, ProbeReport& report);
