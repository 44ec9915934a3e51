#pragma once
// What the device harness reads from a device's sensors and bricks.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/values.h"

namespace sensors {

// Every sensor and brick reading at or below root, "name=value" separated by blanks, in the order of a
// depth-first walk: scene sensors by function ("distance=0.37", "proximity=True"), brick sensors by port
// ("us1=37", "cl3=350,0,0,100", "diC=37"), motors by port ("motorA=96").
std::string probe(eng::Object& root);
// Readers of components the sensors do not know, added by the folders above (the ready robots add theirs):
// each is called for every component on the probe's walk and adds its "key=value" readings.
using prober = std::function<void(eng::Component& c, const std::function<void(const std::string&, const std::string&)>& add)>;
std::vector<prober>& probers();
// The world pose of every brick, motor, tyre and brick sensor at or below root, depth first:
// "path=px,py,pz,qx,qy,qz,qw" (path from root, "." for root itself) with nine significant digits, so the
// floats read back exactly; separated by blanks.
std::string poses(eng::Object& root);
// Where each child of o shows in the main camera's image (else the screen camera drawn last): "name=x,y"
// in pixels from the top left of the target (its world position projected), separated by blanks; empty
// without a camera.
std::string project(eng::Object& o);
// The six-port display below root as five rows of "#" and "." separated by blanks; nullopt when none.
// Other displays come from the gridders (the folders above add theirs), the first that answers.
std::optional<std::string> grid(eng::Object& root);
using gridder = std::function<std::optional<std::string>(eng::Object& root)>;
std::vector<gridder>& gridders();
// A knob by name ("temperature", "wet", "light"); false for another name.
bool knob(const std::string& name, double v);
// The last image of the first light sensor at or below o as PNG; nullopt without one (or before a render).
std::optional<eng::Bytes> lightimage(eng::Object& o);

}  // namespace sensors
