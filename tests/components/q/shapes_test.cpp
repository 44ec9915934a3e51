/*
 * Checks a shape part's surface settings, its joint to the robot and its need for a parent, then
 * how interface programs are chosen. Settings reach the part's fields from the scene, the collider
 * or a cold start; a run puts them on the collider and ties the joint to the root body, and stop
 * unties it. spawned() returns 0 for a good placement, or -1 with a message in err. The interface
 * test gives bare parts an interpreter and a program, then compares what the catalogue and the
 * device link make of them.
 */
#include "blocks/devicelink.h"
#include "components/scratchinterface.h"
#include "components/subbasicsphere.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "tests/components/q/rig.h"

using qtest::Rig;

namespace {

// The ball keeps what its part gives it, while the block overrides its surface. The block's two
// modes are odd on purpose: 2.7 has a fraction and 7 is out of range. Its perfectjoint flag
// matters to the rigid link test.
std::string shapes() {
    return R"({"devices": ["robot"], "objects": [
      {"name": "ground", "position": [0, -0.05, 0], "scale": [40, 0.1, 40], "components": [{"type": "eng.BoxCollider"}]},
      {"name": "robot", "part": "body.root", "position": [0, 0.3, 0],
       "components": [{"type": "midevice", "devicename": "Robot"}],
       "children": [
         {"name": "ball", "part": "basic.sphere", "position": [0, 0.1, 0]},
         {"name": "block", "part": "basic.cube", "position": [0.1, 0.1, 0],
          "components": [{"type": "subbasicsphere", "dynamicfriction": 0.4, "staticfriction": 0.5, "bounciness": 0.3,
                          "frictionmode": 2.7, "bouncinessnmode": 7, "perfectjoint": true}]}]}]})";
}

TEST(Shape, ColdStartDefaultsAndSurfaceAtRun) {
    Rig rig(shapes());
    auto* ball = rig.part<subbasicsphere>("ball");
    std::string err;
    ASSERT_EQ(rig.at("ball")->get<msubsystem>()->spawned(err), 0) << err;
    // spawned reads the collider's surface; the cold start then keeps it (not all five are 0).
    EXPECT_FLOAT_EQ(ball->dynamicfriction, 0.6f);
    // With all five surface values at 0 the cold start takes them as unset and fills in its
    // defaults. One value other than 0 would keep the whole set, as it did above.
    ball->dynamicfriction = ball->staticfriction = ball->bounciness = ball->frictionmode = ball->bouncinessnmode = 0;
    ball->massscale = ball->massscaleparent = 0;
    rig.at("ball")->get<msubsystem>()->coldstart();
    EXPECT_FLOAT_EQ(ball->dynamicfriction, 0.1f);
    EXPECT_FLOAT_EQ(ball->staticfriction, 0.1f);
    EXPECT_FLOAT_EQ(ball->bounciness, 0);
    EXPECT_FLOAT_EQ(ball->frictionmode, 1);
    EXPECT_FLOAT_EQ(ball->bouncinessnmode, 1);
    EXPECT_FLOAT_EQ(ball->massscale, 1);
    EXPECT_EQ(ball->shapecolor, ball->initialcolor);
    rig.run(2);
    const auto& m = rig.at("block")->get<eng::Collider>()->effectiveMaterial();
    EXPECT_FLOAT_EQ(m.dynamicFriction, 0.4f);
    EXPECT_FLOAT_EQ(m.staticFriction, 0.5f);
    EXPECT_FLOAT_EQ(m.bounciness, 0.3f);
    EXPECT_EQ(m.frictionCombine, eng::PhysicMaterialCombine::Minimum);  // 2.7 truncated
    EXPECT_EQ(m.bounceCombine, eng::PhysicMaterialCombine::Average);    // 7 is no mode
    // The run ties the block to the robot's root body. After stop the joint component is still
    // there, but it holds no body.
    EXPECT_EQ(rig.at("block")->get<eng::FixedJoint>()->connectedBody(), rig.root->get<eng::RigidBody>());
    rig.stop();
    EXPECT_EQ(rig.at("block")->get<eng::FixedJoint>()->connectedBody(), nullptr);
}

TEST(Shape, ARigidLinkReturnsToItsPoseNextFrame) {
    Rig rig(shapes());
    rig.frames(2);  // stepping off: the pose is recorded
    const eng::vec3 kept = rig.at("block")->transform().localPosition();
    rig.run(5);
    // Moves the block 0.2 along x and gives it a speed of 3. The single frame that follows has to
    // undo both, the offset and the velocity.
    rig.at("block")->transform().setLocalPosition(kept + eng::vec3(0.2f, 0, 0));
    rig.at("block")->get<eng::RigidBody>()->setVelocity({3, 0, 0});
    rig.frames(1);
    EXPECT_LT(glm::length(rig.at("block")->transform().localPosition() - kept), 1e-4f);
    EXPECT_EQ(rig.at("block")->get<eng::RigidBody>()->velocity(), eng::vec3(0.0f));
    rig.stop();
}

TEST(Shape, NeedsAParentButNotABody) {
    Rig rig(shapes());
    std::string err;
    eng::Object* holder = rig.w.create("holder");
    // The holder is a bare object without a rigid body, which is enough for a parent. With no
    // parent at all the same call fails.
    rig.at("ball")->setParent(holder);
    EXPECT_EQ(rig.w.find("ball")->get<msubsystem>()->spawned(err), 0) << err;
    rig.w.find("ball")->setParent(nullptr);
    EXPECT_EQ(rig.w.find("ball")->get<msubsystem>()->spawned(err), -1);
    EXPECT_EQ(err, "Cet objet doit avoir un objet parent");
}

// Interface parts: the catalogue and the VM take the same first non-empty program on an active object.
TEST(Interface, OneRuleForTheCatalogueAndTheVm) {
    // Both programs make one category and one block but differ in their texts, so the result tells
    // which of them was used.
    const char* first = "c = adb.addcat(\"A\", \"ff\")\nk = adb.addregularblk(c, \"f06080\", \"ffffff\")\nadb.addstring(k, \"Un\")\n";
    const char* second = "c = adb.addcat(\"B\", \"ff\")\nk = adb.addregularblk(c, \"f06080\", \"ffffff\")\nadb.addstring(k, \"Deux\")\n";
    Rig rig(R"({"devices": ["robot"], "objects": [{"name": "robot", "part": "body.root",
        "components": [{"type": "midevice", "devicename": "Robot"}],
        "children": [{"name": "off", "components": [{"type": "msubsystem"}, {"type": "scratchinterface"}]},
                     {"name": "empty", "components": [{"type": "msubsystem"}, {"type": "scratchinterface"}]},
                     {"name": "one", "components": [{"type": "msubsystem"}, {"type": "scratchinterface"}]},
                     {"name": "two", "components": [{"type": "msubsystem"}, {"type": "scratchinterface"}]}]}]})",
            "robot", [&](eng::World& w) {
                for (const char* n : {"off", "empty", "one", "two"}) {
                    w.find(n)->add<ipython>()->stepBudget = 20000;
                }
                // This program is not empty, so being inactive is the only thing that can keep it
                // out.
                w.find("off")->get<scratchinterface>()->scratchblockname = "adb.addcat(\"Hidden\", \"ff\")\n";
                w.find("off")->setActive(false);
                w.find("one")->get<scratchinterface>()->scratchblockname = first;
                w.find("two")->get<scratchinterface>()->scratchblockname = second;
            });
    std::string c, b;
    rig.root->get<msystem>()->getscratchblockandcats.invoke(c, b);
    EXPECT_EQ(c, "A#2000#FF");
    // The block id is the category's 2000 followed by the block's number, 0001. Colours given in
    // lower case come back in capitals.
    EXPECT_EQ(b, "regular#2000#20000001#Un#F06080#FFFFFF");
    blockdevice* d = devicelink::of(rig.root);
    ASSERT_NE(d, nullptr);
    // The list keeps the order of the children and leaves out the empty and the inactive one. Its
    // first entry is the program the catalogue used above.
    EXPECT_EQ(d->interfaceprograms(), (std::vector<std::string>{first, second}));
    // The row, its button and the placement check.
    auto* one = rig.part<scratchinterface>("one");
    std::vector<::props::prop> rows = rig.at("one")->get<msubsystem>()->getprops().value_or(std::vector<::props::prop>{});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].propertyname, "scratchblockname");
    EXPECT_EQ(rows[0].prefabindex, 8);
    // The flag is static and outlives this test: it is cleared first to prove that edit() sets it,
    // and again afterwards so that it does not stay set.
    scratchinterface::pleaseopeninterfaceedit = false;
    scratchinterface::edit();
    EXPECT_TRUE(scratchinterface::pleaseopeninterfaceedit);
    scratchinterface::pleaseopeninterfaceedit = false;
    std::string err;
    EXPECT_EQ(rig.at("one")->get<msubsystem>()->spawned(err), 0);
    rig.at("one")->setParent(nullptr);
    // The detached object is reached through the part's own pointer, since it is no longer below
    // the robot.
    EXPECT_EQ(one->object().get<msubsystem>()->spawned(err), -1);
    EXPECT_EQ(err, "Cet objet doit avoir un objet parent");
}

}  // namespace
