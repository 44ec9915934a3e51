#pragma once
// concavehelper: a concave body of a device (a mesh collider on its parent's body). Its pose piece is
// left out of a packet while it rests, as long as it is the device's only part with a piece; at least
// once per key-frame delay it is sent anyway.
#include "components/partscaffold.h"

class concavehelper : public eng::Component, public stubpart {
public:
    eng::Color32 shapecolor{0, 0, 0, 0};
    eng::Color32 initialcolor{200, 200, 200, 255};
    PARTSCAFFOLD_MEMBERS
    eng::vec3 lastv{0.0f};
    eng::quat lastq{1, 0, 0, 0};
    std::int32_t lastsendtick = 0;

    static const std::vector<std::string>& savedtypes();
    // Resting since the last piece sent, within the key-frame delay.
    bool unchanged(std::int32_t now) const;
    void colour();

    void linkstub(substub& s) override;
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    bool skip_ = false;  // the length just announced left the piece out
};
