/*
 * Brings one WebRTC connection up by a handshake through a polled text store. step() drives it:
 * the stack delivers its events first, then at most one case of the routine runs, and each case
 * returns until what it waits for has come. Requests leave through setphase(), storetext(),
 * getphase() and readtext(); phases and texts read land later in gphase and readanswer, where a
 * following pass finds them. Once gphase is 9 frames may be sent, and keyhandler() or
 * datahandler() passes arriving ones to the owner.
 */
#include "classroom/session/orbeckwebrtc.h"

#include <algorithm>
#include <cstdlib>

#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "classroom/session/sessionrules.h"
#include "classroom/session/signalqueue.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace rf = remoteframes;
using eng::net::IceCandidate;

namespace {

std::int32_t since(std::int32_t now, std::int32_t then) { return eng::Clock::tickDiff(now, then); }

int nextticket = 0;

std::vector<std::string> stunservers() {
    return eng::net::stunServersFromSetting({"stun.l.google.com:19302", "stun1.l.google.com:19302",
                                             "stun2.l.google.com:19302", "stun3.l.google.com:19302"});
}

}  // namespace

orbeckwebrtc::~orbeckwebrtc() { close(); }

// Each candidate takes three fields even without an index, as readcandidates() counts in threes:
// ("a", "0", 0) and ("b", "1", none) give "a$0$0$b$1$".
std::string orbeckwebrtc::candidatestext(const std::vector<IceCandidate>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += "$";
        out += list[i].candidate + "$" + list[i].mid + "$" + (list[i].mlineindex ? std::to_string(*list[i].mlineindex) : "");
    }
    return out;
}

std::vector<IceCandidate> orbeckwebrtc::readcandidates(const std::string& text) {
    std::vector<IceCandidate> out;
    auto f = eng::text::split(text, '$');
    for (std::size_t i = 0; i < f.size(); i += 3) {
        IceCandidate c;
        c.candidate = f[i];
        c.mid = i + 1 < f.size() ? f[i + 1] : "";
        const std::string idx = i + 2 < f.size() ? f[i + 2] : "";
        if (!idx.empty()) {
            char* end = nullptr;
            long v = std::strtol(idx.c_str(), &end, 10);
            // The whole field must be a number from 0 to 1023: "2" gives 2, while "2x", "-1" and
            // "5000" give 0. An empty field leaves the index unset instead.
            c.mlineindex = *end == '\0' && v >= 0 && v < 1024 ? int(v) : 0;
        }
        if (!c.candidate.empty()) out.push_back(std::move(c));
    }
    return out;
}

void orbeckwebrtc::attachhandlers() {
    pc_->onIceCandidate = [this](const IceCandidate& c) {
        if (c.candidate.empty()) return;
        auto& list = server ? candidates1 : candidates2;
        // The first candidate's time starts the one-second gathering wait in step(); later
        // candidates do not extend it.
        if (list.empty()) firstcandidateat = lastnow_;
        list.push_back(c);
    };
    pc_->onDescription = [this](const std::string&, const std::string& sdp) { description = sdp; };
    pc_->onError = [this](const std::string& e) { eng::Log::error("webrtc: peer " + std::to_string(slot) + ": " + e); };
    pc_->onMessage = [this](const eng::Bytes& f) { server ? keyhandler(f) : datahandler(f); };
    pc_->onClose = [this] {
        if (owner) owner->peerclosed(*this);
    };
}

// Only arms the routine; the connection is made in case 1 of the next step(). gphase returns to 0
// so that a 9 left from an earlier pairing cannot let send() through. close() must run before the
// new ticket is drawn, because it withdraws requests under the old one.
void orbeckwebrtc::initserver() {
    close();
    server = true;
    heardkeys_ = resends_ = false;
    ticket_ = ++nextticket;
    gphase = 0;
    candidates1.clear();
    routine_ = 1;
}

void orbeckwebrtc::initclient() {
    close();
    server = false;
    ticket_ = ++nextticket;
    gphase = 0;
    candidates2.clear();
    routine_ = 1;
}

// Leaves gphase alone, which follows what the reads bring back. The service counts peers from 1:
// slot 0 writing phase 5 in session 12 logs "8*12*1*5".
void orbeckwebrtc::setphase(int phase) {
    if (!owner || !owner->signals()) return;
    signalqueue::Request r;
    r.kind = signalqueue::Kind::SetPhase;
    r.session = sessionid, r.peer = std::to_string(slot + 1), r.arg = std::to_string(phase), r.owner = ticket_;
    owner->signals()->push(std::move(r));
    owner->debuglog("8*" + sessionid + "*" + std::to_string(slot + 1) + "*" + std::to_string(phase));
}

void orbeckwebrtc::storetext(const std::string& type, const std::string& text) {
    if (!owner || !owner->signals()) return;
    signalqueue::Request r;
    r.kind = signalqueue::Kind::StoreText;
    r.session = sessionid, r.peer = std::to_string(slot + 1), r.arg = type, r.text = text, r.owner = ticket_;
    owner->signals()->push(std::move(r));
}

std::uint32_t orbeckwebrtc::getphase(std::int32_t now) {
    auto* q = owner ? owner->signals() : nullptr;
    if (!q) return gphase;
    // A read also waits while this peer's own phase write is pending, as it could otherwise bring
    // back the phase from before that write.
    const bool inflight = q->busy(ticket_, signalqueue::Kind::GetPhase) || q->busy(ticket_, signalqueue::Kind::SetPhase);
    // phaseasked lets the first read go at once, whatever the clock says. After a read asked at
    // 2000, the next goes at 2501 at the earliest.
    if ((!phaseasked || since(now, lastphaserequesttime) > 500) && !inflight) {
        phaseasked = true;
        lastphaserequesttime = now;
        signalqueue::Request r;
        r.kind = signalqueue::Kind::GetPhase;
        r.session = sessionid, r.peer = std::to_string(slot + 1), r.owner = ticket_;
        r.done = [this](const signalqueue::Answer& a) {
            // "*OKI*6" gives 6 and "*OKI*6x" gives 0, a phase no step waits for. An answer without
            // the mark leaves the last known phase standing.
            if (a.text.size() >= 5 && a.text.compare(0, 5, "*OKI*") == 0) {
                char* end = nullptr;
                unsigned long v = std::strtoul(a.text.c_str() + 5, &end, 10);
                gphase = *end == '\0' ? std::uint32_t(v) : 0;
            }
        };
        q->push(std::move(r));
    }
    if (owner) owner->showphase(gphase);
    return gphase;
}

// Called again each pass until it returns true: one call queues the request, the callback fills
// readanswer, and a later call hands it out once. The answer in hand carries no type, so a step
// must take its text before another type is asked for.
bool orbeckwebrtc::readtext(const std::string& type, std::string& out, std::int32_t now) {
    if (readready) {
        readready = false;
        readretryset = false;
        out = readanswer;
        return true;
    }
    auto* q = owner ? owner->signals() : nullptr;
    if (readpending || !q) return false;
    if (readretryset && since(now, readagainat) < 0) return false;
    readpending = true;
    signalqueue::Request r;
    r.kind = signalqueue::Kind::ReadText;
    r.session = sessionid, r.peer = std::to_string(slot + 1), r.arg = type, r.owner = ticket_;
    r.done = [this, type](const signalqueue::Answer& a) {
        readpending = false;
        if (a.bytes && !a.bytes->empty()) {
            readanswer.assign(a.bytes->begin(), a.bytes->end());
            readready = true;
            return;
        }
        // Nothing stored yet: again at once (the client's list after a second); an error text: in a second.
        readretryset = true;
        readagainat = lastnow_ + (type == "4" || !a.bytes ? 1000 : 0);
    };
    q->push(std::move(r));
    return false;
}

void orbeckwebrtc::step(std::int32_t now) {
    // Set before poll(), because the callbacks stamp candidates and key frames with it.
    lastnow_ = now;
    if (pc_) pc_->poll();
    // Stands before the early return because keys arrive once the routine is done and routine_ is
    // -1, and after poll() so that a key frame received in this pass counts.
    if (server) releasesilentkeys(now);
    if (routine_ <= 0) return;
    // The master writes the odd phases and the pupil the even ones, each waiting for the other's
    // before going on.
    if (server) {
        switch (routine_) {
            case 1:
                pc_ = std::make_unique<eng::net::WebRtcPeer>(stunservers());
                attachhandlers();
                if (!pc_->ok() || !pc_->createDataChannel("Channel1")) {
                    eng::Log::error("webrtc: no peer connection for slot " + std::to_string(slot + 1));
                    routine_ = -1;
                    return;
                }
                setphase(1);
                routine_ = 2;
                return;
            case 2:
                if (getphase(now) != 2) return;
                setphase(3);
                routine_ = 3;
                return;
            case 3:
                if (getphase(now) != 4) return;
                description.clear();
                pc_->createOffer();
                routine_ = 4;
                return;
            case 4:
                if (description.empty()) return;
                webrtcserverid = description;
                // The offer is queued before phase 5, because the pupil starts asking for text "1"
                // when it reads that phase.
                storetext("1", webrtcserverid);
                pc_->setLocalDescription("offer", webrtcserverid);
                setphase(5);
                routine_ = 5;
                return;
            case 5:
                // The list is stored once: with a first candidate at 2000 it goes out from 3000
                // on, and candidates that come after that are not sent.
                if (candidates1.empty() || since(now, firstcandidateat) < 1000) return;
                strcandidates1 = candidatestext(candidates1);
                storetext("3", strcandidates1);
                routine_ = 6;
                return;
            case 6: {
                if (getphase(now) != 6) return;
                std::string answer;
                if (!readtext("2", answer, now)) return;
                webrtcclientid = answer;
                pc_->setRemoteDescription("answer", answer);
                routine_ = 7;
                return;
            }
            case 7: {
                std::string list;
                if (!readtext("4", list, now)) return;
                auto got = readcandidates(list);
                // readtext() cleared its retry time when it handed the text out, so the one-second
                // wait is set again here.
                if (got.empty()) {
                    readretryset = true;
                    readagainat = now + 1000;
                    return;
                }
                for (auto& c : got) pc_->addIceCandidate(c);
                setphase(7);
                routine_ = 8;
                return;
            }
            case 8:
                if (getphase(now) != 8) return;
                setphase(9);
                routine_ = 9;
                return;
            case 9:
                // The master reads back its own 9: send() looks at gphase, which setphase() does
                // not change.
                if (getphase(now) != 9) return;
                routine_ = -1;  // connected; gphase stays 9
                return;
            default:
                return;
        }
    }
    switch (routine_) {
        case 1:
            if (getphase(now) != 1) return;
            pc_ = std::make_unique<eng::net::WebRtcPeer>(stunservers());
            attachhandlers();
            if (!pc_->ok()) {
                eng::Log::error("webrtc: no peer connection");
                routine_ = -1;
                return;
            }
            setphase(2);
            routine_ = 2;
            return;
        case 2:
            if (getphase(now) != 3) return;
            setphase(4);
            routine_ = 3;
            return;
        case 3: {
            if (getphase(now) != 5) return;
            std::string offer;
            if (!readtext("1", offer, now)) return;
            webrtcserverid = offer;
            pc_->setRemoteDescription("offer", offer);
            routine_ = 4;
            return;
        }
        case 4: {
            std::string list;
            // No phase announces this list. The master stores it at least a second after its first
            // candidate, so readtext() keeps asking until it is there.
            if (!readtext("3", list, now)) return;
            auto got = readcandidates(list);
            if (got.empty()) return;  // asked again at once
            // The offer was set in the step before; WebRTC takes remote candidates only once a
            // remote description is in place.
            for (auto& c : got) pc_->addIceCandidate(c);
            description.clear();
            pc_->createAnswer();
            routine_ = 5;
            return;
        }
        case 5:
            if (description.empty()) return;
            webrtcclientid = description;
            storetext("2", webrtcclientid);
            pc_->setLocalDescription("answer", webrtcclientid);
            setphase(6);
            routine_ = 6;
            return;
        case 6:
            // Phase 6 is already queued, so the master may ask for text "4" before it exists; its
            // readtext() then waits a second between tries.
            if (candidates2.empty() || since(now, firstcandidateat) < 1000) return;
            strcandidates2 = candidatestext(candidates2);
            storetext("4", strcandidates2);
            routine_ = 7;
            return;
        case 7:
            if (getphase(now) != 7) return;
            setphase(8);
            routine_ = 8;
            return;
        case 8:
            if (getphase(now) != 9) return;
            routine_ = -1;
            return;
        default:
            return;
    }
}

void orbeckwebrtc::send(const eng::Bytes& frame) {
    if (gphase != 9 || !pc_) return;
    if (owner) owner->activity();
    pc_->send(frame);
}

int orbeckwebrtc::send2(const eng::Bytes& frame) {
    if (gphase != 9 || !pc_) {
        // Once per phase: the pupil's key frames would repeat it every pass.
        if (loggedphase != gphase) eng::Log::error("gphase is " + std::to_string(gphase) + " can't send");
        loggedphase = gphase;
        return -1;
    }
    return pc_->send(frame) ? 0 : -1;
}

void orbeckwebrtc::keyhandler(const eng::Bytes& f) {
    auto kind = rf::kindOf(f);
    if (!kind || !owner) return;
    if (*kind == rf::Keys) {
        // Only this pupil's own row: another slot in the frame would drive someone else's devices.
        if (auto k = rf::readKeys(f, rf::kMaxClients); k && k->slot == slot + 1) {
            owner->setkeys(k->slot, k->keys);
            if (heardkeys_ && k->keys == lastkeys_) resends_ = true;
            heardkeys_ = true;
            lastkeys_ = k->keys;
            lastheard_ = lastnow_;
        }
        // Counted here because key frames on this path do not pass through the owner's receive(),
        // which does its own counting.
        ++owner->framesreceived;
        return;
    }
    if (*kind == rf::Leave) return;
    eng::Log::error("Unknow packet received");
}

void orbeckwebrtc::releasesilentkeys(std::int32_t now) {
    if (!owner || slot < 0 || slot >= rf::kMaxClients) return;
    rf::KeyRow& row = owner->remotekeystats[std::size_t(slot)];
    const bool held = std::any_of(row.begin(), row.end(), [](std::uint8_t k) { return k != 0; });
    if (!sessionrules::silentkeys(held, resends_, since(now, lastheard_))) return;
    row = {};
    eng::Log::info("webrtc: nothing from the pupil of slot " + std::to_string(slot + 1) + " for " +
                   std::to_string(sessionrules::silentkeydelay) + " ms: its keys released");
}

void orbeckwebrtc::datahandler(const eng::Bytes& f) {
    if (!owner) return;
    owner->activity();
    auto kind = rf::kindOf(f);
    if (!kind) return;
    if (*kind != rf::Data) {
        eng::Log::error("Unknow packet received");
        return;
    }
    owner->receive(f);
}

// May run more than once for a peer, as droppeer(), onDestroy() and the destructor all lead here.
// Pending requests are withdrawn because their callbacks point at this object.
void orbeckwebrtc::close(bool letpeerknow) {
    routine_ = 0;
    if (owner && owner->signals()) owner->signals()->forget(ticket_);
    readpending = readready = readretryset = false;
    phaseasked = false;
    if (pc_) {
        // Cleared first, so that a close made on this side is not reported to the owner as a lost
        // peer.
        pc_->onClose = nullptr;
        pc_->close(letpeerknow);
        pc_.reset();
    }
}
