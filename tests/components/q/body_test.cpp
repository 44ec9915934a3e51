#include "components/subbasicbody.h"
#include "engine/physics/rigidbody.h"
#include "tests/components/q/rig.h"

using qtest::Rig;

namespace {

std::string bodyscene(const char* mass) {
    return std::string("{\"devices\": [\"robot\"], \"objects\": [{\"name\": \"robot\", \"part\": \"body.body\", "
                       "\"position\": [0, 1, 0], \"components\": [{\"type\": \"eng.RigidBody\", \"mass\": ") +
           mass + "}]}]}";
}

TEST(Body, MassRuleAtRun) {
    struct {
        const char* mass;
        bool fixed;
    } cases[] = {{"0.0001", false}, {"0.00009", true}, {"1", false}};
    for (auto& c : cases) {
        Rig rig(bodyscene(c.mass));
        auto* b = rig.root->get<eng::RigidBody>();
        rig.run(10);
        EXPECT_EQ(b->isKinematic(), c.fixed) << c.mass;
        const float y = rig.root->transform().position().y;
        if (c.fixed) EXPECT_FLOAT_EQ(y, 1) << c.mass;
        else EXPECT_LT(y, 1) << c.mass;  // falls
        rig.stop();
    }
}

TEST(Body, DefaultColourAndWorldPosePiece) {
    Rig rig(bodyscene("1"));
    auto* p = rig.root->get<subbasicbody>();
    EXPECT_EQ(p->shapecolor, (eng::Color32{250, 198, 0, 255}));
    auto* m = rig.root->get<msystem>();
    const eng::Bytes packet = m->_getnetworkpacket();
    EXPECT_EQ(packet.size(), 32u);
    rig.root->transform().setPosition({3, 4, 5});
    m->_receivenetworkpacket(packet);
    EXPECT_FLOAT_EQ(rig.root->transform().position().y, 1);
    eng::Bytes shortp(packet.begin(), packet.begin() + 20);
    m->_receivenetworkpacket(shortp);  // too short: the pose stays
    EXPECT_FLOAT_EQ(rig.root->transform().position().y, 1);
}

}  // namespace
