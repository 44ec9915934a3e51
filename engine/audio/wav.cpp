// The WAVE reader: every size and offset is checked against the bytes there are before it is used, so a
// damaged or hostile file gives a reason, never a read past its end or an allocation it cannot fill.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"

namespace eng {

namespace {

std::uint32_t u32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

std::shared_ptr<AudioClip> refuse(std::string* error, const std::string& why) {
    if (error) *error = "not a readable WAV file: " + why;
    return nullptr;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::fromWav(std::string name, const std::vector<std::uint8_t>& b, std::string* error) {
    const std::size_t n = b.size();
    if (n < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return refuse(error, "no RIFF WAVE header");
    std::uint16_t format = 0, channels = 0, bits = 0, align = 0;
    std::uint32_t rate = 0;
    bool havefmt = false;
    const std::uint8_t* data = nullptr;
    std::size_t datalen = 0;
    // Chunks: a 4-byte id, a 32-bit size, the body, padded to an even length. A RIFF size beyond the file is
    // common in streamed recordings; the chunks are read as far as the bytes go.
    for (std::size_t at = 12; at + 8 <= n;) {
        const std::uint8_t* id = b.data() + at;
        const std::size_t len = u32(id + 4);
        const std::size_t body = at + 8;
        if (len > n - body) {
            // Only the data chunk may be cut short (a recording stopped early); its whole frames are read.
            if (std::memcmp(id, "data", 4) != 0) return refuse(error, "a chunk runs past the end of the file");
        }
        const std::size_t have = std::min(len, n - body);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (have < 16) return refuse(error, "the format chunk is too short");
            const std::uint8_t* f = b.data() + body;
            format = u16(f), channels = u16(f + 2), rate = u32(f + 4), align = u16(f + 12), bits = u16(f + 14);
            if (format == 0xFFFE) {  // extensible: the real format is the first two bytes of the sub-format
                if (have < 26) return refuse(error, "the extensible format chunk is too short");
                format = u16(f + 24);
            }
            havefmt = true;
        } else if (std::memcmp(id, "data", 4) == 0 && !data) {
            data = b.data() + body;
            datalen = have;
        }
        if (len >= n - body) break;
        at = body + len + (len & 1);
    }
    if (!havefmt) return refuse(error, "no format chunk");
    if (!data) return refuse(error, "no data chunk");
    if (format != 1 && format != 3) return refuse(error, "format " + std::to_string(format) + " is neither PCM nor float");
    if (channels < 1 || channels > 8) return refuse(error, std::to_string(channels) + " channels (1 to 8 are read)");
    if (rate < 1000 || rate > 192000) return refuse(error, "a sample rate of " + std::to_string(rate) + " Hz");
    const bool pcm = format == 1;
    if (pcm ? (bits != 8 && bits != 16 && bits != 24 && bits != 32) : bits != 32)
        return refuse(error, std::to_string(bits) + "-bit " + (pcm ? "PCM" : "float") + " samples");
    const std::size_t width = bits / 8;
    if (align != width * channels) return refuse(error, "a block size that does not match its samples");
    const std::size_t frames = std::min<std::size_t>(datalen / align, std::size_t(rate) * 600);
    std::vector<float> out(frames * channels);
    const std::uint8_t* p = data;
    for (float& v : out) {
        if (!pcm) {
            float f;
            std::memcpy(&f, p, 4);
            v = std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
        } else if (width == 1) {
            v = (float(p[0]) - 128.0f) / 128.0f;
        } else {
            // Little-endian signed, sign-extended from its top byte.
            std::int32_t s = std::int8_t(p[width - 1]);
            for (std::size_t k = width - 1; k-- > 0;) s = s * 256 + p[k];
            v = float(double(s) / double(std::int64_t(1) << (bits - 1)));
        }
        p += width;
    }
    return fromSamples(std::move(name), std::move(out), channels, int(rate));
}

}  // namespace eng
