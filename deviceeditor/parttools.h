#pragma once
// The part tools of the device editor's second tool bar (shown while one object is selected): normalize
// the meshes, replace large meshes by their convex hulls, duplicate a part under its parent, merge an
// imported geometry with its children, and fit the view to the selection.
#include "engine/core/object.h"

class vantordeviceeditor;

namespace parttools {
void install(vantordeviceeditor& ed);
void normalize(vantordeviceeditor& ed);
// Meshes of o and its descendants with more than 20 vertices become their convex hulls.
void toconvexhull(eng::Object& o);
void duplicate(vantordeviceeditor& ed);
void mergewithsubobjects(vantordeviceeditor& ed);
void fittoview(vantordeviceeditor& ed);
}  // namespace parttools
