// libFuzzer: any bytes into the WAV reader; a clip it returns holds finite samples within -1..1.
#include <cmath>
#include <cstdlib>

#include "engine/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    auto c = eng::AudioClip::fromWav("fuzz", std::vector<std::uint8_t>(data, data + size), &why);
    if (!c && why.empty()) std::abort();
    if (c)
        for (float s : c->data())
            if (!std::isfinite(s) || s < -1 || s > 1) std::abort();
    return 0;
}
