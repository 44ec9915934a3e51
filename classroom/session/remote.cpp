#include "classroom/session/remote.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/net/websocket.h"

namespace rf = remoteframes;

namespace {
// Reads a decimal field the way the session's numbers are written; anything else reads 0.
std::int32_t number(const std::string& s) {
    if (s.empty() || s.size() > 11) return 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0') return 0;
    return std::int32_t(std::uint32_t(v));
}
}  // namespace

remote::remote() = default;
remote::~remote() = default;

void remote::clearlists() {
    std::deque<Bytes>().swap(frames);
    std::deque<std::int32_t>().swap(stamps);
}

int remote::connect(const std::string& server) {
    webrtc = false;
    wslastintramenum = 0;
    clearlists();
    if (server == "$webrtc$") {
        webrtc = true;
        connected = true;
        return 0;
    }
    ws_ = std::make_unique<eng::net::WebSocket>();
    ws_->setHandshakeHeaders(handshakeheaders);
    ws_->setMaxMessageBytes(std::size_t(1) << 20);
    ws_->onOpen = [this] {
        connected = true;
        connecting = false;
    };
    ws_->onMessage = [this](const Bytes& data, bool) { receive(data); };
    ws_->onClose = [this](const std::string&) {
        connecting = false;
        clearlists();
        if (connected) eng::Log::info("remote: websocket connection closed");
        connected = false;
    };
    std::string error;
    connected = false;
    if (!ws_->connect("ws://" + server, error)) {
        eng::Log::error("remote: " + error);
        connecting = false;
        return -1;
    }
    connecting = true;
    return 0;
}

void remote::poll() {
    if (ws_) ws_->poll();
}

int remote::opensession(int slots) {
    if (webrtc) return -1002;  // no peer component in this build
    sessionopened = false;
    gnremote = slots;
    int r = sendtrame(rf::openPayload(slots));
    sessionopening = true;
    eng::Log::info("remote: websocket opening remote session...");
    return r;
}

int remote::openclientsession(const std::string& slot, const std::string& relayid) {
    if (webrtc) return -1002;
    clientsessionopened = false;
    int r = sendtrame(rf::joinPayload(number(relayid), number(slot)));
    clientsessionopening = true;
    eng::Log::info("remote: websocket opening remote session...");
    return r;
}

int remote::sendtrame(const Bytes& payload) {
    if (onactivity) onactivity(float(cmsgcount % 50) / 50.0f);
    ++cmsgcount;
    if (webrtc || !ws_) return -1;
    Bytes f = rf::frame(wstramenum, payload);
    ++wstramenum;
    if (!ws_->send(f)) return -1;
    ++framessent;
    return 0;
}

void remote::closesession() {
    if (webrtc) {
        sessionopened = false;
        return;
    }
    sendtrame(rf::closePayload());
}

void remote::closeclientsession(const std::string& slot, const std::string& relayid) {
    clientsessionopened = false;
    if (webrtc) return;
    sendtrame(rf::leavePayload(number(relayid), number(slot)));
    clientsessionopening = true;
}

void remote::close() {
    if (ws_) ws_->close();
    connected = false;
}

void remote::receive(const Bytes& f) {
    auto kind = rf::kindOf(f);
    if (!kind) return;
    ++framesreceived;
    wslastintramenum = *rf::numberOf(f);
    switch (*kind) {
        case rf::Open:
            if (f.size() >= 16) {
                sessionopening = false;
                wssessionid = *rf::u32At(f, 12);
                if (wssessionid != rf::kRefused) sessionopened = true;
            }
            break;
        case rf::Close:
            sessionopened = false;
            if (f.size() >= 16) sessionopening = false;
            clearlists();
            close();
            break;
        case rf::Join:
            if (f.size() >= 16) {
                clientsessionopening = false;
                if (*rf::u32At(f, 12) == 0) clientsessionopened = true;
            }
            break;
        case rf::Leave:
            if (f.size() >= 16) clientsessionopening = false;
            clearlists();
            close();
            break;
        case rf::Data:
            if (f.size() < 16) break;  // no stamp
            while (frames.size() >= maxheldframes) {
                frames.pop_front();
                stamps.pop_front();
            }
            stamps.push_back(*rf::i32At(f, 12));
            frames.push_back(f);
            break;
        case rf::Keys:
            if (auto k = rf::readKeys(f, std::min(gnremote, rf::kMaxClients))) remotekeystats[std::size_t(k->slot - 1)] = k->keys;
            break;
        default:
            break;  // probe echoes are consumed, other kinds ignored
    }
}
