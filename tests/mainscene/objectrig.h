#pragma once
// A scene object of the main scene's library for the tests: a device root with a renderer of its own
// material, carrying T.
#include <memory>

#include "core/msystem.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

template <class T>
T* makeobject(eng::World& world, const char* name) {
    auto* o = world.create(name);
    o->add<msystem>();
    o->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
    return o->add<T>();
}
