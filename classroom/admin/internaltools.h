#pragma once
// internaltools: a maintenance tool that copies devices 558..1000 one by one: each is downloaded, then
// uploaded again to the device upload script (xyz/xyz22.php), the address carried by that request
// alone. An upload is tried three times per device, then the device is skipped. No screen reaches it.
// setupusers: registered, with no fields and no work.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

class xyz;

class internaltools : public eng::Component {
public:
    std::int32_t gid = 0;
    eng::Ref<::xyz> xyz;
    eng::Ref<eng::Object> bdoit;

    const eng::reflect::Type* reflectType() const override;
    void update() override;
    void doit();
    bool running() const { return running_; }

private:
    void load();
    void next();
    int attempts_ = 0;
    bool running_ = false;
};

class setupusers : public eng::Component {
public:
    const eng::reflect::Type* reflectType() const override;
};
