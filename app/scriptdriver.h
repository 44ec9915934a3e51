#pragma once
// The app-level script driver (--script FILE): runs the open scene from a script of commands, one a line
// ("#" comments), printing what happens. Exit codes: 0 done, 1 a failed expect, 2 a bad script.
#include <string>

namespace eng {
class World;
}

int runScript(eng::World& w, const std::string& file, double frameTime);
