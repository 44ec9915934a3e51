#pragma once
// Scenes 0 (the launch screen, "start") and 1 (the sign-in screen, "login"), and what every screen of the
// start (scenes 0, 1, 2 and the administration screens) shares: the "scene" line when one starts, the
// themed pictures, the window checks' "control" lines and the "box" line of each message box.
#include <string>
#include <vector>

namespace eng {
class World;
}

void buildStartScene(eng::World& w);
void buildLoginScene(eng::World& w);

namespace screens {
// Prints one trace line on standard output, flushed (the launch and sign-in screens' observer).
void print(const std::string& line);
// Whether "control" lines are printed (not under --script).
inline bool controls = true;
// The named controls of a scene whose positions window checks read.
const std::vector<std::string>& controlnames(int scene);
// Adds the shared pieces to a built scene: the theme pass and the harness's lines.
void finish(eng::World& w, int scene);
// Only the "control" lines of a scene's open boxes and file dialogs (window checks of later scenes).
void controlsonly(eng::World& w, int scene);
// The overlay of a host launch goes once the scene it leads to opens: the main scene or another later
// scene, or the menu when the launch asked for no mode.
void endlaunchoverlay(eng::World& w, int scene);
// Reads the first line of standard input (at most 4 KiB, the rest ignored) into the launch text; waits
// up to a few seconds for it. Nothing of it is printed.
void readlaunchstdin();
}  // namespace screens
