/*
 * Checks the substub component on a bare world: how it derives a class name, how it frames and
 * reads network packets, and which hooks one step calls. A packet starts with a four-byte length
 * that counts itself, followed by the pieces that the registered hooks append, and reading hands
 * the same pieces back in order. The last test goes through a device scene instead, where loading
 * stores the block program and a separate later call reads it into the interpretor. The client
 * flag is static and outlives a test, so the dispatch test puts it back to 0.
 */
#include <gtest/gtest.h>

#include "blocks/interpretor.h"
#include "components/devicescene.h"
#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "localisation/language.h"

namespace {

// Letters are lowered, digits kept and the rest dropped, underscore and the degree sign included,
// so input made of punctuation gives an empty name.
TEST(StubNames, ModuleNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Mon Robot n°2", "monrobotn2"}, {"!?-- ,;", ""}, {"ABC_def 09", "abcdef09"}, {"", ""}};
    for (auto& c : cases) EXPECT_EQ(substub::nametopythonclass(c.in), c.out) << c.in;
}

// A piece handler of a fixed size, recording what it was handed.
struct PacketTest : ::testing::Test {
    eng::World w;
    substub* s = nullptr;
    std::vector<std::int32_t> reads;
    void SetUp() override {
        partlibrary::registertypes();
        auto* root = w.create("dev");
        root->add<msystem>();
        s = root->add<substub>();
        w.frame(0.02);
        // Two pieces of four bytes each, holding 10 and 11, so that the order of the pieces shows
        // in what is read back.
        for (int k = 0; k < 2; ++k) {
            // The hook adds to len instead of assigning it, because both pieces share the one
            // total.
            s->_externgetnetworkpacketlen.add([](bool, std::int32_t& len) { len += 4; });
            s->_externgetnetworkpacket.add([k](eng::Bytes& b) { vantormain::push(b, std::int32_t(10 + k)); });
            s->_externreceivenetworkpacket.add([this](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
                std::int32_t v;
                // The length test comes first, so a piece stops at the announced end even when the
                // buffer holds more bytes.
                if (len - pos >= 4 && vantormain::pop(b, pos, v)) reads.push_back(v);
            });
        }
    }
};

TEST_F(PacketTest, FramingAndForgedLengths) {
    eng::Bytes p = s->getnetworkpacket();
    // Four bytes of length plus two pieces of four make 12.
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(s->getnetworkpacketlen(true), 12);
    s->receivenetworkpacket(p);
    EXPECT_EQ(reads, (std::vector<std::int32_t>{10, 11}));
    // The announced length and the real size each limit the reading. With {8, 12} the first piece
    // ends at 8 and nothing is left for the second; with {1 << 30, 11} the 11 bytes hold the
    // length, one piece and three spare bytes, so one piece is read.
    struct Case {
        std::int32_t announced;
        std::size_t bytes;  // of the packet actually received
        std::size_t pieces;
    } cases[] = {{12, 12, 2}, {12, 3, 0}, {12, 4, 0}, {12, 8, 1}, {8, 12, 1}, {0, 12, 0}, {-5, 12, 0},
                 {1 << 30, 11, 1}, {4, 4, 0}};
    for (auto& c : cases) {
        reads.clear();
        eng::Bytes b = p;
        // The length is stored low byte first; -5 becomes fb ff ff ff.
        b[0] = std::uint8_t(c.announced), b[1] = std::uint8_t(c.announced >> 8);
        b[2] = std::uint8_t(c.announced >> 16), b[3] = std::uint8_t(c.announced >> 24);
        // Cut after the length is written, since the three-byte case would have no b[3] to write
        // to.
        b.resize(c.bytes);
        s->receivenetworkpacket(b);
        EXPECT_EQ(reads.size(), c.pieces) << c.announced << " " << c.bytes;
    }
}

TEST(StubPacket, NoPiecesGiveAnEmptyPacket) {
    eng::World w;
    partlibrary::registertypes();
    auto* root = w.create("dev");
    root->add<msystem>();
    auto* s = root->add<substub>();
    w.frame(0.02);
    // Without pieces the length itself is left out too, so the result is 0 and not 4.
    EXPECT_EQ(s->getnetworkpacketlen(true), 0);
    EXPECT_TRUE(s->getnetworkpacket().empty());
    EXPECT_EQ(root->get<msystem>()->_getnetworkpacketlen(true), 0);
}

// Which hooks a step calls, for each state of the device.
TEST(StubDispatch, Matrix) {
    eng::World w;
    partlibrary::registertypes();
    auto* root = w.create("dev");
    auto* m = root->add<msystem>();
    auto* s = root->add<substub>();
    w.frame(0.02);
    std::string calls;
    s->sexterntouis.add([&] { calls += "t"; });
    s->sexternfromuis.add([&] { calls += "f"; });
    s->sexternsimnoprog.add([&] { calls += "n"; });
    s->sexternsim.add([&] { calls += "s"; });
    s->sexterntouis2.add([&] { calls += "2"; });
    // Expected letters are in call order. A connected client or a stopped device calls nothing.
    // Manual mode gives "tf" when monitored and nothing otherwise; automatic mode gives "s", with
    // "n" before it when no program runs and "t" and "2" around it when monitored.
    struct Case {
        int client;
        bool run, manual, monitored, prog;
        const char* calls;
    } cases[] = {
        {1, true, false, true, false, ""},  {0, false, false, true, false, ""}, {0, true, true, false, false, ""},
        {0, true, true, true, false, "tf"}, {0, true, false, false, false, "ns"}, {0, true, false, false, true, "s"},
        {0, true, false, true, false, "tns2"}, {0, true, false, true, true, "ts2"}, {5, true, true, true, true, ""},
    };
    for (auto& c : cases) {
        calls.clear();
        vantormain::multiuserclientconnected = c.client;
        s->run = c.run;
        s->manual = c.manual;
        m->monitoredios = c.monitored;
        s->progrunning = c.prog;
        s->step();
        EXPECT_EQ(calls, c.calls) << c.client << c.run << c.manual << c.monitored << c.prog;
    }
    // The last case leaves 5 in this static, which would silence the step in later tests of the
    // same process.
    vantormain::multiuserclientconnected = 0;
}

}  // namespace

// A device scene's root may carry its block program: read after the load sequence; a program that does
// not read is named, a "blocks" that is no text refuses the scene.
TEST(DeviceScenePrograms, StoredProgramsReadAfterTheLoadSequence) {
    eng::World w;
    w.makeCurrent();
    // magic, version 103, no variables, one block: the starter at (10, 20)
    const std::string starter = "5a00450052004100560055005200410067000000000000000100000001000006ffffffff00000000"
                                "ffffffffffffffffffffffffffffffffffffffff0a0000001400000000000000";
    // The argument is pasted in as raw JSON, so the caller adds the quotes; a bare 12 is therefore
    // a number and not text.
    auto scene = [&](const std::string& blocks) {
        return R"({"devices": ["r"], "objects": [{"name": "r", "part": "body.root", "blocks": )" + blocks + "}]}";
    };
    auto l = devicescene::load(w, scene("\"" + starter + "\""));
    ASSERT_TRUE(l) << l.error;
    ASSERT_EQ(l.programs.size(), 1u);
    w.runFrames(5, 0.02);
    EXPECT_EQ(devicescene::loadprograms(l), "");
    auto* vm = l.devices[0]->get<interpretor>();
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->myiS._iSis.size(), 1u);
    EXPECT_EQ(vm->myiS._iSis[0].id, 0x6000001u);
    EXPECT_EQ(vm->myiS._iSis[0].y, 20);

    auto bad = devicescene::load(w, scene("\"00ff\""));
    // Loading accepts the text unread; the failure appears when loadprograms runs, under the
    // device's name.
    ASSERT_TRUE(bad) << bad.error;
    w.runFrames(5, 0.02);
    EXPECT_NE(devicescene::loadprograms(bad).find("r: the stored block program does not read"), std::string::npos);
    EXPECT_FALSE(devicescene::load(w, scene("12")));
}
