#pragma once
// The shipped devices as the local service keeps its global devices: a device file (components/devicescene)
// made into a package the service imports offline (vantor-server --import-global). The package is text:
//   vantor-global-device 1
//   name <device name>
//   category <library name>
//   icon <compressed icon text: 100 x 100 RGB hex, bottom row first>
//   data <hex of the compressed object stream>
#include <string>

namespace globaldevice {

// Builds the device of FILE (its first listed device, or its single object), renders its preview off-screen
// and writes the package to OUT. Returns 0, or prints the reason and returns non-zero.
int exportfile(const std::string& file, const std::string& out, const std::string& name, const std::string& category);

}  // namespace globaldevice
