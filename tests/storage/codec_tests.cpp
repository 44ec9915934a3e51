// Scene, program and solution codecs: round trips and hostile input.
#include <gtest/gtest.h>

#include <chrono>

#include "core/vantormain.h"
#include "storage/scenecodec.h"
#include "storage/stringcompressor.h"

using namespace scenecodec;

namespace {

// Shared input for the scene tests. The first system sets its text, number and byte fields to
// telling values, so a field that is skipped or read out of order shows in the comparison; the
// second stays at its defaults apart from one flag.
scenerecord sample() {
    scenerecord s;
    s.customids = {7, 9};
    s.hascamera = true;
    s.camerapos = {1, 2, 3};
    s.camerarot = eng::quat(0.5f, 0.5f, 0.5f, 0.5f);
    systemrecord a;
    a.name = "Robot";
    a.internalname = "mbot";
    a.ipos = {0.1f, 0.2f, 0.3f};
    a.irot = eng::quat(0.70710677f, 0, 0.70710677f, 0);
    a.iscale = {2, 2, 2};
    a.mass = 1.25f;
    a.hasfrictions = true;
    a.staticfriction = 0.6f;
    a.canmove = true;
    a.deviceid = 7;
    a.blocks = "when start\r\nmove";
    // The four UTF-8 bytes are U+1F600, which needs two UTF-16 units, so a codec that counts
    // characters instead of units fails here.
    a.python = "print('\xF0\x9F\x98\x80')";
    a.displayname = "mbot#1";
    a.payload = {0, 1, 2, 255};
    s.systems = {a, systemrecord{}};
    s.systems[1].hasfrictions = true;
    s.hascables = true;
    s.cables.push_back({{1, 2, 3, 4}, 0.02f, {0, 1, "a", {1, 0, 0}}, {1, 0, "", {0, 0, 1}}});
    return s;
}

// Starts a hand-built scene: five mark bytes, then the version. The caller appends the body, which
// lets a test write counts that no real record would produce.
eng::Bytes header(std::int32_t version) {
    eng::Bytes b = {'V', 'N', 'T', '1', ':'};
    vantormain::push(b, version);
    return b;
}

}  // namespace

TEST(SceneCodec, RoundTripKeepsEveryField) {
    scenerecord s = sample(), back;
    ASSERT_EQ(decodescenefile(encodescenefile(s), back), 0);
    EXPECT_EQ(back, s);
}

TEST(SceneCodec, CutsNamesBeforeClone) {
    EXPECT_EQ(cutclone("Robot(Clone) 2"), "Robot");
    EXPECT_EQ(cutclone("(Clone)"), "");
    EXPECT_EQ(cutclone("Robot"), "Robot");
}

TEST(SceneCodec, HugeCountsFailFastWithoutAllocating) {
    // Counts of 2^31 - 1 over a few bytes: each is refused at the first missing field.
    struct Case {
        const char* what;
        eng::Bytes bytes;
        std::int32_t code;
    };
    // In version 10 a camera position and rotation stand between the header and the system count;
    // the version 6 case below goes straight from header to count.
    auto v10 = [] {
        eng::Bytes b = header(10);
        vantormain::push(b, eng::vec3(0));
        vantormain::push(b, eng::quat(1, 0, 0, 0));
        return b;
    };
    Case cases[] = {
        {"systems", [&] { auto b = v10(); vantormain::push(b, 0x7FFFFFFF); return b; }(), -4},
        {"payload", [&] {
             auto b = header(6);
             vantormain::push(b, 1);
             vantormain::push(b, "x");
             vantormain::push(b, eng::vec3(0));
             vantormain::push(b, eng::quat(1, 0, 0, 0));
             vantormain::push(b, eng::vec3(1));
             vantormain::push(b, 1.0f);
             for (int i = 0; i < 3; ++i) vantormain::push(b, "");
             vantormain::push(b, 0x7FFFFFFF);
             return b;
         }(), -12},
        {"string units", [&] { auto b = v10(); vantormain::push(b, 1); vantormain::push(b, 0x7FFFFFFF); return b; }(), -4},
    };
    for (auto& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        scenerecord s;
        // "systems" and "string units" share -4 because both stop at the first system's name: one
        // has no bytes left for its length, the other states 2^31 - 1 units and has none.
        EXPECT_EQ(decodescene(c.bytes, s), c.code) << c.what;
        // A refusal that came after looping over 2^31 - 1 entries would still return the right
        // code, so the time is checked as well.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << c.what;
    }
    eng::Bytes cables;
    vantormain::push(cables, 0x7FFFFFFF);
    std::int32_t pos = 0;
    std::vector<cablerecord> out;
    EXPECT_EQ(decodecables(cables, pos, 16, out), -14);
    EXPECT_TRUE(out.empty());
}

TEST(SceneCodec, NegativePayloadLengthIsNoPayload) {
    scenerecord s = sample();
    // With no cables and one system, the record ends in that system's payload length, its 4 bytes
    // and a zero cable count: 4 + 4 + 4 = the 12 bytes cut below.
    s.hascables = false;
    s.cables.clear();
    s.systems.resize(1);
    eng::Bytes b = encodescene(s);
    // The payload (4 bytes after its length) and the cable count close the record: set the length to -5.
    eng::Bytes cut(b.begin(), b.end() - 12);
    vantormain::push(cut, -5);
    vantormain::push(cut, 0);
    scenerecord back;
    ASSERT_EQ(decodescene(cut, back), 0);
    EXPECT_TRUE(back.systems[0].payload.empty());
}

TEST(ProgramCodec, RoundTripAndKinds) {
    programrecord p{1, "mbot", 1, "print(1)\n"}, back;
    ASSERT_EQ(decodeprogramfile(encodeprogramfile(p), back), 0);
    EXPECT_EQ(back, p);
    // encodeprogram writes the kind unchecked; the range is enforced on reading.
    p.kind = 5;
    EXPECT_EQ(decodeprogram(encodeprogram(p), back), -7);
    EXPECT_EQ(decodeprogramfile(eng::Bytes{1, 2, 3}, back), -1);
}

TEST(SolutionCodec, MarkerNeedsFourBytesAndCablesAreOptional) {
    solutionrecord s;
    s.count = 1;
    s.entries = {encodeprogramfile({1, "mbot", 0, "x"})};
    eng::Bytes b = encodesolution(s);
    b.push_back(0x4E);  // fewer than 4 bytes after the entries
    solutionrecord back;
    EXPECT_EQ(decodesolution(b, back, 1), 0);
    EXPECT_FALSE(back.hasmarker);
    s.hasmarker = true;
    s.cables.push_back({});
    b = encodesolution(s);
    // Cable damage is reported apart from the solution: the return value stays 0, cablecode
    // carries -18 and no half-read cable is kept.
    b.resize(b.size() - 3);  // a damaged cable block after the marker is no failure of the solution
    EXPECT_EQ(decodesolution(b, back, 1), 0);
    EXPECT_TRUE(back.hasmarker);
    EXPECT_EQ(back.cablecode, -18);
    EXPECT_TRUE(back.cables.empty());
    eng::Bytes huge = {'V', 'S', 'O', '1', ':'};
    vantormain::push(huge, 0x7FFFFFFF);
    EXPECT_EQ(decodesolution(huge, back), -9);
}
