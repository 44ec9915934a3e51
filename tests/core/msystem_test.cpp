/*
 * Covers the device component msystem and its part component msubsystem without physics. Work such
 * as save, load, clone, run and restore is passed on to hooks that the tests register, and several
 * requests are merely noted by the call and carried out in the next frame, which is why the tests
 * check before and after world.frame. Activation records the initial state, so anything it should
 * capture is set up first. The rest checks text handling: the mini console, the device list for
 * blocks, material names and registered type names.
 */
#include <gtest/gtest.h>

#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/core/reflect.h"
#include "localisation/language.h"

namespace {

struct MsystemTest : ::testing::Test {
    eng::World world;
    // The object and displayname get the same text; the list test relies on such names with a #
    // number.
    msystem* device(const std::string& displayname) {
        auto* o = world.create(displayname);
        auto* m = o->add<msystem>();
        m->displayname = displayname;
        return m;
    }
};

TEST_F(MsystemTest, DeviceWithoutHandlersSavesZeroAndGetsNoLoad) {
    auto* m = device("a#1");
    eng::Bytes buff;
    EXPECT_TRUE(m->save(buff));
    // Even with no handler a zero length of four bytes is written, so a stored device still has a
    // well-formed block.
    EXPECT_EQ(buff, (eng::Bytes{0, 0, 0, 0}));
    std::int32_t pos = 0;
    EXPECT_TRUE(m->load(buff, pos));
    // Nothing is consumed when no load handler exists.
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(m->_getnetworkpacketlen(true), 0);
    EXPECT_TRUE(m->_getnetworkpacket().empty());
    EXPECT_FALSE(m->_externalexchange({1}).has_value());
    EXPECT_EQ(m->getpaldef(), "");
}

TEST_F(MsystemTest, PayloadHandlersAndDeferredLoadNextFrame) {
    auto* m = device("a#1");
    // The handler writes its own length, 4, before the value 42, which makes the 8 bytes expected
    // below.
    m->externsave.add([](eng::Bytes& b) {
        vantormain::push(b, std::int32_t(4));
        vantormain::push(b, std::int32_t(42));
        return true;
    });
    std::int32_t loaded = 0;
    m->externload.add([&](eng::Bytes& b, std::int32_t& pos) { return vantormain::pop(b, pos, loaded); });
    eng::Bytes buff;
    m->save(buff);
    EXPECT_EQ(buff.size(), 8u);
    // Skips the length, because the load handler pops its value from the start of what it is
    // given.
    m->deferedload = eng::Bytes(buff.begin() + 4, buff.end());
    EXPECT_EQ(loaded, 0);
    world.frame(0.02);
    EXPECT_EQ(loaded, 42);
    // Cleared after use, so the same data is not loaded again in a later frame.
    EXPECT_FALSE(m->deferedload.has_value());
}

TEST_F(MsystemTest, CloneHookRunsInTheNextFrameWithTheSource) {
    auto* a = device("a#1");
    auto* b = device("a#2");
    msystem* seen = nullptr;
    int calls = 0;
    b->externclone.add([&](msystem& src) {
        seen = &src;
        ++calls;
    });
    // The call just remembers the source; the hook runs in the next frame, once, and the request
    // is then dropped.
    b->clone(*a);
    EXPECT_EQ(calls, 0);
    world.frame(0.02);
    EXPECT_EQ(seen, a);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(b->pleaseclone.alive());
    world.frame(0.02);
    EXPECT_EQ(calls, 1);
    // Without a handler the request is cleared too.
    auto* c = device("a#3");
    c->clone(*a);
    world.frame(0.02);
    EXPECT_FALSE(c->pleaseclone.alive());
}

TEST_F(MsystemTest, RunClearsQueuesAndStopEnds) {
    auto* m = device("a#1");
    int warm = 0, term = 0;
    m->externwarmupeevent.add([&] { ++warm; });
    m->externterminateevent.add([&] { ++term; });
    m->msgdatas = {"x"};
    m->msgfrom = {"b#1"};
    m->console = "old\n";
    m->run();
    EXPECT_TRUE(m->isruning);
    EXPECT_TRUE(m->msgdatas.empty() && m->msgfrom.empty());
    EXPECT_EQ(*m->console, "");
    m->pleaserun = true;
    world.frame(0.02);
    // One warm-up came from the direct run() and one from pleaserun, which the frame picked up.
    EXPECT_EQ(warm, 2);
    m->stop();
    EXPECT_FALSE(m->isruning);
    EXPECT_EQ(term, 1);
}

TEST_F(MsystemTest, RestorePutsBackPoseRecordedAtActivation) {
    auto* o = world.create("dev");
    // The pose is set before the component is added, since adding it to an active object records
    // the pose at once.
    o->transform().setPosition({1, 2, 3});
    o->transform().setLocalScale({2, 2, 2});
    auto* m = o->add<msystem>();  // activation records the initial state
    int restored = 0;
    m->externrestore.add([&] { ++restored; });
    o->transform().setPosition({9, 9, 9});
    o->transform().setLocalScale({1, 1, 1});
    m->restore();
    EXPECT_EQ(o->transform().position(), eng::vec3(1, 2, 3));
    EXPECT_EQ(o->transform().localScale(), eng::vec3(2, 2, 2));
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(m->remotenum, -1);
    EXPECT_EQ(m->imass, 0.0f);  // no rigid body
}

TEST(MsystemConsole, PrintKeepsTheLastLinesAndChangeLastLine) {
    eng::World w;
    auto* m = w.create("d")->add<msystem>();
    m->printminiconsole("nothing shown without a console");
    // Printing does not create a console where none is set.
    EXPECT_FALSE(m->console.has_value());
    m->console = "";
    for (auto* s : {"a", "b", "c"}) m->printminiconsole(s);
    // Three lines were printed and the oldest is gone. The text kept counts as three lines by
    // howmanylines, which includes the empty piece after the last newline.
    EXPECT_EQ(*m->console, "b\nc\n");
    m->changelastlineminiconsole("xyz_");
    EXPECT_EQ(*m->console, "b\nxyz_\n");
    // With no newline in the text, the whole text is the last line and gets replaced.
    m->console = "abc";
    m->changelastlineminiconsole("xyz_");
    EXPECT_EQ(*m->console, "xyz_");
    EXPECT_EQ(msystem::howmanylines("a\nb\n"), 3);
}

TEST(MsystemConsole, FollowJumpsFarAndGlidesNear) {
    eng::World w;
    auto* m = w.create("d")->add<msystem>();
    // Target is (screen x - 50, screen y + 50).
    m->consoleposition = {0, 0, 0};
    m->followconsole({200, -50, 0});  // 150 px away on x: jumps
    EXPECT_EQ(m->consoleposition, eng::vec3(150, 0, 0));
    // The target is x 170 and the console is at 150, so it moves 20 / 20 = 1.
    m->followconsole({220, -50, 0});  // 20 px away on x: moves one twentieth
    EXPECT_FLOAT_EQ(m->consoleposition.x, 151.0f);
    eng::vec3 before = m->consoleposition;
    // A NaN position is ignored; stored once, it would spoil each later step computed from it.
    m->followconsole({NAN, 0, 0});
    EXPECT_EQ(m->consoleposition, before);
}

TEST_F(MsystemTest, SyslistSortsByOrdinalIgnoringCaseAndEscapesSharp) {
    device("b#1");
    device("A#2");
    device("_x#1");
    device("Zed#1");
    language::newlang = "fr";
    std::string r = msystem::replacesyslist("Envoyer {V} vers {V[$syslist$]}");
    // "_x" comes after "Zed", which follows from comparing upper-case letters: "_" has a higher
    // code than "Z" but a lower one than "a". The plain {V} is untouched, and # becomes $SHARP$
    // inside the list.
    EXPECT_EQ(r, "Envoyer {V} vers {V[(édition...);A$SHARP$2;b$SHARP$1;Zed$SHARP$1;_x$SHARP$1]}");
    EXPECT_EQ(msystem::replacesharp("a#b"), "a$SHARP$b");
}

TEST(MsystemNames, SameMaterialNameCutsAtInstance) {
    EXPECT_TRUE(msystem::issamename("Red (Instance)", "Red"));
    EXPECT_TRUE(msystem::issamename("Red (Instance) (Instance)", "Red (Instance)"));
    EXPECT_FALSE(msystem::issamename("Red", "Blue"));
    // Two missing materials do not count as the same one.
    EXPECT_FALSE(msystem::issamemat(nullptr, nullptr));
}

TEST(Msubsystem, DefaultsAndVisibilityFlag) {
    eng::World w;
    auto* part = w.create("part")->add<msubsystem>();
    std::string err = "x";
    EXPECT_EQ(part->spawned(err), 0);
    // The error text is cleared, not left at its old "x".
    EXPECT_EQ(err, "");
    EXPECT_FALSE(part->getprops().has_value());
    part->setvisibility(false);
    EXPECT_FALSE(part->visibility());
    part->object().transform().setPosition({1, 0, 0});
    part->saveinitial();
    part->object().transform().setPosition({5, 0, 0});
    part->restore();
    EXPECT_EQ(part->object().transform().position(), eng::vec3(1, 0, 0));
}

TEST(Msubsystem, StalePanelCopiesGoAtActivation) {
    eng::World w;
    auto* part = w.create("part");
    auto* holder = w.create("panel holder", part);
    // Has the same name as the holder but does not contain the panel that ios points to, and that
    // is how the stale copy is told from the real one.
    auto* stale = w.create("panel holder", part);
    auto* other = w.create("other", part);
    auto* panel = w.create("panel", holder);
    // Inactive so that ios is set before activation does the clean-up; the frame afterwards lets
    // the removal take effect.
    part->setActive(false);
    auto* ms = part->add<msubsystem>();
    ms->ios = panel;
    part->setActive(true);
    w.frame(0.02);
    EXPECT_EQ(part->childCount(), 2);
    EXPECT_EQ(part->child(0), holder);
    EXPECT_EQ(part->child(1), other);
    (void)stale;
}

TEST(Markers, RegisteredUnderStoredNames) {
    msystem::registertypes();
    auto& reg = eng::reflect::Registry::global();
    ASSERT_NE(reg.find("midevice"), nullptr);
    EXPECT_NE(reg.find("midevice")->member("devicename"), nullptr);
    EXPECT_NE(reg.find("misubdevice")->member("subdevicename"), nullptr);
    EXPECT_NE(reg.find("msubsystem")->member("visibility"), nullptr);
    // Checks the position too: defaulthigh has to stay the first registered member.
    EXPECT_EQ(reg.find("msystem")->members.front().name, "defaulthigh");
}

}  // namespace
