#pragma once
// gateway: the link to an external robot tool on the same machine. It connects as a WebSocket client to
// the tool's bridge on the loopback address, publishes the scene's drivable robots every 4 s, answers the
// version question and relays each serial-protocol request to the robot named in it. User-built robots
// of the two known families are answered here by driving and reading their parts by name; any other
// device through its own exchange hook. A missing bridge is retried every 5 s, quietly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/values.h"
#include "engine/net/websocket.h"

namespace eng {
class Object;
}

class gateway : public eng::Component {
public:
    std::unique_ptr<eng::net::WebSocket> websocket;
    bool connected = false;
    std::int32_t devicelustpublishtime = 0;  // ms tick of the last device list
    std::int32_t lastconnecttime = 0;         // ms tick of the last connection attempt

    // The bridge's address and the switch are settings (core/gatewaysetting.h).
    void connect();
    // One frame from the bridge; the frame to send back (none: nothing is sent).
    std::optional<eng::Bytes> message(const eng::Bytes& data);
    // "devicelistis:" and the display names of the published robots, joined by ";".
    std::string devicelist();

    // The two families' answerers (device: a device root); none refuses the request.
    static std::optional<eng::Bytes> externalexchangeMbot(eng::Object& device, const eng::Bytes& request);
    static std::optional<eng::Bytes> externalexchangeMakeBlock(eng::Object& device, const eng::Bytes& request);

    void start() override;
    void update() override;
    void onDestroy() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    void send(const std::string& text);
};
