// Program reader on arbitrary bytes: never crashes; what it reads writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "storage/scenecodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    scenecodec::programrecord p, again;
    if (scenecodec::decodeprogram(b, p) == 0) {
        eng::Bytes out = scenecodec::encodeprogram(p);
        if (scenecodec::decodeprogram(out, again) != 0 || scenecodec::encodeprogram(again) != out) std::abort();
    }
    scenecodec::decodeprogramfile(b, p);
    return 0;
}
