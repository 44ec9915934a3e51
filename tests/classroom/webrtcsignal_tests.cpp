// WebRTC mode of the session transport against a fake session service: the signalling queue keeps one
// request in flight and gives each answer to the peer that asked; a master with three peers and three
// pupils walk phases 1 to 9 with their reads interleaved on one service, then carry data frames down and
// key frames up, each pupil's keys reaching its own row only.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "classroom/session/orbeckwebrtc.h"
#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "classroom/session/signalqueue.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace rf = remoteframes;
using Kind = signalqueue::Kind;

namespace {

// What the service keeps for one session's peers.
struct Store {
    std::map<int, std::string> phase;                   // peer slot + 1 -> phase
    std::map<std::pair<int, int>, std::string> texts;   // (peer slot + 1, type) -> text
    int inflight = 0, maxinflight = 0, requests = 0;
};

// One process's client of the service: answers after a few polls, as a real exchange would.
class FakeService : public signalqueue::Service {
public:
    FakeService(std::shared_ptr<Store> s, int slot, int latency = 2) : s_(std::move(s)), slot_(slot), latency_(latency) {}
    void start(const signalqueue::Request& r) override {
        ++s_->requests;
        s_->maxinflight = std::max(s_->maxinflight, ++s_->inflight);
        wait_ = latency_;
        answer_ = {};
        const int peer = std::atoi(r.peer.c_str());
        switch (r.kind) {
            case Kind::GetPhase: answer_.text = "*OKI*" + (s_->phase.count(peer) ? s_->phase[peer] : "0"); break;
            case Kind::SetPhase: s_->phase[peer] = r.arg, answer_.text = "*OKI*"; break;
            case Kind::StoreText: s_->texts[{peer, std::atoi(r.arg.c_str())}] = r.text, answer_.text = "*OKI*"; break;
            case Kind::ReadText: {
                const std::string& t = s_->texts[{peer, std::atoi(r.arg.c_str())}];
                answer_.bytes = eng::Bytes(t.begin(), t.end());
                break;
            }
            case Kind::AllocatePeer: answer_.text = "*OKI*" + std::to_string(slot_ - 1); break;
            case Kind::FreePeer: answer_.text = "*OKI*"; break;
        }
    }
    std::optional<signalqueue::Answer> finished(Kind) override {
        if (wait_-- > 0) return std::nullopt;
        --s_->inflight;
        return answer_;
    }

private:
    std::shared_ptr<Store> s_;
    int slot_, latency_, wait_ = 0;
    signalqueue::Answer answer_;
};

std::int32_t nowms() {
    using namespace std::chrono;
    return std::int32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

TEST(WebRtcSignal, OneRequestInFlightAndEachAnswerToItsAsker) {
    auto store = std::make_shared<Store>();
    store->texts[{1, 1}] = "offer of peer 1";
    store->texts[{2, 1}] = "offer of peer 2";
    FakeService svc(store, 1, 3);
    signalqueue q(&svc);
    std::map<int, std::string> got;
    for (int owner : {1, 2}) {
        signalqueue::Request r;
        r.kind = Kind::ReadText, r.peer = std::to_string(owner), r.arg = "1", r.owner = owner;
        r.done = [&got, owner](const signalqueue::Answer& a) { got[owner].assign(a.bytes->begin(), a.bytes->end()); };
        q.push(r);
    }
    // A peer that closed: its queued request never starts and its answer is thrown away.
    signalqueue::Request gone;
    gone.kind = Kind::GetPhase, gone.peer = "3", gone.owner = 3;
    gone.done = [&got](const signalqueue::Answer&) { got[3] = "answered"; };
    q.push(gone);
    EXPECT_TRUE(q.busy(3, Kind::GetPhase));
    q.forget(3);
    EXPECT_FALSE(q.busy(3, Kind::GetPhase));
    for (int i = 0; i < 40; ++i) q.step(i);
    EXPECT_EQ(got[1], "offer of peer 1");
    EXPECT_EQ(got[2], "offer of peer 2");
    EXPECT_EQ(got.count(3), 0u);
    EXPECT_EQ(store->maxinflight, 1);
    EXPECT_EQ(q.size(), 0u);
}

TEST(WebRtcSignal, AnAnswerThatNeverComesFreesTheQueue) {
    class Silent : public signalqueue::Service {
    public:
        void start(const signalqueue::Request&) override {}
        std::optional<signalqueue::Answer> finished(Kind) override { return std::nullopt; }
    } silent;
    signalqueue q(&silent);
    std::string seen;
    signalqueue::Request r;
    r.done = [&](const signalqueue::Answer& a) { seen = a.text; };
    q.push(r);
    q.push(signalqueue::Request{});
    q.step(0x7FFFFF00);  // near the 32-bit wrap
    q.step(0x7FFFFF00 + 100);
    EXPECT_EQ(seen, "");
    q.step(std::int32_t(0x7FFFFF00u + std::uint32_t(signalqueue::kGiveUpMs) + 1));
    EXPECT_EQ(seen, "err");
    EXPECT_EQ(q.size(), 1u);  // the next one started
}

TEST(WebRtcSignal, CandidateListTextRoundTrips) {
    using eng::net::IceCandidate;
    std::vector<IceCandidate> two{{"candidate:1 1 UDP 2015363327 10.0.0.2 40000 typ host", "0", 0},
                                  {"candidate:2 1 TCP 1015021823 10.0.0.2 9 typ host tcptype active", "0", std::nullopt}};
    const std::string t = orbeckwebrtc::candidatestext(two);
    EXPECT_EQ(std::count(t.begin(), t.end(), '$'), 5);
    auto back = orbeckwebrtc::readcandidates(t);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].candidate, two[0].candidate);
    EXPECT_EQ(back[0].mlineindex, std::optional<int>(0));
    EXPECT_FALSE(back[1].mlineindex.has_value());
    // An empty candidate is skipped, a non-number index reads 0, a short tail still reads its candidate.
    auto odd = orbeckwebrtc::readcandidates("$0$0$candidate:x$0$zz$candidate:y");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].mlineindex, std::optional<int>(0));
    EXPECT_EQ(odd[1].candidate, "candidate:y");
    EXPECT_TRUE(orbeckwebrtc::readcandidates("").empty());
}

TEST(WebRtcSignal, ThreePupilsReachPhaseNineAndCarryTheirFrames) {
    ASSERT_TRUE(eng::net::WebRtcPeer::available());
    setenv("VANTOR_STUN", "", 1);
    eng::World w;
    eng::Object* holder = w.create("webrtc");
    holder->setTag("webrtc");
    auto find = [&w] { return w.findWithTag("webrtc"); };
    auto store = std::make_shared<Store>();

    remote master;
    master.webrtcobject = find;
    master.setsignalservice(std::make_unique<FakeService>(store, 0));
    ASSERT_EQ(master.connect("$webrtc$"), 0);
    EXPECT_TRUE(master.connected);
    ASSERT_EQ(master.opensession(3), 0);
    EXPECT_TRUE(master.sessionopened);
    ASSERT_EQ(master.irtcs.size(), 3u);
    master.commitwebrtc("77");

    std::vector<std::unique_ptr<remote>> pupils;
    for (int slot = 1; slot <= 3; ++slot) {
        auto p = std::make_unique<remote>();
        p->webrtcobject = find;
        p->clientsessionid = "77";
        p->setsignalservice(std::make_unique<FakeService>(store, slot));
        ASSERT_EQ(p->connect("$webrtc$"), 0);
        ASSERT_EQ(p->openclientsession(std::to_string(slot), "0"), 0);
        EXPECT_TRUE(p->clientsessionopening);
        pupils.push_back(std::move(p));
    }
    auto all9 = [&] {
        for (auto& r : master.irtcs)
            if (!r.get() || r->gphase != 9 || !r->channelopen()) return false;
        for (auto& p : pupils)
            if (!p->clientrtc.get() || p->clientrtc->gphase != 9 || !p->clientrtc->channelopen()) return false;
        return true;
    };
    auto pass = [&] {
        const std::int32_t now = nowms();
        master.poll(now);
        for (auto& p : pupils) {
            p->poll(now);
            p->commitclientwebrtc();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!all9() && std::chrono::steady_clock::now() < end) pass();
    ASSERT_TRUE(all9()) << "phases: " << store->phase[1] << store->phase[2] << store->phase[3];
    EXPECT_EQ(store->maxinflight, 1 + 3);  // one per process: the master's peers share one queue
    for (int s = 0; s < 3; ++s) {
        EXPECT_TRUE(pupils[std::size_t(s)]->clientsessionopened);
        EXPECT_EQ(pupils[std::size_t(s)]->clientrtc->slot, s);
    }

    // Down: one data frame reaches every pupil. Up: each pupil's keys land in its own row; a key frame
    // naming another slot is dropped.
    rf::DataPayload d(40);
    d.add(0, {1, 2, 3, 4});
    ASSERT_EQ(master.sendtrame(d.bytes()), 0);
    rf::KeyRow up{};
    up[1] = 1;
    for (int s = 1; s <= 3; ++s) {
        rf::KeyRow k{};
        k[std::size_t(4 + s)] = 1;
        ASSERT_EQ(pupils[std::size_t(s - 1)]->sendtrame(rf::keysPayload(0, s, k)), 0);
    }
    ASSERT_EQ(pupils[0]->sendtrame(rf::keysPayload(0, 2, up)), 0);  // pupil 1 naming slot 2
    auto done = [&] {
        for (auto& p : pupils)
            if (p->frames.empty()) return false;
        for (int s = 1; s <= 3; ++s)
            if (!master.remotekeystats[std::size_t(s - 1)][std::size_t(4 + s)]) return false;
        return true;
    };
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end2) pass();
    ASSERT_TRUE(done());
    for (int i = 0; i < 20; ++i) pass();  // let the forged frame arrive too
    for (auto& p : pupils) EXPECT_EQ(p->stamps.front(), 40);
    EXPECT_EQ(master.remotekeystats[1][1], 0) << "pupil 1 drove slot 2";

    // A pupil that goes: its channel closes on the master, whose row for it is zeroed.
    pupils[2]->closeclientsession("3", "0");
    const auto end3 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (master.remotekeystats[2][7] && std::chrono::steady_clock::now() < end3) pass();
    EXPECT_EQ(master.remotekeystats[2][7], 0);
    // The master ends the session: the other pupils' channels close and they know it.
    master.closesession();
    EXPECT_FALSE(master.sessionopened);
    const auto end4 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((pupils[0]->connected || pupils[1]->connected) && std::chrono::steady_clock::now() < end4) pass();
    EXPECT_FALSE(pupils[0]->connected);
    EXPECT_FALSE(pupils[1]->connected);
    w.frame(0.02);
}

TEST(WebRtcSignal, NoPeerObjectIsRefused) {
    remote r;
    ASSERT_EQ(r.connect("$webrtc$"), 0);
    EXPECT_EQ(r.opensession(2), -1002);
    EXPECT_EQ(r.openclientsession("1", "0"), -1002);
}
