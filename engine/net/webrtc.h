#pragma once
// A WebRTC peer connection with one data channel, on GStreamer's webrtcbin (ICE by libnice). The stack
// raises its signals on its own threads; they are queued here and delivered from poll(), so every handler
// runs on the thread that polls. Descriptions and candidates travel as text: the caller signals them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/values.h"

namespace eng::net {

struct IceCandidate {
    std::string candidate;        // "candidate:..." as the stack wrote it
    std::string mid;              // the media id of its m-line (the local description's a=mid)
    std::optional<int> mlineindex;  // none: the stack did not say
};

class WebRtcPeer {
public:
    // stunServers: "host:port" entries (empty: host candidates only). Only the first is used: the stack
    // takes one STUN server.
    explicit WebRtcPeer(const std::vector<std::string>& stunServers = {});
    ~WebRtcPeer();
    WebRtcPeer(const WebRtcPeer&) = delete;
    WebRtcPeer& operator=(const WebRtcPeer&) = delete;

    // False when the stack is missing (no webrtcbin) or the peer is closed.
    bool ok() const;
    // The offering side creates the channel before its offer.
    bool createDataChannel(const std::string& label);
    // Results come through onDescription (type "offer" or "answer") from poll(); failures through onError.
    void createOffer();
    void createAnswer();
    bool setLocalDescription(const std::string& type, const std::string& sdp);
    bool setRemoteDescription(const std::string& type, const std::string& sdp);
    // An empty candidate text is skipped; without an m-line index the first m-line is meant.
    void addIceCandidate(const IceCandidate& c);
    // False unless the channel is open.
    bool send(const Bytes& data);
    bool channelOpen() const;
    // letPeerKnow: the channel's close is given a short, bounded wait to reach the other side. Without it
    // (the other side is known gone, and the wait would only hold the caller) the connection just ends.
    void close(bool letPeerKnow = true);
    void poll();

    std::function<void(const std::string& type, const std::string& sdp)> onDescription;
    std::function<void(const IceCandidate&)> onIceCandidate;
    // The other side announced a channel (answering side).
    std::function<void(const std::string& label)> onChannel;
    std::function<void()> onOpen;
    // The channel closed, or the connection failed or closed.
    std::function<void()> onClose;
    std::function<void(const Bytes&)> onMessage;
    std::function<void(const std::string&)> onError;

    // Whether the stack can be set up on this machine (webrtcbin present); asked once.
    static bool available();

    struct State;

private:
    std::shared_ptr<State> s_;
};

// The STUN servers of the VANTOR_STUN setting ("host:port" entries, comma-separated; set but empty: none),
// else the defaults.
std::vector<std::string> stunServersFromSetting(const std::vector<std::string>& defaults);

}  // namespace eng::net
