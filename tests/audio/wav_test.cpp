// The WAV reader: files written here byte by byte (as any recorder lays them out) read back sample for sample;
// damaged or unsupported files are refused with their reason, and random damage never crashes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/audio/audio.h"
#include "engine/io/files.h"

using namespace eng;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, least significant first, as WAV fields are stored: put(b, 0x1234,
// 2) adds 34 12. n may be at most 4, since v has 32 bits.
void put(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Copies exactly four characters without a terminator, so t must have at least four.
void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A RIFF WAVE file: fmt (16 bytes, or 40 for the extensible form), an odd-sized chunk to skip, then data.
Bytes wavfile(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
              const Bytes& samples, bool extensible = false) {
    Bytes fmt;
    // The extensible form puts 0xFFFE here and carries the real format code further on, in the
    // first two bytes of its sub-format field.
    put(fmt, extensible ? 0xFFFE : format, 2);
    put(fmt, channels, 2);
    put(fmt, rate, 4);
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    put(fmt, rate * channels * bits / 8, 4);
    put(fmt, channels * bits / 8, 2);
    put(fmt, bits, 2);
    if (extensible) {
        // The extension adds its own length of 22, the valid bits, a channel mask of 0 and the
        // sub-format, which brings the chunk from 16 to 40 bytes.
        put(fmt, 22, 2), put(fmt, bits, 2), put(fmt, 0, 4), put(fmt, format, 2);
        fmt.insert(fmt.end(), 14, 0);
    }
    Bytes b;
    tag(b, "RIFF");
    // The size is not known yet; these four bytes are overwritten once the file is complete.
    put(b, 0, 4);
    tag(b, "WAVE");
    tag(b, "fmt ");
    put(b, std::uint32_t(fmt.size()), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    tag(b, "LIST");
    // The chunk states 3 bytes but takes up 4, so a reader that steps by the stated size alone
    // misses the data tag by one byte.
    put(b, 3, 4);
    b.insert(b.end(), {'a', 'b', 'c', 0});  // odd size, padded
    tag(b, "data");
    put(b, std::uint32_t(samples.size()), 4);
    b.insert(b.end(), samples.begin(), samples.end());
    // The RIFF size leaves out the tag and the size field themselves, hence the 8.
    const std::uint32_t riff = std::uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

// Negative values keep their two's complement low bytes: -2 at width 3 becomes FE FF FF. The
// 64-bit element type lets the list hold -0x80000000 as well.
Bytes le(std::initializer_list<std::int64_t> v, int width) {
    Bytes b;
    for (auto s : v) put(b, std::uint32_t(s), width);
    return b;
}

}  // namespace

TEST(Wav, ReadsEverySampleFormat) {
    float half = 0.5f, minus = -0.25f;
    Bytes floats(8);
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &minus, 4);
    struct row {
        const char* what;
        Bytes file;
        int channels, rate;
        std::vector<float> want;
    };
    // Integer samples are expected as value / 2^(bits - 1), so the lowest value gives exactly -1
    // and the highest stays just under 1. 8-bit samples are unsigned around 128: 192 gives (192 -
    // 128) / 128 = 0.5. The -2 in the 24-bit row shows that the sign is extended from the third
    // byte.
    const row rows[] = {
        {"8-bit mono", wavfile(1, 1, 8000, 8, {128, 255, 0, 192}), 1, 8000, {0, 127 / 128.0f, -1, 0.5f}},
        {"16-bit stereo", wavfile(1, 2, 44100, 16, le({16384, -32768, 32767, -1}, 2)), 2, 44100,
         {0.5f, -1, 32767 / 32768.0f, -1 / 32768.0f}},
        {"24-bit mono", wavfile(1, 1, 48000, 24, le({0x400000, -0x800000, -2}, 3)), 1, 48000, {0.5f, -1, -2 / 8388608.0f}},
        {"32-bit mono", wavfile(1, 1, 22050, 32, le({0x40000000, -0x80000000LL}, 4)), 1, 22050, {0.5f, -1}},
        {"float stereo", wavfile(3, 2, 96000, 32, floats), 2, 96000, {0.5f, -0.25f}},
        {"extensible 16-bit", wavfile(1, 1, 16000, 16, le({-16384}, 2), true), 1, 16000, {-0.5f}},
    };
    for (const row& r : rows) {
        std::string why;
        auto c = AudioClip::fromWav("t", r.file, &why);
        ASSERT_TRUE(c) << r.what << ": " << why;
        EXPECT_EQ(c->channels(), r.channels) << r.what;
        EXPECT_EQ(c->frequency(), r.rate) << r.what;
        // samples() counts per channel: the four values of the 16-bit stereo row make 2.
        EXPECT_EQ(c->samples(), int(r.want.size()) / r.channels) << r.what;
        ASSERT_EQ(c->data().size(), r.want.size()) << r.what;
        for (std::size_t i = 0; i < r.want.size(); ++i) EXPECT_NEAR(c->data()[i], r.want[i], 1e-6) << r.what << " " << i;
    }
}

TEST(Wav, RefusesDamagedAndUnsupportedFiles) {
    const Bytes good = wavfile(1, 1, 8000, 16, le({1, 2, 3}, 2));
    // Overwrites bytes of a copy at a fixed offset. The format chunk's body starts at 20, so the
    // format code is at 20, channels at 22, rate at 24, block size at 32 and bits at 34.
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> v) {
        Bytes b = good;
        std::copy(v.begin(), v.end(), b.begin() + long(at));
        return b;
    };
    Bytes nodata(good.begin(), good.begin() + 48);  // ends before the data chunk
    Bytes longfmt = good;
    // The low byte of the chunk length goes from 16 to 240, in a file of 62 bytes.
    longfmt[16] = 0xF0;  // the format chunk claims more bytes than the file has
    struct row {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // Each patched row leaves the other fields alone, so some files are wrong twice: with 0
    // channels or 12 bits the block size of 2 no longer fits either. The expected text therefore
    // also fixes which check reports first.
    const row rows[] = {
        {"empty", {}, "no RIFF WAVE header"},
        {"big-endian RIFX", with(0, {'R', 'I', 'F', 'X'}), "no RIFF WAVE header"},
        {"AVI", with(8, {'A', 'V', 'I', ' '}), "no RIFF WAVE header"},
        {"no data", nodata, "no data chunk"},
        {"fmt past the end", longfmt, "a chunk runs past the end of the file"},
        {"ADPCM", with(20, {2, 0}), "format 2 is neither PCM nor float"},
        {"no channels", with(22, {0, 0}), "0 channels"},
        {"zero rate", with(24, {0, 0, 0, 0}), "a sample rate of 0 Hz"},
        {"12-bit", with(34, {12, 0}), "12-bit PCM samples"},
        {"block size", with(32, {7, 0}), "a block size that does not match"},
    };
    for (const row& r : rows) {
        std::string why;
        EXPECT_FALSE(AudioClip::fromWav("t", r.file, &why)) << r.what;
        EXPECT_NE(why.find(r.reason), std::string::npos) << r.what << ": " << why;
        EXPECT_EQ(why.rfind("not a readable WAV file: ", 0), 0u) << why;
    }
    // A recording cut short in its data chunk keeps its whole frames.
    Bytes cut(good.begin(), good.end() - 3);
    auto c = AudioClip::fromWav("t", cut);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples(), 1);
}

// Random damage to a valid file: every read stays inside the bytes (the sanitizer build sees it), samples
// stay within -1..1.
TEST(Wav, RandomDamageIsReadOrRefusedNeverCrashes) {
    // One stereo float frame, NaN on the left and 0 on the right, so even undamaged samples test
    // the finite check below.
    Bytes f(8);
    float nan = std::nanf("");
    std::memcpy(f.data(), &nan, 4);
    const Bytes seeds[] = {wavfile(1, 2, 44100, 16, le({1, 2, 3, 4, 5, 6}, 2)), wavfile(3, 2, 8000, 32, f),
                           wavfile(1, 1, 8000, 24, le({1, 2}, 3), true)};
    // With a fixed seed the same damage comes back on every run.
    std::mt19937 rng(7);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes b = seeds[std::size_t(i) % 3];
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k) b[rng() % b.size()] = std::uint8_t(rng());
        // About one file in four is also cut to a random shorter length, possibly to nothing.
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        std::string why;
        auto c = AudioClip::fromWav("t", b, &why);
        if (!c) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ++read;
        for (float s : c->data()) ASSERT_TRUE(std::isfinite(s) && s >= -1 && s <= 1);
    }
    // Guards the test itself: if nearly all files were refused, the sample checks above would
    // hardly run.
    EXPECT_GT(read, 100);
}

// The drone's rotor loop as shipped: a mono 16-bit clip whose end leads into its start without a click.
TEST(Wav, ShippedRotorLoopReadsAndJoins) {
    auto bytes = files::readBytes(std::string(VANTOR_SOURCE_DIR) + "/data/sounds/rotor.wav");
    ASSERT_TRUE(bytes);
    std::string why;
    auto c = AudioClip::fromWav("rotor", *bytes, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->channels(), 1);
    EXPECT_NEAR(c->length(), 0.5f, 0.01f);
    const auto& d = c->data();
    float step = 0;
    // The largest jump between neighbouring samples is the clip's own measure of a normal step;
    // the seam from last to first may be at most half as large again.
    for (std::size_t i = 1; i < d.size(); ++i) step = std::max(step, std::fabs(d[i] - d[i - 1]));
    EXPECT_LE(std::fabs(d.front() - d.back()), step * 1.5f);
}
