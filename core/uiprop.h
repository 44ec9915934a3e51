#pragma once
// uiprop: the inspector row being edited. `activeo` is the row's own UI object (its parent holds the row's
// widgets, the picture of a thumbnail row among them).
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace uiprop {
inline eng::Ref<eng::Object> activeo;
}
