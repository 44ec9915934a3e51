#pragma once
// Ready robots are devices whose behaviour is one robot component on the root (the robots folder). Such a
// root gets no device stub: its hooks are its own. The robots folder names its component kinds here as it
// registers them, so the folders below it can tell such a root without knowing the robots.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace readyrobot {

inline std::vector<std::string>& kinds() {
    static std::vector<std::string> v;
    return v;
}

// True when root itself carries a ready-robot component.
inline bool on(const eng::Object& root) {
    for (eng::Component* c : root.components()) {
        const eng::reflect::Type* t = c->reflectType();
        if (!t) continue;
        for (const auto& k : kinds())
            if (t->fullName == k) return true;
    }
    return false;
}

}  // namespace readyrobot
