#pragma once
// What the parts ask of the device editor: scene interaction off and back on around a file dialog (taken
// in the editor's next frame), and the devices the editor is showing (a downloaded part hands its place
// in that list to the content that replaces it).
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

struct vantordeviceeditor {
    static inline bool pleasedisableinteract = false, pleaseenableinteract = false;
    static inline std::vector<eng::Ref<eng::Object>> mdevices;
};
