#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"

using namespace eng;

namespace {

std::vector<std::string> g_log;

class Recorder : public Component {
public:
    explicit Recorder(std::string n = "r") : name(std::move(n)) {}
    std::string name;
    int fixed = 0, updates = 0;
    void awake() override { g_log.push_back(name + ".awake"); }
    void onEnable() override { g_log.push_back(name + ".enable"); }
    void onDisable() override { g_log.push_back(name + ".disable"); }
    void start() override { g_log.push_back(name + ".start"); }
    void fixedUpdate() override { ++fixed; }
    void update() override {
        ++updates;
        g_log.push_back(name + ".update");
    }
    void lateUpdate() override { g_log.push_back(name + ".late"); }
    void onDestroy() override { g_log.push_back(name + ".destroy"); }
};

// Spawns a child object with a Recorder during its first update.
class Spawner : public Component {
public:
    Ref<Object> spawned;
    void update() override {
        if (spawned.handle().generation) return;
        auto* o = world().create("spawned");
        o->add<Recorder>("s");
        spawned = o;
        g_log.push_back("spawned");
    }
};

struct LifecycleTest : ::testing::Test {
    void SetUp() override { g_log.clear(); }
    World world;
};

TEST_F(LifecycleTest, AwakeAtOnceStartBeforeFirstUpdateInCreationOrder) {
    auto* a = world.create("a");
    a->add<Recorder>("a");
    auto* b = world.create("b", a);
    b->add<Recorder>("b");
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.awake", "a.enable", "b.awake", "b.enable"}));
    g_log.clear();
    world.frame(0.016);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.start", "b.start", "a.update", "b.update", "a.late", "b.late"}));
}

TEST_F(LifecycleTest, ObjectMadeDuringFrameStartsBeforeUpdatesOfNextFrame) {
    auto* o = world.create("spawner");
    o->add<Spawner>();
    world.frame(0.016);
    // Made in frame 1: awake at once, not updated in frame 1.
    EXPECT_EQ(g_log, (std::vector<std::string>{"s.awake", "s.enable", "spawned"}));
    g_log.clear();
    world.frame(0.016);
    EXPECT_EQ(g_log, (std::vector<std::string>{"s.start", "s.update", "s.late"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesWhenActivated) {
    auto* o = world.create("o");
    o->setActive(false);
    auto* r = o->add<Recorder>("r");
    world.frame(0.016);
    EXPECT_TRUE(g_log.empty());
    o->setActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"r.awake", "r.enable"}));
    world.frame(0.016);
    EXPECT_EQ(r->updates, 1);
    o->setActive(false);
    EXPECT_EQ(g_log.back(), "r.disable");
    world.frame(0.016);
    EXPECT_EQ(r->updates, 1);
}

TEST_F(LifecycleTest, DestroyIsDeferredAndHandlesDie) {
    auto* parent = world.create("p");
    auto* child = world.create("c", parent);
    auto* r = child->add<Recorder>("c");
    Ref<Object> ref = child;
    Ref<Recorder> rref = r;
    world.frame(0.016);
    g_log.clear();
    parent->destroy();
    // Still alive until the end of the frame.
    EXPECT_TRUE(ref.alive());
    EXPECT_EQ(world.find("c"), nullptr);  // a destroyed object is not found
    world.frame(0.016);
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(rref.alive());
    EXPECT_TRUE(ref == nullptr);
    EXPECT_EQ(ref, Ref<Object>());
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.disable", "c.destroy"}));  // no update after destroy
    EXPECT_EQ(world.objectCount(), 0u);
    // A new object reusing the slot is not reached by the stale handle.
    auto* n = world.create("n");
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_NE(Ref<Object>(n), ref);
}

// A reference kept past its world (a static, a cache) is dead, also when a later world takes the
// same memory, and reading it touches nothing freed.
TEST(WorldLifetime, HandlesOutliveTheirWorldAsDead) {
    Ref<Object> kept;
    Ref<Recorder> keptc;
    for (int round = 0; round < 3; ++round) {
        auto w = std::make_unique<World>();
        EXPECT_FALSE(kept.get());
        EXPECT_FALSE(keptc.get());
        Object* o = w->create("kept");
        kept = o;
        keptc = o->add<Recorder>("kept");
        EXPECT_EQ(kept.get(), o);
        EXPECT_TRUE(keptc.get());
    }
    EXPECT_FALSE(kept.get());
    EXPECT_FALSE(kept.alive());
}

TEST_F(LifecycleTest, DestroyChildThenParentInOneFrameFreesOnce) {
    auto* p = world.create("p");
    auto* c = world.create("c", p);
    c->add<Recorder>("c");
    c->destroy();
    p->destroy();
    world.frame(0.016);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "c.destroy"), 1);
}

// The count of live objects is kept as objects come and go: one being destroyed leaves it at once (also
// when destroyed twice or with its parent), one made under a parent already going counts until it goes.
TEST_F(LifecycleTest, ObjectCountFollowsCreationAndDestruction) {
    auto* p = world.create("p");
    auto* c = world.create("c", p);
    world.create("d", c);
    auto* q = world.create("q");
    EXPECT_EQ(world.objectCount(), 4u);
    c->destroy();
    EXPECT_EQ(world.objectCount(), 2u);
    p->destroy();
    c->destroy();
    EXPECT_EQ(world.objectCount(), 1u);
    world.create("late", p);
    EXPECT_EQ(world.objectCount(), 2u);
    world.frame(0.016);
    EXPECT_EQ(world.objectCount(), 1u);
    world.instantiate(*q);
    EXPECT_EQ(world.objectCount(), 2u);
    world.frame(0.016);
    EXPECT_EQ(world.objectCount(), 2u);
}

TEST_F(LifecycleTest, FixedStepsRunWithAutomaticSimulationOff) {
    auto* o = world.create("o");
    auto* r = o->add<Recorder>();
    world.setAutoSimulation(false);
    for (int i = 0; i < 50; ++i) world.frame(0.05);
    EXPECT_EQ(r->fixed, 125);
    EXPECT_EQ(world.clock().fixedStepCount(), 125);
}

// A component with per-frame work and no late work, beside one without per-frame work at all.
class EarlyOnly : public Recorder {
public:
    using Recorder::Recorder;
    bool wantsLateUpdate() const override { return false; }
};
class Idle : public Recorder {
public:
    using Recorder::Recorder;
    bool wantsUpdate() const override { return false; }
};

TEST_F(LifecycleTest, ComponentsLeaveOnlyThePassesTheyDoNotWant) {
    world.create("a")->add<Recorder>("a");
    auto* e = world.create("e")->add<EarlyOnly>("e");
    world.create("i")->add<Idle>("i");
    world.create("b")->add<Recorder>("b");
    world.frame(0.02);
    g_log.clear();
    world.frame(0.02);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.update", "e.update", "b.update", "a.late", "b.late"}));
    e->destroy();
    world.frame(0.02);  // goes at the end of this frame
    g_log.clear();
    world.frame(0.02);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.update", "b.update", "a.late", "b.late"}));
}

// Steps only, and says when it is fetched ahead.
class Fetcher : public Component {
public:
    explicit Fetcher(int n) : n(n) {}
    int n;
    bool fetchesAhead() const override { return true; }
    void prefetchFixed(ahead a) const override {
        g_log.push_back(std::to_string(n) + (a == ahead::far ? ".far" : ".near"));
    }
    void fixedUpdate() override { g_log.push_back(std::to_string(n) + ".fixed"); }
    bool wantsUpdate() const override { return false; }
};

// A fixed pass of many components fetches ahead for those that ask, two places and then one place before
// each one's turn; a pass of few does not fetch at all.
TEST_F(LifecycleTest, LargeFixedPassesFetchAheadForTheComponentsThatAsk) {
    for (int k = 0; k < 300; ++k) world.create("f")->add<Fetcher>(k);
    world.create("plain")->add<Idle>("plain");  // steps but asks for no fetching: never fetched ahead
    world.frame(world.clock().fixedDeltaTime());
    g_log.clear();
    world.frame(world.clock().fixedDeltaTime());
    // Each one's step is preceded by the far fetch of the one two places on and the near fetch of the next.
    std::vector<std::string> expected;
    for (int k = 0; k < 300; ++k) {
        if (k + 2 < 300) expected.push_back(std::to_string(k + 2) + ".far");
        if (k + 1 < 300) expected.push_back(std::to_string(k + 1) + ".near");
        expected.push_back(std::to_string(k) + ".fixed");
    }
    EXPECT_EQ(g_log, expected);
    // Few components: each steps, none is fetched ahead.
    World small;
    for (int k = 0; k < 10; ++k) small.create("f")->add<Fetcher>(k);
    small.frame(small.clock().fixedDeltaTime());
    g_log.clear();
    small.frame(small.clock().fixedDeltaTime());
    expected.clear();
    for (int k = 0; k < 10; ++k) expected.push_back(std::to_string(k) + ".fixed");
    EXPECT_EQ(g_log, expected);
}

// Runs an action in its update, before the components made after it.
class Switcher : public Component {
public:
    std::function<void()> action;
    void update() override {
        if (action) action();
    }
};

TEST_F(LifecycleTest, ChangesMadeDuringAFrameReachTheLaterCallsOfThatFrame) {
    auto* s = world.create("s")->add<Switcher>();
    auto* o = world.create("o");
    auto* r = o->add<Recorder>("r");
    world.frame(0.02);
    struct Row {
        std::function<void()> action;
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {[&] { r->setEnabled(false); }, {"r.disable"}},
        {nullptr, {}},
        {[&] { r->setEnabled(true); }, {"r.enable", "r.update", "r.late"}},
        {[&] { o->setActive(false); }, {"r.disable"}},
        {[&] { o->setActive(true); }, {"r.enable", "r.update", "r.late"}},
        {[&] { r->destroy(); }, {"r.disable", "r.destroy"}},
        {nullptr, {}},
    };
    for (const Row& row : rows) {
        s->action = row.action;
        g_log.clear();
        world.frame(0.02);
        EXPECT_EQ(g_log, row.log);
    }
}

// Logs its fixed steps and updates as "Af", "Au"; runs a one-time action at the end of one of them.
class Member : public Component {
public:
    explicit Member(std::string n, std::string* log) : name(std::move(n)), log(log) {}
    std::string name;
    std::string* log;
    std::function<void()> onFixed, onUpdate;
    void fixedUpdate() override {
        *log += name + "f ";
        if (auto a = std::exchange(onFixed, nullptr)) a();
    }
    void update() override {
        *log += name + "u ";
        if (auto a = std::exchange(onUpdate, nullptr)) a();
    }
};

// Leaving and coming back change only the calls of the one that moves, at once, in its place: the others
// are neither skipped nor called twice, in the pass under way too.
TEST_F(LifecycleTest, ComponentsLeaveAndComeBackToTheirPassesInTheirPlaces) {
    struct Row {
        const char* what;
        double dt;
        // Before the frame, and during it (given the four members A, B, C, D and their world).
        std::function<void(World&, std::vector<Member*>&)> setup;
        const char* frame;
        const char* next;
    };
    using M = std::vector<Member*>;
    const Row rows[] = {
        {"B leaves, C leaves, B comes back", 0.02,
         [](World&, M& m) {
             m[1]->setUpdating(false);
             m[2]->setUpdating(false);
             m[1]->setUpdating(true);
         },
         "Af Bf Cf Df Au Bu Du ", "Af Bf Cf Df Au Bu Du "},
        {"B leaves in its own update", 0.02,
         [](World&, M& m) { m[1]->onUpdate = [b = m[1]] { b->setUpdating(false); }; },
         "Af Bf Cf Df Au Bu Cu Du ", "Af Bf Cf Df Au Cu Du "},
        {"A makes C leave", 0.02,
         [](World&, M& m) { m[0]->onUpdate = [c = m[2]] { c->setUpdating(false); }; },
         "Af Bf Cf Df Au Bu Du ", "Af Bf Cf Df Au Bu Du "},
        {"C makes A leave", 0.02,
         [](World&, M& m) { m[2]->onUpdate = [a = m[0]] { a->setUpdating(false); }; },
         "Af Bf Cf Df Au Bu Cu Du ", "Af Bf Cf Df Bu Cu Du "},
        {"A brings C back", 0.02,
         [](World&, M& m) {
             m[2]->setUpdating(false);
             m[0]->onUpdate = [c = m[2]] { c->setUpdating(true); };
         },
         "Af Bf Cf Df Au Bu Cu Du ", "Af Bf Cf Df Au Bu Cu Du "},
        {"D brings A back", 0.02,
         [](World&, M& m) {
             m[0]->setUpdating(false);
             m[3]->onUpdate = [a = m[0]] { a->setUpdating(true); };
         },
         "Af Bf Cf Df Bu Cu Du ", "Af Bf Cf Df Au Bu Cu Du "},
        {"C leaves and comes back in its own update, then A", 0.02,
         [](World&, M& m) {
             m[2]->onUpdate = [a = m[0], c = m[2]] {
                 c->setUpdating(false);
                 c->setUpdating(true);
                 a->setUpdating(false);
                 a->setUpdating(true);
             };
         },
         "Af Bf Cf Df Au Bu Cu Du ", "Af Bf Cf Df Au Bu Cu Du "},
        {"B leaves the fixed pass in the first of three steps", 0.06,
         [](World&, M& m) { m[1]->onFixed = [b = m[1]] { b->setFixedUpdating(false); }; },
         "Af Bf Cf Df Af Cf Df Af Cf Df Au Bu Cu Du ", "Af Cf Df Af Cf Df Af Cf Df Au Bu Cu Du "},
        {"D brings B back to the fixed pass in the second step", 0.06,
         [](World&, M& m) {
             m[1]->setFixedUpdating(false);
             m[3]->onFixed = [d = m[3], b = m[1]] {
                 d->onFixed = [b] { b->setFixedUpdating(true); };
             };
         },
         "Af Cf Df Af Cf Df Af Bf Cf Df Au Bu Cu Du ", "Af Bf Cf Df Af Bf Cf Df Af Bf Cf Df Au Bu Cu Du "},
        {"A destroys B and makes C leave; D brings C back", 0.02,
         [](World&, M& m) {
             m[0]->onUpdate = [b = m[1], c = m[2]] {
                 b->destroy();
                 c->setUpdating(false);
             };
             m[3]->onUpdate = [c = m[2]] { c->setUpdating(true); };
         },
         "Af Bf Cf Df Au Du ", "Af Cf Df Au Cu Du "},
        {"A and C left; B wakes every updater", 0.02,
         [](World&, M& m) {
             m[0]->setUpdating(false);
             m[2]->setUpdating(false);
             m[1]->onUpdate = [w = &m[1]->world()] { w->wakeUpdaters(); };
         },
         "Af Bf Cf Df Bu Cu Du ", "Af Bf Cf Df Au Bu Cu Du "},
        {"B, away, is switched off and comes back while off", 0.02,
         [](World&, M& m) {
             m[1]->setUpdating(false);
             m[0]->onUpdate = [b = m[1]] {
                 b->setEnabled(false);
                 b->setUpdating(true);
             };
         },
         "Af Bf Cf Df Au Cu Du ", "Af Cf Df Au Cu Du "},
        {"C loads a scene at once that drops A and B", 0.02,
         [](World& w, M& m) {
             w.registerScene(0, "kept", nullptr);
             for (Member* x : m) x->object().setKeepAlive(x == m[2] || x == m[3]);
             m[2]->onUpdate = [&w] { w.loadSceneNow(0); };
         },
         "Af Bf Cf Df Au Bu Cu Du ", "Cf Df Cu Du "},
    };
    for (const Row& row : rows) {
        World w;
        std::string log;
        M m;
        for (const char* n : {"A", "B", "C", "D"}) m.push_back(w.create(n)->add<Member>(n, &log));
        w.frame(0.02);
        row.setup(w, m);
        log.clear();
        w.frame(row.dt);
        EXPECT_EQ(log, row.frame) << row.what;
        log.clear();
        w.frame(row.dt);
        EXPECT_EQ(log, row.next) << row.what << " (next frame)";
    }
}

// The step count after each frame while the frame length, the step, the time scale and the cap change;
// the counts are those the accumulator gave before durations were rounded once per change.
TEST_F(LifecycleTest, FixedStepsFollowChangesOfFrameStepScaleAndCap) {
    struct Phase {
        int frames;
        double dt, fixed, scale, cap;
        std::int64_t steps;  // fixedStepCount() at the end of the phase
    };
    const Phase phases[] = {
        {50, 0.05, 0.02, 1, 1.0 / 3.0, 125}, {10, 0.05, 0.03, 1, 1.0 / 3.0, 141},
        {10, 0.05, 0.03, 0.5, 1.0 / 3.0, 150}, {3, 1.0, 0.03, 1, 1.0 / 3.0, 183},
        {4, 1.0, 0.03, 1, 0.1, 196}, {5, 0.05, 0.03, 0, 0.1, 196},
        {7, 0.013, 0.007, 1, 0.1, 211}, {6, 0.0, 0.007, 1, 0.1, 211},
        {20, 0.016, 0.02, 2, 0.1, 243},
    };
    auto* r = world.create("o")->add<Recorder>();
    World quiet;  // nothing in it steps: its steps are only counted, the same ones
    quiet.create("o");
    for (World* w : {&world, &quiet})
        for (const Phase& p : phases) {
            w->clock().setFixedDeltaTime(p.fixed);
            w->clock().setTimeScale(p.scale);
            w->clock().setMaxDeltaTime(p.cap);
            for (int i = 0; i < p.frames; ++i) w->frame(p.dt);
            EXPECT_EQ(w->clock().fixedStepCount(), p.steps) << p.frames << " frames of " << p.dt;
        }
    EXPECT_EQ(r->fixed, world.clock().fixedStepCount());
}

TEST_F(LifecycleTest, EveryComponentOfATypeActiveOrNotInCreationOrder) {
    auto* a = world.create("a");
    auto* ra = a->add<Recorder>("1");
    auto* b = world.create("b");
    b->setActive(false);
    auto* rb = b->add<Recorder>("2");
    auto* rc = a->add<Recorder>("3");
    rc->setEnabled(false);
    EXPECT_EQ(world.allOfType<Recorder>(), (std::vector<Recorder*>{ra, rb, rc}));
    EXPECT_EQ(a->getInChildren<Recorder>(), ra);
    EXPECT_EQ(b->getInChildren<Recorder>(false), nullptr);
    EXPECT_EQ(b->getInChildren<Recorder>(true), rb);
    // The answer follows every change, asked again and again (it is kept between changes): an added
    // component, one destroyed (gone at once, before the end of the frame), a destroyed object's, and a
    // query by a base type next to one by the type itself.
    auto* rd = b->add<Recorder>("4");
    EXPECT_EQ(world.allOfType<Recorder>(), (std::vector<Recorder*>{ra, rb, rc, rd}));
    world.destroy(rb);
    EXPECT_EQ(world.allOfType<Recorder>(), (std::vector<Recorder*>{ra, rc, rd}));
    EXPECT_EQ(world.allOfType<Component>().size(), world.allOfType<Transform>().size() + 3);
    world.destroy(b);
    EXPECT_EQ(world.allOfType<Recorder>(), (std::vector<Recorder*>{ra, rc}));
    world.frame(0.016);
    EXPECT_EQ(world.allOfType<Recorder>(), (std::vector<Recorder*>{ra, rc}));
    auto* re = world.create("e")->add<Recorder>("5");
    EXPECT_EQ(world.allOfType<Recorder>(), (std::vector<Recorder*>{ra, rc, re}));
    EXPECT_EQ(world.allOfType<Transform>().size(), 2u);
}

TEST_F(LifecycleTest, ChildrenKeepOrderAndTreeQueries) {
    auto* root = world.create("root");
    auto* x = world.create("x", root);
    auto* y = world.create("y", root);
    auto* z = world.create("z", y);
    EXPECT_EQ(root->child(0), x);
    EXPECT_EQ(root->child(1), y);
    EXPECT_EQ(z->root(), root);
    EXPECT_EQ(z->ancestor(2), root);
    y->setSiblingIndex(0);
    EXPECT_EQ(root->child(0), y);
    std::vector<std::string> order;
    root->walk([&](Object& o) {
        order.push_back(o.name());
        return true;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"root", "y", "z", "x"}));
    EXPECT_EQ(world.find("z"), z);
    EXPECT_EQ(root->findPath("y/z"), z);
    z->setParent(root);
    root->setParent(z);  // would make a cycle: refused
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(z->parent(), root);
}

TEST_F(LifecycleTest, SceneLoadKeepsKeepAliveObjects) {
    int built = 0;
    world.registerScene(0, "start", [&](World& w) {
        ++built;
        w.create("scene0 object");
    });
    world.registerScene(1, "login", [&](World& w) { w.create("login object"); });
    world.loadSceneNow(0);
    auto* keep = world.create("keep");
    keep->setKeepAlive(true);
    EXPECT_TRUE(world.loadScene("login"));
    EXPECT_EQ(world.activeScene(), 1);
    EXPECT_EQ(world.find("scene0 object"), nullptr);
    EXPECT_NE(world.find("login object"), nullptr);
    EXPECT_EQ(world.find("keep"), keep);
    EXPECT_FALSE(world.loadScene(7));
}

// A part that unloads its scene when it goes, as downloaded content does.
class SceneOwner : public Component {
public:
    void onDestroy() override { world().unloadSceneAsync("lab"); }
};

// Work for the end of the frame asked on its own (nothing else goes in that frame) is done at that end:
// asked between frames, at the next frame's end.
TEST_F(LifecycleTest, EndOfFrameWorkAskedAloneIsDone) {
    struct Row {
        const char* what;
        bool inUpdate;
        std::function<void(World&)> ask;
        std::function<bool(World&)> done;
    };
    const Row rows[] = {
        {"a scene load from an update", true, [](World& w) { w.loadScene(1); },
         [](World& w) { return w.activeScene() == 1 && w.find("login object") && !w.find("scene0 object"); }},
        {"an unload between frames", false, [](World& w) { w.unloadSceneAsync("lab"); },
         [](World& w) { return !w.find("bench") && w.find("scene0 object"); }},
        {"an unload from an update", true, [](World& w) { w.unloadSceneAsync("lab"); },
         [](World& w) { return !w.find("bench") && w.find("scene0 object"); }},
        {"a destroy between frames", false, [](World& w) { w.destroy(w.find("bench")); },
         [](World& w) { return !w.find("bench") && w.objectCount() == 2; }},
    };
    for (const Row& row : rows) {
        World w;
        w.registerScene(0, "start", [](World& x) { x.create("scene0 object"); });
        w.registerScene(1, "login", [](World& x) { x.create("login object"); });
        w.loadSceneNow(0);
        auto* s = w.create("switcher")->add<Switcher>();
        s->object().setKeepAlive(true);
        ASSERT_TRUE(w.loadSceneAdditive("lab", [](World& x) { return x.create("bench") != nullptr; }));
        w.frame(0.02);
        if (row.inUpdate) s->action = [&] { row.ask(w); };
        else row.ask(w);
        w.frame(0.02);
        s->action = nullptr;
        EXPECT_TRUE(row.done(w)) << row.what;
    }
}

TEST_F(LifecycleTest, AdditiveScenesByPath) {
    world.registerScene(0, "main", [](World& w) { w.create("floor"); });
    world.loadSceneNow(0);
    auto lab = [](const char* bench) {
        return [bench](World& w) {
            w.create("leg", w.create(bench));
            w.create("lamp");
            return true;
        };
    };
    ASSERT_TRUE(world.loadSceneAdditive("lab", lab("bench")));
    EXPECT_TRUE(world.sceneLoaded("lab"));
    auto roots = world.sceneRoots("lab");
    ASSERT_EQ(roots.size(), 2u);  // roots only, not the floor nor the leg
    EXPECT_EQ(roots[0]->name(), "bench");
    EXPECT_EQ(roots[1]->name(), "lamp");

    // A builder that fails leaves nothing and loads no path.
    EXPECT_FALSE(world.loadSceneAdditive("broken", [](World& w) {
        w.create("half built");
        return false;
    }));
    EXPECT_FALSE(world.sceneLoaded("broken"));
    EXPECT_FALSE(world.unloadSceneAsync("broken"));

    // Deferred: the roots stay until the frame ends; the path is free at once, and a load of it in the
    // meantime keeps its own roots.
    EXPECT_TRUE(world.unloadSceneAsync("lab"));
    EXPECT_FALSE(world.sceneLoaded("lab"));
    EXPECT_NE(world.find("bench"), nullptr);
    ASSERT_TRUE(world.loadSceneAdditive("lab", lab("bench2")));
    world.frame(0.02);
    EXPECT_EQ(world.find("half built"), nullptr);
    EXPECT_EQ(world.find("bench"), nullptr);
    EXPECT_EQ(world.find("leg")->parent(), world.find("bench2"));
    EXPECT_NE(world.find("floor"), nullptr);
    EXPECT_EQ(world.loadedScenePaths(), std::vector<std::string>{"lab"});

    // Asked while an object goes: the scene goes in the same frame.
    world.create("owner")->add<SceneOwner>();
    world.frame(0.02);
    world.destroy(world.find("owner"));
    world.frame(0.02);
    EXPECT_EQ(world.find("bench2"), nullptr);
    EXPECT_EQ(world.find("lamp"), nullptr);
    EXPECT_TRUE(world.loadedScenePaths().empty());

    // A full scene load takes every additive scene with it.
    ASSERT_TRUE(world.loadSceneAdditive("lab", lab("bench3")));
    world.loadSceneNow(0);
    EXPECT_FALSE(world.sceneLoaded("lab"));
    EXPECT_EQ(world.find("bench3"), nullptr);
}

// Starts one object's Recorder from its own start.
class StartSpawner : public Component {
public:
    void start() override {
        world().create("made")->add<Recorder>("n");
        g_log.push_back("made");
    }
};

// A load's many pending starts: each starts once, in the order they came, with those made by a start in
// the same pass and a disabled one when it is enabled, load after load.
TEST_F(LifecycleTest, ManyPendingStartsKeepTheirOrderLoadAfterLoad) {
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        std::vector<std::string> want;
        world.create("spawner")->add<StartSpawner>();
        Recorder* off = world.create("off")->add<Recorder>("d");
        off->setEnabled(false);
        for (int i = 0; i < 40 + 30 * load; ++i) {
            const std::string n = "a" + std::to_string(i);
            world.create(n)->add<Recorder>(n);
            want.push_back(n + ".start");
        }
        g_log.clear();
        world.frame(0.016);
        std::vector<std::string> starts;
        for (const std::string& l : g_log)
            if (l.ends_with(".start") || l == "made") starts.push_back(l);
        want.insert(want.begin(), "made");
        want.push_back("n.start");
        EXPECT_EQ(starts, want);
        g_log.clear();
        off->setEnabled(true);
        world.frame(0.016);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "d.start"), 1);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "n.start"), 0);
        for (eng::Object* r : world.roots()) world.destroy(r);
        world.frame(0.016);
    }
}

TEST(ClockTest, TickComparisonsSurviveTheWrap) {
    std::int32_t before = INT32_MAX - 5, after = INT32_MIN + 5;  // 11 ms later, across the wrap
    EXPECT_EQ(Clock::tickDiff(after, before), 11);
    EXPECT_TRUE(Clock::tickBefore(before, after));
}

}  // namespace
