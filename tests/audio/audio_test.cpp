// Audio sources and the mixer; a procedural 440 Hz tone written by SDL's disk driver is measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/io/files.h"

using namespace eng;

namespace {

// A tone as a program computes it: 2 s at 11,025 Hz, samples filled in order by a callback.
std::shared_ptr<AudioClip> tone(float hz) {
    const int rate = 11025;
    // Both callbacks share this counter: filling advances it and the position callback moves it,
    // so a rewind to 0 starts the sine again at phase 0.
    auto pos = std::make_shared<int>(0);
    return AudioClip::create(
        "tone", 2 * rate, 1, rate, false,
        [pos, hz, rate](std::vector<float>& d) {
            for (auto& s : d) s = 0.5f * std::sin(2.0f * 3.14159265f * hz * float((*pos)++) / float(rate));
        },
        [pos](int p) { *pos = p; });
}

}  // namespace

TEST(AudioTest, ProceduralClipIsFilledInOrder) {
    auto c = tone(440);
    EXPECT_EQ(c->samples(), 22050);
    EXPECT_EQ(c->frequency(), 11025);
    EXPECT_EQ(c->channels(), 1);
    EXPECT_FLOAT_EQ(c->length(), 2.0f);
    // One sample near the start and the very last one are compared with the formula; a fill that
    // skipped or repeated samples on the way would leave the last one out of phase.
    EXPECT_NEAR(c->data()[25], 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * 25.0f / 11025.0f), 1e-5f);
    EXPECT_NEAR(c->data()[22049], 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * 22049.0f / 11025.0f), 1e-4f);
}

TEST(AudioTest, DiskDriverRecordsA440HzTone) {
    std::string file = ::testing::TempDir() + "vantor_audio_" + std::to_string(getpid()) + ".raw";
    // SDL reads the driver and the output file from the environment, so both must be set before
    // open().
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        // The inner block ends the world before the recording is read back and deleted.
        World w;
        auto& audio = w.service<AudioSystem>();
        ASSERT_TRUE(audio.open());
        EXPECT_EQ(audio.driver(), "disk");
        Object* o = w.create("speaker");
        auto* src = o->add<AudioSource>();
        src->clip = tone(440);
        src->loop = true;
        src->playOnAwake = false;
        src->spatialBlend = 1;  // no listener: heard as it is
        EXPECT_FALSE(src->isPlaying());
        src->play();
        EXPECT_TRUE(src->isPlaying());
        EXPECT_EQ(audio.sources().size(), 1u);
        // Real time has to pass as well as frames: 25 waits of 25 ms give about 625 ms of sound,
        // well over the quarter second required below.
        for (int i = 0; i < 25; ++i) {
            w.frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_TRUE(src->isPlaying());
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    auto raw = files::readBytes(file);
    std::remove(file.c_str());
    ASSERT_TRUE(raw.has_value());
    // The recording is read as raw 32-bit floats, left and right interleaved, so frame i has its
    // left sample at i * 2.
    std::vector<float> samples(raw->size() / 4);
    std::memcpy(samples.data(), raw->data(), samples.size() * 4);
    ASSERT_GT(samples.size(), 2u * 44100 / 4);  // at least a quarter of a second, stereo
    // Rising zero crossings of the left channel, skipping the silent start.
    std::size_t first = 0;
    while (first < samples.size() / 2 && std::fabs(samples[first * 2]) < 1e-4f) ++first;
    // Only rising crossings count, one per period, so the distance between the first and the last
    // spans crossings - 1 whole periods.
    std::size_t frames = samples.size() / 2, crossings = 0, firstCross = 0, lastCross = 0;
    for (std::size_t i = first + 1; i < frames; ++i)
        if (samples[(i - 1) * 2] < 0 && samples[i * 2] >= 0) {
            if (!crossings) firstCross = i;
            lastCross = i;
            ++crossings;
        }
    // This also keeps the division below from a zero span, which a single crossing would give.
    ASSERT_GT(crossings, 50u);
    // For example, 221 crossings spread over 22050 frames are 220 periods in half a second: 220 *
    // 44100 / 22050 = 440 Hz. A crossing is placed to the whole frame, an error of about 0.1 Hz
    // over 50 periods, far inside the tolerance of 2.
    double hz = double(crossings - 1) * 44100.0 / double(lastCross - firstCross);
    EXPECT_NEAR(hz, 440.0, 2.0);
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // The tone is generated at amplitude 0.5, so this peak shows that neither the mixer nor the
    // spatial setting changed its level.
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

TEST(AudioTest, SpatialSourcesArePannedTowardTheirSide) {
    std::string file = ::testing::TempDir() + "vantor_pan_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        World w;
        w.create("ears")->add<AudioListener>();
        Object* o = w.create("right speaker");
        o->transform().setPosition({3, 0, 0});  // to the listener's right
        auto* src = o->add<AudioSource>();
        src->clip = tone(300);
        src->loop = true;
        src->spatialBlend = 1;
        // The source is 3 units away, inside this distance, so a difference between the channels
        // comes from panning alone.
        src->minDistance = 5;  // no distance fading at 3 units
        src->play();
        for (int i = 0; i < 10; ++i) {
            w.frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    auto raw = files::readBytes(file);
    std::remove(file.c_str());
    ASSERT_TRUE(raw.has_value());
    std::vector<float> s(raw->size() / 4);
    std::memcpy(s.data(), raw->data(), s.size() * 4);
    double left = 0, right = 0;
    // The sum of squares measures each channel's energy regardless of sign or phase.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        left += double(s[i]) * s[i];
        right += double(s[i + 1]) * s[i + 1];
    }
    EXPECT_GT(right, 0.0);
    // A fifth of the energy means the left amplitude stays below about 0.45 of the right one.
    EXPECT_LT(left, right * 0.2);
}

TEST(AudioTest, SourcesStopAtTheEndAndWithTheirObject) {
    // The dummy driver plays without a sound device or an output file.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    World w;
    Object* o = w.create("beep");
    auto* src = o->add<AudioSource>();
    src->clip = AudioClip::fromSamples("short", std::vector<float>(441, 0.25f), 1, 44100);  // 10 ms
    src->play();
    EXPECT_TRUE(src->isPlaying());
    // The wait ends as soon as the source stops and gives up after 20 rounds, about 400 ms for a
    // 10 ms clip.
    for (int i = 0; i < 20 && src->isPlaying(); ++i) {
        w.frame(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(src->isPlaying());
    // A looping clip does not run out, so the stop checked below can only come from disabling the
    // object.
    src->loop = true;
    src->play();
    o->setActive(false);  // disabling a source stops it
    EXPECT_FALSE(src->isPlaying());
    // playOnAwake starts a source when it becomes live.
    Object* p = w.create("auto");
    // The object is inactive while the source is added and given its clip, so activation happens
    // with everything in place and no call to play() is needed.
    p->setActive(false);
    auto* a = p->add<AudioSource>();
    a->clip = src->clip;
    a->loop = true;
    p->setActive(true);
    EXPECT_TRUE(a->isPlaying());
    a->setVolume(7);
    // A volume above the range is clamped to 1, not refused or kept.
    EXPECT_EQ(a->volume(), 1.0f);
    unsetenv("SDL_AUDIODRIVER");
}
