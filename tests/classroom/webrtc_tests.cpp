// Two WebRTC peers in one process, signalled by hand, on host candidates only: the channel opens, bytes go
// both ways unchanged, and closing one side reaches the other.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net/webrtc.h"

using eng::net::IceCandidate;
using eng::net::WebRtcPeer;

namespace {

// Drives both peers from the calling thread until done() holds, and returns false once the seconds
// run out. done() is tested after both polls and before the sleep, so a condition already met
// costs one round and no 5 ms wait. The steady clock keeps a change of system time from moving the
// deadline.
template <class F>
bool pollUntil(WebRtcPeer& a, WebRtcPeer& b, F done, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        a.poll();
        b.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(WebRtcPeer, ChannelOpensAndCarriesBytesBothWays) {
    ASSERT_TRUE(WebRtcPeer::available());
    WebRtcPeer m, c;
    std::vector<IceCandidate> mc, cc;
    std::string offer, answer, label;
    bool mOpen = false, cOpen = false, cClosed = false;
    std::vector<eng::Bytes> atM, atC;
    m.onIceCandidate = [&](const IceCandidate& x) { mc.push_back(x); };
    c.onIceCandidate = [&](const IceCandidate& x) { cc.push_back(x); };
    // The description comes back through this callback, so an empty offer string means it has not
    // arrived yet.
    m.onDescription = [&](const std::string& t, const std::string& s) { if (t == "offer") offer = s; };
    c.onDescription = [&](const std::string& t, const std::string& s) { if (t == "answer") answer = s; };
    m.onOpen = [&] { mOpen = true; };
    c.onOpen = [&] { cOpen = true; };
    c.onChannel = [&](const std::string& l) { label = l; };
    c.onClose = [&] { cClosed = true; };
    m.onMessage = [&](const eng::Bytes& b) { atM.push_back(b); };
    c.onMessage = [&](const eng::Bytes& b) { atC.push_back(b); };

    // The channel has to exist before the offer is made, since it is what gives the offer a data
    // section to negotiate.
    ASSERT_TRUE(m.createDataChannel("Channel1"));
    m.createOffer();
    ASSERT_TRUE(pollUntil(m, c, [&] { return !offer.empty(); }));
    ASSERT_TRUE(m.setLocalDescription("offer", offer));
    ASSERT_TRUE(c.setRemoteDescription("offer", offer));
    c.createAnswer();
    ASSERT_TRUE(pollUntil(m, c, [&] { return !answer.empty(); }));
    ASSERT_TRUE(c.setLocalDescription("answer", answer));
    ASSERT_TRUE(m.setRemoteDescription("answer", answer));
    // One candidate from each side is enough to go on. The loops below run once, so a candidate
    // gathered after them is not handed over.
    ASSERT_TRUE(pollUntil(m, c, [&] { return !mc.empty() && !cc.empty(); }));
    EXPECT_FALSE(mc.front().mid.empty());  // read from the local description's m-line
    ASSERT_TRUE(mc.front().mlineindex.has_value());
    // Candidates are exchanged only now, when both peers hold a remote description to attach them
    // to.
    for (auto& x : mc) c.addIceCandidate(x);
    for (auto& x : cc) m.addIceCandidate(x);
    ASSERT_TRUE(pollUntil(m, c, [&] { return mOpen && cOpen; })) << "the channel never opened";
    EXPECT_EQ(label, "Channel1");

    // The zero byte and 0xFF would expose a path that treats the message as text or stops at a
    // terminator.
    eng::Bytes down{0x55, 0x44, 0x22, 0x11, 0, 1, 2, 0xFF}, up(65, 0x7E);
    ASSERT_TRUE(m.send(down));
    ASSERT_TRUE(c.send(up));
    ASSERT_TRUE(pollUntil(m, c, [&] { return !atM.empty() && !atC.empty(); }));
    EXPECT_EQ(atC.front(), down);
    EXPECT_EQ(atM.front(), up);

    m.close();
    EXPECT_FALSE(m.send(down));
    // c learns of the close only by being polled, so the wait goes on polling both, m included.
    EXPECT_TRUE(pollUntil(m, c, [&] { return cClosed; })) << "the other side never saw the close";
}

TEST(WebRtcPeer, BadDescriptionsAreRefusedAndNothingIsSentBeforeOpen) {
    WebRtcPeer p;
    EXPECT_FALSE(p.setRemoteDescription("offer", "not an sdp"));
    EXPECT_FALSE(p.send(eng::Bytes{1, 2, 3}));
    // The candidate text is empty, with a valid mid and index.
    p.addIceCandidate(IceCandidate{"", "0", 0});  // skipped
    p.close();
    EXPECT_FALSE(p.ok());
    EXPECT_FALSE(p.createDataChannel("Channel1"));
}
