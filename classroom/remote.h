#pragma once
// remote: the multi-user session transport of the main scene. No transport is built yet: it is never
// connected and closing does nothing.
#include <string>

#include "engine/core/component.h"

class remote : public eng::Component {
public:
    static inline bool connected = false;
    void close() { connected = false; }
    void closesession() { connected = false; }
    void closeclientsession(const std::string& /*slot*/, const std::string& /*wssession*/) { connected = false; }
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};
