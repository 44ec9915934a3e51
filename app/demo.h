#pragma once
namespace eng {
class World;
}

// The default scene until the system's own scenes are registered: a ground, lit cubes and spheres, a light
// beam and a 3D text, seen by the main camera.
// Without shapes: the stage only (camera, lights, ground) that a device file's own objects stand on.
void buildDemoScene(eng::World& world, bool shapes = true);
