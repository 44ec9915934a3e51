// The session frames against an independent writer (struct in Python), the transport's receive handler,
// and the session codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "classroom/friendlycode.h"
#include "classroom/session/orbeckwebrtc.h"
#include "classroom/session/remote.h"
#include "classroom/session/remoteframes.h"
#include "classroom/session/sessionrules.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace rf = remoteframes;

namespace {

constexpr std::int32_t kRelay = 0x1234ABCD;

std::map<std::string, rf::Bytes> oracle() {
    std::map<std::string, rf::Bytes> out;
    std::string cmd = std::string("python3 ") + VANTOR_SOURCE_DIR + "/tests/classroom/frames_oracle.py";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char name[64], hex[4096];
    while (std::fscanf(p, "%63s %4095s", name, hex) == 2) out[name] = *rf::fromHex(hex);
    pclose(p);
    return out;
}

const std::map<std::string, rf::Bytes>& frames() {
    static auto f = oracle();
    return f;
}

rf::Bytes pose() {
    rf::Bytes b;
    for (float v : {1.5f, 0.25f, -2.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        rf::putU32(b, u);
    }
    return b;
}

rf::KeyRow upAndKeypad9() {
    rf::KeyRow k{};
    k[1] = 1, k[40] = 1;
    return k;
}

}  // namespace

TEST(FramesOracle, EveryKindIsBuiltByteForByte) {
    ASSERT_FALSE(frames().empty()) << "the oracle did not run";
    rf::DataPayload d1(1060), d3(1120);
    d1.add(0, pose());
    d3.add(0, pose()), d3.add(2, {1, 2, 3, 4}), d3.add(5, pose());
    const std::map<std::string, rf::Bytes> built = {
        {"open", rf::frame(0, rf::openPayload(4))},
        {"close", rf::frame(1, rf::closePayload())},
        {"join", rf::frame(2, rf::joinPayload(kRelay, 3))},
        {"leave", rf::frame(3, rf::leavePayload(kRelay, 3))},
        {"data0", rf::frame(4, rf::DataPayload(1000).bytes())},
        {"data1", rf::frame(5, d1.bytes())},
        {"data3", rf::frame(6, d3.bytes())},
        {"keys", rf::frame(7, rf::keysPayload(kRelay, 2, upAndKeypad9()))},
        {"probe", rf::frame(8, rf::probePayload(777))},
        {"openreply", rf::frame(0, rf::replyPayload(rf::Open, std::uint32_t(kRelay)))},
        {"joinrefused", rf::frame(1, rf::replyPayload(rf::Join, 1))},
    };
    for (const auto& [name, bytes] : built) {
        ASSERT_TRUE(frames().count(name)) << name;
        EXPECT_EQ(rf::toHex(bytes), rf::toHex(frames().at(name))) << name;
    }
    EXPECT_EQ(frames().at("keys").size(), rf::kKeysFrame);
    EXPECT_EQ(frames().at("probe").size(), 136u);
}

TEST(FramesOracle, RecordsReadBackAndBadOnesStop) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> records;  // k, bytes present
    };
    const Case cases[] = {
        {"data0", {}},
        {"data1", {{0, 28}}},
        {"data3", {{0, 28}, {2, 4}, {5, 28}}},
        {"datatruncated", {{0, 28}, {1, 12}}},  // the second is cut short: the reader sees only what is there
        {"datanegative", {{1, 0}, {0, 4}}},     // L <= 0 carries nothing, the next record still reads
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> seen;
        rf::forEachRecord(frames().at(c.name), [&](const rf::Record& r) { seen.push_back({r.k, int(r.present)}); });
        EXPECT_EQ(seen, c.records) << c.name;
    }
}

TEST(Remote, ReceiveHandlerFollowsTheRepliesAndKeyFilters) {
    struct Case {
        const char* frame;
        bool keyRow;  // slot 2 row written
        bool counted;
    };
    // A session of eight slots: only a well-formed key frame for a slot in 1..8 writes a row.
    const Case cases[] = {
        {"keys", true, true},         {"keyscount40", false, true}, {"keysslot0", false, true},
        {"keysslot9", false, true},   {"keysshort", false, true},   {"short11", false, false},
    };
    for (const auto& c : cases) {
        remote r;
        r.gnremote = 8;
        r.receive(frames().at(c.frame));
        EXPECT_EQ(r.remotekeystats[1] == upAndKeypad9(), c.keyRow) << c.frame;
        EXPECT_EQ(r.framesreceived, c.counted ? 1u : 0u) << c.frame;
    }
    remote few;  // a key frame for slot 2 of a one-slot session is someone else's
    few.gnremote = 1;
    few.receive(frames().at("keys"));
    EXPECT_EQ(few.remotekeystats[1], rf::KeyRow{});

    remote m;
    m.sessionopening = true;
    m.receive(frames().at("openrefused"));
    EXPECT_FALSE(m.sessionopening);
    EXPECT_FALSE(m.sessionopened);
    m.sessionopening = true;
    m.receive(frames().at("openreply"));
    EXPECT_TRUE(m.sessionopened);
    EXPECT_EQ(m.wssessionid, std::uint32_t(kRelay));

    remote c;
    c.clientsessionopening = true;
    c.receive(frames().at("joinrefused"));
    EXPECT_FALSE(c.clientsessionopening);
    EXPECT_FALSE(c.clientsessionopened);
    c.clientsessionopening = true;
    c.receive(frames().at("joinreply"));
    EXPECT_TRUE(c.clientsessionopened);
    EXPECT_EQ(c.wslastintramenum, 1);
}

TEST(Remote, APupilWhoLeftHoldsNoKeyOnTheRelay) {
    // Cut off, its connection still open on the relay: the slot read as left releases its row, and only its.
    remote r;
    r.gnremote = 8;
    r.receive(frames().at("keys"));
    r.setkeys(3, upAndKeypad9());
    r.clientisdeconnected(1);
    EXPECT_EQ(r.remotekeystats[1], rf::KeyRow{});
    EXPECT_EQ(r.remotekeystats[2], upAndKeypad9());
    r.clientisdeconnected(8);  // no such slot
    r.clientisdeconnected(-1);
    EXPECT_EQ(r.remotekeystats[2], upAndKeypad9());
}

TEST(Remote, AWebRtcPupilThatFallsSilentHoldsNoKey) {
    // A killed pupil's peer sends nothing more and no close reaches the master: a pupil known to resend its
    // keys has its held keys released once silent for silentkeydelay ms. One that sends on a change only
    // keeps them (nothing says it went), and a release leaves the other slots alone.
    eng::World w;
    eng::Object* holder = w.create("webrtc");
    remote master;
    master.webrtcobject = [holder] { return holder; };
    ASSERT_EQ(master.connect("$webrtc$"), 0);
    ASSERT_EQ(master.opensession(2), 0);
    orbeckwebrtc* p1 = master.irtcs[0].get();
    orbeckwebrtc* p2 = master.irtcs[1].get();
    rf::KeyRow up{};
    up[1] = 1;
    int n = 0;
    auto keys = [&](orbeckwebrtc* p, int slot, const rf::KeyRow& row, std::int32_t at) {
        p->step(at);
        p->keyhandler(rf::frame(n++, rf::keysPayload(0, slot, row)));
    };
    const std::int32_t gone = sessionrules::silentkeydelay;
    keys(p1, 1, up, 1000);
    keys(p2, 2, up, 1000);
    p1->step(1000 + 5 * gone);
    EXPECT_EQ(master.remotekeystats[0], up) << "a pupil never seen resending lost its key";
    keys(p1, 1, up, 1000 + 5 * gone);  // the same row again: it resends
    p1->step(1000 + 6 * gone);
    EXPECT_EQ(master.remotekeystats[0], up) << "released before it fell silent";
    p1->step(1000 + 6 * gone + 1);
    EXPECT_EQ(master.remotekeystats[0], rf::KeyRow{}) << "a silent pupil still holds its key";
    EXPECT_EQ(master.remotekeystats[1], up) << "another pupil's key was released";
    // Back: its next frame holds the key again. Across the clock's wrap too.
    keys(p1, 1, up, 0x7FFFFF00);
    p1->step(std::int32_t(0x7FFFFF00u + std::uint32_t(gone) - 1));
    EXPECT_EQ(master.remotekeystats[0], up);
    p1->step(std::int32_t(0x7FFFFF00u + std::uint32_t(gone) + 1));
    EXPECT_EQ(master.remotekeystats[0], rf::KeyRow{});
    // The pupil's side: keys held without a relay go every heldkeyframedelay ms, else at the given delay.
    EXPECT_EQ(sessionrules::keyframedelay(true, true, 1000), sessionrules::heldkeyframedelay);
    EXPECT_EQ(sessionrules::keyframedelay(true, false, 1000), 1000);
    EXPECT_EQ(sessionrules::keyframedelay(false, true, 1000), 1000);
    static_assert(sessionrules::heldkeyframedelay * 3 <= sessionrules::silentkeydelay,
                  "a live pupil's resends must come well inside the silence that releases its keys");
    master.closesession();
    w.frame(0.02);
}

TEST(Remote, BufferHoldsTheNewest501FramesAndALeaveEmptiesIt) {
    remote r;
    for (int i = 0; i < 502; ++i) r.receive(rf::frame(i, rf::DataPayload(i * 60).bytes()));
    ASSERT_EQ(r.frames.size(), 501u);
    ASSERT_EQ(r.stamps.size(), 501u);
    EXPECT_EQ(r.stamps.front(), 60);  // the first frame and its stamp went together
    EXPECT_EQ(*rf::numberOf(r.frames.front()), 1);
    EXPECT_EQ(r.stamps.back(), 501 * 60);
    EXPECT_EQ(r.wslastintramenum, 501);

    r.clientsessionopening = true;
    r.receive(frames().at("leave"));  // the relay's answer to our leave
    EXPECT_FALSE(r.clientsessionopening);
    EXPECT_TRUE(r.frames.empty());
    EXPECT_TRUE(r.stamps.empty());
}

TEST(Remote, SendingWithoutAConnectionFailsAndCountsTheIndicator) {
    remote r;
    std::vector<float> shown;
    r.onactivity = [&](float v) { shown.push_back(v); };
    EXPECT_NE(r.sendtrame(rf::probePayload(1)), 0);
    EXPECT_NE(r.sendtrame(rf::probePayload(2)), 0);
    EXPECT_EQ(shown, (std::vector<float>{0.0f, 0.02f}));
    EXPECT_EQ(r.framessent, 0u);
}

TEST(Codes, NumbersAndTextsBothWays) {
    const std::pair<std::uint32_t, const char*> table[] = {
        {0, "TROU"},  {1, "TROI"},          {7, "TRE"},
        {8, "ZOU"},   {63, "XE"},           {64, "TROITROU"},
        {12345, "TRATROUXOI"},
    };
    for (auto [n, text] : table) {
        EXPECT_EQ(friendlycode::utofc(n), text) << n;
        std::uint32_t back = 0;
        EXPECT_TRUE(friendlycode::fctou(text, back)) << text;
        EXPECT_EQ(back, n) << text;
    }
    EXPECT_EQ(friendlycode::utofc(0xFFFFFFFFu), "XEXEXEXEXE");
    std::uint32_t v = 0;
    EXPECT_TRUE(friendlycode::fctou("XEXEXEXEXE", v));
    EXPECT_EQ(v, 0x3FFFFFFFu);
    EXPECT_TRUE(friendlycode::fctou("trou", v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(friendlycode::fctou("TRAB", v));
}
