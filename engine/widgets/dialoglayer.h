#pragma once
// The dialog layer: an overlay canvas above every screen where widgets open their boxes. It belongs to the
// scene that opened it, so a scene load closes its dialogs without running their callbacks.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/world.h"

namespace eng {
class Object;
}

namespace eng::widgets {

constexpr int dialogSortingOrder = 20000;

// The layer's root (made on first use).
eng::Object& dialogLayer(World& w);
// A modal cover over the whole layer: takes every press below the dialog it belongs to.
eng::Object& openModal(World& w, const std::string& name);

}  // namespace eng::widgets
