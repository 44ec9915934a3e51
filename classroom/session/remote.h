#pragma once
// remote: the transport of one multi-user session, owned by the main scene through vantormain::Remote.
// Relay mode speaks the session frames over a WebSocket to a relay ("ws://" + server); every event is
// delivered from poll(), called at the start of the physics pass, so flags change only between passes.
// "$webrtc$" as the server selects peer-to-peer mode, whose peers are not built here.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classroom/session/remoteframes.h"

namespace eng::net {
class WebSocket;
}

class remote {
public:
    using Bytes = remoteframes::Bytes;
    static constexpr std::size_t maxheldframes = 501;

    remote();
    ~remote();
    remote(const remote&) = delete;
    remote& operator=(const remote&) = delete;

    // Flags of the connection and of the session on it (read by the session loop each step).
    bool connecting = false, connected = false;
    bool sessionopening = false, sessionopened = false;              // master
    bool clientsessionopening = false, clientsessionopened = false;  // client
    bool webrtc = false;
    std::uint32_t wssessionid = 0;   // the relay id the relay gave our open
    std::int32_t wstramenum = 0;     // frames we sent (the number of the next one)
    std::int32_t wslastintramenum = 0;  // number of the last frame received
    int gnremote = 0;                // slots of the session (master): key frames for other slots are dropped
    // Data frames received and their stamps, oldest first, at most maxheldframes.
    std::deque<Bytes> frames;
    std::deque<std::int32_t> stamps;
    // Key rows per slot (slot n in row n - 1), written by key frames (master).
    std::array<remoteframes::KeyRow, remoteframes::kMaxClients> remotekeystats{};
    std::uint32_t cmsgcount = 0;     // drives the activity indicator
    std::uint64_t framessent = 0, framesreceived = 0;

    // Header lines of the WebSocket handshake (the service's session cookie).
    std::vector<std::string> handshakeheaders;
    // The activity indicator's value for each frame sent, (cmsgcount mod 50) / 50.
    std::function<void(float)> onactivity;

    int connect(const std::string& server);
    int opensession(int slots);
    int openclientsession(const std::string& slot, const std::string& relayid);
    int sendtrame(const Bytes& payload);
    void closesession();
    void closeclientsession(const std::string& slot, const std::string& relayid);
    void close();
    // Delivers the socket's events; nothing when not connected.
    void poll();
    // The relay-mode receive handler: one whole frame as it arrived.
    void receive(const Bytes& frame);
    void clearlists();

private:
    std::unique_ptr<eng::net::WebSocket> ws_;
};
