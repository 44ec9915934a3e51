#pragma once
// orbeckwebrtc: one WebRTC peer of a multi-user session, a component of the object tagged "webrtc". The
// master has one per slot (offering side, channel "Channel1"); a pupil has one (answering side). Both sides
// walk phases 1 … 9 stored by the session service: each writes its next phase once it has read the other's,
// and the descriptions and candidate lists travel as texts of types "1" … "4". Stepped by its transport
// once per pass; every request goes through the transport's signalqueue.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classroom/session/remoteframes.h"
#include "engine/core/component.h"
#include "engine/core/values.h"
#include "engine/net/webrtc.h"

class remote;

class orbeckwebrtc : public eng::Component {
public:
    std::int32_t slot = 0;   // peer slot: the client index of the pupil it serves
    std::string sessionid;   // the service's session number, decimal
    remote* owner = nullptr;
    bool server = false;     // the master's side
    std::uint32_t gphase = 0;  // the last phase read from the service
    // Texts of the exchange: offer and answer descriptions, the candidate lists sent.
    std::string webrtcserverid, webrtcclientid, strcandidates1, strcandidates2;
    std::vector<eng::net::IceCandidate> candidates1, candidates2;  // ours, in gathering order

    ~orbeckwebrtc() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    void onDestroy() override { close(); }

    void initserver();
    void initclient();
    // The routine and the stack's events, once per pass.
    void step(std::int32_t now);
    // Master: sent on "Channel1" once the pair reached phase 9; dropped before.
    void send(const eng::Bytes& frame);
    // Client: sent on the announced channel at phase 9; else logged and refused (non-zero).
    int send2(const eng::Bytes& frame);
    // letpeerknow false: the other side is gone, nothing waits for our close to reach it.
    void close(bool letpeerknow = true);
    // Starts a phase read when the last is over 500 ms old and none is pending; the phase known now.
    std::uint32_t getphase(std::int32_t now);
    bool channelopen() const { return pc_ && pc_->channelOpen(); }
    int routinestep() const { return routine_; }

    // What arrives on the channel: the master's peer takes its pupil's key frames, the pupil's the data.
    void keyhandler(const eng::Bytes& frame);
    void datahandler(const eng::Bytes& frame);

    // The candidate list text: per candidate "candidate$mid$index" ("" for no index), joined by "$".
    static std::string candidatestext(const std::vector<eng::net::IceCandidate>& list);
    // Read back in threes; an empty candidate is skipped, a non-number index reads 0.
    static std::vector<eng::net::IceCandidate> readcandidates(const std::string& text);

private:
    void setphase(int phase);
    void storetext(const std::string& type, const std::string& text);
    // Reads a text of that type until it has one (non-empty); true once `out` holds it.
    bool readtext(const std::string& type, std::string& out, std::int32_t now);
    void attachhandlers();

    std::unique_ptr<eng::net::WebRtcPeer> pc_;
    int routine_ = 0;  // the routine's step; 0 not started, -1 done
    int ticket_ = 0;   // names this peer's requests in the queue (a replaced peer gets a new one)
    std::int32_t lastnow_ = 0;
    std::int32_t lastphaserequesttime = 0;
    bool phaseasked = false;
    std::int32_t firstcandidateat = 0;
    std::string description;  // the description the stack made, waiting to be stored
    bool descriptionwanted = false;
    // Text reads: the answer in hand, whether one is pending, when to ask again.
    std::string readanswer;
    bool readpending = false, readready = false;
    std::int32_t readagainat = 0;
    bool readretryset = false;
    std::uint32_t loggedphase = 0xFFFFFFFF;
    // Master: the pupil's last key frame, when it came, and whether it ever sent the same row twice (it
    // resends its keys, so its silence means it has gone).
    void releasesilentkeys(std::int32_t now);
    remoteframes::KeyRow lastkeys_{};
    std::int32_t lastheard_ = 0;
    bool heardkeys_ = false, resends_ = false;
};
