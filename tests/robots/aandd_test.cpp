// The game robot as a user meets it: placed from its shipped device file as the browser places it, driven
// and firing from Python, its arm's swing, its projectiles, its sensors, breaking joints and its packet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "components/substub.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "robots/aandd.h"
#include "tests/robots/placed.h"

namespace {

struct Aandd : robottest::Placed {
    Aandd() : robottest::Placed("data/examples/aandd.json") {}
    angelanddemon& bot() { return robot<angelanddemon>(); }
    aandlaunch& arm() { return *bot().arm(); }
    Driving& drive() { return *dynamic_cast<Driving*>(bot().driving.get()); }
    float rvel() {
        float r = 0, l = 0;
        drive().getvelocity(r, l);
        return r;
    }
    float lvel() {
        float r = 0, l = 0;
        drive().getvelocity(r, l);
        return l;
    }
};

std::int32_t i32at(const robottest::Bytes& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float f32at(const robottest::Bytes& b, std::size_t at) {
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(Aandd, PaletteAndPythonCallsWithTheirErrors) {
    Aandd p;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->get<substub>(), nullptr);
    std::string cats, blks;
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "Anges et démons#2#ff6699");
    EXPECT_EQ(eng::text::split(blks, "\r\n").size(), 4u);
    language::newlang = "en";
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "Angel and Daemon#2#ff6699");
    EXPECT_EQ(eng::text::split(blks, "\r\n")[1], "regular#2#e000007#Fire a projectile#f06080#f0bfff");
    language::newlang = "fr";
    struct Case {
        const char* call;
        int grm, glm;
        const char* error;
    };
    const Case cases[] = {
        {"aandd.mot(150, -150)", 100, -100, ""},
        {"aandd.mot(20.9, 0)", 20, 0, ""},
        {"aandd.mot(\"x\", 5)", 0, 5, ""},
        {"aandd.mot(1)", 0, 0, "aandd.mot expect 2 arguments"},
        {"aandd.shoot(1)", 0, 0, "aandd.shoot expect no arguments"},
        {"aandd.disttoenemy(2)", 0, 0, "aandd.disttoenemy expect no argument"},
        {"aandd.disttonotanenemy(a=1)", 0, 0, "aandd.disttonotanenemy expect no argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.run(4, std::string("import aandd\n") + c.call + "\nwhile True:\n    pass\n");
        EXPECT_EQ(p.bot().grm, c.grm);
        EXPECT_EQ(p.bot().glm, c.glm);
        if (*c.error) EXPECT_NE(p.error().find(c.error), std::string::npos) << p.error();
        else EXPECT_EQ(p.error(), "");
        p.root->get<ipython>()->lasterror.clear();
        p.stop();
    }
    p.run(3, "aandd.mot(1, 2)\n");
    EXPECT_NE(p.error().find("no aandd module imported"), std::string::npos) << p.error();
    p.stop();
}

// aandd.mot(right, left): the right power drives the right wheel in the automatic and the manual mode.
TEST(Aandd, TheRightPowerReachesTheRightWheel) {
    Aandd p;
    p.run(6, "import aandd\naandd.mot(50, 0)\nwhile True:\n    pass\n");
    EXPECT_FLOAT_EQ(p.rvel(), 50);
    EXPECT_FLOAT_EQ(p.lvel(), 0);
    p.root->get<msystem>()->monitoredios = true;
    p.bot().setmanual();
    robotlink::writebar(p.bot().scrm, 0.75f);
    robotlink::writebar(p.bot().sclm, 0.5f);
    p.frames(2);
    EXPECT_FLOAT_EQ(p.rvel(), 100);
    EXPECT_FLOAT_EQ(p.lvel(), 0);
    p.stop();
}

// A shot swings the arm to +90 in 0.2 s, releasing at 60, then back in 2 s; a request during the swing is lost.
TEST(Aandd, TheArmThrowsOnceASwingAndLosesRequestsMeanwhile) {
    Aandd p;
    p.run(2, "import aandd\nwhile True:\n    pass\n");
    p.bot().requestshot();
    std::vector<float> angles;
    int released = -1;
    for (int i = 0; i < 30; ++i) {
        p.frames(1);
        angles.push_back(p.arm().armangle());
        if (released < 0 && p.bot().projectiles() == 1) released = i;
    }
    ASSERT_GE(released, 0);
    EXPECT_GE(angles[std::size_t(released)], 60 - 1e-3);
    EXPECT_LT(angles[std::size_t(released) - 1], 60);
    EXPECT_NEAR(*std::max_element(angles.begin(), angles.end()), 90, 1e-3);
    EXPECT_FALSE(p.arm().projectile->activeSelf());
    // Thrown forward, towards the target.
    const eng::vec3 flying = p.bot().projectilesparents->children()[0]->transform().position();
    EXPECT_GT(flying.z, p.root->transform().position().z + 0.8f) << flying.x << " " << flying.y << " " << flying.z;
    p.bot().requestshot();  // 0.6 s after the first: lost
    p.frames(10);
    EXPECT_EQ(p.bot().projectiles(), 1);
    p.frames(90);  // back and reloaded
    EXPECT_NEAR(p.arm().armangle(), -90, 1e-3);
    EXPECT_TRUE(p.arm().projectile->activeSelf());
    p.bot().requestshot();
    p.frames(15);
    EXPECT_EQ(p.bot().projectiles(), 2);
    // Fired projectiles are gone 10 s after they left; the one on the arm stays.
    p.frames(520);
    EXPECT_EQ(p.bot().projectiles(), 0);
    EXPECT_TRUE(p.arm().projectile.get() != nullptr);
    p.stop();
}

TEST(Aandd, SensorsReadTheirLayersOr400) {
    Aandd p;
    auto* se = dynamic_cast<Angelanddemonussensor*>(p.bot().se.get());
    auto* sne = dynamic_cast<Angelanddemonussensor*>(p.bot().sne.get());
    const eng::vec3 g1 = se->gref1->transform().position();
    p.find("target")->transform().setPosition({0, 0.5f, g1.z + 1.5f + 0.3f});
    p.frames(2);
    EXPECT_EQ(se->distance, 15);
    EXPECT_EQ(sne->distance, 400);  // the target is an enemy: the other sensor does not see it
    p.find("target")->transform().setPosition({0, 0.5f, 80});
    p.frames(2);
    EXPECT_EQ(se->distance, 400);
}

// The packet: 180 bytes standing, 208 with one projectile flying; a peer's count that its size does not
// carry, or too many projectiles, is not applied.
TEST(Aandd, PacketLayoutCountsAndRefusals) {
    Aandd p;
    p.run(100, "import aandd\nwhile True:\n    pass\n");  // settled
    auto& a = p.bot();
    robottest::Bytes b = a.getnetworkpacket();
    ASSERT_EQ(b.size(), 180u);
    EXPECT_EQ(i32at(b, 0), 180);
    const eng::vec3 root = p.root->transform().position();
    EXPECT_FLOAT_EQ(f32at(b, 4), root.x);
    EXPECT_FLOAT_EQ(f32at(b, 8), root.y);
    EXPECT_EQ(i32at(b, 172), 1);
    EXPECT_EQ(i32at(b, 176), 0);
    p.frames(1);
    EXPECT_EQ(a.getnetworkpacketlen(true), 0);  // nothing moved, within the key-frame delay
    EXPECT_EQ(a.getnetworkpacketlen(false), 180);
    a.requestshot();
    p.frames(12);
    b = a.getnetworkpacket();
    ASSERT_EQ(b.size(), 208u);
    EXPECT_EQ(i32at(b, 172), 0);
    EXPECT_EQ(i32at(b, 176), 1);
    p.stop();

    // A client: the same packet builds one projectile; n = 1000 in 180 bytes or 65 in their size change nothing.
    Aandd c;
    vantormain::multiuserclientconnected = 1;
    c.bot().receivenetworkpacket(b);
    EXPECT_EQ(c.bot().projectiles(), 1);
    EXPECT_FALSE(c.arm().projectile->activeSelf());
    robottest::Bytes lie(180, 0);
    const std::int32_t len = 180, n = 1000;
    std::memcpy(lie.data(), &len, 4);
    std::memcpy(lie.data() + 176, &n, 4);
    c.bot().receivenetworkpacket(lie);
    EXPECT_EQ(c.bot().projectiles(), 1);
    robottest::Bytes many(180 + 28 * 65, 0);
    const std::int32_t len2 = 180 + 28 * 65, n2 = 65;
    std::memcpy(many.data(), &len2, 4);
    std::memcpy(many.data() + 176, &n2, 4);
    c.bot().receivenetworkpacket(many);
    EXPECT_EQ(c.bot().projectiles(), 1);
    vantormain::multiuserclientconnected = 0;
}

std::string hexof(const robottest::Bytes& b) {
    std::string s;
    char h[3];
    for (auto c : b) {
        std::snprintf(h, sizeof h, "%02x", unsigned(c));
        s += h;
    }
    return s;
}

std::string posearg(const char* name, const eng::vec3& p, const eng::quat& q) {
    char b[320];
    std::snprintf(b, sizeof b, " %s=%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g", name, p.x, p.y, p.z, q.x, q.y, q.z, q.w);
    return b;
}

std::string writer(angelanddemon& a, const std::string& moved = "") {
    auto& rt = a.object().transform();
    std::string args = moved.empty() ? posearg("root", rt.position(), rt.rotation()) : moved;
    const std::pair<const char*, eng::Object*> named[] = {{"torso", a.torso.get()}, {"larm", a.larm.get()},
        {"rarm", a.rarm.get()}, {"lwheel", a.lwheel.get()}, {"rwheel", a.rwheel.get()}};
    for (auto [n, o] : named) args += posearg(n, o->transform().localPosition(), o->transform().localRotation());
    args += a.arm()->projectile->activeSelf() ? " shown=1" : " shown=0";
    for (eng::Object* c : a.projectilesparents->children())
        args += posearg("proj", c->transform().localPosition(), c->transform().localRotation());
    FILE* f = popen(("python3 '" + robottest::source("tests/robots/q/aandd_packet.py") + "'" + args).c_str(), "r");
    if (!f) return "no python3";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    const int rc = pclose(f);
    EXPECT_EQ(rc, 0) << args;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

robottest::Bytes unhex(const std::string& h) {
    robottest::Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(std::uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

struct Client {
    Client() { vantormain::multiuserclientconnected = 1; }
    ~Client() { vantormain::multiuserclientconnected = 0; }
};

// The packet against one an independent struct writer (tests/robots/q/aandd_packet.py) makes from the
// robot's poses; a client given it rebuilds the same packet; a count its size does not carry moves nothing.
TEST(Aandd, PacketEqualsAnIndependentWriter) {
    Aandd p;
    p.run(100, "import aandd\nwhile True:\n    pass\n");
    auto& a = p.bot();
    EXPECT_EQ(hexof(a.getnetworkpacket()), writer(a)) << "standing, n = 0";
    a.requestshot();
    p.frames(12);
    ASSERT_EQ(a.projectiles(), 1);
    const std::string one = writer(a);
    EXPECT_EQ(hexof(a.getnetworkpacket()), one) << "one projectile flying, n = 1";
    p.stop();

    Aandd c;
    Client client;
    c.bot().receivenetworkpacket(unhex(one));
    // The client applies every pose, the flag and the count; the root's rotation is normalised on the way in.
    robottest::Bytes got = c.bot().getnetworkpacket(), want = unhex(one);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t at = 16; at < 32; at += 4) {
        EXPECT_NEAR(f32at(got, at), f32at(want, at), 1e-6) << at;
        std::memset(got.data() + at, 0, 4);
        std::memset(want.data() + at, 0, 4);
    }
    EXPECT_EQ(hexof(got), hexof(want));
    // A well-formed packet of a standing client moved 1 unit, saying n = 1000 in its 180 bytes: refused whole.
    Aandd d;
    const eng::vec3 at = d.root->transform().position() + eng::vec3(1, 0, 0);
    robottest::Bytes lie = unhex(writer(d.bot(), posearg("root", at, d.root->transform().rotation())));
    ASSERT_EQ(lie.size(), 180u);
    const std::int32_t n = 1000;
    std::memcpy(lie.data() + 176, &n, 4);
    const std::string before = hexof(d.bot().getnetworkpacket());
    d.bot().receivenetworkpacket(lie);
    EXPECT_EQ(hexof(d.bot().getnetworkpacket()), before);
    EXPECT_EQ(d.bot().projectiles(), 0);
    // The same packet with its count mended moves it: the refusal above is the count's alone.
    const std::int32_t zero = 0;
    std::memcpy(lie.data() + 176, &zero, 4);
    d.bot().receivenetworkpacket(lie);
    EXPECT_FLOAT_EQ(d.root->transform().position().x, at.x);
}

// A load beyond 400 breaks a drive hinge; the restore rebuilds it where it was and driving works again.
TEST(Aandd, ABrokenJointIsRebuiltAtTheRestore) {
    Aandd p;
    p.run(2, "import aandd\naandd.mot(40, 40)\nwhile True:\n    pass\n");
    auto* right = p.bot().rwheel->get<eng::RigidBody>();
    ASSERT_NE(right, nullptr);
    const eng::vec3 axis = dynamic_cast<eng::HingeJoint*>(p.bot().hjs[0].get())->axis();
    for (int i = 0; i < 20 && p.bot().hjs[0]; ++i) {
        right->addForce({0, 0, 5000}, eng::ForceMode::Force);
        p.frames(1);
    }
    ASSERT_FALSE(p.bot().hjs[0]);
    ASSERT_EQ(p.bot().destroyedjoints.size(), 1u);
    EXPECT_EQ(p.bot().destroyedjoints[0].isawheel, 1);
    p.stop();
    p.root->get<msystem>()->restore();
    p.frames(1);
    auto* j = dynamic_cast<eng::HingeJoint*>(p.bot().hjs[0].get());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j, p.drive().hjr.get());
    EXPECT_EQ(j->axis(), axis);
    EXPECT_EQ(j->connectedBody(), p.root->get<eng::RigidBody>());
    EXPECT_TRUE(p.bot().destroyedjoints.empty());
    p.run(6, "import aandd\naandd.mot(40, 40)\nwhile True:\n    pass\n");
    EXPECT_FLOAT_EQ(j->motor().targetVelocity, -80);
    p.stop();
}

}  // namespace
