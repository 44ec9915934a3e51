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

// Lays the cables as live ropes through the scene's cable component (made, with its rope template, when the
// scene has none), or with ropes false as cable records alone (headless runs). False with "cable N: why"
// in error; cables laid before stay.
bool laycables(eng::World& w, const std::vector<eng::Object*>& tops, const std::string& json, std::string& error,
               bool ropes = true);

}  // namespace diagramscene
