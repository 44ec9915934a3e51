/*
 * Tests the sounds part: its note table, how playfrequency reads its arguments, the clip it makes
 * and when it stops. A call from Python, or a direct startplay() after the fields are written,
 * turns frequency and duration into a looping clip on an audio source and a stoptime on the
 * world's clock. Later frames compare the clock with stoptime and silence the source. A duration
 * of -1 stands for no time limit.
 */
#include <cmath>
#include <cstdio>

#include "components/sounds.h"
#include "engine/audio/audio.h"
#include "tests/components/q/rig.h"

using qtest::Rig;
using qtest::scene;

namespace {

const char* loop = "import time\nwhile True:\n    time.sleep(1)\n";

// round(440 * 2^((k - 49) / 12)) over the natural keys of the piano, as python3 computes it.
TEST(Tone, NoteTableIsThePianosNaturalKeys) {
    // Key 16 is the first C and the filter keeps seven keys per octave. Index 19 is two octaves
    // and five notes on, key 49, which gives 440. The test needs python3 on the path.
    FILE* p = popen("python3 -c \"print(' '.join(str(round(440*2**((k-49)/12))) for k in range(16,89) "
                    "if (k-4)%12 in (0,2,4,5,7,9,11)))\"",
                    "r");
    ASSERT_TRUE(p);
    char buf[1024] = {};
    const std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string want(buf, n), got;
    for (auto& x : sounds::notes()) got += (got.empty() ? "" : " ") + std::to_string(x.f);
    // print ends its line with a newline, so one is added here.
    EXPECT_EQ(got + "\n", want);
    EXPECT_EQ(std::string(sounds::notes()[19].name), "A4");
}

TEST(Tone, PlayfrequencyArguments) {
    // A negative number, or text made of one character and an index, picks a note: -5 and ".5"
    // both take index 5, key 25, 110 Hz. The table has 43 notes, so x43 is one past the end and
    // changes nothing, as does -440. A positive number is the frequency itself, even 0.5.
    struct {
        const char* args;
        float frequency;  // -1: no effect (the previous 1000 stays)
        std::int32_t duration;
    } cases[] = {{"\"x19\"", 440, -1}, {"-5", 110, -1},   {"\".5\"", 110, -1}, {"\"x43\"", -1, -1},
                 {"-440", -1, -1},     {"0.5", 0.5f, -1}, {"440, 500", 440, 500}, {"\"12abc\"", 0, -1},
                 {"440, \"x\"", 440, -1}};  // an unreadable delay is 0 ms: stopped at once
    Rig rig(scene("buzzer.json"));
    auto* t = rig.part<sounds>("bz");
    auto* py = rig.root->get<ipython>();
    for (auto& c : cases) {
        // The first call sets a known 1000, so a second call without effect can be told from one
        // that worked.
        rig.run(6, std::string("import robot\nrobot.bip.playfrequency(1000)\nrobot.bip.playfrequency(") + c.args + ")\n" + loop);
        EXPECT_TRUE(py->lasterror.empty()) << c.args << " -> " << py->lasterror;
        EXPECT_FLOAT_EQ(t->frequency, c.frequency < 0 ? 1000 : c.frequency) << c.args;
        if (c.frequency >= 0) {
            EXPECT_EQ(t->duration, c.duration) << c.args;
        }
        rig.stop();
    }
    const struct {
        const char* call;
        const char* error;
    } errors[] = {{"playfrequency(1, 2, 3)", "robot_bip_playfrequency expect 1 or 2 arguments"},
                  {"playfrequency(\"\")", "robot_bip_playfrequency expect a frequency or a note"}};
    for (auto& e : errors) {
        py->lasterror.clear();
        rig.run(2, std::string("import robot\nrobot.bip.") + e.call + "\n");
        EXPECT_NE(py->lasterror.find(e.error), std::string::npos) << py->lasterror;
        rig.stop();
    }
}

TEST(Tone, ClipIsTheSineAndTimedStop) {
    Rig rig(scene("buzzer.json"));
    auto* t = rig.part<sounds>("bz");
    rig.run(4, std::string("import robot\nrobot.bip.playfrequency(440, 500)\n") + loop);
    auto* src = dynamic_cast<eng::AudioSource*>(t->audioSource.get());
    ASSERT_TRUE(src);
    ASSERT_TRUE(src->clip);
    EXPECT_EQ(src->clip->name(), "MySinusoid");
    // 22050 samples at 11025 per second make a clip of 2 s.
    EXPECT_EQ(src->clip->samples(), 22050);
    EXPECT_EQ(src->clip->frequency(), 11025);
    EXPECT_TRUE(src->loop);
    // Rough frequency from the zero crossings of the clip.
    const auto& d = src->clip->data();
    // A sine crosses zero twice per period: about 1760 crossings in 2 s give 1760 / 2 / 2 = 440.
    int crossings = 0;
    for (std::size_t i = 1; i < d.size(); ++i) crossings += (d[i - 1] < 0) != (d[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / src->clip->length(), 440, 3);
    // The sources the loudness sensor reads.
    EXPECT_EQ(rig.w.service<eng::AudioSystem>().sources().size(), 1u);
    const std::int32_t stop = t->stoptime;
    while (rig.w.clock().tickMs() <= stop) {
        EXPECT_EQ(t->duration, 500);
        rig.frames(1);
    }
    rig.frames(1);
    EXPECT_EQ(t->duration, -1);  // stopped within one frame after 500 ms
    EXPECT_FALSE(src->isPlaying());
    rig.stop();
}

// The external tool writes a frequency and a duration, then calls startplay.
TEST(Tone, StartplayFromOutside) {
    Rig rig(scene("buzzer.json"));
    auto* t = rig.part<sounds>("bz");
    rig.run(2);
    t->frequency = 880;
    t->duration = 200;
    t->startplay();
    auto* src = dynamic_cast<eng::AudioSource*>(t->audioSource.get());
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->isPlaying());
    // Compared before the next frame, while the clock still shows the tick at which startplay()
    // ran.
    EXPECT_EQ(t->stoptime, rig.w.clock().tickMs() + 200);
    rig.frames(1);
    const auto& d = src->clip->data();  // the clip was remade for the new frequency
    int crossings = 0;
    for (std::size_t i = 1; i < d.size(); ++i) crossings += (d[i - 1] < 0) != (d[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / src->clip->length(), 880, 3);
    // With the frame above this makes 13 frames of 20 ms, 260 ms, which is past the 200 ms asked
    // for.
    rig.frames(12);
    EXPECT_FALSE(src->isPlaying());
    // A frequency of 0 is silence, even with no time limit.
    t->frequency = 0;
    t->duration = -1;
    t->startplay();
    EXPECT_FALSE(src->isPlaying());
    rig.stop();
}

}  // namespace
