/*
 * Runs small physics scenes for a set number of steps and checks the trigger and collision
 * callbacks, the layer matrix and the surface materials that come out of them. The event tests
 * hang recording components on their objects and let them write into one log per test, so the
 * order between different objects is checked as well as the events themselves. Events from
 * settling are cleared from that log before the change under test is made. The material tests
 * measure motion instead: distance slid on a slope and height of a rebound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/physics/scene.h"

using namespace eng;
using physics_test::Scene;

namespace {

// Records the events its object receives as "kind:self-collider-object>other-object".
struct Events : Component {
    // Not owned, and null until the test sets it; it has to be set before the first step, because
    // add() writes through it unchecked.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    // The receiver's tag comes first and the other collider's object last: "left.enter:ball" is
    // the left sensor hearing the ball come in.
    void add(const char* kind, Collider& other) { log->push_back(tag + "." + kind + ":" + other.object().name()); }
    void onTriggerEnter(Collider& o) override { add("enter", o); }
    // Stays are counted and kept out of the log, since they repeat while an overlap lasts and
    // would bury the order of enters and exits.
    void onTriggerStay(Collider& o) override { stays++, (void)o; }
    void onTriggerExit(Collider& o) override { add("exit", o); }
    // Besides logging, keeps the relative velocity of the latest hit as seen from this side, and
    // requires that an enter comes with at least one contact point.
    void onCollisionEnter(const Collision& c) override {
        add("hit", *c.collider);
        lastRelative = c.relativeVelocity;
        EXPECT_FALSE(c.contacts.empty());
    }
    void onCollisionStay(const Collision&) override { collisionStays++; }
    void onCollisionExit(const Collision& c) override { add("unhit", *c.collider); }
    int stays = 0, collisionStays = 0;
    vec3 lastRelative{0.0f};
};

}  // namespace

// Without gravity the ball flies straight on at 0.1 per step of 0.02 s. With radius 0.2 it
// overlaps the left sensor from x = -1.45 to -0.55 and the right one from 0.55 to 1.45, so it has
// left the first long before it reaches the second.
TEST(PhysicsEvents, TwoTriggersOfOneBodyGivePerPairEntersAndExitsInOrder) {
    Scene s;
    s.pw.setGravity({0, 0, 0});
    std::vector<std::string> log;
    // A device root with a body and two sensor triggers on child parts, 2 units apart along x.
    Object* root = s.w.create("root");
    // Kinematic, so the root stays put. The child parts are made with mass 0 and have no body of
    // their own; their triggers belong to this one, which is why the root hears both.
    root->add<RigidBody>()->setIsKinematic(true);
    auto* rootEv = root->add<Events>();
    rootEv->log = &log;
    rootEv->tag = "root";
    Object* left = s.box({-1, 0, 0}, vec3(0.5f), 0, root, "left");
    Object* right = s.box({1, 0, 0}, vec3(0.5f), 0, root, "right");
    left->get<BoxCollider>()->setIsTrigger(true);
    right->get<BoxCollider>()->setIsTrigger(true);
    auto* lev = left->add<Events>();
    lev->log = &log;
    lev->tag = "left";
    auto* rev = right->add<Events>();
    rev->log = &log;
    rev->tag = "right";
    // A ball moving along +x through both.
    Object* ball = s.sphere({-3, 0, 0}, 0.2f, 1, "ball");
    auto* bev = ball->add<Events>();
    bev->log = &log;
    bev->tag = "ball";
    ball->get<RigidBody>()->setVelocity({5, 0, 0});
    s.steps(60);
    // For a pair, the order is the trigger's own object, then the object of its body, then the
    // other side. The ball is told the child that it touched, not the root.
    std::vector<std::string> expected = {
        "left.enter:ball", "root.enter:ball", "ball.enter:left",   // pair (left, ball)
        "left.exit:ball",  "root.exit:ball",  "ball.exit:left",
        "right.enter:ball", "root.enter:ball", "ball.enter:right",  // pair (right, ball)
        "right.exit:ball",  "root.exit:ball",  "ball.exit:right",
    };
    EXPECT_EQ(log, expected);
    EXPECT_GT(lev->stays, 0);
    EXPECT_GT(rev->stays, 0);
    // The root hears a stay for whichever child is overlapped, so its count is the sum of the two.
    EXPECT_EQ(rootEv->stays, lev->stays + rev->stays);
}

// Both balls start inside the zone, which reaches 2 units from the centre, and are entered in the
// order in which they were made.
TEST(PhysicsEvents, ColliderDestroyedOrDisabledInsideATriggerSendsItsExit) {
    Scene s;
    s.pw.setGravity({0, 0, 0});
    std::vector<std::string> log;
    Object* zone = s.box({0, 0, 0}, vec3(4), 0, nullptr, "zone");
    zone->get<BoxCollider>()->setIsTrigger(true);
    auto* zev = zone->add<Events>();
    zev->log = &log;
    zev->tag = "zone";
    Object* a = s.sphere({0, 0, 0}, 0.3f, 1, "a");
    Object* b = s.sphere({1, 0, 0}, 0.3f, 1, "b");
    s.steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"zone.enter:a", "zone.enter:b"}));
    log.clear();
    // The exit is sent from within this call: the log is checked before another step is run.
    a->get<SphereCollider>()->setEnabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"zone.exit:a"}));
    log.clear();
    // Destroying is checked after further steps, unlike disabling; the exit must still carry the
    // name of the object that is going.
    b->destroy();
    s.steps(2);
    EXPECT_EQ(log, (std::vector<std::string>{"zone.exit:b"}));
}

TEST(PhysicsEvents, ColliderDisabledOrDestroyedWhileTouchingSendsCollisionExitsToBothSides) {
    Scene s;
    std::vector<std::string> log;
    Object* ground = s.box({0, 0, 0}, {20, 1, 20}, 0, nullptr, "ground");
    auto* gev = ground->add<Events>();
    gev->log = &log;
    gev->tag = "ground";
    // Makes a box of height 1 with its centre at 1.0, so that it stands exactly on the ground's
    // top at 0.5, and lets it record under its own name.
    auto resting = [&](const char* name, float x) {
        Object* o = s.box({x, 1.0f, 0}, vec3(1), 1, nullptr, name);
        auto* ev = o->add<Events>();
        ev->log = &log;
        ev->tag = name;
        return o;
    };
    // Placed 6 units apart so that the boxes touch the ground but not each other, which would add
    // events of their own.
    Object* a = resting("a", -3);
    Object* b = resting("b", 3);
    s.steps(30);
    log.clear();
    // Disabled: both the collider's own object and the other side hear it at once.
    a->get<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"ground.unhit:a", "a.unhit:ground"}));
    log.clear();
    // The exits were already sent by the call above; the next steps must not send them a second
    // time.
    s.steps(2);
    EXPECT_EQ(log, (std::vector<std::string>{}));
    // Destroyed: the destroyed object hears nothing, the ground its exit, once.
    b->destroy();
    s.steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"ground.unhit:b"}));
    // Re-enabled while still touching: a fresh enter.
    log.clear();
    // With its collider off the box had nothing to hold it up for five steps. It is put back on
    // the ground and its falling speed cleared, so that enabling the collider finds it in the
    // resting position again.
    a->transform().setPosition({-3, 1.0f, 0});
    a->get<RigidBody>()->setVelocity(vec3(0.0f));
    a->get<BoxCollider>()->setEnabled(true);
    s.steps(3);
    // Guards the two indexes below. Later events are allowed, as just the first two lines are
    // compared.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "ground.hit:a");
    EXPECT_EQ(log[1], "a.hit:ground");
}

TEST(PhysicsEvents, CollisionEnterStayExitWithRelativeVelocity) {
    Scene s;
    std::vector<std::string> log;
    Object* ground = s.box({0, 0, 0}, {10, 1, 10}, 0, nullptr, "ground");
    auto* gev = ground->add<Events>();
    gev->log = &log;
    gev->tag = "ground";
    // The bottom is 1 m above the ground's top, so the ball lands at about 4.4 m/s after some 23
    // steps. That is well over the 2 m/s asked for below and leaves about 17 of the 40 steps for
    // stays.
    Object* ball = s.sphere({0, 2, 0}, 0.5f, 1, "ball");
    auto* bev = ball->add<Events>();
    bev->log = &log;
    bev->tag = "ball";
    s.steps(40);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "ground.hit:ball");
    EXPECT_EQ(log[1], "ball.hit:ground");
    // The ground sees the ball coming down at it; the ball sees the ground coming up.
    EXPECT_LT(gev->lastRelative.y, -2.0f);
    EXPECT_GT(bev->lastRelative.y, 2.0f);
    EXPECT_GT(bev->collisionStays, 5);
    log.clear();
    // At 8 m/s upwards the ball is almost half a metre clear after three steps, enough to end the
    // contact; the cleared log then holds nothing but the two exits.
    ball->get<RigidBody>()->setVelocity({0, 8, 0});
    s.steps(3);
    EXPECT_EQ(log, (std::vector<std::string>{"ground.unhit:ball", "ball.unhit:ground"}));
}

// The pair is set as (3, 4) and read as (4, 3), since the matrix has to answer the same both ways.
TEST(PhysicsEvents, LayerMatrixStopsCollisions) {
    Scene s;
    Object* ground = s.box({0, 0, 0}, {10, 1, 10}, 0);
    ground->setLayer(3);
    Object* ball = s.sphere({0, 2, 0}, 0.5f, 1);
    ball->setLayer(4);
    s.pw.ignoreLayerCollision(3, 4);
    EXPECT_TRUE(s.pw.getIgnoreLayerCollision(4, 3));
    // One second of free fall is about 4.9 m, taking the ball from 2 to about -2.9; had the ground
    // stopped it, it would rest at 1.0.
    s.steps(50);
    EXPECT_LT(ball->transform().position().y, -2.0f);
}

namespace {
// A box released on a slope of tan = 0.5 (26.57 degrees); returns how far it moved along the slope in 1 s.
float slide(PhysicMaterialCombine mode, float boxFriction, float slopeFriction) {
    Scene s(0.01);
    float angle = std::atan(0.5f) * 180.0f / 3.14159265f;
    Object* slope = s.box({0, 0, 0}, {20, 1, 20}, 0);
    slope->transform().setEulerAngles({0, 0, angle});
    auto mat = std::make_shared<PhysicMaterial>();
    mat->staticFriction = mat->dynamicFriction = slopeFriction;
    // The mode is set on the slope alone. The box keeps its default mode, which gives way to the
    // slope's, so this one decides how the two frictions are combined.
    mat->frictionCombine = mode;
    slope->get<BoxCollider>()->setSharedMaterial(mat);
    // The box sits on the slope's surface, rotated with it.
    quat q = slope->transform().rotation();
    // The offset of 1.0 along the slope's normal is half the slab's thickness plus half the box,
    // so they touch without a gap or an overlap to disturb the start.
    Object* box = s.box(q * vec3(0, 1.0f, 0), vec3(1), 1);
    box->transform().setRotation(q);
    // Changes the box's own instance, leaving the slope's shared material as it is.
    PhysicMaterial& own = box->get<BoxCollider>()->material();
    own.staticFriction = own.dynamicFriction = boxFriction;
    vec3 start = box->transform().position();
    s.steps(100);
    return glm::length(box->transform().position() - start);
}
}  // namespace

TEST(PhysicsMaterials, BoxOnSlopeSlidesOrSticksAsTheCombinedFrictionSays) {
    // Box 0.8 on slope 0.3: average 0.55 and maximum 0.8 hold it (> 0.5); minimum 0.3 and multiply 0.24 do not.
    struct Case {
        PhysicMaterialCombine mode;
        bool slides;
    } cases[] = {{PhysicMaterialCombine::Average, false},
                 {PhysicMaterialCombine::Maximum, false},
                 {PhysicMaterialCombine::Minimum, true},
                 {PhysicMaterialCombine::Multiply, true}};
    for (auto& c : cases) {
        // In one second a friction of 0.3 gives about 0.88 m of sliding and 0.24 about 1.14 m, so
        // the limits of 0.5 and 0.05 leave a wide gap between sliding and sticking.
        float d = slide(c.mode, 0.8f, 0.3f);
        if (c.slides) EXPECT_GT(d, 0.5f) << int(c.mode);
        else EXPECT_LT(d, 0.05f) << int(c.mode);
    }
}

// When the two sides differ, the higher mode wins, in the order Average, Minimum, Multiply,
// Maximum. So 0.2 with Minimum against 0.6 with Multiply gives 0.2 * 0.6 = 0.12, not 0.2.
TEST(PhysicsMaterials, CombineRuleAndPriority) {
    using C = PhysicMaterialCombine;
    EXPECT_FLOAT_EQ(combinePhysicValues(0.2f, C::Average, 0.6f, C::Average), 0.4f);
    EXPECT_FLOAT_EQ(combinePhysicValues(0.2f, C::Average, 0.6f, C::Minimum), 0.2f);
    EXPECT_FLOAT_EQ(combinePhysicValues(0.2f, C::Minimum, 0.6f, C::Multiply), 0.12f);
    EXPECT_FLOAT_EQ(combinePhysicValues(0.2f, C::Maximum, 0.6f, C::Multiply), 0.6f);
}

TEST(PhysicsMaterials, OwnInstanceVersusShared) {
    Scene s;
    auto shared = std::make_shared<PhysicMaterial>();
    shared->name = "rubber";
    shared->bounciness = 0.7f;
    Object* a = s.box({0, 0, 0}, vec3(1), 0);
    Object* b = s.box({5, 0, 0}, vec3(1), 0);
    a->get<BoxCollider>()->setSharedMaterial(shared);
    b->get<BoxCollider>()->setSharedMaterial(shared);
    // Asking for material() gives this collider a copy of the shared one, marked in its name, and
    // from then on it uses the copy; the other box keeps the shared object.
    PhysicMaterial& own = a->get<BoxCollider>()->material();
    EXPECT_EQ(own.name, "rubber (Instance)");
    own.bounciness = 0.1f;
    EXPECT_FLOAT_EQ(a->get<BoxCollider>()->effectiveMaterial().bounciness, 0.1f);
    EXPECT_FLOAT_EQ(b->get<BoxCollider>()->effectiveMaterial().bounciness, 0.7f);
    // The second box never asked for its own copy, so a change to the shared material still
    // reaches it.
    shared->bounciness = 0.9f;
    EXPECT_FLOAT_EQ(b->get<BoxCollider>()->effectiveMaterial().bounciness, 0.9f);
}

TEST(PhysicsMaterials, BouncinessGivesTheExpectedReboundHeight) {
    // Dropped from 2 m (bottom at 2 above the floor), bounciness e rebounds to e^2 * 2; no bounce at 0; at the
    // engine's step and at small steps alike.
    for (double dt : {0.02, 0.005})
    for (float e : {0.0f, 0.5f, 0.8f, 1.0f}) {
        Scene s(dt);
        Object* floor = s.box({0, -0.5f, 0}, {10, 1, 10}, 0);
        auto mat = std::make_shared<PhysicMaterial>();
        mat->bounciness = e;
        // Maximum lets the floor's value decide as long as the ball's own bounciness is not
        // higher.
        mat->bounceCombine = PhysicMaterialCombine::Maximum;
        floor->get<BoxCollider>()->setSharedMaterial(mat);
        Object* ball = s.sphere({0, 2.5f, 0}, 0.5f, 1);
        float peak = 0;
        bool bounced = false;
        // Six simulated seconds are the upper limit, which a ball that does not bounce may use up;
        // the others leave by the break below.
        for (int i = 0; i < int(6 / dt); ++i) {
            s.steps(1);
            float v = ball->get<RigidBody>()->velocity().y;
            float y = ball->transform().position().y - 0.5f;
            // The peak is measured from the first upward speed on; otherwise the 2 m it was
            // dropped from would count as its rebound.
            if (v > 0) bounced = true;
            if (bounced) peak = std::max(peak, y);
            // Stops once the ball is 5 cm below its peak and falling, before a second bounce
            // begins.
            if (bounced && v < 0 && y < peak - 0.05f) break;
        }
        // The margin grows with the height: for e = 0.5 it is 0.5 m give or take 0.075, for e = 1
        // it is 2 m give or take 0.15.
        EXPECT_NEAR(peak, e * e * 2.0f, 0.05f + e * e * 2.0f * 0.05f) << e << " at " << dt;
    }
}

TEST(PhysicsEvents, CompoundCollisionNamesTheChildThatTouched) {
    Scene s;
    std::vector<std::string> log;
    s.box({0, 0, 0}, {10, 1, 10}, 0, nullptr, "ground");
    // A body with two child boxes: "foot" below, "head" above; only the foot reaches the ground.
    Object* root = s.w.create("root");
    root->transform().setPosition({0, 3, 0});
    root->add<RigidBody>();
    // The foot's underside starts at 1.75 and has 1.25 m to fall, about 25 of the 60 steps; the
    // head stays 2 m above the foot and never comes near the ground.
    Object* head = s.box({0, 1, 0}, vec3(0.5f), 0, root, "head");
    Object* foot = s.box({0, -1, 0}, {2, 0.5f, 2}, 0, root, "foot");  // wide: it stands still once down
    // Writes the receiver, its side's collider and the other collider, because here the question
    // is which child of the body is named to whom.
    struct Hits : Component {
        std::vector<std::string>* log = nullptr;
        void onCollisionEnter(const Collision& c) override {
            log->push_back(object().name() + ":" + c.thisCollider->object().name() + ">" + c.collider->object().name());
        }
    };
    for (Object* o : {root, head, foot}) o->add<Hits>()->log = &log;
    s.steps(60);
    // The foot's object and the body's object hear it; the head does not.
    EXPECT_EQ(log, (std::vector<std::string>{"foot:foot>ground", "root:foot>ground"}));
}

// The ball first rests on the ground while both are on layer 0, so the change of layer has to undo
// a contact that already exists.
TEST(PhysicsEvents, LayerChangedAtRunTimeIsHonoured) {
    Scene s;
    Object* ground = s.box({0, 0, 0}, {10, 1, 10}, 0);
    Object* ball = s.sphere({0, 1.0f, 0}, 0.5f, 1);
    s.steps(20);
    EXPECT_NEAR(ball->transform().position().y, 1.0f, 0.05f);  // resting
    s.pw.ignoreLayerCollision(0, 7);
    ball->setLayer(7);
    // A resting ball may have gone to sleep, and a sleeping body is not moved until something
    // wakes it, even with its support gone.
    ball->get<RigidBody>()->wakeUp();
    // Thirty steps are 0.6 s, a fall of about 1.8 m, which takes the centre from 1.0 to well below
    // zero.
    s.steps(30);
    EXPECT_LT(ball->transform().position().y, 0.0f);
    (void)ground;
}
