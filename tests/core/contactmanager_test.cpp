/*
 * Drives the contact lists by calling the trigger and collision methods directly, with no physics
 * involved. A collider counts for the device above it: entering puts that device in both lists,
 * and leaving takes it out of incontact once none of its colliders remain, while entered keeps it
 * until the zone's msystem runs. The last test covers the separate collisiondetection flag.
 */
#include <gtest/gtest.h>

#include "core/contactmanager.h"
#include "core/msystem.h"
#include "engine/core/world.h"

namespace {

// A collider stand-in: the contact lists only need the other collider's component and object.
class fakecollider : public eng::Component {};

struct ContactTest : ::testing::Test {
    eng::World world;
    eng::Object* zone = nullptr;
    contactmanager* cm = nullptr;
    msystem* zonesys = nullptr;
    void SetUp() override {
        zone = world.create("zone");
        zonesys = zone->add<msystem>();
        cm = zone->add<contactmanager>();
    }
    // The msystem on the root is what makes it a device; each part is a child with its own
    // collider.
    eng::Object* devicewithparts(const char* name, int parts) {
        auto* root = world.create(name);
        root->add<msystem>();
        for (int i = 0; i < parts; ++i) world.create("part", root)->add<fakecollider>();
        return root;
    }
    // The index is the current child position, so it shifts down when an earlier child is
    // destroyed.
    fakecollider* part(eng::Object* root, int i) { return root->child(i)->get<fakecollider>(); }
};

TEST_F(ContactTest, PartOfAnotherDeviceEntersBothLists) {
    auto* b = devicewithparts("b", 1);
    cm->triggerenter(*part(b, 0));
    EXPECT_TRUE(contactmanager::isinlist(cm->entered, *b));
    EXPECT_TRUE(contactmanager::isinlist(cm->incontact, *b));
    EXPECT_FALSE(contactmanager::isinlist(cm->incontact, *b->child(0)));  // identity, no climbing
    cm->triggerexit(*part(b, 0));
    EXPECT_TRUE(contactmanager::isinlist(cm->entered, *b));
    EXPECT_FALSE(contactmanager::isinlist(cm->incontact, *b));
    zonesys->run();  // run start empties both
    EXPECT_TRUE(cm->entered.empty());
}

// Two ways to be ignored: a collider under the zone itself belongs to the same device, and one
// with no msystem above it belongs to none.
TEST_F(ContactTest, OwnPartsAndObjectsOutsideDevicesAreIgnored) {
    auto* own = world.create("own part", zone)->add<fakecollider>();
    cm->triggerenter(*own);
    auto* loose = world.create("loose")->add<fakecollider>();
    cm->triggerenter(*loose);
    EXPECT_TRUE(cm->entered.empty());
    EXPECT_TRUE(cm->incontact.empty());
}

TEST_F(ContactTest, DeviceStaysInContactUntilItsLastColliderLeaves) {
    auto* b = devicewithparts("b", 2);
    cm->triggerenter(*part(b, 0));
    cm->triggerenter(*part(b, 1));
    // The second collider of the same device adds no duplicate entry.
    EXPECT_EQ(cm->entered.size(), 1u);
    cm->triggerexit(*part(b, 0));
    EXPECT_TRUE(contactmanager::isinlist(cm->incontact, *b));  // still half inside
    cm->triggerexit(*part(b, 1));
    EXPECT_FALSE(contactmanager::isinlist(cm->incontact, *b));
}

TEST_F(ContactTest, DestroyedColliderInsideTheZoneNoLongerHoldsTheDevice) {
    auto* b = devicewithparts("b", 2);
    cm->triggerenter(*part(b, 0));
    cm->triggerenter(*part(b, 1));
    b->child(0)->destroy();
    // No triggerexit is sent for the destroyed collider, so the list has to stop counting it by
    // itself; the frames let the destruction take effect.
    world.frame(0.02);
    world.frame(0.02);
    EXPECT_TRUE(contactmanager::isinlist(cm->incontact, *b));
    cm->triggerexit(*part(b, 0));  // the remaining collider is now child 0
    EXPECT_FALSE(contactmanager::isinlist(cm->incontact, *b));
}

TEST(Collisiondetection, FlagFollowsTheNamedObjectOnly) {
    eng::World w;
    auto* cd = w.create("x")->add<collisiondetection>();
    auto* mbot = w.create("(vup#1)mBot.a");
    auto* other = w.create("wall");
    cd->collisionwith(*other, true);
    EXPECT_EQ(cd->collision, 0);
    cd->collisionwith(*mbot, true);
    EXPECT_EQ(cd->collision, 1);
    // The wall leaving must not clear a flag that the other object set.
    cd->collisionwith(*other, false);
    EXPECT_EQ(cd->collision, 1);
    cd->collisionwith(*mbot, false);
    EXPECT_EQ(cd->collision, 0);
}

}  // namespace
