/*
 * Checks the packets that a device's msystem assembles from its parts. Each test builds a
 * kinematic root with a list of parts, steps the Rig frame by frame and takes a packet after each
 * frame. A packet may be empty when nothing is due; otherwise its first four bytes must state its
 * full length. The second test follows one resting part through its send delay and then sets the
 * helper's last-sent fields by hand to probe the limits of unchanged.
 */
#include <cstring>
#include <random>

#include "components/concavehelper.h"
#include "tests/components/q/rig.h"

using qtest::Rig;

namespace {

// Parts are named p0, p1 and so on in list order, 0.05 apart along x, which is how the tests find
// them again.
std::string device(const std::vector<std::string>& parts) {
    std::string kids;
    int i = 0;
    for (auto& p : parts) {
        if (!kids.empty()) kids += ",";
        kids += "{\"name\": \"p" + std::to_string(i) + "\", \"part\": \"" + p + "\", \"position\": [" +
                std::to_string(0.05 * i) + ", 0.1, 0]}";
        ++i;
    }
    return "{\"devices\": [\"robot\"], \"objects\": [{\"name\": \"robot\", \"part\": \"body.root\", \"components\": "
           "[{\"type\": \"midevice\", \"devicename\": \"Robot\"}, {\"type\": \"eng.RigidBody\", \"isKinematic\": "
           "true}], \"children\": [" +
           kids + "]}]}";
}

// Copies the bytes because the buffer need not be aligned for an int32. The caller must make sure
// that at least four bytes exist.
std::int32_t announced(const eng::Bytes& b) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data(), 4);
    return v;
}

TEST(Concave, AnnouncedLengthIsThePacketEveryStep) {
    std::mt19937 rng(7);
    const char* kinds[] = {"body.concave", "led.onecolor", "joint.hinge"};
    for (int trial = 0; trial < 6; ++trial) {
        std::vector<std::string> parts;
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i) parts.push_back(kinds[rng() % 3]);
        // Replaces the list only after the draws, so the random sequence of the later trials does
        // not depend on this line.
        if (trial == 0) parts = {"body.concave", "led.onecolor"};
        Rig rig(device(parts));
        auto* m = rig.root->get<msystem>();
        for (int step = 0; step < 500; ++step) {
            // Moves p0 at steps 0, 97, 194 and so on, so that moving and resting packets
            // alternate: step 97 gives height 0.11, step 194 gives 0.12.
            if (step % 97 == 0) rig.at("p0")->transform().setLocalPosition({0, 0.1f + 0.01f * float(step % 3), 0});
            rig.frames(1);
            const eng::Bytes b = m->_getnetworkpacket();
            if (b.empty()) continue;
            ASSERT_GE(b.size(), 4u);
            ASSERT_EQ(std::size_t(announced(b)), b.size()) << "trial " << trial << " step " << step;
        }
    }
}

TEST(Concave, LoneRestingBodySendsOncePerKeyFrameDelay) {
    Rig rig(device({"body.concave"}));
    auto* m = rig.root->get<msystem>();
    auto* c = rig.part<concavehelper>("p0");
    EXPECT_EQ(m->_getnetworkpacket().size(), 32u);  // first piece
    int sent = 0, frames = 0;
    for (; frames < 60; ++frames) {  // 1.2 s of frames
        rig.frames(1);
        // One key frame fits: 1.2 s holds one delay of about a second, not two.
        if (!m->_getnetworkpacket().empty()) ++sent;
    }
    EXPECT_EQ(sent, 1);  // after the delay, one key frame
    // The edge cases of the resting rule.
    const std::int32_t now = rig.w.clock().tickMs();
    c->lastsendtick = now - 500;
    c->lastv = c->object().transform().position();
    c->lastq = c->object().transform().rotation();
    EXPECT_TRUE(c->unchanged(now));
    // A quaternion component off by 0.05 still counts as resting, whereas 0.002 in position, tried
    // next, does not.
    c->lastq.x += 0.05f;
    EXPECT_TRUE(c->unchanged(now));
    c->lastv.y += 0.002f;
    EXPECT_FALSE(c->unchanged(now));
    // Undoing the shift leaves elapsed time as the sole reason for the next refusal: 1001 ms,
    // against 500 ms before.
    c->lastv.y -= 0.002f;
    c->lastsendtick = now - 1001;
    EXPECT_FALSE(c->unchanged(now));
}

}  // namespace
