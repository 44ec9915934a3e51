#pragma once
// Scene 3, the main scene: camera, light, ground, the editing kit with the objects library, the toolbar,
// the 13 banner panels, the cable panel and the two warnings, and the controller with its server client.
namespace eng {
class World;
}
class vantormain;

// Builds the main scene into the world (a scene builder).
void buildMainScene(eng::World& w);
// The main scene's controller, nullptr when the main scene is not open.
vantormain* mainSceneController(eng::World& w);
// Signs in with the local account (the credential file ./run made) and fills the signed-in statics;
// frames run until the answer lands or timeoutSeconds pass. False without an account or on refusal.
bool signInLocal(eng::World& w, double timeoutSeconds = 10);
// Registers scene 3 ("main"), scene 2 ("menu", the start menu) and the menu's other destinations,
// scenes 4 ("deviceeditor") and 5 ("setup").
void registerMainScenes(eng::World& w);
