#pragma once
// remote: the transport of one multi-user session, owned by the main scene through vantormain::Remote.
// Relay mode speaks the session frames over a WebSocket to a relay ("ws://" + server); every event is
// delivered from poll(), called at the start of the physics pass, so flags change only between passes.
// "$webrtc$" as the server selects peer-to-peer mode: orbeckwebrtc peers on the object tagged "webrtc", one
// per slot on the master and one on a pupil, signalled through the session service (signalqueue).
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classroom/session/remoteframes.h"
#include "classroom/session/signalqueue.h"
#include "engine/core/handle.h"

namespace eng {
class Object;
namespace net {
class WebSocket;
}
}  // namespace eng
class orbeckwebrtc;
class xyz;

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

    // WebRTC mode: where the peers live (the object tagged "webrtc"), the service that signals them, the
    // pupil's session number, the peers (master: slot order), a debug log line and the phase indicator.
    std::function<eng::Object*()> webrtcobject;
    xyz* service = nullptr;
    std::string clientsessionid;
    std::vector<eng::Ref<orbeckwebrtc>> irtcs;
    eng::Ref<orbeckwebrtc> clientrtc;
    std::function<void(const std::string&)> onlog;
    std::function<void(std::uint32_t)> onphase;

    int connect(const std::string& server);
    int opensession(int slots);
    int openclientsession(const std::string& slot, const std::string& relayid);
    int sendtrame(const Bytes& payload);
    void closesession();
    void closeclientsession(const std::string& slot, const std::string& relayid);
    void close();
    // WebRTC mode: the master's peers take the session number and start; the pupil's peer starts once the
    // service gave it its peer slot; a pupil who left gets a fresh peer on its slot.
    void commitwebrtc(const std::string& sessionid);
    void commitclientwebrtc();
    void clientisdeconnected(int c);
    // Delivers the socket's and the peers' events and steps the peers' routines.
    void poll(std::int32_t now = 0);
    // The relay-mode receive handler: one whole frame as it arrived.
    void receive(const Bytes& frame);
    void clearlists();

    // For the peers.
    signalqueue* signals();
    void setsignalservice(std::unique_ptr<signalqueue::Service> s);  // tests: a fake service
    void debuglog(const std::string& line) { if (onlog) onlog(line); }
    void showphase(std::uint32_t phase) { if (onphase) onphase(phase); }
    void activity();
    void setkeys(int slot, const remoteframes::KeyRow& keys);
    void peerclosed(orbeckwebrtc& peer);

private:
    orbeckwebrtc* addpeer();
    void droppeer(eng::Ref<orbeckwebrtc>& p, bool letpeerknow = true);

    std::unique_ptr<eng::net::WebSocket> ws_;
    std::unique_ptr<signalqueue::Service> signalservice_;
    std::unique_ptr<signalqueue> signals_;
    std::optional<std::string> allocated_;  // the pupil's "B*" answer, until taken
};
