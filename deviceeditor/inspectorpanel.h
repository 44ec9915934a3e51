#pragma once
// The device editor's inspector panel `inspect`: a scroll view whose `content` takes the group headers and
// rows, the row templates of each kind of row, and the props component that fills them.
#include "engine/core/object.h"

class props;
class vantordeviceeditor;

namespace inspectorpanel {
// Builds the panel under the canvas root (right side, below the parts tree) and installs it as the
// editor's inspector.
props& build(eng::Object* canvasroot, vantordeviceeditor& ed);
}  // namespace inspectorpanel
