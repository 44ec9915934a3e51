// The challenge of a scene as its program drives it: steps set, ended and lost from the physics step, and
// what the player sees each frame (chronometers, announcements, the loss message) on a driven clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/manager.h"
#include "robots/robots.h"
#include "storage/xyz.h"

namespace {

using ch = challengehandle;

// Progress lives in statics of challengehandle that outlive a world, so the constructor resets
// them before it builds the scene; a static added there and used by these tests needs the same
// reset. Trace lines land in `lines`, in the order they are emitted.
struct Challenge : ::testing::Test {
    eng::World w;
    challengehandle* c = nullptr;
    std::vector<std::string> lines;

    explicit Challenge(int chronos = 10) {
        robots::registertypes();
        language::newlang = "fr";
        w.makeCurrent();
        w.setAutoSimulation(true);
        ch::nlevels = ch::curlevel = ch::lastcurlevel = 0;
        ch::pleasesetnlevels = -1;
        ch::pleaseclearmsgs = ch::pleaseabort = ch::aborted = ch::initialized = ch::pleasesetfrominit = false;
        ch::gabortreason.clear();
        ch::chronocount = 10;
        manager::hidechronometers = false;
        vantormain::playermode = vantormain::playmodeisrun = false;
        vantormainmenustate::subuserid.clear();
        // The callback is static but captures this fixture, so the destructor has to clear it or a
        // later trace would write into a destroyed `lines`.
        ch::trace = [this](const std::string& s) { lines.push_back(s); };
        eng::Object* o = w.create("challenge");
        c = o->add<challengehandle>();
        // The handle gets one chronometer object per possible step. They start inactive, so an
        // active one later means that the handle showed it.
        for (int k = 0; k < chronos; ++k) {
            eng::Object* t = w.create("chrono" + std::to_string(k), o);
            t->add<eng::ui::Text>();
            t->setActive(false);
            c->chornos.push_back(t->ref());
        }
        // The scale of 0.5 is set before the first frame because the handle returns to the scale
        // it found at start.
        for (auto* big : {&c->bigchallengetext, &c->bigchallengetext2}) {
            eng::Object* t = w.create("big", o);
            t->add<eng::ui::Text>();
            t->transform().setLocalScale(eng::vec3(0.5f));
            t->setActive(false);
            *big = t->ref();
        }
        w.frame(0.02);
    }
    ~Challenge() override { ch::trace = nullptr; }

    static std::string text(const eng::Ref<eng::Object>& o) { return o->get<eng::ui::Text>()->text(); }
    // Hidden chronometers are skipped, so the size of the result is the number on display and an
    // empty vector means that none is shown.
    std::vector<std::string> shownchronos() const {
        std::vector<std::string> v;
        for (auto& o : c->chornos)
            if (o->activeSelf()) v.push_back(text(o));
        return v;
    }
    bool announced() const { return c->bigchallengetext->activeSelf(); }
    bool lost() const { return c->bigchallengetext2->activeSelf(); }
};

// Fewer chronometers than the limit of ten, to show that the smaller of the two bounds a count.
struct FourChronos : Challenge {
    FourChronos() : Challenge(4) {}
};

TEST_F(Challenge, StepsShowZeroedChronometersAndAnnounceEachEndOnce) {
    ch::initialize(3);
    EXPECT_EQ(ch::nlevels, 3);  // at once, not at the next frame
    w.frame(0.02);
    EXPECT_EQ(shownchronos(), (std::vector<std::string>{"1: 00:00:00.00", "2: 00:00:00.00", "3: 00:00:00.00"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"challenge steps 3"}));
    lines.clear();

    // Out of order, beyond the count and below zero: ignored.
    ch::endstep(1);
    ch::endstep(3);
    ch::endstep(-1);
    EXPECT_EQ(ch::curlevel, 0);
    ch::endstep(0);
    ch::endstep(0);  // a repeat
    EXPECT_EQ(ch::curlevel, 1);
    w.frame(0.02);
    EXPECT_TRUE(announced());
    EXPECT_EQ(text(c->bigchallengetext), "Niveau 1 terminé");
    EXPECT_EQ(c->bigchallengetext->transform().localScale(), eng::vec3(0.5f));  // reset to its scale at start
    // A second frame without a new end must add no line; the single entry expected below covers
    // both frames.
    w.frame(0.02);
    EXPECT_EQ(lines, (std::vector<std::string>{"announce Niveau 1 terminé"}));

    // Two steps ended between frames: one announcement, with the later count.
    lines.clear();
    // The level goes from 1 to 3 before the frame. As 3 equals the step count, the text is the one
    // for the whole challenge and "Niveau 2 terminé" is never traced.
    ch::endstep(1);
    ch::endstep(2);
    w.frame(0.02);
    EXPECT_EQ(lines, (std::vector<std::string>{"announce Défi terminé !"}));
    EXPECT_EQ(ch::curlevel, 3);

    // A completed challenge can no longer be lost.
    ch::abort("trop tard");
    w.frame(0.02);
    EXPECT_FALSE(ch::aborted);
    EXPECT_FALSE(lost());
}

TEST_F(Challenge, StepsSetAndEndedInOnePhysicsStepCount) {
    // The program runs per physics step: the count must hold before any frame applies it.
    ch::initialize(3);
    ch::endstep(0);
    w.frame(0.02);
    EXPECT_EQ(ch::curlevel, 1);
    EXPECT_EQ(ch::nlevels, 3);
    // The order matters here: within the one frame the ended step is announced before the new
    // count is traced.
    EXPECT_EQ(lines, (std::vector<std::string>{"announce Niveau 1 terminé", "challenge steps 3"}));

    // An abort right after a new count is a loss, not ignored as "already complete" (0 == 0).
    lines.clear();
    ch::initialize(2);
    // The reason carries both languages in one string; with the language set to "fr" only the part
    // after [FR] is shown and traced.
    ch::abort("[FR]Temps écoulé[EN]Time is up");
    w.frame(0.02);
    EXPECT_TRUE(ch::aborted);
    EXPECT_TRUE(lost());
    EXPECT_EQ(text(c->bigchallengetext2), "Temps écoulé");
    EXPECT_EQ(ch::nlevels, 0);
    // No "challenge steps 2" line appears: the loss wins over the count still waiting for this
    // frame, which also leaves nlevels at 0.
    EXPECT_EQ(lines, (std::vector<std::string>{"lost Temps écoulé"}));
    EXPECT_TRUE(shownchronos().empty());
}

TEST_F(Challenge, CountsAreHeldToOneToTenAndToTheChronometers) {
    // Checked before and after the frame, so the limit must be applied in initialize itself and
    // must survive the display update: 0 and -5 give 1, 25 gives 10, 4 stays.
    for (auto [n, want] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {25, 10}, {4, 4}}) {
        ch::initialize(n);
        EXPECT_EQ(ch::nlevels, want) << n;
        w.frame(0.02);
        EXPECT_EQ(ch::nlevels, want) << n;
        EXPECT_EQ(int(shownchronos().size()), want) << n;
    }
}

TEST_F(FourChronos, CountsAreHeldToTheChronometerCount) {
    ch::initialize(25);
    EXPECT_EQ(ch::nlevels, 4);
    ch::endstep(3);  // never a step beyond the chronometers
    // Step 3 came while the level was still 0 and was ignored, so this end alone counts and the
    // level is 1.
    ch::endstep(0);
    w.frame(0.02);
    EXPECT_EQ(ch::nlevels, 4);
    EXPECT_EQ(ch::curlevel, 1);
}

TEST_F(Challenge, LossWithoutReasonSaysPerduAndANewChallengeClearsIt) {
    ch::initialize(2);
    w.frame(0.02);
    ch::abort("");
    w.frame(0.02);
    EXPECT_EQ(text(c->bigchallengetext2), "Perdu");
    EXPECT_EQ(text(c->bigchallengetext), "");
    // A new count is what lifts a loss: the flag and the message go at the next frame, and step 0
    // can be ended again.
    ch::initialize(2);
    w.frame(0.02);
    EXPECT_FALSE(ch::aborted);
    EXPECT_FALSE(lost());
    ch::endstep(0);
    w.frame(0.02);
    EXPECT_TRUE(announced());
}

TEST_F(Challenge, ChronometerCountsFromTheFirstFrameAndHoldsWhilePaused) {
    // 3725420 ms is 3600000 + 120000 + 5000 + 420, hence 01:02:05 and 42 hundredths. The index
    // counts from 0, the label from 1.
    EXPECT_EQ(ch::chronotext(0, 3725420), "1: 01:02:05.42");
    EXPECT_EQ(ch::chronotext(9, 0), "10: 00:00:00.00");
    ch::initialize(2);
    w.frame(0.02);  // starts from 0 here
    for (int i = 0; i < 75; ++i) w.frame(0.02);
    EXPECT_EQ(shownchronos()[0], "1: 00:00:01.50");
    ch::endstep(0);
    // 75 frames of 0.02 s gave 1.50 s; these 50 add one second, which only the step still running
    // shows.
    for (int i = 0; i < 50; ++i) w.frame(0.02);
    // The first keeps the time it ended at; the second counts on from the same start.
    EXPECT_EQ(shownchronos()[0], "1: 00:00:01.50");
    EXPECT_EQ(shownchronos()[1], "2: 00:00:02.50");

    // In player mode, paused: the display holds.
    vantormain::playermode = true;
    vantormain::playmodeisrun = false;
    for (int i = 0; i < 50; ++i) w.frame(0.02);
    EXPECT_EQ(shownchronos()[1], "2: 00:00:02.50");
    vantormain::playmodeisrun = true;
    w.frame(0.02);
    // Only the display was held, not the time: 2.50 s, plus the 1.00 s spent paused, plus this
    // frame's 0.02 s makes 3.52 s.
    EXPECT_EQ(shownchronos()[1], "2: 00:00:03.52");
}

TEST_F(Challenge, AnnouncementGrowsPerPhysicsStepAndGoesAfterThreeSeconds) {
    ch::initialize(2);
    w.frame(0.02);
    ch::endstep(0);
    w.frame(0.02);
    const float s0 = c->bigchallengetext->transform().localScale().x;
    w.frame(0.1);  // five physics steps
    // Five steps of 0.02 s add 0.15, so the text grows by 0.03 per physics step, however many
    // steps a frame holds.
    EXPECT_NEAR(c->bigchallengetext->transform().localScale().x - s0, 0.15f, 1e-4f);
    EXPECT_NEAR(c->bigchallengetext->transform().localScale().z - s0, 0.15f, 1e-4f);
    // 0.1 s and 140 frames put the announcement at 2.9 s, still up; the ten frames after that take
    // it to 3.1 s, past its limit.
    for (int i = 0; i < 140; ++i) w.frame(0.02);
    EXPECT_TRUE(announced());
    for (int i = 0; i < 10; ++i) w.frame(0.02);
    EXPECT_FALSE(announced());
}

TEST_F(Challenge, StoppingTheSimulationEndsTheChallengeAndHiddenChronometersStayHidden) {
    ch::initialize(3);
    w.frame(0.02);
    ch::endstep(0);
    // The end of step 0 is still unannounced when the simulation stops; the next frame drops it
    // with the rest of the challenge.
    w.setAutoSimulation(false);
    w.frame(0.02);
    EXPECT_EQ(ch::nlevels, 0);
    EXPECT_EQ(ch::curlevel, 0);
    EXPECT_TRUE(shownchronos().empty());
    EXPECT_FALSE(announced());

    w.setAutoSimulation(true);
    ch::initialize(3);
    manager::hidechronometers = true;
    w.frame(0.02);
    EXPECT_TRUE(shownchronos().empty());
    // Hiding affects only the display; the count is applied as usual.
    EXPECT_EQ(ch::nlevels, 3);
    manager::hidechronometers = false;
}

TEST_F(Challenge, ProgressIsReportedForASignedInPupilOnly) {
    eng::Object* svc = w.create("svc");
    auto* client = svc->add<xyz>();
    c->xyz = client;
    ch::initialize(2);
    w.frame(0.02);
    ch::endstep(0);
    w.frame(0.02);
    // The client is connected but no pupil id is set, so no report line follows the announcement.
    EXPECT_EQ(lines, (std::vector<std::string>{"challenge steps 2", "announce Niveau 1 terminé"}));

    lines.clear();
    vantormainmenustate::subuserid = "17";
    ch::endstep(1);
    w.frame(0.02);
    EXPECT_EQ(lines, (std::vector<std::string>{"announce Défi terminé !", "report 2/2"}));
    vantormainmenustate::subuserid.clear();
}

}  // namespace
