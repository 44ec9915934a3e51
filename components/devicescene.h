#pragma once
// Scenes of assembled devices as the harness and the app read them: a prefab file
// { "objects": [ ... ], "devices": [ "root name", ... ] } whose objects may name library items by "part".
// Each listed root gets a device stub whose gs is its tree depth first (as the object stream rebuilds it);
// the load sequence then runs in the next five frames.
#include <string>
#include <vector>

namespace eng {
class World;
class Object;
}  // namespace eng

namespace devicescene {

struct Loaded {
    std::vector<eng::Object*> objects;  // the scene's top objects
    std::vector<eng::Object*> devices;  // the listed roots, in list order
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

}  // namespace devicescene
