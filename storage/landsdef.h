#pragma once
// Markers the custom-device object stream reads. Neither does anything per frame.
//   landsdef: the kinds (registry names) the stream saves for its object, in place of the default list.
//             Part classes carry the same field themselves; either is honoured.
//   dontsave: the object and its subtree are left out of the stream.
#include <string>
#include <vector>

#include "engine/core/component.h"

class landsdef : public eng::Component {
public:
    std::vector<std::string> componentstobesaved;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};

class dontsave : public eng::Component {
public:
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
};
