#pragma once
// Where the external robot tool's bridge listens, and whether the gateway connects at all. A setting of the
// program (its command line), never of a scene: the bridge is an unchecked local peer (the tool speaks no
// token), so only the loopback address is accepted.
#include <string>

#include "engine/core/text.h"

namespace gatewaysetting {

inline std::string& endpoint() {
    static std::string e = "ws://127.0.0.1:18080";
    return e;
}
inline bool& on() {
    static bool v = true;
    return v;
}

// "off" turns the gateway off; "ws://127.0.0.1:PORT" (no path) sets the endpoint and turns it on. Anything
// else is refused with err set, and nothing changes.
inline bool set(const std::string& spec, std::string& err) {
    if (spec == "off") {
        on() = false;
        return true;
    }
    const std::string head = "ws://127.0.0.1:";
    if (spec.rfind(head, 0) != 0) {
        err = "the gateway takes ws://127.0.0.1:PORT (the loopback address only) or off";
        return false;
    }
    const std::string port = spec.substr(head.size());
    auto p = eng::text::parseInt32(port);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || !p || *p < 1 || *p > 65535) {
        err = "the gateway's port must be 1..65535";
        return false;
    }
    endpoint() = spec;
    on() = true;
    return true;
}

}  // namespace gatewaysetting
