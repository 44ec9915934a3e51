// Interim: the physics and rendering components are being written; until they land a device has no rigid
// body, collider material or renderer as far as the device model can see.
#include "core/devicephysics.h"

#include "core/msystem.h"

namespace devicephysics {

recorded record(eng::Object&) { return {}; }
bool hasbody(eng::Object&) { return false; }
void setmass(eng::Object&, float, bool) {}
void setmaterial(eng::Object&, float, float, float) {}
void zerovelocities(eng::Object&) {}
std::string materialname(const eng::Material&) { return {}; }
void setrendererenabled(eng::Object&, bool) {}
void instancephysicmaterials(msystem&) {}
void instancemeshcollidermaterial(eng::Object&, const std::vector<std::shared_ptr<eng::PhysicMaterial>>&) {}
void instancematerials(eng::Object&, const std::vector<std::shared_ptr<eng::Material>>&,
                       const std::vector<eng::Ref<eng::Component>>&) {}

}  // namespace devicephysics
