#pragma once
// Scenes of assembled devices as the harness and the app read them: a prefab file
// { "objects": [ ... ], "devices": [ "root name", ... ] } whose objects may name library items by "part".
// Each listed root gets a device stub whose gs is its tree depth first (as the object stream rebuilds it);
// the load sequence then runs in the next five frames. A listed root's entry may carry its block program as
// ZERAVURA text ("blocks"), read once the load sequence has built the device's palette (loadprograms).
#include <string>
#include <utility>
#include <vector>

namespace eng {
class World;
class Object;
}  // namespace eng

namespace devicescene {

struct Loaded {
    std::vector<eng::Object*> objects;  // the scene's top objects
    std::vector<eng::Object*> devices;  // the listed roots, in list order
    std::vector<std::pair<eng::Object*, std::string>> programs;  // a root and its stored block program
    std::string error;                  // empty on success; on an error nothing is kept
    explicit operator bool() const { return error.empty(); }
};

Loaded load(eng::World& w, const std::string& json);
Loaded loadFile(eng::World& w, const std::string& path);
// A device stub on root, gs = root's tree depth first.
void addstub(eng::Object& root);
// Records every listed device's initial state (its parts' poses through the stub), as an editor does
// before the first Run; call it once the load sequence has run.
void recordinitial(const Loaded& l);
// Reads each root's stored block program into its block VM (after the load sequence, before
// recordinitial). Returns the problems, one line each ("" when every program read).
std::string loadprograms(const Loaded& l);

}  // namespace devicescene
