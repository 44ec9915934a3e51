// Path followers, the on/off animation and turning a transform toward a point: placement along a path,
// the ends held, a switch between two followers, and what a prefab carries.
#include <gtest/gtest.h>

#include "engine/core/animation.h"
#include "engine/core/pathfollower.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "engine/core/turn.h"

namespace {

constexpr float eps = 1e-4f;

// Compares axis by axis, so a failure shows which axis is off; what tells the calls apart in the
// output.
void near(const eng::vec3& a, const eng::vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST(PathFollower, PlacesAlongThePathHoldsItsEndsAndFacesTheWay) {
    eng::World w;
    w.makeCurrent();
    auto* f = w.create("car")->add<eng::PathFollower>();
    f->points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 5}, {10, 0, 5}};  // a repeated point adds nothing
    EXPECT_NEAR(f->length(), 15, eps);
    struct C {
        float d;
        eng::vec3 at, dir;
    };
    // Distances run along the whole path: 12 is 2 past the corner at 10, hence {10, 0, 2}. The
    // corner itself still faces along the segment that leads to it. Beyond either end the point is
    // held and the direction is that of the end segment, the repeated last point not turning it to
    // zero. NaN counts as the start.
    for (const C& c : std::vector<C>{{0, {0, 0, 0}, {1, 0, 0}},
                                     {4, {4, 0, 0}, {1, 0, 0}},
                                     {10, {10, 0, 0}, {1, 0, 0}},
                                     {12, {10, 0, 2}, {0, 0, 1}},
                                     {15, {10, 0, 5}, {0, 0, 1}},
                                     {40, {10, 0, 5}, {0, 0, 1}},
                                     {-3, {0, 0, 0}, {1, 0, 0}},
                                     {std::nanf(""), {0, 0, 0}, {1, 0, 0}}}) {
        // Declared afresh for each row, so a direction left from the row before cannot pass for an
        // answer.
        eng::vec3 dir;
        near(f->pointAt(c.d, &dir), c.at, "point");
        near(dir, c.dir, "direction");
    }

    f->speed = 5;
    w.runFrames(3, 0.2);  // 3 m
    EXPECT_NEAR(f->distance, 3, eps);
    near(f->transform().position(), {3, 0, 0}, "moved");
    near(f->transform().forward(), {1, 0, 0}, "facing");
    // At 1 m a frame this would reach 23, well past the length of 15.
    w.runFrames(20, 0.2);
    EXPECT_NEAR(f->distance, 15, eps);  // held at the end
    near(f->transform().position(), {10, 0, 5}, "end");
    // One frame asks for 15 - 20 = -5, which is held at exactly 0, so the check needs no
    // tolerance.
    f->speed = -100;
    w.frame(0.2);
    EXPECT_EQ(f->distance, 0);
    // Disabled, it stays where it is; handed a distance, it takes it up from there.
    f->setEnabled(false);
    // Writing the distance does not move the transform by itself: the position stays at the start
    // until the follower is enabled and a frame runs.
    f->distance = 12;
    f->speed = 1;
    w.frame(0.2);
    near(f->transform().position(), {0, 0, 0}, "disabled");
    f->setEnabled(true);
    // 12 + 1 * 0.5 = 12.5, which is 2.5 into the second segment.
    w.runFrames(2, 0.25);
    near(f->transform().position(), {10, 0, 2.5f}, "re-enabled");
}

TEST(Animation, TurnsItsTargetsOnlyWhilePlaying) {
    eng::World w;
    w.makeCurrent();
    auto* loco = w.create("loco");
    auto* wheel = w.create("wheel", loco);
    auto* a = loco->add<eng::Animation>();
    a->targets = {wheel->ref()};
    a->degreesPerSecond = 90;
    // Nothing has called play() yet, so these frames must leave the wheel unturned.
    w.runFrames(2, 0.25);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_NEAR(eng::angleBetween(wheel->transform().localRotation(), eng::quat(1, 0, 0, 0)), 0, 1e-3);
    a->play();
    // 90 degrees per second for 0.5 s gives 45. The turn goes to the listed target only; the
    // object that holds the animation keeps its own rotation.
    w.runFrames(2, 0.25);
    EXPECT_NEAR(eng::angleBetween(wheel->transform().localRotation(), eng::quat(1, 0, 0, 0)), 45, 1e-2);
    EXPECT_NEAR(eng::angleBetween(loco->transform().localRotation(), eng::quat(1, 0, 0, 0)), 0, 1e-3);
    a->stop();
    const eng::quat held = wheel->transform().localRotation();
    w.runFrames(2, 0.25);
    EXPECT_NEAR(eng::angleBetween(wheel->transform().localRotation(), held), 0, 0.1);
}

TEST(TurnTowards, TurnsAtMostTheGivenAngleAndStopsOnTheTarget) {
    eng::World w;
    w.makeCurrent();
    auto& t = w.create("mount")->transform();
    const eng::vec3 target{10, 0, 0};  // 90 degrees to the right of +z
    eng::turnTowards(t, target, 30);
    EXPECT_NEAR(eng::angleBetween(t.rotation(), eng::quat(1, 0, 0, 0)), 30, 1e-2);
    // 60 degrees remain after the first turn and these calls allow 150, so the later ones must
    // stay on the target and not swing past it.
    for (int i = 0; i < 5; ++i) eng::turnTowards(t, target, 30);
    near(t.forward(), {1, 0, 0}, "on target");
    const eng::quat q = t.rotation();
    eng::turnTowards(t, t.position(), 30);  // no direction: unchanged
    // The target is 90 degrees away from the present facing, but a limit of 0 allows no turn.
    eng::turnTowards(t, {0, 0, -10}, 0);
    EXPECT_NEAR(eng::angleBetween(t.rotation(), q), 0, 1e-3);
}

TEST(PathFollower, APrefabCarriesFollowersAndAnimations) {
    eng::World w;
    w.makeCurrent();
    auto r = eng::prefab::build(w, R"({"name": "car", "children": [{"name": "wheel"}], "components": [
        {"type": "eng.PathFollower", "points": [[0, 0, 0], [0, 0, 8]], "speed": 4, "distance": 1},
        {"type": "eng.PathFollower", "points": [[0, 0, 0], [8, 0, 0]], "faceAlong": false},
        {"type": "eng.Animation", "targets": ["wheel"], "degreesPerSecond": 180, "playOnStart": true}]})");
    ASSERT_TRUE(r) << r.error;
    // The checks by index rely on getAll giving the followers in the order the prefab lists them.
    auto fs = r.root()->getAll<eng::PathFollower>();
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[0]->points.size(), 2u);
    EXPECT_EQ(fs[0]->speed, 4);
    EXPECT_EQ(fs[0]->distance, 1);
    EXPECT_FALSE(fs[1]->faceAlong);
    auto* a = r.root()->get<eng::Animation>();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->targets.size(), 1u);
    // The name in the prefab's targets resolves to the child built with this root.
    EXPECT_EQ(a->targets[0].get(), r.root()->findChild("wheel"));
    // Both followers sit on the root and would place the same transform, so the second is switched
    // off to leave the position to the first.
    fs[1]->setEnabled(false);
    // The first follower goes on from the distance it was given: 1 + 4 * 0.5 = 3 along z. The
    // animation is playing without a call to play(), through playOnStart.
    w.runFrames(2, 0.25);
    EXPECT_TRUE(a->isPlaying());
    near(r.root()->transform().position(), {0, 0, 3}, "first follower");
}

}  // namespace
