// Solution readers (full and per slot) on arbitrary bytes: never crash; a full one reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "storage/scenecodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    scenecodec::solutionrecord s, again;
    if (scenecodec::decodesolution(b, s) == 0) {
        eng::Bytes out = scenecodec::encodesolution(s);
        if (scenecodec::decodesolution(out, again) != 0 || scenecodec::encodesolution(again) != out) std::abort();
    }
    scenecodec::decodesolutionmultiuser(b, s, 3);
    return 0;
}
