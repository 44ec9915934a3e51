/*
 * Carries a multi-user session over one of two transports, chosen by connect(): a WebSocket to a
 * relay, or WebRTC peers added as components. poll() has to run every pass to move either along.
 * On the WebSocket, opening or joining only sets an "opening" flag, which receive() settles when
 * the answer comes. Under WebRTC the master's peers exist after opensession() but start with
 * commitwebrtc(), and a pupil's starts with commitclientwebrtc() once a slot was allocated. Either
 * way data frames end up in frames and stamps, and pupils' keys in remotekeystats.
 */
#include "classroom/session/remote.h"

#include <algorithm>
#include <cstdlib>

#include "classroom/session/orbeckwebrtc.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/net/websocket.h"

namespace rf = remoteframes;

namespace {
// Reads a decimal field the way the session's numbers are written; anything else reads 0.
std::int32_t number(const std::string& s) {
    // Eleven characters are enough for a 32-bit value written signed or unsigned, "-2147483648"
    // being the longest. The cast through uint32_t keeps the bits, so "4294967295" reads -1.
    if (s.empty() || s.size() > 11) return 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0') return 0;
    return std::int32_t(std::uint32_t(v));
}
}  // namespace

remote::remote() = default;

remote::~remote() {
    // The peers outlive us as components until the end of the frame: they must not call back.
    for (auto& p : irtcs) droppeer(p);
    droppeer(clientrtc);
}

// The order matters: close() needs the owner to reach the queue and withdraw the peer's requests,
// so the owner is cleared after it. The handle comes in by reference, so the caller's own copy is
// emptied too.
void remote::droppeer(eng::Ref<orbeckwebrtc>& p, bool letpeerknow) {
    if (orbeckwebrtc* o = p.get()) {
        o->close(letpeerknow);
        o->owner = nullptr;
        o->destroy();
    }
    p = nullptr;
}

orbeckwebrtc* remote::addpeer() {
    eng::Object* o = webrtcobject ? webrtcobject() : nullptr;
    if (!o) return nullptr;
    orbeckwebrtc* p = o->add<orbeckwebrtc>();
    if (p) p->owner = this;
    return p;
}

signalqueue* remote::signals() {
    if (!signals_) {
        if (!signalservice_ && service) signalservice_ = std::make_unique<signalqueue::XyzService>(*service);
        signals_ = std::make_unique<signalqueue>(signalservice_.get());
    }
    return signals_.get();
}

// Dropping the queue makes the next signals() build one on the new service; requests still waiting
// in the old queue go with it.
void remote::setsignalservice(std::unique_ptr<signalqueue::Service> s) {
    signalservice_ = std::move(s);
    signals_.reset();
}

void remote::activity() {
    if (onactivity) onactivity(float(cmsgcount % 50) / 50.0f);
    ++cmsgcount;
}

void remote::setkeys(int slot, const rf::KeyRow& keys) {
    if (slot >= 1 && slot <= std::min(gnremote, rf::kMaxClients)) remotekeystats[std::size_t(slot - 1)] = keys;
}

void remote::peerclosed(orbeckwebrtc& peer) {
    if (peer.server) {
        // A pupil gone without a word keeps no key pressed on the master.
        if (peer.slot >= 0 && peer.slot < rf::kMaxClients) remotekeystats[std::size_t(peer.slot)] = {};
        return;
    }
    eng::Log::info("remote: data channel closed");
    connected = false;
}

void remote::clearlists() {
    // frames and stamps run in parallel, entry for entry, so both are emptied together. Swapping
    // with an empty deque also gives up the held storage.
    std::deque<Bytes>().swap(frames);
    std::deque<std::int32_t>().swap(stamps);
}

int remote::connect(const std::string& server) {
    webrtc = false;
    wslastintramenum = 0;
    clearlists();
    if (server == "$webrtc$") {
        // There is no server to reach, so this mode counts as connected at once; the peers meet
        // later through the signalqueue.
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
    // A return of 0 means only that the attempt has begun; onOpen later sets connected.
    connecting = true;
    return 0;
}

void remote::poll(std::int32_t now) {
    if (ws_) ws_->poll();
    if (!webrtc) return;
    // Stepped before the peers, so that an answer handed out here is seen by their routines in the
    // same pass.
    if (signals_) signals_->step(now);
    for (std::size_t i = 0; i < irtcs.size(); ++i)
        if (orbeckwebrtc* p = irtcs[i].get()) p->step(now);
    if (orbeckwebrtc* p = clientrtc.get()) p->step(now);
}

int remote::opensession(int slots) {
    if (webrtc) {
        if (!webrtcobject || !webrtcobject()) return -1002;
        gnremote = slots;
        for (int i = 0; i < slots; ++i) {
            orbeckwebrtc* p = addpeer();
            if (!p) return -1000;
            p->slot = i;
            p->server = true;
            irtcs.emplace_back(p);
        }
        // Opened at once, though no pupil is connected yet: the peers stay idle until
        // commitwebrtc() gives them the session number that their requests carry.
        sessionopened = true;
        sessionopening = false;
        return 0;
    }
    sessionopened = false;
    gnremote = slots;
    int r = sendtrame(rf::openPayload(slots));
    sessionopening = true;
    eng::Log::info("remote: websocket opening remote session...");
    return r;
}

void remote::commitwebrtc(const std::string& sessionid) {
    if (!webrtc) return;
    for (auto& r : irtcs)
        if (orbeckwebrtc* p = r.get()) {
            p->sessionid = sessionid;
            p->initserver();
        }
}

void remote::clientisdeconnected(int c) {
    // A pupil who left holds no key, in either mode: one cut off without a word still has an open, silent
    // connection on the relay until the relay gives up on it, and its last key frame said pressed.
    if (c >= 0 && c < rf::kMaxClients) remotekeystats[std::size_t(c)] = {};
    if (!webrtc || c < 0 || std::size_t(c) >= irtcs.size()) return;
    orbeckwebrtc* old = irtcs[std::size_t(c)].get();
    const std::string session = old ? old->sessionid : std::string();
    if (signals()) {
        signalqueue::Request r;
        // Sent without the peer's ticket, since droppeer() below withdraws what is queued under
        // it, and pushed before the fresh peer on this slot makes its first request.
        r.kind = signalqueue::Kind::FreePeer;
        r.session = session, r.peer = std::to_string(c + 1);
        signals()->push(std::move(r));
    }
    if (!old) return;
    // Its pupil has gone (left, or killed and silent): waiting for our close to reach it would hold the
    // teacher's scene a third of a second for nobody.
    droppeer(irtcs[std::size_t(c)], false);
    // A fresh peer on the same slot, from phase 1, for the next pupil.
    if (orbeckwebrtc* p = addpeer()) {
        p->slot = c;
        p->server = true;
        p->sessionid = session;
        p->initserver();
        irtcs[std::size_t(c)] = eng::Ref<orbeckwebrtc>(p);
    }
}

// Takes up the answer to the AllocatePeer request, which the callback only stores; until one is
// there, nothing happens. "*OKI*2" gives slot 2, whose later requests name peer "3". Any answer
// without the mark ends the opening with clientsessionopened still false, which is how a refusal
// shows.
void remote::commitclientwebrtc() {
    if (!webrtc || !allocated_) return;
    const std::string a = *allocated_;
    allocated_.reset();
    clientsessionopening = false;
    if (a.size() < 5 || a.compare(0, 5, "*OKI*") != 0) return;
    orbeckwebrtc* p = clientrtc.get();
    if (!p) return;
    p->slot = number(a.substr(5));
    p->initclient();
    clientsessionopened = true;
}

int remote::openclientsession(const std::string& slot, const std::string& relayid) {
    if (webrtc) {
        if (!webrtcobject || !webrtcobject()) return -1002;
        orbeckwebrtc* p = addpeer();
        if (!p) return -1001;
        p->sessionid = clientsessionid;
        clientrtc = eng::Ref<orbeckwebrtc>(p);
        clientsessionopened = false;
        clientsessionopening = true;
        allocated_.reset();
        signalqueue::Request r;
        r.kind = signalqueue::Kind::AllocatePeer;
        r.session = clientsessionid;
        r.done = [this](const signalqueue::Answer& a) { allocated_ = a.text; };
        signals()->push(std::move(r));
        return 0;
    }
    clientsessionopened = false;
    int r = sendtrame(rf::joinPayload(number(relayid), number(slot)));
    clientsessionopening = true;
    eng::Log::info("remote: websocket opening remote session...");
    return r;
}

int remote::sendtrame(const Bytes& payload) {
    activity();
    if (webrtc) {
        Bytes f = rf::frame(wstramenum, payload);
        ++wstramenum;
        // Having a clientrtc makes this the pupil's side, where a refused send returns -1. The
        // master returns 0 even if some or all of its peers are below phase 9 and drop the frame.
        if (orbeckwebrtc* c = clientrtc.get()) {
            if (c->send2(f) != 0) return -1;
        } else {
            for (auto& r : irtcs)
                if (orbeckwebrtc* p = r.get()) p->send(f);
        }
        ++framessent;
        return 0;
    }
    if (!ws_) return -1;
    Bytes f = rf::frame(wstramenum, payload);
    ++wstramenum;
    if (!ws_->send(f)) return -1;
    ++framessent;
    return 0;
}

void remote::closesession() {
    if (webrtc) {
        for (auto& p : irtcs) droppeer(p);
        irtcs.clear();
        sessionopened = false;
        return;
    }
    // Only asks the relay; sessionopened falls when receive() gets the Close frame.
    sendtrame(rf::closePayload());
}

void remote::closeclientsession(const std::string& slot, const std::string& relayid) {
    clientsessionopened = false;
    if (webrtc) {
        if (orbeckwebrtc* p = clientrtc.get()) {
            signalqueue::Request r;
            r.kind = signalqueue::Kind::FreePeer;
            r.session = p->sessionid, r.peer = std::to_string(p->slot + 1);
            signals()->push(std::move(r));
            // The leave frame has to go out before droppeer() closes the channel, and send2()
            // refuses it below phase 9.
            p->send2(rf::frame(wstramenum++, rf::leavePayload(number(relayid), number(slot))));
        }
        droppeer(clientrtc);
        return;
    }
    sendtrame(rf::leavePayload(number(relayid), number(slot)));
    // The flag here means that an answer is awaited; a Leave frame of at least 16 bytes clears it
    // in receive().
    clientsessionopening = true;
}

void remote::close() {
    if (ws_) ws_->close();
    connected = false;
}

// Takes every frame of the WebSocket, but under WebRTC only the Data frames that a pupil's
// datahandler() lets through. The answers' value sits at byte 12, so a frame needs 16 bytes to
// hold it.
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
                // A refusal ends the opening as well, so callers tell the two apart by
                // sessionopened, which then stays false.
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
            // Makes room before adding: a reader that falls behind loses the oldest frames, and
            // each goes together with its stamp.
            while (frames.size() >= maxheldframes) {
                frames.pop_front();
                stamps.pop_front();
            }
            stamps.push_back(*rf::i32At(f, 12));
            frames.push_back(f);
            break;
        case rf::Keys:
            // One relay connection carries the keys of all pupils, so the row is picked by the
            // slot in the frame, counted from 1, with the session's number of pupils given as the
            // limit.
            if (auto k = rf::readKeys(f, std::min(gnremote, rf::kMaxClients))) remotekeystats[std::size_t(k->slot - 1)] = k->keys;
            break;
        default:
            break;  // probe echoes are consumed, other kinds ignored
    }
}
