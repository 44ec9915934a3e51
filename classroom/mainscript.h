#pragma once
// What the classroom screens hand the main scene: the pupils screen's statics (classroom/admin/).
#include "classroom/admin/mainscript.h"
