#pragma once
// What a program runner reaches on the device it runs on: the device's floating console, its program
// monitor and the keyboard. The device class fills these in (msystem.cpp) wherever it is linked; a runner on a bare object
// (the headless harness) finds them empty and so never loads the interface the console draws with.
#include <string>

namespace eng {
class Object;
class World;
}

struct runnerhooks {
    // Prints on the device's floating console, opened first when open is set. Nothing on a bare object.
    static inline void (*print)(eng::Object& device, const std::string& text, bool open) = nullptr;
    // Rewrites the open line of the device's floating console (the input echo).
    static inline void (*changelastline)(eng::Object& device, const std::string& text) = nullptr;
    // The program monitor's running mark of the device.
    static inline void (*running)(eng::Object& device, bool running) = nullptr;
    // The device's unique name in the scene; null on an object that is no device.
    static inline const std::string* (*displayname)(const eng::Object& device) = nullptr;
    // Whether the key (a code of engine/input/keycodes.h) is held in the world's input.
    static inline bool (*keyheld)(eng::World& world, int code) = nullptr;
};
