#pragma once
// The component tests' device rig, reading the scenes of this folder.
#include "tests/components/devicerig.h"

namespace qtest {

inline std::string scene(const std::string& name) { return devicetest::readscene("q/scenes", name); }

using devicetest::Rig;

}  // namespace qtest
