#pragma once
// What the device model asks of the physics and rendering components of a device's objects: recording and
// putting back mass and the root collider's friction and bounciness, zeroing velocities, instancing
// materials and physic materials at activation, showing and hiding a part's renderer.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace eng {
class Material;
class PhysicMaterial;
}  // namespace eng

class msystem;

namespace devicephysics {

struct recorded {
    float mass = 0;  // 0 without a rigid body
    float staticfriction = 0, dynamicfriction = 0, bounciness = 0;  // 0 without a collider material
};

recorded record(eng::Object& root);
bool hasbody(eng::Object& root);
void setmass(eng::Object& root, float mass, bool kinematic);
// Writes into the root collider's physic material, when it has one.
void setmaterial(eng::Object& root, float staticfriction, float dynamicfriction, float bounciness);
void zerovelocities(eng::Object& o);  // the rigid body on o only
void setrendererenabled(eng::Object& o, bool on);

// Activation of a device root: the root collider gets a brand-new physic material per template (the last
// wins) with the template's combine modes; with cansetphysmat the device keeps its own values.
void instancephysicmaterials(msystem& m);
// Activation of a part: its mesh collider gets a copy of each template (the last wins).
void instancemeshcollidermaterial(eng::Object& part,
                                  const std::vector<std::shared_ptr<eng::PhysicMaterial>>& templates);
// Each material k goes, as a new copy, to renderer k, or to every renderer below o (inactive ones too)
// whose material has the same name.
void instancematerials(eng::Object& o, const std::vector<std::shared_ptr<eng::Material>>& materials,
                       const std::vector<eng::Ref<eng::Component>>& renderers);

}  // namespace devicephysics
