// Cables on a driven clock with the real rope: spawn points, freezing, highlights, picking, Stop and Run,
// dead ends, and the frozen tube following its linked object.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/rope.h"
#include "core/vantormain.h"
#include "deviceeditor/vlinkui.h"
#include "components/wire.h"
#include "engine/widgets/colorpicker.h"
#include "engine/core/ray.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/rope.h"
#include "engine/render/material.h"

namespace {

// The fixture tests lay cables between plain objects and advance the world in fixed 0.02 s frames,
// so timing depends only on the number of frames. Cable records live in static lists on wire
// rather than in the world, so SetUp empties both lists and lowers the global run flag before
// building anything. It then makes the rope model, attaches the wire component and puts a and b
// one unit apart. A test typically creates a cable through wr, steps the clock, then inspects the
// record in thewires and the Rope behind it.
struct Cables : testing::Test {
    eng::World w;
    wire* wr = nullptr;
    eng::Object *a = nullptr, *b = nullptr, *model = nullptr;

    void SetUp() override {
        wire::thewires.clear();
        wire::initialwires.clear();
        vantormain::globalrun = false;
        model = wire::makeropemodel(w);
        wr = w.create("wires")->add<wire>();
        wr->ropemodel = eng::Ref<eng::Object>(model);
        a = w.create("a");
        a->transform().setPosition({0, 1, 0});
        b = w.create("b");
        b->transform().setPosition({1, 1, 0});
    }
    ::Rope* rope(std::size_t i) { return wire::thewires[i].rope->get<::Rope>(); }
    // Rounds the quotient because a division such as 1.2 / 0.02 may land just under 60, and
    // truncating would lose a frame.
    void run(double seconds) {
        for (int i = 0; i < int(std::lround(seconds / 0.02)); ++i) w.frame(0.02);
    }
};

}  // namespace

TEST(CableSpawn, PointsFollowTheLengthAndRefuseNonFinite) {
    struct Case {
        eng::vec3 b;
        std::size_t n;
    } cases[] = {{{0, 0, 0}, 2}, {{1.3f, 0, 0}, 4}, {{std::numeric_limits<float>::infinity(), 0, 0}, 0},
                 {{std::nanf(""), 0, 0}, 0}, {{1e9f, 0, 0}, std::size_t(wire::maxpoints)}};
    for (auto& c : cases) {
        auto p = wire::spawnpoints({0, 0, 0}, c.b);
        EXPECT_EQ(p.size(), c.n) << c.b.x;
        // Coincident ends have no direction to normalise, so this makes sure the second point is
        // the shared end and not NaN.
        if (c.n == 2 && c.b.x == 0) {
            EXPECT_EQ(p[1], eng::vec3(0));
        }
    }
}

TEST_F(Cables, FreezesAfterASecondStillAndUnfreezesWhenAnEndMoves) {
    ASSERT_TRUE(wr->createwire(a, {}, b, {}, {1, 0, 0, 1}, 0.02f));
    ASSERT_EQ(wire::thewires.size(), 1u);
    EXPECT_EQ(wire::thewires[0].startoffset, eng::vec3(0));
    run(0.5);
    EXPECT_FALSE(rope(0)->freeze);
    // Brings the total to 1.7 s, past the one-second mark that the first 25 frames stayed under.
    run(1.2);
    EXPECT_TRUE(rope(0)->freeze);
    EXPECT_EQ(rope(0)->linkedtothisgo.get(), a);
    // The frozen tube follows its linked object: L x S^-1.
    a->transform().setPosition({0, 1.01f, 0});  // under the 0.02 threshold: stays frozen
    w.frame(0.02);
    EXPECT_TRUE(rope(0)->freeze);
    // The comparison is exact, so the product is formed in this order instead of being written out
    // as a 0.01 lift, which rounding could miss.
    eng::mat4 expect = a->transform().localToWorldMatrix() * glm::inverse(rope(0)->startamatrix);
    EXPECT_EQ(rope(0)->drawmatrix(), expect);
    a->transform().setPosition({0, 2, 0});
    w.frame(0.02);
    EXPECT_FALSE(rope(0)->freeze);
    // An unfrozen rope draws with the identity, so no offset may linger from the frozen state.
    EXPECT_EQ(rope(0)->drawmatrix(), eng::mat4(1.0f));
}

TEST_F(Cables, HighlightsPickingAndInvalidIndexes) {
    wr->createwire(a, {}, b, {}, {0.2f, 0.4f, 0.6f, 1}, 0.05f);
    run(0.2);
    // State 1 doubles the drawn radius, 0.05 to 0.1. State 2 brings the radius back and averages
    // the colour with adv instead. Both are read after a frame.
    wr->setropehighlight(0, 1);
    w.frame(0.02);
    EXPECT_FLOAT_EQ(rope(0)->radius(), 0.1f);
    wr->setropehighlight(0, 2);
    w.frame(0.02);
    EXPECT_FLOAT_EQ(rope(0)->radius(), 0.05f);
    eng::Color c = rope(0)->material->color();
    EXPECT_FLOAT_EQ(c.r, (0.2f + wr->adv) / 2);
    // Index 0 is the only valid one here, so these four calls must leave the list alone.
    wr->setropehighlight(-1, 1);
    wr->setropehighlight(1, 1);
    wr->setropecolor(5, {0, 0, 0, 1});
    wr->setroperadius(-3, 9);
    EXPECT_EQ(wire::thewires.size(), 1u);
    // Picking: the collider on layer 21 at the cable, within 10 units.
    run(0.1);
    // The cable lies near z = 0, so this ray meets it after about 5 units. The next starts 20
    // away, out of reach, and the third passes well above it.
    EXPECT_EQ(wr->GetClosestWire({{0.5f, 1, -5}, {0, 0, 1}}), 0);
    EXPECT_EQ(wr->GetClosestWire({{0.5f, 1, -20}, {0, 0, 1}}), -1);
    EXPECT_EQ(wr->GetClosestWire({{0.5f, 5, -5}, {0, 0, 1}}), -1);
    EXPECT_EQ(wire::getindex(a), -1);
}

TEST_F(Cables, StopRunAndDeadEnds) {
    wire::awire rec;
    rec.start = eng::Ref<eng::Object>(a);
    rec.end = eng::Ref<eng::Object>(b);
    rec.col = {0, 1, 0, 1};
    rec.radius = 0.03f;
    // Two identical records must give two cables; duplicates are not merged.
    wire::initialwires = {rec, rec};
    wr->createfrominitial();
    ASSERT_EQ(wire::thewires.size(), 2u);
    // Only the live list is emptied. The initial records survive, which lets the second
    // createfrominitial rebuild both cables.
    wr->removeall();
    EXPECT_TRUE(wire::thewires.empty());
    EXPECT_EQ(wire::initialwires.size(), 2u);
    wr->createfrominitial();
    EXPECT_EQ(wire::thewires.size(), 2u);
    EXPECT_EQ(wire::thewires[1].radius, 0.03f);
    // A live cable laid while running is kept when the run stops.
    vantormain::globalrun = true;
    wr->createwire(b, {}, a, {}, {1, 1, 1, 1}, 0.01f);
    EXPECT_EQ(wire::storedwires().size(), 3u);
    // Saved while the run flag is still up, so the count stays at three instead of dropping back
    // to the two initial records.
    wire::savetoinitial();
    vantormain::globalrun = false;
    EXPECT_EQ(wire::storedwires().size(), 3u);
    // An end destroyed without removing its cables: they go at the next pass.
    w.destroy(b);
    // b is an end of all three cables, so losing it must empty the list.
    w.frame(0.02);
    w.frame(0.02);
    EXPECT_TRUE(wire::thewires.empty());
}

TEST_F(Cables, ZeroLengthRopeNeverFeedsThePickingCollider) {
    b->transform().setPosition(a->transform().position());
    wr->createwire(a, {}, b, {}, {1, 1, 1, 1}, 0.0f);
    run(0.2);
    EXPECT_FALSE(rope(0)->MC->sharedMesh());
    // The ends sit at height 1, so a position still at the origin shows the collider was never
    // moved to the cable.
    EXPECT_EQ(rope(0)->MC->object().transform().position(), eng::vec3(0));
}

TEST_F(Cables, ColourPanelRecoloursTheSelectedCableAndCancelRestores) {
    auto* ui = w.create("vlink")->add<vlinkui>();
    ui->wires = eng::Ref<wire>(wr);
    vantormain::selectedwire = -1;
    vantormain::onvlinkui = 0;
    vantormain::defpipecolor = {0.5f, 0.5f, 0.5f, 1};
    ui->setcolor();
    EXPECT_EQ(vantormain::onvlinkui, 1);
    EXPECT_TRUE(vantormain::pleasedisableinteract);
    EXPECT_EQ(ui->saveColor, (eng::Color32{128, 128, 128, 255}));  // 127.5 rounds to even
    EXPECT_TRUE(eng::widgets::ColorPicker::isShown(w));
    ui->OnColorChange({255, 0, 0, 255});
    EXPECT_EQ(vantormain::defpipecolor.r, 1.0f);
    // Lowered first so that the later check proves the cancel raised it.
    vantormain::pleaseenableinteract = false;
    ui->OnColorCancel();
    // Cancel restores from the 8-bit saveColor, hence 128/255 and not the original 0.5.
    EXPECT_EQ(vantormain::defpipecolor.r, 128 / 255.0f);
    EXPECT_EQ(vantormain::onvlinkui, 0);
    EXPECT_TRUE(vantormain::pleaseenableinteract);

    wr->createwire(a, {}, b, {}, {0, 0, 1, 1}, 0.02f);
    vantormain::selectedwire = 0;
    ui->setcolor();
    ui->OnColorChanged({0, 255, 0, 255});
    EXPECT_EQ(wire::thewires[0].col.g, 1.0f);
    EXPECT_EQ(rope(0)->material->color().g, 1.0f);
    // The selection is static and SetUp does not reset it, so it is put back here for later tests.
    vantormain::selectedwire = -1;
}
