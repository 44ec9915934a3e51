/*
 * Builds object trees from JSON text with eng::prefab::build in a world that is new for each test,
 * then reads the result through the returned roots. A result is either truthy, with its roots
 * filled, or falsy with a message in error. Component types are named by string in the text, so
 * SetUp registers the part types before a test body runs. The failure cases also compare the
 * world's object count, since a refused text must leave no half-built tree behind.
 */
#include <gtest/gtest.h>

#include "components/partlibrary.h"
#include "core/msubsystem.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"

namespace {

struct PrefabTest : ::testing::Test {
    eng::World w;
    // This runs once per test, so registration has to bear being repeated within one process.
    void SetUp() override { partlibrary::registertypes(); }
};

TEST_F(PrefabTest, BuildsObjectsComponentsMembersAndReferences) {
    auto r = eng::prefab::build(w, R"({
      "name": "base", "position": [1, 2, 3],
      "components": [ { "type": "eng.RigidBody", "mass": 2.5, "useGravity": false },
                      { "type": "msubsystem", "internalname": "basic.cube", "irot": [0, 90, 0] } ],
      "children": [ { "name": "arm", "rotation": [0, 0, 0, 1],
        "components": [ { "type": "eng.RigidBody" },
                        { "type": "eng.HingeJoint", "axis": [0, 1, 0], "useSpring": true,
                          "spring": { "spring": 50, "targetPosition": 30 },
                          "connectedBody": { "ref": "..", "type": "eng.RigidBody" } } ] } ] })");
    ASSERT_TRUE(r) << r.error;
    eng::Object* base = r.root();
    EXPECT_EQ(base->transform().localPosition(), eng::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(base->get<eng::RigidBody>()->mass(), 2.5f);
    EXPECT_FALSE(base->get<eng::RigidBody>()->useGravity());
    EXPECT_EQ(base->get<msubsystem>()->internalname, "basic.cube");
    auto* h = base->findChild("arm")->get<eng::HingeJoint>();
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->useSpring());
    // The text sets two members of the nested spring, and each must arrive without resetting the
    // rest of the struct.
    EXPECT_FLOAT_EQ(h->spring().spring, 50);
    EXPECT_FLOAT_EQ(h->spring().targetPosition, 30);
    EXPECT_FLOAT_EQ(h->spring().damper, 0);  // untouched members keep their value
    // Both base and arm carry a RigidBody, so this equality shows that ".." was resolved from arm
    // to its parent and not to arm's own body.
    EXPECT_EQ(h->connectedBody(), base->get<eng::RigidBody>());
    EXPECT_TRUE(base->activeSelf());
}

TEST_F(PrefabTest, ErrorsAreClearAndLeaveNothing) {
    struct Case {
        const char* json;
        // A fragment searched for within the message, so wording around it may change. In the
        // "../nothere" case the path climbs from b to a and finds no such child there.
        const char* error;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"name": "a", "components": [{"type": "NoSuchType"}]})", "unknown component type NoSuchType"},
        {R"({"name": "a", "components": [{"type": "eng.RigidBody", "nosuch": 1}]})", "has no member nosuch"},
        {R"({"name": "a", "components": [{"type": "eng.RigidBody", "mass": "heavy"}]})", "expected a finite number"},
        {R"({"name": "a", "position": [1, 2]})", "expected 3 numbers"},
        {R"({"name": "a", "children": [{"name": "b", "components": [{"type": "eng.HingeJoint", "connectedBody": "../nothere"}]}]})",
         "no object at ../nothere"},
        {R"({"name": "a", "colour": 1})", "unknown key colour"},
        {R"({"name": "a", "children": [{"name": "b", "active": 0}]})", "active must be true or false"},
        {R"({"name": "a", "part": "no.such.item"})", "unknown part no.such.item"},
        {R"({"name": "a", "part": "../../etc/passwd"})", "unknown part"},
    };
    for (auto& c : cases) {
        const std::size_t before = w.objectCount();
        // Two cases use the part key, so partlibrary's options are passed here; the successful
        // builds in the other tests name no part and go without them.
        auto r = eng::prefab::build(w, c.json, nullptr, partlibrary::options());
        EXPECT_FALSE(r) << c.json;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.json << " -> " << r.error;
        // The count is compared after one frame, so a build may drop its objects at once or by the
        // end of that frame.
        w.frame(0.02);
        EXPECT_EQ(w.objectCount(), before) << c.json;
    }
    // 200 unclosed brackets must end in a plain refusal, however deep the nesting; the message is
    // left open.
    std::string deep(200, '[');
    EXPECT_FALSE(eng::prefab::build(w, deep));
}

TEST_F(PrefabTest, ObjectsListAndMeshAssets) {
    auto r = eng::prefab::build(w, R"({"objects": [
        {"name": "a", "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"}],
         "children": [{"name": "hidden", "active": false}, {"name": "shown"}]},
        {"name": "b", "active": false}]})");
    ASSERT_TRUE(r) << r.error;
    // Only top-level entries become roots: four objects are described, but hidden and shown hang
    // below a. The assertion also guards the indexing that follows.
    ASSERT_EQ(r.roots.size(), 2u);
    EXPECT_TRUE(r.roots[0]->get<eng::MeshFilter>()->sharedMesh());
    EXPECT_FALSE(r.roots[1]->activeSelf());
    // A child's own flag holds too.
    EXPECT_FALSE(r.roots[0]->findChild("hidden")->activeSelf());
    EXPECT_TRUE(r.roots[0]->findChild("shown")->activeInHierarchy());
}

}  // namespace
