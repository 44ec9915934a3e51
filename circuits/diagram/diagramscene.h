#pragma once
// The "cables" of a device scene: [{"from": PATH, "to": PATH, "color": "#AARRGGBB"}], where each path names
// a terminal object from a top object of the scene ("battery/cell/plus"). Read after the scene's objects.
#include <string>
#include <vector>

namespace eng {
class World;
class Object;
}  // namespace eng

namespace diagramscene {

// Lays the cables: through the scene's cable component when it has a rope model (live ropes), else as
// cable records alone (headless runs). False with "cable N: why" in error; cables laid before stay.
bool laycables(eng::World& w, const std::vector<eng::Object*>& tops, const std::string& json, std::string& error);

}  // namespace diagramscene
